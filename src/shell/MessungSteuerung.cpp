/*
 * Pure rules for the measuring buttons: a tag becomes the step the window carries out, and the
 * engine state gives the usable buttons.
 */
#include "shell/MessungSteuerung.h"

#include "platform/Formatting.h"

bool MessungSchalten(int tag, MeasuringStep& schritt)
{
    // Reset first, so an unknown tag leaves every flag false and the event empty.
    schritt = {};
    switch (tag) {
    case int(MeasureButton::Start):
        schritt.Messen = true;
        schritt.TechnikerUebernehmen = true;
        schritt.Ereignis = QStringLiteral("Start");
        return true;
    case int(MeasureButton::Stop):
        schritt.KalibrierDialog = true;
        schritt.Ereignis = QStringLiteral("Stop");
        return true;
    case int(MeasureButton::Pause):
        schritt.Ereignis = QStringLiteral("Pause");
        return true;
    default:
        return false;
    }
}

ButtonStates KnopfZustand(bool messen, bool technikerGewaehlt)
{
    ButtonStates z;
    z.Start = !messen && technikerGewaehlt;
    z.Stop = messen;
    z.Pause = messen;
    return z;
}
