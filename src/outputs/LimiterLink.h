#pragma once
// The limiter device link of the interfaces cycle: the three two-channel frames, the level and RMS
// modes with their common sliders, the round-robin sending of one 9-byte report per timer event, and
// the discovery of the HID devices with hot-plug. Lives on the UI thread; every device call goes
// through the HidLayer, so nothing here waits for a device. The "LIM 1" tab only mirrors this.

#include "outputs/ZweiLimiter.h"
#include "platform/HidBackend.h"

#include <QObject>
#include <QStringList>

#include <array>

class HidLayer;

class LimiterLink : public QObject
{
    Q_OBJECT
public:
    enum Modus { Individuell = 0, Gemeinsam = 1, Automatisch = 2 };

    explicit LimiterLink(HidLayer& hid, QObject* parent = nullptr);
    ~LimiterLink() override;

    ZweiLimiter& frame(int i) { return m_frames[std::clamp(i, 0, 2)]; }
    const ZweiLimiter& frame(int i) const { return m_frames[std::clamp(i, 0, 2)]; }

    // spinLimiter: channel count 2..6 in steps of 2; frame i is visible when i < N div 2.
    int kanalzahl() const { return m_kanalzahl; }
    void setKanalzahl(int n);
    bool frameVisible(int i) const { return i < m_kanalzahl / 2; }

    int levelMode() const { return m_levelMode; }
    void setPegelModus(int modus);
    int rmsModus() const { return m_rmsModus; }
    void setRmsModus(int modus);

    // tbPegelGesamt 0..1000 and its label; visible in "gemeinsam" only.
    int pegelGesamt() const { return m_pegelGesamt; }
    void setPegelGesamt(int v);
    QString lblPegelGesamt() const { return m_lblPegelGesamt; }
    bool pegelGesamtVisible() const { return m_levelMode == Gemeinsam; }

    // tbRmsGesamt 0..200, its labels and the common offsets it gives.
    int rmsGesamt() const { return m_rmsGesamt; }
    void setRmsGesamt(int v);
    QString lblRmsGesamt() const { return m_lblRmsGesamt; }
    QString lblRmsGR() const { return m_lblRmsGR; }
    bool rmsGesamtVisible() const { return m_rmsModus != Individuell; }
    bool rmsGesamtEnabled() const { return m_rmsModus == Gemeinsam; }
    int rmsAdd() const { return m_rmsAdd; }
    int grAdd() const { return m_grAdd; }
    float rmsValueOld() const { return m_rmsValueOld; }

    // Steps 7 and 8 of the window's 100 ms cycle: the display channel's reduction r (dB) and its
    // unlimited difference d (dB), applied in the modes that are "automatisch".
    void automatik(double reduktion, double diffUnbegrenzt);

    // The report for channel n (1..6): id 0, n, level, RMS threshold less FRmsAdd, ratio plus FGrAdd,
    // peak threshold; 16-bit values low byte first.
    QByteArray report(int n) const;

    // One event of timLimiter: the next channel, sent when the limiter is open.
    void timLimiterTimer();
    int limiterSend() const { return m_limiterSend; }
    // "kein Limiter gefunden" (in the language chosen now) until a report is attempted.
    QString lblLimiterSent() const;
    bool limiterOpen() const;
    QString deviceNameLim() const { return m_deviceNameLim; }

    // Discovery (SucheHidGeraete): enumerates, logs every device, remembers the relay device and opens
    // a limiter that is not open yet. Runs at AppShow and after every arrival.
    void sucheHidGeraete();
    QStringList memQvxHid() const { return m_log; }

signals:
    void changed(); // a label or the log changed
    void relayDeviceFound(quint16 vendorId, quint16 productId, const QString& serial);
    void newClockSecond(); // once per new clock second

private:
    void onEnumerated(const QList<HidDeviceInfo>& devices);
    void openNextCandidate();
    void onOpened(int id, bool ok, const QString& error);
    void onWritten(int id, int slot, bool ok, const QString& error);
    void hidGeraetAngekommen(const QString& name);
    void hidGeraetEntfernt(const QString& name);
    void closeLimiter();

    HidLayer& m_hid;
    std::array<ZweiLimiter, 3> m_frames{ZweiLimiter(0), ZweiLimiter(1), ZweiLimiter(2)};
    int m_kanalzahl = 2;
    int m_levelMode = Individuell;
    int m_rmsModus = Individuell;
    int m_pegelGesamt = 1000;
    int m_rmsGesamt = 0;
    QString m_lblPegelGesamt, m_lblRmsGesamt, m_lblRmsGR;
    int m_rmsAdd = 0;
    int m_grAdd = 0;
    float m_rmsValueOld = 0;

    int m_limiterSend = 0;
    QString m_lblLimiterSent; // empty: no limiter found
    QString m_lastSecond;

    int m_limiterId = 0; // HidLayer device id, opening or open; 0: none
    quint16 m_vendorLim = 0, m_productLim = 0;
    QString m_serialLim;
    QString m_deviceNameLim;
    QList<HidDeviceInfo> m_candidates; // limiters of the last discovery still to try
    bool m_discoveryPending = false;
    QStringList m_log;
};
