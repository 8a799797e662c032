// pegrix-station: a measuring instance without a screen. Same modes, settings file, documents folder,
// web dashboard, value server and outputs as the windowed program; messages on stderr; SIGTERM, SIGINT
// and SIGHUP save the day as closing the window does.

#include "platform/FormatSettings.h"
#include "platform/TerminationSignals.h"
#include "session/MeasuringSession.h"
#include "station/Station.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pegrix 2023"));
    // Installed first: a signal during start-up waits in the pipe for the event loop.
    TerminationSignals termination;
    QStringList args = QCoreApplication::arguments().mid(1);
    // "--locale NAME" replaces the regional settings, as in the windowed program.
    ApplyLocaleOption(args);
    MeasuringSession session;
    Station station(session);
    QString error;
    if (!station.start(args, &error)) {
        station.message(error);
        return 2;
    }
    QObject::connect(&termination, &TerminationSignals::received, &app, [&station](int) {
        const bool saved = station.end();
        QCoreApplication::exit(saved ? 0 : 1);
    });
    return app.exec();
}
