/*
 * Drives the limiter device through the HID layer. It keeps the common level and RMS sliders with
 * the offsets they imply, builds one nine-byte report per channel and sends one channel per timer
 * event. Discovery runs through signals: sucheHidGeraete asks for an enumeration, onEnumerated
 * collects "Limiter Z4" candidates and reports relay devices, and openNextCandidate opens the
 * first whose path holds "VID_". onOpened moves to the next candidate when an open fails. An
 * arrival starts a new discovery, and a removal matching the stored key closes the limiter and
 * searches again. An m_limiterId of 0 means no limiter is open.
 */
#include "outputs/LimiterLink.h"

#include "localisation/Sprache.h"
#include "platform/Clock.h"
#include "platform/Formatting.h"
#include "platform/HidLayer.h"

#include <algorithm>
#include <cmath>

LimiterLink::LimiterLink(HidLayer& hid, QObject* parent) : QObject(parent), m_hid(hid)
{
    // Running both setters once clamps the start values and fills their labels.
    setPegelGesamt(m_pegelGesamt);
    setRmsGesamt(m_rmsGesamt);
    connect(&m_hid, &HidLayer::enumerated, this, &LimiterLink::onEnumerated);
    connect(&m_hid, &HidLayer::opened, this, &LimiterLink::onOpened);
    connect(&m_hid, &HidLayer::written, this, &LimiterLink::onWritten);
    connect(&m_hid, &HidLayer::deviceArrival, this, &LimiterLink::hidGeraetAngekommen);
    connect(&m_hid, &HidLayer::deviceRemoved, this, &LimiterLink::hidGeraetEntfernt);
}

LimiterLink::~LimiterLink()
{
    if (m_limiterId)
        m_hid.close(m_limiterId);
}

void LimiterLink::setKanalzahl(int n)
{
    // Rounds down to an even count within 2..6: 5 gives 4, 7 gives 6, and 1 gives 0, which is
    // raised to 2.
    m_kanalzahl = std::clamp(n / 2 * 2, 2, 6);
}

void LimiterLink::setPegelModus(int modus)
{
    m_levelMode = std::clamp(modus, 0, 2);
    // Frames take the level as a percentage in every mode except individual.
    for (ZweiLimiter& f : m_frames)
        f.setPegelProzent(m_levelMode != Individuell);
    // Entering "gemeinsam" puts the common slider in force at once, not the last automatic master.
    if (m_levelMode == Gemeinsam)
        setPegelGesamt(m_pegelGesamt);
    emit changed();
}

void LimiterLink::setRmsModus(int modus)
{
    m_rmsModus = std::clamp(modus, 0, 2);
    if (m_rmsModus == Individuell) {
        m_rmsAdd = 0;
        m_grAdd = 0;
    } else {
        setRmsGesamt(m_rmsGesamt);
    }
    emit changed();
}

void LimiterLink::setPegelGesamt(int v)
{
    m_pegelGesamt = std::clamp(v, 0, 1000);
    // Slider 0..1000 shows as -100..0 dB in 0.1 dB steps: 900 shows "-10.0 dB" and sets the master
    // to 10000 - 9000 = 1000.
    m_lblPegelGesamt = FormatFloat(QStringLiteral("0.0 dB"), m_pegelGesamt / 10.0 - 100);
    if (m_levelMode == Gemeinsam)
        for (ZweiLimiter& f : m_frames)
            f.setMasterPegel(10000 - 10 * m_pegelGesamt);
    emit changed();
}

void LimiterLink::setRmsGesamt(int v)
{
    m_rmsGesamt = std::clamp(v, 0, 200);
    // x stays 0 up to slider 30, then rises linearly to 1 at 200. Example: slider 115 gives x =
    // 85/170 = 0.5, m_rmsAdd 1150 and m_grAdd 64.
    const float x = float(std::max(m_rmsGesamt - 30, 0)) / 170.0f;
    m_lblRmsGesamt = FormatFloat(QStringLiteral("0.0 dB"), m_rmsGesamt / 10.0);
    m_lblRmsGR = QStringLiteral("Reduktion Gain-Reduction: ") + FormatFloat(QStringLiteral("0.00 dB"), x);
    // In "individuell" the offsets stay 0 whatever the slider holds (it is loaded after the mode).
    if (m_rmsModus != Individuell) {
        m_rmsAdd = 10 * m_rmsGesamt;
        m_grAdd = int(std::nearbyint(127.0f * x));
    }
    emit changed();
}

void LimiterLink::automatik(double reduktion, double diffUnbegrenzt)
{
    // A value that is not finite leaves the device settings as they are.
    if (m_levelMode == Automatisch && std::isfinite(reduktion)) {
        // The reduction in dB times 100, limited to 0..10000: 4.5 gives 450, and a negative
        // reduction gives 0.
        const int master = int(std::clamp(std::nearbyint(100.0 * reduktion), 0.0, 10000.0));
        for (ZweiLimiter& f : m_frames)
            f.setMasterPegel(master);
    }
    if (m_rmsModus == Automatisch && std::isfinite(diffUnbegrenzt)) {
        const double d = diffUnbegrenzt;
        // Below -3 dB the slope doubles: d = -5 gives 130, d = 2 gives 10. The next line moves the
        // smoothed value 1% of the way toward c on each call, so from 0 with c = 130 it reaches
        // 1.3.
        const double c = d < -3 ? 30 - 20 * d : 30 - 10 * d;
        m_rmsValueOld = float(0.01 * c + 0.99 * m_rmsValueOld);
        setRmsGesamt(int(std::clamp(std::nearbyint(double(m_rmsValueOld)), 0.0, 200.0)));
    }
}

QByteArray LimiterLink::report(int n) const
{
    // Byte 0 stays zero and byte 1 is the channel. The 16-bit words are low byte first. The RMS
    // threshold loses the common offset but never goes below 0, and the ratio gains the
    // gain-reduction offset up to 255. Channel 4 reads frame 1, index 1.
    n = std::clamp(n, 1, 6);
    const ZweiLimiter& f = m_frames[(n - 1) / 2];
    const int i = (n - 1) % 2;
    const auto word = [](int v) { return quint16(std::clamp(v, 0, 0xFFFF)); };
    const quint16 levelValue = word(f.levelValue(i));
    const quint16 rms = word(std::max(f.threshRms(i) - m_rmsAdd, 0));
    const quint8 ratio = quint8(std::min(f.ratioRms(i) + m_grAdd, 255));
    const quint16 peak = word(f.threshPeak(i));
    QByteArray r(9, '\0');
    r[1] = char(n);
    r[2] = char(levelValue & 0xFF);
    r[3] = char(levelValue >> 8);
    r[4] = char(rms & 0xFF);
    r[5] = char(rms >> 8);
    r[6] = char(ratio);
    r[7] = char(peak & 0xFF);
    r[8] = char(peak >> 8);
    return r;
}

bool LimiterLink::limiterOpen() const
{
    return m_limiterId != 0 && m_hid.isActive(m_limiterId);
}

void LimiterLink::timLimiterTimer()
{
    // Counts 1..m_kanalzahl and wraps: with 4 channels 1, 2, 3, 4, 1. A counter above a lowered
    // count goes back to 1.
    if (++m_limiterSend > m_kanalzahl)
        m_limiterSend = 1;
    // The counter advances even with no device open, so the channel rotation goes on.
    if (limiterOpen())
        m_hid.write(m_limiterId, m_limiterSend, report(m_limiterSend));
    // The clock second is compared as text and signalled only after the report was written.
    const QString second = FormatDateTime(QStringLiteral("hh:mm:ss"), Now());
    if (second != m_lastSecond) {
        m_lastSecond = second;
        emit newClockSecond();
    }
}

void LimiterLink::onWritten(int id, int slot, bool ok, const QString&)
{
    // Write results for any other id are ignored.
    if (id != m_limiterId)
        return;
    m_lblLimiterSent = ok ? Format(GetText(2830), {slot}) : GetText(2831);
    emit changed();
}

QString LimiterLink::lblLimiterSent() const
{
    return m_lblLimiterSent.isEmpty() ? GetText(2832) : m_lblLimiterSent;
}

void LimiterLink::sucheHidGeraete()
{
    m_discoveryPending = true;
    m_hid.enumerate();
}

void LimiterLink::onEnumerated(const QList<HidDeviceInfo>& devices)
{
    // Only an enumeration requested through sucheHidGeraete is handled; clearing the flag makes
    // each request count once.
    if (!m_discoveryPending)
        return;
    m_discoveryPending = false;
    m_log.clear();
    m_candidates.clear();
    for (const HidDeviceInfo& d : devices) {
        m_log.append(GetText(2885) + d.manufacturer + QStringLiteral("  |  ") +
                     d.product);
        m_log.append(QStringLiteral("      ") + d.path);
        if (d.product == QLatin1String("Ampelux Salona 200"))
            emit relayDeviceFound(d.vendorId, d.productId, d.serial);
        // Limiters become candidates only while none is open; relay devices are reported on every
        // search.
        if (d.product == QLatin1String("Limiter Z4") && m_limiterId == 0)
            m_candidates.append(d);
    }
    openNextCandidate();
    emit changed();
}

void LimiterLink::openNextCandidate()
{
    while (!m_candidates.isEmpty() && m_limiterId == 0) {
        const HidDeviceInfo d = m_candidates.takeFirst();
        m_vendorLim = d.vendorId;
        m_productLim = d.productId;
        m_serialLim = d.serial;
        const QString upper = d.path.toUpper();
        // The key is "VID_" plus the next four characters of the upper-cased path. A path without
        // it gives no key, so that candidate is skipped and never opened.
        const qsizetype at = upper.indexOf(QLatin1String("VID_"));
        if (at < 0) {
            m_deviceNameLim.clear();
            continue;
        }
        m_deviceNameLim = upper.mid(at, 8);
        // A failed open comes back through onOpened, which clears the id and calls this again for
        // the next candidate.
        m_limiterId = m_hid.open(d.vendorId, d.productId, d.serial);
    }
    // With no limiter open, the sent label is cleared so lblLimiterSent falls back to its default
    // text.
    if (m_limiterId == 0 && !m_lblLimiterSent.isEmpty()) {
        m_lblLimiterSent.clear();
        emit changed();
    }
}

void LimiterLink::onOpened(int id, bool ok, const QString&)
{
    // Only a failed open of the current limiter is handled; a successful one needs nothing more.
    if (id != m_limiterId || ok)
        return;
    // A limiter that does not open stays closed; the discovery goes on with the next one.
    m_hid.close(id);
    m_limiterId = 0;
    m_deviceNameLim.clear();
    openNextCandidate();
}

void LimiterLink::hidGeraetAngekommen(const QString& name)
{
    m_log.append(QStringLiteral("Device arrival: ") + name);
    emit changed();
    sucheHidGeraete();
}

void LimiterLink::hidGeraetEntfernt(const QString& name)
{
    m_log.append(QStringLiteral("Device removed: ") + name);
    emit changed();
    // Matching is on the upper-cased name containing the vendor key, so nothing happens while no
    // limiter is open or no key is known.
    if (m_limiterId == 0 || m_deviceNameLim.isEmpty() || !name.toUpper().contains(m_deviceNameLim))
        return;
    closeLimiter();
    // The key only names the vendor: another of its devices may have gone. One still plugged in opens again.
    sucheHidGeraete();
}

void LimiterLink::closeLimiter()
{
    m_hid.close(m_limiterId);
    m_limiterId = 0;
    m_deviceNameLim.clear();
}
