// The interfaces window's side of time control: the panel with its controls. Bound to a cycle it shows
// the cycle's time control, which sets the limiter cycle's reference levels itself (row 0 of the value
// grid shows them at the next refresh); a window without a cycle binds its own to the limiter cycle.

#include "interfaces/TimeControlPanel.h"
#include "outputs/InterfacesCycle.h"
#include "interfaces/frmInterfaces.h"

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
        FZeitsteuerung->bindeScheduler(FCycle->timeControl());
}
