// The auto-start window on its own: captions of both languages, cells and switch from and to the settings
// file (written at closing), cells that do not read marked and named, clock and next-time labels, and
// switching through OnScheduledSwitch under a manual clock.

#include "shell/frmAutostart.h"

#include "localisation/Sprache.h"
#include "platform/Clock.h"
#include "platform/FormatSettings.h"
#include "platform/SettingsFile.h"
#include "shell/Captions.h"
#include "shell/Dienste.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Stands in for the services object so that messages meant for the user are collected in texte
// instead of shown, and the tests can check what the window reported, and how often.
class MessageServices : public TDienste
{
public:
    QStringList texte;
    void Meldung(QWidget*, const QString& text) override { texte << text; }
};

class FrmAutostartTest : public ::testing::Test
{
protected:
    // Each test gets a fresh temporary directory, so the settings file starts missing. The
    // language is set to German because most expected captions and day names are German.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        pfad = dir.filePath("Pegrix 2023.ini");
        Sprache().SetSprache('D');
    }
    // Restored because a test switches to English, and the language setting outlives the test.
    void TearDown() override { Sprache().SetSprache('D'); }

    // Makes a new settings object on every call, so a second window reads what the first one wrote
    // to disk rather than a cached copy. Scheduled switches are recorded in geschaltet instead of
    // acting on anything.
    std::unique_ptr<TfrmAutostart> neu()
    {
        settings = std::make_unique<SettingsFile>(pfad);
        auto f = std::make_unique<TfrmAutostart>(*settings, serviceProvider);
        f->OnScheduledSwitch = [this](int tag) { geschaltet << tag; };
        return f;
    }
    // Setting the item's text is enough to trigger the window's check of the cell: the marks are
    // tested right after this call, with no closing or other step in between.
    void zelle(TfrmAutostart& f, int row, int column, const QString& text)
    {
        f.StringGrid1->item(row, column)->setText(text);
    }

    QTemporaryDir dir;
    QString pfad;
    std::unique_ptr<SettingsFile> settings;
    MessageServices serviceProvider;
    QList<int> geschaltet;
    // German regional format, so times use ':' and the message texts match. The manual clock
    // starts at 19:59 on a Monday, one minute before the 20:00 start that the switching test sets.
    // scoped must be declared after clock, because it refers to it.
    ScopedFormatSettings fs{RegionalFormat::german()};
    ManualClock clock{EncodeDateTime(2026, 12, 14, 19, 59, 0, 0)}; // a Monday
    ScopedClock scoped{clock};
};

TEST_F(FrmAutostartTest, EveryCaptionOfTheAutostartSetReachesAControl)
{
    auto f = neu();
    // Each caption is applied on its own, and the call must report exactly one widget taking it.
    // The names that reach none, or more than one, are listed in the failure.
    for (const QChar language : {QLatin1Char('D'), QLatin1Char('E')}) {
        const auto captions = Sprache().Captions(TSprache::CaptionSet::AutostartDialog, language);
        ASSERT_FALSE(captions.isEmpty());
        QStringList unapplied;
        for (const auto& entry : captions)
            if (applyWidgetCaptions(f.get(), {entry}) != 1)
                unapplied << entry.first;
        EXPECT_TRUE(unapplied.isEmpty()) << unapplied.join(", ").toStdString();
        for (const auto& [name, caption] : captions)
            EXPECT_EQ(CaptionVon(f.get(), name), caption) << name.toStdString();
    }
}

TEST_F(FrmAutostartTest, InitShowsTheCurrentLanguage)
{
    Sprache().SetSprache('E');
    auto f = neu();
    f->Init();
    // The rows run from Monday to Sunday. With the clock on a Monday, row 0 is today.
    const QStringList days{"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
    for (int r = 0; r < 7; ++r)
        EXPECT_EQ(f->StringGrid1->item(r, 0)->text(), days[r]);
    EXPECT_EQ(f->StringGrid1->horizontalHeaderItem(0)->text(), "Day of week");
    EXPECT_EQ(f->btnClose->text(), "Close");
    f->applyAutostartLanguage('D');
    EXPECT_EQ(f->StringGrid1->item(1, 0)->text(), "Di");
    EXPECT_EQ(f->StringGrid1->item(6, 0)->text(), "So");
    EXPECT_EQ(f->btnClose->text(), QStringLiteral("Schließen"));
}

TEST_F(FrmAutostartTest, ClosingWritesTheFourteenCellsAndTheSwitchToDisk)
{
    {
        auto f = neu();
        // Init returns false while the settings file has no autostart data yet, and true once it
        // has (see again->Init() below).
        EXPECT_FALSE(f->Init());
        for (int r = 0; r < 7; ++r) {
            // Row r gets start (10+r):00 and stop (10+r):30, so row 3 (Thursday) has stop 13:30,
            // which is checked after reopening.
            zelle(*f, r, 1, QStringLiteral("%1:00").arg(10 + r));
            zelle(*f, r, 2, QStringLiteral("%1:30").arg(10 + r));
        }
        f->cbAutostart->setChecked(true);
        // Shown and then closed, because closing the window is what writes the cells and the
        // switch to disk.
        f->show();
        f->close();
    }
    // Read from disk by a new settings object, as after a crash.
    SettingsFile ini(pfad);
    for (int r = 0; r < 7; ++r) {
        EXPECT_EQ(ini.ReadString("Autostart", QStringLiteral("Start_%1").arg(r), ""), QStringLiteral("%1:00").arg(10 + r));
        EXPECT_EQ(ini.ReadString("Autostart", QStringLiteral("Stop_%1").arg(r), ""), QStringLiteral("%1:30").arg(10 + r));
    }
    EXPECT_EQ(ini.ReadString("Autostart", "Autostart", ""), "1");
    EXPECT_TRUE(serviceProvider.texte.isEmpty()) << serviceProvider.texte.join(" / ").toStdString();

    auto again = neu();
    EXPECT_TRUE(again->Init());
    EXPECT_TRUE(again->cbAutostart->isChecked());
    EXPECT_EQ(again->StringGrid1->item(3, 2)->text(), "13:30");
}

TEST_F(FrmAutostartTest, CellsThatAreNoTimeAreMarkedAndNamedOnClosing)
{
    auto f = neu();
    f->Init();
    // "20.00" has the wrong separator, "25:00" has no valid hour, "8:00" shows that a one-digit
    // hour is accepted, and an empty cell is not marked.
    zelle(*f, 0, 1, "20.00");
    zelle(*f, 1, 2, "25:00");
    zelle(*f, 2, 1, "8:00");
    zelle(*f, 3, 1, "");
    EXPECT_TRUE(f->StringGrid1->item(0, 1)->data(Qt::UserRole).toBool());
    EXPECT_TRUE(f->StringGrid1->item(1, 2)->data(Qt::UserRole).toBool());
    EXPECT_FALSE(f->StringGrid1->item(2, 1)->data(Qt::UserRole).toBool());
    EXPECT_FALSE(f->StringGrid1->item(3, 1)->data(Qt::UserRole).toBool());
    EXPECT_FALSE(f->StringGrid1->item(0, 1)->toolTip().isEmpty());
    EXPECT_NE(f->StringGrid1->item(0, 1)->background(), f->StringGrid1->item(2, 1)->background());
    // Readable on the pink ground in a dark style too: dark text on it, the style's own text elsewhere.
    const QColor ground = f->StringGrid1->item(0, 1)->background().color();
    const QColor text = f->StringGrid1->item(0, 1)->foreground().color();
    // The mark's text must be far darker than its pink ground. Unmarked cells set no foreground,
    // so they keep the style's own text colour.
    EXPECT_GT(ground.lightness() - text.lightness(), 120);
    EXPECT_EQ(f->StringGrid1->item(2, 1)->foreground().style(), Qt::NoBrush);
    // Corrected, the mark goes.
    zelle(*f, 1, 2, "23:00");
    EXPECT_FALSE(f->StringGrid1->item(1, 2)->data(Qt::UserRole).toBool());
    zelle(*f, 1, 2, "25:00");
    f->show();
    f->close();
    // The message names only the cells still wrong at closing, in grid order. The corrected and
    // re-broken "25:00" is listed once, as Di Stop.
    ASSERT_EQ(serviceProvider.texte.size(), 1);
    EXPECT_EQ(serviceProvider.texte[0],
              QStringLiteral("Auto-Start: keine Uhrzeit in Mo Start \"20.00\", Di Stop \"25:00\"; diese Zeiten "
                             "schalten nicht."));
    // Stored as typed.
    EXPECT_EQ(SettingsFile(pfad).ReadString("Autostart", "Start_0", ""), "20.00");
}

TEST_F(FrmAutostartTest, ChecksSwitchAndLabelAtTheirMinute)
{
    auto f = neu();
    f->Init();
    zelle(*f, 0, 1, "20:00");
    zelle(*f, 0, 2, "20:02");
    f->show();
    // At 19:59 with the switch off, the clock label shows the time and the next-time label stays
    // empty.
    f->CheckAutostart(true, false);
    EXPECT_EQ(f->lblUhrzeit->text(), "19:59");
    EXPECT_EQ(f->lblNaechsteSchaltzeit->text(), ""); // off
    f->cbAutostart->setChecked(true);
    f->CheckAutostart(true, false);
    EXPECT_EQ(f->lblNaechsteSchaltzeit->text(), "20:00 - Start");
    // 200 ms into 20:00. The two calls in that minute switch once, and the start reports 1.
    clock.set(EncodeDateTime(2026, 12, 14, 20, 0, 0, 200));
    f->CheckAutostart(true, false);
    f->CheckAutostart(true, true);
    EXPECT_EQ(geschaltet, QList<int>{1});
    EXPECT_EQ(f->lblUhrzeit->text(), "20:00");
    EXPECT_EQ(f->lblNaechsteSchaltzeit->text(), "20:02 - Stop");
    // The stop at 20:02 reports 2. No further time is set, so the next-time label empties.
    clock.set(EncodeDateTime(2026, 12, 14, 20, 2, 0, 100));
    f->CheckAutostart(true, true);
    EXPECT_EQ(geschaltet, (QList<int>{1, 2}));
    EXPECT_EQ(f->lblNaechsteSchaltzeit->text(), "");
    f->cbAutostart->setChecked(false);
    EXPECT_EQ(f->lblNaechsteSchaltzeit->text(), "");
}

} // namespace
