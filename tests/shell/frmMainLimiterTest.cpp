// The limiter chain in the main window: the setup's 100 % levels reach the engine through the session,
// the interfaces cycle writes "Lim" after every engine cycle, the value areas show it, a viewer shows the
// server's.

#include "core/EngineInterfaces.h"
#include "core/KX6Engine.h"
#include "displays/DisplaySetups.h"
#include "displays/DosisHelper.h"
#include "localisation/Sprache.h"
#include "network/ValueServer.h"
#include "interfaces/LimiterDeviceTab.h"
#include "interfaces/RelayTab.h"
#include "interfaces/frameRelais.h"
#include "interfaces/frameZweiLimiter.h"
#include "interfaces/frmInterfaces.h"
#include "platform/Clock.h"
#include "platform/Formatting.h"
#include "platform/SettingsFile.h"
#include "session/MeasuringSession.h"
#include "shell/Dienste.h"
#include "shell/frmKX6.h"
#include "shell/frmMain.h"
#include "shell/frmServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

class SilentServices : public TDienste
{
public:
    QList<QWidget*> modal;
    void Meldung(QWidget*, const QString&) override {}
    bool FrageJaNein(QWidget*, const QString&) override { return true; }
    void showModal(QWidget* w) override { modal << w; }
    bool startProgramInstance(const QStringList&) override { return true; }
    bool openDocument(const QString&) override { return true; }
};

class FrmMainLimiter : public ::testing::Test
{
protected:
    QTemporaryDir docs;
    ManualClock clock{EncodeDateTime(2026, 12, 13, 14, 0, 0, 0)};
    ScopedClock scopedClock{clock};
    SilentServices serviceProvider;
    FixedSamples fakeSamples;

    struct Instanz
    {
        std::unique_ptr<MeasuringSession> session;
        std::unique_ptr<TfrmMain> win;
        TfrmMain* operator->() const { return win.get(); }
    };

    void SetUp() override
    {
        ASSERT_TRUE(docs.isValid());
        qputenv("PEGRIX_DOCUMENTS", docs.path().toUtf8());
        QDir().mkpath(docs.path() + "/prog");
        Sprache().SetSprache('D');
    }
    void TearDown() override
    {
        qApp->setStyleSheet(QString());
        qunsetenv("PEGRIX_DOCUMENTS");
    }

    void writeIni(const std::function<void(SettingsFile&)>& f)
    {
        QDir().mkpath(docs.path() + "/Pegrix 2023");
        SettingsFile ini(docs.path() + "/Pegrix 2023/Pegrix 2023.ini");
        DisplaySetups::WriteDefaultSetups(ini);
        f(ini);
        ASSERT_TRUE(ini.UpdateFile());
    }

    Instanz instanz(const QStringList& args, bool engine)
    {
        SessionOptions s;
        if (engine)
            s.source = &fakeSamples;
        else
            s.createEngine = false;
        TfrmMainOptions o;
        o.commandLineParameters = args;
        o.rootFolder = docs.path() + "/prog";
        o.servicesOverride = &serviceProvider;
        Instanz i;
        i.session = std::make_unique<MeasuringSession>(s);
        i.win = std::make_unique<TfrmMain>(*i.session, o);
        i->resize(1200, 900);
        i->show();
        return i;
    }

    void ticks(Instanz& w, int n)
    {
        for (int i = 0; i < n; ++i) {
            clock.advanceMs(100);
            w->Engine()->Timer1Timer();
        }
    }

    static float lim(TfrmMain& w, const char* sec)
    {
        return static_cast<float>(w.Session().valueDocuments().FIniMom.ReadFloat(sec, "Lim", -1));
    }
};

TEST_F(FrmMainLimiter, DoseReferenceReachesTheEngineAndLimFollowsTheDisplayChannel)
{
    writeIni([](SettingsFile& ini) {
        ini.WriteFloat("Einstellung_1", "Dosis1", 95);
        ini.WriteFloat("Einstellung_1", "Dosis2", 97);
        ini.WriteString("Einstellung_1", "AbObenWert", "Limiter Pegelreduktion");
    });
    auto w = instanz({"N"}, true);
    ASSERT_NE(w->Interfaces(), nullptr);
    EXPECT_TRUE(w->findChild<QPushButton*>("btnInterfaces")->isEnabled());
    EXPECT_FLOAT_EQ(w->Session().dose().GetDosis100(0), 95.0f);
    EXPECT_FLOAT_EQ(w->Session().dose().GetDosis100(1), 97.0f);
    EXPECT_FLOAT_EQ(w->DosisHelper().GetDosis100(0), 95.0f); // the panel's label
    // The interfaces window's outputs read the session's dose, not a panel's.
    EXPECT_EQ(w->Interfaces()->boundDoseValues(), &w->Session().doseValueSource());

    w->Engine()->SetStatus(hsMessung);
    fakeSamples.Werte.MomF[0] = fakeSamples.Werte.MomF[1] = -20.0f; // 120 dB
    ticks(w, 30);

    const TStringIniFile& dos = w->Session().valueDocuments().FIniDosis;
    const double d99 = dos.ReadFloat("Kanal 0", "Dosis30Block99", 0);
    ASSERT_GT(d99, 0);
    EXPECT_NEAR(dos.ReadFloat("Kanal 0", "DosisLimiter", 0) / d99, std::pow(10.0, 0.4), 1e-5);
    const double c99 = dos.ReadFloat("Kanal 1", "Dosis30Block99", 0);
    ASSERT_GT(c99, 0);
    EXPECT_NEAR(dos.ReadFloat("Kanal 1", "DosisLimiter", 0) / c99, std::pow(10.0, 0.2), 1e-5);
    EXPECT_NEAR(w->GetDosisValue(0), d99 * std::pow(10.0, 0.4), 1e-4 * d99);
    // Channel C like A, against "Dosis2": what relays, e-mail and DMX watching C compare.
    EXPECT_NEAR(w->GetDosisValue(1), c99 * std::pow(10.0, 0.2), 1e-4 * c99);
    EXPECT_NEAR(w->Interfaces()->boundDoseValues()->GetDosisValue(1), c99 * std::pow(10.0, 0.2), 1e-4 * c99);
    EXPECT_FLOAT_EQ(w->DosisHelper().GetDosisValue(0), w->GetDosisValue(0));

    // After every engine cycle, both sections carry the display channel's reduction.
    const LimiterCycle& limiter = w->Interfaces()->Limiter();
    EXPECT_TRUE(limiter.messung());
    EXPECT_GT(limiter.reduktion(), 0.05f);
    EXPECT_EQ(lim(*w.win, "Kanal 0"), limiter.strategie(0).PegelReduktion());
    EXPECT_EQ(lim(*w.win, "Kanal 1"), limiter.strategie(0).PegelReduktion());
    // The engine's rewrite replaces its own keys and leaves "Lim" in place.
    const float vorher = lim(*w.win, "Kanal 0");
    w->Engine()->Engine().Pgx2009GetMomentanwerte(w->Session().valueDocuments().FIniMom);
    EXPECT_EQ(lim(*w.win, "Kanal 0"), vorher);

    // The upper area shows the reduction negated, on yellow from 0.01 dB.
    w->findChild<QTabWidget*>("TabControl1")->setCurrentWidget(w->findChild<QWidget*>("tabUebersicht"));
    QTest::qWait(20);
    const QImage theImage = w->findChild<QWidget*>("pnlAnzeigeOben")->grab().toImage();
    int gelb = 0;
    for (int y = 0; y < theImage.height(); y += 4)
        for (int x = 0; x < theImage.width(); x += 4)
            if (theImage.pixel(x, y) == qRgb(255, 255, 0))
                ++gelb;
    EXPECT_GT(gelb, (theImage.width() / 4) * (theImage.height() / 4) / 3) << "value area not yellow";

    // F9 opens the interfaces window.
    QTest::mouseClick(w->findChild<QPushButton*>("btnInterfaces"), Qt::LeftButton);
    ASSERT_EQ(serviceProvider.modal.size(), 1);
    EXPECT_EQ(serviceProvider.modal[0], w->Interfaces());
}

TEST_F(FrmMainLimiter, StoredLimiterSettingsAreInForceAtStart)
{
    writeIni([](SettingsFile& ini) {
        ini.WriteInteger("Allgemein", "Strategie", 1);
        ini.WriteFloat("Allgemein", "Bezug 1", 60);
        ini.WriteFloat("Einstellung_1", "Dosis1", 96);
    });
    auto w = instanz({"N"}, true);
    ticks(w, 1);
    const LimiterCycle& limiter = w->Interfaces()->Limiter();
    EXPECT_EQ(limiter.strategieIndex(), 1);
    EXPECT_EQ(limiter.strategie(0).Dosis100(), 70.0f);
    EXPECT_FALSE(w->Interfaces()->isVisible());
    // The setup's dose keys also reach the interfaces window's dose panel (names from the info document).
    EXPECT_EQ(w->Interfaces()->DosisHelper().Kanalname(0), "A");
}

TEST_F(FrmMainLimiter, WithoutEngineTheMainTimerRunsTheCycle)
{
    auto w = instanz({"N"}, false);
    LimiterCycle& limiter = w->Interfaces()->Limiter();
    limiter.strategie(0).SetPegelReduktion(5);
    QTest::qWait(350);
    EXPECT_LT(limiter.strategie(0).PegelReduktion(), 5.0f);
    EXPECT_EQ(lim(*w.win, "Kanal 0"), limiter.reduktion());
}

// The HID outputs in the running program: a relay watching the dose of channel A switches on the main
// window's dose values, and the limiter frames follow the reduction in "automatisch" after every engine
// cycle; without a device (PEGRIX_HID=none) nothing is sent and the tab says so.
TEST_F(FrmMainLimiter, RelaysAndLimiterFramesFollowTheEngineCycle)
{
    writeIni([](SettingsFile& ini) {
        ini.WriteInteger("Allgemein", "PegelGemeinsam", 2);
        ini.WriteInteger("Allgemein", "Kanalzahl", 6);
        ini.WriteString("QVX", "Pegel 1", "0");
    });
    auto w = instanz({"N"}, true);
    TfrmInterfaces& ifc = *w->Interfaces();
    ASSERT_NE(ifc.Lim1(), nullptr);
    ASSERT_NE(ifc.Qvx(), nullptr);
    EXPECT_EQ(ifc.Qvx()->frameRelais1->cmbKanal->itemText(0), "A");
    EXPECT_FALSE(ifc.Qvx()->frameRelais1->cbStumm->isChecked());

    w->Engine()->SetStatus(hsMessung);
    fakeSamples.Werte.MomF[0] = fakeSamples.Werte.MomF[1] = -20.0f; // 120 dB
    ticks(w, 30);

    ASSERT_GT(w->GetDosisValue(0), 0.0f);
    EXPECT_EQ(ifc.Qvx()->frameRelais1->lblPegel->text(), FormatFloat("0.0 %", w->GetDosisValue(0)));
    EXPECT_TRUE(ifc.Qvx()->frameRelais1->cbStumm->isChecked());
    const float r = ifc.Limiter().reduktion();
    ASSERT_GT(r, 0.05f);
    for (TframeZweiLimiter* f : ifc.LimiterFrames())
        EXPECT_EQ(f->MasterPegel(), int(std::nearbyint(100.0 * r)));
    EXPECT_EQ(ifc.Lim1()->lblLimiterSent->text(), "kein Limiter gefunden");
}

// The viewer shows the measuring instance's "Lim"; its own cycle does not overwrite it.
TEST_F(FrmMainLimiter, ViewerShowsTheServersLim)
{
    auto measuring = instanz({"N"}, true);
    QString error;
    ValueServer& server = measuring->Server()->Server();
    ASSERT_TRUE(server.activateChannel(ServerChannel::Mom, 0, "0", &error)) << error.toStdString();
    ASSERT_TRUE(server.activateChannel(ServerChannel::Tag, 0, "0", &error)) << error.toStdString();
    LimiterCycle& limiter = measuring->Interfaces()->Limiter();
    limiter.strategie(0).SetPegelReduktion(7);

    auto viewer = instanz({"F"}, false);
    viewer->findChild<QLineEdit*>("edtViewerHost")->setText("127.0.0.1");
    viewer->findChild<QLineEdit*>("edtViewerPortMom")
        ->setText(QString::number(server.Port(ServerChannel::Mom)));
    viewer->findChild<QLineEdit*>("edtViewerPortTag")
        ->setText(QString::number(server.Port(ServerChannel::Tag)));
    auto* connected = viewer->findChild<QCheckBox*>("cbConnected");
    connected->setChecked(true);
    ASSERT_TRUE(connected->isChecked());

    for (int i = 0; i < 200 && lim(*viewer.win, "Kanal 0") < 6.0f; ++i) {
        ticks(measuring, 1);
        QTest::qWait(10);
    }
    const float sentCount = lim(*measuring.win, "Kanal 0");
    EXPECT_GT(sentCount, 6.9f);
    // The viewer's own strategies start at 0 and run on its main timer meanwhile; "Lim" stays the server's.
    QTest::qWait(300);
    EXPECT_GT(lim(*viewer.win, "Kanal 0"), 6.9f);
    EXPECT_LT(viewer->Interfaces()->Limiter().reduktion(), 1.0f);
    connected->setChecked(false);
}

} // namespace
