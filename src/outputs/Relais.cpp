/*
 * Decides, for two relays, when each is muted, from a measured value, a threshold and a hold time.
 * Both states are written as one 8-byte HID report to the relay device. RelaisLogic::refresh mutes
 * at once when the value is above the threshold, and timer clears the mute only after the value
 * has dropped and hold seconds have passed since it was last above. RelaisOutputs combines the two
 * relays and sends a report through writeOnce whenever either changes. It sends again on a device
 * arrival or a new device identity until a written report matches the current state. A time grid
 * can overwrite the thresholds and holds, and the QVX section stores all of it.
 */
#include "outputs/Relais.h"

#include "platform/Clock.h"
#include "platform/CustomIniFile.h"
#include "platform/Formatting.h"
#include "platform/HidLayer.h"

#include <algorithm>

namespace {
constexpr int kRelayTag = 8; // writeOnce tag of the relay device
// Now and m_stummTime count in days, so hold seconds are divided by this value. With hold 60, the
// relay clears once Now passes m_stummTime + 60/86400.
constexpr double kDaySeconds = 86400.0;
} // namespace

bool RelaisLogic::refresh(float value)
{
    m_value = value;
    // Dosis sources are shown in percent, and all other sources in dB.
    m_lblPegel = FormatFloat(valueSource == Dosis ? QStringLiteral("0.0 %") : QStringLiteral("0.0 dB"), value);
    // The comparison is strict, so a value equal to the threshold does not mute.
    m_above = value > float(levelValue);
    if (!m_above)
        return false;
    // The time is renewed for every value above the threshold, so the hold counts from the last
    // such value.
    m_stummTime = Now();
    // The result is true only on the change from off to on, so a report goes out once rather than
    // on every refresh.
    const bool changed = !m_stumm;
    m_stumm = true;
    return changed;
}

bool RelaisLogic::timer()
{
    // While the last value is still above, the relay stays on, also with hold 0 (the refresh and this
    // timer are not in step and would otherwise switch it every tick).
    if (!m_stumm || m_above || !(Now() > m_stummTime + hold / kDaySeconds))
        return false;
    m_stumm = false;
    return true;
}

bool RelaisLogic::test()
{
    // A test mutes like a value above the threshold but leaves m_above as it is. With the value
    // below, the hold then runs from now.
    m_stummTime = Now();
    const bool changed = !m_stumm;
    m_stumm = true;
    return changed;
}

void RelaisLogic::setSpinText(int& spin, const QString& text, int min, int max)
{
    int v = 0;
    // Text that is not an integer leaves the spin unchanged, and an integer out of range is
    // clamped. For example, 200 with max 150 becomes 150.
    if (TryStrToInt(text.trimmed(), v))
        spin = std::clamp(v, min, max);
}

RelaisOutputs::RelaisOutputs(HidLayer& hid, QObject* parent) : QObject(parent), m_hid(hid)
{
    connect(&m_hid, &HidLayer::writtenOnce, this, &RelaisOutputs::onWrittenOnce);
    connect(&m_hid, &HidLayer::deviceArrival, this, [this] { retry(); });
}

QByteArray RelaisOutputs::report() const
{
    QByteArray r(8, '\0');
    // Relay 1 is bit 1 and relay 2 is bit 0 of byte 2. Both muted gives 3, and only the first
    // gives 2.
    r[2] = char(2 * int(m_relais[0].stumm()) + int(m_relais[1].stumm()));
    return r;
}

void RelaisOutputs::timer()
{
    bool changed = false;
    for (RelaisLogic& r : m_relais)
        changed |= r.timer();
    if (changed)
        schalteRelais();
}

void RelaisOutputs::applyGrid(TDateTime timeOfDay)
{
    if (!timerAktiv)
        return;
    constexpr double eps = 1e-10;
    for (const GridRow& row : m_grid) {
        TDateTime von = 1.0, bis = 0.0; // unreadable or empty: 24:00 and 0:00, so the row never matches
        if (!TryStrToTime(row.von.trimmed(), von))
            von = 1.0;
        if (!TryStrToTime(row.bis.trimmed(), bis))
            bis = 0.0;
        // Both bounds are exclusive, and the rows are applied in order, so a later matching row
        // overrides an earlier one. For example, 08:00 to 17:00 matches 12:00 but not 17:00, and a
        // row whose bis lies before its von never matches.
        if (von + eps < timeOfDay && timeOfDay < bis - eps) {
            RelaisLogic::setSpinText(m_relais[0].levelValue, row.wert1, 0, 150);
            RelaisLogic::setSpinText(m_relais[0].hold, row.zeit1, 0, 300);
            RelaisLogic::setSpinText(m_relais[1].levelValue, row.wert2, 0, 150);
            RelaisLogic::setSpinText(m_relais[1].hold, row.zeit2, 0, 300);
        }
    }
}

void RelaisOutputs::refresh(float value1, float value2)
{
    const bool a = m_relais[0].refresh(value1);
    const bool b = m_relais[1].refresh(value2);
    if (a || b)
        schalteRelais();
    emit changed();
}

void RelaisOutputs::test(int i)
{
    // i & 1 maps any index to relay 0 or 1, so an index of 2 tests relay 0.
    if (m_relais[i & 1].test())
        schalteRelais();
}

void RelaisOutputs::setDevice(quint16 vendorId, quint16 productId, const QString& serial)
{
    m_known = true;
    m_vendorId = vendorId;
    m_productId = productId;
    m_serial = serial;
    retry();
}

void RelaisOutputs::retry()
{
    if (!m_inSync && m_known)
        schalteRelais();
}

void RelaisOutputs::schalteRelais()
{
    // m_inSync is cleared before sending, so retry keeps resending until a write that matches the
    // current state succeeds.
    m_inSync = false;
    if (!m_known)
        return; // no relay device: nothing to report
    m_lastSent = report();
    m_hid.writeOnce(m_vendorId, m_productId, m_serial, m_lastSent, kRelayTag);
}

void RelaisOutputs::onWrittenOnce(int tag, bool ok, const QString& error)
{
    if (tag != kRelayTag)
        return;
    if (ok) {
        // Landed; a change made meanwhile is already on its way.
        if (m_lastSent == report())
            m_inSync = true;
        m_failLogged = false;
        return;
    }
    // Only the first failure after a success is logged, so a device that keeps failing does not
    // fill the log on every retry.
    if (!m_failLogged) {
        m_log.append(QStringLiteral("Relais: Schreiben fehlgeschlagen: ") + error);
        m_failLogged = true;
        emit changed();
    }
}

void RelaisOutputs::readFromIni(const TCustomIniFile& ini)
{
    const QString s = QStringLiteral("QVX");
    for (int i = 0; i < 2; ++i) {
        RelaisLogic& r = m_relais[i];
        // Quelle is limited to 0..3 and Kanal to 0..1. When absent, Pegel defaults to 100 and Hold
        // to 60, both clamped like the spins.
        r.valueSource = std::clamp(ini.ReadInteger(s, QStringLiteral("Quelle %1").arg(i + 1), 0), 0, 3);
        r.channelIndex = std::clamp(ini.ReadInteger(s, QStringLiteral("Kanal %1").arg(i + 1), 0), 0, 1);
        RelaisLogic::setSpinText(r.levelValue, ini.ReadString(s, QStringLiteral("Pegel %1").arg(i + 1), "100"), 0,
                                 150);
        RelaisLogic::setSpinText(r.hold, ini.ReadString(s, QStringLiteral("Hold %1").arg(i + 1), "60"), 0,
                                 300);
    }
    timerAktiv = ini.ReadBool(s, QStringLiteral("Timer"), false);
    // The row keys count from 0, as in "Row 0 von".
    for (int row = 0; row < Rows; ++row) {
        GridRow& g = m_grid[row];
        const auto key = [row](const char* name) {
            return QStringLiteral("Row %1 %2").arg(row).arg(QLatin1String(name));
        };
        g.von = ini.ReadString(s, key("von"), QString());
        g.bis = ini.ReadString(s, key("bis"), QString());
        g.wert1 = ini.ReadString(s, key("Wert 1"), QString());
        g.zeit1 = ini.ReadString(s, key("Zeit 1"), QString());
        g.wert2 = ini.ReadString(s, key("Wert 2"), QString());
        g.zeit2 = ini.ReadString(s, key("Zeit 2"), QString());
    }
}

void RelaisOutputs::writeToIni(TCustomIniFile& ini) const
{
    const QString s = QStringLiteral("QVX");
    for (int i = 0; i < 2; ++i) {
        const RelaisLogic& r = m_relais[i];
        ini.WriteInteger(s, QStringLiteral("Quelle %1").arg(i + 1), r.valueSource);
        ini.WriteInteger(s, QStringLiteral("Kanal %1").arg(i + 1), r.channelIndex);
        ini.WriteString(s, QStringLiteral("Pegel %1").arg(i + 1), QString::number(r.levelValue));
        ini.WriteString(s, QStringLiteral("Hold %1").arg(i + 1), QString::number(r.hold));
    }
    ini.WriteBool(s, QStringLiteral("Timer"), timerAktiv);
    for (int row = 0; row < Rows; ++row) {
        const GridRow& g = m_grid[row];
        const auto key = [row](const char* name) {
            return QStringLiteral("Row %1 %2").arg(row).arg(QLatin1String(name));
        };
        ini.WriteString(s, key("von"), g.von);
        ini.WriteString(s, key("bis"), g.bis);
        ini.WriteString(s, key("Wert 1"), g.wert1);
        ini.WriteString(s, key("Zeit 1"), g.zeit1);
        ini.WriteString(s, key("Wert 2"), g.wert2);
        ini.WriteString(s, key("Zeit 2"), g.zeit2);
    }
}
