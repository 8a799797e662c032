#pragma once
// The interfaces window's 100 ms cycle as a service of the session: it owns the limiter cycle, the
// USB HID outputs, the amplifier link, the DMX output and the time control (and is where the other
// outputs join them), runs
// after every engine cycle of a measuring instance - after the documents were rewritten, before the
// windows refresh and the server sends, so "Lim" always goes out with the values it was computed from -
// and outlives the windows that bind to it.
//
// Main thread only.

#include "core/CycleHook.h"
#include "outputs/DmxOutput.h"
#include "outputs/EmailAlarm.h"
#include "outputs/HidOutputs.h"
#include "outputs/LimiterCycle.h"
#include "outputs/RdnetLink.h"
#include "outputs/TimeControl.h"
#include "outputs/ZweiLimiterValues.h"

#include <array>

#include <memory>

struct ValueDocuments;
class IDoseValues;
class TCustomIniFile;

class InterfacesCycle : public CycleHook
{
public:
    // `hidBackend` null: the one the environment names (HidOutputs::backendFromEnvironment).
    explicit InterfacesCycle(ValueDocuments& documents, std::shared_ptr<HidBackend> hidBackend = nullptr);

    LimiterCycle& limiter() { return m_limiter; }
    HidOutputs& hid() { return m_hid; }
    RdnetLink& rdnet() { return m_rdnet; }
    DmxOutput& dmx() { return m_dmx; }
    // Crossfades move the limiter link's three frames (channel n: frame (n - 1) div 2) and set the limiter
    // cycle's reference levels; the scheduler runs on the link's once-a-second hook.
    TimeControl& timeControl() { return m_timeControl; }

    // The e-mail alarm with its sender; checked after every cycle.
    EmailAlarm& email() { return m_email; }

    // The session's dose figures, which relays, e-mail alarm and DMX read (not owned; null clears).
    void setDoseValues(const IDoseValues* valueSet)
    {
        m_doseValues = valueSet;
        m_dmx.setDoseValues(valueSet);
        m_email.setDoseValues(valueSet);
    }
    const IDoseValues* doseValues() const { return m_doseValues; }

    // The settings of every output from the interfaces window's sections, as the window loads them
    // when shown, so that the outputs act the same with no window: the limiter's "Allgemein" keys,
    // the devices and relays (which starts the limiter send timer), the amplifier link's channel, the
    // e-mail alarm (its password from the keychain), the time-control entries and DMX. Values beyond
    // what the window's controls take are limited as those controls limit them.
    void loadSettings(TCustomIniFile& ini);

    // One step of the cycle: the relays' steps 1 and 2, the limiter's steps 3, 4, 6 and 9, the amplifier
    // link's target (step 5), the limiter device's automatic steps 7 and 8 with the reduction just
    // computed, the DMX output (step 10), then the relays switch on the new values and the e-mail alarm
    // checks them.
    void tick();
    void afterCycle() override { tick(); }

private:
    LimiterCycle m_limiter;
    HidOutputs m_hid;
    RdnetLink m_rdnet;
    DmxOutput m_dmx;
    std::array<std::unique_ptr<ZweiLimiterValues>, 3> m_frameValues;
    TimeControl m_timeControl;
    EmailAlarm m_email;
    const IDoseValues* m_doseValues = nullptr;
};
