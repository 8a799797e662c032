#pragma once
// The two channels' default ports and the one reader of a port typed by the user, shared by the value
// server and the viewer. Plain functions; any thread.

#include <QString>

// Default ports of the two channels.
inline constexpr quint16 DefaultPortMom = 33655; // value documents, pushed
inline constexpr quint16 DefaultPortTag = 33656; // half-hour records, on request

QString DefaultPortText(quint16 port);

enum class PortZero {
    Refused, // a port a peer can be told: 1..65535
    AnyFree, // a listener may also take 0: any free port (tests and tools on loopback)
};

// `text` as a port: a decimal number in 1..65535 (0 as well with PortZero::AnyFree). False with an
// error text otherwise.
bool ParsePort(const QString& text, quint16& port, QString* error = nullptr, PortZero zero = PortZero::Refused);
// `text` as a port, or `fallback` when it is none.
quint16 PortOrDefault(const QString& text, quint16 fallback);
