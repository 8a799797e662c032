// The graph tab's gestures and the protocol print.

#include "shell/frmMain.h"

#include "files/Dateiverwaltung.h"
#include "files/ProtocolModel.h"
#include "session/MeasuringSession.h"

#include "displays/GrafikHelper.h"
#include "localisation/Sprache.h"
#include "platform/Formatting.h"
#include "platform/SettingsFile.h"
#include "printing/PrintHelper.h"
#include "shell/Dienste.h"
#include "shell/PaintPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <cmath>

namespace {
const QString kPdfFilter = QStringLiteral("PDF-Dateien *.pdf|*.pdf|Alle Dateien *.*|*.*");
}

void TfrmMain::connectGraph()
{
    FGrafikHelper = std::make_unique<TGrafikHelper>();
    FGrafikHelper->Init(pnlGrafik, &FWerte, &FDok.FIniInfo);
    pnlGrafik->OnPaint = [this](QPainter& p, const QRectF& r) {
        FGrafikHelper->Paint(p, r, cbGrafikLeq->isChecked(), cbGrafikPeak->isChecked());
    };
    pnlGrafik->OnResize = [this] { FGrafikHelper->Resize(); };
    pnlGrafik->OnDoubleClick = [this] {
        FGrafikHelper->showWholeDay();
        pnlGrafik->update();
    };
    pnlGrafik->OnLongTap = [this](const QPointF& pos) {
        m_graphLongTap = true;
        FGrafikHelper->longTap(pos.x());
        pnlGrafik->update();
    };
    pnlGrafik->OnMousePress = [this](QMouseEvent* e) {
        if (e->button() != Qt::LeftButton)
            return;
        FGrafikMouseDownX = int(std::lround(e->position().x()));
        m_graphLongTap = false;
    };
    // Released in the top third: zoom; middle: range; bottom: shift.
    pnlGrafik->OnMouseRelease = [this](QMouseEvent* e) {
        if (e->button() != Qt::LeftButton)
            return;
        if (m_graphLongTap) {
            m_graphLongTap = false;
            return;
        }
        FGrafikHelper->handleMouseRelease(FGrafikMouseDownX, e->position().x(), e->position().y(),
                                     pnlGrafik->height());
        pnlGrafik->update();
    };
    // The tab opens on the measured span of the day: a whole day of mostly empty columns shows nothing.
    connect(TabControl1, &QTabWidget::currentChanged, pnlGrafik, [this](int index) {
        if (TabControl1->widget(index) != tabGrafik)
            return;
        FGrafikHelper->showMeasuredSpan();
        FGrafikHelper->SetRangeMinMax(0, 0);
        pnlGrafik->update();
    });
    connect(cbGrafikLeq, &QCheckBox::toggled, pnlGrafik, [this] { pnlGrafik->update(); });
    connect(cbGrafikPeak, &QCheckBox::toggled, pnlGrafik, [this] { pnlGrafik->update(); });
}

ProtocolData TfrmMain::protocolData() const
{
    auto caption = [this](const QString& name) {
        const QLabel* l = findChild<QLabel*>(name);
        return l ? l->text() : QString();
    };
    const ProtocolModel& model = m_session.protocol();
    // A field's section: the caption of its label ("lbl" + the control's name after its prefix) and its text.
    auto feld = [&](ProtocolField field) {
        const QString control = QString::fromLatin1(FieldInfo(field).control);
        return ProtocolData::PrintSection{caption(QStringLiteral("lbl") + control.mid(3)),
                                           model.text(field)};
    };
    ProtocolData d;
    d.eventTitle = feld(ProtocolField::Veranstaltung).Titel;
    d.Veranstaltung = model.text(ProtocolField::Veranstaltung);
    d.Datum = model.text(ProtocolField::Datum);
    d.Ort = model.text(ProtocolField::Ort);
    d.Veranstalter = feld(ProtocolField::Veranstalter);
    d.Ablauf = feld(ProtocolField::Veranstaltungsablauf);
    d.Bedienpersonal = feld(ProtocolField::Bedienpersonal);
    d.Immissionsort = feld(ProtocolField::Immissionsort);
    d.Beschallungsanlage = feld(ProtocolField::Beschallungsanlage);
    d.Messtechniker = feld(ProtocolField::Messtechniker);
    d.Messgeraete = feld(ProtocolField::Messgeraete);
    d.Kalibrierung = {lblMessungKalibrierung->text(), memMessungKalibrierung->toPlainText()};
    d.Korrektur = {lblMessungKorrektur->text(), memMessungKorrektur->toPlainText()};
    d.Ereignisse = {lblMessungEreignisse->text(), model.events()};
    d.Bemerkungen = feld(ProtocolField::Bemerkungen);
    d.PrintHinweis = m_session.PrintHinweis();
    d.Info = FDok.FIniInfo.GetAsString();
    d.Tageswerte = FWerte;
    d.Einstellungen = FMyIni ? &*FMyIni : nullptr;
    d.SetupIndex = std::max(0, cmbMessungEinstellungen->currentIndex());
    d.Logo = QImage(Sprache().IsEnglish() ? QStringLiteral(":/logos/en/imgProt.png")
                                          : QStringLiteral(":/logos/de/imgProt.png"));
    d.Tagesdatei = currentDayFile();
    d.graphWholeDay = cbGrafikGanzerTag->isChecked();
    return d;
}

QString TfrmMain::currentDayFile() const
{
    // An opened measurement file is the day file; a measuring instance's is the one it last saved; a
    // viewer and an imported log have none.
    if (FIsOpenFile)
        return FIsXl2Import ? QString() : FStart.Pfad;
    if (const TDateiverwaltung* store = m_session.fileStore()) {
        if (!store->currentDayFile().isEmpty())
            return store->currentDayFile();
        // Before the first minute's save: the running day's file the start-up continued, if there is one.
        const QString heute = store->GetDateiname();
        return QFileInfo::exists(heute) ? heute : QString();
    }
    return {};
}

void TfrmMain::btnPrintClick()
{
    if (!btnPrint->isEnabled())
        return;
    const QString dataFile = m_services->saveFileDialog(this, kPdfFilter, QStringLiteral("pdf"));
    if (dataFile.isEmpty())
        return;
    // The dialog does not ask (the file store asks its own question): an existing PDF is replaced only
    // after text 1402.
    if (QFileInfo::exists(dataFile) && !m_services->FrageJaNein(this, Format(GetText(1402), {dataFile})))
        return;
    if (FIsXl2Import)
        m_session.protocol().setText(ProtocolField::Messtechniker, cmbMesstechniker->currentText());
    const PrintResult e = TPrintHelper::ProtokollDrucken(dataFile, protocolData());
    if (!e.Ok) {
        // Nothing is opened: an earlier file of that name would be shown as if it were this protocol.
        m_services->Meldung(this, Format(GetText(1907), {dataFile, e.Fehler}));
        return;
    }
    if (!m_services->openDocument(dataFile))
        m_services->Meldung(this, Format(GetText(1908), {dataFile}));
}
