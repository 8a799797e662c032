#include "interfaces/frmInterfaces.h"

#include "core/StringIniFile.h"
#include "displays/DosisHelper.h"
#include "localisation/Sprache.h"
#include "outputs/EmailAlarm.h"
#include "outputs/InterfacesCycle.h"
#include "interfaces/CaptionPairs.h"
#include "interfaces/PaintSurface.h"
#include "outputs/Strategie.h"
#include "interfaces/TimeControlPanel.h"
#include "interfaces/frmBezugspegel.h"
#include "platform/CustomIniFile.h"

#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kPosition = QStringLiteral("frmInterface");

const char* const kLimiterRowNames[LimiterCycle::RowCount] = {
    "Bezugspegel [dB]",   "Dosis [%]",          "deg. Leq 5min [dB]",   "deg. Leq 10sec [dB]",
    "Redukt. Dosis [dB]", "Redukt. Pegel [dB]", "Diff unbegrenzt [dB]", "eingestellter Pegel [dB]",
};

// All rows and columns of a grid in view, no scrolling: rows of at least 24 px, as tall as the font
// asks, the label column at least 150 px or as wide as its longest label. Measured again after a style
// file changed fonts or padding ("Nacht") and after a change of language, so no row is cut.
void fitWholeGrid(QTableWidget& grid)
{
    grid.ensurePolished();
    const QFontMetrics fm(grid.font());
    const int rowHeight = std::max(24, fm.height() + 8);
    grid.verticalHeader()->setDefaultSectionSize(rowHeight);
    for (int r = 0; r < grid.rowCount(); ++r)
        grid.setRowHeight(r, rowHeight);
    int labels = 150;
    for (int r = 0; r < grid.rowCount(); ++r)
        if (const QTableWidgetItem* item = grid.item(r, 0))
            labels = std::max(labels, fm.horizontalAdvance(item->text()) + 16);
    grid.setColumnWidth(0, labels);
    int width = 2 * grid.frameWidth();
    for (int c = 0; c < grid.columnCount(); ++c)
        width += grid.columnWidth(c);
    grid.horizontalHeader()->ensurePolished();
    grid.setFixedSize(width, grid.horizontalHeader()->sizeHint().height() + grid.rowCount() * rowHeight +
                                 2 * grid.frameWidth());
}

// Fits the grid again whenever a style reaches it or its header (a style file applies its fonts and
// padding when it polishes the widgets, which may come after the window was shown).
class GridFitter : public QObject
{
public:
    explicit GridFitter(QTableWidget& grid) : QObject(&grid), m_grid(grid) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        const auto t = e->type();
        if (!m_fitting && (t == QEvent::FontChange || t == QEvent::StyleChange || t == QEvent::Polish)) {
            m_fitting = true;
            fitWholeGrid(m_grid);
            m_fitting = false;
        }
        return false;
    }

private:
    QTableWidget& m_grid;
    bool m_fitting = false;
};

QWidget* pageItem(const QString& name)
{
    auto* w = new QWidget;
    w->setObjectName(name);
    return w;
}

} // namespace

TfrmInterfaces::TfrmInterfaces(LimiterCycle& limiter, const TStringIniFile& AIniDos,
                               const TStringIniFile& AIniInfo, QWidget* parent)
    : QDialog(parent), FIniDos(AIniDos), FIniInfo(AIniInfo), FLimiter(limiter)
{
    FormCreate();
    // Every fixed text follows the language switch; built in a mix, it starts in the current language.
    retranslate(Sprache().FSprache());
    m_languageListener = Sprache().AddListener([this](QChar language) { retranslate(language); });
}

void TfrmInterfaces::retranslate(QChar language)
{
    applyCaptionPairs(*this, TSprache::InterfacesTexts(), language);
    if (sgLimiter)
        fitWholeGrid(*sgLimiter);
}

TfrmInterfaces::~TfrmInterfaces()
{
    Sprache().RemoveListener(m_languageListener);
    // The window's own alarm (no cycle bound): a mail still being sent is aborted, its worker joined.
    // The cycle's outputs go on as they were: they belong to the session.
    if (m_ownEmail)
        m_ownEmail->stop();
}

void TfrmInterfaces::showDebugTab(bool shown)
{
    const int at = TabControl1->indexOf(tabDebug);
    if (shown && at < 0)
        TabControl1->insertTab(TabControl1->indexOf(tabZeitsteuerung), tabDebug, QStringLiteral("Debug"));
    else if (!shown && at >= 0)
        TabControl1->removeTab(at);
}

void TfrmInterfaces::FormCreate()
{
    setObjectName(QStringLiteral("frmInterfaces"));
    setWindowTitle(QStringLiteral("Interfaces"));
    resize(1064, 604);
    // Time control first: its mode tab starts on "Steuerung manuell".
    createTimeControlPanel();

    TabControl1 = new QTabWidget(this);
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    tabQVX = pageItem(QStringLiteral("tabQVX"));
    tabLimiter = buildLimiterTab();
    tabLim1 = pageItem(QStringLiteral("tabLim1"));
    tabRdnet = pageItem(QStringLiteral("tabRdnet"));
    buildRdnetTab();
    tabDebug = pageItem(QStringLiteral("tabDebug"));
    memDebug = new QPlainTextEdit(tabDebug);
    memDebug->setObjectName(QStringLiteral("memDebug"));
    (new QVBoxLayout(tabDebug))->addWidget(memDebug);
    tabDebug->setParent(this); // owned while no tab shows it (showDebugTab)
    tabDebug->hide();
    tabZeitsteuerung = pageItem(QStringLiteral("tabZeitsteuerung"));
    (new QVBoxLayout(tabZeitsteuerung))->addWidget(FZeitsteuerung->editor());
    tabEmail = buildEmailTab();
    tabDmx = pageItem(QStringLiteral("tabDmx"));
    buildDmxTab();
    TabControl1->addTab(tabQVX, QStringLiteral("QVX"));
    TabControl1->addTab(tabLimiter, QStringLiteral("Limiter"));
    TabControl1->addTab(tabLim1, QStringLiteral("LIM 1"));
    TabControl1->addTab(tabRdnet, QStringLiteral("RCF RDNet"));
    TabControl1->addTab(tabZeitsteuerung, QStringLiteral("Zeitsteuerung"));
    TabControl1->addTab(tabEmail, QStringLiteral("E-Mail"));
    TabControl1->addTab(tabDmx, QStringLiteral("DMX 512"));
    TabControl1->setCurrentWidget(tabEmail);

    btnClose = new QPushButton(QStringLiteral("Schließen"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    // A long message wraps instead of widening the window.
    lblStatus->setWordWrap(true);
    lblStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* unten = new QHBoxLayout;
    unten->addWidget(lblStatus, 1);
    unten->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TabControl1, 1);
    layout->addLayout(unten);

    // The strategies exist with the cycle; the dose helper draws the "Limiter" tab's panel from what the
    // cycle's last step left for it.
    FDosisHelper = TDosisHelper::InitLimiter(pnlDosis, FIniDos, FIniInfo);
    pnlDosis->OnPaint = [this](QPainter& p, const QRectF& r) { pnlDosisPaint(p, r); };
    pnlDosis->OnResize = [this] { FDosisHelper->Resize(); };

    connect(btnClose, &QPushButton::clicked, this, &TfrmInterfaces::btnCloseClick);
    connect(cmbLimiterStrategie, &QComboBox::currentIndexChanged, this,
            &TfrmInterfaces::cmbLimiterStrategieChange);
    connect(cmbAnzeigeKanal, &QComboBox::currentIndexChanged, this, &TfrmInterfaces::cmbAnzeigeKanalChange);
    connect(btnLimiterBezugspegel, &QPushButton::clicked, this, &TfrmInterfaces::btnLimiterBezugspegelClick);
    connect(TabControl1, &QTabWidget::currentChanged, this, &TfrmInterfaces::TabControl1Change);
    fillReferenceLevelRow();
}

QWidget* TfrmInterfaces::buildLimiterTab()
{
    QWidget* tab = pageItem(QStringLiteral("tabLimiter"));

    cmbLimiterStrategie = new QComboBox(tab);
    cmbLimiterStrategie->setObjectName(QStringLiteral("cmbLimiterStrategie"));
    for (const StrategyKind& art : strategyKinds())
        cmbLimiterStrategie->addItem(QString::fromLatin1(art.Name));
    btnLimiterBezugspegel = new QPushButton(QStringLiteral("Bezugspegel setzen"), tab);
    btnLimiterBezugspegel->setObjectName(QStringLiteral("btnLimiterBezugspegel"));
    lblAnzeigeKanal = new QLabel(QStringLiteral("Anzeige Kanal"), tab);
    lblAnzeigeKanal->setObjectName(QStringLiteral("lblAnzeigeKanal"));
    cmbAnzeigeKanal = new QComboBox(tab);
    cmbAnzeigeKanal->setObjectName(QStringLiteral("cmbAnzeigeKanal"));
    cmbAnzeigeKanal->addItems({QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("Max(A, C)")});

    sgLimiter = new QTableWidget(LimiterCycle::RowCount, 3, tab);
    sgLimiter->setObjectName(QStringLiteral("sgLimiter"));
    sgLimiter->setHorizontalHeaderLabels({QString(), QStringLiteral("A"), QStringLiteral("C")});
    sgLimiter->verticalHeader()->hide();
    sgLimiter->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgLimiter->setSelectionMode(QAbstractItemView::NoSelection);
    sgLimiter->setColumnWidth(0, 150);
    sgLimiter->setColumnWidth(1, 80);
    sgLimiter->setColumnWidth(2, 80);
    for (int row = 0; row < LimiterCycle::RowCount; ++row) {
        sgLimiter->setItem(row, 0, new QTableWidgetItem(QString::fromUtf8(kLimiterRowNames[row])));
        for (int col = 1; col < 3; ++col) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            sgLimiter->setItem(row, col, item);
        }
    }
    sgLimiter->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sgLimiter->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fitWholeGrid(*sgLimiter);
    auto* fitter = new GridFitter(*sgLimiter);
    sgLimiter->installEventFilter(fitter);
    sgLimiter->horizontalHeader()->installEventFilter(fitter);

    pnlDosis = new PaintSurface(QStringLiteral("pnlDosis"), tab);
    pnlDosis->setMinimumHeight(160);

    auto* links = new QGridLayout;
    int r = 0;
    links->addWidget(new QLabel(QStringLiteral("Strategie"), tab), r, 0);
    links->addWidget(cmbLimiterStrategie, r++, 1);
    links->addWidget(btnLimiterBezugspegel, r++, 1);
    links->addWidget(lblAnzeigeKanal, r, 0);
    links->addWidget(cmbAnzeigeKanal, r++, 1);
    links->addWidget(sgLimiter, r++, 0, 1, 2);
    links->setRowStretch(r, 1);

    auto* layout = new QHBoxLayout(tab);
    layout->addLayout(links);
    auto* rechts = new QVBoxLayout;
    rechts->addWidget(pnlDosis, 1);
    rechts->addWidget(FZeitsteuerung->controlsWidget());
    rechts->addStretch(1);
    layout->addLayout(rechts, 1);
    return tab;
}

void TfrmInterfaces::Init(TCustomIniFile& AIni, const IDoseValues* sessionDoseValues)
{
    FIni = &AIni;
    m_boundDoseValues = sessionDoseValues;
    hidInit();
    FZeitsteuerung->setIni(&AIni);
    // The session gives its cycle the dose values; a cycle without any gets the window's.
    if (FCycle && sessionDoseValues && !FCycle->doseValues())
        FCycle->setDoseValues(sessionDoseValues);
    SetzeKanalnamen();
}

void TfrmInterfaces::SetzeKanalnamen()
{
    const QString a =
        FIniInfo.ReadString(QStringLiteral("Kanal 0"), QStringLiteral("Filter"), QStringLiteral("A"));
    const QString c =
        FIniInfo.ReadString(QStringLiteral("Kanal 1"), QStringLiteral("Filter"), QStringLiteral("C"));
    setEmailChannelNames(a, c);
    for (QComboBox* combo : {cmbDmxKanal}) {
        combo->clear();
        combo->addItems({a, c});
        combo->setCurrentIndex(0);
    }
}

void TfrmInterfaces::FormShow()
{
    if (!FIni)
        return;
    move(FIni->ReadInteger(kPosition, QStringLiteral("Left"), 0),
         FIni->ReadInteger(kPosition, QStringLiteral("Top"), 0));
    LimiterSettings s = LimiterSettings::load(*FIni);
    // Shown again, the reference levels in force stay (set by the dialog or by a time-control fade): the
    // window saves them when it closes, so the file holds nothing newer.
    if (m_referenceLevelsLoaded)
        s.Bezug = {FLimiter.bezug(0), FLimiter.bezug(1)};
    m_referenceLevelsLoaded = true;
    FLimiter.apply(s);
    loadHidSettings(s);
    // The choices go through the controls' change handlers, as a user's choice would.
    {
        const QSignalBlocker blockS(cmbLimiterStrategie);
        const QSignalBlocker blockK(cmbAnzeigeKanal);
        cmbLimiterStrategie->setCurrentIndex(
            s.Strategie >= 0 && s.Strategie < cmbLimiterStrategie->count() ? s.Strategie : -1);
        cmbAnzeigeKanal->setCurrentIndex(s.Kanal >= 0 && s.Kanal < cmbAnzeigeKanal->count() ? s.Kanal : -1);
    }
    cmbLimiterStrategieChange(s.Strategie);
    cmbAnzeigeKanalChange(s.Kanal);
    fillReferenceLevelRow();
    loadRdnetSettings();
    loadEmailSettings();
    // After the e-mail keys, before DMX: the time-control entries; unsaved edits are dropped.
    FZeitsteuerung->laden();
    loadDmxSettings();
    TabControl1Change();
}

bool TfrmInterfaces::FormClose()
{
    if (!FIni)
        return true;
    bool ok = true;
    QString error;
    auto writeOut = [&] {
        if (!FIni->UpdateFile(&error) && ok) {
            ok = false;
            errorMessage(GetText(2802) + error);
        }
    };
    // Position (and the relay keys), written; the "Allgemein" keys but "LimiterInterval" (and the
    // device, amplifier and mail keys), written; the DMX keys, written.
    FIni->WriteInteger(kPosition, QStringLiteral("Left"), x());
    FIni->WriteInteger(kPosition, QStringLiteral("Top"), y());
    saveQvxSettings();
    writeOut();
    LimiterSettings allgemein = FLimiter.settings();
    saveHidGeneralSettings(allgemein);
    allgemein.save(*FIni);
    saveRdnetSettings();
    saveEmailSettings();
    writeOut();
    saveDmxSettings();
    writeOut();
    if (ok)
        lblStatus->clear();
    return ok;
}

void TfrmInterfaces::errorMessage(const QString& text)
{
    lblStatus->setText(text);
    lblStatus->setToolTip(text);
    if (OnError)
        OnError(text);
}

void TfrmInterfaces::Timer()
{
    if (FCycle)
        FCycle->tick();
    else
        FLimiter.tick();
    RefreshAnzeige();
}

void TfrmInterfaces::RefreshAnzeige()
{
    hidRefresh();
    refreshLimiterGrid();
    showRdnetLevel();
    showDmxState();
    showLimiterDose();
    if (pnlDosis->isVisible())
        pnlDosis->update();
    checkEmailAlarm();
}

void TfrmInterfaces::showLimiterDose()
{
    const LimiterCycle::DosePanelValue& d = FLimiter.dosePanelValue();
    FDosisHelper->CalcLimiter(d.dose, d.dose100, d.channel);
}

void TfrmInterfaces::refreshLimiterGrid()
{
    // Row 0 too: the time control sets the reference levels without the window.
    for (int row = 0; row < LimiterCycle::RowCount; ++row)
        for (int k = 0; k < 2; ++k) {
            QTableWidgetItem* item = sgLimiter->item(row, k + 1);
            const QString text = FLimiter.zelle(row, k);
            if (item->text() != text)
                item->setText(text);
        }
}

void TfrmInterfaces::fillReferenceLevelRow()
{
    for (int k = 0; k < 2; ++k)
        sgLimiter->item(LimiterCycle::RowBezugspegel, k + 1)
            ->setText(FLimiter.zelle(LimiterCycle::RowBezugspegel, k));
}

void TfrmInterfaces::cmbLimiterStrategieChange(int index)
{
    FLimiter.setStrategieIndex(index);
    pnlDosis->update();
}

void TfrmInterfaces::cmbAnzeigeKanalChange(int index)
{
    FLimiter.setAnzeigeKanal(index);
}

void TfrmInterfaces::btnLimiterBezugspegelClick()
{
    std::array<float, 2> levelValue{FLimiter.bezug(0), FLimiter.bezug(1)};
    if (!TfrmBezugspegel::Execute(levelValue, this, BezugspegelAusfuehren))
        return;
    FLimiter.setReferenceLevel(0, levelValue[0]);
    FLimiter.setReferenceLevel(1, levelValue[1]);
    fillReferenceLevelRow();
}

void TfrmInterfaces::pnlDosisPaint(QPainter& canvas, const QRectF& rect)
{
    // "Gamma" does not steer by the dose: its panel stays empty.
    if (FLimiter.dosePanelEmpty())
        return;
    showLimiterDose();
    FDosisHelper->Paint(canvas, rect);
}

void TfrmInterfaces::TabControl1Change()
{
    if (TabControl1->currentWidget() == tabLimiter)
        FZeitsteuerung->limiterShown();
}

void TfrmInterfaces::btnCloseClick()
{
    close();
}

void TfrmInterfaces::showEvent(QShowEvent* event)
{
    FormShow();
    fitWholeGrid(*sgLimiter); // the style in force now decides the rows' height
    QDialog::showEvent(event);
}

void TfrmInterfaces::done(int r)
{
    FormClose();
    QDialog::done(r);
}
