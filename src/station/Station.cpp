/*
 * Station runs a measuring session without a window and reports its events as text lines on
 * standard error. start checks the process role, connects the session's signals to say, sets mode
 * and date, starts measuring and the servers, applies the display setup, opens the measurement
 * file, starts the outputs and then resumes or starts a measurement. applyDisplaySetup builds the
 * upper, lower and dose helpers from the session's documents and gives the web dashboard a
 * callback that reads them. The destructor clears that callback, and end saves the day and reports
 * how it went.
 */
#include "station/Station.h"

#include "displays/AnzeigeBereichHelper.h"
#include "displays/DisplaySetups.h"
#include "displays/DosisHelper.h"
#include "displays/WebAnsicht.h"
#include "files/Dateiverwaltung.h"
#include "network/ValueServer.h"
#include "outputs/InterfacesCycle.h"
#include "platform/Clock.h"
#include "platform/Formatting.h"
#include "session/CommandLine.h"
#include "session/MeasuringSession.h"
#include "web/WebServer.h"

#include <cstdio>

Station::Station(MeasuringSession& session, QObject* parent) : QObject(parent), m_session(session)
{
    // The default sink writes each line to standard error and flushes at once; say skips the call
    // when message has been cleared, so the sink can be replaced or silenced.
    message = [](const QString& text) {
        std::fprintf(stderr, "pegrix-station: %s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
    };
}

Station::~Station()
{
    // The dashboard asks no more of the helpers that go now.
    m_session.setWebValueSource(nullptr);
}

void Station::applyDisplaySetup()
{
    ValueDocuments& d = m_session.documents();
    m_oben = TAnzeigeBereichHelper::Init(nullptr, d.FIniMom, d.FIniDosis);
    m_unten = TAnzeigeBereichHelper::Init(nullptr, d.FIniMom, d.FIniDosis);
    m_dose = TDosisHelper::Init(nullptr, d.FIniMom, d.FIniDosis, d.FIniInfo);
    SettingsFile& ini = m_session.settings();
    const QStringList names = DisplaySetups::ComboAufbauen(ini, QLatin1Char('D'));
    // StartIndex weighs the stored "Form/Setup" index against the number of setups; a negative
    // result leaves the fresh helpers in place but applies no setup, loads no dose values and sets
    // no web source.
    const int index = DisplaySetups::StartIndex(ini.ReadInteger(QStringLiteral("Form"), QStringLiteral("Setup"), 0),
                                                int(names.size()));
    if (index < 0)
        return;
    const DisplaySetups::Applied applied = DisplaySetups::ApplySetup(ini, index, d.FIniInfo, m_oben.get(), m_unten.get());
    // The session's dose and the station's dose helper load the same "Dosis" keys from the applied
    // setup section.
    m_session.dose().LoadIniValues(ini, applied.section, QStringLiteral("Dosis"));
    m_dose->LoadIniValues(ini, applied.section, QStringLiteral("Dosis"));
    // The regulation preset the setup names (DIN 15905-5 when none) is the one the alarm watches.
    m_session.applyPresetOfSetup(applied.section);
    say(QStringLiteral("display setup \"%1\"").arg(names.value(index)));
    // Each dashboard request recomputes the dose helper from the session's dose before filling the
    // values; the callback captures this, which is why the destructor removes it.
    m_session.setWebValueSource([this](web::WebNow& v) {
        m_dose->Calc(m_session.dose());
        FillWebValues(v, *m_oben, *m_unten, *m_dose, m_session.documents().FIniMom);
    });
}

void Station::say(const QString& text)
{
    if (message)
        message(text);
}

bool Station::start(const QStringList& args, QString* error)
{
    QStringList roleArgs = args;
    // Every "--start" is removed before parsing, so the first parameter left is the mode letter;
    // it only starts a measurement when none is resumed.
    const bool startNow = roleArgs.removeAll(QStringLiteral("--start")) > 0;
    const StartParameters p = parseStartParameters(roleArgs);
    // Role::Keine means the mode letter was not recognised; any other role besides Messung is
    // refused because it needs the window.
    if (p.processRole != Role::Messung) {
        if (error)
            *error = p.processRole == Role::Keine
                         ? QStringLiteral("unknown mode \"%1\": N, M, T or V").arg(roleArgs.value(0))
                         : QStringLiteral("a station measures (N, M, T or V); viewer and file view need the window");
        return false;
    }

    MeasuringSession& s = m_session;
    connect(&s, &MeasuringSession::saveStatus, this, [this](bool ok, const QString& text) {
        // Only changes reach here: a failure, or the first save that works after failures.
        say(ok ? QStringLiteral("saving works again") : text);
    });
    connect(&s, &MeasuringSession::inputStateChanged, this, [this](bool lost) {
        say(lost ? QStringLiteral("input lost") : QStringLiteral("input back"));
    });
    connect(&s, &MeasuringSession::measurementSwitched, this, [this](const auto& step, bool automatic) {
        say(step.logEvent + (automatic ? QStringLiteral(" (Auto-Start)") : QString()));
    });

    s.setMode(p.ModusBuchstabe, p.Taggrenze);
    s.protocol().setText(ProtocolField::Datum, FormatDateTime(QStringLiteral("dd.mm.yyyy"), Now()));
    s.startMeasuring();
    if (s.server())
        connect(s.server(), &ValueServer::Protokoll, this, &Station::say);
    if (s.webServer()) {
        connect(s.webServer(), &web::WebServer::Protokoll, this, &Station::say);
        if (s.webServer()->isActive())
            say(s.webServer()->stateLine());
        else if (!s.webError().isEmpty())
            say(QStringLiteral("Web: ") + s.webError());
    }
    s.loadDisplaySetupInForce();
    applyDisplaySetup();
    s.fileStore()->OeffneMessungOderBackup();
    QString serverError;
    // A value server that cannot be set up does not stop the start; it is only reported.
    if (!s.applyServerSettings(&serverError))
        say(QStringLiteral("value server not active: ") + serverError);
    s.startOutputs();
    // The e-mail alarm's reports and errors are connected only when startOutputs produced
    // interfaces.
    if (InterfacesCycle* outputs = s.interfaces()) {
        connect(&outputs->email(), &EmailAlarm::report, this, &Station::say);
        connect(&outputs->email(), &EmailAlarm::errorMessage, this, &Station::say);
    }
    const QString caption = measuringCaption();
    s.SchreibeEreignis(QStringLiteral("Programmstart ") + caption);
    say(QStringLiteral("%1, mode %2, data in %3").arg(caption, p.ModusBuchstabe, s.folders().Daten));
    if (s.autostart().Ein())
        say(QStringLiteral("Auto-Start on"));
    // A measurement that ended without "Stop" on this measuring day goes on by itself.
    if (s.resumeMeasurementIfDue())
        say(QStringLiteral("measurement resumed"));
    else if (startNow)
        s.switchMeasurement(int(MeasureButton::Start));
    return true;
}

bool Station::end()
{
    QString error;
    // The returned flag is the result of saveAtEnd; on failure its error text follows the message.
    const bool ok = m_session.saveAtEnd(&error);
    say(ok ? QStringLiteral("day saved, ending") : QStringLiteral("saving at the end failed: ") + error);
    return ok;
}
