// Qt's own texts follow the program's language; where the file dialogs start.

#include "shell/QtTexts.h"

#include "localisation/Sprache.h"
#include "shell/Dienste.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
QString qtCancel()
{
    // Qt's own translation of "Cancel", looked up in the context Qt's platform theme uses for its
    // standard buttons.
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}
} // namespace

TEST(QtOwnTexts, QtsOwnButtonsFollowTheLanguageSwitch)
{
    // German is set before the QtOwnTexts object exists, so the object must follow the language
    // current at its creation; while it lives, each switch changes Qt's texts at once.
    Sprache().SetSprache('D');
    {
        QtOwnTexts texts;
        ASSERT_TRUE(texts.germanAvailable()) << "Qt's German translation is missing (qt6-translations-l10n)";
        EXPECT_EQ(qtCancel(), "Abbrechen");
        Sprache().SetSprache('E');
        EXPECT_EQ(qtCancel(), "Cancel");
        Sprache().SetSprache('D');
        EXPECT_EQ(qtCancel(), "Abbrechen");
    }
    // Once the object is destroyed, Qt's own texts fall back to English.
    EXPECT_EQ(qtCancel(), "Cancel"); // gone with its object
}

TEST(QtOwnTexts, AYesNoQuestionSpeaksTheCurrentLanguage)
{
    for (const QChar language : {QChar('D'), QChar('E')}) {
        Sprache().SetSprache(language);
        QStringList buttons;
        QString defaultButton;
        // askYesNo shows a modal box and returns only when it closes; this zero-delay timer runs
        // inside that box's event loop, finds the visible box among the top-level widgets, notes
        // its button texts and its default button, and clicks Yes, so askYesNo must return true.
        QTimer::singleShot(0, [&] {
            QMessageBox* box = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
                    box = b;
            ASSERT_NE(box, nullptr);
            for (QAbstractButton* b : box->buttons())
                buttons << b->text();
            defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            box->button(QMessageBox::Yes)->click();
        });
        EXPECT_TRUE(askYesNo(nullptr, "Pegrix 2023", "Frage?"));
        // Sorted so that the comparison does not depend on the order the buttons are laid out in.
        buttons.sort();
        if (language == 'D') {
            EXPECT_EQ(buttons, (QStringList{"Ja", "Nein"}));
            EXPECT_EQ(defaultButton, "Nein");
        } else {
            EXPECT_EQ(buttons, (QStringList{"No", "Yes"}));
            EXPECT_EQ(defaultButton, "No");
        }
    }
    // German is set again for the tests that follow.
    Sprache().SetSprache('D');
}

TEST(FileDialogFolder, StartsInTheMeasurementFolderOrTheDocumentsFolder)
{
    QTemporaryDir docs;
    ASSERT_TRUE(docs.isValid());
    EXPECT_EQ(fileDialogFolder(docs.path()), docs.path()); // nothing of the program there yet
    ASSERT_TRUE(QDir().mkpath(docs.path() + "/Pegrix 2023/Messungen"));
    // Once the program's measurement folder exists under the documents folder, the dialog starts
    // there instead.
    EXPECT_EQ(fileDialogFolder(docs.path()), docs.path() + "/Pegrix 2023/Messungen");
}
