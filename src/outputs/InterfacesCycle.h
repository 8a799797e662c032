#pragma once
// The interfaces window's 100 ms cycle as a service of the session: it owns the limiter cycle, the
// USB HID outputs, the amplifier link and the DMX output (and is where the other outputs join them), runs
// after every engine cycle of a measuring instance - after the documents were rewritten, before the
// windows refresh and the server sends, so "Lim" always goes out with the values it was computed from -
// and outlives the windows that bind to it.
//
// Main thread only.

#include "outputs/DmxOutput.h"
#include "outputs/HidOutputs.h"
#include "outputs/LimiterCycle.h"
#include "outputs/RdnetLink.h"
#include "session/MeasuringSession.h"

#include <memory>

struct ValueDocuments;
class IDoseValues;

class InterfacesCycle : public CycleHook
{
public:
    // `hidBackend` null: the one the environment names (HidOutputs::backendFromEnvironment).
    explicit InterfacesCycle(ValueDocuments& documents, std::shared_ptr<HidBackend> hidBackend = nullptr);

    LimiterCycle& limiter() { return m_limiter; }
    HidOutputs& hid() { return m_hid; }
    RdnetLink& rdnet() { return m_rdnet; }
    DmxOutput& dmx() { return m_dmx; }

    // The main window's dose figures, which DMX reads (not owned; null clears).
    void setDoseValues(const IDoseValues* valueSet) { m_dmx.setDoseValues(valueSet); }

    // One step of the cycle: the relays' steps 1 and 2, the limiter's steps 3, 4, 6 and 9, the amplifier
    // link's target (step 5), the limiter device's automatic steps 7 and 8 with the reduction just
    // computed, and the DMX output (step 10).
    void tick();
    void afterCycle() override { tick(); }

private:
    LimiterCycle m_limiter;
    HidOutputs m_hid;
    RdnetLink m_rdnet;
    DmxOutput m_dmx;
};
