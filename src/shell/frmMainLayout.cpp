// The main window's controls, built with their German captions and object names.

#include "shell/PaintPanel.h"
#include "shell/ViewerTab.h"
#include "shell/frmMain.h"

#include "shell/Templates.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// Names the widget and returns it with its own type, so creating and naming fit in one expression.
// protocolData and the template list find controls by these object names.
template <typename T> T* withName(T* w, const QString& name)
{
    w->setObjectName(name);
    return w;
}

// The button is created without a parent; it gets one when its layout is installed on a tab.
QPushButton* pushButton(const QString& name, const QString& caption)
{
    return withName(new QPushButton(caption), name);
}

QLabel* captionLabel(const QString& name, const QString& caption)
{
    return withName(new QLabel(caption), name);
}

// Memos are editable by default; only the three on the measuring tab are made read-only.
QPlainTextEdit* memo(const QString& name, bool readOnly = false)
{
    auto* m = withName(new QPlainTextEdit, name);
    m->setReadOnly(readOnly);
    return m;
}
} // namespace

// Tab order is fixed: overview 0, measuring 1, protocol 2, minute values 3, half-hour values 4,
// graph 5, viewer 6.
void TfrmMain::lokLayout()
{
    TabControl1 = withName(new QTabWidget(this), QStringLiteral("TabControl1"));
    setCentralWidget(TabControl1);
    TabControl1->addTab(buildOverviewTab(), QStringLiteral("Übersicht"));
    TabControl1->addTab(buildMeasuringTab(), QStringLiteral("Messung"));
    TabControl1->addTab(buildProtocolTab(), QStringLiteral("Protokoll"));
    TabControl1->addTab(buildValueTableTab(QStringLiteral("tabMinutenwerte"), QStringLiteral("pnlMinutenwerte"),
                                    QStringLiteral("sbMinutenwerte"), pnlMinutenwerte, sbMinutenwerte),
                        QStringLiteral("Minutenwerte"));
    // buildValueTableTab stores no tab member, so the page is taken back by index. Index 3 holds
    // only while exactly three tabs are added before it.
    tabMinutenwerte = TabControl1->widget(3);
    TabControl1->addTab(
        buildValueTableTab(QStringLiteral("tabHalbstundenwerte"), QStringLiteral("pnlHalbstundenwerte"),
                    QStringLiteral("sbHalbstundenwerte"), pnlHalbstundenwerte, sbHalbstundenwerte),
        QStringLiteral("Halbstundenwerte"));
    tabHalbstundenwerte = TabControl1->widget(4);
    TabControl1->addTab(buildGraphTab(), QStringLiteral("Grafik"));
    TabControl1->addTab(buildViewerTab(), QStringLiteral("Viewer"));
    // The viewer tab is added but hidden. tabViewer was set by buildViewerTab just above.
    TabControl1->setTabVisible(TabControl1->indexOf(tabViewer), false);

    lblStatus = withName(new QLabel, QStringLiteral("lblStatus"));
    // With stretch 1 the status text takes the free width. The lost-input label is a permanent
    // widget, so it stays at the right and temporary status messages do not cover it.
    statusBar()->addWidget(lblStatus, 1);
    lblEingangStatus = withName(new QLabel, QStringLiteral("lblEingangStatus"));
    lblEingangStatus->setStyleSheet(
        QStringLiteral("QLabel { background: #d00000; color: white; font-weight: bold; padding: 2px 8px; }"));
    // It stays hidden until the lost-input state is shown.
    lblEingangStatus->setVisible(false);
    statusBar()->addPermanentWidget(lblEingangStatus);
}

QWidget* TfrmMain::buildOverviewTab()
{
    // The overview tab holds the VU meter, the two display areas, the logo and the dose panel,
    // under the lost-input banner.
    tabUebersicht = withName(new QWidget, QStringLiteral("tabUebersicht"));
    pnlVuMeter = new PaintPanel(QStringLiteral("pnlVuMeter"));
    pnlAnzeigeOben = new PaintPanel(QStringLiteral("pnlAnzeigeOben"));
    pnlAnzeigeUnten = new PaintPanel(QStringLiteral("pnlAnzeigeUnten"));
    pnlLogo = new PaintPanel(QStringLiteral("pnlLogo"));
    pnlDosis = new PaintPanel(QStringLiteral("pnlDosis"));
    // Repainted every cycle: what lies under them is copied, not painted anew each time.
    for (PaintPanel* p : {pnlVuMeter, pnlAnzeigeOben, pnlAnzeigeUnten, pnlLogo, pnlDosis})
        p->setGroundCopied(true);

    // The splitters nest: the VU meter on top, and below it a left column (upper and lower
    // display) beside a right column (logo and dose).
    splLinks = withName(new QSplitter(Qt::Vertical), QStringLiteral("splLinks"));
    splLinks->addWidget(pnlAnzeigeOben);
    splLinks->addWidget(pnlAnzeigeUnten);
    splRechts = withName(new QSplitter(Qt::Vertical), QStringLiteral("splRechts"));
    splRechts->addWidget(pnlLogo);
    splRechts->addWidget(pnlDosis);
    splLinksRechts = withName(new QSplitter(Qt::Horizontal), QStringLiteral("splLinksRechts"));
    splLinksRechts->addWidget(splLinks);
    splLinksRechts->addWidget(splRechts);
    splUebersicht = withName(new QSplitter(Qt::Vertical), QStringLiteral("splUebersicht"));
    splUebersicht->addWidget(pnlVuMeter);
    splUebersicht->addWidget(splLinksRechts);
    // Stretch goes to index 1, the lower part, so extra height goes to the displays while the VU
    // meter keeps its size.
    splUebersicht->setStretchFactor(1, 1);
    // No splitter child can be dragged down to nothing, so no panel can vanish from the overview.
    for (QSplitter* s : {splLinks, splRechts, splLinksRechts, splUebersicht})
        s->setChildrenCollapsible(false);

    // Above every panel and in their colours' place: a lost input must not pass for a quiet one.
    lblEingangVerloren = withName(new QLabel, QStringLiteral("lblEingangVerloren"));
    lblEingangVerloren->setAlignment(Qt::AlignCenter);
    lblEingangVerloren->setWordWrap(true);
    lblEingangVerloren->setStyleSheet(QStringLiteral(
        "QLabel { background: #d00000; color: white; font-size: 30pt; font-weight: bold; padding: 12px; }"));
    lblEingangVerloren->setVisible(false);

    // With no margins or spacing, the banner and the splitters fill the tab edge to edge.
    auto* l = new QVBoxLayout(tabUebersicht);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(lblEingangVerloren);
    l->addWidget(splUebersicht);
    return tabUebersicht;
}

QWidget* TfrmMain::buildMeasuringTab()
{
    // The measuring tab has a left column for operation and a right column for the calibration,
    // correction and event memos.
    tabMessung = withName(new QWidget, QStringLiteral("tabMessung"));
    auto* g = new QGridLayout(tabMessung);

    lblMessungEinstellungen =
        captionLabel(QStringLiteral("lblMessungEinstellungen"), QStringLiteral("Einstellung:"));
    cmbMessungEinstellungen = withName(new QComboBox, QStringLiteral("cmbMessungEinstellungen"));
    btnMessungEinstellungen =
        pushButton(QStringLiteral("btnMessungEinstellungen"), QStringLiteral("Einstellungen... (F4)"));
    btnKaliKori = pushButton(QStringLiteral("btnKaliKori"),
                        QStringLiteral("Kalibrierungs- und Korrekturwerte ermitteln... (F2)"));
    btnMessungStart = pushButton(QStringLiteral("btnMessungStart"), QStringLiteral("Start"));
    btnMessungStop = pushButton(QStringLiteral("btnMessungStop"), QStringLiteral("Stop"));
    btnMessungPause = pushButton(QStringLiteral("btnMessungPause"), QStringLiteral("Pause"));
    // The "tag" property carries the buttons' codes as btnMessungStartClick takes them: Start 1,
    // Stop 2, Pause 3.
    btnMessungStart->setProperty("tag", 1);
    btnMessungStop->setProperty("tag", 2);
    btnMessungPause->setProperty("tag", 3);
    for (QPushButton* b : {btnMessungStart, btnMessungStop, btnMessungPause}) {
        // All three start disabled, each at least 40 pixels high.
        b->setEnabled(false);
        b->setMinimumHeight(40);
    }
    btnAutostart = pushButton(QStringLiteral("btnAutostart"), QStringLiteral("Auto-Start"));
    btnAutostart->setEnabled(false); // opens the schedule in a measuring instance (updateMeasureButtons)

    lblMessungMesstechniker =
        captionLabel(QStringLiteral("lblMessungMesstechniker"), QStringLiteral("Messtechniker"));
    cmbMesstechniker = withName(new QComboBox, QStringLiteral("cmbMesstechniker"));
    cmbMesstechniker->setEditable(true);
    cmbMesstechniker->setInsertPolicy(QComboBox::NoInsert); // names are added by our own handler
    cmbSprache = withName(new QComboBox, QStringLiteral("cmbSprache"));
    // The order of the items gives index 0 German and index 1 English, which cmbSpracheChange and
    // applyLanguage rely on.
    cmbSprache->addItems({QStringLiteral("Deutsch"), QStringLiteral("English")});

    btnFileOpen = pushButton(QStringLiteral("btnFileOpen"), QStringLiteral("Datei öffnen..."));
    btnFileSaveAs = pushButton(QStringLiteral("btnFileSaveAs"), QStringLiteral("Datei speichern unter..."));
    btnViewerNeu = pushButton(QStringLiteral("btnViewerNeu"), QStringLiteral("Neues Viewer-Fenster"));
    btnServer = pushButton(QStringLiteral("btnServer"), QStringLiteral("Server... (F8)"));
    btnPrint = pushButton(QStringLiteral("btnPrint"), QStringLiteral("Protokoll drucken"));
    btnInterfaces = pushButton(QStringLiteral("btnInterfaces"), QStringLiteral("Interfaces... (F9)"));
    // Enabled once the interfaces window exists (when the window is first shown).
    btnInterfaces->setEnabled(false);

    lblMessungKalibrierung =
        captionLabel(QStringLiteral("lblMessungKalibrierung"), QStringLiteral("Kalibrierung"));
    lblMessungKorrektur =
        captionLabel(QStringLiteral("lblMessungKorrektur"), QStringLiteral("Korrekturwerte"));
    lblMessungEreignisse = captionLabel(QStringLiteral("lblMessungEreignisse"), QStringLiteral("Ereignisse"));
    // All three memos are read-only: they are filled by code (calibration memos, event log), not
    // typed into.
    memMessungKalibrierung = memo(QStringLiteral("memMessungKalibrierung"), true);
    memMessungKorrektur = memo(QStringLiteral("memMessungKorrektur"), true);
    memMessungEreignisse = memo(QStringLiteral("memMessungEreignisse"), true);

    // Left column: operation; right column: the three read-only memos.
    auto* links = new QGridLayout;
    // Each ++r opens the next row. Rows: 0 setup label and combo, 1 setup button, 2 calibration
    // button, 3 Start/Stop/Pause/Auto-Start, 4 technician, 5 language, 6 open and save-as, 7
    // viewer and server, 8 print and interfaces.
    int r = 0;
    links->addWidget(lblMessungEinstellungen, r, 0);
    links->addWidget(cmbMessungEinstellungen, r, 1, 1, 2);
    links->addWidget(btnMessungEinstellungen, ++r, 1, 1, 2);
    links->addWidget(btnKaliKori, ++r, 0, 1, 3);
    auto* ssp = new QHBoxLayout;
    ssp->addWidget(btnMessungStart);
    ssp->addWidget(btnMessungStop);
    ssp->addWidget(btnMessungPause);
    ssp->addWidget(btnAutostart);
    links->addLayout(ssp, ++r, 0, 1, 3);
    links->addWidget(lblMessungMesstechniker, ++r, 0);
    links->addWidget(cmbMesstechniker, r, 1, 1, 2);
    links->addWidget(cmbSprache, ++r, 1, 1, 2);
    links->addWidget(btnFileOpen, ++r, 0);
    links->addWidget(btnFileSaveAs, r, 1);
    links->addWidget(btnViewerNeu, ++r, 0);
    links->addWidget(btnServer, r, 1);
    links->addWidget(btnPrint, ++r, 0);
    links->addWidget(btnInterfaces, r, 1);
    // Row 9 is empty and takes all the stretch, which keeps the controls at the top.
    links->setRowStretch(++r, 1);
    links->setColumnStretch(1, 1);
    links->setColumnStretch(2, 1);

    // Memo stretch is 1, 1 and 2, so the event memo gets half the height the memos share.
    auto* rechts = new QVBoxLayout;
    rechts->addWidget(lblMessungKalibrierung);
    rechts->addWidget(memMessungKalibrierung, 1);
    rechts->addWidget(lblMessungKorrektur);
    rechts->addWidget(memMessungKorrektur, 1);
    rechts->addWidget(lblMessungEreignisse);
    rechts->addWidget(memMessungEreignisse, 2);

    g->addLayout(links, 0, 0);
    g->addLayout(rechts, 0, 1);
    // The operation column and the memo column share the width 2 to 3.
    g->setColumnStretch(0, 2);
    g->setColumnStretch(1, 3);
    return tabMessung;
}

QWidget* TfrmMain::buildProtocolTab()
{
    // The protocol tab has its one-line fields along the top and its memos below in a two-column
    // grid.
    tabProtokoll = withName(new QWidget, QStringLiteral("tabProtokoll"));
    auto* g = new QGridLayout(tabProtokoll);

    edtProtVeranstaltung = withName(new QLineEdit, QStringLiteral("edtProtVeranstaltung"));
    edtProtDatum = withName(new QLineEdit, QStringLiteral("edtProtDatum"));
    edtProtOrt = withName(new QLineEdit, QStringLiteral("edtProtOrt"));
    edtProtMesstechniker = withName(new QLineEdit, QStringLiteral("edtProtMesstechniker"));
    // The technician field is read-only on this tab.
    edtProtMesstechniker->setReadOnly(true);
    memProtVeranstalter = memo(QStringLiteral("memProtVeranstalter"));
    memProtImmissionsort = memo(QStringLiteral("memProtImmissionsort"));
    memProtMessgeraete = memo(QStringLiteral("memProtMessgeraete"));
    memProtVeranstaltungsablauf = memo(QStringLiteral("memProtVeranstaltungsablauf"));
    memProtBemerkungen = memo(QStringLiteral("memProtBemerkungen"));
    memProtBeschallungsanlage = memo(QStringLiteral("memProtBeschallungsanlage"));
    memProtBedienpersonal = memo(QStringLiteral("memProtBedienpersonal"));

    // One-line fields across the top, then the memos in two columns.
    const QList<QPair<QString, QPair<QString, QWidget*>>> oben{
        {QStringLiteral("lblProtVeranstaltung"), {QStringLiteral("Veranstaltung"), edtProtVeranstaltung}},
        {QStringLiteral("lblProtDatum"), {QStringLiteral("Datum"), edtProtDatum}},
        {QStringLiteral("lblProtOrt"), {QStringLiteral("Ort"), edtProtOrt}},
        {QStringLiteral("lblProtMesstechniker"), {QStringLiteral("Messtechniker"), edtProtMesstechniker}},
    };
    // Labels go in row 0 and their fields in row 1, columns 0 to 3.
    int col = 0;
    for (const auto& [name, inhalt] : oben) {
        g->addWidget(captionLabel(name, inhalt.first), 0, col);
        g->addWidget(inhalt.second, 1, col);
        ++col;
    }
    const QList<QPair<QString, QPair<QString, QWidget*>>> memos{
        {QStringLiteral("lblProtVeranstalter"), {QStringLiteral("Veranstalter"), memProtVeranstalter}},
        {QStringLiteral("lblProtImmissionsort"),
         {QStringLiteral("Immissionsorte und Messpunkt"), memProtImmissionsort}},
        {QStringLiteral("lblProtBeschallungsanlage"),
         {QStringLiteral("Begründung Wahl der Immissionsorte"), memProtBeschallungsanlage}},
        {QStringLiteral("lblProtMessgeraete"), {QStringLiteral("Messgeräte"), memProtMessgeraete}},
        {QStringLiteral("lblProtBedienpersonal"), {QStringLiteral("Bedienpersonal"), memProtBedienpersonal}},
        {QStringLiteral("lblProtVeranstaltungsablauf"),
         {QStringLiteral("Veranstaltungsablauf"), memProtVeranstaltungsablauf}},
        {QStringLiteral("lblProtBemerkungen"),
         {QStringLiteral("Bemerkungen fürs Protokoll"), memProtBemerkungen}},
    };
    int i = 0;
    for (const auto& [name, inhalt] : memos) {
        // Two memos per label/memo row pair, each spanning two columns. For example i=0 gives row
        // 2 column 0, i=1 row 2 column 2, and i=6 row 8 column 0, alone on its row.
        const int row = 2 + (i / 2) * 2;
        const int c = (i % 2) * 2;
        g->addWidget(captionLabel(name, inhalt.first), row, c, 1, 2);
        g->addWidget(inhalt.second, row + 1, c, 1, 2);
        // Only the memo rows stretch, so the label rows keep their natural height.
        g->setRowStretch(row + 1, 1);
        ++i;
    }

    // In the templates' loading order; each field's control and template name from the protocol table.
    m_templateFields.clear();
    // The order follows Templates::Namen, not the field table. A name that no field carries adds
    // nothing. A name carried by several fields adds each of them. A control name that does not
    // resolve adds a null widget.
    for (const QString& name : Templates::Namen())
        for (const ProtocolFieldInfo& info : ProtocolFields)
            if (info.templateName && name == QLatin1String(info.templateName))
                m_templateFields.append(
                    {tabProtokoll->findChild<QWidget*>(QString::fromLatin1(info.control)), name});
    return tabProtokoll;
}

QWidget* TfrmMain::buildValueTableTab(const QString& tabName, const QString& pnlName, const QString& sbName,
                               PaintPanel*& panel, QScrollBar*& sb)
{
    // The panel and its scroll bar are handed back through the reference parameters into the
    // caller's members, so the two value-table tabs share this builder.
    auto* tab = withName(new QWidget, tabName);
    panel = new PaintPanel(pnlName);
    sb = withName(new QScrollBar(Qt::Vertical), sbName);
    auto* l = new QHBoxLayout(tab);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(panel, 1);
    l->addWidget(sb);
    return tab;
}

QWidget* TfrmMain::buildGraphTab()
{
    tabGrafik = withName(new QWidget, QStringLiteral("tabGrafik"));
    pnlGrafik = new PaintPanel(QStringLiteral("pnlGrafik"));
    cbGrafikLeq = withName(new QCheckBox(QStringLiteral("Leq")), QStringLiteral("cbGrafikLeq"));
    cbGrafikPeak = withName(new QCheckBox(QStringLiteral("Peak")), QStringLiteral("cbGrafikPeak"));
    // Both curves are shown at first.
    cbGrafikLeq->setChecked(true);
    cbGrafikPeak->setChecked(true);
    // The printed graph shows the measured span unless the whole day is asked for here.
    cbGrafikGanzerTag = withName(new QCheckBox(QStringLiteral("Ganzer Tag im Protokoll")),
                                 QStringLiteral("cbGrafikGanzerTag"));
    // The check boxes run along the top and the graph panel takes the remaining height.
    auto* l = new QVBoxLayout(tabGrafik);
    l->setContentsMargins(0, 0, 0, 0);
    auto* oben = new QHBoxLayout;
    oben->addWidget(cbGrafikLeq);
    oben->addWidget(cbGrafikPeak);
    oben->addStretch(1);
    oben->addWidget(cbGrafikGanzerTag);
    l->addLayout(oben);
    l->addWidget(pnlGrafik, 1);
    return tabGrafik;
}

QWidget* TfrmMain::buildViewerTab()
{
    // The viewer tab is built on the session's documents and its viewer connection. FViewerTab and
    // tabViewer point to the same page.
    FViewerTab = withName(new TViewerTab(FDok, m_viewerConnection), QStringLiteral("tabViewer"));
    tabViewer = FViewerTab;
    return tabViewer;
}
