/*
 * Runs one process's session around the shared value documents. Construction reads settings,
 * autostart and alarm settings; startMeasuring then adds the file store, resume state, engine
 * cycle, calibration, value server and web server. A viewer instead applies documents received
 * over its connection. In a measuring instance the engine's end-of-cycle hook drives alarm, dose,
 * outputs and cycle hooks. Without an engine, the session's own 100 ms timer drives the outputs,
 * and every third tick checks the autostart plan in a measuring role. Switching a measurement goes
 * through applyMeasuringStep, which keeps engine status, resume file and measuringChanged in step.
 */
#include "session/MeasuringSession.h"

#include "session/MeasurementResume.h"

#include "calibration/KaliKori.h"
#include "core/KX6Engine.h"
#include "core/Soundkarte.h"
#include "files/Dateiverwaltung.h"
#include "network/Ports.h"
#include "network/ValueServer.h"
#include "outputs/InterfacesCycle.h"
#include "localisation/Sprache.h"
#include "platform/FormatSettings.h"
#include "platform/Clock.h"
#include "session/MeasuringCycle.h"
#include "platform/Formatting.h"
#include "web/WebServer.h"

#include <QDateTime>
#include <iterator>
#include <limits>

// The lambdas capture documents by reference and read the current text at each call, so the
// documents must outlive the returned sources.
MomSources DocumentSources(ValueDocuments& documents, std::function<QString()> protocolText)
{
    return MomSources{[&documents]() { return documents.FIniMom.GetAsString(); },
                       [&documents]() { return documents.FIniDosis.GetAsString(); },
                       [&documents]() { return documents.FIniInfo.GetAsString(); },
                       [&documents]() { return documents.FIniKaliKori.GetAsString(); },
                       std::move(protocolText)};
}

MeasuringSession::MeasuringSession(const SessionOptions& options)
    : m_options(options), m_folders(DataFolders::createFolders()), m_settings(m_folders.SettingsFile())
{
    m_autostart.readFrom(m_settings);
    m_alarm.setSettings(AlarmSettings::read(m_settings));
    m_timer.setObjectName(QStringLiteral("timSession"));
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &MeasuringSession::sessionTick);
    connect(&m_viewer, &ViewerConnection::momMessageReceived, this,
            [this](const QString& tag, const QString& text) { applyViewerDocument(tag, text); });
}

ViewerMessageKind MeasuringSession::applyViewerDocument(const QString& tag, const QString& text)
{
    bool ersteInfo = false;
    // The protocol text of a message goes to m_protocol through the callback. The dose is
    // recomputed after every message, whatever its kind.
    const ViewerMessageKind kind = ApplyViewerMessage(tag, text, m_documents, m_dayRecord, m_firstInfo, &ersteInfo,
                                                      [this](const QString& pro) { m_protocol.ProtokollSetzen(pro); });
    updateDose();
    emit viewerDocumentApplied(int(kind), ersteInfo);
    return kind;
}

MeasuringSession::~MeasuringSession()
{
    // The timer stops first so no tick runs during destruction. Hooks and outputs are released
    // explicitly before the documents, dose and engine they read.
    m_timer.stop();
    // The outputs go first: they read the documents, the dose and the engine's state.
    m_cycleHooks.clear();
    m_interfaces.reset();
}

void MeasuringSession::startOutputs(std::shared_ptr<HidBackend> hidBackend)
{
    // A second call does nothing and drops the backend it was given.
    if (m_interfaces)
        return;
    m_interfaces = std::make_unique<InterfacesCycle>(m_documents, std::move(hidBackend));
    m_interfaces->setDoseValues(&m_dose);
    // A viewer computes its own outputs but leaves the "Lim" it received alone; so does a file view.
    m_interfaces->limiter().setWriteLim(m_cycle != nullptr || m_measuringRole);
    m_interfaces->loadSettings(m_settings);
    m_interfaces->hid().appShow();
    if (!m_timer.isActive())
        m_timer.start();
}

void MeasuringSession::loadDisplaySetupInForce()
{
    // The setups' sections are "Einstellung_1" ... "Einstellung_" + "Count" of section "Einstellungen".
    const int count = m_settings.ReadInteger(QStringLiteral("Einstellungen"), QStringLiteral("Count"), 0);
    // Without setups, the dose and preset stay as they are.
    if (count <= 0)
        return;
    int index = m_settings.ReadInteger(QStringLiteral("Form"), QStringLiteral("Setup"), 0);
    // Sections are 1-based. With Count 3 and Setup 5 the index falls back to 0, which reads
    // "Einstellung_1".
    if (index < 0 || index >= count)
        index = 0;
    m_dose.LoadIniValues(m_settings, QStringLiteral("Einstellung_%1").arg(index + 1), QStringLiteral("Dosis"));
    applyPresetOfSetup(QStringLiteral("Einstellung_%1").arg(index + 1));
}

void MeasuringSession::applyPresetOfSetup(const QString& setupSection)
{
    setPresetInForce(RegulationPresets::presetInForce(&m_settings, setupSection));
}

void MeasuringSession::setPresetInForce(const RegulationPreset& preset)
{
    // An equal preset changes nothing: no engine update, no alarm reset, no signal.
    if (preset == m_preset)
        return;
    m_preset = preset;
    if (m_cycle)
        m_cycle->engine().setRegulationPreset(m_preset);
    m_alarm.presetChanged();
    emit presetChanged(m_preset);
}

void MeasuringSession::reloadAlarmSettings()
{
    m_alarm.setSettings(AlarmSettings::read(m_settings));
    // Only the measuring instance writes the alarm into the Mom document; a viewer receives it.
    if (m_cycle) {
        LimitStatus st;
        st.alarm = m_alarm.view();
        st.writeAlarmTo(m_documents.FIniMom);
    }
}

bool MeasuringSession::acknowledgeAlarm()
{
    // A viewer acknowledges only locally by remembering the alarm number. limitStatus hides alarms
    // up to it: after acknowledging number 4, a raised number 5 shows again.
    if (!m_cycle) {
        // A viewer: the alarm belongs to the measuring instance; here only its view is cleared.
        const LimitStatus st = LimitStatus::readFrom(m_documents.FIniMom);
        if (!st.alarm.raised || st.alarm.number <= m_viewerAcknowledged)
            return false;
        m_viewerAcknowledged = st.alarm.number;
        emit alarmAcknowledged();
        return true;
    }
    const std::optional<AlarmEvent> ev = m_alarm.acknowledge(Now());
    // Nothing to acknowledge: no event, nothing written, false.
    if (!ev)
        return false;
    SchreibeEreignis(ev->text);
    LimitStatus st;
    st.alarm = m_alarm.view();
    st.writeAlarmTo(m_documents.FIniMom);
    emit alarmAcknowledged();
    return true;
}

LimitStatus MeasuringSession::limitStatus() const
{
    LimitStatus st = LimitStatus::readFrom(m_documents.FIniMom);
    if (!m_cycle && st.alarm.number <= m_viewerAcknowledged)
        st.alarm.raised = false;
    return st;
}

void MeasuringSession::evaluateAlarm()
{
    if (!m_cycle)
        return;
    const KX6Engine& engine = m_cycle->engine();
    // Every event is logged and signalled. The alarm view is written into the Mom document on
    // every cycle, even without events.
    const QList<AlarmEvent> events =
        m_alarm.evaluate(engine.limitStatus().limits, engine.Status() == hsMessung, engine.EingangVerloren(),
                         engine.Momentanwerte(0).Slow, engine.Jetzt());
    for (const AlarmEvent& e : events) {
        SchreibeEreignis(e.text);
        emit alarmRaised(e);
    }
    LimitStatus st;
    st.alarm = m_alarm.view();
    st.writeAlarmTo(m_documents.FIniMom);
}

void MeasuringSession::sessionTick()
{
    ++m_ticks;
    // Where an engine cycle runs, the outputs run after it (endOfCycle); elsewhere on the dose of the
    // "DOS" that is there (received or loaded).
    if (m_interfaces && !m_cycle) {
        updateDose();
        m_interfaces->tick();
    }
    // Every third 100 ms tick, about every 300 ms. The plan itself acts only once per new minute.
    if (m_ticks % 3 == 0 && m_measuringRole)
        checkAutostart();
}

void MeasuringSession::applyMeasuringStep(const MeasuringStep& step)
{
    if (m_cycle)
        m_cycle->engine().SetStatus(step.isMeasuring ? hsMessung : hsPause);
    // Worked out before m_measuring changes, so the signal fires only on a real change. The resume
    // file is rewritten on every step regardless.
    const bool changed = m_measuring != step.isMeasuring;
    m_measuring = step.isMeasuring;
    // What a restart carries on: measuring (with the technician) or not.
    if (m_resume) {
        QString error;
        if (!m_resume->measuringChanged(m_measuring, m_protocol.text(ProtocolField::Messtechniker), Now(),
                                        m_dayBoundary, &error))
            emit saveStatus(false, error);
    }
    if (changed)
        emit measuringChanged(m_measuring);
}

bool MeasuringSession::resumeMeasurementIfDue()
{
    // Before startMeasuring there is no resume state. A running measurement is never restarted.
    if (!m_resume || m_measuring)
        return false;
    const ResumePlan plan = m_resume->planAtStart(MeasurementResume::enabledIn(m_settings), Now(), m_dayBoundary,
                                                  m_dayRecord);
    if (!plan.resume)
        return false;
    if (!plan.technician.isEmpty())
        m_protocol.setText(ProtocolField::Messtechniker, plan.technician);
    MeasuringStep step;
    // Built like a Start press, but logged with the resumed text instead of step.logEvent and
    // without measurementSwitched.
    stepForButton(int(MeasureButton::Start), step);
    applyMeasuringStep(step);
    SchreibeEreignis(MeasurementResume::resumedEventText(plan.endedAt));
    return true;
}

bool MeasuringSession::switchMeasurement(int tag, bool automatic)
{
    MeasuringStep step;
    // A refused button changes, logs and signals nothing.
    if (!stepForButton(tag, step))
        return false;
    applyMeasuringStep(step);
    SchreibeEreignis(step.logEvent);
    emit measurementSwitched(step, automatic);
    return true;
}

AutostartCheck MeasuringSession::checkAutostart()
{
    const AutostartCheck p = m_autostart.CheckAutostart(Now(), m_measuringRole, m_measuring, FormatSettings());
    if (m_autostart.Ein() && p.minuteEvaluated) {
        // Stop before start, so a stop and a start at the same minute leave the measurement
        // running.
        if (p.Stop)
            switchMeasurement(int(MeasureButton::Stop), true);
        if (p.Start)
            switchMeasurement(int(MeasureButton::Start), true);
    }
    emit autostartChecked(p);
    return p;
}

bool MeasuringSession::saveAtEnd(QString* error)
{
    // Without a file store (no measuring role) there is nothing to save, which counts as success.
    if (!m_fileStore)
        return true;
    // Every end leaves its line (closing, a termination signal, the station's end).
    SchreibeEreignis(programEndEvent());
    // The minute in progress is stored first so the final save includes it.
    if (m_cycle)
        m_cycle->engine().storeMinuteInProgress();
    const SaveResult r = m_fileStore->SpeichernBeimProgrammBeenden();
    if (!r.ok && error)
        *error = r.errorMessage;
    return r.ok;
}

bool MeasuringSession::applyServerSettings(QString* error)
{
    if (!m_server)
        return false;
    const QString section = QStringLiteral("Server");
    const ServerLimits d;
    ServerLimits l;
    l.verbindungenJeKanal = m_settings.ReadInteger(section, QStringLiteral("VerbindungenJeKanal"), d.verbindungenJeKanal);
    l.verbindungenJeAdresse =
        m_settings.ReadInteger(section, QStringLiteral("VerbindungenJeAdresse"), d.verbindungenJeAdresse);
    l.momUnsentTotal =
        qint64(m_settings.ReadInteger(section, QStringLiteral("MomPufferMiB"), int(d.momUnsentTotal >> 20))) << 20;
    m_server->SetLimits(l);
    // Without "Programmstart", only the limits are applied and the channels stay as they are.
    if (!m_settings.ReadBool(section, QStringLiteral("Programmstart"), false))
        return true;
    const std::pair<ServerChannel, QString> channels[] = {
        {ServerChannel::Mom, m_settings.ReadString(section, QStringLiteral("Momentanwerte"), DefaultPortText(DefaultPortMom))},
        {ServerChannel::Tag, m_settings.ReadString(section, QStringLiteral("Tageswerte"), DefaultPortText(DefaultPortTag))}};
    for (const auto& [channel, text] : channels) {
        quint16 port = 0;
        QString why;
        // A bad port or a failed channel deactivates every channel, so a partial start does not
        // remain. A port of 0 means any free port.
        if (!ParsePort(text, port, &why, PortZero::AnyFree) || !m_server->activateChannel(channel, port, text, &why)) {
            m_server->deactivateChannels();
            if (error)
                *error = why;
            return false;
        }
    }
    return true;
}

KX6Engine* MeasuringSession::engine() const
{
    return m_cycle ? &m_cycle->engine() : nullptr;
}

bool MeasuringSession::inputLost() const
{
    return m_cycle && m_cycle->engine().EingangVerloren();
}

QString MeasuringSession::inputReason() const
{
    return m_cycle ? m_cycle->engine().inputFailureReason() : QString();
}

// Must come before startMeasuring, which reads both values.
void MeasuringSession::setMode(const QString& letter, double dayBoundary)
{
    m_modeLetter = letter;
    m_dayBoundary = dayBoundary;
}

void MeasuringSession::SchreibeEreignis(const QString& text)
{
    // Once the log is closed, events are dropped silently.
    if (m_eventLogClosed)
        return;
    m_protocol.appendEvent(eventLogLine(Now(), text));
}

void MeasuringSession::reportSaveStatus(bool ok, const QString& text)
{
    // Only transitions are logged: the first failure with its text, and the first success after a
    // failure with text 1413. Fail, fail, ok gives two lines. The signal goes out every time.
    if (!ok && !m_saveFailed)
        SchreibeEreignis(text);
    else if (ok && m_saveFailed)
        SchreibeEreignis(GetText(1413));
    m_saveFailed = !ok;
    emit saveStatus(ok, text);
}

void MeasuringSession::SetKaliKori(const QString& text)
{
    m_documents.FIniKaliKori.SetAsString(text);
    emit kaliKoriChanged();
}

void MeasuringSession::appendToCalibrationMemo(const QStringList& lines)
{
    m_calibrationMemoLines += lines;
    emit memoLinesChanged();
}

void MeasuringSession::appendToCorrectionMemo(const QStringList& lines)
{
    m_correctionMemoLines += lines;
    emit memoLinesChanged();
}

void MeasuringSession::startMeasuring()
{
    m_measuringRole = true;
    if (m_interfaces)
        m_interfaces->limiter().setWriteLim(true);
    if (!m_timer.isActive())
        m_timer.start();
    const double dayBoundary = m_dayBoundary;
    m_fileStore = std::make_unique<TDateiverwaltung>(this);
    m_resume = std::make_unique<MeasurementResume>(MeasurementResume::stateFilePath(m_folders.Daten, m_modeLetter));
    // Minute saves are committed by the file store's writer thread; the tick only builds the bytes.
    m_fileStore->writeInBackground();
    if (m_options.createEngine) {
        MeasuringCycleOptions opt;
        // A given source gets no timer; its caller ticks the cycle.
        if (m_options.source) {
            opt.source = m_options.source;
            opt.startTimer = false;
        } else {
            opt.soundCard = &TSoundkarte::Instance();
            opt.inputDevice =
                m_settings.ReadString(QString::fromLatin1(TSoundkarte::SettingsSection),
                                      QString::fromLatin1(TSoundkarte::SettingsInputKey), QString());
        }
        m_cycle = std::make_unique<MeasuringCycle>(m_documents, &m_dayRecord, dayBoundary, opt);
        // Created after the cycle because it works on the engine.
        m_kaliKori = std::make_unique<TKaliKori>(
            m_cycle->engine(), m_documents.FIniKaliKori,
            m_folders.Daten + QLatin1Char('/') + QString::fromLatin1(TKaliKori::CalibrationFileName), &m_settings);
        // "KAL" from a calibration or correction step replaces the document; the windows follow.
        m_kaliKori->OnCalibrationDocument = [this](const QString& text) { SetKaliKori(text); };
        // A calibration file value that did not read is named in the measuring day's event log.
        for (const QString& text : m_kaliKori->unreadKeyMessages())
            SchreibeEreignis(text);
        m_kaliKori->OnUnreadKey = [this](const QString& text) { SchreibeEreignis(text); };
    }
    m_server = std::make_unique<ValueServer>();
    m_server->setSources(DocumentSources(m_documents, [this] { return m_protocol.GetProtokoll(); }));
    m_server->SetTageswerte(&m_dayRecord);
    m_web = std::make_unique<web::WebServer>();
    m_dayRecord.SetTaggrenze(dayBoundary);
    if (m_cycle) {
        KX6Engine& engine = m_cycle->engine();
        engine.SetAlleWerte(&m_dayRecord);
        // "DosisLimiter" against the setup's 100 % level instead of 99 dB.
        engine.SetDosis100(&m_dose);
        engine.setRegulationPreset(m_preset);
        engine.Pgx2009GetInfo(m_documents.FIniInfo);
        engine.OnRefreshDisplay = [this] { endOfCycle(); };
        engine.OnMinutenspeicherung = [this](int aMinute) {
            // m_fileStore was created above, before any cycle can run.
            m_fileStore->Minutenspeicherung(aMinute);
            if (m_web && m_web->isActive())
                m_web->publishDay(m_dayRecord);
        };
        engine.OnSendValues = [this] {
            m_server->SendValues();
            publishWebValues();
        };
        // The event log of the measuring day says when the input went away and came back.
        engine.OnInputChanged = [this](bool lost) {
            SchreibeEreignis(lost ? QStringLiteral("Eingang verloren") : QStringLiteral("Eingang wieder da"));
            emit inputStateChanged(lost);
        };
    }
    QString webError;
    if (!applyWebSettings(&webError))
        m_webError = webError;
}

void MeasuringSession::addCycleHook(std::unique_ptr<CycleHook> hook)
{
    if (hook)
        m_cycleHooks.push_back(std::move(hook));
}

void MeasuringSession::endOfCycle()
{
    evaluateAlarm();
    updateDose();
    if (m_interfaces)
        m_interfaces->afterCycle();
    for (const auto& hook : m_cycleHooks)
        hook->afterCycle();
    emit cycleFinished();
}

namespace {
const QString kWeb = QStringLiteral("Web");
}

WebSettings WebSettings::read(const TCustomIniFile& ini)
{
    WebSettings w;
    // Only exactly 1 counts as active.
    w.aktiv = ini.ReadInteger(kWeb, QStringLiteral("Aktiv"), 0) == 1;
    const int port = ini.ReadInteger(kWeb, QStringLiteral("Port"), 8080);
    // 0 listens on any free port (tests and tools on loopback).
    w.port = port >= 0 && port <= 65535 ? quint16(port) : quint16(8080);
    w.hostAddress = ini.ReadString(kWeb, QStringLiteral("Adresse"), QString()).trimmed();
    w.zugang = ini.ReadString(kWeb, QStringLiteral("Zugang"), QString()).trimmed();
    w.metriken = ini.ReadInteger(kWeb, QStringLiteral("Metriken"), 0) == 1;
    return w;
}

void WebSettings::write(TCustomIniFile& ini) const
{
    ini.WriteInteger(kWeb, QStringLiteral("Aktiv"), aktiv ? 1 : 0);
    ini.WriteInteger(kWeb, QStringLiteral("Port"), port);
    ini.WriteString(kWeb, QStringLiteral("Adresse"), hostAddress);
    ini.WriteString(kWeb, QStringLiteral("Zugang"), zugang);
    ini.WriteInteger(kWeb, QStringLiteral("Metriken"), metriken ? 1 : 0);
}

bool MeasuringSession::applyWebSettings(QString* error)
{
    if (!m_web)
        return false;
    const WebSettings w = WebSettings::read(m_settings);
    m_webError.clear();
    // The access hash and the metrics switch are applied even when the server stays off.
    m_web->setAccessHash(w.zugang);
    m_webMetrics = w.metriken;
    m_web->setMetricsEnabled(w.metriken);
    if (!w.aktiv) {
        m_web->stop();
        return true;
    }
    if (!m_web->start(w.hostAddress, w.port, &m_webError)) {
        if (error)
            *error = m_webError;
        return false;
    }
    // A freshly started server gets the day and the current values at once instead of waiting for
    // the next minute or send.
    m_web->publishDay(m_dayRecord);
    publishWebValues();
    return true;
}

void MeasuringSession::fillWebMeasures(web::WebNow& v) const
{
    const TStringIniFile& mom = m_documents.FIniMom;
    const TStringIniFile& dos = m_documents.FIniDosis;
    web::WebMeasures& m = v.measures;
    static const char* const momWindows[] = {"LS", "Leq5", "Leq10", "Leq30", "Leq60"};
    static const char* const dosWindows[] = {"Leq5Min", "Leq10Min", "Leq30Min", "Leq30Block", "Leq120Block"};
    static const char* const doses[] = {"Dosis30Block99", "Dosis120Block99", "Dosis30Block95", "Dosis120Block95",
                                        "DosisLimiter"};
    static_assert(std::size(momWindows) + std::size(dosWindows) == web::WebMeasures::WindowCount);
    static_assert(std::size(doses) == web::WebMeasures::DoseCount);
    const double missing = std::numeric_limits<double>::quiet_NaN();
    // Two channels, "Kanal 0" and "Kanal 1". Each leq row holds five values from the Mom document
    // and then five from the dose document. A missing key reads as NaN.
    for (int k = 0; k < 2; ++k) {
        const QString section = QStringLiteral("Kanal %1").arg(k);
        int i = 0;
        for (const char* key : momWindows)
            m.leq[k][i++] = mom.ReadFloat(section, QLatin1String(key), missing);
        for (const char* key : dosWindows)
            m.leq[k][i++] = dos.ReadFloat(section, QLatin1String(key), missing);
        i = 0;
        for (const char* key : doses)
            m.dose[k][i++] = dos.ReadFloat(section, QLatin1String(key), missing);
    }
    m.lcpeak = mom.ReadFloat(QStringLiteral("Kanal 1"), QStringLiteral("Lpeak"), missing);
    m.lcpeakMinute = mom.ReadFloat(QStringLiteral("Kanal 1"), QStringLiteral("Lpeak60"), missing);
    // The limiter defaults to 0, not NaN.
    m.limiter = mom.ReadFloat(QStringLiteral("Kanal 0"), QStringLiteral("Lim"), 0);
    m.measuring = v.running;
    m.inputLost = inputLost();
    m.minutesSaved = m_fileStore ? m_fileStore->savesDone() : 0;
    m.failedSaves = m_fileStore ? m_fileStore->savesFailed() : 0;
    // -1 means no value server.
    m.viewers = m_server ? m_server->ConnectionCount(ServerChannel::Mom) : -1; // counted, never waited for
    v.measuresValid = true;
}

void MeasuringSession::publishWebValues()
{
    if (!m_web || !m_web->isActive())
        return;
    web::WebNow v;
    v.stampMs = QDateTime::currentMSecsSinceEpoch();
    v.time = FormatDateTime(QStringLiteral("hh:mm:ss"), Now());
    // Read from the Mom document's "Allgemein"/"Messung", not from m_measuring.
    v.running = m_documents.FIniMom.ReadBoolJN(QStringLiteral("Allgemein"), QStringLiteral("Messung"), false);
    v.everStarted = m_dayRecord.Werte.JemalsGestartet != 0;
    v.event = m_protocol.text(ProtocolField::Veranstaltung);
    v.place = m_protocol.text(ProtocolField::Ort);
    // The optional filler may complete v before the measures are added.
    if (m_webFill)
        m_webFill(v);
    if (m_webMetrics)
        fillWebMeasures(v);
    m_web->publishNow(v);
}
