#pragma once
// What the dashboard shows, as plain values: filled on the main thread at the end of an engine cycle (the
// value areas' texts exactly as the areas compute them) and handed to the web server's thread by copy.
// The JSON the page and /api/now receive is built from it on the web server's thread.

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <cstdint>

class TMwTag;

namespace web {

struct WebArea
{
    QString legend;     // the area's legend, as the area shows it
    QString legendDe;   // the same in German and in English (the page follows the browser's language)
    QString legendEn;
    QString text;       // the big digits, as the area shows them ("-" when blanked out)
    double value = 0;   // the value behind the text
    QString ground;     // "#rrggbb" of the band's ground (empty in inverted mode: no ground)
    QString font;       // "#rrggbb" of the digits
    QString band;       // "green", "yellow" or "red"
    QString textDe;     // where the text is a word ("frei"): the same in German and in English; empty
    QString textEn;     // otherwise
};

// What /metrics publishes besides the dashboard's values, read from the value documents and the services
// on the main thread. Levels in dB, doses in percent; a value that is not there is NaN.
struct WebMeasures
{
    static constexpr int WindowCount = 10;
    // The Leq windows in this order, per channel (0: A-weighted, 1: C-weighted).
    static constexpr const char* WindowNames[WindowCount] = {"1s",    "5s",    "10s",   "30s",        "60s",
                                                             "5min",  "10min", "30min", "30min_block", "120min_block"};
    std::array<std::array<double, WindowCount>, 2> leq{};
    double lcpeak = 0;        // LCpeak of the last 100 ms
    double lcpeakMinute = 0;  // highest LCpeak of the current minute
    // Dose of both channels: 30- and 120-minute block against 99 and 95 dB, and the 30-minute block against
    // the channel's own 100 % level (what the limiter strategies read).
    static constexpr int DoseCount = 5;
    static constexpr const char* DoseBlocks[DoseCount] = {"30min", "120min", "30min", "120min", "30min"};
    static constexpr const char* DoseReferences[DoseCount] = {"99dB", "99dB", "95dB", "95dB", "setup"};
    std::array<std::array<double, DoseCount>, 2> dose{};
    double limiter = 0;       // "Lim", dB
    bool inputLost = false;
    bool measuring = false;
    qint64 minutesSaved = 0;  // minutes whose save went through since the program started
    qint64 failedSaves = 0;   // minute saves that failed since the program started
    int viewers = -1;         // viewers on the value server's "Mom" channel; < 0: not known
};

// One limit of the regulation preset in force: what may still be held and when the limit is reached.
struct WebHeadroom
{
    QString name;        // "LAeq 15 min"
    QString limitText;   // "102,0 dB" in the program's number format
    QString kind;        // "level", "over" ("—") or "free"
    double level = 0;    // dB, for "level"
    QString reserveDe;   // as the value area shows it: "99,1", "—", "frei"
    QString reserveEn;   // "99,1", "—", "free"
    int seconds = -1;    // until the limit at the current Leq 30 s; 0: passed; -1: not reached
    QString timeDe;      // "erreicht in 12:30", "erreicht: nie", "überschritten"
    QString timeEn;      // "reached in 12:30", "reached: never", "passed"
    QString band;        // "green", "yellow" (reached at the current level), "red" (passed)
};

// The alarm as the measuring instance holds it.
struct WebAlarm
{
    bool enabled = false;   // alarms are switched on
    bool raised = false;    // raised and not acknowledged at the desk
    int number = 0;         // counts raises since the program started (a page tells a new one by it)
    QString kind;           // "passed", "near", "noSignal"; empty before the first
    QString limitName;      // "LAeq 15 min" (empty for "noSignal")
    QString valueText;      // "102,3" dB, program's number format
    QString limitText;      // "102,0" dB (for "noSignal" the floor)
    int seconds = 0;        // "near": seconds left to the limit then; "noSignal": the quiet's seconds
    QString time;           // "hh:mm:ss"
    QString text;           // the program's own wording, in its language
    bool noSignal = false;  // the quiet holds now
};

struct WebNow
{
    qint64 stampMs = 0;     // when these values were computed (ms since the epoch, UTC)
    QString time;           // the time as the program shows it
    bool running = false;   // a measurement is running
    bool everStarted = false;
    QString event;          // protocol field "Veranstaltung"
    QString place;          // protocol field "Ort"
    bool areasValid = false;
    std::array<WebArea, 2> areas; // upper, lower value area
    bool doseValid = false;
    QString doseChannel;    // the channel's weighting letter
    double dose = 0;        // percent of the 100 % level, current half-hour block
    QString doseText;       // "0.0%" formatted
    QString dose100Text;    // the 100 % level, "0.0 dB" formatted
    double blockTime = 0;   // elapsed share of the block, percent
    QString blockTimeText;  // "0.0%" formatted
    bool limiterValid = false;
    double limiter = 0;     // reduction in dB (positive)
    QString limiterText;    // as the value area shows it ("-3.0")
    bool limitValid = false; // the setup's limit for the minute chart: channel 1's 30-minute level
    double limit = 0;        // dB ("Dosis1", the level the dose counts as 100 %)
    QString limitName;       // "LAeq 30 min"
    QString limitText;       // "99.0 dB" formatted
    bool headroomValid = false; // the preset in force has limits
    QString presetName;
    QList<WebHeadroom> headroom;
    bool alarmValid = false;
    WebAlarm alarm;
    bool measuresValid = false; // only filled while /metrics is switched on
    WebMeasures measures;
};

// The compact push message (type "now"); `nowMs` gives the age of the values.
QByteArray nowJson(const WebNow& values, qint64 nowMs);
// The day's half-hours and minutes (type "day").
QByteArray dayJson(const TMwTag& day);
// The Prometheus text exposition (format 0.0.4) of `values`; `webClients` is the dashboard's own count of
// open WebSockets. Without measures only the age and the dashboard's own figures are given.
QByteArray metricsText(const WebNow& values, qint64 nowMs, int webClients);
// "#rrggbb" of an ARGB colour.
QString colourText(qint32 argb);

} // namespace web
