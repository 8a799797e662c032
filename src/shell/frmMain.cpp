// Start-up, settings, show, close and destroy of the main window.

#include "shell/frmMain.h"

#include "core/KX6Engine.h"
#include "displays/AnzeigeBereichHelper.h"
#include "displays/DisplaySetups.h"
#include "displays/DosisHelper.h"
#include "displays/GrafikHelper.h"
#include "displays/LogoHelper.h"
#include "displays/VuMeterHelper.h"
#include "displays/WheelSteps.h"
#include "displays/ValueListHelper.h"
#include "files/Dateiverwaltung.h"
#include "files/Protokoll.h"
#include "localisation/Sprache.h"
#include "outputs/InterfacesCycle.h"
#include "interfaces/frmInterfaces.h"
#include "platform/Clock.h"
#include "platform/SettingsFile.h"
#include "calibration/KaliKori.h"
#include "session/MeasuringSession.h"
#include "shell/Captions.h"
#include "shell/DebugLog.h"
#include "shell/Dienste.h"
#include "shell/Technicians.h"
#include "session/MessungSteuerung.h"
#include "shell/PaintPanel.h"
#include "shell/ViewerTab.h"
#include "shell/frmAutostart.h"
#include "shell/frmKX6.h"
#include "shell/frmServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGraphicsColorizeEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <cmath>

namespace {
}

TfrmMain::TfrmMain(MeasuringSession& session, const TfrmMainOptions& runOptions, QWidget* parent)
    : QMainWindow(parent), m_session(session), m_windowOptions(runOptions),
      m_services(runOptions.servicesOverride ? runOptions.servicesOverride : &TDienste::Standard()), FWerte(session.dayRecord()),
      FDok(session.documents()), m_viewerConnection(session.viewer())
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Pegrix 2023"));
    lokLayout();
    FormCreate();
}

TfrmMain::~TfrmMain()
{
    // FormDestroy
    Timer1->stop();
    qApp->removeEventFilter(this);
    if (FSpracheListener)
        Sprache().RemoveListener(FSpracheListener);
    FormSaveSettings();
    // The session outlives the panels the dashboard's values are taken from.
    m_session.setWebValueSource({});
    // The controls are freed after this window's members; neither they nor the session's services may call
    // back into it meanwhile (removing the current tab page would otherwise refresh displays that are
    // already gone).
    for (QObject* child : findChildren<QObject*>())
        QObject::disconnect(child, nullptr, this, nullptr);
    QObject::disconnect(&m_session, nullptr, this, nullptr);
    QObject::disconnect(&m_viewerConnection, nullptr, this, nullptr);
}

void TfrmMain::debug(const QString& line)
{
    if (FDebug)
        FDebug->Zeile(line);
}

void TfrmMain::FormCreate()
{
    const DataFolders& baseFolder = m_session.folders();
    m_dataFolder = baseFolder.Daten;
    m_measurementsFolder = baseFolder.Messungen;
    m_templateFolder = baseFolder.Vorlagen;
    FRoot = m_windowOptions.rootFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                               : m_windowOptions.rootFolder;
    FDebug = std::make_unique<DebugLog>(FRoot + QStringLiteral("/debug.log"));

    debug(QStringLiteral("TfrmMain.FormCreate - vor lokCreate"));
    lokCreate();
    debug(QStringLiteral("TfrmMain.FormCreate - vor LoadIni"));
    LoadIni();
    // The auto-start window reads its schedule from the settings file when shown (FormShow).
    // The schedule is the session's, which checks it; the window shows and edits it.
    FfrmAutostart = new TfrmAutostart(*FMyIni, *m_services, this, &m_session.autostart());
    FfrmAutostart->OnScheduledSwitch = [this](int tag) { m_session.switchMeasurement(tag, true); };
    connect(&m_session, &MeasuringSession::autostartChecked, FfrmAutostart, &TfrmAutostart::showCheck);
    connect(&m_session, &MeasuringSession::measurementSwitched, this,
            [this](const MeasuringStep& step, bool automatisch) { followMeasuringStep(step, automatisch); });
    FfrmAutostart->OnClosed = [this](bool ein) { setAutostartButtonLook(ein); };
    connect(btnAutostart, &QPushButton::clicked, this, &TfrmMain::btnAutostartClick);
    debug(QStringLiteral("TfrmMain.FormCreate - vor LoadVorlagen"));
    LoadVorlagen();
    debug(QStringLiteral("TfrmMain.FormCreate - vor UebersichtGleichverteilen"));
    UebersichtGleichverteilen();
    debug(QStringLiteral("TfrmMain.FormCreate - vor lokParamsAuswerten"));
    lokParamsAuswerten();
    QApplication::setApplicationName(QStringLiteral("Pegrix 2023"));
    debug(QStringLiteral("TfrmMain.FormCreate - Ende"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TfrmMain::Timer1Timer);
    Timer1->start();
}

void TfrmMain::lokCreate()
{
    FDok.FIniInfo.Clear();
    FDok.FIniMom.Clear();
    FDok.FIniDosis.Clear();
    FDok.FIniKaliKori.Clear();
    connectPanels();

    connect(btnMessungStart, &QPushButton::clicked, this, [this] { btnMessungStartClick(1); });
    connect(btnMessungStop, &QPushButton::clicked, this, [this] { btnMessungStartClick(2); });
    connect(btnMessungPause, &QPushButton::clicked, this, [this] { btnMessungStartClick(3); });
    connect(btnKaliKori, &QPushButton::clicked, this, &TfrmMain::btnKaliKoriClick);
    connect(btnMessungEinstellungen, &QPushButton::clicked, this, &TfrmMain::btnMessungEinstellungenClick);
    connect(btnServer, &QPushButton::clicked, this, &TfrmMain::btnServerClick);
    connect(btnInterfaces, &QPushButton::clicked, this, &TfrmMain::btnInterfacesClick);
    connect(btnPrint, &QPushButton::clicked, this, &TfrmMain::btnPrintClick);
    connect(btnViewerNeu, &QPushButton::clicked, this, &TfrmMain::btnViewerNeuClick);
    connect(btnFileOpen, &QPushButton::clicked, this, &TfrmMain::btnFileOpenClick);
    connect(btnFileSaveAs, &QPushButton::clicked, this, &TfrmMain::btnFileSaveAsClick);
    connect(cmbMessungEinstellungen, &QComboBox::currentIndexChanged, this, &TfrmMain::EinstellungAnwenden);
    connect(cmbSprache, &QComboBox::currentIndexChanged, this, &TfrmMain::cmbSpracheChange);
    connect(cmbMesstechniker, &QComboBox::currentIndexChanged, this, &TfrmMain::technicianChanged);
    connect(cmbMesstechniker, &QComboBox::editTextChanged, this, &TfrmMain::technicianChanged);
    connect(cmbMesstechniker->lineEdit(), &QLineEdit::returnPressed, this, &TfrmMain::addTechnician);
    connect(TabControl1, &QTabWidget::currentChanged, this, [this] {
        // A running day's minute table opens at the current minute (the first time it is shown), not at
        // the start of the measuring day; after that it stays where the user scrolled it. A stored day
        // (file view) opens at its start.
        const bool liveDay = FStart.processRole == Role::Messung || FStart.processRole == Role::Viewer;
        if (liveDay && TabControl1->currentWidget() == tabMinutenwerte && !m_minutesPlaced &&
            pnlMinutenwerte->OnDoubleClick) {
            m_minutesPlaced = true;
            pnlMinutenwerte->OnDoubleClick();
        }
        RefreshAnzeige();
    });
    pnlLogo->OnDoubleClick = [this] { UebersichtGleichverteilen(); };
    pnlLogo->OnLongTap = [this](const QPointF&) { UebersichtGleichverteilen(); };
    for (const auto& [control, name] : m_templateFields) {
        Q_UNUSED(name);
        control->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(control, &QWidget::customContextMenuRequested, this,
                [this, control](const QPoint& pos) { showTemplateMenu(control, pos); });
    }

    bindProtocol();
    connect(&m_session, &MeasuringSession::saveStatus, this, &TfrmMain::reportSaveStatus);
    connect(&m_session, &MeasuringSession::kaliKoriChanged, this, &TfrmMain::fillCalibrationMemos);
    connect(&m_session, &MeasuringSession::memoLinesChanged, this, &TfrmMain::fillCalibrationMemos);
    m_session.setQuestionHandler([window = QPointer<TfrmMain>(this)](const QString& frage) {
        return window && window->m_services->FrageJaNein(window, frage);
    });

    // The session applies what the viewer link receives; the window shows it.
    connect(&m_session, &MeasuringSession::viewerDocumentApplied, this, &TfrmMain::viewerDocumentShown);
    connect(FViewerTab, &TViewerTab::halfHourReceived, this, [this] {
        pnlMinutenwerte->update();
        pnlHalbstundenwerte->update();
        pnlGrafik->update();
    });
    connect(FViewerTab, &TViewerTab::Geloggt, this,
            [this] { EinstellungAnwenden(cmbMessungEinstellungen->currentIndex()); });
    // Values of a lost link stay on screen, greyed, until the link is back.
    connect(&m_viewerConnection, &ViewerConnection::Veraltet, this, [this](bool veraltet) {
        for (QWidget* p :
             std::initializer_list<QWidget*>{pnlVuMeter, pnlAnzeigeOben, pnlAnzeigeUnten, pnlDosis,
                                             pnlMinutenwerte, pnlHalbstundenwerte, pnlGrafik}) {
            if (!p || (p->graphicsEffect() != nullptr) == veraltet)
                continue;
            QGraphicsColorizeEffect* grau = nullptr;
            if (veraltet) {
                grau = new QGraphicsColorizeEffect;
                grau->setColor(Qt::gray);
                grau->setStrength(1.0);
            }
            p->setGraphicsEffect(grau); // the widget owns it; nullptr frees the old one
            // Greyed, the panel's own pixels are coloured, not the ground around it: the ground is then
            // painted under the panel again.
            for (PaintPanel* overview : {pnlVuMeter, pnlAnzeigeOben, pnlAnzeigeUnten, pnlDosis})
                if (p == overview)
                    overview->setGroundCopied(!veraltet);
        }
    });
    FViewerTab->SetFrage([this](const QString& frage) { return m_services->FrageJaNein(this, frage); });

    FSpracheListener = Sprache().AddListener([this](QChar sprache) { applyLanguage(sprache); });
    qApp->installEventFilter(this);
    setUpAlarm();
}

void TfrmMain::connectPanels()
{
    FAnzeigeBereichHelperOben = TAnzeigeBereichHelper::Init(pnlAnzeigeOben, FDok.FIniMom, FDok.FIniDosis);
    FAnzeigeBereichHelperUnten = TAnzeigeBereichHelper::Init(pnlAnzeigeUnten, FDok.FIniMom, FDok.FIniDosis);
    pnlAnzeigeOben->OnPaint = [this](QPainter& p, const QRectF& r) {
        FAnzeigeBereichHelperOben->Paint(p, r);
    };
    pnlAnzeigeUnten->OnPaint = [this](QPainter& p, const QRectF& r) {
        FAnzeigeBereichHelperUnten->Paint(p, r);
    };
    pnlAnzeigeOben->OnResize = [this] { FAnzeigeBereichHelperOben->Resize(); };
    pnlAnzeigeUnten->OnResize = [this] { FAnzeigeBereichHelperUnten->Resize(); };

    FDosisHelper = TDosisHelper::Init(pnlDosis, FDok.FIniMom, FDok.FIniDosis, FDok.FIniInfo);
    pnlDosis->OnPaint = [this](QPainter& p, const QRectF& r) {
        FDosisHelper->SetJemalsGestartet(FWerte.Werte.JemalsGestartet != 0);
        FDosisHelper->Paint(p, r);
    };
    pnlDosis->OnResize = [this] { FDosisHelper->Resize(); };

    FVuMeterHelper =
        TVuMeterHelper::Init(pnlVuMeter, FDok.FIniMom, FDok.FIniDosis, FDok.FIniInfo, FDok.FIniKaliKori);
    pnlVuMeter->OnPaint = [this](QPainter& p, const QRectF& r) { FVuMeterHelper->Paint(p, r); };
    pnlVuMeter->OnResize = [this] { FVuMeterHelper->Resize(); };
    // A viewer's clock shows the time of the last values received while it is connected.
    FLogoHelper = TLogoHelper::Init(
        pnlLogo, [this] { return FViewerTab && FViewerTab->cbConnected->isChecked(); },
        [this] { return FViewerTab ? FViewerTab->lblViewerLastMomInput->text() : QString(); });
    pnlLogo->OnPaint = [this](QPainter& p, const QRectF& r) { FLogoHelper->Paint(p, r); };
    pnlLogo->OnResize = [this] { FLogoHelper->Resize(); };

    FMinutenWerteHelper = std::make_unique<TMinutenWerteHelper>();
    FHalbstundenWerteHelper = std::make_unique<THalbstundenWerteHelper>();
    connectValueTable(pnlMinutenwerte, sbMinutenwerte, *FMinutenWerteHelper);
    connectValueTable(pnlHalbstundenwerte, sbHalbstundenwerte, *FHalbstundenWerteHelper);
    connectGraph();
}

void TfrmMain::connectValueTable(PaintPanel* panel, QScrollBar* sb, ValueListHelper& helper)
{
    helper.Init(panel, &FWerte, &FDok.FIniInfo);
    sb->setRange(0, helper.slotsPerDay());
    sb->setPageStep(10);
    panel->OnPaint = [&helper](QPainter& p, const QRectF& r) { helper.Paint(p, r); };
    panel->OnResize = [&helper] { helper.Resize(); };
    // A double click jumps to the current slot, placed in the middle of the panel.
    panel->OnDoubleClick = [&helper, panel, sb] {
        sb->setValue(int(std::lround(helper.doubleClickScrollValue(Now(), panel->height()))));
    };
    panel->OnLongTap = [jetzt = panel->OnDoubleClick](const QPointF&) { jetzt(); };
    // The wheel scrolls by 5 minutes or one half-hour per 60 units; small touchpad deltas add up.
    const int oneStep = helper.slotsPerDay() == 1440 ? 5 : 1;
    panel->OnWheel = [rad = std::make_shared<WheelSteps>(), sb, oneStep](int delta) {
        sb->setValue(sb->value() - rad->add(delta) * oneStep);
    };
    helper.setFirstVisibleRow(sb->value());
    connect(sb, &QScrollBar::valueChanged, panel, [panel, &helper](int v) {
        helper.setFirstVisibleRow(v);
        panel->update();
    });
}

void TfrmMain::LoadIni()
{
    FMyIni = &m_session.settings();
    FForm = FormSettings::read(*FMyIni);
    move(FForm.Left, FForm.Top);
    resize(FForm.Width, FForm.Height);
    FVuHeight = limitVuHeight(FForm.VuHeight, FForm.Height);
    splUebersicht->setSizes({int(FVuHeight), std::max(1, FForm.Height - int(FVuHeight))});

    FViewerTab->LoadSettings(*FMyIni);
    FViewerTab->SetSettingsFile(FMyIni);

    m_technicians = Technicians::readFrom(*FMyIni);
    cmbMesstechniker->clear();
    cmbMesstechniker->addItems(m_technicians);
    cmbMesstechniker->setCurrentIndex(m_technicians.size() == 1 ? 0 : -1);
    technicianChanged();
}

void TfrmMain::UebersichtGleichverteilen()
{
    // Left panel width = (tab width − splitter width) / 2; the upper value area and the logo take half of
    // their column's height. Equal sizes give exactly that split, shown or not.
    splLinksRechts->setSizes({1000, 1000});
    splLinks->setSizes({1000, 1000});
    splRechts->setSizes({1000, 1000});
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TfrmMain::FormShow()
{
    debug(QStringLiteral("TfrmMain.FormShow - vor TfrmInterfaces.Create"));
    createInterfacesWindow();
    debug(QStringLiteral("TfrmMain.FormShow - vor TfrmInterfaces.ComboAufbauen"));
    ComboAufbauen();
    TabControl1->setCurrentWidget(FStart.processRole == Role::Viewer ? tabViewer : tabMessung);

    const int savedSetup = FormSettings::readSetup(*FMyIni);
    const int setup = DisplaySetups::StartIndex(savedSetup, cmbMessungEinstellungen->count());
    if (setup >= 0) {
        if (cmbMessungEinstellungen->currentIndex() == setup)
            EinstellungAnwenden(setup);
        else
            cmbMessungEinstellungen->setCurrentIndex(setup);
        if (setup != savedSetup) {
            // The stored setup is gone (removed by another instance): the first one stands in and is kept.
            FormSettings::writeSetup(*FMyIni, setup);
            QString error;
            if (!FMyIni->UpdateFile(&error))
                lblStatus->setText(error);
        }
    }

    if (FForm.Sprache == QStringLiteral("E"))
        cmbSprache->setCurrentIndex(1);

    setAutostartButtonLook(FfrmAutostart->Init());

    debug(QStringLiteral("TfrmMain.FormShow - vor frmInterfaces.Init"));
    FfrmInterfaces->Init(*FMyIni, &m_session.doseValueSource());
    FfrmInterfaces->FormShow();
    btnInterfaces->setEnabled(true);
    FLoaded = true;
    if (!FIsOpenFile) {
        debug(QStringLiteral("TfrmMain.FormShow - vor LoadVorlage"));
        LoadVorlage(memProtMessgeraete, QStringLiteral("Messgeraete"));
    }
    splUebersicht->setSizes({int(FVuHeight), std::max(1, splUebersicht->height() - int(FVuHeight))});
    debug(QStringLiteral("TfrmMain.FormShow - Ende"));
}

void TfrmMain::createInterfacesWindow()
{
    // The cycle belongs to the session (started with it; here at the latest) and runs after every
    // engine cycle, without one (viewer, file view) on the session's timer. Only a measuring instance
    // writes "Lim": a viewer shows the one it received, a file view the one stored.
    m_session.startOutputs();
    InterfacesCycle& interfaces = *m_session.interfaces();
    FfrmInterfaces = new TfrmInterfaces(interfaces.limiter(), FDok.FIniDosis, FDok.FIniInfo, this);
    FfrmInterfaces->BindCycle(interfaces);
    FfrmInterfaces->AppShow();
    FfrmInterfaces->SetViewer(FStart.processRole != Role::Messung);
    FfrmInterfaces->showDebugTab(FDebug && FDebug->Aktiv());
    // Interface, e-mail and keychain messages are the station's, not the measurement's: they go to the
    // status line (and the interfaces window's own logs), never into the day's event log.
    FfrmInterfaces->OnError = [this](const QString& text) { lblStatus->setText(text); };
}

void TfrmMain::FormSaveSettings()
{
    if (!FMyIni)
        return;
    FForm.Left = x();
    FForm.Top = y();
    FForm.Width = width();
    FForm.Height = height();
    if (FShown && pnlVuMeter->isVisible() && pnlVuMeter->height() > 0)
        FVuHeight = pnlVuMeter->height();
    FForm.VuHeight = FVuHeight;
    FForm.Sprache = Sprache().IsEnglish() ? QStringLiteral("E") : QStringLiteral("D");
    FForm.Viewer = FViewerTab->connectionKeys();
    FForm.write(*FMyIni);
    QString error;
    if (!FMyIni->UpdateFile(&error))
        qWarning("Pegrix 2023: settings not saved: %s", qPrintable(error));
}

void TfrmMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // Tab headers are 7 % of the tab control's height, at least 26 pixels: big enough for a finger.
    const int h = std::max(26, int(TabControl1->height() * 0.07));
    TabControl1->setStyleSheet(QStringLiteral("QTabBar::tab { min-height: %1px; }").arg(h));
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // FormCloseQuery: a connected viewer asks text 1005 first.
    if (FStart.processRole == Role::Viewer && !m_endingOnSignal && !FViewerTab->canClose()) {
        event->ignore();
        return;
    }
    if (closeAsksFirst(FStart.processRole == Role::Messung, m_measuring, m_endingOnSignal) &&
        !m_services->FrageJaNein(this, GetText(1008))) {
        event->ignore();
        return;
    }
    // FormClose: the file store saves the day, with the minute in progress and "Programmende" in its log.
    QString error;
    if (!m_session.saveAtEnd(&error)) {
        if (m_endingOnSignal)
            qWarning("Pegrix 2023: %s", qPrintable(error));
        else
            m_services->Meldung(this, error);
    }
    QMainWindow::closeEvent(event);
}

void TfrmMain::endOnSignal()
{
    if (m_endingOnSignal)
        return;
    m_endingOnSignal = true;
    // An open modal dialog runs an event loop of its own; it goes first so nothing waits for an answer.
    for (int i = 0; i < 20; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == this)
            break;
        modal->close();
    }
    close();
    QCoreApplication::exit(0);
}
