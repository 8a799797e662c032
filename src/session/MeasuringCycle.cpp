#include "session/MeasuringCycle.h"

#include "core/Soundkarte.h"

#include <exception>

namespace {

// Without a sound card or a source given: nothing measured, the values of an idle card (all zero).
class NoSource : public IMesswertQuelle
{
public:
    void DoTimer() override {}
    TScWerte GetWerte() const override { return {}; }
};

} // namespace

MeasuringCycle::MeasuringCycle(TValueDocuments& documents, TMwTag* dayRecord, double dayBoundary,
                               const MeasuringCycleOptions& options)
{
    IMesswertQuelle* source = options.source;
    if (!source) {
        if (options.soundCard)
            m_ownSource = std::make_unique<TSoundkartenQuelle>(*options.soundCard);
        else
            m_ownSource = std::make_unique<NoSource>();
        source = m_ownSource.get();
    }
    m_engine = std::make_unique<TKX6Engine>(documents, *source);
    m_engine->SetAlleWerte(dayRecord);
    m_engine->SetTaggrenze(dayBoundary);

    if (options.soundCard) {
        m_soundCard = options.soundCard;
        m_soundCard->Start(m_soundCardText, options.inputDevice);
    }

    m_timer.setObjectName(QStringLiteral("Timer1"));
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &MeasuringCycle::tick);
    if (options.startTimer)
        m_timer.start();
}

MeasuringCycle::~MeasuringCycle()
{
    m_timer.stop();
    if (m_soundCard) {
        QString message;
        m_soundCard->Stop(message);
    }
}

void MeasuringCycle::tick()
{
    try {
        m_engine->Timer1Timer();
    } catch (const std::exception& e) {
        failed(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        failed(QStringLiteral("Unbekannter Fehler im Messzyklus"));
    }
}

void MeasuringCycle::failed(const QString& text)
{
    if (text == m_lastFailure)
        return;
    m_lastFailure = text;
    emit cycleFailed(text);
}
