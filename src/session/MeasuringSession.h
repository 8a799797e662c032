#pragma once
// The services of one running instance, beneath its windows. The session owns them for the whole run, in
// dependency order: what a member uses is declared above it, so the members' declaration order is the
// order they are built in and, backwards, the order they are torn down in - nobody writes that order by
// hand. Windows receive a reference to the session and bind to what it owns; they own no service.
//
//   folders        the data folders ("Pegrix 2023", "Messungen", "Vorlagen")
//   documents      the value documents MOM, DOS, INF, KAL
//   dayRecord      the measuring day's record (minutes and half-hours)
//   settings       the settings file "Pegrix 2023.ini"
//   protocol       the measuring day's protocol fields, operator text and event log (ProtocolModel)
//   dose           the dose of both channels against the setup's 100 % levels (DoseValues): the engine
//                  rescales with its levels, relays, e-mail and DMX read it (IDoseValues)
//   cycle          the level engine with its sample source and 100 ms timer (measuring role)
//   kaliKori       calibration and correction: FS and k of the engine, "Pegrix 2023.kal" (measuring role)
//   fileStore      day file, backups, measurement files (measuring role)
//   server         the value server for viewers (measuring role)
//   web            the live web dashboard (measuring role; its own thread, fed a copy of each cycle's values)
//   viewer         the viewer's link to a measuring instance (ViewerConnection; viewer role)
//   interfaces     the interfaces cycle with every output: limiter strategies, HID outputs (limiter link,
//                  relays), time control, amplifier link, DMX, e-mail alarm and its sender (startOutputs;
//                  every role; after each engine cycle, elsewhere on the session's own 100 ms timer)
//   autostart      the auto-start schedule, checked three times a second in a measuring instance
//   cycleHooks     further services run at the end of every engine cycle
//
// Start, Stop and Pause are session operations (switchMeasurement): the engine's state, the event line,
// and the signal the windows follow. Nothing here waits for a window.
//
// Plugging a service into the 100 ms cycle: implement CycleHook and hand it to addCycleHook. Hooks run in
// the order they were added, after the engine has rewritten the documents and before the windows refresh
// and the server sends; they are destroyed before every other service, so they may use all of them.
//
// The session is the measuring day's MeasurementOwner: the file store reads and fills the protocol model,
// the documents and the day record through it. Questions go to the handler a window installs (no handler:
// No), save failures and a new "KAL" document are announced by signals.
//
// Main thread only.

#include "core/CycleHook.h"
#include "core/DoseValues.h"
#include "core/LimitAlarm.h"
#include "core/RegulationPreset.h"
#include "core/MwTag.h"
#include "core/ValueDocuments.h"
#include "files/MeasurementOwner.h"
#include "files/ProtocolModel.h"
#include "network/MomRotation.h"
#include "network/ViewerConnection.h"
#include "network/ViewerMessage.h"
#include "session/Autostart.h"
#include "session/MessungSteuerung.h"
#include "platform/SettingsFile.h"
#include "session/DataFolders.h"
#include "web/WebValues.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class ISampleSource;
class InterfacesCycle;
class HidBackend;
class TCustomIniFile;
class MeasuringCycle;
class TDateiverwaltung;
class TKaliKori;
class MeasurementResume;
class KX6Engine;
class ValueServer;
namespace web {
class WebServer;
}

// Section "Web" of the settings file: the live web dashboard.
struct WebSettings
{
    bool aktiv = false;      // "Aktiv" (0/1): started with the program
    quint16 port = 8080;     // "Port"
    QString hostAddress;         // "Adresse": listen address, empty for all interfaces
    QString zugang;          // "Zugang": salted PBKDF2 hash of the access code, empty for none
    bool metriken = false;   // "Metriken" (0/1): /metrics for Prometheus, behind the same access code
    static WebSettings read(const TCustomIniFile& ini);
    void write(TCustomIniFile& ini) const;
};

struct SessionOptions
{
    // Measuring role: whether a level engine runs (window tests measure without one).
    bool createEngine = true;
    // Replaces the sound card as the engine's sample source (tests, replays); the cycle timer is then not
    // started, whoever set it drives MeasuringCycle::tick. Not owned.
    ISampleSource* source = nullptr;
};

// The value documents and the protocol text as the value server's "Mom" channel reads them.
MomSources DocumentSources(ValueDocuments& documents, std::function<QString()> protocolText);

class MeasuringSession : public QObject, public MeasurementOwner
{
    Q_OBJECT
public:
    // Creates the data folders when missing and reads the settings file.
    explicit MeasuringSession(const SessionOptions& options = {});
    ~MeasuringSession() override;

    const DataFolders& folders() const { return m_folders; }
    ValueDocuments& documents() { return m_documents; }
    TMwTag& dayRecord() { return m_dayRecord; }
    SettingsFile& settings() { return m_settings; }
    ProtocolModel& protocol() { return m_protocol; }
    // The dose of both channels in percent of the setup's 100 % levels. Recomputed from "DOS" at the end
    // of every engine cycle, before the cycle hooks; where "DOS" arrives otherwise (viewer, file view)
    // the window calls updateDose. The window loads the 100 % levels of the chosen display setup
    // (dose().LoadIniValues).
    DoseValues& dose() { return m_dose; }
    const IDoseValues& doseValueSource() const { return m_dose; }
    void updateDose() { m_dose.Calc(m_documents.FIniDosis); }

    // The mode of this instance: its letter ("N", "M", "T", "V"; empty outside a measuring role) and the
    // fraction of a day where its measuring day begins.
    void setMode(const QString& letter, double dayBoundary);
    // Starts the services of a measuring instance: the level engine (unless the options say none), the
    // file store writing this session's day and the value server.
    void startMeasuring();
    // At the end of the program (window closed, SIGTERM): the minute in progress into the day record and
    // the day saved with it, waiting for the file writer. False with the text when the save failed;
    // true where nothing is measured.
    bool saveAtEnd(QString* error = nullptr);

    // Activates the value server's two channels as section "Server" says: its limits always, listening
    // on "Momentanwerte" and "Tageswerte" when "Programmstart" is 1 (what the server window does when it
    // loads). False with the reason when a port is unusable or cannot be bound. Measuring role only.
    bool applyServerSettings(QString* error = nullptr);

    // The display setup in force without a window: the one the settings file names ("Form", "Setup";
    // the first when it is gone) gives the dose its 100 % levels ("Dosis1", "Dosis2"). The main window
    // does the same when it applies a setup, with the panels' colours and thresholds.
    void loadDisplaySetupInForce();

    // --- regulation preset and alarm ----------------------------------------------------------------
    // The preset in force: the one the display setup in force names (RegulationPresets::presetInForce),
    // DIN 15905-5 until a setup is loaded. loadDisplaySetupInForce sets it; the main window calls
    // applyPresetOfSetup when it applies a setup, the setups dialog when the user chooses another preset.
    const RegulationPreset& presetInForce() const { return m_preset; }
    void setPresetInForce(const RegulationPreset& preset);
    // The preset setup section `setupSection` of the settings file names, put in force.
    void applyPresetOfSetup(const QString& setupSection);
    // The alarm: its settings (section "Grenzwertalarm", read when the session starts and by
    // reloadAlarmSettings after the dialog wrote them), its state and the operator's acknowledgement.
    // Measuring role: evaluated after every engine cycle, before the cycle hooks; raises write their
    // event line and emit alarmRaised. Viewer role: the state arrives in "MOM" (LimitStatus::readFrom);
    // acknowledging there clears only the local view.
    const LimitAlarm& alarm() const { return m_alarm; }
    void reloadAlarmSettings();
    // The click on the alarm: clears the raised state, logs the acknowledgement, alarmAcknowledged.
    // False when nothing was raised.
    bool acknowledgeAlarm();
    // The limits and the alarm as "MOM" carries them now (measured here or received).
    // In a viewer an alarm acknowledged here reads as not raised until the next one arrives.
    LimitStatus limitStatus() const;

    // --- outputs ----------------------------------------------------------------------------------------
    // Creates the interfaces cycle with every output (once; later calls do nothing), gives it the dose
    // values and loads its settings from the settings file. After startMeasuring it runs after every
    // engine cycle; where no engine runs, on the session's own 100 ms timer. `hidBackend` null: the one
    // the environment names (PEGRIX_HID).
    void startOutputs(std::shared_ptr<HidBackend> hidBackend = nullptr);
    // nullptr until startOutputs.
    InterfacesCycle* interfaces() const { return m_interfaces.get(); }

    // --- measuring state --------------------------------------------------------------------------------
    // Whether a measurement runs (Start pressed or switched, not stopped or paused since).
    bool measuring() const { return m_measuring; }
    // The state of a Start, Stop or Pause step: the engine to hsMessung or hsPause; measuringChanged
    // follows. No event line (the window logs it when its dialog allows).
    void applyMeasuringStep(const MeasuringStep& step);
    // Start (1), Stop (2) or Pause (3) as one operation: the state, the event line ("Start", "Stop",
    // "Pause") and measurementSwitched. False for any other tag.
    bool switchMeasurement(int tag, bool automatic = false);
    // Carries on a measurement that ended without "Stop" on this measuring day (MeasurementResume; the
    // settings' "Messung"/"FortsetzenNachNeustart", 1 by default): the technician into the protocol, the
    // state, measuringChanged and the event line "Messung fortgesetzt (Programmende hh:mm:ss)". Called once
    // the day was opened and "Programmstart" logged. True when it resumed.
    bool resumeMeasurementIfDue();
    // The auto-start schedule (section "Autostart"), read when the session starts; its window edits it.
    AutostartPlan& autostart() { return m_autostart; }
    // One check of the schedule with the clock now (three times a second on the session's timer in a
    // measuring instance): a due stop, then a due start, switched as switchMeasurement(tag, true).
    AutostartCheck checkAutostart();

    // Answers frageJaNein (true: Yes). Without a handler every question is answered No.
    void setQuestionHandler(std::function<bool(const QString&)> handler) { m_ask = std::move(handler); }

    // --- MeasurementOwner ------------------------------------------------------------------------------
    QString protocolText(ProtocolField field) const override { return m_protocol.text(field); }
    void setProtocolText(ProtocolField field, const QString& text) override
    {
        m_protocol.setTextFrom(field, text);
    }
    QString operatorText() const override { return m_protocol.operatorText(); }
    void setOperatorText(const QString& text) override { m_protocol.setOperatorText(text); }
    QString eventLogText() const override { return m_protocol.events(); }
    void setEventLogText(const QString& text) override { m_protocol.setEvents(text); }
    // Appends a line to the measuring day's event log (nothing once the log is closed, see below).
    void SchreibeEreignis(const QString& text) override;
    // The day shown is a stored one (file view): its event log is what was measured, and nothing that
    // happens while looking at it (a keychain or interface message, say) is added.
    void closeEventLog() { m_eventLogClosed = true; }
    bool eventLogClosed() const { return m_eventLogClosed; }
    QString PrintHinweis() const override { return m_printHinweis; }
    void SetPrintHinweis(const QString& text) override { m_printHinweis = text; }
    // Kept beside "KAL"; memoLinesChanged follows.
    void appendToCalibrationMemo(const QStringList& lines) override;
    void appendToCorrectionMemo(const QStringList& lines) override;
    const QStringList& calibrationMemoLines() const { return m_calibrationMemoLines; }
    const QStringList& correctionMemoLines() const { return m_correctionMemoLines; }
    ValueDocuments& valueDocuments() override { return m_documents; }
    // Replaces "KAL"; kaliKoriChanged follows.
    void SetKaliKori(const QString& text) override;
    TMwTag& Tageswerte() override { return m_dayRecord; }
    QString modusBuchstabe() const override { return m_modeLetter; }
    double taggrenze() const override { return m_dayBoundary; }
    QString measurementsFolder() const override { return m_folders.Messungen; }
    bool engineExists() const override { return m_cycle != nullptr; }
    bool frageJaNein(const QString& question) override { return m_ask && m_ask(question); }
    // A failed save is logged once per failure period, and the first save that works after failures is
    // logged too ("Speichern gelingt wieder"), with or without a window; saveStatus carries every report.
    void reportSaveStatus(bool ok, const QString& text) override;

    // nullptr until startMeasuring (and without an engine for the cycle and the engine).
    MeasuringCycle* cycle() const { return m_cycle.get(); }
    KX6Engine* engine() const;
    // The engine's calibration object (nullptr without an engine). Its full-scale levels are read from
    // "Pegrix 2023.kal" when the engine starts, so they are in force from the first tick.
    TKaliKori* kaliKori() const { return m_kaliKori.get(); }
    TDateiverwaltung* fileStore() const { return m_fileStore.get(); }
    ValueServer* server() const { return m_server.get(); }
    // The web dashboard (nullptr until startMeasuring). It starts with startMeasuring when section "Web"
    // says "Aktiv"; the server window changes and applies the settings.
    web::WebServer* webServer() const { return m_web.get(); }
    // Applies section "Web" of the settings file: starts (or restarts) the dashboard when "Aktiv" is 1,
    // stops it otherwise. False with the reason when it could not listen.
    bool applyWebSettings(QString* error = nullptr);
    // Why the dashboard could not listen at its last start; empty when it listens or is off.
    const QString& webError() const { return m_webError; }
    // Fills what only the windows compute (value areas, dose panel) into each cycle's dashboard values;
    // called on the main thread after cycleFinished. Without it the page shows time and state only.
    void setWebValueSource(std::function<void(web::WebNow&)> fill) { m_webFill = std::move(fill); }
    // Hands this cycle's values to the dashboard (also run by the engine cycle); a copy, never a wait.
    void publishWebValues();
    // No samples from the input for a second or more (KX6Engine::EingangVerloren); false without engine.
    // Whatever acts on the levels each cycle (the limiter part of the interfaces cycle) holds its last
    // action while this is set: the levels it would read are absent, not quiet.
    bool inputLost() const;
    // Why the input delivers nothing, when the sound card said (PortAudio's text); empty otherwise.
    QString inputReason() const;
    // The viewer's link; idle outside the viewer role. What it receives the session applies itself.
    ViewerConnection& viewer() { return m_viewer; }
    // Applies a document a viewer received ("MOM", "DOS", "INF", "KAL", "PRO"; ApplyViewerMessage):
    // documents, day record and protocol, then the dose; viewerDocumentApplied follows.
    ViewerMessageKind applyViewerDocument(const QString& tag, const QString& text);

    // The session owns the hook from now on; see the header comment.
    void addCycleHook(std::unique_ptr<CycleHook> hook);

signals:
    // End of every engine cycle, after the cycle hooks: the windows refresh their displays.
    void cycleFinished();
    // A save of the running day failed (ok = false, with the text) or works again (see MeasurementOwner).
    void saveStatus(bool ok, const QString& text);
    // The "KAL" document was replaced.
    void kaliKoriChanged();
    // Lines were appended to the calibration or correction memo (appendToCalibrationMemo, ...).
    void memoLinesChanged();
    // The input was found lost (true) or delivers samples again (false); the event log has the line.
    void inputStateChanged(bool lost);
    // A measurement started (true) or stopped or paused (false).
    void measuringChanged(bool measuring);
    // switchMeasurement ran (by the schedule when `automatic`); the event line is written.
    void measurementSwitched(const MeasuringStep& step, bool automatic);
    // A received document was applied (kind: ViewerMessageKind); `firstInfo`: the first "INF" of this
    // run, after which the windows apply their display setup.
    void viewerDocumentApplied(int kind, bool firstInfo);
    // The auto-start check of the session's timer evaluated a new minute (clock and next switching time).
    void autostartChecked(const AutostartCheck& check);
    // An alarm was raised (its event line is written); the windows show it, sound it when "Ton" is 1.
    void alarmRaised(const AlarmEvent& event);
    // The raised alarm was acknowledged (acknowledgeAlarm).
    void alarmAcknowledged();
    // Another preset came into force (setPresetInForce).
    void presetChanged(const RegulationPreset& preset);

private:
    void endOfCycle();
    // The alarm's tick after an engine cycle: evaluate, log raises, write its keys into "MOM".
    void evaluateAlarm();
    void sessionTick();
    // The figures only /metrics publishes (levels, doses, saves, viewers), from the documents.
    void fillWebMeasures(web::WebNow& values) const;

    SessionOptions m_options;
    DataFolders m_folders;
    ValueDocuments m_documents;
    TMwTag m_dayRecord;
    SettingsFile m_settings;
    ProtocolModel m_protocol;
    DoseValues m_dose; // before the engine, which reads its 100 % levels
    QString m_printHinweis;
    bool m_eventLogClosed = false;
    QStringList m_calibrationMemoLines;
    QStringList m_correctionMemoLines;
    QString m_modeLetter;
    double m_dayBoundary = 0.5;
    std::function<bool(const QString&)> m_ask;
    std::unique_ptr<MeasuringCycle> m_cycle;
    std::unique_ptr<TKaliKori> m_kaliKori;
    std::unique_ptr<TDateiverwaltung> m_fileStore;
    std::unique_ptr<ValueServer> m_server;
    std::unique_ptr<web::WebServer> m_web;
    std::function<void(web::WebNow&)> m_webFill;
    QString m_webError;
    bool m_webMetrics = false; // section "Web" asks for /metrics: the cycle fills its figures
    ViewerConnection m_viewer{m_dayRecord};
    bool m_firstInfo = false; // a viewer received its first "INF"
    std::unique_ptr<InterfacesCycle> m_interfaces;
    AutostartPlan m_autostart;
    bool m_measuring = false;
    bool m_saveFailed = false; // the latest save report was a failure
    std::unique_ptr<MeasurementResume> m_resume; // measuring role: the state a restart carries on
    bool m_measuringRole = false; // startMeasuring ran
    // 100 ms: the outputs where no engine cycle runs, every third tick the auto-start schedule.
    QTimer m_timer;
    int m_ticks = 0;
    std::vector<std::unique_ptr<CycleHook>> m_cycleHooks;
    RegulationPreset m_preset = RegulationPresets::defaultPreset();
    LimitAlarm m_alarm;
    int m_viewerAcknowledged = 0; // viewer role: the highest "AlarmNummer" acknowledged here
};
