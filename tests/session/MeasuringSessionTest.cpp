// The session beneath the windows: what it owns in which role, the order of the end-of-cycle steps, the
// minute save through its file store and the order it tears its services down in.

#include "session/MeasuringSession.h"

#include "common/ScopedEnv.h"
#include "core/EngineInterfaces.h"
#include "core/KX6Engine.h"
#include "core/StringIniFile.h"
#include "files/Dateiverwaltung.h"
#include "files/FileWriter.h"
#include "files/PlainMeasurementOwner.h"
#include "network/ValueServer.h"
#include "platform/Clock.h"
#include "session/MeasuringCycle.h"
#include "session/SessionTestSupport.h"
#include "web/WebAccess.h"
#include "web/WebServer.h"
#include "web/WebTestSupport.h"

#include <QJsonArray>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

class MeasuringSessionTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ScopedEnv documents{"PEGRIX_DOCUMENTS", dir.path().toUtf8()};
    ManualClock clock{EncodeDateTime(2026, 12, 13, 14, 0, 0, 0)};
    ScopedClock scopedClock{clock};
    FixedSamples source;

    std::unique_ptr<MeasuringSession> measuringSession() { return sessiontest::startedSession(source); }
    void tick(MeasuringSession& session)
    {
        clock.advanceMs(100);
        session.cycle()->tick();
    }
};

// Records its calls into a shared log and, when destroyed, which services were still there.
class RecordingHook : public CycleHook
{
public:
    RecordingHook(QStringList& log, QString name, MeasuringSession& session)
        : m_log(log), m_name(std::move(name)), m_session(session)
    {
    }
    ~RecordingHook() override
    {
        m_log << m_name + QStringLiteral(" destroyed; server ") +
                     (m_session.server() ? QStringLiteral("there") : QStringLiteral("gone")) +
                     QStringLiteral(", file store ") +
                     (m_session.fileStore() ? QStringLiteral("there") : QStringLiteral("gone")) +
                     QStringLiteral(", engine ") +
                     (m_session.engine() ? QStringLiteral("there") : QStringLiteral("gone"));
    }
    void afterCycle() override
    {
        // The documents of this cycle are written before the hooks run.
        m_log << m_name + QStringLiteral(" sees MOM ") +
                     QString::number(m_session.documents().FIniMom.GetSectionCount());
    }

private:
    QStringList& m_log;
    QString m_name;
    MeasuringSession& m_session;
};

} // namespace

TEST_F(MeasuringSessionTest, ReadsTheSettingsFileOfItsDataFolder)
{
    {
        MeasuringSession first;
        first.settings().WriteString("Form", "Sprache", "E");
        ASSERT_TRUE(first.settings().UpdateFile());
        EXPECT_TRUE(QFileInfo(first.folders().Messungen).isDir());
        EXPECT_EQ(first.folders().Daten, dir.path() + "/Pegrix 2023");
    }
    MeasuringSession second;
    EXPECT_EQ(second.settings().ReadString("Form", "Sprache", "D"), "E");
}

TEST_F(MeasuringSessionTest, ServicesExistOnlyInTheRolesThatUseThem)
{
    MeasuringSession viewer; // a viewer or file view never starts measuring
    EXPECT_EQ(viewer.cycle(), nullptr);
    EXPECT_EQ(viewer.engine(), nullptr);
    EXPECT_EQ(viewer.fileStore(), nullptr);
    EXPECT_EQ(viewer.server(), nullptr);

    SessionOptions noEngine;
    noEngine.createEngine = false;
    MeasuringSession withoutEngine(noEngine);
    withoutEngine.setMode(QStringLiteral("T"), 0.25);
    withoutEngine.startMeasuring();
    EXPECT_EQ(withoutEngine.engine(), nullptr);
    EXPECT_FALSE(withoutEngine.engineExists());
    ASSERT_NE(withoutEngine.fileStore(), nullptr);
    EXPECT_EQ(withoutEngine.fileStore()->owner(), &withoutEngine); // the session owns the day's data
    EXPECT_NE(withoutEngine.server(), nullptr);
    EXPECT_FLOAT_EQ(withoutEngine.dayRecord().Taggrenze(), 0.25f);

    auto measuring = measuringSession();
    ASSERT_NE(measuring->engine(), nullptr);
    EXPECT_EQ(measuring->engine()->AlleWerte(), &measuring->dayRecord());
    EXPECT_FALSE(measuring->cycle()->timer().isActive()); // a given source: the test drives the cycle
    EXPECT_GT(measuring->documents().FIniInfo.ReadInteger("AB_Allgemein", "Anzahl", 0), 0);
}

TEST_F(MeasuringSessionTest, HooksRunInOrderBeforeTheWindowsRefreshAndTheServerSends)
{
    QStringList log; // outlives the session and its hooks
    auto session = measuringSession();
    QString error;
    ASSERT_TRUE(session->server()->activateChannel(ServerChannel::Mom, 0, "0", &error)) << error.toStdString();
    session->addCycleHook(std::make_unique<RecordingHook>(log, "interfaces", *session));
    session->addCycleHook(std::make_unique<RecordingHook>(log, "outputs", *session));
    QObject::connect(session.get(), &MeasuringSession::cycleFinished, [&] {
        log << QStringLiteral("refresh after %1 sends").arg(session->server()->Zaehler());
    });
    tick(*session);
    tick(*session);
    // Four sections: "Allgemein", both channels and the limits of the preset in force ("Grenzwerte").
    EXPECT_EQ(log.join(" | ").toStdString(),
              "interfaces sees MOM 4 | outputs sees MOM 4 | refresh after 0 sends | "
              "interfaces sees MOM 4 | outputs sees MOM 4 | refresh after 1 sends");
    EXPECT_EQ(session->server()->Zaehler(), 2);
}

TEST_F(MeasuringSessionTest, MinuteCloseWritesTheDayFileThroughTheSessionsFileStore)
{
    auto session = measuringSession();
    QSignalSpy status(session.get(), &MeasuringSession::saveStatus);
    session->protocol().setText(ProtocolField::Veranstaltung, QStringLiteral("Open Air"));
    session->engine()->SetStatus(hsMessung);
    for (int i = 0; i < 601; ++i)
        tick(*session);
    ASSERT_NE(session->fileStore()->backgroundWriter(), nullptr); // saves go to the writer thread
    session->fileStore()->backgroundWriter()->waitUntilIdle();
    const QString dayFile = session->fileStore()->currentDayFile();
    ASSERT_FALSE(dayFile.isEmpty());
    EXPECT_EQ(status.count(), 0);
    EXPECT_TRUE(QFileInfo::exists(dayFile));
    EXPECT_TRUE(dayFile.startsWith(session->folders().Messungen));
    // The file carries the protocol model's fields.
    PlainMeasurementOwner read;
    ASSERT_TRUE(TDateiverwaltung::DateiOeffnen(dayFile, read).ok());
    EXPECT_EQ(read.report[ProtocolField::Veranstaltung], "Open Air");
}

// A hook that records the dose of both channels the session provides, next to the engine's dose figures.
class DoseHook : public CycleHook
{
public:
    explicit DoseHook(MeasuringSession& session) : m_session(session) {}
    void afterCycle() override
    {
        const TStringIniFile& dos = m_session.documents().FIniDosis;
        for (int k = 0; k < 2; ++k) {
            const QString sec = k == 0 ? QStringLiteral("Kanal 0") : QStringLiteral("Kanal 1");
            engine[k] = dos.ReadFloat(sec, "Dosis30Block99", -1);
            limiter[k] = dos.ReadFloat(sec, "DosisLimiter", -1);
            seen[k] = m_session.doseValueSource().GetDosisValue(k);
        }
    }
    double engine[2] = {0, 0}, limiter[2] = {0, 0}, seen[2] = {0, 0};

private:
    MeasuringSession& m_session;
};

// The session owns the dose: the engine rescales "DosisLimiter" with the setup's 100 % levels, and the
// hooks (relays, e-mail, DMX) read this cycle's dose of both channels, C against "Dosis2" like A against
// "Dosis1".
TEST_F(MeasuringSessionTest, HooksReadThisCyclesDoseOfBothChannels)
{
    auto session = measuringSession();
    TStringIniFile setup;
    setup.WriteFloat("Einstellung_1", "Dosis1", 95);
    setup.WriteFloat("Einstellung_1", "Dosis2", 97);
    session->dose().LoadIniValues(setup, "Einstellung_1", "Dosis");
    auto hook = std::make_unique<DoseHook>(*session);
    DoseHook& seen = *hook;
    session->addCycleHook(std::move(hook));
    session->engine()->SetStatus(hsMessung);
    source.Werte.MomF[0] = -20.0f; // A: 120 dB
    source.Werte.MomF[1] = -30.0f; // C: 110 dB
    for (int i = 0; i < 20; ++i)
        tick(*session);
    const double faktor[2] = {std::pow(10.0, 0.4), std::pow(10.0, 0.2)};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        ASSERT_GT(seen.engine[k], 0);
        EXPECT_NEAR(seen.limiter[k] / seen.engine[k], faktor[k], 1e-5);
        EXPECT_NEAR(seen.seen[k], seen.engine[k] * faktor[k], 1e-4 * seen.seen[k]);
    }
    EXPECT_GT(seen.seen[0], seen.seen[1]); // not one channel's figure twice
}

TEST_F(MeasuringSessionTest, TheDaysDataGoesThroughTheProtocolModel)
{
    MeasuringSession session;
    QSignalSpy appended(&session.protocol(), &ProtocolModel::eventAppended);
    session.SchreibeEreignis("Start");
    EXPECT_EQ(session.eventLogText(), "14:00:00  Start");
    ASSERT_EQ(appended.count(), 1);
    // A memo from a file or a peer reads as the memo shows it; the server's "PRO" is the model's.
    session.setProtocolText(ProtocolField::Bemerkungen, "oben\r\nunten\r\n");
    EXPECT_EQ(session.protocol().text(ProtocolField::Bemerkungen), "oben\nunten");
    EXPECT_EQ(session.protocol().GetProtokoll(), GetProtokoll(session.protocol().values()));
    QSignalSpy kal(&session, &MeasuringSession::kaliKoriChanged);
    session.SetKaliKori("[Kalibrierungshistorie]\r\nCount=0\r\n");
    EXPECT_EQ(kal.count(), 1);
    EXPECT_TRUE(session.documents().FIniKaliKori.SectionExists("Kalibrierungshistorie"));
}

// A station without a window keeps the same record of a full disk as the window does: the failure once per
// failure period, and the first save that works again.
TEST_F(MeasuringSessionTest, SaveFailuresAndTheirEndAreLoggedWithoutAWindow)
{
    MeasuringSession session;
    QSignalSpy status(&session, &MeasuringSession::saveStatus);
    session.reportSaveStatus(false, "Datentraeger voll");
    clock.advanceMs(60000);
    session.reportSaveStatus(false, "Datentraeger voll");
    clock.advanceMs(60000);
    session.reportSaveStatus(true, {});
    clock.advanceMs(60000);
    session.reportSaveStatus(true, {});
    EXPECT_EQ(session.eventLogText(), "14:00:00  Datentraeger voll\n"
                                      "14:02:00  Speichern gelingt wieder: die Messwerte sind gesichert");
    EXPECT_EQ(status.count(), 4);
}

TEST_F(MeasuringSessionTest, QuestionsAreAnsweredNoWithoutAWindowToAsk)
{
    MeasuringSession session;
    EXPECT_FALSE(session.frageJaNein("Überschreiben?"));
    QStringList asked;
    session.setQuestionHandler([&](const QString& q) {
        asked << q;
        return true;
    });
    EXPECT_TRUE(session.frageJaNein("Überschreiben?"));
    EXPECT_EQ(asked, QStringList{"Überschreiben?"});
}

TEST_F(MeasuringSessionTest, HooksGoFirstAndFindEveryOtherServiceStillThere)
{
    QStringList log;
    {
        auto session = measuringSession();
        session->addCycleHook(std::make_unique<RecordingHook>(log, "outputs", *session));
    }
    EXPECT_EQ(log.join(" | ").toStdString(),
              "outputs destroyed; server there, file store there, engine there");
}

namespace {

// The web dashboard: started by the session when section "Web" says so, fed at the end of every cycle
// with the values a window fills in, and sent the day when a minute closes.
TEST_F(MeasuringSessionTest, WebDashboardStartsFromItsSectionAndReceivesEveryCycle)
{
    {
        MeasuringSession off;
        off.startMeasuring();
        ASSERT_NE(off.webServer(), nullptr);
        EXPECT_FALSE(off.webServer()->isActive()); // "Aktiv" defaults to 0
        const WebSettings d = WebSettings::read(off.settings());
        EXPECT_EQ(d.port, 8080);
        EXPECT_TRUE(d.hostAddress.isEmpty());
        EXPECT_TRUE(d.zugang.isEmpty());
        WebSettings w;
        w.aktiv = true;
        w.port = 0;
        w.hostAddress = QStringLiteral("127.0.0.1");
        w.zugang = web::hashAccessCode(QStringLiteral("geheim"), 1000);
        w.write(off.settings());
        ASSERT_TRUE(off.settings().UpdateFile());
        EXPECT_EQ(off.settings().ReadString("Web", "Aktiv", ""), "1");
        EXPECT_FALSE(off.settings().ReadString("Web", "Zugang", "").contains("geheim"));
    }
    auto session = measuringSession();
    web::WebServer* server = session->webServer();
    ASSERT_TRUE(server->isActive()) << session->webError().toStdString();
    session->protocol().setText(ProtocolField::Veranstaltung, QStringLiteral("Open Air"));
    session->protocol().setText(ProtocolField::Ort, QStringLiteral("Stadtpark"));
    session->setWebValueSource([](web::WebNow& v) {
        v.areasValid = true;
        v.areas[0].text = QStringLiteral("77.7");
    });
    session->engine()->SetStatus(hsMessung);
    tick(*session);

    EXPECT_EQ(webtest::get(server->port(), "/api/now").status, 401);
    const webtest::HttpReply r = webtest::get(server->port(), "/api/now", "Authorization: Bearer geheim\r\n");
    ASSERT_EQ(r.status, 200);
    const QJsonObject o = QJsonDocument::fromJson(r.body).object();
    EXPECT_EQ(o["event"].toString(), "Open Air");
    EXPECT_EQ(o["place"].toString(), "Stadtpark");
    EXPECT_TRUE(o["running"].toBool());
    EXPECT_EQ(o["areas"].toArray()[0].toObject()["text"].toString(), "77.7");

    webtest::SocketClient client;
    ASSERT_TRUE(client.open(server->port(), QStringLiteral("?code=geheim")));
    ASSERT_TRUE(webtest::waitFor([&] { return client.count("day") >= 1; }));
    EXPECT_TRUE(client.last("day")["minutes"].toArray().isEmpty());
    for (int i = 0; i < 600; ++i)
        tick(*session);
    // The server may push the day it already had once more (a client that connects while the start's
    // day is being handed over sees it twice), so wait for the day that holds the closed minute.
    ASSERT_TRUE(webtest::waitFor(
        [&] { return client.count("day") >= 2 && !client.last("day")["minutes"].toArray().isEmpty(); }));
    const QJsonArray minutes = client.last("day")["minutes"].toArray();
    ASSERT_EQ(minutes.size(), 1);
    EXPECT_EQ(minutes[0].toArray()[0].toInt(), 120); // 14:00, two hours after the day boundary of mode N
}

// /metrics: off until section "Web" says "Metriken=1"; then every cycle hands the documents' levels and
// doses, "Lim", the measuring state, the saves and the viewers to it.
TEST_F(MeasuringSessionTest, WebMetricsCarryTheDocumentsFiguresAndTheSaves)
{
    {
        MeasuringSession setup;
        WebSettings w;
        w.aktiv = true;
        w.port = 0;
        w.hostAddress = QStringLiteral("127.0.0.1");
        EXPECT_FALSE(WebSettings::read(setup.settings()).metriken); // off by default
        w.metriken = true;
        w.write(setup.settings());
        ASSERT_TRUE(setup.settings().UpdateFile());
        EXPECT_EQ(setup.settings().ReadString("Web", "Metriken", ""), "1");
    }
    auto session = measuringSession();
    web::WebServer* server = session->webServer();
    ASSERT_TRUE(server->isActive()) << session->webError().toStdString();
    session->engine()->SetStatus(hsMessung);
    for (int i = 0; i < 600; ++i) // a minute closes and is saved
        tick(*session);
    // The writer thread's answer comes back through the event loop; the next cycle publishes it.
    ASSERT_TRUE(webtest::waitFor([&] { return session->fileStore()->savesDone() == 1; }));
    session->documents().FIniMom.WriteFloat(QStringLiteral("Kanal 0"), QStringLiteral("Lim"), 2.5);
    tick(*session);

    const auto value = [](const QByteArray& body, const QByteArray& sample) {
        for (const QByteArray& line : body.split('\n'))
            if (line.startsWith(sample + ' '))
                return line.mid(sample.size() + 1).toDouble();
        return -1e9;
    };
    const QByteArray body = webtest::get(server->port(), "/metrics").body;
    EXPECT_EQ(value(body, "pegrix_minutes_saved_total"), 1) << body.constData();
    const ValueDocuments& d = session->documents();
    struct Case { QByteArray sample; double expected; };
    for (const Case& c :
         {Case{"pegrix_leq_db{weighting=\"A\",window=\"60s\"}", d.FIniMom.ReadFloat("Kanal 0", "Leq60", -1)},
          Case{"pegrix_leq_db{weighting=\"C\",window=\"1s\"}", d.FIniMom.ReadFloat("Kanal 1", "LS", -1)},
          Case{"pegrix_leq_db{weighting=\"A\",window=\"30min_block\"}", d.FIniDosis.ReadFloat("Kanal 0", "Leq30Block", -1)},
          Case{"pegrix_lcpeak_db", d.FIniMom.ReadFloat("Kanal 1", "Lpeak", -1)},
          Case{"pegrix_dose_percent{weighting=\"C\",block=\"120min\",reference=\"95dB\"}",
               d.FIniDosis.ReadFloat("Kanal 1", "Dosis120Block95", -1)},
          Case{"pegrix_limiter_reduction_db", 2.5}, Case{"pegrix_measuring", 1}, Case{"pegrix_input_lost", 0},
          Case{"pegrix_saves_failed_total", 0}, Case{"pegrix_viewers", 0}}) {
        EXPECT_NEAR(value(body, c.sample), c.expected, 1e-6) << c.sample.constData();
    }
    EXPECT_GT(value(body, "pegrix_leq_db{weighting=\"A\",window=\"60s\"}"), 0);
}

} // namespace

namespace {

// A station keeps measuring without any window: an end without Stop leaves the state, the next session
// of the same mode on the same measuring day measures again at once; every end logs "Programmende".
TEST_F(MeasuringSessionTest, ASessionCarriesOnAMeasurementThatEndedWithoutStop)
{
    {
        auto session = measuringSession();
        session->protocol().setText(ProtocolField::Messtechniker, QStringLiteral("Erika Muster"));
        ASSERT_TRUE(session->switchMeasurement(int(MeasureButton::Start)));
        for (int i = 0; i < 700; ++i)
            tick(*session);
        ASSERT_TRUE(session->saveAtEnd());
        EXPECT_TRUE(session->eventLogText().endsWith("14:01:10  Programmende")) << session->eventLogText().toStdString();
    }
    // The start-up search compares the files' times with the clock: they get the test clock's time.
    const QString measurementSet = dir.path() + "/Pegrix 2023/Messungen/";
    for (const QString& name : QDir(measurementSet).entryList(QDir::Files)) {
        QFile f(measurementSet + name);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(DateTimeToQDateTime(clock.now()), QFileDevice::FileModificationTime));
    }
    clock.advanceMs(5 * 60 * 1000);
    {
        auto session = measuringSession();
        session->fileStore()->OeffneMessungOderBackup();
        EXPECT_FALSE(session->measuring());
        QSignalSpy changed(session.get(), &MeasuringSession::measuringChanged);
        EXPECT_TRUE(session->resumeMeasurementIfDue());
        EXPECT_TRUE(session->measuring());
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(session->engine()->Status(), hsMessung);
        EXPECT_EQ(session->protocol().text(ProtocolField::Messtechniker), "Erika Muster");
        EXPECT_TRUE(session->eventLogText().endsWith("14:06:10  Messung fortgesetzt (Programmende 14:01:10)"))
            << session->eventLogText().toStdString();
        EXPECT_FALSE(session->resumeMeasurementIfDue()) << "once";
        ASSERT_TRUE(session->switchMeasurement(int(MeasureButton::Stop)));
    }
    auto session = measuringSession();
    EXPECT_FALSE(session->resumeMeasurementIfDue()) << "stopped: nothing to carry on";
}

} // namespace
