// pegrix-analyse: a recorded event through the measuring chain, written as day files and CSV exports.

#include "analysis/Analyse.h"
#include "analysis/AnalyseFortschritt.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pegrix-analyse"));

    AnalysisOptions runOptions;
    QString errorMessage;
    bool hilfe = false;
    // Exit codes: 1 for arguments that do not parse (message plus usage on stderr), 2 when the
    // analysis fails, 0 for help or success.
    if (!parseAnalysisArguments(app.arguments().mid(1), runOptions, errorMessage, &hilfe)) {
        // Help comes back as a failed parse with hilfe set; the usage then goes to stdout and the
        // exit is 0.
        if (hilfe) {
            std::fputs(qPrintable(analyseAufruf()), stdout);
            return 0;
        }
        std::fprintf(stderr, "pegrix-analyse: %s\n\n%s", qPrintable(errorMessage), qPrintable(analyseAufruf()));
        return 1;
    }

    QElapsedTimer runTimer;
    runTimer.start();
    // Progress and summary are for a person at a terminal; a log or a pipe gets the results only.
    AnalysisProgress view(
        isatty(fileno(stderr)) != 0,
        [](const QString& text) {
            std::fputs(text.toLocal8Bit().constData(), stderr);
            std::fflush(stderr);
        },
        [&runTimer] { return runTimer.elapsed(); });
    const AnalyseErgebnis erg =
        runAnalysis(runOptions, [&view](qint64 erledigt, qint64 gesamt, int samplerate) {
            view.notify(erledigt, gesamt, samplerate);
        });
    // The progress line is closed first so that warnings and results start on a line of their own.
    view.endProgressLine();
    // Warnings are printed even when the run fails, ahead of its error.
    for (const QString& w : erg.analysisWarnings)
        std::fprintf(stderr, "pegrix-analyse: warning: %s\n", qPrintable(w));
    if (!erg.ok) {
        std::fprintf(stderr, "pegrix-analyse: %s\n", qPrintable(erg.errorMessage));
        return 2;
    }
    if (!erg.activeCalibration.isEmpty())
        std::fprintf(stderr, "pegrix-analyse: %s\n", qPrintable(erg.activeCalibration));
    for (int i = 0; i < erg.dayFiles.size(); ++i)
        std::fprintf(stderr, "pegrix-analyse: wrote %s and %s\n", qPrintable(erg.dayFiles[i]),
                     qPrintable(erg.csvFiles.value(i)));
    view.printSummary(int(erg.dayFiles.size()), erg.minuteRows, int(erg.analysisWarnings.size()));
    return 0;
}
