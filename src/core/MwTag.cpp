/*
 * Keeps one day of measured values as a raw record: per-minute channel values grouped into
 * half-hours, with the day counted from a boundary stored as a fraction of a day in
 * Werte.FTagGrenze. Times become minute indexes 0…1439 and half-hour indexes 0…47 relative to that
 * boundary, and the indexes below 0 hold the previous day's last three half-hours, which NeuerTag
 * copies over before clearing. RecalcHS folds a half-hour's minutes into its level words and then
 * RecalcLeq120 combines it with the three before it. Half-hours travel as byte copies with a
 * byte-sum check and are placed by the index text inside the record.
 */
#include "core/MwTag.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int64_t MsPerDay = 86400000;
constexpr int MsPerMinute = 60000;
constexpr int MsPerHalfHour = 1800000;

// Energy of a level word (0.01 dB): 10^(word / 1000) = 10^(dB / 10).
inline double energieAusWort(uint16_t wort)
{
    // Example: word 6000 (60.00 dB) gives 10^6.
    return std::pow(10.0, double(wort) / 1000.0);
}

inline long double energieAusWortExtended(uint16_t wort)
{
    return std::pow(10.0L, static_cast<long double>(wort) / 1000.0L);
}

// The boundary lives in the record as a single; read garbage from a file as midnight rather than let it
// move every index.
int64_t boundaryMs(float g)
{
    if (!(g >= 0.0f && g <= 1.0f))
        return 0;
    // Whole seconds: a single's representation error (up to a few ms near 0.5) must not shift the
    // boundary off the clock time it stands for.
    const int64_t secondCount = std::llround(double(g) * SecsPerDay);
    // Example: g = 0.25 gives 21600 s, so 21600000 ms (06:00); g = 1.0 wraps to 0, midnight.
    return (secondCount * 1000) % MsPerDay;
}

int msOfDay(TDateTime t)
{
    // A non-finite time counts as the start of the clock day.
    if (!std::isfinite(t))
        return 0;
    return TimeOfDayMs(t);
}

} // namespace

TMwTag::TMwTag()
{
    // Zeroing leaves the boundary at 0, so the day starts at midnight until SetTaggrenze is
    // called.
    std::memset(&Werte, 0, sizeof(Werte));
    Werte.StartString.assign(QByteArray(StartText));
    IndizesGlattziehen();
}

// --- day boundary and index arithmetic -----

void TMwTag::SetTaggrenze(double v)
{
    // Values outside 0…1, NaN included, are ignored and the previous boundary stays.
    if (v >= 0.0 && v <= 1.0)
        Werte.FTagGrenze = float(v);
}

int TMwTag::msSinceDayStart(TDateTime t) const
{
    // Adding a day before the modulo keeps the result non-negative, since C++ % keeps the sign.
    // Example: boundary 06:00, t = 02:00 gives (7200000 − 21600000 + 86400000) % 86400000 =
    // 72000000, i.e. 20 h into the day.
    const int64_t ms = (int64_t(msOfDay(t)) - boundaryMs(Werte.FTagGrenze) + MsPerDay) % MsPerDay;
    return int(ms);
}

int TMwTag::TimeToHSIndex(TDateTime t) const
{
    return msSinceDayStart(t) / MsPerHalfHour;
}

int TMwTag::TimeToMinute(TDateTime t) const
{
    return msSinceDayStart(t) / MsPerMinute;
}

TDateTime TMwTag::MinuteToTime(int m) const
{
    // Wraps any minute into 0…1439 (−1 becomes 1439); the result is a time of day only, with no
    // date part.
    const int64_t minute = ((int64_t(m) % MinutesPerDay) + MinutesPerDay) % MinutesPerDay;
    const int64_t ms = (minute * MsPerMinute + boundaryMs(Werte.FTagGrenze)) % MsPerDay;
    return double(ms) / MSecsPerDay;
}

// --- access -----

int TMwTag::slot(int index)
{
    Q_ASSERT_X(isValidIndex(index), "TMwTag", "half-hour index out of -3..47");
    // In builds without assertions an out-of-range index is clamped to the nearest end;
    // subtracting FirstIndex makes the lowest index array element 0.
    return std::clamp(index, int(FirstIndex), int(LastIndex)) - FirstIndex;
}

TMwHalbeStunde& TMwTag::HalbeStunde(int index)
{
    return Werte.HalbeStunden[slot(index)];
}

const TMwHalbeStunde& TMwTag::HalbeStunde(int index) const
{
    return Werte.HalbeStunden[slot(index)];
}

TMwMinute& TMwTag::Minute(int m)
{
    Q_ASSERT_X(m >= 0 && m < MinutesPerDay, "TMwTag", "minute index out of 0..1439");
    m = std::clamp(m, 0, MinutesPerDay - 1);
    // Minute m lies in half-hour m / 30 at position m % 30; minute 95 is minute 5 of half-hour 3.
    return HalbeStunde(m / 30).Minuten[m % 30];
}

const TMwMinute& TMwTag::Minute(int m) const
{
    Q_ASSERT_X(m >= 0 && m < MinutesPerDay, "TMwTag", "minute index out of 0..1439");
    m = std::clamp(m, 0, MinutesPerDay - 1);
    return HalbeStunde(m / 30).Minuten[m % 30];
}

TMwHalbeStunde TMwTag::GetHalbeStunde(TDateTime t) const
{
    return HalbeStunde(TimeToHSIndex(t));
}

void TMwTag::SetHalbeStunde(TDateTime t, const TMwHalbeStunde& value)
{
    // Same decoding as TimeToHSIndex: hour h and minute m of the day give half-hour 2h + (m > 29).
    std::memcpy(&HalbeStunde(TimeToHSIndex(t)), &value, sizeof(TMwHalbeStunde));
}

TMwMinute TMwTag::GetMinute(TDateTime t) const
{
    return GetMinute(TimeToMinute(t));
}

TMwMinute TMwTag::GetMinute(int m) const
{
    // Out-of-range minutes return a zeroed record instead of reaching the assertion in Minute.
    if (m < 0 || m >= MinutesPerDay) {
        TMwMinute leer;
        std::memset(&leer, 0, sizeof(leer));
        return leer;
    }
    return Minute(m);
}

void TMwTag::SetMinute(TDateTime t, const TMwMinute& value)
{
    std::memcpy(&Minute(TimeToMinute(t)), &value, sizeof(TMwMinute));
}

// --- half-hours for the network -----

int32_t TMwTag::GetCheckSum(const TMwHalbeStunde& halfHour)
{
    const auto* p = reinterpret_cast<const unsigned char*>(&halfHour);
    int32_t total = 0;
    // A plain sum of every byte of the record, the index text included.
    for (size_t i = 0; i < sizeof(TMwHalbeStunde); ++i)
        total += p[i];
    return total;
}

int32_t TMwTag::GetCheckSum(const TMwHalbeStundeVersand& dataRecord)
{
    return GetCheckSum(dataRecord.HalbeStunde);
}

bool TMwTag::GetHalbeStundeVersand(int index, TMwHalbeStundeVersand& dataRecord) const
{
    // On an invalid index dataRecord is left untouched.
    if (!isValidIndex(index))
        return false;
    std::memcpy(&dataRecord.HalbeStunde, &HalbeStunde(index), sizeof(TMwHalbeStunde));
    dataRecord.CheckSum = GetCheckSum(dataRecord);
    return true;
}

bool TMwTag::IndexErmitteln(const QString& aText, int& index)
{
    if (!aText.startsWith(u'#'))
        return false;
    // Decimal only: an optional sign and digits, nothing around them.
    const QString rest = aText.mid(1);
    bool zahl = !rest.isEmpty();
    int start = 0;
    // Examples: "#-3" gives rest "-3", a sign then digits, so −3; "#+" has no digit after the sign
    // and "#4a" has a non-digit, so both give −100.
    if (zahl && (rest[0] == u'-' || rest[0] == u'+'))
        start = 1;
    if (start >= rest.size())
        zahl = false;
    for (int i = start; zahl && i < rest.size(); ++i)
        zahl = rest[i] >= u'0' && rest[i] <= u'9';
    int currentValue = 0;
    // toInt can still fail on a value too large for int; then zahl turns false and the index is
    // set to −100.
    if (zahl)
        currentValue = rest.toInt(&zahl, 10);
    index = zahl ? currentValue : -100;
    return isValidIndex(index);
}

bool TMwTag::applyHalbeStundeVersand(const TMwHalbeStundeVersand& dataRecord, int* appliedIndex)
{
    // Nothing is written when the checksum does not match.
    if (GetCheckSum(dataRecord) != dataRecord.CheckSum)
        return false;
    // The record's own index text, CR LF "#" k, decides where it goes.
    const QString text = dataRecord.HalbeStunde.Index.toString().mid(2);
    int index = -100;
    if (text.size() <= 1 || !IndexErmitteln(text, index))
        return false;
    // The record is copied whole, its own index text included.
    std::memcpy(&HalbeStunde(index), &dataRecord.HalbeStunde, sizeof(TMwHalbeStunde));
    if (appliedIndex)
        *appliedIndex = index;
    return true;
}

QByteArray TMwTag::halbeStundeVersandBytes(int index) const
{
    TMwHalbeStundeVersand dataRecord;
    if (!GetHalbeStundeVersand(index, dataRecord))
        return {};
    return QByteArray(reinterpret_cast<const char*>(&dataRecord), sizeof(dataRecord));
}

bool TMwTag::applyHalbeStundeVersandBytes(const QByteArray& bytes, int* appliedIndex)
{
    if (bytes.size() != VersandSize)
        return false;
    TMwHalbeStundeVersand dataRecord;
    std::memcpy(&dataRecord, bytes.constData(), sizeof(dataRecord));
    return applyHalbeStundeVersand(dataRecord, appliedIndex);
}

// --- statistics -----

TMWStatRecord TMwTag::GetWerteBereich(int aVon, int aBis) const
{
    TMWStatRecord r;
    std::memset(&r, 0, sizeof(r));
    aVon = std::max(aVon, 0);
    // When aVon ends up above aBis no minute is read: every level, Kanal and SekundenGemessen stay
    // 0.
    aBis = std::min(aBis, MinutesPerDay - 1);
    for (int c = 0; c < 2; ++c) {
        float lmax = 0.0f;
        float lpeak = 0.0f;
        uint32_t secondCount = 0;
        double energie = 0.0;
        uint8_t channelIndex = 0;
        for (int m = aVon; m <= aBis; ++m) {
            const TMwMinute& minute = Minute(m);
            const Kanalwert& kw = minute.Kanalwerte[c];
            // Words are hundredths of a dB; the maximum also runs over minutes without measured
            // seconds.
            lmax = std::max(lmax, float(kw.Lmax) / 100.0f);
            lpeak = std::max(lpeak, float(kw.Lpeak) / 100.0f);
            const uint8_t s = minute.SekundenGemessen;
            secondCount += s;
            if (s > 0) {
                // Energy is weighted by measured seconds. Example: 60 s at word 6000 (6·10^7) plus
                // 30 s at word 7000 (3·10^8) give 3.6·10^8 / 90 = 4·10^6, so 66.0 dB.
                energie += double(s) * energieAusWort(kw.Leq);
                // The channel takes the first measured minute's filter and becomes '?' as soon as
                // a later minute differs.
                if (channelIndex == 0)
                    channelIndex = kw.Filter;
                else if (channelIndex != kw.Filter)
                    channelIndex = '?';
            }
        }
        r.Lmax[c] = lmax;
        r.Lpeak[c] = lpeak;
        r.Kanal[c] = channelIndex;
        r.SekundenGemessen = secondCount;
        r.Leq[c] = secondCount > 0 ? float(10.0 * std::log10(energie / double(secondCount))) : 0.0f;
    }
    return r;
}

TMWStatRecord TMwTag::GetWerteBereich(TDateTime aVon, TDateTime aBis) const
{
    return GetWerteBereich(TimeToMinute(aVon), TimeToMinute(aBis));
}

// --- upkeep -----

void TMwTag::IndizesGlattziehen()
{
    for (int k = FirstIndex; k <= LastIndex; ++k)
        HalbeStunde(k).Index.assign(QByteArray("\r\n#") + QByteArray::number(k));
}

void TMwTag::Clear()
{
    // Starts at 0, so the previous day's half-hours at negative indexes and every index text
    // survive.
    for (int k = 0; k <= LastIndex; ++k) {
        TMwHalbeStunde& hs = HalbeStunde(k);
        for (int c = 0; c < 2; ++c) {
            hs.Leq[c] = 0;
            hs.Lmax[c] = 0;
            hs.Lpeak[c] = 0;
            hs.Leq30[c] = 0;
            hs.Leq120[c] = 0;
            hs.Kanal[c] = 0;
        }
        hs.Zeit = 0;
        hs.SekundenGemessen = 0;
        for (TMwMinute& minute : hs.Minuten) {
            minute.Zeit = 0;
            minute.SekundenGemessen = 0;
            for (Kanalwert& kw : minute.Kanalwerte) {
                // FullScaleK keeps its value.
                kw.Leq = 0;
                kw.Lmax = 0;
                kw.Lpeak = 0;
                kw.Filter = 0;
                kw.Kal = 0;
                kw.Clip = 0;
            }
        }
    }
}

void TMwTag::NeuerTag()
{
    // Half-hours 45…47 move to −3…−1, so RecalcLeq120 for the new day's first half-hours still
    // finds three predecessors.
    for (int k = 45; k <= 47; ++k)
        std::memcpy(&HalbeStunde(k - 48), &HalbeStunde(k), sizeof(TMwHalbeStunde));
    Clear();
    // Restores the texts the copy overwrote, since the moved records still carried "#45" … "#47".
    IndizesGlattziehen();
}

uint16_t TMwTag::dbToWord(long double centiDb)
{
    if (std::isnan(centiDb))
        return 0;
    // Rounds in the current rounding mode; negative levels end as 0 and the result is capped at
    // 65535.
    const long double r = std::nearbyint(centiDb);
    if (r <= 0.0L)
        return 0;
    if (r >= 65535.0L)
        return 65535;
    return uint16_t(r);
}

TDateTime TMwTag::halfHourStart(TDateTime t)
{
    if (!std::isfinite(t))
        return t;
    // On the continuous millisecond scale, so days before 1899-12-30 keep their odd encoding too.
    const int64_t ms = DateTimeToLinearMs(t);
    // % truncates toward zero, so for a negative ms one more half-hour is subtracted to round
    // down; ms = −1 gives −1800000.
    int64_t start = ms - ms % MsPerHalfHour;
    if (ms < 0 && ms % MsPerHalfHour != 0)
        start -= MsPerHalfHour;
    return LinearMsToDateTime(start);
}

void TMwTag::RecalcHS(int AIndex)
{
    if (AIndex < 0 || AIndex > LastIndex)
        return;
    TMwHalbeStunde& hs = HalbeStunde(AIndex);
    uint8_t filter = ' '; // not reset between the channels
    uint32_t secondsSum = 0;
    for (int c = 0; c < 2; ++c) {
        // The seconds count does not depend on the channel, so both passes write the same
        // SekundenGemessen.
        secondsSum = 0;
        long double energie = 0.0L;
        uint16_t lmax = 0;
        uint16_t lpeak = 0;
        TDateTime lastTime = 0;
        for (const TMwMinute& minute : hs.Minuten) {
            const uint8_t s = minute.SekundenGemessen;
            if (s == 0)
                continue;
            const Kanalwert& kw = minute.Kanalwerte[c];
            secondsSum += s;
            energie += static_cast<long double>(s) * energieAusWortExtended(kw.Leq);
            // Packed fields are read by value; a reference to them would be misaligned.
            lmax = std::max<uint16_t>(lmax, uint16_t(kw.Lmax));
            lpeak = std::max<uint16_t>(lpeak, uint16_t(kw.Lpeak));
            filter = kw.Filter;
            lastTime = minute.Zeit;
        }
        hs.SekundenGemessen = uint16_t(secondsSum);
        if (energie == 0.0L) {
            hs.Leq[c] = 0;
            hs.Leq30[c] = 0;
        } else {
            // Example: 900 s at 80 dB gives energy 9·10^10; Leq = 10·lg(10^8) = 80.00 dB, word
            // 8000, while Leq30 = 10·lg(5·10^7) = 76.99 dB, word 7699.
            hs.Leq[c] = dbToWord(1000.0L * std::log10(energie / static_cast<long double>(secondsSum)));
            // Below 1800 energy units the spread value would be negative; it stays at 0 dB.
            hs.Leq30[c] = dbToWord(1000.0L * std::log10(energie / 1800.0L));
        }
        hs.Lmax[c] = lmax;
        hs.Lpeak[c] = lpeak;
        hs.Kanal[c] = filter;
        // The half-hour's time is the start of the half-hour holding its last measured minute.
        if (secondsSum > 0)
            hs.Zeit = halfHourStart(lastTime);
    }
    // Leq120 is recomputed only when at least one minute counted.
    if (secondsSum > 0)
        RecalcLeq120(AIndex);
}

void TMwTag::RecalcLeq120(int AIndex)
{
    if (AIndex < 0 || AIndex > LastIndex)
        return;
    for (int c = 0; c < 2; ++c) {
        long double total = 0.0L;
        // For index 0…2 this reaches −3…−1; a word of 0 still adds energy 1. Example: four
        // half-hours at word 8000 give 4·10^8 / 4, so word 8000 again.
        for (int k = AIndex - 3; k <= AIndex; ++k)
            total += energieAusWortExtended(HalbeStunde(k).Leq30[c]);
        HalbeStunde(AIndex).Leq120[c] = dbToWord(1000.0L * std::log10(total / 4.0L));
    }
}

// --- raw record -----

QByteArray TMwTag::toBytes() const
{
    // The whole record as a raw byte image.
    return QByteArray(reinterpret_cast<const char*>(&Werte), sizeof(Werte));
}

bool TMwTag::fromBytes(const QByteArray& bytes)
{
    // Any other length is rejected and Werte stays unchanged.
    if (bytes.size() != RecordSize)
        return false;
    std::memcpy(&Werte, bytes.constData(), sizeof(Werte));
    return true;
}
