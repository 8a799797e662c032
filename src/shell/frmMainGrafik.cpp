// The graph tab's gestures and the protocol print.

#include "shell/frmMain.h"

#include "displays/GrafikHelper.h"
#include "localisation/Sprache.h"
#include "platform/Formatting.h"
#include "platform/SettingsFile.h"
#include "printing/PrintHelper.h"
#include "shell/Dienste.h"
#include "shell/PaintPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cmath>

namespace {
const QString kPdfFilter = QStringLiteral("PDF-Dateien *.pdf|*.pdf|Alle Dateien *.*|*.*");
}

void TfrmMain::grafikVerbinden()
{
    FGrafikHelper = std::make_unique<TGrafikHelper>();
    FGrafikHelper->Init(pnlGrafik, &FWerte, &FDok.FIniInfo);
    pnlGrafik->OnPaint = [this](QPainter& p, const QRectF& r) {
        FGrafikHelper->Paint(p, r, cbGrafikLeq->isChecked(), cbGrafikPeak->isChecked());
    };
    pnlGrafik->OnResize = [this] { FGrafikHelper->Resize(); };
    pnlGrafik->OnDoubleClick = [this] {
        FGrafikHelper->GanzerTag();
        pnlGrafik->update();
    };
    pnlGrafik->OnLongTap = [this](const QPointF& pos) {
        FGrafikLangerTap = true;
        FGrafikHelper->LangerTap(pos.x());
        pnlGrafik->update();
    };
    pnlGrafik->OnMousePress = [this](QMouseEvent* e) {
        if (e->button() != Qt::LeftButton)
            return;
        FGrafikMouseDownX = int(std::lround(e->position().x()));
        FGrafikLangerTap = false;
    };
    // Released in the top third: zoom; middle: range; bottom: shift.
    pnlGrafik->OnMouseRelease = [this](QMouseEvent* e) {
        if (e->button() != Qt::LeftButton)
            return;
        if (FGrafikLangerTap) {
            FGrafikLangerTap = false;
            return;
        }
        FGrafikHelper->MausLoslassen(FGrafikMouseDownX, e->position().x(), e->position().y(),
                                     pnlGrafik->height());
        pnlGrafik->update();
    };
    connect(cbGrafikLeq, &QCheckBox::toggled, pnlGrafik, [this] { pnlGrafik->update(); });
    connect(cbGrafikPeak, &QCheckBox::toggled, pnlGrafik, [this] { pnlGrafik->update(); });
}

TProtokollDaten TfrmMain::ProtokollDaten() const
{
    auto caption = [this](const char* name) {
        const QLabel* l = findChild<QLabel*>(QString::fromLatin1(name));
        return l ? l->text() : QString();
    };
    auto memo = [&](const char* label, ProtocolMemo m) {
        return TProtokollDaten::TAbschnitt{caption(label), protMemo(m)};
    };
    TProtokollDaten d;
    d.TitelVeranstaltung = caption("lblProtVeranstaltung");
    d.Veranstaltung = protVeranstaltung();
    d.Datum = protDatum();
    d.Ort = protOrt();
    d.Veranstalter = memo("lblProtVeranstalter", ProtocolMemo::Veranstalter);
    d.Ablauf = memo("lblProtVeranstaltungsablauf", ProtocolMemo::Veranstaltungsablauf);
    d.Bedienpersonal = memo("lblProtBedienpersonal", ProtocolMemo::Bedienpersonal);
    d.Immissionsort = memo("lblProtImmissionsort", ProtocolMemo::Immissionsort);
    d.Beschallungsanlage = memo("lblProtBeschallungsanlage", ProtocolMemo::Beschallungsanlage);
    d.Messtechniker = {caption("lblProtMesstechniker"), protMesstechniker()};
    d.Messgeraete = memo("lblProtMessgeraete", ProtocolMemo::Messgeraete);
    d.Kalibrierung = {lblMessungKalibrierung->text(), memMessungKalibrierung->toPlainText()};
    d.Korrektur = {lblMessungKorrektur->text(), memMessungKorrektur->toPlainText()};
    d.Ereignisse = {lblMessungEreignisse->text(), ereignisseText()};
    d.Bemerkungen = memo("lblProtBemerkungen", ProtocolMemo::Bemerkungen);
    d.PrintHinweis = FPrintHinweis;
    d.Info = FDok.FIniInfo.GetAsString();
    d.Tageswerte = FWerte;
    d.Einstellungen = FMyIni ? &*FMyIni : nullptr;
    d.SetupIndex = std::max(0, cmbMessungEinstellungen->currentIndex());
    d.Logo = QImage(Sprache().IsEnglish() ? QStringLiteral(":/logos/en/imgProt.png")
                                          : QStringLiteral(":/logos/de/imgProt.png"));
    return d;
}

void TfrmMain::btnPrintClick()
{
    if (!btnPrint->isEnabled())
        return;
    const QString datei = FDienste->DateiSpeichernDialog(this, kPdfFilter, QStringLiteral("pdf"));
    if (datei.isEmpty())
        return;
    if (FIsXl2Import)
        setProtMesstechniker(cmbMesstechniker->currentText());
    const TDruckErgebnis e = TPrintHelper::ProtokollDrucken(datei, ProtokollDaten());
    if (!e.Ok) {
        // Nothing is opened: an earlier file of that name would be shown as if it were this protocol.
        FDienste->Meldung(this, Format(GetText(1907), {datei, e.Fehler}));
        return;
    }
    if (!FDienste->DokumentOeffnen(datei))
        FDienste->Meldung(this, Format(GetText(1908), {datei}));
}
