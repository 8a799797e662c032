/*
 * Builds and runs the level engine's dialog. buildUi lays out the four tabs once. The constructor
 * registers the dialog as the engine's display and adds a language listener; the destructor and
 * the destroyed signal remove both again. showEngineValues copies both channels' momentary, window
 * and block values from the engine into sgWerte, formats each row by rowFormat, and writes only
 * through setCell, whose m_cellText cache skips unchanged texts. StatusGeaendert and
 * correctedChanged are the engine's callbacks: they gate the calibration and correction buttons by
 * the hardware state and refresh row "K".
 */
#include "shell/frmKX6.h"

#include "calibration/KaliKori.h"
#include "core/MwTag.h"
#include "core/ValueDocuments.h"
#include "interfaces/CaptionPairs.h"
#include "localisation/Sprache.h"
#include "localisation/WindowTexts.h"
#include "platform/Formatting.h"
#include "session/MeasuringCycle.h"

#include <QFont>
#include <QGridLayout>
#include <QPointer>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>

namespace {

// Row titles of the value grid; rows 2 and 4 stay empty.
const char* const RowTitles[KX6RowCount] = {"LF (rel. FS)",
                                                  "Lpeak (rel. FS)",
                                                  "",
                                                  "K",
                                                  "",
                                                  "FS",
                                                  "LF",
                                                  "LS",
                                                  "Lpeak",
                                                  "Lpeak 60s",
                                                  "Lpeak 30min",
                                                  "Leq 5",
                                                  "Leq 10",
                                                  "Leq 30",
                                                  "Leq 60",
                                                  "Leq 5 min",
                                                  "Leq 10 min",
                                                  "Leq 30 min",
                                                  "Leq 30 Block",
                                                  "Leq 30 Start",
                                                  "Leq 120 Block"};

// Rows 0 … 10 show hundredths except "LS"; "LS" and the window and block rows show tenths.
QString rowFormat(KX6Row textRow)
{
    // For example, zLpeak (8) gets "0.00", zLS (7) gets "0.0", and zLeq5 (11) gets "0.0" because
    // it is past zLpeak30min.
    return textRow <= zLpeak30min && textRow != zLS ? QStringLiteral("0.00") : QStringLiteral("0.0");
}

} // namespace

QString TfrmKX6::soundCardTextShown(const QString& text)
{
    const TSprache& sprache = Sprache();
    // In German the text is already in the wanted language and is returned unchanged.
    if (!sprache.IsEnglish())
        return text;
    QString shown = text;
    // Each German wording of texts 1706, 1707 and 1708 is replaced by its English wording wherever
    // it occurs verbatim; any other part of the text stays as it is.
    for (int id : {1706, 1707, 1708})
        shown.replace(sprache.GetText(id, QLatin1Char('D')), sprache.GetText(id, QLatin1Char('E')));
    return shown;
}

namespace {

// Sets the object name and hands the same widget back, so creating and naming fit in one
// assignment.
template <class T> T* withName(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

TfrmKX6::TfrmKX6(MeasuringCycle& cycle, QWidget* parent)
    : QDialog(parent), m_cycle(cycle), m_engine(&cycle.engine())
{
    setObjectName(QStringLiteral("frmKX6"));
    // FormCreate: the page, the grid captions, the sound card's message.
    buildUi();
    setGridQuiet(true); // until it is first shown
    // From here on the engine calls StatusGeaendert and correctedChanged on this dialog; the
    // destructor removes it again.
    m_engine->setEngineDisplay(this);
    // The engine's state may have been set before this display was attached, so the buttons are
    // gated once by hand.
    StatusGeaendert(m_engine->Status());
    tcKX6->setCurrentIndex(0);
    if (!cycle.soundCardText().isEmpty())
        memInitialisierung->appendPlainText(soundCardTextShown(cycle.soundCardText()));
    // With the memo as context object, the connection ends when the memo is destroyed.
    connect(&cycle, &MeasuringCycle::cycleFailed, memInitialisierung, &QPlainTextEdit::appendPlainText);
    connectCalibrationButtons();
    // The fixed captions follow the language; a caption a run sets (the countdown) is in no pair.
    applyLanguage(Sprache().FSprache());
    // The QPointer turns a call that arrives after the dialog is gone into a no-op; the returned
    // id is kept for removal.
    const int listener = Sprache().AddListener([self = QPointer<TfrmKX6>(this)](QChar language) {
        if (self)
            self->applyLanguage(language);
    });
    // This connection has no context object, so it still runs while the dialog is being destroyed
    // and removes the listener there.
    connect(this, &QObject::destroyed, [listener] { Sprache().RemoveListener(listener); });
}

TfrmKX6::~TfrmKX6()
{
    // The calibration is unbound first, and the engine's display pointer is then cleared, so the
    // engine no longer holds a pointer to the dialog being destroyed.
    bindCalibration(nullptr, nullptr);
    m_engine->setEngineDisplay(nullptr);
}

void TfrmKX6::applyLanguage(QChar language)
{
    applyCaptionPairs(*this, EngineDialogTexts(), language);
    const TSprache& sprache = Sprache();
    lblErwarteteSoundkarte->setText(sprache.GetText(1534, language));
    // The request text is only re-translated while the label is visible; a hidden label stays
    // hidden and empty.
    if (!lblKontrollkalibrierung->isHidden())
        lblKontrollkalibrierung->setText(sprache.GetText(1506, language));
    // The tooltip is non-empty only while the status is hsMessung (see StatusGeaendert), so an
    // empty tooltip stays empty.
    if (!btnKaliStart->toolTip().isEmpty())
        btnKaliStart->setToolTip(sprache.GetText(1503, language));
    if (m_kaliKori)
        lblKorrektur->setText(m_kaliKori->correctionLabelText());
}

void TfrmKX6::Timer1Timer()
{
    m_cycle.tick();
}

// Counted in 100 ms ticks; for example, rb1m gives 60 s / 100 ms = 600. rb15s and the case where
// no button is checked both give 150.
int TfrmKX6::correctionDuration() const
{
    if (rb5s->isChecked())
        return 50;
    if (rb1m->isChecked())
        return 600;
    if (rb2m->isChecked())
        return 1200;
    return 150;
}

void TfrmKX6::showEngineValues()
{
    const KX6Engine& engine = *m_engine;
    // Read once, so both channels are judged by the same answer.
    const bool present = engine.samplesPresent();
    for (int i = 0; i < 2; ++i) {
        const TMomentanwerte& mw = engine.Momentanwerte(i);
        // FS, Lpeak 60s and Lpeak 30min are written whether or not samples were present.
        showValue(zFS, i, mw.FS);
        showValue(zLpeak60s, i, mw.PeakMax);
        showValue(zLpeak30min, i, mw.PeakHS);
        if (present) {
            showValue(zLFrelFS, i, mw.FastRelFS);
            showValue(zLpeakRelFS, i, mw.PeakRelFS);
            showValue(zLF, i, mw.Fast);
            showValue(zLpeak, i, mw.Peak);
        } else {
            // LS is cleared here too because, without samples, it is not written further down.
            for (KX6Row textRow : {zLFrelFS, zLpeakRelFS, zLF, zLS, zLpeak})
                showValueAbsent(textRow, i);
        }
        // The sliding windows and block values run on the day record's ring.
        if (engine.AlleWerte() == nullptr)
            continue;
        // With samples but no day record, LS is not written and the cell keeps its last text
        // (empty before the first write).
        if (present)
            showValue(zLS, i, mw.Slow);
        const TMittelwerte& w = engine.Mittelwerte(i);
        // Pairs each window row with its channel value, so one loop writes them all.
        const std::pair<KX6Row, float> windows[] = {{zLeq5, w.Leq5},       {zLeq10, w.Leq10},
                                                    {zLeq30, w.Leq30},     {zLeq60, w.Leq60},
                                                    {zLeq5Min, w.Leq5Min}, {zLeq10Min, w.Leq10Min},
                                                    {zLeq30Min, w.Leq30Min}};
        for (const auto& [textRow, levelValue] : windows)
            showValue(textRow, i, levelValue);
        const TDosiswerte& d = engine.Dosiswerte(i);
        showValue(zLeq30Block, i, d.Leq30Block);
        showValue(zLeq30Start, i, d.Leq30BlockStart);
        showValue(zLeq120Block, i, d.Leq120Block);
    }
}

void TfrmKX6::showValue(KX6Row textRow, int channelIndex, float currentValue)
{
    // Out-of-range rows or channels are ignored; 0 is column "A" and 1 is column "C".
    if (textRow < 0 || textRow >= KX6RowCount || channelIndex < 0 || channelIndex > 1)
        return;
    setCell(textRow, channelIndex, FormatFloat(rowFormat(textRow), currentValue));
}

void TfrmKX6::showValueAbsent(KX6Row textRow, int channelIndex)
{
    if (textRow < 0 || textRow >= KX6RowCount || channelIndex < 0 || channelIndex > 1)
        return;
    setCell(textRow, channelIndex, QStringLiteral("-"));
}

void TfrmKX6::setCell(KX6Row textRow, int channelIndex, const QString& text)
{
    // The grid has 21 × 2 = 42 cells, rewritten after every cycle. Comparing against the cache
    // avoids a setText and its itemChanged for each unchanged one. The cache starts empty, so the
    // first non-empty text always goes through.
    QString& shown = m_cellText[textRow][channelIndex];
    if (shown == text)
        return;
    shown = text;
    sgWerte->item(textRow, channelIndex)->setText(text);
}

void TfrmKX6::setGridQuiet(bool quiet)
{
    // With the model's signals blocked, the view hears of no change. When the signals come back,
    // one viewport update repaints the whole grid so it catches up.
    sgWerte->model()->blockSignals(quiet);
    if (!quiet)
        sgWerte->viewport()->update();
}

void TfrmKX6::StatusGeaendert(THardwareStatus status)
{
    const bool pause = status == hsPause;
    // Calibration start and history query are possible only in hsPause.
    btnKaliStart->setEnabled(pause);
    // A disabled button says why where the operator points at it.
    btnKaliStart->setToolTip(status == hsMessung ? GetText(1503) : QString());
    btnKaliAbfrage->setEnabled(pause);
    // The correction measurements also need that no correction is applied yet.
    const bool kori = pause && !m_engine->Korrigiert();
    btnKoriMIA->setEnabled(kori);
    btnKoriMIC->setEnabled(kori);
    btnKoriEI->setEnabled(kori);
    if (m_kaliKori)
        m_kaliKori->StatusGeaendert(status);
}

void TfrmKX6::correctedChanged(bool)
{
    // The offsets the engine has just fetched. The buttons follow at the next SetStatus, as the callers
    // of SetKorrigiert do.
    for (int i = 0; i < 2; ++i)
        showValue(zK, i, m_engine->Momentanwerte(i).k);
}

// ------------------------------------------------------------------------------------------------------
// Layout

void TfrmKX6::buildUi()
{
    setWindowTitle(QStringLiteral("KX6"));
    auto* haupt = new QVBoxLayout(this);
    tcKX6 = withName(new QTabWidget(this), "tcKX6");
    // The engine's value page is tab 0, which the constructor selects.
    tcKX6->addTab(kx6Page(), QStringLiteral("KX5 / KX6"));
    tcKX6->addTab(buildCalibrationPage(), QStringLiteral("Kalibrieren"));
    tcKX6->addTab(buildCorrectionPage(), QStringLiteral("Korrekturwerte"));
    tcKX6->addTab(historyPage(), QStringLiteral("Korrekturwerte Historie"));
    haupt->addWidget(tcKX6, 1);

    auto* unten = new QHBoxLayout;
    unten->addStretch(1);
    btnDialogSchliessen =
        withName(new QPushButton(QStringLiteral("Dialog schließen"), this), "btnDialogSchliessen");
    // accept goes through the overridden done, so a running calibration is handled before the
    // dialog closes.
    connect(btnDialogSchliessen, &QPushButton::clicked, this, &QDialog::accept);
    unten->addWidget(btnDialogSchliessen);
    haupt->addLayout(unten);
    resize(760, 620);
}

QWidget* TfrmKX6::kx6Page()
{
    auto* pageItem = new QWidget;
    auto* layout = new QHBoxLayout(pageItem);

    // Every cell gets an item that is enabled only (neither editable nor selectable), so setCell
    // can call item() without a null check.
    sgWerte = withName(new QTableWidget(KX6RowCount, 2, pageItem), "sgWerte");
    sgWerte->setHorizontalHeaderLabels({QStringLiteral("A"), QStringLiteral("C")});
    QStringList titel;
    // RowTitles is declared with KX6RowCount entries, which matches the grid's row count.
    for (const char* t : RowTitles)
        titel << QString::fromLatin1(t);
    sgWerte->setVerticalHeaderLabels(titel);
    for (int r = 0; r < KX6RowCount; ++r)
        for (int c = 0; c < 2; ++c) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            item->setFlags(Qt::ItemIsEnabled);
            sgWerte->setItem(r, c, item);
        }
    sgWerte->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A fixed 20-pixel row height keeps all 21 rows compact.
    sgWerte->verticalHeader()->setDefaultSectionSize(20);
    layout->addWidget(sgWerte, 1);

    auto* rechts = new QVBoxLayout;
    memInitialisierung = withName(new QPlainTextEdit(pageItem), "memInitialisierung");
    memInitialisierung->setReadOnly(true);
    rechts->addWidget(memInitialisierung, 1);
    lblErwarteteSoundkarte = withName(new QLabel(pageItem), "lblErwarteteSoundkarte");
    lblErwarteteSoundkarte->setWordWrap(true);
    rechts->addWidget(lblErwarteteSoundkarte);
    layout->addLayout(rechts, 1);
    return pageItem;
}

QWidget* TfrmKX6::buildCalibrationPage()
{
    auto* pageItem = new QWidget;
    auto* layout = new QVBoxLayout(pageItem);
    lblKontrollkalibrierung = withName(new QLabel(pageItem), "lblKontrollkalibrierung");
    lblKontrollkalibrierung->setWordWrap(true);
    QFont bold = lblKontrollkalibrierung->font();
    bold.setBold(true);
    lblKontrollkalibrierung->setFont(bold);
    // The label stays hidden until askForCheckCalibration shows it; applyLanguage checks isHidden
    // before setting its text.
    lblKontrollkalibrierung->hide();
    layout->addWidget(lblKontrollkalibrierung);
    auto* buttonRow = new QHBoxLayout;
    btnKaliStart = withName(new QPushButton(QStringLiteral("Kalibrierung starten"), pageItem), "btnKaliStart");
    btnKaliAbfrage =
        withName(new QPushButton(QStringLiteral("Kalibrierungshistorie laden"), pageItem), "btnKaliAbfrage");
    // The run's progress ("3,4 s von 6") takes the caption's place without the row jumping.
    btnKaliStart->setMinimumWidth(btnKaliStart->sizeHint().width());
    buttonRow->addWidget(btnKaliStart);
    buttonRow->addWidget(btnKaliAbfrage);
    buttonRow->addStretch(1);
    layout->addLayout(buttonRow);
    lblKalibrierungsergebnisse =
        withName(new QLabel(QStringLiteral("Kalibrierungsergebnisse"), pageItem), "lblKalibrierungsergebnisse");
    layout->addWidget(lblKalibrierungsergebnisse);
    memKalibrierungsergebnisse = withName(new QPlainTextEdit(pageItem), "memKalibrierungsergebnisse");
    memKalibrierungsergebnisse->setReadOnly(true);
    layout->addWidget(memKalibrierungsergebnisse, 1);
    return pageItem;
}

QWidget* TfrmKX6::buildCorrectionPage()
{
    auto* pageItem = new QWidget;
    auto* layout = new QVBoxLayout(pageItem);

    auto* oben = new QHBoxLayout;
    auto* measurementSet = new QVBoxLayout;
    btnKoriMIA = withName(new QPushButton(QStringLiteral("Messung am maßgeblichen Immissionsort MIA"), pageItem),
                         "btnKoriMIA");
    btnKoriMIC = withName(new QPushButton(QStringLiteral("Messung am MIC"), pageItem), "btnKoriMIC");
    btnKoriEI = withName(new QPushButton(QStringLiteral("Messung am Mikrofonort EI"), pageItem), "btnKoriEI");
    measurementSet->addWidget(btnKoriMIA);
    measurementSet->addWidget(btnKoriMIC);
    measurementSet->addWidget(btnKoriEI);
    oben->addLayout(measurementSet, 1);

    grpDauer = withName(new QGroupBox(QStringLiteral(" Dauer: "), pageItem), "grpDauer");
    auto* duration = new QVBoxLayout(grpDauer);
    rb5s = withName(new QRadioButton(QStringLiteral("5 sec"), grpDauer), "rb5s");
    rb15s = withName(new QRadioButton(QStringLiteral("15 sec"), grpDauer), "rb15s");
    rb1m = withName(new QRadioButton(QStringLiteral("1 min"), grpDauer), "rb1m");
    rb2m = withName(new QRadioButton(QStringLiteral("2 min"), grpDauer), "rb2m");
    for (QRadioButton* rb : {rb5s, rb15s, rb1m, rb2m})
        duration->addWidget(rb);
    // Checked by default; it gives the same 150 ticks as correctionDuration's fallback.
    rb15s->setChecked(true);
    oben->addWidget(grpDauer);
    layout->addLayout(oben);

    auto* valueSet = new QHBoxLayout;
    btnKoriAbfrage =
        withName(new QPushButton(QStringLiteral("Korrekturwerte anwenden"), pageItem), "btnKoriAbfrage");
    btnKoriClear = withName(new QPushButton(QStringLiteral("Korrekturwerte löschen"), pageItem), "btnKoriClear");
    btnKoriLaden = withName(new QPushButton(QStringLiteral("Korrekturwerte laden"), pageItem), "btnKoriLaden");
    // These start disabled until the calibration object enables them through enableCorrectionApply
    // and enableCorrectionClear.
    btnKoriAbfrage->setEnabled(false);
    btnKoriClear->setEnabled(false);
    valueSet->addWidget(btnKoriAbfrage);
    valueSet->addWidget(btnKoriClear);
    valueSet->addWidget(btnKoriLaden);
    valueSet->addStretch(1);
    layout->addLayout(valueSet);

    lblKorrektur = withName(new QLabel(pageItem), "lblKorrektur");
    layout->addWidget(lblKorrektur);

    // Column 0 holds the fixed titles; setCorrectionCell fills the Ref, Mic and Diff columns.
    sgKorrektur = withName(new QTableWidget(4, 4, pageItem), "sgKorrektur");
    sgKorrektur->setHorizontalHeaderLabels(
        {QString(), QStringLiteral("Ref"), QStringLiteral("Mic"), QStringLiteral("Diff")});
    sgKorrektur->verticalHeader()->setVisible(false);
    const char* titel[4] = {"Leq A", "Leq C", "Lpeak A", "Lpeak C"};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            auto* item = new QTableWidgetItem(c == 0 ? QString::fromLatin1(titel[r]) : QString());
            item->setFlags(Qt::ItemIsEnabled);
            sgKorrektur->setItem(r, c, item);
        }
    sgKorrektur->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A cell holds "(M: 117,01 D: 0,00)": the value columns share the width instead of wrapping.
    sgKorrektur->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The title column is sized to its text, and only the value columns stretch.
    sgKorrektur->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    layout->addWidget(sgKorrektur, 1);
    return pageItem;
}

QWidget* TfrmKX6::historyPage()
{
    auto* pageItem = new QWidget;
    auto* layout = new QVBoxLayout(pageItem);
    memKorrekturwerte = withName(new QPlainTextEdit(pageItem), "memKorrekturwerte");
    memKorrekturwerte->setReadOnly(true);
    layout->addWidget(memKorrekturwerte);
    return pageItem;
}
