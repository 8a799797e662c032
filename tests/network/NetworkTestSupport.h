#pragma once
// Helpers of the value-server and viewer tests: waiting with a bound, a raw client, and parsing what a
// Mom connection receives.

#include "core/MwTag.h"
#include "core/StringIniFile.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTcpSocket>
#include <QTest>
#include <cstring>
#include <functional>
#include <memory>
#include <random>

namespace nettest {

// Runs the event loop until `done` holds or `ms` pass; the result says which.
inline bool waitUntil(const std::function<bool()>& done, int ms = 5000)
{
    return QTest::qWaitFor(done, ms);
}

// A raw client socket connected to 127.0.0.1:port; it collects everything it receives.
struct RawClient
{
    QTcpSocket socket;
    QByteArray received;

    bool connectTo(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this]() { received += socket.readAll(); });
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        return waitUntil([this]() { return socket.state() == QAbstractSocket::ConnectedState; }, 5000);
    }
};

// Splits what a Mom connection received into whole messages (kind + payload, terminator removed).
inline QList<QByteArray> momMessages(const QByteArray& stream)
{
    QList<QByteArray> out;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype end = stream.indexOf("MOM_END\r\n\n\n", pos);
        if (end < 0)
            break;
        out.append(stream.mid(pos, end - pos));
        pos = end + 11;
    }
    return out;
}

inline int countKind(const QList<QByteArray>& messages, const char* kind)
{
    int n = 0;
    for (const QByteArray& m : messages)
        n += m.startsWith(kind) ? 1 : 0;
    return n;
}

// A day record with every half-hour filled with pseudo-random bytes behind its Index text.
inline std::unique_ptr<TMwTag> randomDay(unsigned seed)
{
    auto tag = std::make_unique<TMwTag>();
    std::mt19937 rng(seed);
    for (int k = TMwTag::FirstIndex; k <= TMwTag::LastIndex; ++k) {
        auto* bytes = reinterpret_cast<unsigned char*>(&tag->HalbeStunde(k));
        for (int i = 8; i < TMwTag::HalbeStundeSize; ++i)
            bytes[i] = static_cast<unsigned char>(rng() & 0xFF);
    }
    tag->Werte.JemalsGestartet = 1;
    return tag;
}

inline QByteArray halfHourBytes(const TMwTag& tag, int k)
{
    return QByteArray(reinterpret_cast<const char*>(&tag.HalbeStunde(k)), TMwTag::HalbeStundeSize);
}

// Section lines of a document, as its readers see them.
inline QStringList sectionValues(const TStringIniFile& doc, const QString& section)
{
    QStringList lines;
    doc.ReadSectionValues(section, lines);
    return lines;
}

} // namespace nettest
