// The limit alarm as the session feeds it once per tick: raised on the beginning of a condition (a limit
// passed, the limit near, no signal), quiet while the condition holds, raised again once it has ended and
// begins anew; cleared by the acknowledgement; silent while switched off or not measuring.

#include "core/LimitAlarm.h"

#include "core/StringIniFile.h"
#include "localisation/Sprache.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"

#include <gtest/gtest.h>

namespace {

// Builds the state of one sliding Leq limit over 900 s, which the texts show as "15 min", on
// channel 0. over is strictly value > level, so a value equal to the limit is within.
// secondsToLimit is forced to 0 once over; the default -1 gives no time to the limit.
LimitState limitState(float value, float level, int secondsToLimit = -1)
{
    LimitState s;
    s.limit = RegulationLimit{LimitMeasure::Leq, 0, LimitWindow::Sliding, 900, level};
    s.value = value;
    s.over = value > level;
    s.secondsToLimit = s.over ? 0 : secondsToLimit;
    return s;
}

class LimitAlarmTest : public ::testing::Test
{
protected:
    // German regional format, so every expected text has a decimal comma (102,3). It stays in
    // force even when the language is switched to English.
    ScopedFormatSettings format{RegionalFormat::german()};
    LimitAlarm alarm;
    // Each step adds 0.1 s before evaluating, so the first event is stamped 21:04:05.1, which the
    // view shows as "21:04:05".
    TDateTime t = EncodeDateTime(2026, 12, 13, 21, 4, 5, 0);

    LimitAlarmTest()
    {
        // The language setting is global. The destructor sets it back to 'D' so that a test
        // switching to English leaves nothing behind for the next one.
        Sprache().SetSprache('D');
        AlarmSettings s;
        s.enabled = true;
        s.noSignalLevel = 40.0f;
        // With 100 ms ticks, 10 s means the 101st consecutive quiet tick, since the first quiet
        // tick starts the count.
        s.noSignalSeconds = 10;
        alarm.setSettings(s);
    }
    ~LimitAlarmTest() override { Sprache().SetSprache('D'); }

    // One tick of the session: 0.1 / 86400 of a day is 100 ms. The defaults are measuring, input
    // not lost and an LS of 80 dB, above the 40 dB floor, so no no-signal condition arises unless
    // a test asks for it.
    QList<AlarmEvent> step(const QList<LimitState>& limits, bool measuring = true, bool lost = false,
                           float ls = 80.0f)
    {
        t += 0.1 / 86400.0;
        return alarm.evaluate(limits, measuring, lost, ls, t);
    }
};

TEST_F(LimitAlarmTest, ARaisedLimitIsLoggedWithValueAndLimitAndClearedByTheAcknowledgement)
{
    // A first tick within the limit, so that the next tick is the beginning of a passing rather
    // than a state already held.
    EXPECT_TRUE(step({limitState(101.5f, 102.0f)}).isEmpty());
    const QList<AlarmEvent> ev = step({limitState(102.3f, 102.0f)});
    ASSERT_EQ(ev.size(), 1);
    EXPECT_FALSE(ev[0].acknowledgement);
    EXPECT_EQ(ev[0].view.kind, AlarmView::Kind::LimitPassed);
    EXPECT_EQ(ev[0].view.limitNumber, 1);
    EXPECT_EQ(ev[0].text, QStringLiteral("Alarm: Grenzwert LAeq 15 min überschritten: 102,3 dB (Grenzwert 102,0 dB)"));
    EXPECT_EQ(ev[0].view.time, QStringLiteral("21:04:05"));
    EXPECT_TRUE(alarm.raised());
    // The number counts raisings. Acknowledging does not reset it; after two raisings it is 2.
    EXPECT_EQ(alarm.view().number, 1);

    // An acknowledgement yields an event only while an alarm is raised, and it clears the raised
    // state.
    const std::optional<AlarmEvent> ack = alarm.acknowledge(t);
    ASSERT_TRUE(ack.has_value());
    EXPECT_TRUE(ack->acknowledgement);
    EXPECT_EQ(ack->text, QStringLiteral("Alarm quittiert"));
    EXPECT_FALSE(alarm.raised());
    // Nothing raised: nothing to acknowledge.
    EXPECT_FALSE(alarm.acknowledge(t).has_value());
}

TEST_F(LimitAlarmTest, AStillPassedLimitDoesNotRaiseAgainButANewPassingDoes)
{
    struct Step
    {
        float value;
        bool acknowledgeBefore;
        int raises;
    };
    // raises is the number of events expected from that tick. Acknowledging does not re-arm the
    // alarm; only a tick back within the limit does.
    const Step steps[] = {
        {103.0f, false, 1}, // passed: raised
        {103.5f, false, 0}, // still over
        {104.0f, true, 0},  // acknowledged, still over: stays quiet
        {101.0f, false, 0}, // back within
        {102.1f, false, 1}, // passed anew: raised again
    };
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(i++);
        if (s.acknowledgeBefore) {
            EXPECT_TRUE(alarm.acknowledge(t).has_value());
        }
        EXPECT_EQ(step({limitState(s.value, 102.0f)}).size(), s.raises);
    }
    EXPECT_EQ(alarm.view().number, 2);
    EXPECT_TRUE(alarm.raised());
}

TEST_F(LimitAlarmTest, TheLastMinuteBeforeALimitWarnsOnceAndPassingItRaisesItsOwnAlarm)
{
    // 61 s to the limit gives nothing and 60 s warns, so the warning begins at 60 s or fewer.
    EXPECT_TRUE(step({limitState(99.0f, 102.0f, 61)}).isEmpty());
    QList<AlarmEvent> ev = step({limitState(99.5f, 102.0f, 60)});
    ASSERT_EQ(ev.size(), 1);
    EXPECT_EQ(ev[0].view.kind, AlarmView::Kind::LimitNear);
    EXPECT_EQ(ev[0].view.seconds, 60);
    // The warning assumes the short-term level (Leq 30 s) stays the same.
    EXPECT_EQ(ev[0].text,
              QStringLiteral("Alarm: Grenzwert LAeq 15 min in 60 s erreicht bei gleichem Leq 30 s: 99,5 dB "
                             "(Grenzwert 102,0 dB)"));
    // Still near at 30 s: the warning was already given for this approach, so nothing new.
    EXPECT_TRUE(step({limitState(100.0f, 102.0f, 30)}).isEmpty());
    ev = step({limitState(102.2f, 102.0f)});
    ASSERT_EQ(ev.size(), 1);
    EXPECT_EQ(ev[0].view.kind, AlarmView::Kind::LimitPassed);
    // Coming back just below the limit with the limit still near is no new warning.
    EXPECT_TRUE(step({limitState(101.9f, 102.0f, 5)}).isEmpty());
}

TEST_F(LimitAlarmTest, NothingIsRaisedWhenSwitchedOffOrNotMeasuring)
{
    // Not measuring: an over limit raises nothing, not even later state.
    EXPECT_TRUE(step({limitState(110.0f, 102.0f)}, false).isEmpty());
    EXPECT_FALSE(alarm.raised());
    AlarmSettings off = alarm.settings();
    off.enabled = false;
    alarm.setSettings(off);
    EXPECT_TRUE(step({limitState(110.0f, 102.0f)}).isEmpty());
    // An LS of 20 dB is below the 40 dB floor, but switched off the no-signal condition is silent
    // too.
    EXPECT_TRUE(step({}, true, false, 20.0f).isEmpty());
    EXPECT_FALSE(alarm.view().enabled);
    // On again: a limit that is over raises at once.
    off.enabled = true;
    alarm.setSettings(off);
    // What was over while switched off counts as a new beginning once the alarm is on again.
    EXPECT_EQ(step({limitState(110.0f, 102.0f)}).size(), 1);
}

TEST_F(LimitAlarmTest, NoSignalAfterTheSetTimeBelowTheFloorButNotForALostInput)
{
    // 9.9 s quiet: not yet (ticks at 100 ms; the first quiet tick starts the count).
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(step({}, true, false, 30.0f).isEmpty()) << i;
    // The 101st quiet tick reaches the 10 s.
    const QList<AlarmEvent> ev = step({}, true, false, 30.0f);
    ASSERT_EQ(ev.size(), 1);
    EXPECT_EQ(ev[0].view.kind, AlarmView::Kind::NoSignal);
    EXPECT_EQ(ev[0].text, QStringLiteral("Alarm: kein Signal, Pegel unter 40,0 dB seit 10 s (LS 30,0 dB)"));
    EXPECT_TRUE(alarm.view().noSignal);
    EXPECT_TRUE(step({}, true, false, 30.0f).isEmpty()); // still quiet: once
    EXPECT_TRUE(step({}, true, false, 60.0f).isEmpty()); // a signal again
    EXPECT_FALSE(alarm.view().noSignal);

    // A lost input is its own state: however long, no "no signal".
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(step({}, true, true, 30.0f).isEmpty()) << i;
    // Lost input suppresses the no-signal count for 30 s of ticks, three times the set time.
    EXPECT_FALSE(alarm.view().noSignal);
}

TEST_F(LimitAlarmTest, TextsInEnglish)
{
    // Only the language changes; numbers keep the German decimal comma.
    Sprache().SetSprache('E');
    const QList<AlarmEvent> ev = step({limitState(102.3f, 102.0f)});
    ASSERT_EQ(ev.size(), 1);
    EXPECT_EQ(ev[0].text, QStringLiteral("Alarm: limit LAeq 15 min passed: 102,3 dB (limit 102,0 dB)"));
    EXPECT_EQ(alarm.acknowledge(t)->text, QStringLiteral("Alarm acknowledged"));
}

TEST_F(LimitAlarmTest, SettingsReadWithDefaultsAndBackWritten)
{
    TStringIniFile ini;
    // An empty file gives the defaults checked below.
    const AlarmSettings d = AlarmSettings::read(ini);
    EXPECT_FALSE(d.enabled);
    EXPECT_EQ(d.warningSeconds, 60);
    EXPECT_FLOAT_EQ(d.noSignalLevel, 40.0f);
    EXPECT_EQ(d.noSignalSeconds, 60);
    EXPECT_FALSE(d.sound);
    EXPECT_TRUE(ini.GetAsString().isEmpty()); // reading writes nothing

    AlarmSettings s;
    s.enabled = true;
    s.warningSeconds = 120;
    s.noSignalLevel = 45.5f;
    s.noSignalSeconds = 300;
    s.sound = true;
    s.write(ini);
    EXPECT_EQ(AlarmSettings::read(ini), s);

    ini.WriteString(QStringLiteral("Grenzwertalarm"), QStringLiteral("KeinSignalPegel"), QStringLiteral("laut"));
    ini.WriteString(QStringLiteral("Grenzwertalarm"), QStringLiteral("Vorwarnung"), QStringLiteral("-5"));
    // A value that is no number falls back to the 40 dB default, and a negative warning time reads
    // as 0.
    EXPECT_FLOAT_EQ(AlarmSettings::read(ini).noSignalLevel, 40.0f);
    EXPECT_EQ(AlarmSettings::read(ini).warningSeconds, 0);
}

TEST_F(LimitAlarmTest, TheStateTravelsInMomAndReadsBack)
{
    // Raises a limit-passed alarm so that the view written below carries a raised state with its
    // number and text.
    step({limitState(102.3f, 102.0f)});
    LimitStatus st;
    st.presetKey = QStringLiteral("FR-2017-1244");
    st.presetName = QStringLiteral("France – décret 2017-1244");
    LimitState s = limitState(102.3f, 102.0f);
    s.headroom = Headroom{Headroom::Kind::Over, 0.0f};
    LimitState c = limitState(110.0f, 118.0f, 95);
    c.limit.channel = 1;
    c.headroom = Headroom{Headroom::Kind::Level, 112.4f};
    st.limits = {s, c};
    st.alarm = alarm.view();
    TStringIniFile mom;
    // Limits and alarm go into the same file, written by separate calls, and readFrom takes both
    // back.
    st.writeLimitsTo(mom);
    st.writeAlarmTo(mom);
    // The wire carries ASCII only.
    for (const QChar ch : mom.GetAsString())
        ASSERT_LT(ch.unicode(), 128) << mom.GetAsString().toStdString();

    const LimitStatus back = LimitStatus::readFrom(mom);
    EXPECT_EQ(back.presetKey, st.presetKey);
    // The written file holds ASCII only, yet the name with its dash and accent comes back. It is
    // restored from the preset key.
    EXPECT_EQ(back.presetName, QStringLiteral("France – décret 2017-1244")); // from the key
    ASSERT_EQ(back.limits.size(), 2);
    EXPECT_EQ(back.limits[0].limit, s.limit);
    EXPECT_EQ(back.limits[1].limit, c.limit);
    EXPECT_TRUE(back.limits[0].over);
    EXPECT_EQ(back.limits[0].headroom.kind, Headroom::Kind::Over);
    EXPECT_EQ(back.limits[1].headroom.kind, Headroom::Kind::Level);
    EXPECT_NEAR(back.limits[1].headroom.level, 112.4f, 1e-4f);
    EXPECT_EQ(back.limits[1].secondsToLimit, 95);
    EXPECT_EQ(back.alarm, st.alarm);
    EXPECT_EQ(back.alarm.text(), QStringLiteral("Alarm: Grenzwert LAeq 15 min überschritten: 102,3 dB (Grenzwert 102,0 dB)"));
    // Headroom texts: Over shows as "—", Level as its level to one decimal with a comma, and Free
    // as "frei".
    EXPECT_EQ(LimitStatus::headroomText(back.limits[0].headroom), QStringLiteral("—"));
    EXPECT_EQ(LimitStatus::headroomText(back.limits[1].headroom), QStringLiteral("112,4"));
    EXPECT_EQ(LimitStatus::headroomText(Headroom{Headroom::Kind::Free, 0.0f}), QStringLiteral("frei"));

    // A user's preset name with umlauts and a percent sign arrives as it was written.
    st.presetKey = QStringLiteral("Eigene");
    st.presetName = QStringLiteral("Open air Müllheim – 100% laut");
    st.writeLimitsTo(mom);
    for (const QChar ch : mom.GetAsString())
        ASSERT_LT(ch.unicode(), 128);
    // Under this key the name returns unchanged although the file holds only ASCII, so the name
    // itself is carried in an ASCII form.
    EXPECT_EQ(LimitStatus::readFrom(mom).presetName, st.presetName);
}

} // namespace
