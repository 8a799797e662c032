// The session's part of the regulation presets: the preset in force comes from the display setup, the
// alarm is evaluated after every engine cycle, raises and acknowledgements go into the measuring day's
// event log and "MOM" carries the state; with nothing chosen, the settings and the day file stay exactly
// what they were.

#include "session/MeasuringSession.h"

#include "common/ScopedEnv.h"
#include "core/EngineInterfaces.h"
#include "core/KX6Engine.h"
#include "core/LimitStatus.h"
#include "core/StringIniFile.h"
#include "files/Dateiverwaltung.h"
#include "files/FileWriter.h"
#include "localisation/Sprache.h"
#include "platform/Clock.h"
#include "platform/FormatSettings.h"
#include "session/MeasuringCycle.h"
#include "session/SessionTestSupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

class LimitAlarmSessionTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ScopedEnv documents{"PEGRIX_DOCUMENTS", dir.path().toUtf8()};
    ManualClock clock{EncodeDateTime(2026, 12, 13, 21, 0, 0, 0)};
    ScopedClock scopedClock{clock};
    ScopedFormatSettings format{RegionalFormat::german()};
    FixedSamples source;

    LimitAlarmSessionTest() { Sprache().SetSprache('D'); }

    std::unique_ptr<MeasuringSession> measuringSession() { return sessiontest::startedSession(source); }
    void level(float a, float c = 80.0f)
    {
        source.Werte.MomF[0] = a - 140.0f;
        source.Werte.MomF[1] = c - 140.0f;
        source.Werte.Peak[0] = a - 140.0f + 3.0f;
        source.Werte.Peak[1] = c - 140.0f + 3.0f;
    }
    void ticks(MeasuringSession& s, int n)
    {
        for (int i = 0; i < n; ++i) {
            clock.advanceMs(100);
            s.cycle()->tick();
        }
    }
    static void enableAlarm(MeasuringSession& s, int noSignalSeconds = 60)
    {
        s.settings().WriteString("Grenzwertalarm", "Aktiv", "1");
        s.settings().WriteString("Grenzwertalarm", "KeinSignalSekunden", QString::number(noSignalSeconds));
        s.reloadAlarmSettings();
    }
    static RegulationPreset shortPreset()
    {
        RegulationPreset p;
        p.key = QStringLiteral("Eigene");
        p.name = QStringLiteral("Probe");
        p.limits = {RegulationLimit{LimitMeasure::Leq, 0, LimitWindow::Sliding, 10, 90.0f}};
        return p;
    }
    static QStringList alarmLines(MeasuringSession& s)
    {
        return s.protocol().events().split('\n').filter(QStringLiteral("Alarm"));
    }
};

TEST_F(LimitAlarmSessionTest, APassedLimitIsRaisedLoggedPublishedAndAcknowledged)
{
    auto session = measuringSession();
    enableAlarm(*session);
    session->setPresetInForce(shortPreset());
    QSignalSpy raised(session.get(), &MeasuringSession::alarmRaised);
    QSignalSpy acknowledged(session.get(), &MeasuringSession::alarmAcknowledged);
    ASSERT_TRUE(session->switchMeasurement(1));
    level(85.0f);
    ticks(*session, 150);
    EXPECT_TRUE(alarmLines(*session).isEmpty());
    EXPECT_EQ(session->limitStatus().alarm.raised, false);

    level(95.0f); // the 10 s window passes 90 dB after a few ticks
    ticks(*session, 100);
    ASSERT_EQ(raised.count(), 1);
    QStringList lines = alarmLines(*session);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Alarm: Grenzwert LAeq 10 s überschritten: 90,")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("(Grenzwert 90,0 dB)"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("21:0"))) << lines[0].toStdString(); // with its time
    LimitStatus st = session->limitStatus();
    EXPECT_TRUE(st.alarm.raised);
    EXPECT_EQ(st.alarm.number, 1);
    EXPECT_EQ(st.alarm.kind, AlarmView::Kind::LimitPassed);
    ASSERT_EQ(st.limits.size(), 1);
    EXPECT_TRUE(st.limits[0].over);
    EXPECT_EQ(st.limits[0].headroom.kind, Headroom::Kind::Over);
    EXPECT_EQ(session->documents().FIniMom.ReadString("Grenzwerte", "Alarm", ""), "J");

    ASSERT_TRUE(session->acknowledgeAlarm());
    EXPECT_EQ(acknowledged.count(), 1);
    EXPECT_EQ(session->documents().FIniMom.ReadString("Grenzwerte", "Alarm", ""), "N");
    lines = alarmLines(*session);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("Alarm quittiert")));
    EXPECT_FALSE(session->acknowledgeAlarm()); // nothing raised any more

    // Still over: no new alarm. Down and up again: a new one.
    ticks(*session, 100);
    EXPECT_EQ(raised.count(), 1);
    level(80.0f);
    ticks(*session, 150);
    level(95.0f);
    ticks(*session, 100);
    EXPECT_EQ(raised.count(), 2);
    EXPECT_EQ(session->limitStatus().alarm.number, 2);
}

TEST_F(LimitAlarmSessionTest, NoSignalIsItsOwnAlarm)
{
    auto session = measuringSession();
    enableAlarm(*session, 5);
    QSignalSpy raised(session.get(), &MeasuringSession::alarmRaised);
    ASSERT_TRUE(session->switchMeasurement(1));
    level(75.0f);
    ticks(*session, 100);
    level(30.0f);
    ticks(*session, 50); // the LS falls below 40 dB within a second, then 5 s
    EXPECT_EQ(raised.count(), 0);
    ticks(*session, 20);
    ASSERT_EQ(raised.count(), 1);
    const AlarmEvent ev = raised.at(0).at(0).value<AlarmEvent>();
    EXPECT_EQ(ev.view.kind, AlarmView::Kind::NoSignal);
    EXPECT_TRUE(session->limitStatus().alarm.noSignal);
    const QStringList lines = alarmLines(*session);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Alarm: kein Signal, Pegel unter 40,0 dB seit 5 s")))
        << lines[0].toStdString();
}

TEST_F(LimitAlarmSessionTest, ThePresetOfTheSetupInForceReachesTheEngine)
{
    auto session = measuringSession();
    session->settings().WriteString("Einstellungen", "Count", "2");
    session->settings().WriteString("Form", "Setup", "1");
    RegulationPresets::writeChosenKey(session->settings(), "Einstellung_2", "FR-2017-1244");
    QSignalSpy changed(session.get(), &MeasuringSession::presetChanged);
    session->loadDisplaySetupInForce();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(session->presetInForce().key, QStringLiteral("FR-2017-1244"));
    EXPECT_EQ(session->engine()->regulationPreset().key, QStringLiteral("FR-2017-1244"));
    ticks(*session, 3);
    EXPECT_EQ(session->limitStatus().presetKey, QStringLiteral("FR-2017-1244"));
    EXPECT_EQ(session->limitStatus().limits.size(), 2);
}

// With nothing chosen and the alarm off (an untouched settings file), a loud evening changes nothing that
// is stored: the settings file keeps its bytes, the event log gets no line, and the day file is the same
// byte for byte as under another preset, and so is the CSV export (the preset is no part of what is stored).
TEST_F(LimitAlarmSessionTest, TheDefaultLeavesSettingsAndDayFileAsTheyWere)
{
    auto run = [&](const QString& sub, const QString& presetKey, QByteArray& dayFile, QByteArray& settingsBefore,
                   QByteArray& settingsAfter, QString& events, QString& csv) {
        QTemporaryDir d;
        ScopedEnv docs{"PEGRIX_DOCUMENTS", (d.path() + sub).toUtf8()};
        clock.set(EncodeDateTime(2026, 12, 13, 21, 0, 0, 0));
        {
            auto session = measuringSession();
            session->settings().WriteString("Einstellungen", "Count", "1");
            if (!presetKey.isEmpty())
                RegulationPresets::writeChosenKey(session->settings(), "Einstellung_1", presetKey);
            ASSERT_TRUE(session->settings().UpdateFile());
            QFile f(session->settings().FileName());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            settingsBefore = f.readAll();
            f.close();
            session->loadDisplaySetupInForce();
            session->engine()->SetStatus(hsMessung);
            level(104.0f, 132.0f); // above 99 dB(A) and, with the peaks, above 135 dB(C)
            ticks(*session, 3000);
            level(30.0f, 40.0f); // and quiet for two minutes
            ticks(*session, 1205);
            session->fileStore()->backgroundWriter()->waitUntilIdle();
            QFile day(session->fileStore()->currentDayFile());
            ASSERT_TRUE(day.open(QIODevice::ReadOnly));
            dayFile = day.readAll();
            events = session->protocol().events();
            csv = TDateiverwaltung::csvText(session->dayRecord());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            settingsAfter = f.readAll();
        }
    };
    QByteArray dayDefault, dayOther, before, after, before2, after2;
    QString events, events2, csv, csv2;
    run("/a", QString(), dayDefault, before, after, events, csv);
    EXPECT_EQ(after, before);
    EXPECT_FALSE(before.contains("Grenzwert"));
    EXPECT_FALSE(events.contains(QStringLiteral("Alarm")));
    EXPECT_FALSE(dayDefault.isEmpty());
    run("/b", QStringLiteral("CH-V-NISSG-93"), dayOther, before2, after2, events2, csv2);
    EXPECT_EQ(dayOther, dayDefault);
    EXPECT_FALSE(csv.isEmpty());
    EXPECT_EQ(csv2, csv);
    EXPECT_EQ(events2, events);
}

} // namespace
