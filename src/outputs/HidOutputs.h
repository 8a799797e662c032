#pragma once
// The USB HID outputs of the interfaces cycle: the HID layer, the limiter device link with its send
// timer `timLimiter`, and the two relays. Owned by the interfaces cycle (and so by the session); the
// "LIM 1" and "QVX" tabs of the interfaces window only show and edit what lives here, so the devices
// are fed whether the window is open or not.
//
// For other outputs:
// - `limiter().frame(i)` are the three two-channel frames (channel n is frame (n - 1) div 2, index
//   (n - 1) mod 2); their setters `setPegel`, `setThreshPeak`, `setThreshRms`, `setRatioRms` move the
//   slider as a user would, and the next report of that channel carries the value.
// - `LimiterLink::newClockSecond` is raised by `timLimiter` once per new clock second ("hh:mm:ss"), after
//   the event's report was queued: the hook of the time-control scheduler.
//
// User-interface thread only; every device call runs on the HID layer's own thread.

#include "outputs/LimiterLink.h"
#include "outputs/Relais.h"

#include <QObject>
#include <QTimer>

#include <memory>

class HidBackend;
class HidLayer;
class IDoseValues;
class TCustomIniFile;
class TStringIniFile;
struct LimiterSettings;

class HidOutputs : public QObject
{
    Q_OBJECT
public:
    // `dos`: the dose document the relays read (not owned). `backend` null: the one the environment
    // names (backendFromEnvironment). `pollMs`: arrival/removal scan interval.
    HidOutputs(const TStringIniFile& dos, std::shared_ptr<HidBackend> backend = nullptr, int pollMs = 1000,
               QObject* parent = nullptr);
    ~HidOutputs() override;

    // PEGRIX_HID unset or "hidapi": the USB devices through hidapi; "none": no device at all (tests, a
    // second instance that must not drive the devices); "demo": a limiter and a relay device in memory
    // that take every report (for trying the tabs without hardware).
    static std::shared_ptr<HidBackend> backendFromEnvironment();

    HidLayer& hid() { return *m_hid; }
    LimiterLink& limiter() { return *m_limiter; }
    const LimiterLink& limiter() const { return *m_limiter; }
    RelaisOutputs& relais() { return *m_relais; }
    const RelaisOutputs& relais() const { return *m_relais; }

    // AppShow: the first discovery (arrival and removal are followed from the start); once, whoever asks
    // first (the session when it starts the outputs, or the window).
    void appShow();

    // Steps 1 and 2 of the 100 ms cycle: the relays' hold times, then the timer grid (when ticked).
    void relaisTimer();
    // Steps 7 and 8: the display channel's reduction and unlimited difference (dB) for the modes that
    // are "automatisch".
    void automatik(double reduktion, double diffUnbegrenzt)
    {
        m_limiter->automatik(reduktion, diffUnbegrenzt);
    }
    // After each new set of values: each relay reads its value ("Dosis" from `doseData`, the dose in
    // percent as the main window's dose display has it; 0 without one) and switches.
    void relaisRefresh(const IDoseValues* doseData);
    // The value relay `i` watches: the dose in percent or the Leq of its channel in dB; a value that is
    // missing or not finite reads as 0.
    float relayValue(int i, const IDoseValues* doseData) const;

    // Settings load: "QVX", then at the first load only the device keys of "Allgemein" (channel count,
    // modes, common sliders, in that order) and the frames ("Kanal_1".."Kanal_6"); then `timLimiter` is
    // started with "LimiterInterval" unless it runs already (it is never stopped).
    void load(const TCustomIniFile& ini, const LimiterSettings& settings);
    // The device keys of "Allgemein" into `settings`.
    void store(LimiterSettings& settings) const;
    void saveFrames(TCustomIniFile& ini) const;
    void saveRelais(TCustomIniFile& ini) const;

    QTimer& timLimiter() { return m_timLimiter; }
    // One event of `timLimiter`: the next channel's report, then once per new second the hook.
    void timLimiterTimer();

private:
    const TStringIniFile& m_dos;
    std::unique_ptr<HidLayer> m_hid;
    std::unique_ptr<LimiterLink> m_limiter;
    std::unique_ptr<RelaisOutputs> m_relais;
    QTimer m_timLimiter;
    bool m_limiterLoaded = false;
    bool m_discovered = false;
};
