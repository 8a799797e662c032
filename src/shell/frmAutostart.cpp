/*
 * Builds the auto-start window and keeps its grid and switch in step with an AutostartPlan that is
 * either passed in or owned here. The constructor lays out one grid row per weekday (weekday,
 * start, stop). It routes cell edits into the plan's GridRows and the checkbox into SetEin. Init
 * loads the captions and the plan, then fills the cells, and m_filling stops that fill from
 * echoing back through cellEdited. CheckAutostart asks the plan about the current time, shows the
 * answer and switches through OnScheduledSwitch. Closing saves the plan, flushes the settings file
 * and reports problems through the services.
 */
#include "shell/frmAutostart.h"

#include "localisation/Sprache.h"
#include "platform/Clock.h"
#include "platform/FormatSettings.h"
#include "platform/Formatting.h"
#include "platform/SettingsFile.h"
#include "shell/Captions.h"
#include "shell/Dienste.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// The constructor reads kWeekdays[r] for every one of the AutostartPlan::DaysPerWeek rows, so the
// list must be at least that long.
const QStringList kWeekdays{"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
} // namespace

// m_plan binds to *m_ownPlan, which works only because m_ownPlan is declared before m_plan and is
// therefore already built; when a plan is passed in, no own plan is made.
TfrmAutostart::TfrmAutostart(SettingsFile& settings, TDienste& serviceProvider, QWidget* parent, AutostartPlan* plan)
    : QWidget(parent, Qt::Window), m_settings(settings), m_serviceProvider(serviceProvider),
      m_ownPlan(plan ? nullptr : std::make_unique<AutostartPlan>()), m_plan(plan ? *plan : *m_ownPlan)
{
    setObjectName(QStringLiteral("frmAutostart"));
    setWindowTitle(QStringLiteral("Auto-Start"));

    StringGrid1 = new QTableWidget(AutostartPlan::DaysPerWeek, 3, this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    // The columns' names, for the caption sets (applyWidgetCaptions).
    StringGrid1->setProperty(ColumnNamesProperty,
                             QStringList{"StringColumn1", "StringColumn2", "StringColumn3"});
    StringGrid1->setHorizontalHeaderLabels({QStringLiteral("Wochentag"), QStringLiteral("Start"),
                                            QStringLiteral("Stop")});
    StringGrid1->verticalHeader()->setVisible(false);
    StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (int r = 0; r < AutostartPlan::DaysPerWeek; ++r) {
        auto* tag = new QTableWidgetItem(kWeekdays[r]);
        // Only enabled, so the weekday cells can be neither edited nor selected.
        tag->setFlags(Qt::ItemIsEnabled);
        StringGrid1->setItem(r, 0, tag);
        for (int c = 1; c < 3; ++c) {
            // Every start and stop cell gets an item up front, so fillCellsFromPlan, cellEdited
            // and markCell can use item() without a null check.
            auto* zelle = new QTableWidgetItem;
            zelle->setTextAlignment(Qt::AlignCenter);
            StringGrid1->setItem(r, c, zelle);
        }
    }
    cbAutostart = new QCheckBox(QStringLiteral("Auto-Start"), this);
    cbAutostart->setObjectName(QStringLiteral("cbAutostart"));
    lblUhrzeit = new QLabel(this);
    lblUhrzeit->setObjectName(QStringLiteral("lblUhrzeit"));
    lblNaechsteSchaltzeit = new QLabel(this);
    lblNaechsteSchaltzeit->setObjectName(QStringLiteral("lblNaechsteSchaltzeit"));
    btnClose = new QPushButton(this);
    btnClose->setObjectName(QStringLiteral("btnClose"));

    QFont largeFont = lblUhrzeit->font();
    largeFont.setPointSizeF(largeFont.pointSizeF() * 1.6);
    largeFont.setBold(true);
    lblUhrzeit->setFont(largeFont);
    lblNaechsteSchaltzeit->setFont(largeFont);

    auto* unten = new QHBoxLayout;
    unten->addWidget(cbAutostart);
    unten->addStretch(1);
    unten->addWidget(lblUhrzeit);
    unten->addSpacing(24);
    unten->addWidget(lblNaechsteSchaltzeit);
    unten->addStretch(1);
    unten->addWidget(btnClose);
    auto* l = new QVBoxLayout(this);
    l->addWidget(StringGrid1, 1);
    l->addLayout(unten);
    resize(520, 360);

    // cellChanged also fires for text set from code; fillCellsFromPlan guards against that with
    // m_filling, and markCell guards with a signal blocker.
    connect(StringGrid1, &QTableWidget::cellChanged, this, &TfrmAutostart::cellEdited);
    connect(cbAutostart, &QCheckBox::toggled, this, [this](bool ein) {
        m_plan.SetEin(ein);
        // Turned on at a switching minute, that minute acts at the next check.
        if (!ein)
            lblNaechsteSchaltzeit->clear();
    });
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
}

// The plan must be read before fillCellsFromPlan copies it into the cells; the returned switch
// lets the caller show it at once.
bool TfrmAutostart::Init()
{
    applyAutostartLanguage(Sprache().FSprache());
    m_plan.readFrom(m_settings);
    fillCellsFromPlan();
    return m_plan.Ein();
}

void TfrmAutostart::applyAutostartLanguage(QChar sprache)
{
    applyWidgetCaptions(this, Sprache().Captions(TSprache::CaptionSet::AutostartDialog, sprache));
}

void TfrmAutostart::fillCellsFromPlan()
{
    // Each setText below emits cellChanged; while the flag is set, cellEdited returns before
    // writing the text back into the plan.
    m_filling = true;
    for (int r = 0; r < AutostartPlan::DaysPerWeek; ++r) {
        StringGrid1->item(r, 1)->setText(m_plan.GridRows[size_t(r)].Start);
        StringGrid1->item(r, 2)->setText(m_plan.GridRows[size_t(r)].Stop);
        markCell(r, 1);
        markCell(r, 2);
    }
    m_filling = false;
    // Setting the box from the plan must not run the toggled handler, which would call SetEin
    // again and could clear the next-time label.
    const QSignalBlocker block(cbAutostart);
    cbAutostart->setChecked(m_plan.Ein());
}

void TfrmAutostart::cellEdited(int row, int column)
{
    if (m_filling || row < 0 || row >= AutostartPlan::DaysPerWeek || column < 1 || column > 2)
        return;
    const QString text = StringGrid1->item(row, column)->text();
    AutostartPlan::Zeile& z = m_plan.GridRows[size_t(row)];
    (column == 1 ? z.Start : z.Stop) = text;
    markCell(row, column);
}

void TfrmAutostart::markCell(int row, int column)
{
    QTableWidgetItem* item = StringGrid1->item(row, column);
    const bool invalid = AutostartPlan::isInvalidCell(item->text(), FormatSettings());
    // Changing the brushes and data emits cellChanged, which would re-enter cellEdited and
    // markCell; the blocker stops that loop.
    const QSignalBlocker block(StringGrid1);
    item->setBackground(invalid ? QBrush(QColor(0xff, 0xb0, 0xb0)) : QBrush());
    // The pink ground keeps dark text whatever the style: a dark style's white text would not read on it.
    item->setForeground(invalid ? QBrush(QColor(0x20, 0x20, 0x20)) : QBrush());
    item->setData(Qt::UserRole, invalid);
    item->setToolTip(invalid ? GetText(2403) : QString());
}

void TfrmAutostart::CheckAutostart(bool isMeasuringInstance, bool measuringNow)
{
    // Now() is read once, so the clock label and the switching decisions rest on the same instant.
    const AutostartCheck p = m_plan.CheckAutostart(Now(), isMeasuringInstance, measuringNow, FormatSettings());
    showCheck(p);
    if (!m_plan.Ein() || !p.minuteEvaluated)
        return;
    // Stop is carried out before Start, so when both fall in the same minute the stop runs first
    // and the instance ends up started.
    if (p.Stop && OnScheduledSwitch)
        OnScheduledSwitch(2);
    if (p.Start && OnScheduledSwitch)
        OnScheduledSwitch(1);
}

void TfrmAutostart::showCheck(const AutostartCheck& p)
{
    if (isVisible())
        lblUhrzeit->setText(p.ClockTime);
    if (!m_plan.Ein()) {
        lblNaechsteSchaltzeit->clear();
        return;
    }
    // When no minute was evaluated, the label keeps the next time it showed before.
    if (p.minuteEvaluated)
        lblNaechsteSchaltzeit->setText(p.nextSwitch);
}

void TfrmAutostart::closeEvent(QCloseEvent* event)
{
    // FormClose runs before the base handler accepts the event, so every close saves and reports.
    FormClose();
    QWidget::closeEvent(event);
}

void TfrmAutostart::FormClose()
{
    // Written to disk at once: a crash before the next save of the settings must not lose the schedule.
    m_plan.saveToIni(m_settings);
    QString errorMessage;
    QStringList userMessages;
    // On failure the message is text 2401 followed by the error text.
    if (!m_settings.UpdateFile(&errorMessage))
        userMessages << GetText(2401) + errorMessage;
    const QList<QPair<int, int>> invalid = m_plan.invalidCells(FormatSettings());
    if (!invalid.isEmpty()) {
        QStringList cellList;
        // Each entry reads as the weekday cell's text, the column name and the quoted cell text;
        // for example, an invalid start cell on row 2 holding "x" gives Mi Start "x". The entries
        // are joined with ", " and passed into text 2402.
        for (const auto& [row, column] : invalid) {
            const AutostartPlan::Zeile& z = m_plan.GridRows[size_t(row)];
            cellList << QStringLiteral("%1 %2 \"%3\"")
                          .arg(StringGrid1->item(row, 0)->text(),
                               column == 1 ? QStringLiteral("Start") : QStringLiteral("Stop"),
                               column == 1 ? z.Start : z.Stop);
        }
        userMessages << Format(GetText(2402), {cellList.join(QStringLiteral(", "))});
    }
    // The messages appear one after another, so a failed write together with invalid cells gives
    // two messages.
    for (const QString& m : userMessages)
        m_serviceProvider.Meldung(this, m);
    if (OnClosed)
        OnClosed(m_plan.Ein());
}
