// The interfaces window's side of time control: the panel with its controls, bound to the reference
// levels of the limiter cycle (row 0 of the value grid shows them).

#include "outputs/TimeControlPanel.h"
#include "outputs/frmInterfaces.h"

#include <QTimer>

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
    // The scheduler acts once per new clock second by its own record of the last one; asked four times a
    // second, in every role, shown or not.
    auto* timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("timZeitsteuerung"));
    timer->setInterval(250);
    connect(timer, &QTimer::timeout, this, [this] { FZeitsteuerung->scheduler().PruefeZeitsteuerung(); });
    timer->start();
}
