/*
 * Parses the port and the initial level, builds the 3-byte step messages and runs the worker that
 * connects to the gateway and sends the steps. Init checks the port, the level and the host before
 * any thread exists, so bad input returns nullptr with a localized reason. SetPegelSoll, on the UI
 * thread, stores the target and the pending step under m_lock. A 50 ms timer in run calls oneStep,
 * which turns the step into a message, books it into FRdnetPegel and writes it. beenden records
 * the first reason and quits the loop, and Disconnect sets m_stop so that no reason is recorded
 * after it.
 */
#include "outputs/RdnetSocketThread.h"

#include "localisation/Sprache.h"
#include "platform/FormatSettings.h"
#include "platform/Formatting.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cmath>

bool parseRdnetLevel(const QString& text, double& out)
{
    QString t = text.trimmed();
    // Blank or empty text is accepted as 0 dB.
    if (t.isEmpty()) {
        out = 0.0;
        return true;
    }
    // Whatever the system's separator, "-6.5" and "-6,5" mean the same level.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    double v = 0.0;
    // Non-finite results are refused, so neither infinity nor NaN can become the initial level.
    if (!TryStrToFloat(t, v, RegionalFormat::english()) || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

bool parseRdnetPort(const QString& text, quint16& out)
{
    int v = 0;
    // Port 0, anything above 65535 and text that is not an integer all fail.
    if (!TryStrToInt(text.trimmed(), v) || v < 1 || v > 65535)
        return false;
    out = static_cast<quint16>(v);
    return true;
}

std::array<uint8_t, 3> rdnetMessage(double diff)
{
    const double d = std::clamp(diff, -TRdnetSocketThread::MaxStep, TRdnetSocketThread::MaxStep);
    // This is true for 0 and also for NaN, since both comparisons fail for NaN. In either case no
    // message is built.
    if (!(d > 0) && !(d < 0))
        return {0x00, 0x00, 0x00};
    // For example, diff 0.137 gives 13.7, which rounds to 14, and the message {00, C8, 0E}. A diff
    // of 0.004 rounds to 0 and gives the all-zero message.
    const auto n = static_cast<uint8_t>(static_cast<int>(std::nearbyint(100.0 * std::abs(d))) & 0xFF);
    if (n == 0)
        return {0x00, 0x00, 0x00};
    return {0x00, static_cast<uint8_t>(d > 0 ? 0xC8 : 0xC9), n};
}

std::unique_ptr<TRdnetSocketThread> TRdnetSocketThread::Init(const QString& AHost, const QString& APort,
                                                             const QString& APegel, QString* errorMessage,
                                                             int connectTimeoutMs)
{
    auto setze = [errorMessage](const QString& text) {
        if (errorMessage)
            *errorMessage = text;
    };
    quint16 port = 0;
    if (!parseRdnetPort(APort, port)) {
        setze(Format(GetText(2850), {APort}));
        return nullptr;
    }
    double levelValue = 0.0;
    if (!parseRdnetLevel(APegel, levelValue)) {
        setze(Format(GetText(2851), {APegel}));
        return nullptr;
    }
    // The host is checked last, so when several inputs are wrong the reason names the port first.
    if (AHost.trimmed().isEmpty()) {
        setze(GetText(2852));
        return nullptr;
    }
    std::unique_ptr<TRdnetSocketThread> t(
        new TRdnetSocketThread(AHost.trimmed(), port, levelValue, connectTimeoutMs));
    t->setObjectName(QStringLiteral("TRdnetSocketThread"));
    t->start();
    return t;
}

// The target and the commanded level both start at the initial level, so no step is pending until
// the first SetPegelSoll.
TRdnetSocketThread::TRdnetSocketThread(const QString& host, quint16 port, double levelValue,
                                       int connectTimeoutMs)
    : FHost(host), FPort(port), m_connectTimeoutMs(connectTimeoutMs), FPegelSoll(levelValue),
      FRdnetPegel(levelValue), m_language(Sprache().FSprache())
{
}

QString TRdnetSocketThread::text(int id) const
{
    // Only the fixed table is read here: the language was taken on the thread that made the link.
    return Sprache().GetText(id, m_language);
}

TRdnetSocketThread::~TRdnetSocketThread()
{
    Disconnect();
}

void TRdnetSocketThread::SetPegelSoll(double value)
{
    if (!std::isfinite(value))
        return;
    const std::lock_guard lock(m_lock);
    FPegelSoll = value;
    // Computed afresh from the commanded level each time: a step not yet taken is superseded.
    FDiff = std::clamp(value - FRdnetPegel, -MaxStep, MaxStep);
}

double TRdnetSocketThread::RdnetPegel() const
{
    const std::lock_guard lock(m_lock);
    return FRdnetPegel;
}

double TRdnetSocketThread::PegelSoll() const
{
    const std::lock_guard lock(m_lock);
    return FPegelSoll;
}

QString TRdnetSocketThread::Fehler() const
{
    const std::lock_guard lock(m_errorLock);
    return m_error;
}

void TRdnetSocketThread::Disconnect()
{
    // m_stop is set first, so any beenden reached while the loop winds down leaves Fehler empty.
    // wait blocks until run has returned.
    m_stop = true;
    quit();
    wait();
}

void TRdnetSocketThread::beenden(const QString& errorMessage)
{
    if (!m_stop) {
        const std::lock_guard lock(m_errorLock);
        // Only the first reason is kept: when an error is followed by disconnected, the error text
        // stays.
        if (m_error.isEmpty())
            m_error = errorMessage;
    }
    m_isConnected = false;
    quit();
}

void TRdnetSocketThread::oneStep(QTcpSocket& socket)
{
    std::array<uint8_t, 3> messageBody;
    {
        // Take the pending step and book it in one go: the next target is computed from the level
        // that already holds this step.
        const std::lock_guard lock(m_lock);
        messageBody = rdnetMessage(FDiff);
        // A message with n hundredths moves the commanded level by n/100. C8 with 14 adds 0.14 dB,
        // and C9 with 14 subtracts it.
        if (messageBody[2] != 0)
            FRdnetPegel += (messageBody[1] == 0xC8 ? 1 : -1) * messageBody[2] / 100.0;
        // FDiff is cleared even when nothing is sent. A step that rounds to 0 hundredths is
        // dropped until the next SetPegelSoll computes a new one.
        FDiff = 0.0;
        FArray = messageBody;
    }
    if (messageBody[2] == 0)
        return;
    // A failed or short write ends the link with the socket's own reason. The step is already
    // booked in FRdnetPegel at that point.
    if (socket.write(reinterpret_cast<const char*>(messageBody.data()), 3) != 3) {
        beenden(socket.errorString());
        return;
    }
    // Out to the kernel now rather than at the next turn of the loop: a step taken is a step sent.
    socket.flush();
    // More than MaxUnsentBytes waiting, which is about 1365 three-byte steps, is taken to mean the
    // gateway is not reading.
    if (socket.bytesToWrite() > MaxUnsentBytes)
        beenden(text(2853));
}

void TRdnetSocketThread::run()
{
    QTcpSocket socket;
    // frist bounds the connection attempt, and takt drives oneStep every StepIntervalMs once the
    // connection stands.
    QTimer frist;
    frist.setSingleShot(true);
    QTimer takt;
    connect(&socket, &QAbstractSocket::connected, &socket, [&] {
        frist.stop();
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1); // TCP_NODELAY: 3 bytes go at once
        m_noDelay = socket.socketOption(QAbstractSocket::LowDelayOption).toInt() == 1;
        m_isConnected = true;
        takt.start(StepIntervalMs);
        // The step pending at the moment of connection is sent at once, not after the first tick.
        oneStep(socket);
    });
    connect(&socket, &QAbstractSocket::errorOccurred, &socket,
            [&](QAbstractSocket::SocketError) { beenden(socket.errorString()); });
    connect(&socket, &QAbstractSocket::disconnected, &socket, [&] { beenden(text(2854)); });
    // Nothing is expected back; whatever comes is dropped so it cannot pile up.
    connect(&socket, &QIODevice::readyRead, &socket, [&] { socket.readAll(); });
    connect(&frist, &QTimer::timeout, &socket, [&] { beenden(text(2855)); });
    connect(&takt, &QTimer::timeout, &socket, [&] { oneStep(socket); });

    socket.connectToHost(FHost, FPort);
    frist.start(m_connectTimeoutMs);
    // When a stop came before this point, the event loop is skipped altogether.
    if (!m_stop)
        exec();
    m_isConnected = false;
    // The connections are removed before abort, so that lambdas capturing these locals by
    // reference are not reached during teardown.
    socket.disconnect();
    socket.abort();
}
