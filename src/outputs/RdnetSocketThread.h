#pragma once
// The amplifier link's worker: one TCP connection to an RDNet gateway, over which it sends relative level
// steps of 3 bytes (00, C8 raise / C9 lower, n hundredths of a dB, n = 1..20) until the level it has
// commanded equals the target the cycle sets. Nothing is read back.
//
// Threads. The worker owns its socket and does everything that can wait on the gateway - resolving,
// connecting (bounded by ConnectTimeoutMs), sending - in its own event loop. The user-interface thread
// only calls SetPegelSoll, which computes the pending step from the commanded level under the one short
// lock m_lock; the worker takes the pending step and adds it to the level in the same locked section, then
// sends, so no step is sent twice or computed from a level that is about to change. The lock is never
// held across a socket call.
//
// Life: the owner creates it with Init, keeps it and joins it with Disconnect (also in the destructor). A
// link that ends by itself (refused, time-out, gateway closed or stopped reading) leaves its reason in
// Fehler() and emits QThread::finished; it never frees itself.

#include <QString>
#include <QThread>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class QTcpSocket;

// The initial level as typed: "," and "." both separate the decimals, blanks around are allowed, an empty
// text is 0 dB. False for anything else (and for values that are not finite).
bool parseRdnetLevel(const QString& text, double& out);
// The port text: 1..65535, else false.
bool parseRdnetPort(const QString& text, quint16& out);

// The message for a pending step `diff` (dB, limited to -0.2..+0.2): {0, 0xC8 or 0xC9, n} with
// n = round(100 × |diff|) (half to even); all zero when nothing is to be sent (n = 0).
std::array<uint8_t, 3> rdnetMessage(double diff);

class TRdnetSocketThread : public QThread
{
    Q_OBJECT
public:
    static constexpr int ConnectTimeoutMs = 3000;
    // How often the worker looks for a pending step (ms) when none woke it.
    static constexpr int StepIntervalMs = 50;
    // A gateway that accepts but reads nothing: beyond this many unsent bytes the link ends.
    static constexpr qint64 MaxUnsentBytes = 4096;
    static constexpr double MaxStep = 0.2; // dB per step

    // Creates and starts a link to `AHost`:`APort` whose amplifiers stand at `APegel` dB. Returns nullptr
    // and the reason in `errorMessage` when the port or the level does not read; a failed connection ends the
    // running link instead (see Fehler()).
    static std::unique_ptr<TRdnetSocketThread> Init(const QString& AHost, const QString& APort,
                                                    const QString& APegel, QString* errorMessage = nullptr,
                                                    int connectTimeoutMs = ConnectTimeoutMs);
    ~TRdnetSocketThread() override;

    // UI thread: the new target level (dB); a target that is not finite is ignored.
    void SetPegelSoll(double value);
    // UI thread: closes the connection and joins the worker (returns within one turn of its loop).
    void Disconnect();

    // The level as commanded so far (dB): the initial level plus every step taken for sending.
    double RdnetPegel() const;
    double PegelSoll() const;
    // The connection stands (set by the worker).
    bool Verbunden() const { return m_isConnected.load(); }
    // TCP_NODELAY was set on the connection (read back from the socket).
    bool NoDelay() const { return m_noDelay.load(); }
    // Why the link ended by itself; empty while it runs or after Disconnect. Read after finished.
    QString Fehler() const;
    QString Ziel() const { return FHost + QLatin1Char(':') + QString::number(FPort); }

protected:
    void run() override;

private:
    TRdnetSocketThread(const QString& host, quint16 port, double levelValue, int connectTimeoutMs);
    void oneStep(QTcpSocket& socket);
    void beenden(const QString& errorMessage);
    // A reason by number in the language chosen when the link was made.
    QString text(int id) const;

    const QString FHost;
    const quint16 FPort;
    const int m_connectTimeoutMs;

    mutable std::mutex m_lock; // guards FPegelSoll, FRdnetPegel, FDiff
    double FPegelSoll = 0.0;
    double FRdnetPegel = 0.0;
    double FDiff = 0.0; // pending step, -0.2..+0.2 dB; 0 when none
    std::array<uint8_t, 3> FArray{};

    std::atomic<bool> m_isConnected{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_noDelay{false};
    mutable std::mutex m_errorLock;
    QString m_error;
    const QChar m_language; // 'D' or 'E'
};
