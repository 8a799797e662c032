// The interfaces window's side of time control: the panel with its controls, bound to the reference
// levels of the limiter cycle (row 0 of the value grid shows them).

#include "outputs/TimeControlPanel.h"
#include "outputs/InterfacesCycle.h"
#include "outputs/frmInterfaces.h"

void TfrmInterfaces::createTimeControlPanel()
{
    FZeitsteuerung = std::make_unique<TimeControlPanel>();
    FZeitsteuerung->OnError = [this](const QString& text) { errorMessage(text); };
    FZeitsteuerung->scheduler().setOnBezugspegel([this](bool ASet, float& APegelA, float& APegelC) {
        if (!ASet) {
            APegelA = FLimiter.bezug(0);
            APegelC = FLimiter.bezug(1);
            return;
        }
        FLimiter.setReferenceLevel(0, APegelA);
        FLimiter.setReferenceLevel(1, APegelC);
        fillReferenceLevelRow();
    });
}

void TfrmInterfaces::bindTimeControlPanel()
{
    if (FCycle)
        FZeitsteuerung->bindeLimiter(FCycle->hid().limiter(), LimiterFrames());
}
