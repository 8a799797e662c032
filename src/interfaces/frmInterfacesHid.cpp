// The interfaces window's HID tabs: "LIM 1" (limiter device) and "QVX" (relays), bound to the HID
// outputs of the interfaces cycle.

#include "interfaces/frmInterfaces.h"

#include "core/StringIniFile.h"
#include "localisation/Sprache.h"
#include "outputs/InterfacesCycle.h"
#include "outputs/TimeControl.h"
#include "interfaces/LimiterDeviceTab.h"
#include "interfaces/RelayTab.h"
#include "platform/CustomIniFile.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace {

void embed(QWidget* pageItem, QWidget* inhalt)
{
    auto* layout = new QVBoxLayout(pageItem);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(inhalt);
}

} // namespace

void TfrmInterfaces::BindCycle(InterfacesCycle& cycle)
{
    Q_ASSERT(&cycle.limiter() == &FLimiter);
    if (FCycle)
        return;
    FCycle = &cycle;
    FLim1 = new LimiterDeviceTab(cycle.hid(), tabLim1);
    embed(tabLim1, FLim1);
    FQvx = new RelayTab(cycle.hid(), tabQVX);
    embed(tabQVX, FQvx);
    hidInit();
    bindTimeControlPanel();
    bindEmail(cycle.email());
    // Crossfades move the cycle's limiter values (and may set the reference levels): the frames and
    // row 0 of the value grid show each step.
    connect(&cycle.timeControl(), &TimeControl::displayChanged, this, [this] {
        FLim1->refreshControls();
        fillReferenceLevelRow();
    });
    // The amplifier link and DMX tabs (frmInterfacesRdnet.cpp, frmInterfacesDmx.cpp).
    if (m_boundDoseValues && !FCycle->doseValues())
        FCycle->setDoseValues(m_boundDoseValues);
    bindRdnet();
    bindDmx();
    retranslate(Sprache().FSprache()); // the tabs built just now
}

void TfrmInterfaces::AppShow()
{
    if (FCycle)
        FCycle->hid().appShow();
}

QList<TframeZweiLimiter*> TfrmInterfaces::LimiterFrames() const
{
    return FLim1 ? FLim1->FLimiterFrameList : QList<TframeZweiLimiter*>{};
}

void TfrmInterfaces::hidInit()
{
    if (!FQvx)
        return;
    // The channel names as the info document gives them; the stored choice comes with the settings load.
    FQvx->SetzeKanalnamen(
        FIniInfo.ReadString(QStringLiteral("Kanal 0"), QStringLiteral("Filter"), QStringLiteral("A")),
        FIniInfo.ReadString(QStringLiteral("Kanal 1"), QStringLiteral("Filter"), QStringLiteral("C")));
}

void TfrmInterfaces::loadHidSettings(const LimiterSettings& s)
{
    if (FCycle)
        FCycle->hid().load(*FIni, s);
}

void TfrmInterfaces::saveQvxSettings()
{
    if (FCycle)
        FCycle->hid().saveRelais(*FIni);
}

void TfrmInterfaces::saveHidGeneralSettings(LimiterSettings& s)
{
    if (!FCycle)
        return;
    FCycle->hid().store(s);
    FCycle->hid().saveFrames(*FIni);
}

void TfrmInterfaces::hidRefresh()
{
    if (!FCycle)
        return;
    // The relays switch in the cycle; the relays' hold timers and automatic levels change state without a signal of their own.
    if (FQvx->isVisible())
        FQvx->refreshControls();
    if (FLim1->isVisible())
        FLim1->refreshControls();
}
