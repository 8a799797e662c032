#include "files/PlainMeasurementOwner.h"

#include "platform/Clock.h"
#include "platform/Formatting.h"

void PlainMeasurementOwner::SchreibeEreignis(const QString& text)
{
    const QString line = FormatDateTime(QStringLiteral("hh:mm:ss"), Now()) + QStringLiteral("  ") + text;
    if (ereignisse.isEmpty() || ereignisse.endsWith(QLatin1Char('\n')))
        ereignisse += line;
    else
        ereignisse += QStringLiteral("\r\n") + line;
}
