#pragma once
// The two relay outputs (TframeRelais logic) and their device: each relay watches one value against a
// threshold and holds for a time after the last value above it; every change of a relay state writes
// the 8-byte report to the relay device, which is opened only for each write. Lives on the UI thread;
// the writes run on the HidLayer's HID thread.

#include "platform/DateTime.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>

class HidLayer;
class TCustomIniFile;

class RelaisLogic
{
public:
    enum Quelle { Dosis = 0, Leq5Min = 1, Leq10Min = 2, Leq30Min = 3 };

    int valueSource = Dosis;
    int channelIndex = 0;   // cmbKanal index 0 or 1
    int levelValue = 100; // spinPegel, 0..150
    int hold = 60;   // spinHold, seconds 0..300

    bool stumm() const { return m_stumm; } // cbStumm "geschaltet"
    bool testEnabled() const { return !m_stumm; }
    QString lblPegel() const { return m_lblPegel; }
    float value() const { return m_value; }
    QString kanalText() const { return QStringLiteral("KANAL %1").arg(channelIndex); }

    // RefreshAnzeige with the watched value (percent of the dose, or dB). Returns true if cbStumm changed.
    bool refresh(float value);
    // The 100 ms timer. Returns true if cbStumm changed.
    bool timer();
    // btnTest: on for one hold time. Returns true if cbStumm changed.
    bool test();

    // Text of a grid cell or the settings into a spin box: a text that is no number leaves it as it is.
    static void setSpinText(int& spin, const QString& text, int min, int max);

private:
    float m_value = 0;
    bool m_above = false;
    bool m_stumm = false;
    TDateTime m_stummTime = 0;
    QString m_lblPegel;
};

class RelaisOutputs : public QObject
{
    Q_OBJECT
public:
    static constexpr int Rows = 7;
    struct GridRow
    {
        QString von, bis, wert1, zeit1, wert2, zeit2;
    };

    explicit RelaisOutputs(HidLayer& hid, QObject* parent = nullptr);

    RelaisLogic& relais(int i) { return m_relais[i & 1]; }
    const RelaisLogic& relais(int i) const { return m_relais[i & 1]; }
    std::array<GridRow, Rows>& grid() { return m_grid; }
    bool timerAktiv = false; // cbQvxTimer

    // The 8-byte report of both states: byte 2 = 2 x relay 1 + relay 2.
    QByteArray report() const;

    // Step 1 of the window's cycle: both relays' hold timers; step 2: the timer grid at time of day t.
    void timer();
    void applyGrid(TDateTime timeOfDay);
    // After a new set of values: the watched values of relay 1 and 2.
    void refresh(float value1, float value2);
    void test(int i);

    // From the discovery; an arrival of the relay device retries a write that did not land.
    void setDevice(quint16 vendorId, quint16 productId, const QString& serial);
    bool deviceKnown() const { return m_known; }
    // Once a second: retries a write that did not land.
    void retry();
    bool deviceInSync() const { return m_inSync; }
    QStringList log() const { return m_log; }

    void readFromIni(const TCustomIniFile& ini);
    void writeToIni(TCustomIniFile& ini) const;

signals:
    void changed();

private:
    void schalteRelais();
    void onWrittenOnce(int tag, bool ok, const QString& error);

    HidLayer& m_hid;
    std::array<RelaisLogic, 2> m_relais;
    std::array<GridRow, Rows> m_grid;
    bool m_known = false;
    quint16 m_vendorId = 0, m_productId = 0;
    QString m_serial;
    bool m_inSync = true;      // the device holds what the check boxes show (or no device is known)
    bool m_failLogged = false; // a failed write is logged once until one lands
    QByteArray m_lastSent;
    QStringList m_log;
};
