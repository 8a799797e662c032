#pragma once
// The amplifier link as a service of the interfaces cycle: it owns the one running TRdnetSocketThread (or
// none), sets its target in step 5 of the cycle and takes it back when it ends. The "RCF RDNet" tab binds
// to it: ticking "Verbunden" starts a link, unticking stops it, and a link that ends by itself (refused,
// time-out, gateway gone) is joined here and announced through `beendet`, so the window unticks and logs.
//
// Main thread only (the worker's own rules are on TRdnetSocketThread).

#include "outputs/RdnetSocketThread.h"

#include <QObject>
#include <QString>

#include <memory>

class LimiterCycle;
class TCustomIniFile;

// Section "RDNet" of the settings file. The initial level and the connect state are not stored.
struct RdnetSettings
{
    QString IP = QStringLiteral("127.0.0.1");
    QString Port = QStringLiteral("15000");
    int Kanal = 0; // 0 A, 1 C, 2 the larger reduction of both

    static RdnetSettings load(const TCustomIniFile& ini);
    void save(TCustomIniFile& ini) const;
};

class RdnetLink : public QObject
{
    Q_OBJECT
public:
    static constexpr double TestReduction = 0.33; // dB, "Test -0,33 dB"

    explicit RdnetLink(QObject* parent = nullptr);
    ~RdnetLink() override; // stops a running link

    // Starts a link (stopping one that runs). False, with the reason, when the port or the initial level
    // does not read: no link exists then. A failed connection comes later through `beendet`.
    bool start(const QString& ip, const QString& port, const QString& anfangspegel,
               QString* errorMessage = nullptr);
    // Time allowed for a connection to stand (ms); tests shorten it.
    void setConnectTimeoutMs(int ms) { m_connectTimeoutMs = ms; }
    // Stops and joins the running link; nothing when none runs.
    void stop();
    bool aktiv() const { return FRdnetSocketThread != nullptr; }
    // The running link (nullptr when none).
    TRdnetSocketThread* link() const { return FRdnetSocketThread.get(); }

    // Step 5 of the cycle: the target -r (less 0.33 dB while testing), r the reduction of A, C or the
    // larger of both by `channelIndex()`. Nothing without a link.
    void setTargetLevel(const LimiterCycle& limiter);
    void setTargetLevel(float reduktionA, float reduktionC);

    int channelIndex() const { return m_channel; }
    void setKanal(int value) { m_channel = value; }
    bool test() const { return m_test; }
    void setTest(bool value) { m_test = value; }
    // The level last commanded (dB); kept after the link ended.
    double levelValue() const;

signals:
    // The link ended by itself and is gone; `errorMessage` says why.
    void beendet(const QString& errorMessage);

private:
    void linkEnded(quint64 id);

    std::unique_ptr<TRdnetSocketThread> FRdnetSocketThread;
    quint64 m_id = 0;
    int m_connectTimeoutMs = TRdnetSocketThread::ConnectTimeoutMs;
    int m_channel = 0;
    bool m_test = false;
    double m_lastLevel = 0.0;
};
