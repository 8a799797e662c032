/*
 * Exercises TMwTag, a day of sound level readings held as one raw record: a 22-byte header
 * followed by 51 half-hour blocks indexed -3 to 47, each holding 30 one-minute records. The tests
 * pin the byte layout, the mapping of times to minute and half-hour indices relative to a day
 * boundary given as a fraction of a day, and the checksummed 974-byte network form of a half-hour.
 * They also cover clearing and rolling over to a new day, energy-mean statistics over minute
 * ranges and the rebuilding of half-hour values from minutes. Levels are stored as words in
 * hundredths of a decibel, so 8000 means 80 dB.
 */
#include "core/MwTag.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

// TMwTag holds 49 KB; keep test instances on the heap so sanitizer builds keep small stacks.
namespace {

// Builds a zeroed day on the heap and sets its day boundary; 0.5 puts the start of the day at
// noon.
std::unique_ptr<TMwTag> makeDay(double boundary = 0.5)
{
    auto tag = std::make_unique<TMwTag>();
    tag->SetTaggrenze(boundary);
    return tag;
}

// Zeroes the whole minute first so every byte not set here is 0. It then gives both channels a
// level with maxima 5 dB and 20 dB above it. A second count of 0 marks the minute as unmeasured.
TMwMinute minute(uint8_t secondCount, uint16_t leq0, uint16_t leq1, uint8_t filter0 = 'A', uint8_t filter1 = 'C')
{
    TMwMinute m;
    std::memset(&m, 0, sizeof(m));
    m.SekundenGemessen = secondCount;
    m.Kanalwerte[0].Leq = leq0;
    m.Kanalwerte[0].Lmax = uint16_t(leq0 + 500);
    m.Kanalwerte[0].Lpeak = uint16_t(leq0 + 2000);
    m.Kanalwerte[0].Filter = filter0;
    m.Kanalwerte[1].Leq = leq1;
    m.Kanalwerte[1].Lmax = uint16_t(leq1 + 500);
    m.Kanalwerte[1].Lpeak = uint16_t(leq1 + 2000);
    m.Kanalwerte[1].Filter = filter1;
    return m;
}

// Index text of half-hour k as stored at the front of each block, for example CR LF followed by
// "#-3" or "#47".
QByteArray indexText(int k)
{
    return QByteArray("\r\n#") + QByteArray::number(k);
}

// Reads a little-endian 16-bit word at off, the byte order the record uses for its words.
uint16_t le16(const QByteArray& b, int off)
{
    return uint16_t(uint8_t(b[off]) | (uint8_t(b[off + 1]) << 8));
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Layout and creation

TEST(MwTagLayout, FieldsLandAtTheirByteOffsetsInTheRawRecord)
{
    auto tag = makeDay(0.375);
    tag->Werte.HardwareTyp = htEinkanal;
    tag->Werte.JemalsGestartet = 1;
    TMwHalbeStunde& hs = tag->HalbeStunde(5);
    hs.Zeit = 45444.5;
    hs.Leq[1] = 0x1234;
    hs.Leq120[0] = 0xBEEF;
    hs.Kanal[1] = 'C';
    hs.SekundenGemessen = 1800;
    hs.Minuten[29].Kanalwerte[1].FullScaleK = 0xA1B2;
    hs.Minuten[29].SekundenGemessen = 60;

    const QByteArray b = tag->toBytes();
    // 22 header bytes plus 51 blocks of 970 bytes.
    ASSERT_EQ(b.size(), 49492);
    // Byte 0 is the length of the header text in bytes 1 to 14. The boundary follows as a
    // single-precision float at 16, then HardwareTyp and JemalsGestartet at 20 and 21.
    EXPECT_EQ(uint8_t(b[0]), 14);
    EXPECT_EQ(b.mid(1, 14), QByteArray("TMwTag Ver 1.0"));
    float g;
    std::memcpy(&g, b.constData() + 16, 4);
    EXPECT_EQ(g, 0.375f);
    EXPECT_EQ(uint8_t(b[20]), 1);
    EXPECT_EQ(uint8_t(b[21]), 1);

    const int base = 22 + 970 * (5 + 3); // half-hour k at 22 + 970 (k + 3)
    // Block 5 starts at 22 + 970 * 8 = 7782. Its index field begins with the length byte 4 for the
    // four characters CR, LF, '#', '5'.
    EXPECT_EQ(b.mid(base + 1, 4), indexText(5));
    EXPECT_EQ(uint8_t(b[base]), 4);
    double timeValue;
    // The time is a double at offset 8, and the level words start at 16, so Leq[1] sits at 18.
    std::memcpy(&timeValue, b.constData() + base + 8, 8);
    EXPECT_EQ(timeValue, 45444.5);
    EXPECT_EQ(le16(b, base + 18), 0x1234);
    EXPECT_EQ(le16(b, base + 32), 0xBEEF);
    // Kanal[1] is byte 967 and SekundenGemessen the word at 968, closing the 970-byte block.
    EXPECT_EQ(uint8_t(b[base + 967]), 'C');
    EXPECT_EQ(le16(b, base + 968), 1800);
    // Minutes start at offset 36 and take 31 bytes each: an 8-byte time, two 11-byte channel
    // values and a seconds byte at 30. FullScaleK lies 6 bytes into channel 1, which begins at 19.
    const int minute29 = base + 36 + 29 * 31;
    EXPECT_EQ(le16(b, minute29 + 8 + 11 + 6), 0xA1B2);
    EXPECT_EQ(uint8_t(b[minute29 + 30]), 60);
}

TEST(MwTagCreate, StartsZeroWithHeaderAndIndexTexts)
{
    // A fresh day has the header text, boundary 0 and htZweikanal, and each block is all zero
    // except for its index text.
    auto tag = std::make_unique<TMwTag>();
    EXPECT_EQ(tag->Werte.StartString.toString(), QStringLiteral("TMwTag Ver 1.0"));
    EXPECT_EQ(+tag->Werte.FTagGrenze, 0.0f);
    EXPECT_EQ(+tag->Werte.HardwareTyp, htZweikanal);
    EXPECT_EQ(+tag->Werte.JemalsGestartet, 0);
    for (int k = -3; k <= 47; ++k) {
        const TMwHalbeStunde& hs = tag->HalbeStunde(k);
        EXPECT_EQ(hs.Index.bytes(), indexText(k)) << k;
        TMwHalbeStunde leer;
        std::memset(&leer, 0, sizeof(leer));
        leer.Index = hs.Index;
        EXPECT_EQ(std::memcmp(&leer, &hs, sizeof(leer)), 0) << k;
    }
}

TEST(MwTagCreate, ShortStringAssignStopsAtCapacity)
{
    TShortString<7> s;
    std::memset(&s, 'x', sizeof(s));
    // With capacity 7, the 9-character text is cut to its first 7 characters and Length is set to
    // 7.
    s.assign("\r\n#-12345");
    EXPECT_EQ(+s.Length, 7);
    EXPECT_EQ(s.bytes(), QByteArray("\r\n#-123"));
    s.Length = 200; // a damaged length from a file never reads past the array
    EXPECT_EQ(s.bytes().size(), 7);
}

// ---------------------------------------------------------------------------------------------------------------
// Day boundary and index arithmetic

TEST(MwTagTaggrenze, AcceptsZeroToOneAndIgnoresEverythingElse)
{
    auto tag = makeDay(0.5);
    // Values below 0, above 1 or NaN leave the stored boundary as it was; 0 and 1 themselves are
    // taken.
    tag->SetTaggrenze(-1);
    EXPECT_EQ(tag->Taggrenze(), 0.5f);
    tag->SetTaggrenze(1.0001);
    EXPECT_EQ(tag->Taggrenze(), 0.5f);
    tag->SetTaggrenze(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(tag->Taggrenze(), 0.5f);
    tag->SetTaggrenze(0.0);
    EXPECT_EQ(tag->Taggrenze(), 0.0f);
    tag->SetTaggrenze(1.0);
    EXPECT_EQ(tag->Taggrenze(), 1.0f);
    // A boundary of 1 is the same clock time as 0.
    EXPECT_EQ(tag->TimeToMinute(EncodeDateTime(2024, 6, 1, 0, 0, 0, 0)), 0);
    EXPECT_EQ(tag->TimeToMinute(EncodeDateTime(2024, 6, 1, 23, 59, 59, 999)), 1439);
}

struct TimeCase
{
    double boundary;
    int h, m, s, ms;
    int minute;
    int halfHour;
};

class MwTagTimeIndex : public ::testing::TestWithParam<TimeCase>
{
};

TEST_P(MwTagTimeIndex, NamesTheMinuteAndHalfHourContainingTheTime)
{
    const TimeCase f = GetParam();
    auto tag = makeDay(f.boundary);
    const TDateTime t = EncodeDateTime(2024, 6, 1, f.h, f.m, f.s, f.ms);
    // Each case names the minute counted from the day boundary and the half-hour that contains it.
    EXPECT_EQ(tag->TimeToMinute(t), f.minute);
    EXPECT_EQ(tag->TimeToHSIndex(t), f.halfHour);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MwTagTimeIndex,
    ::testing::Values(TimeCase{0.5, 11, 59, 30, 0, 1439, 47}, TimeCase{0.5, 12, 0, 30, 0, 0, 0},
                      TimeCase{0.5, 12, 0, 0, 0, 0, 0}, TimeCase{0.5, 11, 59, 59, 999, 1439, 47},
                      TimeCase{0.5, 0, 0, 0, 0, 720, 24}, TimeCase{0.0, 0, 29, 59, 0, 29, 0},
                      TimeCase{0.0, 0, 30, 1, 0, 30, 1}, TimeCase{0.0, 23, 59, 59, 999, 1439, 47},
                      TimeCase{0.25, 5, 59, 59, 999, 1439, 47}, TimeCase{0.25, 6, 0, 0, 0, 0, 0},
                      TimeCase{0.375, 8, 59, 59, 999, 1439, 47}, TimeCase{0.375, 9, 0, 0, 0, 0, 0},
                      TimeCase{0.375, 10, 30, 0, 0, 90, 3}));

TEST(MwTagTimeIndexEdgeCases, InvalidTimesMapToTheDayBoundaryInsteadOfFailing)
{
    auto tag = makeDay(0.0);
    // NaN and infinite times give index 0 rather than an error or an index outside the day.
    EXPECT_EQ(tag->TimeToMinute(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(tag->TimeToHSIndex(std::numeric_limits<double>::infinity()), 0);
}

TEST(MwTagTimeIndexEdgeCases, BoundaryStoredAsSingleKeepsItsClockTime)
{
    // 0.3 as a single is 07:12:00.001; the day must still begin at 07:12:00.000.
    auto tag = makeDay(0.3);
    EXPECT_EQ(tag->TimeToMinute(EncodeDateTime(2024, 6, 1, 7, 12, 0, 0)), 0);
    EXPECT_EQ(tag->TimeToMinute(EncodeDateTime(2024, 6, 1, 7, 11, 59, 999)), 1439);
    EXPECT_EQ(TimeOfDayMs(tag->MinuteToTime(0)), (7 * 60 + 12) * 60000);
}

TEST(MwTagTimeIndexEdgeCases, ForeignBoundaryInTheRecordCountsAsMidnight)
{
    auto tag = makeDay(0.0);
    tag->Werte.FTagGrenze = std::numeric_limits<float>::quiet_NaN(); // as read from a damaged file
    // With a NaN boundary 00:01 is minute 1, and with 7.0 the time 00:30 opens half-hour 1, both
    // as if the day began at midnight.
    EXPECT_EQ(tag->TimeToMinute(EncodeDateTime(2024, 6, 1, 0, 1, 0, 0)), 1);
    tag->Werte.FTagGrenze = 7.0f;
    EXPECT_EQ(tag->TimeToHSIndex(EncodeDateTime(2024, 6, 1, 0, 30, 0, 0)), 1);
}

// Every minute and half-hour of the day, for each day boundary of the operating modes: the exact start of
// the interval (built from a calendar date and a clock time, and by adding fractions of a day) and one
// millisecond before it. The Get/Set pairs must land on the same slot the index functions name.
class MwTagDaySweep : public ::testing::TestWithParam<double>
{
};

TEST_P(MwTagDaySweep, EveryMinuteAndHalfHourOfTheDay)
{
    const double g = GetParam();
    auto tag = makeDay(g);
    const TDateTime datum = EncodeDate(2024, 3, 30);
    // The boundary in whole minutes: 0.375 gives 540, which is 09:00.
    const int boundaryMinutes = int(std::lround(g * 1440));
    int errorMessage = 0;

    for (int m = 0; m < 1440; ++m) {
        const int manualClock = boundaryMinutes + m; // minutes since midnight of `datum`, may pass into the next day
        // The interval start is built three ways, because calendar encoding, a sum of fractions
        // and a product can differ in the last bits. For g 0.375 and m 1000 the clock reads 1540,
        // which is 01:40 on the next day.
        const TDateTime ausKalender = datum + (manualClock / 1440) + EncodeTime((manualClock % 1440) / 60, manualClock % 60, 0, 0);
        const TDateTime ausBruch = datum + g + m / 1440.0;
        const TDateTime ausProdukt = datum + g + m * (1.0 / 1440.0);
        const int u = manualClock - 1 + 1440; // the minute before, counted from the previous midnight
        // For clock 1540 the minute before is 1539, so u is 2979: datum - 1 + 2 days plus
        // 01:39:59.999.
        const TDateTime davorKalender = datum - 1 + (u / 1440) + EncodeTime(u % 1440 / 60, u % 60, 59, 999);
        const TDateTime davorBruch = datum + g + m / 1440.0 - 1.0 / 86400000.0;
        // The index just before minute 0 wraps to 1439.
        const int vorher = (m + 1439) % 1440;

        for (TDateTime t : {ausKalender, ausBruch, ausProdukt}) {
            if (tag->TimeToMinute(t) != m || tag->TimeToHSIndex(t) != m / 30) {
                ADD_FAILURE() << "g " << g << " minute " << m << " t " << t << " gives "
                              << tag->TimeToMinute(t) << " / " << tag->TimeToHSIndex(t);
                ++errorMessage;
            }
        }
        for (TDateTime t : {davorKalender, davorBruch}) {
            if (tag->TimeToMinute(t) != vorher || tag->TimeToHSIndex(t) != vorher / 30) {
                ADD_FAILURE() << "g " << g << " 1 ms before minute " << m << " gives "
                              << tag->TimeToMinute(t);
                ++errorMessage;
            }
        }
        EXPECT_EQ(TimeOfDayMs(tag->MinuteToTime(m)), (manualClock % 1440) * 60000) << "g " << g << " m " << m;

        // Set by one time, read back by the index and by the other times.
        TMwMinute currentValue = minute(60, uint16_t(m + 1), uint16_t(2000 + m));
        currentValue.Zeit = ausKalender;
        // The minute is stored by one time and read back by index, by the other two times and
        // through its half-hour block, so every path must name slot m / 30, m % 30.
        tag->SetMinute(ausBruch, currentValue);
        EXPECT_EQ(+tag->GetMinute(m).Kanalwerte[0].Leq, m + 1);
        EXPECT_EQ(+tag->GetMinute(ausKalender).Kanalwerte[1].Leq, 2000 + m);
        EXPECT_EQ(+tag->GetMinute(ausProdukt).Zeit, ausKalender);
        EXPECT_EQ(+tag->HalbeStunde(m / 30).Minuten[m % 30].Kanalwerte[0].Leq, m + 1);
        // The sweep stops once more than 20 mismatches were found, to keep the output short.
        if (errorMessage > 20)
            FAIL() << "too many failures";
    }

    for (int k = 0; k < 48; ++k) {
        const int manualClock = boundaryMinutes + 30 * k;
        const TDateTime ausKalender = datum + (manualClock / 1440) + EncodeTime((manualClock % 1440) / 60, manualClock % 60, 0, 0);
        const TDateTime ausBruch = datum + g + k / 48.0;
        // One millisecond before half-hour k falls in the previous one, and before half-hour 0 it
        // wraps to 47.
        const TDateTime davor = datum + g + k / 48.0 - 1.0 / 86400000.0;
        EXPECT_EQ(tag->TimeToHSIndex(ausKalender), k) << "g " << g;
        EXPECT_EQ(tag->TimeToHSIndex(ausBruch), k) << "g " << g;
        EXPECT_EQ(tag->TimeToHSIndex(davor), (k + 47) % 48) << "g " << g;

        TMwHalbeStunde hs = tag->GetHalbeStunde(ausKalender);
        hs.Leq30[0] = uint16_t(7000 + k);
        // The block is read by the calendar time and written back by the fraction time; adding 1
        // ms to davor must return to the same block.
        tag->SetHalbeStunde(ausBruch, hs);
        EXPECT_EQ(+tag->HalbeStunde(k).Leq30[0], 7000 + k) << "g " << g;
        EXPECT_EQ(+tag->GetHalbeStunde(davor + 1.0 / 86400000.0).Leq30[0], 7000 + k) << "g " << g;
        // Its minutes were the ones set above by minute time.
        EXPECT_EQ(+tag->GetHalbeStunde(ausBruch).Minuten[0].Kanalwerte[0].Leq, 30 * k + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Taggrenzen, MwTagDaySweep, ::testing::Values(0.0, 0.25, 0.375, 0.5));

// ---------------------------------------------------------------------------------------------------------------
// Network half-hours

TEST(MwTagVersand, ChecksumOfAnEmptyHalfHourOfIndexMinus3Is159)
{
    TMwHalbeStunde hs;
    std::memset(&hs, 0, sizeof(hs));
    hs.Index.assign(indexText(-3));
    // The sum runs over all 970 bytes, and only the index field is non-zero: length 5 + CR 13 + LF
    // 10 + '#' 35 + '-' 45 + '3' 51 = 159.
    EXPECT_EQ(TMwTag::GetCheckSum(hs), 159);

    auto tag = std::make_unique<TMwTag>();
    TMwHalbeStundeVersand dataRecord;
    ASSERT_TRUE(tag->GetHalbeStundeVersand(-3, dataRecord));
    EXPECT_EQ(+dataRecord.CheckSum, 159);
    ASSERT_TRUE(tag->GetHalbeStundeVersand(47, dataRecord));
    EXPECT_EQ(+dataRecord.CheckSum, 170); // 5 + CR 13 + LF 10 + '#' 35 + '4' 52 + '7' 55
}

TEST(MwTagVersand, ChecksumCountsEveryByteAsUnsigned)
{
    TMwHalbeStunde hs;
    std::memset(&hs, 0xFF, sizeof(hs));
    // Each byte adds its unsigned value, so 970 bytes of 0xFF give 247350 rather than a negative
    // sum.
    EXPECT_EQ(TMwTag::GetCheckSum(hs), 970 * 255);
}

TEST(MwTagVersand, RejectsIndicesOutsideTheDay)
{
    auto tag = std::make_unique<TMwTag>();
    TMwHalbeStundeVersand dataRecord;
    std::memset(&dataRecord, 0x5A, sizeof(dataRecord));
    // Indices outside -3..47 return false and leave the output record as it was.
    EXPECT_FALSE(tag->GetHalbeStundeVersand(-4, dataRecord));
    EXPECT_FALSE(tag->GetHalbeStundeVersand(48, dataRecord));
    EXPECT_EQ(+dataRecord.CheckSum, 0x5A5A5A5A);
    // The byte form is empty for a bad index, and otherwise 974 bytes: the 970-byte block plus a
    // 4-byte checksum.
    EXPECT_TRUE(tag->halbeStundeVersandBytes(48).isEmpty());
    EXPECT_EQ(tag->halbeStundeVersandBytes(0).size(), 974);
}

struct IndexCase
{
    const char* text;
    bool ok;
    int index; // expected index; 999 = untouched
};

class MwTagIndexErmitteln : public ::testing::TestWithParam<IndexCase>
{
};

TEST_P(MwTagIndexErmitteln, ParsesHashAndInteger)
{
    const IndexCase f = GetParam();
    int index = 999;
    // Parsing needs a leading '#'; without it the index is never written.
    EXPECT_EQ(TMwTag::IndexErmitteln(QString::fromLatin1(f.text), index), f.ok) << f.text;
    EXPECT_EQ(index, f.index) << f.text;
}

INSTANTIATE_TEST_SUITE_P(Cases, MwTagIndexErmitteln,
                         ::testing::Values(IndexCase{"#-3", true, -3}, IndexCase{"#47", true, 47},
                                           IndexCase{"#0", true, 0}, IndexCase{"#48", false, 48},
                                           IndexCase{"#-4", false, -4}, IndexCase{"#a", false, -100},
                                           IndexCase{"#", false, -100}, IndexCase{"#4x", false, -100},
                                           IndexCase{"#99999999999", false, -100},
                                           IndexCase{"47", false, 999}, IndexCase{"", false, 999},
                                           IndexCase{"\r\n#5", false, 999}));

TEST(MwTagVersand, HalfHourTravelsFromServerRecordToViewerRecord)
{
    auto server = makeDay(0.5);
    TMwHalbeStunde& hs = server->HalbeStunde(-2);
    hs.Zeit = 45443.9375;
    hs.Leq[0] = 8712;
    hs.SekundenGemessen = 1800;
    hs.Minuten[3] = minute(60, 8000, 9000);

    // Half-hour -2 in its network byte form, as a server would send it.
    const QByteArray bytes = server->halbeStundeVersandBytes(-2);
    ASSERT_EQ(bytes.size(), 974);

    auto viewer = makeDay(0.5);
    int k = 999;
    // The receiver reports the index where it placed the record.
    ASSERT_TRUE(viewer->applyHalbeStundeVersandBytes(bytes, &k));
    EXPECT_EQ(k, -2);
    // All 970 bytes of the block arrive unchanged.
    EXPECT_EQ(std::memcmp(&viewer->HalbeStunde(-2), &server->HalbeStunde(-2), 970), 0);
}

TEST(MwTagVersand, RecordIsPlacedByItsOwnIndexText)
{
    auto server = std::make_unique<TMwTag>();
    server->HalbeStunde(7).Leq[1] = 4321;
    TMwHalbeStundeVersand dataRecord;
    ASSERT_TRUE(server->GetHalbeStundeVersand(7, dataRecord));

    auto viewer = std::make_unique<TMwTag>();
    int k = 999;
    // The record is placed at 7 by its own index text, and the neighbouring block 6 stays
    // untouched.
    ASSERT_TRUE(viewer->applyHalbeStundeVersand(dataRecord, &k));
    EXPECT_EQ(k, 7);
    EXPECT_EQ(+viewer->HalbeStunde(7).Leq[1], 4321);
    EXPECT_EQ(+viewer->HalbeStunde(6).Leq[1], 0);
}

TEST(MwTagVersand, RecordWithWrongChecksumOrIndexIsDropped)
{
    auto server = std::make_unique<TMwTag>();
    server->HalbeStunde(10).Leq[0] = 5555;
    TMwHalbeStundeVersand gut;
    ASSERT_TRUE(server->GetHalbeStundeVersand(10, gut));

    auto viewer = std::make_unique<TMwTag>();
    const QByteArray vorher = viewer->toBytes();

    TMwHalbeStundeVersand wrongChecksum = gut;
    wrongChecksum.HalbeStunde.Leq[0] = 5556;
    // A changed level without a new checksum is refused.
    EXPECT_FALSE(viewer->applyHalbeStundeVersand(wrongChecksum));

    TMwHalbeStundeVersand wrongIndex = gut;
    wrongIndex.HalbeStunde.Index.assign(indexText(48));
    // The checksum is made to match, but index 48 lies outside the day, so the record is still
    // refused.
    wrongIndex.CheckSum = TMwTag::GetCheckSum(wrongIndex);
    EXPECT_FALSE(viewer->applyHalbeStundeVersand(wrongIndex));

    TMwHalbeStundeVersand ohneIndex = gut;
    // An index text with no number after '#' is refused even with a correct checksum.
    ohneIndex.HalbeStunde.Index.assign("\r\n#");
    ohneIndex.CheckSum = TMwTag::GetCheckSum(ohneIndex);
    EXPECT_FALSE(viewer->applyHalbeStundeVersand(ohneIndex));

    QByteArray kurz = server->halbeStundeVersandBytes(10);
    // One byte short of 974 is refused.
    kurz.chop(1);
    EXPECT_FALSE(viewer->applyHalbeStundeVersandBytes(kurz));

    // None of the refused records changed a single byte of the receiver's day.
    EXPECT_EQ(viewer->toBytes(), vorher);
}

// ---------------------------------------------------------------------------------------------------------------
// Clear and NeuerTag

namespace {
void fillIn(TMwTag& tag, uint32_t seed)
{
    std::mt19937 rng(seed);
    // Fills every half-hour block, index fields included, with seeded random bytes so the tests
    // compare against arbitrary content; IndizesGlattziehen then runs on the filled record.
    auto* p = reinterpret_cast<unsigned char*>(&tag.Werte.HalbeStunden);
    for (size_t i = 0; i < sizeof(tag.Werte.HalbeStunden); ++i)
        p[i] = uint8_t(rng());
    tag.IndizesGlattziehen();
}
} // namespace

TEST(MwTagClear, ZeroesTheDayButKeepsFullScaleIndexTextsHeaderAndPreviousDay)
{
    auto tag = makeDay(0.25);
    fillIn(*tag, 1);
    tag->Werte.JemalsGestartet = 1;
    tag->Werte.HardwareTyp = htEinkanal;
    // A full copy of the day before Clear, for byte-by-byte comparison.
    auto vorher = std::make_unique<TMwTag>(*tag);

    tag->Clear();

    // The 22-byte header survives Clear, including the boundary, hardware type and started flag.
    EXPECT_EQ(std::memcmp(&tag->Werte, &vorher->Werte, 22), 0); // header
    // The previous day's blocks -3 to -1 survive byte for byte.
    for (int k = -3; k <= -1; ++k)
        EXPECT_EQ(std::memcmp(&tag->HalbeStunde(k), &vorher->HalbeStunde(k), 970), 0) << k;
    for (int k = 0; k <= 47; ++k) {
        const TMwHalbeStunde& hs = tag->HalbeStunde(k);
        const TMwHalbeStunde& alt = vorher->HalbeStunde(k);
        // The index field is the first 8 bytes of a block: a length byte and up to 7 characters.
        EXPECT_EQ(std::memcmp(&hs.Index, &alt.Index, 8), 0);
        EXPECT_EQ(+hs.Zeit, 0.0);
        EXPECT_EQ(+hs.SekundenGemessen, 0);
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(+hs.Leq[c] | hs.Lmax[c] | hs.Lpeak[c] | hs.Leq30[c] | hs.Leq120[c] | hs.Kanal[c], 0);
        }
        for (int i = 0; i < 30; ++i) {
            const TMwMinute& m = hs.Minuten[i];
            EXPECT_EQ(+m.Zeit, 0.0);
            EXPECT_EQ(+m.SekundenGemessen, 0);
            for (int c = 0; c < 2; ++c) {
                const Kanalwert& kw = m.Kanalwerte[c];
                EXPECT_EQ(+kw.Leq | kw.Lmax | kw.Lpeak | kw.Filter | kw.Kal | kw.Clip, 0);
                // FullScaleK is the only minute field that Clear keeps.
                EXPECT_EQ(+kw.FullScaleK, +alt.Minuten[i].Kanalwerte[c].FullScaleK);
            }
        }
    }
}

TEST(MwTagNeuerTag, LastThreeHalfHoursBecomeThePreviousDay)
{
    auto tag = makeDay(0.5);
    fillIn(*tag, 2);
    tag->Werte.JemalsGestartet = 1;
    auto vorher = std::make_unique<TMwTag>(*tag);

    tag->NeuerTag();

    for (int k = -3; k <= -1; ++k) {
        const TMwHalbeStunde& neu = tag->HalbeStunde(k);
        // After NeuerTag block k holds what block k + 48 held, so blocks 45 to 47 become -3 to -1.
        const TMwHalbeStunde& alt = vorher->HalbeStunde(k + 48);
        EXPECT_EQ(neu.Index.bytes(), indexText(k));
        // The comparison starts at byte 8, because each moved block takes the index text of its
        // new place.
        EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&neu) + 8,
                              reinterpret_cast<const char*>(&alt) + 8, 970 - 8),
                  0)
            << k;
    }
    // The new day's blocks are cleared but keep their index texts, and the started flag and the
    // boundary carry over.
    EXPECT_EQ(+tag->HalbeStunde(47).SekundenGemessen, 0);
    EXPECT_EQ(+tag->HalbeStunde(47).Minuten[29].Kanalwerte[0].Leq, 0);
    EXPECT_EQ(tag->HalbeStunde(47).Index.bytes(), indexText(47));
    EXPECT_EQ(+tag->HalbeStunde(0).Zeit, 0.0);
    EXPECT_EQ(+tag->Werte.JemalsGestartet, 1);
    EXPECT_EQ(tag->Taggrenze(), 0.5f);
}

// ---------------------------------------------------------------------------------------------------------------
// Range statistics

TEST(MwTagWerteBereich, EnergyMeanWeightedBySecondsAndMaxima)
{
    auto tag = makeDay(0.0);
    tag->Minute(100) = minute(60, 8000, 8500);
    tag->Minute(101) = minute(30, 9000, 9500);
    tag->Minute(102) = minute(0, 12000, 12000); // no data: its Leq does not count, its maxima do
    // Minute 102 has 0 seconds, so its Leq is left out, but its Lmax of 125 dB and its Lpeak of
    // 140 dB count.
    const TMWStatRecord r = tag->GetWerteBereich(100, 102);
    // Energy mean weighted by seconds: 60 s at 80 dB and 30 s at 90 dB give 10 lg(3.6e10 / 90) =
    // 10 lg 4e8, about 86.02 dB. The result is a float in dB, not hundredths.
    EXPECT_NEAR(+r.Leq[0], 10 * std::log10((60 * 1e8 + 30 * 1e9) / 90), 1e-4);
    EXPECT_NEAR(+r.Leq[1], 10 * std::log10((60 * std::pow(10, 8.5) + 30 * std::pow(10, 9.5)) / 90), 1e-4);
    EXPECT_FLOAT_EQ(+r.Lmax[0], 125.0f);
    EXPECT_FLOAT_EQ(+r.Lpeak[1], 140.0f);
    // Only measured seconds are counted: 60 + 30 + 0.
    EXPECT_EQ(+r.SekundenGemessen, 90u);
    EXPECT_EQ(+r.Kanal[0], 'A');
    EXPECT_EQ(+r.Kanal[1], 'C');
}

TEST(MwTagWerteBereich, MixedFiltersGiveQuestionMarkAndUnmeasuredFiltersAreIgnored)
{
    auto tag = makeDay(0.0);
    tag->Minute(10) = minute(60, 8000, 8000, 'A', 'C');
    tag->Minute(11) = minute(0, 8000, 8000, 'C', 'A'); // not measured
    tag->Minute(12) = minute(60, 8000, 8000, 'C', 'C');
    tag->Minute(13) = minute(60, 8000, 8000, 'A', 'C');
    TMWStatRecord r = tag->GetWerteBereich(10, 13);
    // Minutes 10, 12 and 13 are measured with A, C and A on channel 0, so that channel turns '?'.
    // Channel 1 stays C throughout.
    EXPECT_EQ(+r.Kanal[0], '?');
    EXPECT_EQ(+r.Kanal[1], 'C');
    // Over 10..11 only minute 10 is measured, so the swapped filters of the unmeasured minute 11
    // do not mix in.
    r = tag->GetWerteBereich(10, 11);
    EXPECT_EQ(+r.Kanal[0], 'A');
    EXPECT_EQ(+r.Kanal[1], 'C');
}

TEST(MwTagWerteBereich, EmptyAndUnmeasuredRangesGiveZeros)
{
    auto tag = makeDay(0.0);
    tag->Minute(5) = minute(60, 8000, 8000);
    // A start after the end gives an all-zero result with filter byte 0.
    TMWStatRecord r = tag->GetWerteBereich(6, 5);
    EXPECT_EQ(+r.Leq[0], 0.0f);
    EXPECT_EQ(+r.Lmax[0], 0.0f);
    EXPECT_EQ(+r.SekundenGemessen, 0u);
    EXPECT_EQ(+r.Kanal[0], 0);
    r = tag->GetWerteBereich(0, 4);
    EXPECT_EQ(+r.Leq[1], 0.0f);
    // Zero measured seconds give Leq 0, not NaN.
    EXPECT_FALSE(std::isnan(r.Leq[1]));
    // Out-of-day bounds are held to the day.
    r = tag->GetWerteBereich(-100, 5000);
    // The range -100..5000 is held to 0..1439, where only minute 5 is measured, so the result is
    // its 80 dB.
    EXPECT_NEAR(+r.Leq[0], 80.0f, 1e-4);
}

TEST(MwTagWerteBereich, WholeDayCountsAllItsSeconds)
{
    auto tag = makeDay(0.375);
    for (int m = 0; m < 1440; ++m)
        tag->Minute(m) = minute(60, uint16_t(9000 + (m % 2) * 1000), 7000);
    const TMWStatRecord r = tag->GetWerteBereich(0, 1439);
    // 1440 minutes of 60 s add up to 86400.
    EXPECT_EQ(+r.SekundenGemessen, 86400u);
    // Channel 0 alternates 90 and 100 dB, giving 10 lg 5.5e9, about 97.40 dB.
    EXPECT_NEAR(+r.Leq[0], 10 * std::log10((1e9 + 1e10) / 2), 1e-3);
    EXPECT_NEAR(+r.Leq[1], 70.0f, 1e-4);
}

TEST(MwTagWerteBereich, TimeOverloadUsesTheMinutesOfTheDay)
{
    auto tag = makeDay(0.5);
    tag->Minute(0) = minute(60, 9000, 9000);    // 12:00
    tag->Minute(59) = minute(60, 7000, 7000);   // 12:59
    tag->Minute(60) = minute(60, 10000, 10000); // 13:00, outside
    // With the boundary at noon these times map to minutes 0 and 59, and minute 60 at 13:00 lies
    // outside. Two minutes give 120 s and the mean of 90 and 70 dB.
    const TMWStatRecord r = tag->GetWerteBereich(EncodeDateTime(2024, 6, 1, 12, 0, 0, 0),
                                                 EncodeDateTime(2024, 6, 1, 12, 59, 59, 999));
    EXPECT_EQ(+r.SekundenGemessen, 120u);
    EXPECT_NEAR(+r.Leq[0], 10 * std::log10((1e9 + 1e7) / 2), 1e-4);
}

// ---------------------------------------------------------------------------------------------------------------
// Rebuilding half-hours from minutes

TEST(MwTagRecalcHS, FullHalfHourAtOneLevel)
{
    auto tag = makeDay(0.5);
    TMwHalbeStunde& hs = tag->HalbeStunde(16);
    for (int i = 0; i < 30; ++i) {
        hs.Minuten[i] = minute(60, 8712, 9410);
        hs.Minuten[i].Zeit = EncodeDateTime(2024, 6, 1, 20, i, 0, 0);
    }
    hs.Minuten[7].Kanalwerte[0].Lmax = 9999;
    hs.Minuten[8].Kanalwerte[1].Lpeak = 13000;
    // RecalcHS rebuilds block 16 from its 30 minutes.
    tag->RecalcHS(16);
    EXPECT_EQ(+hs.SekundenGemessen, 1800);
    // Leq is the energy mean over measured seconds, and Leq30 the same energy spread over 1800 s.
    // With all 1800 s measured at 87.12 dB, both are 8712.
    EXPECT_EQ(+hs.Leq[0], 8712);
    EXPECT_EQ(+hs.Leq30[0], 8712);
    EXPECT_EQ(+hs.Leq[1], 9410);
    // Maxima are the largest minute values: 9999 from minute 7 beats 8712 + 500, and channel 1
    // keeps 9410 + 500 = 9910.
    EXPECT_EQ(+hs.Lmax[0], 9999);
    EXPECT_EQ(+hs.Lmax[1], 9910);
    EXPECT_EQ(+hs.Lpeak[1], 13000);
    EXPECT_EQ(+hs.Kanal[0], 'A');
    EXPECT_EQ(+hs.Kanal[1], 'C');
    // Zeit becomes the half-hour start of the minute times.
    EXPECT_EQ(+hs.Zeit, EncodeDateTime(2024, 6, 1, 20, 0, 0, 0));
    // Previous three half-hours empty (0 dB): 10 lg((10^8.712 + 3) / 4).
    EXPECT_EQ(+hs.Leq120[0], uint16_t(std::nearbyint(1000 * std::log10((std::pow(10.0, 8.712) + 3) / 4))));
}

TEST(MwTagRecalcHS, HalfMeasuredHalfHourSpreadsItsEnergyOver30Minutes)
{
    auto tag = makeDay(0.0);
    TMwHalbeStunde& hs = tag->HalbeStunde(3);
    for (int i = 0; i < 15; ++i) {
        hs.Minuten[i] = minute(60, 9900, 9900);
        hs.Minuten[i].Zeit = EncodeDateTime(2024, 6, 1, 1, 30 + i, 0, 90); // closing tick minus 60 s
    }
    hs.Minuten[20].Kanalwerte[0].Lmax = 20000; // unmeasured minute: its maxima do not count
    tag->RecalcHS(3);
    // 15 minutes of 60 s give 900 s.
    EXPECT_EQ(+hs.SekundenGemessen, 900);
    EXPECT_EQ(+hs.Leq[0], 9900);
    EXPECT_EQ(+hs.Leq30[0], 9599); // 99 dB - 3.0103 dB
    // Lmax is 9900 + 500 from the measured minutes; the 20000 of unmeasured minute 20 is ignored.
    EXPECT_EQ(+hs.Lmax[0], 10400);
    // Minute times from 01:30:00.090 onward round down to the 01:30 half-hour start.
    EXPECT_EQ(+hs.Zeit, EncodeDateTime(2024, 6, 1, 1, 30, 0, 0));
}

TEST(MwTagRecalcHS, WithoutMeasuredMinutesEverythingIsZeroAndTheFilterBlank)
{
    auto tag = makeDay(0.0);
    TMwHalbeStunde& hs = tag->HalbeStunde(0);
    hs.Zeit = 123.0;
    hs.Leq120[0] = 777;
    hs.Minuten[4] = minute(0, 9000, 9000);
    tag->RecalcHS(0);
    // Minute 4 has 0 seconds, so no minute of this block is measured.
    EXPECT_EQ(+hs.SekundenGemessen, 0);
    EXPECT_EQ(+hs.Leq[0], 0);
    EXPECT_EQ(+hs.Leq30[1], 0);
    EXPECT_EQ(+hs.Lmax[0], 0);
    // In this case the filter bytes become spaces rather than 0.
    EXPECT_EQ(+hs.Kanal[0], ' ');
    EXPECT_EQ(+hs.Kanal[1], ' ');
    EXPECT_EQ(+hs.Zeit, 123.0);    // untouched without data
    EXPECT_EQ(+hs.Leq120[0], 777); // not recomputed without data
}

TEST(MwTagRecalcHS, QuietShortMeasurementDoesNotWrapBelowZero)
{
    // One second at 20 dB spread over 1800 s would be -12.6 dB; a word keeps it at 0.
    auto tag = makeDay(0.0);
    TMwHalbeStunde& hs = tag->HalbeStunde(1);
    hs.Minuten[0] = minute(1, 2000, 2000);
    tag->RecalcHS(1);
    // Leq is taken over the one measured second only, while Leq30 is held at 0 instead of going
    // negative.
    EXPECT_EQ(+hs.Leq[0], 2000);
    EXPECT_EQ(+hs.Leq30[0], 0);
}

TEST(MwTagRecalcLeq120, EnergyMeanOfTheHalfHourAndTheThreeBefore)
{
    auto tag = makeDay(0.0);
    tag->HalbeStunde(-3).Leq30[0] = 9000;
    tag->HalbeStunde(-2).Leq30[0] = 9000;
    tag->HalbeStunde(-1).Leq30[0] = 9000;
    tag->HalbeStunde(0).Leq30[0] = 9000;
    tag->HalbeStunde(1).Leq30[1] = 10000; // others of channel 1 count as 0 dB
    tag->RecalcLeq120(0);
    // Four blocks at 90 dB average to 90 dB.
    EXPECT_EQ(+tag->HalbeStunde(0).Leq120[0], 9000);
    tag->RecalcLeq120(1);
    // Block 1 averages blocks -2, -1 and 0 at 90 dB with its own 0 dB, whose energy is 1: 10
    // lg((3e9 + 1) / 4).
    EXPECT_EQ(+tag->HalbeStunde(1).Leq120[0], uint16_t(std::nearbyint(1000 * std::log10((3e9 + 1) / 4))));
    EXPECT_EQ(+tag->HalbeStunde(1).Leq120[1], 9398); // 100 dB - 6.0206 dB
    tag->RecalcLeq120(-1);                           // ignored
    tag->RecalcLeq120(48);
    // Indices -1 and 48 are outside 0..47, so nothing is written and block -1 keeps Leq120 0.
    EXPECT_EQ(+tag->HalbeStunde(-1).Leq120[0], 0);
}

TEST(MwTagWord, RoundsHalfToEvenAndStaysInTheWord)
{
    // Half-way values go to the even neighbour, so 8712.5 gives 8712 and 8713.5 gives 8714.
    EXPECT_EQ(TMwTag::dbToWord(8712.5L), 8712);
    EXPECT_EQ(TMwTag::dbToWord(8713.5L), 8714);
    EXPECT_EQ(TMwTag::dbToWord(8713.4999L), 8713);
    // Results below 0 become 0, results above 65535 become 65535, and NaN becomes 0.
    EXPECT_EQ(TMwTag::dbToWord(-0.4L), 0);
    EXPECT_EQ(TMwTag::dbToWord(-1260.0L), 0);
    EXPECT_EQ(TMwTag::dbToWord(70000.0L), 65535);
    EXPECT_EQ(TMwTag::dbToWord(std::numeric_limits<long double>::quiet_NaN()), 0);
}

TEST(MwTagTime, HalfHourStartOfAMinuteTime)
{
    // Rounds a time down to the start of its half-hour on the same day.
    EXPECT_EQ(TMwTag::halfHourStart(EncodeDateTime(2024, 6, 1, 23, 59, 59, 999)),
              EncodeDateTime(2024, 6, 1, 23, 30, 0, 0));
    // 21/48 of a day is exactly 10:30, and one millisecond less falls in the 10:00 half-hour.
    EXPECT_EQ(TMwTag::halfHourStart(EncodeDate(2024, 6, 1) + 21 / 48.0),
              EncodeDateTime(2024, 6, 1, 10, 30, 0, 0));
    EXPECT_EQ(TMwTag::halfHourStart(EncodeDate(2024, 6, 1) + 21 / 48.0 - 1 / 86400000.0),
              EncodeDateTime(2024, 6, 1, 10, 0, 0, 0));
    // Before 1899-12-30 the time of day stands behind the negative day number: -1.3 is 29.12.1899 07:12.
    EXPECT_DOUBLE_EQ(TMwTag::halfHourStart(-1.3), -1.291666666666667);
    // NaN passes through as NaN.
    EXPECT_TRUE(std::isnan(TMwTag::halfHourStart(std::numeric_limits<double>::quiet_NaN())));
}

// ---------------------------------------------------------------------------------------------------------------
// Raw record

TEST(MwTagBytes, RecordWrittenToBytesReadsBackUnchanged)
{
    std::mt19937 rng(42);
    // Random content of the right size is accepted and comes back byte for byte.
    QByteArray roh(49492, Qt::Uninitialized);
    for (char& c : roh)
        c = char(rng());
    auto tag = std::make_unique<TMwTag>();
    ASSERT_TRUE(tag->fromBytes(roh));
    EXPECT_EQ(tag->toBytes(), roh);

    auto kopie = std::make_unique<TMwTag>();
    ASSERT_TRUE(kopie->fromBytes(tag->toBytes()));
    // A second day read from those bytes matches the first across the whole record.
    EXPECT_EQ(std::memcmp(&kopie->Werte, &tag->Werte, sizeof(TMwTagRecord)), 0);
}

TEST(MwTagBytes, WrongSizeLeavesTheRecordUntouched)
{
    auto tag = makeDay(0.5);
    tag->HalbeStunde(3).Leq[0] = 1234;
    const QByteArray vorher = tag->toBytes();
    // Sizes one byte off either way, and empty input, are refused without touching the record.
    EXPECT_FALSE(tag->fromBytes(QByteArray(49491, '\x01')));
    EXPECT_FALSE(tag->fromBytes(QByteArray(49493, '\x01')));
    EXPECT_FALSE(tag->fromBytes(QByteArray()));
    EXPECT_EQ(tag->toBytes(), vorher);
}
