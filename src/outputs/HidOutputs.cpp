#include "outputs/HidOutputs.h"

#include "core/StringIniFile.h"
#include "core/EngineInterfaces.h"
#include "outputs/LimiterCycle.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/FakeHidBackend.h"
#include "platform/HidLayer.h"

#include <cmath>

namespace {

HidDeviceInfo demoDevice(const QString& rawPath, quint16 productId, const QString& serial,
                         const QString& product)
{
    HidDeviceInfo d;
    d.vendorId = 0x16C0;
    d.productId = productId;
    d.serial = serial;
    d.manufacturer = QStringLiteral("Demo");
    d.product = product;
    d.rawPath = rawPath;
    return d;
}

} // namespace

HidOutputs::HidOutputs(const TStringIniFile& dos, std::shared_ptr<HidBackend> backend, int pollMs,
                       QObject* parent)
    : QObject(parent), m_dos(dos)
{
    if (!backend)
        backend = backendFromEnvironment();
    m_hid = std::make_unique<HidLayer>(std::move(backend), pollMs);
    m_limiter = std::make_unique<LimiterLink>(*m_hid);
    m_relais = std::make_unique<RelaisOutputs>(*m_hid);
    connect(m_limiter.get(), &LimiterLink::relayDeviceFound, m_relais.get(), &RelaisOutputs::setDevice);
    // A relay write that did not land is tried again once a second until the device holds the state.
    connect(m_limiter.get(), &LimiterLink::newClockSecond, m_relais.get(), &RelaisOutputs::retry);
    m_timLimiter.setObjectName(QStringLiteral("timLimiter"));
    connect(&m_timLimiter, &QTimer::timeout, this, &HidOutputs::timLimiterTimer);
}

HidOutputs::~HidOutputs()
{
    // The link and the relays queue their last commands before the layer's thread is joined.
    m_timLimiter.stop();
    m_relais.reset();
    m_limiter.reset();
    m_hid.reset();
}

std::shared_ptr<HidBackend> HidOutputs::backendFromEnvironment()
{
    const QString wahl = qEnvironmentVariable("PEGRIX_HID").trimmed().toLower();
    if (wahl == QLatin1String("none"))
        return std::make_shared<FakeHidBackend>();
    if (wahl == QLatin1String("demo")) {
        auto fake = std::make_shared<FakeHidBackend>();
        fake->addDevice(demoDevice(QStringLiteral("demo:limiter"), 0x05DC, QStringLiteral("DEMO-LZ4"),
                                   QStringLiteral("Limiter Z4")));
        fake->addDevice(demoDevice(QStringLiteral("demo:relais"), 0x05DD, QStringLiteral("DEMO-AS200"),
                                   QStringLiteral("Ampelux Salona 200")));
        return fake;
    }
    return makeHidapiBackend();
}

void HidOutputs::appShow()
{
    if (m_discovered)
        return;
    m_discovered = true;
    m_limiter->sucheHidGeraete();
}

void HidOutputs::relaisTimer()
{
    m_relais->timer();
    m_relais->applyGrid(TimeOf(Now()));
}

float HidOutputs::relayValue(int i, const IDoseValues* doseData) const
{
    const RelaisLogic& r = m_relais->relais(i);
    double v = 0;
    switch (r.valueSource) {
    case RelaisLogic::Dosis:
        v = doseData ? doseData->GetDosisValue(r.channelIndex) : 0.0;
        break;
    case RelaisLogic::Leq5Min:
        v = m_dos.ReadFloat(r.kanalText(), QStringLiteral("Leq5Min"), 0);
        break;
    case RelaisLogic::Leq10Min:
        v = m_dos.ReadFloat(r.kanalText(), QStringLiteral("Leq10Min"), 0);
        break;
    case RelaisLogic::Leq30Min:
        v = m_dos.ReadFloat(r.kanalText(), QStringLiteral("Leq30Min"), 0);
        break;
    default:
        break;
    }
    // Only finite values reach the relay; an empty window (-INF) or a broken key does not switch it.
    return std::isfinite(v) ? float(v) : 0.0f;
}

void HidOutputs::relaisRefresh(const IDoseValues* doseData)
{
    m_relais->refresh(relayValue(0, doseData), relayValue(1, doseData));
}

void HidOutputs::load(const TCustomIniFile& ini, const LimiterSettings& s)
{
    m_relais->readFromIni(ini);
    // The device's settings come from the file once, at start. Later showings of the window show what the
    // device gets now: a fade of time control or an automatic level must not be undone by opening the
    // window (what the window closes with is saved, so the file holds nothing newer).
    if (!m_limiterLoaded) {
        m_limiterLoaded = true;
        m_limiter->setKanalzahl(s.Kanalzahl);
        m_limiter->setPegelModus(s.PegelGemeinsam);
        m_limiter->setRmsModus(s.RmsGemeinsam);
        m_limiter->setPegelGesamt(s.Pegel);
        m_limiter->setRmsGesamt(s.Rms);
        for (int i = 0; i < 3; ++i)
            m_limiter->frame(i).readFromIni(ini);
    }
    if (!m_timLimiter.isActive()) {
        // A non-positive interval would send without pause: the default stands in.
        m_timLimiter.start(s.LimiterInterval > 0 ? s.LimiterInterval : 300);
    }
    emit m_limiter->changed();
    emit m_relais->changed();
}

void HidOutputs::store(LimiterSettings& s) const
{
    s.Kanalzahl = m_limiter->kanalzahl();
    s.PegelGemeinsam = m_limiter->levelMode();
    s.RmsGemeinsam = m_limiter->rmsModus();
    s.Pegel = m_limiter->pegelGesamt();
    s.Rms = m_limiter->rmsGesamt();
}

void HidOutputs::saveFrames(TCustomIniFile& ini) const
{
    for (int i = 0; i < 3; ++i)
        m_limiter->frame(i).writeToIni(ini);
}

void HidOutputs::saveRelais(TCustomIniFile& ini) const
{
    m_relais->writeToIni(ini);
}

void HidOutputs::timLimiterTimer()
{
    m_limiter->timLimiterTimer();
}
