/*
 * Turns the parameters after the program name into a process role and into answers on the
 * terminal, and builds the argument lists and window captions of each role. parseStartParameters
 * looks only at the first character of parameter 1 and, for "O", at parameter 2. answerCommandLine
 * scans every parameter for options on its own, so both can be given the same list.
 */
#include "session/CommandLine.h"

#include "localisation/Sprache.h"

#include <QLocale>

StartParameters parseStartParameters(const QStringList& args)
{
    StartParameters p;
    // An empty list or an empty first parameter becomes a blank, which selects "N" below. toUpper
    // makes "m" and "M" alike.
    const QString first = args.isEmpty() ? QString() : args.first();
    const QChar c = first.isEmpty() ? QChar(' ') : first.at(0).toUpper();
    // The boundary is a fraction of a day: 0.5 is 12:00, 0.25 is 06:00, 0.375 is 09:00, 0.0 is
    // midnight.
    const auto messung = [&p](const char* letter, double boundary) {
        p.processRole = Role::Messung;
        p.ModusBuchstabe = QString::fromLatin1(letter);
        p.Taggrenze = boundary;
    };
    // Only the first character counts, so "viewer" picks measuring mode V (0.375), not the viewer.
    // An unknown letter leaves Role::Keine.
    if (c == ' ' || c == 'N')
        messung("N", 0.5);
    else if (c == 'M')
        messung("M", 0.25);
    else if (c == 'T')
        messung("T", 0.0);
    else if (c == 'V')
        messung("V", 0.375);
    else if (c == 'F')
        p.processRole = Role::Viewer;
    else if (c == 'O') {
        // The role is a file view even without parameter 2; Pfad then stays empty.
        p.processRole = Role::Datei;
        if (args.size() > 1) {
            QString path = args.at(1);
            // A shell normally removes the quotation marks; a hand-made call may leave them.
            if (path.size() >= 2 && path.startsWith('"') && path.endsWith('"'))
                path = path.mid(1, path.size() - 2);
            p.Pfad = path;
        }
    }
    return p;
}

CommandLineAnswer answerCommandLine(const QStringList& args, bool refuseUnknown, QChar language)
{
    CommandLineAnswer a;
    const QString usage = Sprache().GetText(2205, language);
    // The first character is compared case-insensitively, as toUpper does above, so the path after
    // "o" is skipped even when it begins with "-".
    const bool fileView = !args.isEmpty() && args.first().startsWith(QLatin1Char('O'), Qt::CaseInsensitive);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (i == 1 && fileView)
            continue; // the path to show, whatever it looks like
        if (!arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-"))
            continue;
        // Help or version returns at once and drops an unknown-option error found earlier on the
        // line.
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h") || arg == QLatin1String("-?"))
            return CommandLineAnswer{true, 0, usage, {}};
        if (arg == QLatin1String("--version"))
            return CommandLineAnswer{true, 0, versionText() + QLatin1Char('\n'), {}};
        if (arg == QLatin1String("--locale")) {
            // Skips the value; when "--locale" is the last parameter, the loop simply ends.
            ++i; // its value
            continue;
        }
        if (arg.startsWith(QLatin1String("--locale=")))
            continue;
        // Only the first unknown option is named; later ones find exits already set.
        if (refuseUnknown && !a.exits) {
            a.exits = true;
            a.exitCode = 2;
            a.err = Sprache().GetText(2206, language).replace(QLatin1String("%s"), arg) + QLatin1Char('\n') + usage;
            // Going on: a "--help" later on the line still answers with the usage and 0.
        }
    }
    return a;
}

QChar commandLineLanguage()
{
    return QLocale::system().language() == QLocale::German ? QLatin1Char('D') : QLatin1Char('E');
}

QString versionText()
{
    return QStringLiteral("Pegrix 2023 1.9");
}

bool IstXl2Log(const QString& path)
{
    // "log.TXT" is read as a measurement file.
    return path.endsWith(QStringLiteral(".txt"), Qt::CaseSensitive);
}

QStringList viewerStartParameters()
{
    return {QStringLiteral("F")};
}

QStringList openFileStartParameters(const QString& path)
{
    // Handed to the process as separate arguments, so the path needs no quoting of its own.
    return {QStringLiteral("O"), path};
}

QString measuringCaption()
{
    return QStringLiteral("Pegrix 2023   KX6   1.9");
}

QString CaptionViewer()
{
    return QStringLiteral("Pegrix 2023   Viewer");
}

QString fileCaption(const QString& path)
{
    return QStringLiteral("Pegrix 2023   ") + path;
}
