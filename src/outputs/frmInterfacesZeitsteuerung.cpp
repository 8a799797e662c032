// The interfaces window's side of time control: the panel with its controls, bound to the reference
// levels of the limiter cycle (row 0 of the value grid shows them).

#include "outputs/TimeControlPanel.h"
#include "outputs/InterfacesCycle.h"
#include "outputs/frmInterfaces.h"

void TfrmInterfaces::zeitsteuerungErzeugen()
{
    FZeitsteuerung = std::make_unique<TimeControlPanel>();
    FZeitsteuerung->OnFehler = [this](const QString& text) { fehler(text); };
    FZeitsteuerung->scheduler().setOnBezugspegel([this](bool ASet, float& APegelA, float& APegelC) {
        if (!ASet) {
            APegelA = FLimiter.bezug(0);
            APegelC = FLimiter.bezug(1);
            return;
        }
        FLimiter.setBezug(0, APegelA);
        FLimiter.setBezug(1, APegelC);
        zeileNullSetzen();
    });
}

void TfrmInterfaces::zeitsteuerungBinden()
{
    if (FCycle)
        FZeitsteuerung->bindeLimiter(FCycle->hid().limiter(), LimiterFrames());
}
