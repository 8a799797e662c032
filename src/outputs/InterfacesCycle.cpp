/*
 * Builds the interfaces cycle from the value documents and runs its per-cycle step and its
 * settings load. The constructor gives the time control a ZweiLimiterValues for each of the HID
 * link's three limiter frames. It lets the time control read and set the limiter cycle's reference
 * levels through a callback, and ties the scheduler to the link's once-a-second signal. tick calls
 * the outputs in a fixed order, so the device's automatic step gets the reduction the limiter
 * cycle has just computed.
 */
#include "outputs/InterfacesCycle.h"

#include "core/ValueDocuments.h"
#include "platform/CustomIniFile.h"

#include <algorithm>

InterfacesCycle::InterfacesCycle(ValueDocuments& documents, std::shared_ptr<HidBackend> hidBackend)
    : m_limiter(documents.FIniMom, documents.FIniDosis), m_hid(documents.FIniDosis, std::move(hidBackend)),
      m_dmx(documents.FIniDosis), m_email(documents.FIniDosis)
{
    TLimiterFrameList frames;
    for (int i = 0; i < 3; ++i) {
        m_frameValues[size_t(i)] = std::make_unique<ZweiLimiterValues>(m_hid.limiter().frame(i));
        frames.append(m_frameValues[size_t(i)].get());
    }
    m_timeControl.setLimiterList(frames);
    // With `set` false the callback reads reference A into levelA and C into levelC; with `set`
    // true it writes both the other way round.
    m_timeControl.setOnBezugspegel([this](bool set, float& levelA, float& levelC) {
        if (!set) {
            levelA = m_limiter.bezug(0);
            levelC = m_limiter.bezug(1);
            return;
        }
        m_limiter.setReferenceLevel(0, levelA);
        m_limiter.setReferenceLevel(1, levelC);
    });
    QObject::connect(&m_hid.limiter(), &LimiterLink::newClockSecond, &m_timeControl,
                     &TimeControl::PruefeZeitsteuerung);
}

void InterfacesCycle::tick()
{
    m_hid.relaisTimer();
    m_limiter.tick();
    m_rdnet.setTargetLevel(m_limiter);
    m_hid.automatik(m_limiter.reduktion(), m_limiter.diffUnbegrenzt());
    m_dmx.SendeDmx();
    m_hid.relaisRefresh(m_doseValues);
    m_email.check();
}

void InterfacesCycle::loadSettings(TCustomIniFile& ini)
{
    // Maps a choice outside 0..count-1 to -1: Quelle 5 with count 4 becomes -1, Quelle 3 stays 3.
    const auto index = [](int value, int count) { return value >= 0 && value < count ? value : -1; };
    const LimiterSettings limiter = LimiterSettings::load(ini);
    m_limiter.apply(limiter);
    m_hid.load(ini, limiter);
    m_rdnet.setKanal(RdnetSettings::load(ini).Kanal);

    m_email.loadSettings(ini);
    EmailSettings& e = m_email.settings();
    e.Quelle = index(e.Quelle, 4);
    m_email.setKanal(index(e.Kanal, 2));
    e.Pegel = std::clamp(e.Pegel, 0, 150);
    e.Karenz = std::clamp(e.Karenz, 1, 60);

    m_timeControl.laden(ini);

    DmxSettings dmx = DmxSettings::load(ini);
    dmx.Quelle = index(dmx.Quelle, 4);
    dmx.Kanal = index(dmx.Kanal, 2);
    dmx.Gelb = std::clamp(dmx.Gelb, 0, 150);
    dmx.Rot = std::clamp(dmx.Rot, 0, 150);
    m_dmx.apply(dmx);
}
