/*
 * Turns frame counts into a progress line that is rewritten in place with a leading carriage
 * return, and a summary line at the end. melden reports no more often than the injected clock
 * allows, and it remembers the length of the last line and whether a line is still open.
 * zeileBeenden closes that line with a single newline, and zusammenfassen calls it before writing
 * the summary. Without a terminal or a writer, nothing is written.
 */
#include "files/AnalyseFortschritt.h"

#include "files/Analyse.h"

#include <algorithm>

AnalyseFortschritt::AnalyseFortschritt(bool terminal, std::function<void(const QString&)> schreibe,
                                       std::function<qint64()> uhrMs)
    : m_terminal(terminal), m_schreibe(std::move(schreibe)), m_uhrMs(std::move(uhrMs))
{
    // Without a clock both times are 0, so the elapsed seconds stay 0 and the speed shows "-".
    m_startMs = m_uhrMs ? m_uhrMs() : 0;
}

QString AnalyseFortschritt::zeile(qint64 erledigt, qint64 gesamt, double sekundenGerechnet, int samplerate)
{
    // Frames done are capped at the total, so 661500 of 1323000 gives 50; a total of 0 gives 100.
    const int prozent = gesamt > 0 ? int(100 * std::min(erledigt, gesamt) / gesamt) : 100;
    const double aufnahmeSek = double(erledigt) / double(std::max(1, samplerate));
    QString tempo = QStringLiteral("-");
    if (sekundenGerechnet > 0)
        tempo = QStringLiteral("%1 x real time").arg(aufnahmeSek / sekundenGerechnet, 0, 'f', 0);
    return QStringLiteral("pegrix-analyse: %1 %  %2 of %3 done  %4")
        .arg(prozent, 3)
        .arg(aufnahmeDauer(erledigt, samplerate), aufnahmeDauer(gesamt, samplerate), tempo);
}

QString AnalyseFortschritt::zusammenfassung(int dateien, qint64 minuten, int warnungen)
{
    return QStringLiteral("pegrix-analyse: %1 day file%2 written, %3 minute%4, %5 warning%6")
        .arg(dateien)
        .arg(dateien == 1 ? "" : "s")
        .arg(minuten)
        .arg(minuten == 1 ? "" : "s")
        .arg(warnungen)
        .arg(warnungen == 1 ? "" : "s");
}

void AnalyseFortschritt::melden(qint64 erledigt, qint64 gesamt, int samplerate)
{
    if (!m_terminal || !m_schreibe)
        return;
    const qint64 jetzt = m_uhrMs ? m_uhrMs() : 0;
    // The last report (everything done) always shows; the others at most every MindestAbstandMs.
    if (m_letzteMs >= 0 && jetzt - m_letzteMs < MindestAbstandMs && erledigt < gesamt)
        return;
    m_letzteMs = jetzt;
    const QString text = zeile(erledigt, gesamt, double(jetzt - m_startMs) / 1000.0, samplerate);
    QString aus = QStringLiteral("\r") + text;
    // Blanks cover what a longer previous line leaves behind: a 38-character line after a
    // 40-character one gets 2 blanks.
    if (text.size() < m_zeilenLaenge)
        aus += QString(m_zeilenLaenge - text.size(), QLatin1Char(' '));
    m_zeilenLaenge = text.size();
    m_zeileOffen = true;
    m_schreibe(aus);
}

void AnalyseFortschritt::zeileBeenden()
{
    if (!m_terminal || !m_schreibe || !m_zeileOffen)
        return;
    m_schreibe(QStringLiteral("\n"));
    m_zeileOffen = false;
}

void AnalyseFortschritt::zusammenfassen(int dateien, qint64 minuten, int warnungen)
{
    if (!m_terminal || !m_schreibe)
        return;
    // Puts the summary on its own line instead of appending it to the progress text.
    zeileBeenden();
    m_schreibe(zusammenfassung(dateien, minuten, warnungen) + QStringLiteral("\n"));
}
