// The windows the regulation presets need, over the last hour: the 15- and 60-minute Leq and the highest
// fast level of "DOS", and every limit of every built-in preset, against sums taken directly over the slots
// the engine stored, to the stored word (dB x 100); and each preset exactly at its limit (within) and
// 0.1 dB above it (over).

#include "EngineTestFixture.h"

#include "core/Headroom.h"
#include "core/MwTag.h"
#include "core/RegulationPreset.h"
#include "core/StringIniFile.h"

#include <map>
#include <random>

namespace {

// dB x 100 rounded half to even, as levels are stored.
long word(long double dB)
{
    return long(std::nearbyint(100.0L * dB));
}

class EngineLimitWindowsTest : public EngineFixture
{
protected:
    // What the engine stored for each absolute slot (copied from its half-hour ring after every tick: the
    // newest slot and the second before it, which a late tick fills back).
    std::map<int64_t, TBlockwert> stored;

    void tickAndRecord(int ms = 100)
    {
        tick(ms);
        const int64_t newest = engine.limitWindows().newest();
        for (int64_t a = newest - 11; a <= newest; ++a)
            stored[a] = engine.Slot(int(a % KX6Engine::SlotsPerHalfHour));
    }

    long double directSum(int channel, int64_t first, int64_t last, bool jemals, long double* maxE = nullptr)
    {
        long double sum = 0.0L;
        long double mx = 0.0L;
        for (auto it = stored.lower_bound(first); it != stored.end() && it->first <= last; ++it) {
            const TBlockwert& b = it->second;
            if (jemals ? b.Status == hsMessung : isPauseOrMeasuring(b.Status)) {
                sum += b.Energie[channel];
                mx = std::max(mx, b.Energie[channel]);
            }
        }
        if (maxE)
            *maxE = mx;
        return sum;
    }

    void expectWindowsMatch(const char* where)
    {
        SCOPED_TRACE(where);
        const int64_t newest = engine.limitWindows().newest();
        const bool jemals = engine.JemalsGestartet();
        for (int c = 0; c < 2; ++c) {
            const TMittelwerte& mw = engine.Mittelwerte(c);
            long double max15 = 0.0L;
            long double max60 = 0.0L;
            const long double e15 = directSum(c, newest - 8999, newest, jemals, &max15);
            const long double e60 = directSum(c, newest - 35999, newest, jemals, &max60);
            EXPECT_EQ(word(mw.Leq15Min), word(10.0L * std::log10(e15 / 9000.0L + 0.001L))) << c;
            EXPECT_EQ(word(mw.Leq60Min), word(10.0L * std::log10(e60 / 36000.0L + 0.001L))) << c;
            EXPECT_EQ(word(mw.Lmax15Min), max15 > 0 ? word(10.0L * std::log10(max15)) : 0) << c;
            EXPECT_EQ(word(mw.Lmax60Min), max60 > 0 ? word(10.0L * std::log10(max60)) : 0) << c;
            const QString k = QStringLiteral("Kanal %1").arg(c);
            EXPECT_FLOAT_EQ(float(docs.FIniDosis.ReadFloat(k, "Leq15Min", -1)), mw.Leq15Min);
            EXPECT_FLOAT_EQ(float(docs.FIniDosis.ReadFloat(k, "Leq60Min", -1)), mw.Leq60Min);
            EXPECT_FLOAT_EQ(float(docs.FIniDosis.ReadFloat(k, "Lmax15Min", -1)), mw.Lmax15Min);
            EXPECT_FLOAT_EQ(float(docs.FIniDosis.ReadFloat(k, "Lmax60Min", -1)), mw.Lmax60Min);
        }
    }
};

TEST_F(EngineLimitWindowsTest, SlidingHourWindowsEqualTheDirectSumThroughPausesGapsAndAJump)
{
    std::mt19937 rng(2026);
    std::uniform_real_distribution<float> levelA(70.0f, 108.0f);
    std::uniform_real_distribution<float> levelC(80.0f, 120.0f);
    stelle(19, 47, 12, 300);
    engine.SetStatus(hsMessung);
    auto run = [&](int count, int ms = 100) {
        for (int i = 0; i < count; ++i) {
            if (i % 37 == 0)
                levelValue(levelA(rng), levelC(rng));
            tickAndRecord(ms);
        }
    };
    run(6000);
    expectWindowsMatch("after 10 minutes");
    engine.SetStatus(hsPause); // paused slots do not count once a measurement was started
    run(1200);
    engine.SetStatus(hsMessung);
    run(9000);
    expectWindowsMatch("after a pause");
    run(20, 300); // late ticks: the skipped slots are filled back
    manualClock.advanceMs(2500); // no tick for 2.5 s: a gap
    run(16000);
    expectWindowsMatch("over the hour with a gap");
    run(10000);
    expectWindowsMatch("more than an hour");
    manualClock.advanceMs(40 * 60 * 1000); // the program stood still for 40 minutes
    run(3000);
    expectWindowsMatch("after 40 minutes without ticks");
}

TEST_F(EngineLimitWindowsTest, TheFifteenMinuteWindowEqualsTheEnginesOwnRing)
{
    // Before any start paused slots count, as in every long window of the engine.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> level(60.0f, 110.0f);
    stelle(23, 40, 0);
    for (int i = 0; i < 12000; ++i) {
        if (i % 11 == 0)
            levelValue(level(rng), level(rng));
        tick();
    }
    ASSERT_FALSE(engine.JemalsGestartet());
    const int z = engine.SekundenArrayZeiger();
    for (int c = 0; c < 2; ++c) {
        long double e = 0.0L;
        for (int i = 0; i < 9000; ++i) {
            const TBlockwert& b = engine.Slot((z - i + KX6Engine::SlotsPerHalfHour) % KX6Engine::SlotsPerHalfHour);
            if (isPauseOrMeasuring(b.Status))
                e += b.Energie[c];
        }
        EXPECT_EQ(word(engine.Mittelwerte(c).Leq15Min), word(10.0L * std::log10(e / 9000.0L + 0.001L))) << c;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Every built-in preset: its Leq windows held exactly at the limit are within, 0.1 dB above are over.

struct AtLimitCase
{
    const char* key;
    float offset; // added to every limit's level
    bool over;
};

class PresetAtLimitTest : public EngineFixture, public ::testing::WithParamInterface<AtLimitCase>
{
};

TEST_P(PresetAtLimitTest, LeqWindowsPassAtTheLimitAndFailJustAbove)
{
    const AtLimitCase& p = GetParam();
    const std::optional<RegulationPreset> preset = RegulationPresets::builtInByKey(QString::fromLatin1(p.key));
    ASSERT_TRUE(preset.has_value());
    engine.setRegulationPreset(*preset);
    // Each channel at the level of its Leq limit (the longest window decides how long).
    float level[2] = {60.0f, 60.0f};
    int longest = 0;
    for (const RegulationLimit& l : preset->limits)
        if (l.measure == LimitMeasure::Leq) {
            level[l.channel] = l.level + p.offset;
            longest = std::max(longest, l.windowSlots());
        }
    ASSERT_GT(longest, 0);
    levelValue(level[0], level[1], 0.0f);
    stelle(20, 0, 0);
    engine.SetStatus(hsMessung);
    ticks(longest); // the last tick at 20:00:00 + the window: every window (and a clock block) full
    const LimitStatus& st = engine.limitStatus();
    ASSERT_EQ(st.limits.size(), preset->limits.size());
    EXPECT_EQ(st.presetKey, preset->key);
    for (const LimitState& s : st.limits) {
        if (s.limit.measure != LimitMeasure::Leq)
            continue;
        SCOPED_TRACE(s.limit.name().toStdString());
        EXPECT_EQ(s.over, p.over) << s.value;
        EXPECT_EQ(word(s.value), word(static_cast<long double>(level[s.limit.channel])));
        if (p.over)
            EXPECT_EQ(s.headroom.kind, Headroom::Kind::Over);
        else
            EXPECT_NE(s.headroom.kind, Headroom::Kind::Over);
    }
}

const AtLimitCase kAtLimit[] = {
    {"DIN15905-5", 0.0f, false},          {"DIN15905-5", 0.1f, true},
    {"FR-2017-1244", 0.0f, false},        {"FR-2017-1244", 0.1f, true},
    {"FR-2017-1244-enfants", 0.0f, false}, {"FR-2017-1244-enfants", 0.1f, true},
    {"CH-V-NISSG-93", 0.0f, false},       {"CH-V-NISSG-93", 0.1f, true},
    {"CH-V-NISSG-96", 0.0f, false},       {"CH-V-NISSG-96", 0.1f, true},
    {"CH-V-NISSG-100", 0.0f, false},      {"CH-V-NISSG-100", 0.1f, true},
    {"WHO-2022", 0.0f, false},            {"WHO-2022", 0.1f, true},
    {"BE-VL-1", 0.0f, false},             {"BE-VL-1", 0.1f, true},
    {"BE-VL-2", 0.0f, false},             {"BE-VL-2", 0.1f, true},
    {"BE-VL-3", 0.0f, false},             {"BE-VL-3", 0.1f, true},
};

std::string atLimitName(const ::testing::TestParamInfo<AtLimitCase>& info)
{
    std::string s = info.param.key;
    for (char& ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return s + (info.param.over ? "_over" : "_within");
}

INSTANTIATE_TEST_SUITE_P(Presets, PresetAtLimitTest, ::testing::ValuesIn(kAtLimit), atLimitName);

TEST_F(EngineLimitWindowsTest, EveryBuiltInPresetIsCovered)
{
    QStringList covered;
    for (const AtLimitCase& c : kAtLimit)
        covered << QString::fromLatin1(c.key);
    for (const RegulationPreset& p : RegulationPresets::builtIn())
        EXPECT_TRUE(covered.contains(p.key)) << p.key.toStdString();
}

// The maxima: one tick at the limit is within, one 0.1 dB above is over; the maximum stays in its window.
TEST_F(EngineLimitWindowsTest, PeakAndFastMaximaAtTheLimitAndJustAbove)
{
    struct Case
    {
        const char* key;
        LimitMeasure measure;
        float offset;
        bool over;
    };
    const Case cases[] = {
        {"DIN15905-5", LimitMeasure::Peak, 0.0f, false},
        {"DIN15905-5", LimitMeasure::Peak, 0.1f, true},
        {"CH-V-NISSG-100", LimitMeasure::FastMax, 0.0f, false},
        {"CH-V-NISSG-100", LimitMeasure::FastMax, 0.1f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.over ? " over" : " within"));
        ValueDocuments d;
        TMwTag t;
        FixedSamples src;
        KX6Engine e(d, src);
        e.SetAlleWerte(&t);
        e.SetTaggrenze(0.5);
        const RegulationPreset preset = *RegulationPresets::builtInByKey(QString::fromLatin1(c.key));
        e.setRegulationPreset(preset);
        int index = -1;
        for (int i = 0; i < preset.limits.size(); ++i)
            if (preset.limits[i].measure == c.measure)
                index = i;
        ASSERT_GE(index, 0);
        const RegulationLimit& l = preset.limits[index];
        manualClock.set(timeValue(21, 10, 0));
        e.SetStatus(hsMessung);
        auto setLevel = [&](float dB, float peakAbove) {
            for (int ch = 0; ch < 2; ++ch) {
                src.Werte.MomF[ch] = 80.0f - FS;
                src.Werte.Peak[ch] = 80.0f - FS;
            }
            src.Werte.MomF[l.channel] = dB - FS;
            src.Werte.Peak[l.channel] = dB - FS + peakAbove;
        };
        auto run = [&](int n) {
            for (int i = 0; i < n; ++i) {
                manualClock.advanceMs(100);
                e.Timer1Timer();
            }
        };
        setLevel(90.0f, 0.0f);
        run(50);
        // One tick: the peak (fast level) at the limit (or above), the rest quiet.
        if (c.measure == LimitMeasure::Peak)
            setLevel(l.level - 10.0f, 10.0f + c.offset);
        else
            setLevel(l.level + c.offset, 0.0f);
        run(1);
        setLevel(90.0f, 0.0f);
        run(600);
        const LimitState& s = e.limitStatus().limits[index];
        EXPECT_EQ(s.over, c.over) << s.value;
        EXPECT_EQ(word(s.value), word(static_cast<long double>(l.level + c.offset)));
        EXPECT_EQ(s.headroom.kind, c.over ? Headroom::Kind::Over : Headroom::Kind::Level);
        EXPECT_EQ(s.secondsToLimit, c.over ? 0 : -1);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Headroom and time to the limit as the engine publishes them, against a search over constant levels on
// the slots it stored.

TEST_F(EngineLimitWindowsTest, HeadroomOfARandomEveningEqualsTheSearchOverConstantLevels)
{
    RegulationPreset own;
    own.key = QStringLiteral("Eigene");
    own.name = QStringLiteral("Test");
    own.limits = {RegulationLimit{LimitMeasure::Leq, 0, LimitWindow::Sliding, 60, 95.0f},
                  RegulationLimit{LimitMeasure::Leq, 1, LimitWindow::ClockBlock, 300, 105.0f}};
    engine.setRegulationPreset(own);
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> a(80.0f, 97.0f);
    std::uniform_real_distribution<float> c(90.0f, 107.0f);
    stelle(22, 13, 0);
    engine.SetStatus(hsMessung);
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 433 + 97 * round; ++i) {
            if (i % 13 == 0)
                levelValue(a(rng), c(rng));
            tickAndRecord();
        }
        engine.setRegulationPreset(own); // evaluates everything now
        const LimitStatus& st = engine.limitStatus();
        const int64_t newest = engine.limitWindows().newest();
        SCOPED_TRACE(round);

        // Sliding 60 s of channel 0: the search simulates each of the next 600 windows slot by slot.
        std::vector<long double> w;
        for (int64_t s = newest - 599; s <= newest; ++s) {
            const auto it = stored.find(s);
            w.push_back(it != stored.end() && it->second.Status == hsMessung ? it->second.Energie[0] : 0.0L);
        }
        const long double cap0 = HeadroomMath::capacity(600, 95.0f);
        auto slidingHolds = [&](double L) {
            const long double x = std::pow(10.0L, L / 10.0L);
            for (int t = 1; t <= 600; ++t) {
                long double sum = 0.0L;
                for (int k = t; k < 600; ++k)
                    sum += w[size_t(k)];
                sum += t * x;
                if (sum > cap0)
                    return false;
            }
            return true;
        };
        const LimitState& s0 = st.limits[0];
        if (s0.headroom.kind == Headroom::Kind::Level) {
            EXPECT_TRUE(slidingHolds(s0.headroom.level - 0.001));
            EXPECT_FALSE(slidingHolds(s0.headroom.level + 0.001));
        } else {
            EXPECT_EQ(s0.headroom.kind, Headroom::Kind::Over);
            EXPECT_FALSE(slidingHolds(-30.0));
        }

        // Clock block of 5 minutes of channel 1: energy so far plus the remaining slots at a level.
        const int64_t start = newest - newest % 3000;
        long double e = 0.0L;
        for (int64_t s = start; s <= newest; ++s) {
            const auto it = stored.find(s);
            if (it != stored.end() && it->second.Status == hsMessung)
                e += it->second.Energie[1];
        }
        const int remaining = int(3000 - (newest - start + 1));
        const long double cap1 = HeadroomMath::capacity(3000, 105.0f);
        auto blockHolds = [&](double L) { return e + remaining * std::pow(10.0L, L / 10.0L) <= cap1; };
        const LimitState& s1 = st.limits[1];
        if (s1.headroom.kind == Headroom::Kind::Level) {
            EXPECT_TRUE(blockHolds(s1.headroom.level - 0.001));
            EXPECT_FALSE(blockHolds(s1.headroom.level + 0.001));
        } else {
            EXPECT_EQ(s1.headroom.kind, e > cap1 ? Headroom::Kind::Over : Headroom::Kind::Free);
        }
        // Time to the block's limit at the current Leq 30 s, stepping forward slot by slot.
        const long double per = std::pow(10.0L, static_cast<long double>(engine.Mittelwerte(1).Leq30) / 10.0L);
        int steps = -1;
        long double sum = e;
        for (int t = 0; t <= remaining; ++t, sum += per)
            if (sum > cap1) {
                steps = t;
                break;
            }
        EXPECT_EQ(s1.secondsToLimit, steps < 0 ? -1 : (steps + 9) / 10);
    }
}

} // namespace
