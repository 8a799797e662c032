// pegrix-analyse: a recorded event through the measuring chain, written as day files and CSV exports.

#include "files/Analyse.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>

// Parses the command line, runs the analysis with a progress callback and reports what it wrote.
// The process exits with 0 after help or success, 1 on a bad argument and 2 when the analysis
// fails. Progress goes to stderr as one line that is overwritten in place with '\r'. The closing
// summary compares the recorded time with the wall-clock time the run took.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pegrix-analyse"));

    AnalyseOptionen optionen;
    QString fehler;
    bool hilfe = false;
    // A false return is either a help request, flagged through `hilfe`, or a real error in
    // `fehler`. Help goes to stdout; an error goes to stderr together with the usage text.
    if (!analyseArgumenteLesen(app.arguments().mid(1), optionen, fehler, &hilfe)) {
        if (hilfe) {
            std::fputs(qPrintable(analyseAufruf()), stdout);
            return 0;
        }
        std::fprintf(stderr, "pegrix-analyse: %s\n\n%s", qPrintable(fehler), qPrintable(analyseAufruf()));
        return 1;
    }

    QElapsedTimer laufzeit;
    laufzeit.start();
    // `erledigt` is read as counted at 44100 per second. For example, 4,410,000 done gives 100 s,
    // shown as 00:01:40. When `gesamt` is 0 the percentage shows 100 rather than dividing by zero.
    const auto fortschritt = [](qint64 erledigt, qint64 gesamt) {
        const double sek = double(erledigt) / 44100.0;
        const int pct = gesamt > 0 ? int(100 * erledigt / gesamt) : 100;
        std::fprintf(stderr, "\rpegrix-analyse: %02d:%02d:%02d of the recording done (%3d %%)",
                     int(sek / 3600), int(sek / 60) % 60, int(sek) % 60, pct);
        std::fflush(stderr);
    };
    const AnalyseErgebnis erg = analyseAusfuehren(optionen, fortschritt);
    // Ends the '\r' progress line with a newline, but only when the result has ticks, so later
    // messages start on their own line.
    if (erg.ticks > 0)
        std::fputc('\n', stderr);
    if (!erg.ok) {
        std::fprintf(stderr, "pegrix-analyse: %s\n", qPrintable(erg.fehler));
        return 2;
    }
    // The recording length is taken as ticks divided by 10. For example, 36,000 ticks gives 3600.0
    // s.
    const double aufnahmeSek = double(erg.ticks) / 10.0;
    const double rechenSek = double(laufzeit.elapsed()) / 1000.0;
    // `value(i)` gives an empty name when there are fewer CSV names than day files, instead of
    // reading past the end.
    for (int i = 0; i < erg.tagesdateien.size(); ++i)
        std::fprintf(stderr, "pegrix-analyse: wrote %s and %s\n", qPrintable(erg.tagesdateien[i]),
                     qPrintable(erg.csvDateien.value(i)));
    // The real-time factor is printed as 0 when the measured time is 0.
    std::fprintf(stderr, "pegrix-analyse: %.1f s of recording in %.1f s (%.0f x real time)\n", aufnahmeSek,
                 rechenSek, rechenSek > 0 ? aufnahmeSek / rechenSek : 0.0);
    return 0;
}
