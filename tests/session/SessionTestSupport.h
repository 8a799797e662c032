#pragma once
// A measuring session on fixed samples, in mode "N" with the day boundary at noon, measuring from the start:
// what the session tests begin with.

#include "core/EngineInterfaces.h"
#include "files/ProtocolModel.h"
#include "session/MeasuringSession.h"

#include <memory>

namespace sessiontest {

inline std::unique_ptr<MeasuringSession> startedSession(FixedSamples& source)
{
    SessionOptions options;
    options.source = &source;
    auto session = std::make_unique<MeasuringSession>(options);
    session->setMode(QStringLiteral("N"), 0.5);
    session->protocol().setText(ProtocolField::Datum, QStringLiteral("13.12.2026"));
    session->startMeasuring();
    return session;
}

} // namespace sessiontest
