// What the session does with no window at all: the outputs created, loaded and run by the session (the
// limiter's "Lim", the limiter device's reports, a relay switching), Start, Stop and Pause as operations
// with their event lines, and the auto-start schedule switching under a clock of the test's own.

#include "session/MeasuringSession.h"

#include "common/ScopedEnv.h"
#include "core/KX6Engine.h"
#include "core/StringIniFile.h"
#include "outputs/EmailAlarm.h"
#include "outputs/HidTestSupport.h"
#include "outputs/MailTestSupport.h"
#include "outputs/SmtpTestServer.h"
#include "outputs/InterfacesCycle.h"
#include "platform/Clock.h"
#include "platform/FakeHidBackend.h"
#include "platform/FormatSettings.h"
#include "platform/SettingsFile.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

class SessionWithoutWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Pegrix 2023")));
    }
    // The settings file as the session will read it.
    SettingsFile settingsFile() { return SettingsFile(dir.path() + "/Pegrix 2023/Pegrix 2023.ini"); }
    void save(SettingsFile& ini)
    {
        QString error;
        ASSERT_TRUE(ini.UpdateFile(&error)) << error.toStdString();
    }
    std::unique_ptr<MeasuringSession> measuringSession(bool engine = true)
    {
        SessionOptions options;
        options.source = &source;
        options.createEngine = engine;
        auto session = std::make_unique<MeasuringSession>(options);
        session->setMode(QStringLiteral("N"), 0.5);
        session->startMeasuring();
        return session;
    }
    QStringList eventTexts(MeasuringSession& s) const
    {
        QStringList texts;
        for (const QString& line : s.protocol().events().split('\n', Qt::SkipEmptyParts))
            texts << line.mid(line.indexOf(QStringLiteral("  ")) + 2).trimmed();
        return texts;
    }

    QTemporaryDir dir;
    ScopedEnv documents{"PEGRIX_DOCUMENTS", dir.path().toUtf8()};
    ScopedFormatSettings fs{RegionalFormat::german()};
    // A Sunday: weekday row 6 of the schedule.
    ManualClock clock{EncodeDateTime(2026, 12, 13, 14, 0, 0, 0)};
    ScopedClock scopedClock{clock};
    FixedSamples source;
};

// Start, Stop and Pause: the engine's state, the flag, the event line and the signal, each once.
TEST_F(SessionWithoutWindow, StartStopAndPauseAreSessionOperations)
{
    auto s = measuringSession();
    QSignalSpy changed(s.get(), &MeasuringSession::measuringChanged);
    QSignalSpy switched(s.get(), &MeasuringSession::measurementSwitched);
    struct Case
    {
        MeasureButton button;
        bool measuring;
        THardwareStatus engine;
        const char* event;
    };
    const Case cases[] = {
        {MeasureButton::Start, true, hsMessung, "Start"},
        {MeasureButton::Pause, false, hsPause, "Pause"},
        {MeasureButton::Start, true, hsMessung, "Start"},
        {MeasureButton::Stop, false, hsPause, "Stop"},
    };
    QStringList expectedEvents = eventTexts(*s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        ASSERT_TRUE(s->switchMeasurement(int(c.button)));
        EXPECT_EQ(s->measuring(), c.measuring);
        EXPECT_EQ(s->engine()->Status(), c.engine);
        expectedEvents << QString::fromLatin1(c.event);
        EXPECT_EQ(eventTexts(*s), expectedEvents);
        ASSERT_FALSE(switched.isEmpty());
        EXPECT_FALSE(switched.takeLast().at(1).toBool()) << "not by the schedule";
    }
    EXPECT_EQ(changed.count(), 4);
    EXPECT_FALSE(s->switchMeasurement(7)) << "no such button";
    EXPECT_EQ(eventTexts(*s), expectedEvents);
}

// The schedule of the settings file switches with no window: a start at 14:01 and a stop at 14:03 on
// Sundays; nothing before its minute, each once.
TEST_F(SessionWithoutWindow, AutostartStartsAndStopsUnderTheSessionsClock)
{
    {
        SettingsFile ini = settingsFile();
        ini.WriteString("Autostart", "Start_6", "14:01");
        ini.WriteString("Autostart", "Stop_6", "14:03");
        ini.WriteBool("Autostart", "Autostart", true);
        save(ini);
    }
    auto s = measuringSession();
    ASSERT_TRUE(s->autostart().Ein());
    QSignalSpy switched(s.get(), &MeasuringSession::measurementSwitched);

    s->checkAutostart();
    EXPECT_FALSE(s->measuring());
    clock.set(EncodeDateTime(2026, 12, 13, 14, 1, 0, 0));
    const AutostartCheck atStart = s->checkAutostart();
    EXPECT_TRUE(atStart.minuteEvaluated);
    EXPECT_TRUE(s->measuring());
    EXPECT_EQ(s->engine()->Status(), hsMessung);
    ASSERT_EQ(switched.count(), 1);
    EXPECT_TRUE(switched.at(0).at(1).toBool()) << "by the schedule";
    EXPECT_EQ(eventTexts(*s).last(), "Start");
    EXPECT_EQ(atStart.nextSwitch, "14:03 - Stop");

    clock.set(EncodeDateTime(2026, 12, 13, 14, 1, 30, 0));
    s->checkAutostart();
    EXPECT_EQ(switched.count(), 1) << "the same minute switches once";

    clock.set(EncodeDateTime(2026, 12, 13, 14, 3, 0, 0));
    s->checkAutostart();
    EXPECT_FALSE(s->measuring());
    EXPECT_EQ(s->engine()->Status(), hsPause);
    EXPECT_EQ(eventTexts(*s).last(), "Stop");

    // The session's own timer does the same three times a second.
    clock.set(EncodeDateTime(2026, 12, 20, 14, 1, 0, 0));
    ASSERT_TRUE(waitUntil([&] { return s->measuring(); }, 3000)) << "the timer checked the next Sunday's start";
}

// The outputs without a window: created by the session, loaded from its settings file, run on the
// session's timer where no engine cycle runs. "Lim" goes into MOM, the limiter device gets its reports
// and the relay watching channel C's dose switches once the dose passes its threshold.
TEST_F(SessionWithoutWindow, OutputsRunWithoutAWindow)
{
    {
        SettingsFile ini = settingsFile();
        ini.WriteInteger("Allgemein", "LimiterInterval", 20);
        ini.WriteInteger("QVX", "Kanal 1", 1);
        ini.WriteString("QVX", "Pegel 1", "100");
        save(ini);
    }
    auto fake = std::make_shared<FakeHidBackend>();
    fake->addDevice(fakeDevice("/dev/hidraw1", 0x1234, 0x0001, "LZ4-1", "Limiter Z4"));
    fake->addDevice(fakeDevice("/dev/hidraw2", 0x04d8, 0xf00d, "R9", "Ampelux Salona 200"));
    auto s = measuringSession(false);
    s->startOutputs(fake);
    InterfacesCycle* outputs = s->interfaces();
    ASSERT_NE(outputs, nullptr);
    EXPECT_EQ(outputs->doseValues(), &s->doseValueSource());
    s->startOutputs(fake);
    EXPECT_EQ(s->interfaces(), outputs) << "once";

    ASSERT_TRUE(waitUntil([&] { return outputs->hid().limiter().limiterOpen(); }));
    ASSERT_TRUE(waitUntil([&] { return s->documents().FIniMom.ValueExists("Kanal 0", "Lim"); }));
    EXPECT_EQ(nextLimiterReport(*fake, 1).size(), 9) << "the in-memory limiter gets its reports";

    ASSERT_TRUE(waitUntil([&] { return outputs->hid().relais().deviceKnown(); }));
    const auto relayReports = [&] {
        int n = 0;
        for (const QByteArray& b : fake->writes())
            if (b.size() == 8 && b.at(2) != 0)
                ++n;
        return n;
    };
    EXPECT_EQ(relayReports(), 0);
    s->documents().FIniDosis.WriteFloat("Kanal 1", "Dosis30Block99", 150);
    ASSERT_TRUE(waitUntil([&] { return relayReports() > 0; })) << "the relay of channel C switched";
    EXPECT_FLOAT_EQ(s->doseValueSource().GetDosisValue(1), 150.0f);
}

// A viewer's received documents are applied by the session: documents, day record, protocol and the
// dose; the first "INF" is announced once. No window takes part.
TEST_F(SessionWithoutWindow, ReceivedDocumentsAreAppliedWithoutAWindow)
{
    MeasuringSession s;
    QSignalSpy applied(&s, &MeasuringSession::viewerDocumentApplied);
    const float ownDayBoundary = s.dayRecord().Taggrenze();

    EXPECT_EQ(s.applyViewerDocument("MOM", "[Allgemein]\r\nJemalsGestartet=J\r\n[Kanal 0]\r\nLF=85\r\n"),
              ViewerMessageKind::Mom);
    EXPECT_EQ(s.documents().FIniMom.ReadString("Kanal 0", "LF", ""), "85");
    EXPECT_EQ(s.dayRecord().Werte.JemalsGestartet, 1);

    s.applyViewerDocument("DOS", "[Allgemein]\r\nZeitdosis=50\r\n[Kanal 1]\r\nDosis30Block99=40\r\n");
    EXPECT_FLOAT_EQ(s.doseValueSource().GetDosisValue(1), 40.0f) << "the dose follows the received DOS";

    s.applyViewerDocument("INF", "[Allgemein]\r\nHardware=KX6\r\n");
    EXPECT_FLOAT_EQ(s.dayRecord().Taggrenze(), ownDayBoundary) << "no \"Taggrenze\": the own one stays";
    s.applyViewerDocument("INF", "[Allgemein]\r\nTaggrenze=0\r\n");
    EXPECT_FLOAT_EQ(s.dayRecord().Taggrenze(), 0.0f);

    s.applyViewerDocument("PRO", "[Allgemein]\r\nVeranstaltung=Open Air\r\nMesstechniker=Erika\r\n");
    EXPECT_EQ(s.protocolText(ProtocolField::Veranstaltung), "Open Air");
    EXPECT_EQ(s.protocolText(ProtocolField::Messtechniker), "Erika");
    s.applyViewerDocument("XYZ", "[Allgemein]\r\nVeranstaltung=nein\r\n");
    EXPECT_EQ(s.protocolText(ProtocolField::Veranstaltung), "Open Air");

    ASSERT_EQ(applied.count(), 6);
    int firstInfos = 0;
    for (const auto& call : applied)
        firstInfos += call.at(1).toBool();
    EXPECT_EQ(firstInfos, 1) << "only the first INF";
    EXPECT_TRUE(applied.at(2).at(1).toBool());
}

// The e-mail alarm of the session's outputs sends through the local mail server (STARTTLS, AUTH) when the
// value it watches passes its threshold; no window was ever there.
TEST_F(SessionWithoutWindow, AlarmMailGoesOutWithNoWindow)
{
    QTemporaryDir certificates;
    QString error;
    ASSERT_TRUE(makeLoopbackCertificate(certificates.path(), &error)) << error.toStdString();
    const QString cert = certificates.filePath("cert.pem");
    MailServer server;
    ASSERT_TRUE(server.start({"--cert", cert, "--key", certificates.filePath("key.pem"), "--user", "pegrix",
                              "--password", "geheim"}));
    const QString host = QStringLiteral("127.0.0.1:%1").arg(server.port());
    {
        SettingsFile ini = settingsFile();
        ini.WriteBool("E-Mail", "aktiv", true);
        ini.WriteString("E-Mail", "Host", host);
        ini.WriteString("E-Mail", "User", "pegrix");
        ini.WriteString("E-Mail", "Absender", "pegrix@example.org");
        ini.WriteString("E-Mail", QString::fromUtf8("Empfänger"), "chef@example.org");
        ini.WriteInteger("E-Mail", "Quelle", 1); // Leq 5min
        ini.WriteInteger("E-Mail", "Kanal", 0);
        ini.WriteInteger("E-Mail", "Pegel", 85);
        ini.WriteInteger("E-Mail", "Karenz", 10);
        save(ini);
    }
    auto s = measuringSession(false);
    s->startOutputs(std::make_shared<FakeHidBackend>());
    EmailAlarm& alarm = s->interfaces()->email();
    EXPECT_TRUE(alarm.settings().Aktiv) << "loaded by the session";
    // The password from an in-memory keychain (the settings file never holds one), the server's
    // certificate as the one to trust.
    auto keychain = std::make_shared<FakePasswordStore::State>();
    keychain->entries.insert(EmailAlarm::keychainKey(host, "pegrix"), "geheim");
    alarm.setPasswordStore(std::make_unique<FakePasswordStore>(keychain));
    alarm.loadSettings(s->settings());
    ASSERT_TRUE(QTest::qWaitFor([&] { return alarm.password() == "geheim"; }, 5000));
    SmtpOptions o;
    o.caFile = cert;
    o.connectTimeoutMs = 5000;
    o.responseTimeoutMs = 5000;
    o.totalTimeoutMs = 20000;
    alarm.sender().setOptions(o);
    QSignalSpy report(&alarm, &EmailAlarm::report);

    QTest::qWait(300);
    EXPECT_EQ(server.itemCount("data"), 0) << "below the threshold nothing goes";
    s->documents().FIniDosis.WriteString("Kanal 0", "Leq5Min", "90");
    ASSERT_TRUE(server.waitUntilDone("data")) << "the alarm mail reached the server";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto& line : report)
                if (line.at(0).toString().contains(" - versendet an: "))
                    return true;
            return false;
        },
        20000));
    EXPECT_EQ(server.itemCount("auth"), 1);
}

} // namespace
