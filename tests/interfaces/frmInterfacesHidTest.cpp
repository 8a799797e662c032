// The "LIM 1" and "QVX" tabs of the interfaces window bound to the interfaces cycle, with the fake HID
// backend: what the controls show, what reaches the devices, the settings and the cycle steps.

#include "HidTestSupport.h"

#include "core/ValueDocuments.h"
#include "displays/DosisHelper.h"
#include "outputs/InterfacesCycle.h"
#include "interfaces/LimiterDeviceTab.h"
#include "interfaces/PaintSurface.h"
#include "interfaces/RelayTab.h"
#include "interfaces/frameRelais.h"
#include "interfaces/frameZweiLimiter.h"
#include "interfaces/frmInterfaces.h"
#include "localisation/Sprache.h"
#include "platform/Clock.h"
#include "platform/FormatSettings.h"
#include "platform/HidLayer.h"
#include "platform/SettingsFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QGroupBox>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const TDateTime kStart = EncodeDateTime(2026, 12, 13, 10, 0, 0, 0);

class FakeDoseValues : public IDoseValues
{
public:
    float GetDosisValue(int aKanal) const override
    {
        return aKanal == 0 || aKanal == 1 ? valueSet[aKanal] : 0.0f;
    }
    std::array<float, 2> valueSet{0, 0};
};

std::shared_ptr<FakeHidBackend> deviceList()
{
    auto fake = std::make_shared<FakeHidBackend>();
    fake->addDevice(fakeDevice("/dev/hidraw1", 0x1234, 0x0001, "LZ4-1", "Limiter Z4"));
    fake->addDevice(fakeDevice("/dev/hidraw2", 0x04d8, 0xf00d, "R9", "Ampelux Salona 200"));
    return fake;
}

class InterfacesHid : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        dok.FIniInfo.WriteString("Kanal 0", "Filter", "A");
        dok.FIniInfo.WriteString("Kanal 1", "Filter", "C");
        // A short send interval keeps the waits for a channel's report short.
        ini->WriteInteger("Allgemein", "LimiterInterval", 20);
    }

    // Created, bound, given its settings and loaded as the main window does at start: never shown.
    std::unique_ptr<TfrmInterfaces> create()
    {
        auto w = std::make_unique<TfrmInterfaces>(cycle.limiter(), dok.FIniDosis, dok.FIniInfo);
        w->BindCycle(cycle);
        w->AppShow();
        w->Init(*ini, &doseData);
        w->FormShow();
        return w;
    }

    LimiterLink& link() { return cycle.hid().limiter(); }
    TframeZweiLimiter& frame(TfrmInterfaces& w, int i) { return *w.LimiterFrames().at(i); }

    // The next report the limiter gets for channel `n` once the window shows what it is sent.
    QByteArray nextReport(int n) { return nextLimiterReport(*fake, n); }
    // The relay report the device holds last, once it holds `expected`.
    bool relayHolds(const QByteArray& expected)
    {
        return waitUntil([&] {
            for (const QByteArray& b : fake->writes())
                if (b.size() == 8 && b == expected)
                    return true;
            return false;
        });
    }

    ScopedFormatSettings fs{RegionalFormat::english()};
    ManualClock clock{kStart};
    ScopedClock scopedClock{clock};
    QTemporaryDir dir;
    std::unique_ptr<SettingsFile> ini = std::make_unique<SettingsFile>(dir.filePath("Pegrix 2023.ini"));
    ValueDocuments dok;
    FakeDoseValues doseData;
    std::shared_ptr<FakeHidBackend> fake = deviceList();
    InterfacesCycle cycle{dok, fake};
};

} // namespace

// --- "LIM 1" ---------------------------------------------------------------------------------------------

TEST_F(InterfacesHid, TheHidGroupSpeaksTheChosenLanguage)
{
    Sprache().SetSprache('D');
    auto w = create();
    auto* group = w->findChild<QGroupBox*>("grpQvxHid");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), " HID-Geräte: "); // built in English, shown in German
    EXPECT_EQ(w->Qvx()->frameRelais2->lblRelais->text(), "Relais 2");
    Sprache().SetSprache('E');
    EXPECT_EQ(group->title(), " HID Devices: ");
    EXPECT_EQ(w->Qvx()->frameRelais1->lblRelais->text(), "Relay 1");
    EXPECT_EQ(w->Qvx()->frameRelais2->lblRelais->text(), "Relay 2");
    Sprache().SetSprache('D');
    EXPECT_EQ(group->title(), " HID-Geräte: ");
    EXPECT_EQ(w->Qvx()->frameRelais1->lblRelais->text(), "Relais 1");
}

TEST_F(InterfacesHid, Lim1HoldsThreeFramesShownByTheChannelCount)
{
    auto w = create();
    ASSERT_NE(w->Lim1(), nullptr);
    ASSERT_EQ(w->LimiterFrames().size(), 3);
    EXPECT_EQ(w->tabLim1->findChild<QSpinBox*>("spinLimiter"), w->Lim1()->spinLimiter);
    for (int i = 0; i < 3; ++i) {
        TframeZweiLimiter& f = frame(*w, i);
        EXPECT_EQ(f.objectName(), QStringLiteral("FrameZweiLimiter%1").arg(i + 1));
        EXPECT_EQ(f.lblKanal->text(), QStringLiteral("%1+%2").arg(2 * i + 1).arg(2 * i + 2));
        EXPECT_EQ(f.lblKanalN[1]->text(), QStringLiteral("Kanal %1").arg(2 * i + 2));
        EXPECT_EQ(f.tbPegel[0]->value(), 1000);
        EXPECT_EQ(f.tbRMSLimiterRatio[1]->maximum(), 255);
        EXPECT_EQ(f.lblPegelWert[0]->text(), "0.0 dB");
        EXPECT_EQ(f.lblRMSLimiterRatioN[0]->text(), "0.0dB GR / dB OT");
        EXPECT_EQ(f.lblRMSLimiterRatioN[0]->toolTip(), "0.0 dB GainReduction pro dB über Threshold");
        EXPECT_EQ(f.findChild<QLabel*>("lblRMSLimiterRatio")->text(), "RMS-Limiter Ratio");
    }
    LimiterDeviceTab& t = *w->Lim1();
    EXPECT_EQ(t.spinLimiter->minimum(), 2);
    EXPECT_EQ(t.spinLimiter->maximum(), 6);
    EXPECT_EQ(t.spinLimiter->singleStep(), 2);
    // Default: two channels, frame 0 only.
    EXPECT_EQ(t.spinLimiter->value(), 2);
    EXPECT_FALSE(frame(*w, 0).isHidden());
    EXPECT_TRUE(frame(*w, 1).isHidden());
    EXPECT_TRUE(frame(*w, 2).isHidden());
    t.spinLimiter->setValue(4);
    EXPECT_FALSE(frame(*w, 1).isHidden());
    EXPECT_TRUE(frame(*w, 2).isHidden());
    t.spinLimiter->setValue(6);
    EXPECT_FALSE(frame(*w, 2).isHidden());
    EXPECT_EQ(link().kanalzahl(), 6);
    EXPECT_TRUE(t.rbPegelIndividuell->isChecked());
    EXPECT_TRUE(t.tbPegelGesamt->isHidden());
    EXPECT_TRUE(t.tbRmsGesamt->isHidden());
    EXPECT_EQ(t.lblRmsZus->text(), "Zusätzlich zu den eingestellten Werten");
}

TEST_F(InterfacesHid, LevelSliderIndividuellReachesTheDevice)
{
    auto w = create();
    ASSERT_TRUE(waitUntil([&] { return link().limiterOpen(); }));
    frame(*w, 0).tbPegel[0]->setValue(940);
    EXPECT_EQ(frame(*w, 0).lblPegelWert[0]->text(), "-6.0 dB");
    EXPECT_EQ(nextReport(1).toHex(' '), bytes({0, 1, 0x58, 0x02, 0, 0, 0, 0, 0}).toHex(' '));
    EXPECT_TRUE(waitUntil([&] { return w->Lim1()->lblLimiterSent->text().endsWith(" versendet"); }));
}

TEST_F(InterfacesHid, SixChannelsGemeinsamScaleTheCommonLevel)
{
    auto w = create();
    ASSERT_TRUE(waitUntil([&] { return link().limiterOpen(); }));
    LimiterDeviceTab& t = *w->Lim1();
    t.spinLimiter->setValue(6);
    t.rbPegelGemeinsam->click();
    EXPECT_FALSE(t.tbPegelGesamt->isHidden());
    EXPECT_FALSE(t.pbPegelGesamt->isHidden());
    t.tbPegelGesamt->setValue(900);
    EXPECT_EQ(t.lblPegelGesamt->text(), "-10.0 dB");
    frame(*w, 2).tbPegel[1]->setValue(500);
    EXPECT_EQ(frame(*w, 2).lblPegelWert[1]->text(), "-5.0 dB");
    // A channel at 1000 passes the whole common attenuation.
    EXPECT_EQ(frame(*w, 0).lblPegelWert[0]->text(), "-10.0 dB");
    EXPECT_EQ(nextReport(6).toHex(' '), bytes({0, 6, 0xF4, 0x01, 0, 0, 0, 0, 0}).toHex(' '));
    EXPECT_EQ(nextReport(1).toHex(' '), bytes({0, 1, 0xE8, 0x03, 0, 0, 0, 0, 0}).toHex(' '));
}

TEST_F(InterfacesHid, CommonRmsSliderShowsItsOffsetsInTheLocale)
{
    ScopedFormatSettings germanText{RegionalFormat::german()};
    auto w = create();
    LimiterDeviceTab& t = *w->Lim1();
    t.rbRmsGemeinsam->click();
    EXPECT_FALSE(t.tbRmsGesamt->isHidden());
    EXPECT_TRUE(t.tbRmsGesamt->isEnabled());
    t.tbRmsGesamt->setValue(200);
    EXPECT_EQ(t.lblRmsGesamt->text(), "20,0 dB");
    EXPECT_EQ(t.lblRmsGR->text(), "Reduktion Gain-Reduction: 1,00 dB");
    EXPECT_EQ(link().rmsAdd(), 2000);
    EXPECT_EQ(link().grAdd(), 127);
    frame(*w, 0).tbRMSLimiter[1]->setValue(850);
    frame(*w, 0).tbRMSLimiterRatio[1]->setValue(200);
    EXPECT_EQ(link().report(2).toHex(' '), bytes({0, 2, 0, 0, 0, 0, 0xFF, 0, 0}).toHex(' '));
    // "automatisch": shown, moved by the cycle only.
    t.rbRmsAutomatisch->click();
    EXPECT_FALSE(t.tbRmsGesamt->isHidden());
    EXPECT_FALSE(t.tbRmsGesamt->isEnabled());
    t.rbRmsIndividuell->click();
    EXPECT_TRUE(t.tbRmsGesamt->isHidden());
    EXPECT_TRUE(t.lblRmsGR->isHidden());
    EXPECT_EQ(link().rmsAdd(), 0);
}

TEST_F(InterfacesHid, DoubleClickOnTheRatioCaptionPutsBothRatiosTo127)
{
    auto w = create();
    TframeZweiLimiter& f = frame(*w, 0);
    QTest::mouseDClick(f.lblRMSLimiterRatio, Qt::LeftButton);
    EXPECT_EQ(f.tbRMSLimiterRatio[0]->value(), 127);
    EXPECT_EQ(f.tbRMSLimiterRatio[1]->value(), 127);
    EXPECT_EQ(f.lblRMSLimiterRatioN[0]->text(), "1.0dB GR / dB OT");
    EXPECT_EQ(f.lblRMSLimiterRatioN[1]->text(), "1.0dB GR / dB OT");
    EXPECT_EQ(f.GetRatioRMS(1), 127);
}

// What time control uses: the indexed setters move the sliders, the value is recomputed from them, and
// the next report of the channel carries it.
TEST_F(InterfacesHid, FrameSettersMoveTheSlidersAndReachTheDevice)
{
    auto w = create();
    ASSERT_TRUE(waitUntil([&] { return link().limiterOpen(); }));
    w->Lim1()->spinLimiter->setValue(4);
    TframeZweiLimiter& f = frame(*w, 1);
    f.SetPegel(0, 600);
    EXPECT_EQ(f.tbPegel[0]->value(), 940);
    EXPECT_EQ(f.lblPegelWert[0]->text(), "-6.0 dB");
    f.SetThreshPeak(0, 1234); // slider (10000 - 1234) div 10 = 876, value recomputed: 1240
    EXPECT_EQ(f.tbPeakLimiter[0]->value(), 876);
    EXPECT_EQ(f.GetThreshPeak(0), 1240);
    f.SetThreshRMS(0, 2500);
    f.SetRatioRMS(0, 64);
    EXPECT_EQ(f.tbRMSLimiterRatio[0]->value(), 64);
    EXPECT_EQ(nextReport(3).toHex(' '),
              bytes({0, 3, 0x58, 0x02, 0xC4, 0x09, 64, 0xD8, 0x04}).toHex(' '));
    // Through the window-free frame, as a scheduler without the window: the widgets follow.
    link().frame(1).setPegel(1, 300);
    w->RefreshAnzeige();
    w->Lim1()->refreshControls();
    EXPECT_EQ(f.tbPegel[1]->value(), 970);
}

// Steps 7 and 8 of the cycle use the reduction just computed; the frames and the common RMS slider
// follow it while the window is closed.
TEST_F(InterfacesHid, AutomaticModesFollowTheCycle)
{
    auto w = create();
    LimiterDeviceTab& t = *w->Lim1();
    t.rbPegelAutomatisch->click();
    t.rbRmsAutomatisch->click();
    EXPECT_EQ(frame(*w, 0).lblPegelWert[0]->text(), "0.0 dB");
    dok.FIniMom.WriteString("Allgemein", "Messung", "J");
    dok.FIniMom.WriteFloat("Kanal 0", "LS", 125.0);
    dok.FIniDosis.WriteFloat("Kanal 0", "Dosis30Block99", 400.0);
    for (int i = 0; i < 50; ++i)
        w->Timer();
    const float r = cycle.limiter().reduktion();
    ASSERT_GT(r, 0.0f);
    const int master = int(std::nearbyint(100.0 * r));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(frame(*w, i).MasterPegel(), master);
    EXPECT_EQ(frame(*w, 0).GetPegel(0), master); // slider 1000: the whole reduction
    EXPECT_EQ(link().report(1).at(2), char(master & 0xFF));
    // The unlimited difference drives the common RMS slider through its filter (state not limited).
    EXPECT_NE(link().rmsValueOld(), 0.0f);
    const int rms = int(std::clamp(std::nearbyint(double(link().rmsValueOld())), 0.0, 200.0));
    EXPECT_EQ(link().rmsGesamt(), rms);
    EXPECT_EQ(t.tbRmsGesamt->value(), rms);
}

TEST_F(InterfacesHid, SettingsLoadThenCloseWritesThemBack)
{
    ini->WriteInteger("Allgemein", "Kanalzahl", 4);
    ini->WriteInteger("Allgemein", "PegelGemeinsam", 1);
    ini->WriteInteger("Allgemein", "RmsGemeinsam", 1);
    ini->WriteInteger("Allgemein", "Pegel", 800);
    ini->WriteInteger("Allgemein", "Rms", 50);
    ini->WriteFloat("Kanal_3", "tbPegel", 700);
    ini->WriteString("Kanal_3", "Name", "Bühne links");
    ini->WriteFloat("Kanal_4", "tbRMSRatio", 127);
    ini->WriteInteger("QVX", "Quelle 1", 1);
    ini->WriteInteger("QVX", "Kanal 2", 1);
    ini->WriteString("QVX", "Pegel 1", "90");
    ini->WriteString("QVX", "Hold 2", "5");
    ini->WriteBool("QVX", "Timer", true);
    ini->WriteString("QVX", "Row 0 von", "08:00");
    {
        auto w = create();
        LimiterDeviceTab& t = *w->Lim1();
        EXPECT_EQ(t.spinLimiter->value(), 4);
        EXPECT_TRUE(t.rbPegelGemeinsam->isChecked());
        EXPECT_TRUE(t.rbRmsGemeinsam->isChecked());
        EXPECT_EQ(t.tbPegelGesamt->value(), 800);
        EXPECT_EQ(t.tbRmsGesamt->value(), 50);
        EXPECT_FALSE(frame(*w, 1).isHidden());
        EXPECT_TRUE(frame(*w, 2).isHidden());
        EXPECT_EQ(frame(*w, 1).tbPegel[0]->value(), 700);
        EXPECT_EQ(frame(*w, 1).lblKanalN[0]->text(), "Bühne links");
        EXPECT_EQ(frame(*w, 1).tbRMSLimiterRatio[1]->value(), 127);
        RelayTab& q = *w->Qvx();
        EXPECT_EQ(q.frameRelais1->cmbQuelle->currentIndex(), 1);
        EXPECT_EQ(q.frameRelais2->cmbKanal->currentIndex(), 1);
        EXPECT_EQ(q.frameRelais1->spinPegel->value(), 90);
        EXPECT_EQ(q.frameRelais2->spinHold->value(), 5);
        EXPECT_TRUE(q.cbQvxTimer->isChecked());
        EXPECT_EQ(q.sgQvxGrid->item(0, 0)->text(), "08:00");
        EXPECT_TRUE(cycle.hid().timLimiter().isActive());
        EXPECT_EQ(cycle.hid().timLimiter().interval(), 20);

        t.spinLimiter->setValue(6);
        t.rbRmsAutomatisch->click();
        frame(*w, 2).tbPeakLimiter[1]->setValue(880);
        q.frameRelais2->cmbQuelle->setCurrentIndex(3);
        q.frameRelais1->spinHold->setValue(120);
        q.sgQvxGrid->item(6, 5)->setText("30");
        q.cbQvxTimer->setChecked(false);
        EXPECT_TRUE(w->FormClose());
    }
    SettingsFile neu(dir.filePath("Pegrix 2023.ini"));
    EXPECT_EQ(neu.ReadInteger("Allgemein", "Kanalzahl", 0), 6);
    EXPECT_EQ(neu.ReadInteger("Allgemein", "PegelGemeinsam", 0), 1);
    EXPECT_EQ(neu.ReadInteger("Allgemein", "RmsGemeinsam", 0), 2);
    EXPECT_EQ(neu.ReadInteger("Allgemein", "Pegel", 0), 800);
    EXPECT_EQ(neu.ReadFloat("Kanal_6", "tbPeak", 0), 880.0);
    EXPECT_EQ(neu.ReadString("Kanal_3", "Name", ""), "Bühne links");
    EXPECT_EQ(neu.ReadInteger("QVX", "Quelle 2", 0), 3);
    EXPECT_EQ(neu.ReadString("QVX", "Hold 1", ""), "120");
    EXPECT_EQ(neu.ReadString("QVX", "Row 6 Zeit 2", ""), "30");
    EXPECT_FALSE(neu.ReadBool("QVX", "Timer", true));
    EXPECT_EQ(neu.ReadInteger("Allgemein", "LimiterInterval", 0), 20); // as it was, never written
}

// The send timer is started once, at the first settings load, and never restarted by a later one.
TEST_F(InterfacesHid, LimiterTimerStartsOnceWithTheStoredInterval)
{
    auto w = create();
    EXPECT_EQ(cycle.hid().timLimiter().interval(), 20);
    ini->WriteInteger("Allgemein", "LimiterInterval", 500);
    w->FormShow();
    EXPECT_TRUE(cycle.hid().timLimiter().isActive());
    EXPECT_EQ(cycle.hid().timLimiter().interval(), 20);
}

// Showing the window again reloads its settings, but not the limiter device's: what time control or an
// automatic mode set stays in force (the window saved its state when it closed).
TEST_F(InterfacesHid, ShowingTheWindowAgainKeepsWhatTheDeviceGets)
{
    ini->WriteFloat("Kanal_1", "tbPegel", 1000);
    ini->WriteString("QVX", "Pegel 1", "90");
    auto w = create();
    link().frame(0).setPegel(0, 600); // a fade of time control at night
    w->Qvx()->frameRelais1->spinPegel->setValue(70);
    w->FormShow();
    EXPECT_EQ(link().frame(0).levelValue(0), 600);
    EXPECT_EQ(frame(*w, 0).tbPegel[0]->value(), 940);
    EXPECT_EQ(link().report(1).toHex(' '), bytes({0, 1, 0x58, 0x02, 0, 0, 0, 0, 0}).toHex(' '));
    // The relays' settings are read again as the window's other settings.
    EXPECT_EQ(w->Qvx()->frameRelais1->spinPegel->value(), 90);
    // Closed, the live state is what the file holds.
    ASSERT_TRUE(w->FormClose());
    EXPECT_EQ(SettingsFile(dir.filePath("Pegrix 2023.ini")).ReadFloat("Kanal_1", "tbPegel", 0), 940.0);
}

// The hook of the time-control scheduler: once per new clock second, whatever the send interval.
TEST_F(InterfacesHid, SendTimerRaisesTheSecondHookOncePerNewSecond)
{
    QSignalSpy spy(&link(), &LimiterLink::newClockSecond);
    cycle.hid().timLimiterTimer();
    cycle.hid().timLimiterTimer();
    clock.advanceMs(900);
    cycle.hid().timLimiterTimer();
    EXPECT_EQ(spy.count(), 1);
    clock.advanceMs(100);
    cycle.hid().timLimiterTimer();
    EXPECT_EQ(spy.count(), 2);
}

// --- "QVX" -----------------------------------------------------------------------------------------------

TEST_F(InterfacesHid, QvxHoldsTwoRelayFramesTheDeviceLogAndTheGrid)
{
    auto w = create();
    ASSERT_NE(w->Qvx(), nullptr);
    RelayTab& q = *w->Qvx();
    const std::array<TframeRelais*, 2> frames{q.frameRelais1, q.frameRelais2};
    for (int i = 0; i < 2; ++i) {
        TframeRelais& f = *frames[i];
        EXPECT_EQ(f.size(), QSize(184, 228));
        EXPECT_EQ(f.lblRelais->text(), QStringLiteral("Relais %1").arg(i + 1));
        ASSERT_EQ(f.cmbQuelle->count(), 4);
        EXPECT_EQ(f.cmbQuelle->itemText(0), "Dosis");
        EXPECT_EQ(f.cmbQuelle->itemText(3), "Leq 30min");
        ASSERT_EQ(f.cmbKanal->count(), 2);
        EXPECT_EQ(f.cmbKanal->itemText(0), "A");
        EXPECT_EQ(f.cmbKanal->itemText(1), "C");
        EXPECT_EQ(f.cbStumm->text(), "geschaltet");
        EXPECT_FALSE(f.cbStumm->isEnabled());
        EXPECT_EQ(f.spinPegel->maximum(), 150);
        EXPECT_EQ(f.spinPegel->value(), 100);
        EXPECT_EQ(f.spinHold->maximum(), 300);
        EXPECT_EQ(f.spinHold->value(), 60);
        EXPECT_EQ(f.btnTest->text(), "Test");
    }
    EXPECT_EQ(q.cbQvxTimer->text(), "Timer-Steuerung aktiv");
    ASSERT_EQ(q.sgQvxGrid->rowCount(), 7);
    const QStringList heading{"von", "bis", "Wert 1", "Zeit 1", "Wert 2", "Zeit 2"};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(q.sgQvxGrid->horizontalHeaderItem(c)->text(), heading[c]);
    // The discovery's log, with the layer's device name.
    ASSERT_TRUE(waitUntil([&] { return q.memQvxHid->toPlainText().contains("Ampelux"); }));
    const QStringList log = q.memQvxHid->toPlainText().split('\n');
    EXPECT_TRUE(log.contains("Gerät gefunden: Test  |  Limiter Z4"));
    EXPECT_TRUE(log.contains("      /dev/hidraw1#VID_1234&PID_0001"));
}

// Each source reads its own value: the dose of the chosen channel as the main window's dose display
// has it, the Leq windows from the dose document's section of the channel.
TEST_F(InterfacesHid, RelaysReadTheirValuesFromTheDocuments)
{
    dok.FIniDosis.WriteFloat("Kanal 0", "Leq5Min", 91.25);
    dok.FIniDosis.WriteFloat("Kanal 1", "Leq5Min", 97.5);
    dok.FIniDosis.WriteFloat("Kanal 1", "Leq10Min", 96.0);
    dok.FIniDosis.WriteFloat("Kanal 0", "Leq30Min", 88.0);
    dok.FIniDosis.WriteString("Kanal 1", "Leq30Min", "NAN");
    doseData.valueSet = {42.0f, 101.5f};
    struct Case
    {
        const char* name;
        int valueSource, channelIndex;
        float currentValue;
    };
    const Case cases[] = {
        {"Dosis A", RelaisLogic::Dosis, 0, 42.0f},
        {"Dosis C", RelaisLogic::Dosis, 1, 101.5f},
        {"Leq 5min A", RelaisLogic::Leq5Min, 0, 91.25f},
        {"Leq 5min C", RelaisLogic::Leq5Min, 1, 97.5f},
        {"Leq 10min C", RelaisLogic::Leq10Min, 1, 96.0f},
        {"Leq 10min A missing", RelaisLogic::Leq10Min, 0, 0.0f},
        {"Leq 30min A", RelaisLogic::Leq30Min, 0, 88.0f},
        {"Leq 30min C not finite", RelaisLogic::Leq30Min, 1, 0.0f},
    };
    for (const Case& f : cases) {
        RelaisLogic& r = cycle.hid().relais().relais(0);
        r.valueSource = f.valueSource;
        r.channelIndex = f.channelIndex;
        EXPECT_EQ(cycle.hid().relayValue(0, &doseData), f.currentValue) << f.name;
    }
    EXPECT_EQ(cycle.hid().relayValue(0, nullptr), 0.0f) << "no dose values";
}

// "Dosis" on channel C, through the window as the main window drives it: 100.0 % does not switch,
// 100.1 % does, and the device gets relay 1 alone, then both.
TEST_F(InterfacesHid, DoseOnChannelCSwitchesTheRelay)
{
    auto w = create();
    RelayTab& q = *w->Qvx();
    ASSERT_TRUE(waitUntil([&] { return cycle.hid().relais().deviceKnown(); }));
    q.frameRelais1->cmbKanal->setCurrentIndex(1);
    q.frameRelais2->cmbQuelle->setCurrentIndex(1); // Leq 5min, channel A: stays below
    doseData.valueSet = {500.0f, 100.0f};
    w->Timer(); // the cycle switches, the window shows
    EXPECT_EQ(q.frameRelais1->lblPegel->text(), "100.0 %");
    EXPECT_EQ(q.frameRelais2->lblPegel->text(), "0.0 dB");
    EXPECT_FALSE(q.frameRelais1->cbStumm->isChecked());
    doseData.valueSet[1] = 100.1f;
    w->Timer(); // the cycle switches, the window shows
    EXPECT_EQ(q.frameRelais1->lblPegel->text(), "100.1 %");
    EXPECT_TRUE(q.frameRelais1->cbStumm->isChecked());
    EXPECT_FALSE(q.frameRelais1->btnTest->isEnabled());
    EXPECT_TRUE(relayHolds(bytes({0, 0, 2, 0, 0, 0, 0, 0})));
    dok.FIniDosis.WriteFloat("Kanal 0", "Leq5Min", 101.0);
    w->Timer(); // the cycle switches, the window shows
    EXPECT_EQ(q.frameRelais2->lblPegel->text(), "101.0 dB");
    EXPECT_TRUE(relayHolds(bytes({0, 0, 3, 0, 0, 0, 0, 0})));
}

// "Test" switches for one hold time; the cycle's first step (relay hold times) switches it off, also
// while the window is closed.
TEST_F(InterfacesHid, TestSwitchesForOneHoldTime)
{
    auto w = create();
    RelayTab& q = *w->Qvx();
    q.frameRelais2->spinHold->setValue(10);
    q.frameRelais2->btnTest->click();
    EXPECT_TRUE(q.frameRelais2->cbStumm->isChecked());
    EXPECT_FALSE(q.frameRelais2->btnTest->isEnabled());
    clock.advanceMs(9900);
    w->Timer();
    EXPECT_TRUE(q.frameRelais2->cbStumm->isChecked());
    clock.advanceMs(200);
    w->Timer();
    EXPECT_FALSE(q.frameRelais2->cbStumm->isChecked());
    EXPECT_TRUE(q.frameRelais2->btnTest->isEnabled());
    // The same through the session's cycle alone.
    cycle.hid().relais().test(1);
    clock.advanceMs(10100);
    cycle.tick();
    EXPECT_FALSE(cycle.hid().relais().relais(1).stumm());
}

// Typed grid cells steer the relays while "Timer-Steuerung aktiv" is ticked (the cycle's second step);
// a text that is no number leaves the spin box as it is.
TEST_F(InterfacesHid, TimerGridTypedInTheTabSteersTheRelays)
{
    auto w = create();
    RelayTab& q = *w->Qvx();
    const QStringList textRow{"08:00", "12:00", "90", "5", "abc", "30"};
    for (int c = 0; c < 6; ++c)
        q.sgQvxGrid->item(0, c)->setText(textRow[c]);
    w->Timer();
    EXPECT_EQ(q.frameRelais1->spinPegel->value(), 100) << "timer control off";
    q.cbQvxTimer->setChecked(true);
    w->Timer();
    EXPECT_EQ(q.frameRelais1->spinPegel->value(), 90);
    EXPECT_EQ(q.frameRelais1->spinHold->value(), 5);
    EXPECT_EQ(q.frameRelais2->spinPegel->value(), 100);
    EXPECT_EQ(q.frameRelais2->spinHold->value(), 30);
}
