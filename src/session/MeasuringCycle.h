#pragma once
// The running level engine of a measuring instance: the sample source (the sound card or one given by a
// test or replay), the engine itself, the 100 ms timer that drives it and the guard that keeps a failure
// inside the cycle. Owned by the session; the engine window (TfrmKX6) only shows and drives it.
//
//     MeasuringCycleOptions opt;
//     opt.soundCard = &TSoundkarte::Instance();       // started here, stopped by the destructor
//     MeasuringCycle cycle(documents, dayRecord, 0.5, opt);
//     cycle.engine().OnRefreshDisplay = [&] { ... };   // the session wires the end-of-cycle hooks
//
// Main thread only (the timer fires there; the audio callback only fills the sound card's buffers).

#include "core/EngineInterfaces.h"
#include "core/KX6Engine.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

class TMwTag;
class TSoundkarte;
class SoundCardInput;
struct ValueDocuments;

struct MeasuringCycleOptions
{
    // Started when the cycle is created, stopped when it is destroyed. nullptr: none.
    TSoundkarte* soundCard = nullptr;
    // Input device name for the sound card's Start; empty: the default input device.
    QString inputDevice;
    // A sample source used instead of the sound card (replays, tests); not owned.
    ISampleSource* source = nullptr;
    // Starts the 100 ms timer at creation (tests and replays call tick() themselves).
    bool startTimer = true;
};

class MeasuringCycle : public QObject
{
    Q_OBJECT
public:
    MeasuringCycle(ValueDocuments& documents, TMwTag* dayRecord, double dayBoundary,
                   const MeasuringCycleOptions& options = {});
    ~MeasuringCycle() override; // stops the sound card

    KX6Engine& engine() { return *m_engine; }
    const KX6Engine& engine() const { return *m_engine; }
    // The sound card's start message (success or error text); empty without a sound card.
    const QString& soundCardText() const { return m_soundCardText; }
    // Why the sound card did not start, as one line naming the device looked for; empty after a start.
    const QString& startFailure() const { return m_startFailure; }
    // The live input (reopens the card while the input is lost); nullptr without a sound card.
    SoundCardInput* input() const { return m_input; }
    // The 100 ms timer; runs tick().
    QTimer& timer() { return m_timer; }

    // One 100 ms cycle. Nothing thrown by the engine or its hooks leaves here; a failure's text is
    // reported once per distinct text through cycleFailed.
    void tick();

signals:
    void cycleFailed(const QString& text);

private:
    void failed(const QString& text);

    std::unique_ptr<ISampleSource> m_ownSource;
    std::unique_ptr<KX6Engine> m_engine;
    SoundCardInput* m_input = nullptr; // m_ownSource when the sound card is the source
    QString m_soundCardText;
    QString m_startFailure;
    QString m_lastFailure;
    QTimer m_timer;
};
