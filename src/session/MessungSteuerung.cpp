/*
 * Turns the three measuring buttons into plain decisions: stepForButton fills a MeasuringStep for
 * a tag, buttonStatesFor derives the enabled buttons from engine state and technician choice, and
 * closeAsksFirst decides whether closing must ask first.
 */
#include "session/MessungSteuerung.h"

#include "platform/Formatting.h"

bool stepForButton(int tag, MeasuringStep& oneStep)
{
    // Reset first, so an unknown tag leaves every flag false and logEvent empty.
    oneStep = {};
    switch (tag) {
    case int(MeasureButton::Start):
        oneStep.isMeasuring = true;
        oneStep.takeOverTechnician = true;
        oneStep.logEvent = QStringLiteral("Start");
        return true;
    case int(MeasureButton::Stop):
        oneStep.openCalibrationDialog = true;
        oneStep.logEvent = QStringLiteral("Stop");
        return true;
    case int(MeasureButton::Pause):
        oneStep.logEvent = QStringLiteral("Pause");
        return true;
    default:
        return false;
    }
}

ButtonStates buttonStatesFor(bool measuringNow, bool technicianSelected)
{
    ButtonStates z;
    z.Start = !measuringNow && technicianSelected;
    z.Stop = measuringNow;
    z.Pause = measuringNow;
    return z;
}

bool closeAsksFirst(bool measuringRole, bool measuringNow, bool endingOnSignal)
{
    return measuringRole && measuringNow && !endingOnSignal;
}
