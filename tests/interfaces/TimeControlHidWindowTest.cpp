// Time control in the interfaces window bound to the interfaces cycle with the fake HID backend: the
// crossfade moves the "LIM 1" frames through their setters up to the limiter's reports, and the limiter
// send timer's once-a-second hook runs the scheduler.

#include "HidTestSupport.h"

#include "core/ValueDocuments.h"
#include "outputs/InterfacesCycle.h"
#include "interfaces/TimeControlPanel.h"
#include "interfaces/frameZweiLimiter.h"
#include "interfaces/frmInterfaces.h"
#include "platform/Clock.h"
#include "platform/FormatSettings.h"
#include "platform/SettingsFile.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds the interfaces window over a cycle whose HID backend is a fake holding one "Limiter Z4",
// and waits until the limiter is open.
class TimeControlHid : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        fake->addDevice(fakeDevice("/dev/hidraw1", 0x1234, 0x0001, "LZ4-1", "Limiter Z4"));
        // Written before Init, which reads this file.
        ini->WriteInteger("Allgemein", "LimiterInterval", 20);
        w = std::make_unique<TfrmInterfaces>(cycle.limiter(), dok.FIniDosis, dok.FIniInfo);
        // The window is bound, shown and initialised in this order, and only then opened with
        // FormShow.
        w->BindCycle(cycle);
        w->AppShow();
        w->Init(*ini);
        w->FormShow();
        ASSERT_TRUE(waitUntil([&] { return cycle.hid().limiter().limiterOpen(); }));
    }
    TimeControlPanel& tc() { return w->Zeitsteuerung(); }

    // The next report the limiter gets for channel `n`.
    QByteArray nextReport(int n) { return nextLimiterReport(*fake, n); }

    // Members are built in declaration order and destroyed in reverse: the clock comes before its
    // scope, the directory before the settings path built from it, and dok and fake before the
    // cycle. The window comes last, so it is the first one destroyed.
    ScopedFormatSettings fs{RegionalFormat::german()};
    ManualClock clock{EncodeDateTime(2026, 12, 13, 10, 0, 0, 0)};
    ScopedClock scopedClock{clock};
    QTemporaryDir dir;
    std::unique_ptr<SettingsFile> ini = std::make_unique<SettingsFile>(dir.filePath("Pegrix 2023.ini"));
    ValueDocuments dok;
    std::shared_ptr<FakeHidBackend> fake = std::make_shared<FakeHidBackend>();
    InterfacesCycle cycle{dok, fake};
    std::unique_ptr<TfrmInterfaces> w;
};

TEST_F(TimeControlHid, ZeroSecondCrossfadeMovesTheFrameAndReachesTheNextReport)
{
    EXPECT_FALSE(tc().takt().isActive()) << "the limiter send timer drives the scheduler now";
    ASSERT_EQ(tc().scheduler().limiterList().size(), 3);
    // Bytes 2 and 3 of the channel 1 report hold the level and start out at zero.
    EXPECT_EQ(nextReport(1).mid(2, 2), bytes({0, 0}));

    tc().btnTcNeu->click();
    tc().edtTcKommando->setText("V1=6");
    w->TabControl1->setCurrentWidget(w->tabLimiter);
    tc().cmbManuell->setCurrentIndex(0);
    tc().edtManUeberblendzeit->setText("0");
    // A crossfade time of 0 still needs the crossfade timer to run. The three 100 ms ticks below
    // finish it on the manual clock.
    tc().btnManGo->click();
    for (int i = 0; i < 3; ++i) {
        clock.advanceMs(100);
        tc().scheduler().timUeberblendungTimer();
    }
    ASSERT_FALSE(tc().scheduler().crossfadeRunning());
    TframeZweiLimiter& f = *w->LimiterFrames().at(0);
    // The slider and GetPegel report different numbers for the same level: V1=6 gives a level of
    // 600 but a slider position of 940.
    EXPECT_EQ(f.tbPegel[0]->value(), 940) << "the setter moved the slider";
    EXPECT_EQ(f.GetPegel(0), 600);
    EXPECT_EQ(f.tbPegel[1]->value(), 1000);
    // 600 goes out little-endian: 0x58 + 0x02·256 = 88 + 512 = 600.
    EXPECT_EQ(nextReport(1), bytes({0, 1, 0x58, 0x02, 0, 0, 0, 0, 0}));
    // Channel 2 was not named in the command, so its slider stays at 1000 and its report bytes
    // stay at zero.
    EXPECT_EQ(nextReport(2).mid(2, 2), bytes({0, 0}));
}

TEST_F(TimeControlHid, TheLimiterSendTimerRunsTheScheduler)
{
    tc().btnTcNeu->click();
    tc().edtTcName->setEditText("Nacht");
    tc().edtTcUhrzeitStart->setText("10:01");
    tc().edtTcKommando->setText("V=3 A=96");
    tc().tcSteuerung->setCurrentIndex(1);
    // Nothing calls the scheduler here. Moving the clock to the start time is enough once the
    // limiter send timer runs it.
    clock.set(EncodeDateTime(2026, 12, 13, 10, 1, 0, 0));
    ASSERT_TRUE(waitUntil([&] { return tc().scheduler().crossfadeRunning(); }));
    EXPECT_EQ(tc().lblAutDatum->text(), QString::fromUtf8("13.12.2026 10:01:00  Ausführung"));
    EXPECT_EQ(tc().scheduler().limiterTimeOld(), "10:01:00");
    for (int i = 0; i < 3; ++i) {
        clock.advanceMs(100);
        tc().scheduler().timUeberblendungTimer();
    }
    for (TframeZweiLimiter* f : w->LimiterFrames())
        EXPECT_EQ(f->GetPegel(1), 300);
    // The German format settings render A=96 with a decimal comma.
    EXPECT_EQ(w->sgLimiter->item(0, 1)->text(), "96,0");
}

} // namespace
