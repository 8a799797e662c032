// The language switch shared by the windows built with literal captions: what it changes, what it keeps.

#include "interfaces/CaptionPairs.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// German captions with their English counterparts; the window below uses each of them, plus
// "Dosis" and "A", which are in no pair.
const QList<QPair<QString, QString>> kPairs = {
    {QStringLiteral("Schließen"), QStringLiteral("Close")},
    {QStringLiteral("Pegel"), QStringLiteral("Level")},
    {QStringLiteral("Kanal"), QStringLiteral("Channel")},
    {QStringLiteral("Protokoll"), QStringLiteral("Log")},
};

// One widget of each kind the switch has to reach: a plain label, a button, a group title, a label
// inside that group, tab texts, table cells and combo box items.
struct Window
{
    QWidget root;
    QLabel* label = new QLabel(QStringLiteral("Pegel"), &root);
    QLabel* status = new QLabel(QStringLiteral("Pegel 95,5"), &root); // a running text: in no pair
    QPushButton* button = new QPushButton(QStringLiteral("Schließen"), &root);
    QGroupBox* group = new QGroupBox(QStringLiteral("Protokoll"), &root);
    QLabel* nested = new QLabel(QStringLiteral("Kanal"), group);
    QTabWidget* tabs = new QTabWidget(&root);
    QTableWidget* grid = new QTableWidget(2, 2, &root);
    QComboBox* choices = new QComboBox(&root);
    QComboBox* names = new QComboBox(&root); // editable: the user's names

    Window()
    {
        tabs->addTab(new QWidget, QStringLiteral("Kanal"));
        tabs->addTab(new QWidget, QStringLiteral("Eigener Name"));
        grid->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Pegel")));
        // Same text as the cell in column 0, but the test expects only the column-0 cell to
        // change.
        grid->setItem(0, 1, new QTableWidgetItem(QStringLiteral("Pegel"))); // a value cell
        grid->setItem(1, 0, new QTableWidgetItem(QStringLiteral("Dosis")));
        choices->addItems({QStringLiteral("Kanal"), QStringLiteral("Pegel"), QStringLiteral("A")});
        choices->setCurrentIndex(1);
        // The expectations keep this combo's "Pegel" untouched, though it matches a pair, because
        // the combo is editable.
        names->setEditable(true);
        names->addItem(QStringLiteral("Pegel"));
    }

    // Collects every caption in a fixed order, so a single list comparison covers all widgets.
    QStringList texts() const
    {
        return {label->text(),        status->text(),       button->text(),      group->title(),
                nested->text(),       tabs->tabText(0),     tabs->tabText(1),    grid->item(0, 0)->text(),
                grid->item(0, 1)->text(), grid->item(1, 0)->text(), choices->itemText(0), choices->itemText(1),
                choices->itemText(2), names->itemText(0)};
    }
};

TEST(CaptionPairs, EveryFixedTextFollowsTheLanguageAndRunningTextsStay)
{
    Window w;
    const QStringList german = w.texts();
    applyCaptionPairs(w.root, kPairs, 'E');
    // Only whole texts that equal a German entry change: "Pegel 95,5" stays, and so do "Eigener
    // Name", "Dosis" and "A".
    EXPECT_EQ(w.texts(), (QStringList{"Level", "Pegel 95,5", "Close", "Log", "Channel", "Channel", "Eigener Name",
                                      "Level", "Pegel", "Dosis", "Channel", "Level", "A", "Pegel"}));
    EXPECT_EQ(w.choices->currentIndex(), 1) << "the chosen item stays chosen";
    // Either case of the letter; anything but 'E' is German; switching twice changes nothing more.
    applyCaptionPairs(w.root, kPairs, 'e');
    EXPECT_EQ(w.texts().at(0), "Level");
    // Any letter but 'E' or 'e' maps the English captions back through the same pairs, so the
    // window matches its first state again.
    applyCaptionPairs(w.root, kPairs, 'D');
    EXPECT_EQ(w.texts(), german);
    applyCaptionPairs(w.root, kPairs, 'x');
    EXPECT_EQ(w.texts(), german);
}

// With no pairs there is nothing to match, whichever language is asked for.
TEST(CaptionPairs, EmptyPairsChangeNothing)
{
    Window w;
    const QStringList before = w.texts();
    applyCaptionPairs(w.root, {}, 'E');
    EXPECT_EQ(w.texts(), before);
}

} // namespace
