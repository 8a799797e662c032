#include "platform/FormatSettings.h"
#include "platform/TerminationSignals.h"
#include "printing/TagesBericht.h"
#include "session/MeasuringSession.h"
#include "session/CommandLine.h"
#include "shell/QtTexts.h"
#include "shell/frmMain.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstring>

namespace {

// "--report OUT.pdf DAYFILE …": the protocol of a stored day, printed without a window or a screen.
int reportMain(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("Pegrix 2023");
    QStringList args = QGuiApplication::arguments().mid(2);
    ApplyLocaleOption(args);
    ReportOptions options;
    QString message;
    if (!parseReportArguments(args, options, message)) {
        std::fprintf(stderr, "pegrix: %s\n%s", qPrintable(message), qPrintable(reportUsage()));
        return 1;
    }
    const int code = runReport(options, message);
    std::fprintf(code == 0 ? stdout : stderr, "%s\n", qPrintable(message));
    return code;
}

} // namespace

#include <cstdio>

namespace {
// Prints the answer; true when the process ends here.
bool answered(const CommandLineAnswer& a)
{
    if (!a.exits)
        return false;
    std::fputs(a.out.toLocal8Bit().constData(), stdout);
    std::fputs(a.err.toLocal8Bit().constData(), stderr);
    std::fflush(stdout);
    return true;
}
} // namespace

int main(int argc, char* argv[])
{
    // "--help" and "--version" answer before any window or display is needed: a script waiting for the
    // text must not meet a measuring instance.
    {
        QStringList raw;
        for (int i = 1; i < argc; ++i)
            raw.append(QString::fromLocal8Bit(argv[i]));
        const CommandLineAnswer early = answerCommandLine(raw, false, commandLineLanguage());
        if (answered(early))
            return early.exitCode;
    }
    // The logo pictures live in the shell library; a static library needs its resources registered.
    Q_INIT_RESOURCE(logos);
    Q_INIT_RESOURCE(styles); // ticks and arrows of the style files
    Q_INIT_RESOURCE(desktop);
    if (argc > 1 && std::strcmp(argv[1], "--report") == 0)
        return reportMain(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Pegrix 2023");
    // The menu entry's icon also on the windows; the desktop file name ties them to the entry.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/desktop/pegrix.svg")));
    QGuiApplication::setDesktopFileName(QStringLiteral("pegrix"));
    // File dialogs, standard buttons and context menus in the chosen language.
    QtOwnTexts qtTexts;
    // Installed before the window exists: a signal during start-up waits in the pipe for the event loop.
    TerminationSignals termination;
    QStringList args = QApplication::arguments().mid(1);
    // The toolkit has taken its own options ("-platform", "-style"); what begins with "-" now and is
    // not ours is a mistake worth naming before a measuring instance starts.
    const CommandLineAnswer unknown = answerCommandLine(args, true, commandLineLanguage());
    if (answered(unknown))
        return unknown.exitCode;
    // "--locale NAME" replaces the regional settings; the mode letter is the first parameter left.
    ApplyLocaleOption(args);
    TfrmMainOptions runOptions;
    runOptions.commandLineParameters = args;
    // The session's services outlive the window that binds to them. The outputs start with the session,
    // whether or not a window is ever shown.
    MeasuringSession session;
    session.startOutputs();
    TfrmMain w(session, runOptions);
    // SIGTERM, SIGINT, SIGHUP: the day is saved and the settings written as when the window is closed.
    QObject::connect(&termination, &TerminationSignals::received, &w, [&w] { w.endOnSignal(); });
    w.show();
    return app.exec();
}
