/*
 * Implements the desktop services behind TDienste with Qt's standard dialogs, plus free helpers
 * for Yes/No questions, file-dialog filters, start folders and default extensions. Message boxes
 * and Yes/No questions block in their own event loop. showModal runs a QDialog with exec, but
 * shows any other window application-modal and returns at once, leaving a ModalityRestorer on it
 * that puts the earlier modality back once the window is hidden. Both file dialogs start in the
 * folder chosen by fileDialogFolder and translate the pipe-separated filter text through QtFilter.
 * Standard returns one shared instance created on first use.
 */
#include "shell/Dienste.h"

#include "localisation/Sprache.h"
#include "session/DataFolders.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QProcess>
#include <QUrl>
#include <QWidget>

namespace {

// Watches a window opened modally and gives it back its modality when it is hidden, then goes.
class ModalityRestorer : public QObject
{
public:
    // Parented to the watched window, so it is destroyed with the window even if the window is
    // never hidden.
    ModalityRestorer(QWidget* window, Qt::WindowModality old) : QObject(window), m_old(old) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide) {
            auto* window = static_cast<QWidget*>(watched);
            window->removeEventFilter(this);
            // Not while hiding: a window's modality changes only when it is hidden for good.
            QMetaObject::invokeMethod(
                window, [window, old = m_old] {
                    // If the window was shown again before the queued call ran, its modality is
                    // left as it is.
                    if (!window->isVisible())
                        window->setWindowModality(old);
                },
                Qt::QueuedConnection);
            deleteLater();
        }
        // Returning false only observes the event, so the window still receives its Hide as usual.
        return false;
    }

private:
    Qt::WindowModality m_old;
};

} // namespace

void TDienste::Meldung(QWidget* parent, const QString& text)
{
    QMessageBox::information(parent, QStringLiteral("Pegrix 2023"), text);
}

bool askYesNo(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    // No is the default button, so pressing Enter answers No; exec returns the clicked standard
    // button, compared here with Yes.
    box.setDefaultButton(QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(GetText(2207));
    box.button(QMessageBox::No)->setText(GetText(2208));
    return box.exec() == QMessageBox::Yes;
}

bool TDienste::FrageJaNein(QWidget* parent, const QString& text)
{
    return askYesNo(parent, QStringLiteral("Pegrix 2023"), text);
}

void TDienste::showModal(QWidget* window)
{
    if (!window)
        return;
    // QDialog::exec runs its own event loop until the dialog closes, so no restorer is needed for
    // dialogs.
    if (auto* dlg = qobject_cast<QDialog*>(window)) {
        dlg->exec();
        return;
    }
    // A plain window is opened modally and the call returns at once (nothing waits in a loop of its
    // own); when it is hidden it gets its own modality back.
    if (window->isVisible())
        return;
    auto* restore = new ModalityRestorer(window, window->windowModality());
    window->installEventFilter(restore);
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    window->raise();
    window->activateWindow();
}

void TDienste::showModeless(QWidget* window)
{
    if (!window)
        return;
    window->setWindowModality(Qt::NonModal);
    window->show();
    window->raise();
    window->activateWindow();
}

QString fileDialogFolder(const QString& documents)
{
    const QString measurements = documents + QStringLiteral("/Pegrix 2023/Messungen");
    return QFileInfo(measurements).isDir() ? measurements : documents;
}

QString TDienste::openFileDialog(QWidget* parent, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, QString(), fileDialogFolder(DataFolders::documentsFolder()),
                                        QtFilter(filter));
}

QString TDienste::saveFileDialog(QWidget* parent, const QString& filter, const QString& defaultExt)
{
    QFileDialog dlg(parent);
    dlg.setDirectory(fileDialogFolder(DataFolders::documentsFolder()));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setNameFilter(QtFilter(filter));
    dlg.setDefaultSuffix(defaultExt);
    // The file store asks its own overwrite question (text 1402).
    dlg.setOption(QFileDialog::DontConfirmOverwrite);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return withDefaultExtension(dlg.selectedFiles().first(), defaultExt);
}

bool TDienste::startProgramInstance(const QStringList& args)
{
    return QProcess::startDetached(QCoreApplication::applicationFilePath(), args);
}

bool TDienste::openDocument(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool TDienste::chooseColour(QWidget* parent, QColor& colourValue)
{
    const QColor selectedEntry = QColorDialog::getColor(colourValue, parent, QString(), QColorDialog::ShowAlphaChannel);
    // The dialog returns an invalid colour on cancel; colourValue then keeps the value it came in
    // with.
    if (!selectedEntry.isValid())
        return false;
    colourValue = selectedEntry;
    return true;
}

TDienste& TDienste::Standard()
{
    static TDienste serviceProvider;
    return serviceProvider;
}

QString QtFilter(const QString& captionPatternPairs)
{
    const QStringList parts = captionPatternPairs.split('|');
    QStringList filters;
    // Parts are read two at a time, so a trailing caption without patterns is dropped and empty
    // input gives an empty filter. Example: "Text *.txt|*.txt;*.log" becomes "Text *.txt (*.txt
    // *.log)", each ';' turning into the space Qt separates patterns with.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << parts.at(i) + QStringLiteral(" (") + QString(parts.at(i + 1)).replace(';', ' ') + ')';
    return filters.join(QStringLiteral(";;"));
}

QString withDefaultExtension(const QString& fileName, const QString& defaultExt)
{
    // The name is returned unchanged when either text is empty or the name already has any suffix,
    // e.g. "a.txt" stays "a.txt" even with "pg9" as the default.
    if (fileName.isEmpty() || defaultExt.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    return fileName + '.' + defaultExt;
}
