#include "session/MeasuringCycle.h"

#include "core/Soundkarte.h"
#include "core/SoundCardInput.h"
#include "localisation/Sprache.h"
#include "platform/Formatting.h"

#include <QDebug>

#include <exception>

namespace {

// Without a sound card or a source given: no samples, nothing measured.
class NoSource : public ISampleSource
{
public:
    bool DoTimer() override { return false; }
    TScWerte GetWerte() const override { return {}; }
};

} // namespace

MeasuringCycle::MeasuringCycle(ValueDocuments& documents, TMwTag* dayRecord, double dayBoundary,
                               const MeasuringCycleOptions& options)
{
    ISampleSource* source = options.source;
    if (!source) {
        if (options.soundCard) {
            // The live input keeps the card open: reopened by itself while the input is lost.
            auto input = std::make_unique<SoundCardInput>(*options.soundCard, options.inputDevice);
            m_input = input.get();
            m_ownSource = std::move(input);
        } else
            m_ownSource = std::make_unique<NoSource>();
        source = m_ownSource.get();
    }
    m_engine = std::make_unique<KX6Engine>(documents, *source);
    m_engine->SetAlleWerte(dayRecord);
    m_engine->SetTaggrenze(dayBoundary);

    if (m_input && !m_input->startInput(m_soundCardText)) {
        // The program's own line for whoever started it from a terminal; the sound libraries' own
        // diagnostics went to the debug log. The input is tried again every few seconds from now on.
        const QString gesucht = options.inputDevice.isEmpty()
                                    ? GetText(1704)
                                    : QStringLiteral("\"%1\"").arg(options.inputDevice);
        m_startFailure = Format(GetText(options.soundCard->deviceWasMissing() ? 1702 : 1703),
                                {gesucht, m_soundCardText});
        qWarning().noquote() << QStringLiteral("Pegrix 2023: ") + m_startFailure;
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
    if (m_input) {
        // Waits (bounded) for a reopening still in progress, then stops the card.
        QString message;
        m_input->stopInput(message);
    }
}

void MeasuringCycle::tick()
{
    try {
        m_engine->Timer1Timer();
    } catch (const std::exception& e) {
        failed(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        failed(GetText(1705));
    }
}

void MeasuringCycle::failed(const QString& text)
{
    if (text == m_lastFailure)
        return;
    m_lastFailure = text;
    emit cycleFailed(text);
}
