#pragma once
// What pegrix-analyse tells a person watching its terminal: a progress line rewritten in place (percent,
// recording time done, speed against real time) at most a few times a second, and a one-line summary at
// the end. Nothing of it when the output is not a terminal (a log, a pipe). Text only; where it goes and
// what time it is are handed in, so tests drive it directly.

#include <QString>
#include <QtGlobal>
#include <functional>

class AnalysisProgress
{
public:
    static constexpr qint64 MindestAbstandMs = 250; // at most four updates a second

    // `writeText` receives each piece of text; `clockMs` gives a monotonic time in ms.
    AnalysisProgress(bool terminal, std::function<void(const QString&)> writeText,
                       std::function<qint64()> clockMs);

    // Frames of the recording done and in total, at the recording's sample rate.
    void notify(qint64 erledigt, qint64 gesamt, int samplerate = 44100);
    // Ends the progress line (before other lines are written below it).
    void endProgressLine();
    // The summary line, after the progress line was ended.
    void printSummary(int outputFiles, qint64 minuteRows, int analysisWarnings);

    // The texts themselves.
    static QString textRow(qint64 erledigt, qint64 gesamt, double secondsComputed, int samplerate = 44100);
    static QString summaryText(int outputFiles, qint64 minuteRows, int analysisWarnings);

private:
    bool m_terminal;
    std::function<void(const QString&)> m_writeText;
    std::function<qint64()> m_clockMs;
    qint64 m_startMs = 0;
    qint64 m_letzteMs = -1;
    qsizetype m_lineLength = 0; // of the line on screen, to blank what a shorter one leaves
    bool m_lineOpen = false;
};
