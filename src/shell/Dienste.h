#pragma once
// What the main window asks of the desktop: message boxes, file dialogs, modal windows and starting the
// program again. The program uses the real dialogs; window tests install a scripted replacement so that
// nothing waits for a user.

#include <QColor>
#include <QString>
#include <QStringList>

class QWidget;

// A Yes/No question whose buttons speak the current language ("Ja"/"Nein"); "No" is the default.
// True for Yes.
bool askYesNo(QWidget* parent, const QString& title, const QString& text);

class TDienste
{
public:
    virtual ~TDienste() = default;
    virtual void Meldung(QWidget* parent, const QString& text);
    // True for Yes.
    virtual bool FrageJaNein(QWidget* parent, const QString& text);
    // Shows `window` modally. A dialog (QDialog) returns when it is closed; any other window is opened
    // application-modal and the call returns at once, its modality restored when it is hidden.
    virtual void showModal(QWidget* window);
    // Shows `window` and returns at once (a dialog that waits for whoever comes by).
    virtual void showModeless(QWidget* window);
    // Filters in the "Beschreibung *.ext|*.ext|..." form. Empty result: cancelled.
    virtual QString openFileDialog(QWidget* parent, const QString& filter);
    virtual QString saveFileDialog(QWidget* parent, const QString& filter, const QString& defaultExt);
    // Starts this program's executable again with `args`; false when it could not be started.
    virtual bool startProgramInstance(const QStringList& args);
    // Opens a document with the system's default application.
    virtual bool openDocument(const QString& path);
    // Lets the user pick a colour (with alpha), starting from `colourValue`; false when cancelled.
    virtual bool chooseColour(QWidget* parent, QColor& colourValue);

    static TDienste& Standard();
};

// A filter text of pairs "caption|patterns" separated by '|' (as the file dialogs of the shell
// write them: "Pegrix Dateien *.pg9|*.pg9|Alle Dateien *.*|*.*") to Qt's "Pegrix Dateien *.pg9 (*.pg9);;…".
QString QtFilter(const QString& captionPatternPairs);
// Where the file dialogs start: the measurement folder under `documents` ("Pegrix 2023/Messungen") when it
// exists, else `documents` itself (never the folder the program happened to be started in).
QString fileDialogFolder(const QString& documents);

// Appends ".<defaultExt>" to a chosen name without an extension.
QString withDefaultExtension(const QString& fileName, const QString& defaultExt);
