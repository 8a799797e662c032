/*
 * Turns ports into text and back: ParsePort checks the number's range and fills an optional error
 * text, and PortOrDefault swaps any rejected text for a fallback.
 */
#include "network/Ports.h"

#include "platform/Formatting.h"

QString DefaultPortText(quint16 port)
{
    return QString::number(port);
}

bool ParsePort(const QString& text, quint16& port, QString* error, PortZero zero)
{
    int value = 0;
    if (!TryStrToInt(text, value)) {
        if (error)
            *error = QStringLiteral("'%1' is not a valid integer value").arg(text);
        return false;
    }
    // Only AnyFree accepts 0; otherwise PortOrDefault("0", 33655) gives 33655, since the default
    // is Refused.
    const int lowest = zero == PortZero::AnyFree ? 0 : 1;
    if (value < lowest || value > 65535) {
        if (error)
            *error = QStringLiteral("%1 is not a valid port (%2..65535)").arg(value).arg(lowest);
        return false;
    }
    port = quint16(value);
    return true;
}

quint16 PortOrDefault(const QString& text, quint16 fallback)
{
    quint16 port = 0;
    return ParsePort(text, port) ? port : fallback;
}
