#include "session/MeasuringSession.h"

#include "calibration/KaliKori.h"
#include "core/KX6Engine.h"
#include "core/Soundkarte.h"
#include "files/Dateiverwaltung.h"
#include "network/ValueServer.h"
#include "platform/Clock.h"
#include "session/MeasuringCycle.h"
#include "platform/Formatting.h"
#include "web/WebServer.h"

#include <QDateTime>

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
}

MeasuringSession::~MeasuringSession() = default;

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

void MeasuringSession::setMode(const QString& letter, double dayBoundary)
{
    m_modeLetter = letter;
    m_dayBoundary = dayBoundary;
}

void MeasuringSession::SchreibeEreignis(const QString& text)
{
    m_protocol.appendEvent(eventLogLine(Now(), text));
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
    const double dayBoundary = m_dayBoundary;
    m_fileStore = std::make_unique<TDateiverwaltung>(this);
    // Minute saves are committed by the file store's writer thread; the tick only builds the bytes.
    m_fileStore->writeInBackground();
    if (m_options.createEngine) {
        MeasuringCycleOptions opt;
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
        m_kaliKori = std::make_unique<TKaliKori>(
            m_cycle->engine(), m_documents.FIniKaliKori,
            m_folders.Daten + QLatin1Char('/') + QString::fromLatin1(TKaliKori::CalibrationFileName), &m_settings);
        // "KAL" from a calibration or correction step replaces the document; the windows follow.
        m_kaliKori->OnCalibrationDocument = [this](const QString& text) { SetKaliKori(text); };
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
        engine.Pgx2009GetInfo(m_documents.FIniInfo);
        engine.OnRefreshDisplay = [this] { endOfCycle(); };
        engine.OnMinutenspeicherung = [this](int aMinute) {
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
    updateDose();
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
    w.aktiv = ini.ReadInteger(kWeb, QStringLiteral("Aktiv"), 0) == 1;
    const int port = ini.ReadInteger(kWeb, QStringLiteral("Port"), 8080);
    // 0 listens on any free port (tests and tools on loopback).
    w.port = port >= 0 && port <= 65535 ? quint16(port) : quint16(8080);
    w.hostAddress = ini.ReadString(kWeb, QStringLiteral("Adresse"), QString()).trimmed();
    w.zugang = ini.ReadString(kWeb, QStringLiteral("Zugang"), QString()).trimmed();
    return w;
}

void WebSettings::write(TCustomIniFile& ini) const
{
    ini.WriteInteger(kWeb, QStringLiteral("Aktiv"), aktiv ? 1 : 0);
    ini.WriteInteger(kWeb, QStringLiteral("Port"), port);
    ini.WriteString(kWeb, QStringLiteral("Adresse"), hostAddress);
    ini.WriteString(kWeb, QStringLiteral("Zugang"), zugang);
}

bool MeasuringSession::applyWebSettings(QString* error)
{
    if (!m_web)
        return false;
    const WebSettings w = WebSettings::read(m_settings);
    m_webError.clear();
    m_web->setAccessHash(w.zugang);
    if (!w.aktiv) {
        m_web->stop();
        return true;
    }
    if (!m_web->start(w.hostAddress, w.port, &m_webError)) {
        if (error)
            *error = m_webError;
        return false;
    }
    m_web->publishDay(m_dayRecord);
    publishWebValues();
    return true;
}

void MeasuringSession::publishWebValues()
{
    if (!m_web || !m_web->isActive())
        return;
    web::WebNow v;
    v.stampMs = QDateTime::currentMSecsSinceEpoch();
    v.time = FormatDateTime(QStringLiteral("hh:mm:ss"), Now());
    v.running = m_documents.FIniMom.ReadBoolJN(QStringLiteral("Allgemein"), QStringLiteral("Messung"), false);
    v.everStarted = m_dayRecord.Werte.JemalsGestartet != 0;
    v.event = m_protocol.text(ProtocolField::Veranstaltung);
    v.place = m_protocol.text(ProtocolField::Ort);
    if (m_webFill)
        m_webFill(v);
    m_web->publishNow(v);
}
