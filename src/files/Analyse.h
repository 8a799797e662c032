#pragma once
// Offline analysis of a recorded event: the two-channel recording (44.1 kHz, 16 bit; channel 0 A-weighted,
// channel 1 C-weighted) goes through the same capture reduction and level engine as the live program, in
// state hsMessung from the first tick, under a manual clock that starts at the given time and advances
// exactly 100 ms (4410 frames) per tick. What a live measuring instance in that mode would have written
// lands in the output folder: the day file of every measuring day touched, and a CSV of each day beside
// it (same name, extension ".csv").
//
// Runs on the calling thread; installs its manual clock for the duration of the run.

#include "platform/DateTime.h"

#include <QString>
#include <QStringList>
#include <functional>

struct AnalyseOptionen
{
    QString aufnahme;                    // the recording
    TDateTime start = 0;                 // wall-clock time of the recording's first frame
    QString modus = QStringLiteral("N"); // N, M, T or V
    double fullScale = 140.0;            // dB at digital full scale, both channels
    QString ausgabe;                     // output folder (created if missing)
};

struct AnalyseErgebnis
{
    bool ok = false;
    QString fehler;           // what went wrong, for the user
    QStringList tagesdateien; // day files written, in order
    QStringList csvDateien;   // their CSV files
    QStringList warnungen;    // what the user should know although the run went on (a cut recording)
    qint64 ticks = 0;         // engine ticks run
    qint64 minuten = 0;       // minutes closed and saved
};

// Reads the command line (without the program name). Returns false with a message on anything it does
// not accept; `hilfe` is set when help was asked for.
bool analyseArgumenteLesen(const QStringList& args, AnalyseOptionen& optionen, QString& fehler,
                           bool* hilfe = nullptr);
QString analyseAufruf(); // the usage text

// Day boundary of a measuring mode letter (N 0.5, M 0.25, T 0, V 0.375); -1 for anything else.
double taggrenzeVonModus(const QString& modus);

// "h:mm:ss" of a number of frames at 44.1 kHz (whole seconds, rounded down).
QString aufnahmeDauer(qint64 frames);

// Runs the analysis. `fortschritt` (optional) is called once per second of the recording with the frames
// done and the total.
AnalyseErgebnis
analyseAusfuehren(const AnalyseOptionen& optionen,
                  const std::function<void(qint64 erledigt, qint64 gesamt)>& fortschritt = {});
