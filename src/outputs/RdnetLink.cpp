/*
 * Loads and saves the RDNet settings section and keeps at most one running socket link. Each start
 * tags its link with a new id, so the link's queued end can be matched to it. stop disconnects,
 * keeps the last level in m_lastLevel and bumps the id. linkEnded reads the reason and the target,
 * stops the link and emits beendet. setTargetLevel picks the reduction by channel and passes its
 * negative to the worker.
 */
#include "outputs/RdnetLink.h"

#include "localisation/Sprache.h"
#include "outputs/LimiterCycle.h"
#include "platform/CustomIniFile.h"

#include <cmath>

namespace {
const QString kSektion = QStringLiteral("RDNet");
}

RdnetSettings RdnetSettings::load(const TCustomIniFile& ini)
{
    RdnetSettings s;
    s.IP = ini.ReadString(kSektion, QStringLiteral("IP"), s.IP);
    s.Port = ini.ReadString(kSektion, QStringLiteral("Port"), s.Port);
    // When the key is absent, Kanal falls back to 0, which is channel A.
    s.Kanal = ini.ReadInteger(kSektion, QStringLiteral("Kanal"), 0);
    return s;
}

void RdnetSettings::save(TCustomIniFile& ini) const
{
    ini.WriteString(kSektion, QStringLiteral("IP"), IP);
    ini.WriteString(kSektion, QStringLiteral("Port"), Port);
    ini.WriteInteger(kSektion, QStringLiteral("Kanal"), Kanal);
}

RdnetLink::RdnetLink(QObject* parent) : QObject(parent) {}

RdnetLink::~RdnetLink()
{
    stop();
}

bool RdnetLink::start(const QString& ip, const QString& port, const QString& anfangspegel, QString* errorMessage)
{
    // Stopping first joins the previous link and retires its id before a new link can exist.
    stop();
    auto link = TRdnetSocketThread::Init(ip, port, anfangspegel, errorMessage, m_connectTimeoutMs);
    if (!link)
        return false;
    const quint64 id = ++m_id;
    // The worker's end reaches this thread as a queued call; a link already replaced or stopped by then
    // is not the one it speaks of.
    connect(
        link.get(), &QThread::finished, this, [this, id] { linkEnded(id); }, Qt::QueuedConnection);
    m_lastLevel = link->RdnetPegel();
    FRdnetSocketThread = std::move(link);
    return true;
}

void RdnetLink::stop()
{
    if (!FRdnetSocketThread)
        return;
    FRdnetSocketThread->Disconnect();
    m_lastLevel = FRdnetSocketThread->RdnetPegel();
    FRdnetSocketThread.reset();
    // Bumping the id makes linkEnded ignore a finished signal from the link just stopped that is
    // still queued.
    ++m_id;
}

void RdnetLink::linkEnded(quint64 id)
{
    if (id != m_id || !FRdnetSocketThread)
        return;
    // The reason and the target are read before stop, because stop destroys the thread object that
    // holds them.
    const QString errorMessage = FRdnetSocketThread->Fehler();
    const QString ziel = FRdnetSocketThread->Ziel();
    stop();
    // Which gateway, and why: the log is where the operator finds out that the link is gone.
    emit beendet(ziel + QStringLiteral(": ") + (errorMessage.isEmpty() ? GetText(2856) : errorMessage));
}

double RdnetLink::levelValue() const
{
    return FRdnetSocketThread ? FRdnetSocketThread->RdnetPegel() : m_lastLevel;
}

void RdnetLink::setTargetLevel(const LimiterCycle& limiter)
{
    setTargetLevel(limiter.strategie(0).PegelReduktion(), limiter.strategie(1).PegelReduktion());
}

void RdnetLink::setTargetLevel(float reduktionA, float reduktionC)
{
    if (!FRdnetSocketThread)
        return;
    double r = 0.0;
    switch (m_channel) {
    case 0:
        r = reduktionA;
        break;
    case 1:
        r = reduktionC;
        break;
    default:
        // Channel 2, or any value other than 0 and 1, takes the larger reduction. For example, A
        // 3.0 and C 4.5 give r = 4.5.
        r = reduktionC > reduktionA ? reduktionC : reduktionA;
        break;
    }
    // With r = 4.5 and test on, the target is -4.5 - 0.33 = -4.83 dB.
    const double ziel = -r - (m_test ? TestReduction : 0.0);
    // Only finite targets reach the amplifiers.
    if (std::isfinite(ziel))
        FRdnetSocketThread->SetPegelSoll(ziel);
}
