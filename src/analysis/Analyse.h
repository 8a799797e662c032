#pragma once
// Offline analysis of a recorded event through the same level engine as the live program, in state
// hsMessung from the first tick, under a manual clock that starts at the given time and advances exactly
// 100 ms (a tenth of a second of samples) per tick. What a live measuring instance in that mode would have
// written lands in the output folder: the day file of every measuring day touched, and a CSV of each day
// beside it (same name, extension ".csv").
//
// The recording is any file libsndfile reads, 8 to 192 kHz (RecordingSource). Its channels feed the chain
// either as the measuring interface's pre-weighted channels (0 A, 1 C; the interface's own format - two
// channels, 44.1 kHz, 16 bit - runs through the sound card's own reduction, exactly as always) or as one
// flat microphone channel weighted A and C in software. Full scale comes from --fullscale or from a
// calibrator recording (AnalyseKalibrierung); the day's event log and the protocol's measuring equipment
// say which input, weighting and full scale were used whenever anything else than the interface's own
// recording with a given full scale was analysed.
//
// A day file already in the output folder for a measuring day the recording touches is continued, as a
// measuring instance continues its day file: the minutes analysed are written into it, the others kept,
// the half-hours holding changed minutes are computed again from their minutes, the run's events follow
// the day's, and the CSV is written from the merged day. A minute split between two files of one
// recording (its seconds there fit into the part of it the run did not cover) is joined. Any other minute
// there that already holds measured seconds is overwritten only with `replace`; without it the run ends
// before writing anything and names the first such minute. The run writes its day files into a temporary folder first, so nothing reaches
// the output folder unless the whole run went through.
//
// Runs on the calling thread; installs its manual clock for the duration of the run.

#include "core/RecordingSource.h"
#include "platform/DateTime.h"

#include <QString>
#include <QStringList>
#include <functional>

struct AnalysisOptions
{
    QString aufnahme;                    // the recording
    TDateTime start = 0;                 // wall-clock time of the recording's first frame
    QString modus = QStringLiteral("N"); // N, M, T or V
    double fullScale = 140.0;            // dB at digital full scale, both channels
    QString ausgabe;                     // output folder (created if missing)
    bool replace = false;                // --replace: minutes analysed overwrite measured ones

    ChannelMode channels = ChannelMode::InterfaceAC; // --channels AC or --weighting
    int inputChannel = 0;                            // with --weighting, 0-based
    QString calibrationRecording;                    // --calibrate: full scale from this recording
    double calibratorLevel = 0.0;                    // --calibrator, dB
    double calibratorFrequency = 1000.0;             // --calibrator-frequency, Hz
};

struct AnalyseErgebnis
{
    bool ok = false;
    QString errorMessage;           // what went wrong, for the user
    QStringList dayFiles; // day files written, in order
    QStringList csvFiles;   // their CSV files
    QStringList analysisWarnings;    // what the user should know although the run went on (a cut recording)
    qint64 ticks = 0;         // engine ticks run
    qint64 minuteRows = 0;       // minutes closed and saved
    int samplerate = 0;       // of the recording
    QString inputSource;          // the recording's format
    double fullScale[2] = {0.0, 0.0}; // used for channels A and C
    QString activeCalibration;     // what the calibrator recording gave, for the user (empty without one)
    qint64 nonFiniteSamples = 0;   // samples that were not numbers (NaN, infinite), taken as missing
    TDateTime clashMinute = 0;     // the first minute that already held measured seconds (without replace)
};

// Reads the command line (without the program name). Returns false with a message on anything it does
// not accept; `hilfe` is set when help was asked for.
bool parseAnalysisArguments(const QStringList& args, AnalysisOptions& runOptions, QString& errorMessage,
                           bool* hilfe = nullptr);
QString analyseAufruf(); // the usage text

// Day boundary of a measuring mode letter (N 0.5, M 0.25, T 0, V 0.375); -1 for anything else.
double dayBoundaryForMode(const QString& modus);

// "h:mm:ss" of a number of frames at `samplerate` (whole seconds, rounded down).
QString recordingDuration(qint64 frames, int samplerate = 44100);

// Runs the analysis. `onProgress` (optional) is called once per second of the recording with the frames
// done, the total and the recording's sample rate.
AnalyseErgebnis
runAnalysis(const AnalysisOptions& runOptions,
                  const std::function<void(qint64 erledigt, qint64 gesamt, int samplerate)>& onProgress = {});
