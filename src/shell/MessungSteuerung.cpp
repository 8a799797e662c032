#include "shell/MessungSteuerung.h"

#include "platform/Formatting.h"

bool MessungSchalten(int tag, TMessungSchritt& schritt)
{
    schritt = {};
    switch (tag) {
    case int(TMessungKnopf::Start):
        schritt.Messen = true;
        schritt.TechnikerUebernehmen = true;
        schritt.Ereignis = QStringLiteral("Start");
        return true;
    case int(TMessungKnopf::Stop):
        schritt.KalibrierDialog = true;
        schritt.Ereignis = QStringLiteral("Stop");
        return true;
    case int(TMessungKnopf::Pause):
        schritt.Ereignis = QStringLiteral("Pause");
        return true;
    default:
        return false;
    }
}

TKnopfZustand KnopfZustand(bool messen, bool technikerGewaehlt)
{
    TKnopfZustand z;
    z.Start = !messen && technikerGewaehlt;
    z.Stop = messen;
    z.Pause = messen;
    return z;
}
