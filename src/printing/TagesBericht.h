#pragma once
// The protocol of a stored day without a window: the day file is read as the program opens it, the
// captions are the main window's in the current language, and the PDF is the one "Protokoll drucken"
// writes. For batch use: pegrix --report OUT.pdf DAYFILE [--settings INI] [--setup N] [--whole-day]
// [--overwrite].

#include "printing/PrintHelper.h"

#include <QString>
#include <QStringList>

struct ReportOptions
{
    QString pdf;
    QString dayFile;
    QString settingsFile; // "Pegrix 2023.ini": display setups and language; empty: default limits, German
    int setup = -1;       // 1-based setup number; -1: the one the settings file's "Form" selects
    bool wholeDay = false;
    bool overwrite = false; // an existing PDF is replaced only when asked for
};

// The arguments after "--report". False with the reason when they do not read.
bool parseReportArguments(const QStringList& args, ReportOptions& options, QString& error);
QString reportUsage();

// Everything the protocol prints, from a day file: protocol fields, event log, calibration and
// correction histories, the info document, the day record; `Tagesdatei` is the file. False with the
// reason when the file does not read as a measurement file.
bool protocolFromDayFile(const QString& dayFile, ProtocolData& data, QString& error);

// Prints as the options say. Returns the process exit code (0 written, 1 bad arguments, 2 not written)
// and the message for the terminal in `message`.
int runReport(const ReportOptions& options, QString& message);
