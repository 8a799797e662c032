/*
 * Adds one timestamped line to the plain owner's event log at each call, starting it on a new
 * line.
 */
#include "files/PlainMeasurementOwner.h"

#include "platform/Clock.h"
#include "platform/Formatting.h"

void PlainMeasurementOwner::SchreibeEreignis(const QString& text)
{
    const QString line = FormatDateTime(QStringLiteral("hh:mm:ss"), Now()) + QStringLiteral("  ") + text;
    // CR LF goes before the line only when the log holds text that does not already end in a line
    // feed.
    if (eventLog.isEmpty() || eventLog.endsWith(QLatin1Char('\n')))
        eventLog += line;
    else
        eventLog += QStringLiteral("\r\n") + line;
}
