#pragma once
// What pegrix-analyse tells a person watching its terminal: a progress line rewritten in place (percent,
// recording time done, speed against real time) at most a few times a second, and a one-line summary at
// the end. Nothing of it when the output is not a terminal (a log, a pipe). Text only; where it goes and
// what time it is are handed in, so tests drive it directly.

#include <QString>
#include <QtGlobal>
#include <functional>

class AnalyseFortschritt
{
public:
    static constexpr qint64 MindestAbstandMs = 250; // at most four updates a second

    // `schreibe` receives each piece of text; `uhrMs` gives a monotonic time in ms.
    AnalyseFortschritt(bool terminal, std::function<void(const QString&)> schreibe,
                       std::function<qint64()> uhrMs);

    // Frames of the recording done and in total, at the recording's sample rate.
    void melden(qint64 erledigt, qint64 gesamt, int samplerate = 44100);
    // Ends the progress line (before other lines are written below it).
    void zeileBeenden();
    // The summary line, after the progress line was ended.
    void zusammenfassen(int dateien, qint64 minuten, int warnungen);

    // The texts themselves.
    static QString zeile(qint64 erledigt, qint64 gesamt, double sekundenGerechnet, int samplerate = 44100);
    static QString zusammenfassung(int dateien, qint64 minuten, int warnungen);

private:
    bool m_terminal;
    std::function<void(const QString&)> m_schreibe;
    std::function<qint64()> m_uhrMs;
    qint64 m_startMs = 0;
    qint64 m_letzteMs = -1;
    qsizetype m_zeilenLaenge = 0; // of the line on screen, to blank what a shorter one leaves
    bool m_zeileOffen = false;
};
