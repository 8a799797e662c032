#pragma once
// The role of this process, decided once from the command line: a measuring instance with its mode letter
// and day boundary, a viewer, a file view, or nothing at all (unknown letter, missing file).

#include <QString>
#include <QStringList>

enum class Role {
    Keine,   // unknown letter or a file view whose file is missing: no engine, no viewer, no file
    Messung, // N, M, T, V: engine and value server run here
    Viewer,  // F: values come from a measuring instance over the network
    Datei,   // O + path: one stored measurement file or NTi XL2 log
};

struct StartParameters
{
    Role processRole = Role::Keine;
    QString ModusBuchstabe; // "N", "M", "T", "V" in a measuring instance, empty otherwise
    double Taggrenze = 0;   // fraction of a day where a measuring day begins (viewer/file: set later)
    QString Pfad;           // parameter 2 for "O", without surrounding quotation marks
};

// `args` are the parameters after the program name. The first character of parameter 1 decides,
// upper or lower case alike; a missing or empty parameter counts as a blank, which means "N".
// "O" only parses here; whether the file exists is checked by the window (text 1007).
StartParameters parseStartParameters(const QStringList& args);

// What the command line asks for besides a role: an answer on the terminal and the end of the process.
struct CommandLineAnswer
{
    bool exits = false; // true: print and end with exitCode, no window
    int exitCode = 0;   // 0 for "--help" and "--version", 2 for an unknown option
    QString out;        // for standard output
    QString err;        // for standard error
};

// Looks at the options, the parameters that begin with "-" (the path after "O" is no option, nor the
// name after "--locale"): "--help" (also "-h", "-?") prints the usage, "--version" the version, both
// exit 0. With `refuseUnknown` any other option is named on standard error with the usage and exits 2;
// without it (before the window toolkit has taken its own options such as "-platform") they pass.
// The texts are in `language` ('D' or 'E').
CommandLineAnswer answerCommandLine(const QStringList& args, bool refuseUnknown, QChar language);
// 'D' on a German system, 'E' elsewhere: the language of the terminal answers (the settings are not
// read yet).
QChar commandLineLanguage();
// "Pegrix 2023 1.9"
QString versionText();

// A file view imports an NTi XL2 log only when the extension is exactly ".txt" (lower case, as written);
// every other name is read as a measurement file.
bool IstXl2Log(const QString& path);

// Parameters that start further instances of this program.
QStringList viewerStartParameters();                          // "F"
QStringList openFileStartParameters(const QString& path); // "O", path

// The window caption of each role.
QString measuringCaption();                  // "Pegrix 2023   KX6   1.9"
QString CaptionViewer();                   // "Pegrix 2023   Viewer"
QString fileCaption(const QString& path); // "Pegrix 2023   " + path
