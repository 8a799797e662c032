#pragma once
// The measurement day: 48 half-hours of 30 minutes each, counted from the day boundary, plus the previous
// day's last three half-hours at indices -3..-1. The record is written raw into measurement files and a
// half-hour travels as 970 bytes plus its checksum, so every layout below is fixed byte for byte:
// packed, little-endian, words unsigned 16-bit, TDateTime an IEEE double, levels as dB x 100 in words
// (rounded half to even).
//
// Main thread only. A viewer's receiving thread hands over whole TMwHalbeStundeVersand records, which the
// main thread checks and copies in (applyHalbeStundeVersand).

#include "platform/DateTime.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(sizeof(double) == 8 && sizeof(float) == 4, "records hold IEEE 754 singles and doubles");

#pragma pack(push, 1)

// A short string of capacity N: a length byte, then N one-byte characters; bytes past the length are
// undefined (whatever the writer left there).
template <int N> struct TShortString
{
    uint8_t Length;
    char Chars[N];

    static constexpr int Capacity = N;
    // The characters up to the length (capped at the capacity), one byte per character (Latin-1).
    QByteArray bytes() const;
    QString toString() const;
    // Stores at most N bytes; bytes past the new length are left as they were.
    void assign(const QByteArray& text);
};

enum THardwareTyp : uint8_t {
    htZweikanal = 0,
    htEinkanal = 1,
};

struct Kanalwert
{
    uint16_t Leq;        // 0.01 dB
    uint16_t Lmax;       // 0.01 dB, highest fast level
    uint16_t Lpeak;      // 0.01 dB
    uint16_t FullScaleK; // full-scale level plus correction of the channel, 0.01 dB
    uint8_t Filter;      // 'A' or 'C'
    uint8_t Kal;         // 1 when the values are calibrated
    uint8_t Clip;        // 1 when the input clipped
};

struct TMwMinute
{
    TDateTime Zeit; // start of the minute (the engine's closing tick minus 60 s)
    Kanalwert Kanalwerte[2];
    uint8_t SekundenGemessen; // seconds counted as measured, 0 = no data
};

struct TMwHalbeStunde
{
    TShortString<7> Index; // CR LF "#" + index in decimal
    TDateTime Zeit;        // start of the half-hour, 0 if never measured
    uint16_t Leq[2];       // 0.01 dB, per channel, over the measured time
    uint16_t Lmax[2];
    uint16_t Lpeak[2];
    uint16_t Leq30[2];  // half-hour energy spread over 30 minutes
    uint16_t Leq120[2]; // 120-minute block ending with this half-hour
    TMwMinute Minuten[30];
    uint8_t Kanal[2]; // filter letter per channel, 0 after Clear
    uint16_t SekundenGemessen;
};

struct TMwTagRecord
{
    TShortString<15> StartString;    // "TMwTag Ver 1.0"
    float FTagGrenze;                // day boundary as a fraction of a day (0.5 = 12:00)
    uint8_t HardwareTyp;             // THardwareTyp
    uint8_t JemalsGestartet;         // boolean byte: a measurement has been started on this day
    TMwHalbeStunde HalbeStunden[51]; // slot 0 is half-hour index -3, slot 50 index 47
};

struct TMwHalbeStundeVersand
{
    TMwHalbeStunde HalbeStunde;
    int32_t CheckSum; // sum of the 970 bytes of HalbeStunde, each unsigned
};

#pragma pack(pop)

// Result of a range query; lives only in memory. SekundenGemessen is 32 bits wide: a whole day holds up
// to 86400 measured seconds, more than a word can count.
struct TMWStatRecord
{
    float Leq[2];     // dB
    float Lmax[2];    // dB
    float Lpeak[2];   // dB
    uint8_t Kanal[2]; // filter letter, '?' when the range mixes filters, 0 when nothing was measured
    uint32_t SekundenGemessen;
};

static_assert(sizeof(TShortString<7>) == 8);
static_assert(sizeof(TShortString<15>) == 16);

static_assert(sizeof(Kanalwert) == 11);
static_assert(offsetof(Kanalwert, Leq) == 0);
static_assert(offsetof(Kanalwert, Lmax) == 2);
static_assert(offsetof(Kanalwert, Lpeak) == 4);
static_assert(offsetof(Kanalwert, FullScaleK) == 6);
static_assert(offsetof(Kanalwert, Filter) == 8);
static_assert(offsetof(Kanalwert, Kal) == 9);
static_assert(offsetof(Kanalwert, Clip) == 10);

static_assert(sizeof(TMwMinute) == 31);
static_assert(offsetof(TMwMinute, Zeit) == 0);
static_assert(offsetof(TMwMinute, Kanalwerte) == 8);
static_assert(offsetof(TMwMinute, SekundenGemessen) == 30);

static_assert(sizeof(TMwHalbeStunde) == 970);
static_assert(offsetof(TMwHalbeStunde, Index) == 0);
static_assert(offsetof(TMwHalbeStunde, Zeit) == 8);
static_assert(offsetof(TMwHalbeStunde, Leq) == 16);
static_assert(offsetof(TMwHalbeStunde, Lmax) == 20);
static_assert(offsetof(TMwHalbeStunde, Lpeak) == 24);
static_assert(offsetof(TMwHalbeStunde, Leq30) == 28);
static_assert(offsetof(TMwHalbeStunde, Leq120) == 32);
static_assert(offsetof(TMwHalbeStunde, Minuten) == 36);
static_assert(offsetof(TMwHalbeStunde, Kanal) == 966);
static_assert(offsetof(TMwHalbeStunde, SekundenGemessen) == 968);

static_assert(sizeof(TMwTagRecord) == 49492);
static_assert(offsetof(TMwTagRecord, StartString) == 0);
static_assert(offsetof(TMwTagRecord, FTagGrenze) == 16);
static_assert(offsetof(TMwTagRecord, HardwareTyp) == 20);
static_assert(offsetof(TMwTagRecord, JemalsGestartet) == 21);
static_assert(offsetof(TMwTagRecord, HalbeStunden) == 22);

static_assert(sizeof(TMwHalbeStundeVersand) == 974);
static_assert(offsetof(TMwHalbeStundeVersand, HalbeStunde) == 0);
static_assert(offsetof(TMwHalbeStundeVersand, CheckSum) == 970);

static_assert(offsetof(TMWStatRecord, Leq) == 0);
static_assert(offsetof(TMWStatRecord, Lmax) == 8);
static_assert(offsetof(TMWStatRecord, Lpeak) == 16);
static_assert(offsetof(TMWStatRecord, Kanal) == 24);
static_assert(offsetof(TMWStatRecord, SekundenGemessen) == 28);

class TMwTag
{
public:
    static constexpr int FirstIndex = -3;  // first half-hour index (previous day's half-hour 45)
    static constexpr int LastIndex = 47; // last half-hour index of the day
    static constexpr int HalfHourCount = 51;
    static constexpr int MinutesPerDay = 1440;
    static constexpr int RecordSize = int(sizeof(TMwTagRecord));           // 49492
    static constexpr int HalbeStundeSize = int(sizeof(TMwHalbeStunde));    // 970
    static constexpr int VersandSize = int(sizeof(TMwHalbeStundeVersand)); // 974
    static constexpr char StartText[] = "TMwTag Ver 1.0";

    TMwTagRecord Werte;

    // Create: all zero, StartString set, index texts written.
    TMwTag();

    // --- day boundary and index arithmetic -----------------------------------------------------------
    // The time of day is decoded to whole milliseconds, and the boundary to whole seconds (it is a
    // single, and 0.3 as a single lies 1 ms past 07:12:00), so a time exactly on a minute or half-hour
    // boundary always belongs to the interval it starts.
    float Taggrenze() const { return Werte.FTagGrenze; }
    void SetTaggrenze(double v); // ignored unless 0 <= v <= 1
    // Milliseconds since the start of the measurement day of t's time of day (0..86399999).
    int msSinceDayStart(TDateTime t) const;
    int TimeToHSIndex(TDateTime t) const; // 0..47
    int TimeToMinute(TDateTime t) const;  // 0..1439
    // Time of day (fraction 0..1) at which minute index m (taken mod 1440) starts.
    TDateTime MinuteToTime(int m) const;

    // --- access by time and index ---------------------------------------------------------------------
    TMwHalbeStunde GetHalbeStunde(TDateTime t) const;
    void SetHalbeStunde(TDateTime t, const TMwHalbeStunde& value); // all 970 bytes
    TMwMinute GetMinute(TDateTime t) const;
    TMwMinute GetMinute(int m) const; // minute index 0..1439 (out of range: a zero minute)
    void SetMinute(TDateTime t, const TMwMinute& value);

    static bool isValidIndex(int index) { return index >= FirstIndex && index <= LastIndex; }
    // Half-hour by index -3..47. An index out of range is a programming error: it asserts in debug builds
    // and falls back to the nearest valid half-hour in release builds.
    TMwHalbeStunde& HalbeStunde(int index);
    const TMwHalbeStunde& HalbeStunde(int index) const;
    // Minute by minute index 0..1439 of the day (same fallback as above).
    TMwMinute& Minute(int m);
    const TMwMinute& Minute(int m) const;

    // --- half-hours for the network ------------------------------------------------------------------
    // False if index is outside -3..47; else copies the half-hour and sets its checksum.
    bool GetHalbeStundeVersand(int index, TMwHalbeStundeVersand& dataRecord) const;
    static int32_t GetCheckSum(const TMwHalbeStundeVersand& dataRecord);
    static int32_t GetCheckSum(const TMwHalbeStunde& halfHour);
    // aText "#" + integer: index = the integer (-100 if not a number); true for -3..47. Any other text,
    // the empty one included, gives false (index untouched unless aText begins with "#").
    static bool IndexErmitteln(const QString& aText, int& index);
    // A received half-hour: applied only when its checksum matches and its own Index text (after CR LF)
    // names an index in -3..47; the record's index decides where it goes. Returns that index, or
    // nothing-applied as false.
    bool applyHalbeStundeVersand(const TMwHalbeStundeVersand& dataRecord, int* appliedIndex = nullptr);
    QByteArray halbeStundeVersandBytes(int index) const; // 974 bytes, empty for an invalid index
    bool applyHalbeStundeVersandBytes(const QByteArray& bytes, int* appliedIndex = nullptr);

    // --- statistics ------------------------------------------------------------------------------------
    // Over minute indices aVon..aBis inclusive (clamped to 0..1439; aBis < aVon gives zeros).
    TMWStatRecord GetWerteBereich(int aVon, int aBis) const;
    TMWStatRecord GetWerteBereich(TDateTime aVon, TDateTime aBis) const;

    // --- upkeep ---------------------------------------------------------------------------------------
    void IndizesGlattziehen();
    void Clear();
    void NeuerTag();
    void RecalcHS(int AIndex);     // 0..47, others ignored
    void RecalcLeq120(int AIndex); // 0..47, others ignored

    // --- raw record for files -------------------------------------------------------------------------
    QByteArray toBytes() const; // the 49492 bytes
    // Replaces the record by exactly 49492 bytes; any other size leaves it untouched and gives false.
    bool fromBytes(const QByteArray& bytes);

    // dB x 100 as a word, rounded half to even and kept within 0..65535 (NaN gives 0).
    static uint16_t dbToWord(long double centiDb);
    // Start of the calendar half-hour containing t (its date plus the half-hour of its time of day).
    static TDateTime halfHourStart(TDateTime t);

private:
    static int slot(int index);
};

// --- short string members -------------------------------------------------------------------------------
template <int N> QByteArray TShortString<N>::bytes() const
{
    const int len = Length > N ? N : Length;
    return QByteArray(Chars, len);
}

template <int N> QString TShortString<N>::toString() const
{
    return QString::fromLatin1(bytes());
}

template <int N> void TShortString<N>::assign(const QByteArray& text)
{
    const size_t len = std::min<size_t>(size_t(text.size()), size_t(N));
    Length = uint8_t(len);
    std::memcpy(Chars, text.constData(), len);
}
