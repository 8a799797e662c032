/*
 * Implements the time-control entry: applyCommand turns the command text into target values,
 * PasstTag and GetNext decide when an entry starts, and StartUeberblendung followed by repeated
 * BerechneUeberblendung calls fades the limiter frames and both reference levels from start values
 * to those targets. StartUeberblendung must run first, since it fills FVon, FBis, the duration and
 * the frame list that every step reads. Each step derives a fraction b from the remaining tenths
 * of a second and places every value between FBis and FVon. LoadFromIni and SaveToIni keep the
 * typed fields in one TC_ section per index.
 */
#include "outputs/TimeControlItem.h"

#include "platform/Clock.h"
#include "platform/CustomIniFile.h"
#include "platform/Formatting.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr int64_t kMsPerMinute = 60 * 1000;
constexpr int64_t kMsPerDay = 24 * 60 * kMsPerMinute;

// The German short day names, 0 = Sunday; lists typed with them (or written by the "alle" buttons) match
// whatever the locale.
const std::array<const char16_t*, 7> kGermanDayNames{u"So", u"Mo", u"Di", u"Mi", u"Do", u"Fr", u"Sa"};

// Largest reference level (dB) whose value x 100 still fits an int.
constexpr double kBezugMax = INT_MAX / 100.0;

// std::nearbyint follows the current rounding mode, which by default sends halves to the even
// neighbour: 127.5 gives 128, 2.5 gives 2.
int roundHalfEven(double v) { return int(std::nearbyint(v)); } // half to even

bool dayInList(const QString& liste, TDateTime d)
{
    const QString lokal = FormatDateTime(QStringLiteral("ddd"), d);
    // DayOfWeek counts 1..7 from Sunday, and the array counts 0..6, hence the minus one.
    const QString germanText = QString::fromUtf16(kGermanDayNames[size_t(DayOfWeek(d) - 1)]);
    // An empty locale name would be a substring of every list and match every day, hence the
    // isEmpty test.
    return (!lokal.isEmpty() && liste.contains(lokal)) || liste.contains(germanText);
}

bool nurZiffern(const QString& s)
{
    // An empty text, a sign, a blank or a letter fails, so "+3" or " 3" is never read as a
    // channel.
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Start value of a reference level: a level that is not finite counts as 99 dB, as the strategies take it.
int bezugStart(float levelValue)
{
    // NaN or infinity becomes 9900 and 96.5 dB becomes 9650; the clamp keeps the product inside
    // int before rounding.
    const double v = std::isfinite(levelValue) ? double(levelValue) : 99.0;
    return roundHalfEven(std::clamp(v * 100.0, -double(INT_MAX), double(INT_MAX)));
}

int inBetween(int ziel, int start, double b)
{
    // b is 1 at the start and 0 at the end: start 0, target 300 and b 0.25 give 300 - 300 x 0.25 =
    // 225.
    return roundHalfEven(double(ziel) - (double(ziel) - double(start)) * b);
}

QString sectionFor(int index) { return QStringLiteral("TC_") + QString::number(index); }

} // namespace

QStringList applyCommand(const QString& kommando, TimeControlValues& ziel)
{
    QStringList rejected;
    // Runs of blanks give no empty pieces; tabs are not separators and stay inside a piece.
    const QStringList teile = kommando.split(u' ', Qt::SkipEmptyParts);
    for (const QString& teil : teile) {
        const qsizetype gleich = teil.indexOf(u'=');
        // No "=" gives -1, and "=" in first place gives 0 with no letter; either rejects the
        // piece.
        if (gleich <= 0) {
            rejected.append(teil);
            continue;
        }
        const QString name = teil.left(gleich);
        const QChar buchstabe = name.at(0).toUpper();
        double currentValue = 0;
        // A value that does not read rejects the piece instead of leaving currentValue at 0.
        if (!TryStrToFloat(teil.mid(gleich + 1), currentValue) || !std::isfinite(currentValue)) {
            rejected.append(teil);
            continue;
        }
        // V=-3 acts as V=3.
        currentValue = std::fabs(currentValue);
        if (buchstabe == u'A' || buchstabe == u'C') {
            // The channel number does not matter for the reference levels.
            const int v = roundHalfEven(std::min(currentValue, kBezugMax) * 100.0);
            (buchstabe == u'A' ? ziel.referenceLevelA : ziel.referenceLevelC) = v;
            continue;
        }
        if (buchstabe != u'V' && buchstabe != u'P' && buchstabe != u'L' && buchstabe != u'R') {
            rejected.append(teil);
            continue;
        }
        const QString kanalText = name.mid(1);
        int channelIndex = 0;
        if (!kanalText.isEmpty()) {
            bool ok = false;
            // Any non-digit makes channelIndex -1 with ok false; digits that overflow int leave ok
            // false too. Digits alone make 0 valid, so V0=3 sets all channels.
            channelIndex = nurZiffern(kanalText) ? kanalText.toInt(&ok) : -1;
            // "Vx=3" names no channel: ignored, never "all channels".
            if (!ok || channelIndex > TimeControlValues::ChannelCount) {
                rejected.append(teil);
                continue;
            }
        }
        // Channel 0 covers indices 0..5, channel n only index n - 1: P2=6 sets ThreshPeak[1] to
        // 600.
        const int von = channelIndex == 0 ? 0 : channelIndex - 1;
        const int bis = channelIndex == 0 ? TimeControlValues::ChannelCount : channelIndex;
        // V, P and L above 100 dB are cut to 100 dB, that is 10000.
        const int dB100 = roundHalfEven(std::min(currentValue, 100.0) * 100.0);
        for (int k = von; k < bis; ++k) {
            switch (buchstabe.unicode()) {
            case u'V': ziel.Pegel[size_t(k)] = dB100; break;
            case u'P': ziel.ThreshPeak[size_t(k)] = dB100; break;
            case u'L': ziel.ThreshRMS[size_t(k)] = dB100; break;
            // R maps 0..2 onto 0..255: R=1 gives 127.5, rounded to 128; R=5 is cut to 2 and gives
            // 255.
            default: ziel.RatioRMS[size_t(k)] = uint8_t(roundHalfEven(std::min(currentValue, 2.0) * 255.0 / 2.0)); break;
            }
        }
    }
    // The accepted pieces are already written into ziel when the rejected ones are returned.
    return rejected;
}

bool TTimeControlItem::PasstTag(TDateTime d, TDateTime& AStart) const
{
    // The date as typed in the lists, with dots whatever the locale writes.
    const QString t = FormatDateTime(QStringLiteral("dd.mm.yyyy"), d);
    // An empty list sets no restriction; otherwise the day's text has to appear anywhere in the
    // list, whatever stands around it.
    if (!FDatum.isEmpty() && !FDatum.contains(t))
        return false;
    // An exclusion beats an inclusion: a day found in both lists is refused.
    if (!FNichtDatum.isEmpty() && FNichtDatum.contains(t))
        return false;
    if (!FWochentag.isEmpty() && !dayInList(FWochentag, d))
        return false;
    if (!FNichtWochentag.isEmpty() && dayInList(FNichtWochentag, d))
        return false;
    // An empty start time is midnight; one that does not read is no time at all: the entry does not
    // run rather than run at 0:00 (a "22.00" night reduction at midnight).
    TDateTime timeValue = 0;
    if (!FUhrzeitStart.trimmed().isEmpty() && !TryStrToTime(FUhrzeitStart.trimmed(), timeValue))
        return false;
    // The start is built in linear milliseconds from the day's midnight plus the time of day, so
    // it stays on day d.
    AStart = LinearMsToDateTime(DateTimeToLinearMs(DateOf(d)) + TimeOfDayMs(timeValue));
    return true;
}

bool TTimeControlItem::GetNext(TDateTime& ADatum, bool& AJetzt) const
{
    AJetzt = false;
    // Now is read once, so today's test and the following days share one moment.
    const TDateTime jetzt = Now();
    const int64_t jetztMs = DateTimeToLinearMs(jetzt);
    const int64_t heuteMs = DateTimeToLinearMs(DateOf(jetzt));
    TDateTime start = 0;
    if (PasstTag(jetzt, start)) {
        const int64_t startMs = DateTimeToLinearMs(start);
        // Today still counts for one minute after its start: with a start at 22:00, a now of
        // 22:00:40 gives AJetzt true, while at 22:01:00 today is over and tomorrow is searched.
        if (jetztMs < startMs + kMsPerMinute) {
            AJetzt = startMs <= jetztMs;
            ADatum = start;
            return true;
        }
    }
    // Only tomorrow and the day after are searched; an entry limited to days further off gives
    // false until one of them comes within reach.
    for (int tag = 1; tag <= 2; ++tag) {
        if (PasstTag(LinearMsToDateTime(heuteMs + tag * kMsPerDay), start)) {
            ADatum = start;
            return true;
        }
    }
    return false;
}

void TTimeControlItem::StartUeberblendung(int FDauer, const TLimiterFrameList& ALimiterList)
{
    // 10 x seconds must fit an int; 0.3 s at the least.
    const int secondCount = std::clamp(FDauer, 0, INT_MAX / 10);
    // An FDauer of 0 or less gives 3 ds, and 12 gives 120 ds. Rest equals total, so GetFortschritt
    // shows total / total before the first step.
    FDauer_ds = FRest_ds = std::max(10 * secondCount, 3);
    FStartZeit = Now();
    // The first step compares against this to notice the clock stepping back.
    m_lastStepTimeMs = DateTimeToLinearMs(FStartZeit);
    FLimiterList = ALimiterList;
    // Reset first, so nothing of an earlier crossfade remains; without a handler both reference
    // levels start at 0.
    FVon = TimeControlValues{};
    if (FOnBezugspegel) {
        float a = 0, c = 0;
        FOnBezugspegel(false, a, c);
        FVon.referenceLevelA = bezugStart(a);
        FVon.referenceLevelC = bezugStart(c);
    }
    for (int n = 1; n <= TimeControlValues::ChannelCount; ++n) {
        // Channel 5 is frame 2, index 0; a channel whose frame is missing keeps 0 and is skipped
        // again in every step.
        const int f = (n - 1) / 2, i = (n - 1) % 2;
        LimiterFrameValues* frame = f < FLimiterList.size() ? FLimiterList[f] : nullptr;
        if (!frame)
            continue;
        const auto k = size_t(n - 1);
        FVon.Pegel[k] = frame->GetPegel(i);
        FVon.ThreshPeak[k] = frame->GetThreshPeak(i);
        FVon.ThreshRMS[k] = frame->GetThreshRMS(i);
        FVon.RatioRMS[k] = uint8_t(std::clamp(frame->GetRatioRMS(i), 0, 255));
    }
    // The targets start as copies of the start values, so whatever the command does not name stays
    // where it is; the rejected pieces are dropped here.
    FBis = FVon;
    applyCommand(FKommando, FBis);
}

int TTimeControlItem::BerechneUeberblendung()
{
    int64_t jetztMs = DateTimeToLinearMs(Now());
    // The wall clock stepping back (end of summer time, a corrected clock) would hold the crossfade at its
    // start values for that long: the crossfade goes on from where it stood instead.
    if (jetztMs < m_lastStepTimeMs)
        FStartZeit = IncMilliSecond(FStartZeit, -(m_lastStepTimeMs - jetztMs));
    m_lastStepTimeMs = jetztMs;
    const int64_t elapsedMs = jetztMs - DateTimeToLinearMs(FStartZeit);
    // Elapsed tenths, halves to even: 150 ms gives 2, 250 ms gives 2.
    const int64_t elapsedTime = int64_t(std::nearbyint(double(elapsedMs) / 100.0));
    // FRest_ds goes negative after the end; the clamp only keeps it inside int.
    FRest_ds = int(std::clamp<int64_t>(int64_t(FDauer_ds) - elapsedTime, INT_MIN, INT_MAX));
    const double duration = FDauer_ds <= 0 ? 1.0 : double(FDauer_ds);
    // With FDauer_ds 30 and 1000 ms elapsed: rest 20, b 0.667, and a level fading from 0 to 300 is
    // set to 100. The clamp makes late steps land exactly on the target.
    const double b = std::clamp(double(FRest_ds) / duration, 0.0, 1.0);

    for (int n = 1; n <= TimeControlValues::ChannelCount; ++n) {
        const int f = (n - 1) / 2, i = (n - 1) % 2;
        LimiterFrameValues* frame = f < FLimiterList.size() ? FLimiterList[f] : nullptr;
        if (!frame)
            continue;
        const auto k = size_t(n - 1);
        // All four values of every channel are sent again at each step; the frame's own setters
        // decide whether anything moves.
        frame->SetPegel(i, inBetween(FBis.Pegel[k], FVon.Pegel[k], b));
        frame->SetThreshPeak(i, inBetween(FBis.ThreshPeak[k], FVon.ThreshPeak[k], b));
        frame->SetThreshRMS(i, inBetween(FBis.ThreshRMS[k], FVon.ThreshRMS[k], b));
        frame->SetRatioRMS(i, inBetween(FBis.RatioRMS[k], FVon.RatioRMS[k], b));
    }
    if (FOnBezugspegel) {
        // The same interpolation as inBetween, but unrounded and handed over in dB: start 9900,
        // target 9600 and b 0.5 give 97.5.
        float a = float((double(FBis.referenceLevelA) - b * (double(FBis.referenceLevelA) - double(FVon.referenceLevelA))) / 100.0);
        float c = float((double(FBis.referenceLevelC) - b * (double(FBis.referenceLevelC) - double(FVon.referenceLevelC))) / 100.0);
        FOnBezugspegel(true, a, c);
    }
    // Zero or below means every value has been set to its target.
    return FRest_ds;
}

QString TTimeControlItem::GetFortschritt() const
{
    // Tenths are shown as seconds with two decimals: 2 and 3 give 0.20 / 0.30.
    return FormatFloat(QStringLiteral("0.00"), FRest_ds / 10.0) + QStringLiteral(" / ") +
           FormatFloat(QStringLiteral("0.00"), FDauer_ds / 10.0);
}

void TTimeControlItem::LoadFromIni(int AIndex, const TCustomIniFile& AIni)
{
    // Missing keys read as empty text and 0 seconds, so an absent section gives an entry with no
    // restrictions and an empty command.
    const QString s = sectionFor(AIndex);
    FName = AIni.ReadString(s, QStringLiteral("Name"), QString());
    FDatum = AIni.ReadString(s, QStringLiteral("Datum"), QString());
    FNichtDatum = AIni.ReadString(s, QStringLiteral("NichtDatum"), QString());
    FWochentag = AIni.ReadString(s, QStringLiteral("Wochentag"), QString());
    FNichtWochentag = AIni.ReadString(s, QStringLiteral("NichtWochentag"), QString());
    FUhrzeitStart = AIni.ReadString(s, QStringLiteral("UhrzeitStart"), QString());
    FKommando = AIni.ReadString(s, QStringLiteral("Kommando"), QString());
    FDauerSekunden = AIni.ReadInteger(s, QStringLiteral("DauerSekunden"), 0);
}

void TTimeControlItem::SaveToIni(int AIndex, TCustomIniFile& AIni) const
{
    // These are the same section and key names as LoadFromIni; the id and the crossfade state are
    // not written.
    const QString s = sectionFor(AIndex);
    AIni.WriteString(s, QStringLiteral("Name"), FName);
    AIni.WriteString(s, QStringLiteral("Datum"), FDatum);
    AIni.WriteString(s, QStringLiteral("NichtDatum"), FNichtDatum);
    AIni.WriteString(s, QStringLiteral("Wochentag"), FWochentag);
    AIni.WriteString(s, QStringLiteral("NichtWochentag"), FNichtWochentag);
    AIni.WriteString(s, QStringLiteral("UhrzeitStart"), FUhrzeitStart);
    AIni.WriteString(s, QStringLiteral("Kommando"), FKommando);
    AIni.WriteInteger(s, QStringLiteral("DauerSekunden"), FDauerSekunden);
}
