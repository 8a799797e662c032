/*
 * Turns the analysis's frame counts into terminal text. notify keeps one line on screen by
 * starting each report with a carriage return, throttled by the injected clock, and pads it with
 * spaces. endProgressLine closes that line with a newline only while one is open. printSummary
 * calls it before writing the summary. Without a terminal or a writer, every call writes nothing.
 */
#include "analysis/AnalyseFortschritt.h"

#include "analysis/Analyse.h"

#include <algorithm>

AnalysisProgress::AnalysisProgress(bool terminal, std::function<void(const QString&)> writeText,
                                       std::function<qint64()> clockMs)
    : m_terminal(terminal), m_writeText(std::move(writeText)), m_clockMs(std::move(clockMs))
{
    // The speed shown counts wall time from construction; without a clock both times stay 0 and
    // the speed reads "-".
    m_startMs = m_clockMs ? m_clockMs() : 0;
}

QString AnalysisProgress::textRow(qint64 erledigt, qint64 gesamt, double secondsComputed, int samplerate)
{
    // Done frames are clamped to the total, so 130 of 120 shows 100; a total of 0 or less also
    // reads as 100. For example, 30 of 120 frames gives 25.
    const int prozent = gesamt > 0 ? int(100 * std::min(erledigt, gesamt) / gesamt) : 100;
    const double aufnahmeSek = double(erledigt) / double(std::max(1, samplerate));
    QString tempo = QStringLiteral("-");
    if (secondsComputed > 0)
        tempo = QStringLiteral("%1 x real time").arg(aufnahmeSek / secondsComputed, 0, 'f', 0);
    return QStringLiteral("pegrix-analyse: %1 %  %2 of %3 done  %4")
        .arg(prozent, 3)
        .arg(recordingDuration(erledigt, samplerate), recordingDuration(gesamt, samplerate), tempo);
}

QString AnalysisProgress::summaryText(int outputFiles, qint64 minuteRows, int analysisWarnings)
{
    return QStringLiteral("pegrix-analyse: %1 day file%2 written, %3 minute%4, %5 warning%6")
        .arg(outputFiles)
        .arg(outputFiles == 1 ? "" : "s")
        .arg(minuteRows)
        .arg(minuteRows == 1 ? "" : "s")
        .arg(analysisWarnings)
        .arg(analysisWarnings == 1 ? "" : "s");
}

void AnalysisProgress::notify(qint64 erledigt, qint64 gesamt, int samplerate)
{
    if (!m_terminal || !m_writeText)
        return;
    const qint64 jetzt = m_clockMs ? m_clockMs() : 0;
    // The last report (everything done) always shows; the others at most every MindestAbstandMs.
    if (m_letzteMs >= 0 && jetzt - m_letzteMs < MindestAbstandMs && erledigt < gesamt)
        return;
    m_letzteMs = jetzt;
    const QString text = textRow(erledigt, gesamt, double(jetzt - m_startMs) / 1000.0, samplerate);
    QString aus = QStringLiteral("\r") + text;
    // If the last line had 50 characters and this one has 47, three spaces blank the leftovers
    // after the carriage return.
    if (text.size() < m_lineLength)
        aus += QString(m_lineLength - text.size(), QLatin1Char(' '));
    m_lineLength = text.size();
    m_lineOpen = true;
    m_writeText(aus);
}

void AnalysisProgress::endProgressLine()
{
    if (!m_terminal || !m_writeText || !m_lineOpen)
        return;
    m_writeText(QStringLiteral("\n"));
    m_lineOpen = false;
}

void AnalysisProgress::printSummary(int outputFiles, qint64 minuteRows, int analysisWarnings)
{
    if (!m_terminal || !m_writeText)
        return;
    endProgressLine();
    m_writeText(summaryText(outputFiles, minuteRows, analysisWarnings) + QStringLiteral("\n"));
}
