/*
 * Tests DisplaySetups: building the list of display setups from the settings file, writing four
 * default setups when none are usable, mapping a selection across a rebuild, applying a setup to
 * the upper and lower display areas, and finding and loading style-sheet files. The
 * DisplaySetupsFile fixture gives each test its own temporary folder, so files written in one case
 * cannot affect another. The style tests look in a program folder, in an installation layout
 * beside bin, and in the shipped resources folder. They then render small dialogs with the shipped
 * sheets to check that text, ticks and scroll arrows stand out on the dark ground.
 */
#include "DisplayTestSupport.h"

#include "displays/AnzeigeBereichHelper.h"
#include "displays/DisplaySetups.h"
#include "platform/FormatSettings.h"
#include "platform/SettingsFile.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <ostream>

// Q_INIT_RESOURCE declares its function where it is used, so it stays outside any namespace.
static void initStyleResources()
{
    // Registers the compiled "styles" resource. The tick and arrow test calls this before loading
    // and rendering a sheet.
    Q_INIT_RESOURCE(styles);
}

namespace {

QString resourcesFolder()
{
    // Goes three levels up from the test data folder to the resources folder. cleanPath folds the
    // ".." parts, so the path printed on failure is a plain one.
    return QDir::cleanPath(QStringLiteral(PEGRIX_TEST_DATA) + QStringLiteral("/../../../resources"));
}

class DisplaySetupsFile : public ::testing::Test
{
protected:
    // An ASSERT in SetUp stops the test before it can use a path inside an unusable temporary
    // folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString iniPath() const { return dir.filePath(QStringLiteral("Pegrix 2023.ini")); }

    QTemporaryDir dir;
};

using KeyMap = QMap<QString, QString>;

// Reads every key of a section with its raw string value, so a test can compare the exact set of
// keys written, not only the keys it asks about.
KeyMap sectionKeys(const TCustomIniFile& ini, const QString& section)
{
    QStringList keys;
    ini.ReadSection(section, keys);
    KeyMap result;
    for (const QString& key : keys)
        result.insert(key, ini.ReadString(section, key, QString()));
    return result;
}

// The eight keys that all four defaults share. Only VuModus, Hintergrund and Schrift vary, and
// Stift is always -8355712, the grey 128,128,128 of the colour test.
KeyMap commonKeys(const char* vuModus, const char* hintergrund, const char* lettering)
{
    return KeyMap{{"AbObenKanal", "Kanal 1"},    {"AbUntenKanal", "Kanal 1"}, {"AbObenWert", "Leq 30 Sekunden"},
                  {"AbUntenWert", "Leq 5 min"},  {"VuModus", vuModus},        {"Hintergrund", hintergrund},
                  {"Schrift", lettering},          {"Stift", "-8355712"}};
}

TEST_F(DisplaySetupsFile, FreshSettingsFileGetsTheFourDefaultSetupsOnDisk)
{
    {
        SettingsFile ini(iniPath());
        QString error;
        // 'D' selects the German names. The error string receives any message about a failed save
        // and stays empty on success.
        const QStringList names = DisplaySetups::ComboAufbauen(ini, 'D', &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(names, (QStringList{"Standard", "Nacht", "FullScale", "Stylish"}));
    }
    // The defaults have reached the disk, because the file exists once the writing object is gone.
    ASSERT_TRUE(QFile::exists(iniPath()));
    SettingsFile saved(iniPath());
    EXPECT_EQ(saved.ReadInteger("Einstellungen", "Count", 0), 4);

    // Colours as signed ARGB decimals; -14013910 for Nacht is the dark 0x2a,0x2a,0x2a of the
    // colour test.
    KeyMap standard = commonKeys("Slow/Fast", "-394759", "-16777216");
    standard.insert("Name", "Standard");
    KeyMap nacht = commonKeys("Slow/Fast", "-14013910", "-657931");
    nacht.insert("Name", "Nacht");
    nacht.insert("NameE", "Night");
    nacht.insert("AbObenInvers", "1");
    nacht.insert("AbUntenInvers", "1");
    nacht.insert("LogoInvers", "1");
    // Only Nacht and Stylish name a Style, and only they set the three Invers flags.
    nacht.insert("Style", "Amakrits.Style");
    KeyMap fullScale = commonKeys("FullScale", "-394759", "-16777216");
    fullScale.insert("Name", "FullScale");
    KeyMap stylish = commonKeys("Slow/Fast", "-16777216", "-1118482");
    stylish.insert("Name", "Stylish");
    stylish.insert("AbObenInvers", "1");
    stylish.insert("AbUntenInvers", "1");
    stylish.insert("LogoInvers", "1");
    stylish.insert("Style", "Transparent.Style");

    // Exactly the listed keys: everything else must take its default when read.
    EXPECT_EQ(sectionKeys(saved, "Einstellung_1"), standard);
    EXPECT_EQ(sectionKeys(saved, "Einstellung_2"), nacht);
    EXPECT_EQ(sectionKeys(saved, "Einstellung_3"), fullScale);
    EXPECT_EQ(sectionKeys(saved, "Einstellung_4"), stylish);
    // Four sections match Count, and there is no fifth.
    EXPECT_FALSE(saved.SectionExists("Einstellung_5"));
}

TEST_F(DisplaySetupsFile, EnglishListUsesNameEOrName)
{
    SettingsFile ini(iniPath());
    // 'E' uses NameE where it exists and Name otherwise, so only Nacht changes, to Night. This
    // first call also writes the defaults.
    EXPECT_EQ(DisplaySetups::ComboAufbauen(ini, 'E'), (QStringList{"Standard", "Night", "FullScale", "Stylish"}));
    // The second build finds the setups and lists the same.
    EXPECT_EQ(DisplaySetups::ComboAufbauen(ini, 'D'), (QStringList{"Standard", "Nacht", "FullScale", "Stylish"}));
}

TEST_F(DisplaySetupsFile, ExistingSetupsAreListedAndNotRewritten)
{
    SettingsFile ini(iniPath());
    // Count 2, with only the first section filled in.
    ini.WriteInteger("Einstellungen", "Count", 2);
    ini.WriteString("Einstellung_1", "Name", "Probe");
    ini.WriteString("Einstellung_1", "NameE", "Rehearsal");
    // Einstellung_2 has no name at all.
    EXPECT_EQ(DisplaySetups::ComboAufbauen(ini, 'D'),
              (QStringList{"Probe", "   ( Einstellung ohne Namen)   "}));
    // An unnamed section still gets a placeholder in the requested language, so list positions
    // keep matching section numbers.
    EXPECT_EQ(DisplaySetups::ComboAufbauen(ini, 'E'),
              (QStringList{"Rehearsal", "   ( Settings without name)   "}));
    // Existing setups are listed as they stand: no default section is added and nothing is saved,
    // so the file never appears on disk.
    EXPECT_FALSE(ini.SectionExists("Einstellung_3"));
    EXPECT_FALSE(QFile::exists(iniPath()));
}

TEST_F(DisplaySetupsFile, ZeroOrBrokenCountWritesTheDefaults)
{
    // A count of zero, a negative count and a non-numeric count are all treated as no setups, so
    // the defaults replace them and Count becomes 4.
    for (const char* count : {"0", "-3", "viele"})
    {
        SCOPED_TRACE(count);
        // Each count gets its own file, so defaults written in one pass cannot satisfy the next.
        SettingsFile ini(dir.filePath(QStringLiteral("count_%1.ini").arg(QString::fromLatin1(count))));
        ini.WriteString("Einstellungen", "Count", count);
        EXPECT_EQ(DisplaySetups::ComboAufbauen(ini, 'D').size(), 4);
        EXPECT_EQ(ini.ReadInteger("Einstellungen", "Count", 0), 4);
    }
}

TEST_F(DisplaySetupsFile, FailedSaveIsReportedAndTheListStillBuilt)
{
    // The folder does not exist, so the save fails. The list and the in-memory values are built
    // anyway, and the failure is reported through error.
    SettingsFile ini(dir.filePath(QStringLiteral("missing-folder/Pegrix 2023.ini")));
    QString error;
    const QStringList names = DisplaySetups::ComboAufbauen(ini, 'D', &error);
    EXPECT_EQ(names.size(), 4);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ini.ReadInteger("Einstellungen", "Count", 0), 4);
}

struct RebuildCase
{
    const char* name;
    // Index stored before the call, or -1 for none.
    int previous;
    // Number of entries in the list.
    int count;
    int expected;
};

void PrintTo(const RebuildCase& c, std::ostream* os)
{
    *os << c.name;
}

class DisplaySetupsRebuild : public ::testing::TestWithParam<RebuildCase>
{
};

TEST_P(DisplaySetupsRebuild, PreviousSelectionIsKeptWhereItExists)
{
    // The previous index is kept only when 0 <= previous < count; otherwise the result is -1,
    // meaning no selection. For example, 4 with count 4 is past the last index, 3.
    EXPECT_EQ(DisplaySetups::IndexAfterRebuild(GetParam().previous, GetParam().count), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplaySetupsRebuild,
                         ::testing::Values(RebuildCase{"First", 0, 4, 0}, RebuildCase{"Third", 2, 4, 2},
                                           RebuildCase{"NoneBefore", -1, 4, -1},
                                           RebuildCase{"GoneAfterRebuild", 4, 4, -1},
                                           RebuildCase{"EmptyList", 0, 0, -1}),
                         [](const ::testing::TestParamInfo<RebuildCase>& info) { return std::string(info.param.name); });

class DisplaySetupsStart : public ::testing::TestWithParam<RebuildCase>
{
};

TEST_P(DisplaySetupsStart, StoredIndexOrTheFirstSetup)
{
    // Unlike the rebuild case, a stored index that is negative or past the end falls back to 0,
    // the first setup. Only an empty list gives -1.
    EXPECT_EQ(DisplaySetups::StartIndex(GetParam().previous, GetParam().count), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplaySetupsStart,
                         ::testing::Values(RebuildCase{"First", 0, 4, 0}, RebuildCase{"Last", 3, 4, 3},
                                           RebuildCase{"BeyondTheList", 4, 4, 0},
                                           RebuildCase{"FarBeyond", 99, 2, 0}, RebuildCase{"Negative", -1, 4, 0},
                                           RebuildCase{"EmptyList", 2, 0, -1}),
                         [](const ::testing::TestParamInfo<RebuildCase>& info) { return std::string(info.param.name); });

TEST(DisplaySetupsNames, SectionNamesAreOneBased)
{
    // Index 0 maps to Einstellung_1, so the section number is the index plus 1.
    EXPECT_EQ(DisplaySetups::SectionName(0), QStringLiteral("Einstellung_1"));
    EXPECT_EQ(DisplaySetups::SectionName(11), QStringLiteral("Einstellung_12"));
}

TEST_F(DisplaySetupsFile, ApplyingASetupLoadsBothAreasAndNamesTheStyle)
{
    ScopedFormatSettings formats(RegionalFormat::english());
    SettingsFile ini(iniPath());
    // Writes the defaults, so index 1 refers to the Nacht section.
    DisplaySetups::ComboAufbauen(ini, 'D');
    TStringIniFile mom;
    TStringIniFile dos;
    TStringIniFile info;
    displaytest::FillInfo(info);
    QImage upperPanel(400, 200, QImage::Format_ARGB32);
    QImage lowerPanel(400, 200, QImage::Format_ARGB32);
    TAnzeigeBereichHelper oben(&upperPanel, mom, dos);
    TAnzeigeBereichHelper unten(&lowerPanel, mom, dos);

    // Index 1 reads Einstellung_2. Both given areas take their Invers flag and their AbOben or
    // AbUnten values, and the section name and Style value are returned.
    const auto nacht = DisplaySetups::ApplySetup(ini, 1, info, &oben, &unten);
    EXPECT_EQ(nacht.section, QStringLiteral("Einstellung_2"));
    EXPECT_EQ(nacht.styleName, QStringLiteral("Amakrits.Style"));
    EXPECT_TRUE(oben.Invers());
    EXPECT_TRUE(unten.Invers());
    // The stored texts "Leq 30 Sekunden" and "Leq 5 min" become the source keys Leq30 and Leq5Min.
    EXPECT_EQ(oben.Source(), QStringLiteral("Leq30"));
    EXPECT_EQ(unten.Source(), QStringLiteral("Leq5Min"));
    EXPECT_EQ(oben.Legende(), QStringLiteral("(A) Leq 30 Sekunden"));
    EXPECT_EQ(unten.Legende(), QStringLiteral("(A) Leq 5 min"));
    // Inverted: digits in the band colours on the setup's ground (a lighter green on the dark one).
    EXPECT_EQ(oben.MinFarbe(), -14013910);
    EXPECT_EQ(oben.MinSchrift(), ContrastColors::GruenAufDunkel);

    // With nullptr for the lower area, only the upper one is changed. Standard has no Style key,
    // so styleName comes back empty.
    const auto standard = DisplaySetups::ApplySetup(ini, 0, info, &oben, nullptr);
    EXPECT_TRUE(standard.styleName.isEmpty());
    EXPECT_FALSE(oben.Invers());
    EXPECT_EQ(oben.MinFarbe(), DisplayColors::Gruen);
    EXPECT_EQ(oben.MinSchrift(), -16777216);
    EXPECT_TRUE(unten.Invers()); // not given, not touched
}

// ---- style files ----------------------------------------------------------------------------------------------

TEST_F(DisplaySetupsFile, StyleFileInTheProgramFolderIsApplied)
{
    QFile file(dir.filePath(QStringLiteral("Amakrits.Style")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("QWidget { color: #eeeeee; }\n");
    file.close();

    // A style file in the given folder is read verbatim and marked Apply.
    const auto found = DisplaySetups::LoadStyleSheet(dir.path(), QStringLiteral("Amakrits.Style"));
    EXPECT_EQ(found.action, DisplaySetups::StyleChoice::Apply);
    EXPECT_EQ(found.sheet, QStringLiteral("QWidget { color: #eeeeee; }\n"));

    // A missing file and an empty name both give RestoreDefault, and StylePath returns an empty
    // string when nothing is found.
    EXPECT_EQ(DisplaySetups::LoadStyleSheet(dir.path(), QStringLiteral("Transparent.Style")).action,
              DisplaySetups::StyleChoice::RestoreDefault);
    EXPECT_EQ(DisplaySetups::LoadStyleSheet(dir.path(), QString()).action,
              DisplaySetups::StyleChoice::RestoreDefault);
    EXPECT_TRUE(DisplaySetups::StylePath(dir.path(), QStringLiteral("Transparent.Style")).isEmpty());
}

TEST_F(DisplaySetupsFile, StyleNameCannotLeaveTheProgramFolder)
{
    QDir(dir.path()).mkdir(QStringLiteral("prog"));
    QFile outside(dir.filePath(QStringLiteral("evil.style")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("QWidget { color: red; }");
    outside.close();
    const QString prog = dir.filePath(QStringLiteral("prog"));
    // Both a relative name that climbs out with ".." and an absolute path to a file outside the
    // folder give RestoreDefault, even though that file exists.
    EXPECT_EQ(DisplaySetups::LoadStyleSheet(prog, QStringLiteral("../evil.style")).action,
              DisplaySetups::StyleChoice::RestoreDefault);
    EXPECT_EQ(DisplaySetups::LoadStyleSheet(prog, outside.fileName()).action,
              DisplaySetups::StyleChoice::RestoreDefault);
}

TEST_F(DisplaySetupsFile, InstalledStyleFilesAreFoundBesideTheProgramsBinFolder)
{
    // <prefix>/bin/pegrix and <prefix>/share/pegrix/*.Style, as an installation lays them out.
    QDir(dir.path()).mkpath(QStringLiteral("bin"));
    QDir(dir.path()).mkpath(QStringLiteral("share/pegrix"));
    // A failed ASSERT inside the lambda returns only from the lambda, so the write is skipped but
    // the test goes on.
    auto writeText = [&](const QString& relativ, const QByteArray& inhalt) {
        QFile f(dir.filePath(relativ));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(inhalt);
    };
    writeText(QStringLiteral("share/pegrix/Amakrits.Style"), "QWidget { color: #eeeeee; }");
    writeText(QStringLiteral("share/pegrix/Transparent.Style"), "QWidget { color: #111111; }");
    writeText(QStringLiteral("bin/Transparent.Style"), "QWidget { color: #222222; }");
    const QString bin = dir.filePath(QStringLiteral("bin"));

    // A style missing from bin is looked for in share/pegrix beside it, and its absolute path is
    // returned.
    EXPECT_EQ(DisplaySetups::StylePath(bin, QStringLiteral("Amakrits.Style")),
              QFileInfo(dir.filePath(QStringLiteral("share/pegrix/Amakrits.Style"))).absoluteFilePath());
    const auto installiert = DisplaySetups::LoadStyleSheet(bin, QStringLiteral("Amakrits.Style"));
    EXPECT_EQ(installiert.action, DisplaySetups::StyleChoice::Apply);
    EXPECT_EQ(installiert.sheet, QStringLiteral("QWidget { color: #eeeeee; }"));
    // The program folder comes first.
    EXPECT_EQ(DisplaySetups::LoadStyleSheet(bin, QStringLiteral("Transparent.Style")).sheet,
              QStringLiteral("QWidget { color: #222222; }"));
    // Each name once in the dialog's list.
    EXPECT_EQ(DisplaySetups::StyleFiles(bin), (QStringList{"Amakrits.Style", "Transparent.Style"}));
}

TEST_F(DisplaySetupsFile, OversizedStyleFileKeepsTheCurrentStyle)
{
    QFile file(dir.filePath(QStringLiteral("Riesig.Style")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One byte over 1 << 20 (1048576 bytes). A sheet that is too large leaves the current style in
    // place, where a missing file restores the default instead.
    ASSERT_TRUE(file.resize((1 << 20) + 1));
    file.close();
    EXPECT_EQ(DisplaySetups::LoadStyleSheet(dir.path(), QStringLiteral("Riesig.Style")).action,
              DisplaySetups::StyleChoice::KeepCurrent);
}

TEST_F(DisplaySetupsFile, StyleFilesAreListedWhateverTheCaseOfTheirExtension)
{
    // The extension match ignores case, so .style, .Style and .STYLE all count. d.txt, a file
    // named just "style" and a folder named folder.style do not. The result is sorted without
    // regard to case: A, b, c.
    for (const char* name : {"b.style", "A.Style", "c.STYLE", "d.txt", "style"})
    {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QDir(dir.path()).mkdir(QStringLiteral("folder.style"));
    EXPECT_EQ(DisplaySetups::StyleFiles(dir.path()), (QStringList{"A.Style", "b.style", "c.STYLE"}));
}

// The two style files the default setups name: present, accepted by Qt, dark and legible.
class ShippedStyle : public ::testing::TestWithParam<const char*>
{
};

int luminance(QRgb c)
{
    // Weights of 0.299, 0.587 and 0.114, scaled by 1000 so the arithmetic stays in integers. The
    // result runs from 0 to 255.
    return (299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c)) / 1000;
}

// While this handler is installed it replaces the previous one, so every Qt message, including
// style-sheet parse warnings, is collected instead of printed.
QStringList g_styleWarnings;
void collectStyleWarnings(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_styleWarnings.append(message);
}

TEST_P(ShippedStyle, IsDarkAndLegible)
{
    const QString name = QString::fromLatin1(GetParam());
    const auto choice = DisplaySetups::LoadStyleSheet(resourcesFolder(), name);
    // The folder is printed so a failure shows where the sheet was looked for.
    ASSERT_EQ(choice.action, DisplaySetups::StyleChoice::Apply) << resourcesFolder().toStdString();
    ASSERT_FALSE(choice.sheet.trimmed().isEmpty());

    g_styleWarnings.clear();
    // The handler is installed before the sheet is set and restored after rendering, so only
    // messages from this sheet are collected and later tests get the previous handler back.
    const QtMessageHandler previous = qInstallMessageHandler(collectStyleWarnings);
    QDialog window;
    window.setStyleSheet(choice.sheet);
    auto* layout = new QVBoxLayout(&window);
    auto* label = new QLabel(QStringLiteral("Messtechniker WWWW"), &window);
    QFont big = label->font();
    big.setPointSize(20);
    label->setFont(big);
    layout->addWidget(label);
    layout->addWidget(new QPushButton(QStringLiteral("Einstellungen (F4)"), &window));
    window.resize(320, 120);
    window.ensurePolished();
    QImage image(window.size(), QImage::Format_ARGB32);
    // The image starts white, so a ground the sheet leaves unpainted would read as light and fail
    // the darkness check.
    image.fill(Qt::white);
    window.render(&image);
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_styleWarnings.isEmpty()) << g_styleWarnings.join('\n').toStdString();

    // The ground is dark, and the label's text is light against it.
    EXPECT_LT(luminance(image.pixel(2, 2)), 70);
    int bright = 0;
    const QRect textArea = label->geometry();
    for (int y = textArea.top(); y <= textArea.bottom(); ++y)
        for (int x = textArea.left(); x <= textArea.right(); ++x)
            if (luminance(image.pixel(x, y)) > 190)
                ++bright;
    // More than 30 pixels above 190 inside the label's geometry means its text is drawn light.
    EXPECT_GT(bright, 30);
}

// Ticks, dots and scroll-bar arrows under the shipped dark styles: light marks on dark boxes.
TEST_P(ShippedStyle, TicksAndScrollArrowsAreVisible)
{
    // Makes the compiled style resources available before the sheet is loaded and rendered.
    initStyleResources();
    const auto choice = DisplaySetups::LoadStyleSheet(resourcesFolder(), QString::fromLatin1(GetParam()));
    ASSERT_EQ(choice.action, DisplaySetups::StyleChoice::Apply);

    QDialog window;
    window.setStyleSheet(choice.sheet);
    auto* layout = new QVBoxLayout(&window);
    auto* an = new QCheckBox(QStringLiteral("Aktiv"), &window);
    an->setChecked(true);
    auto* aus = new QCheckBox(QStringLiteral("Protokoll"), &window);
    auto* radio = new QRadioButton(QStringLiteral("1 min"), &window);
    radio->setChecked(true);
    auto* radioAus = new QRadioButton(QStringLiteral("2 min"), &window);
    auto* sb = new QScrollBar(Qt::Vertical, &window);
    sb->setRange(0, 1440);
    sb->setValue(700);
    // A fixed height of 200 gives the bar room for both arrow buttons and a middle section between
    // them.
    sb->setFixedHeight(200);
    for (QWidget* w : std::initializer_list<QWidget*>{an, aus, radio, radioAus, sb})
        layout->addWidget(w);
    window.resize(220, 340);
    window.ensurePolished();
    QImage image(window.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    window.render(&image);

    // Bright pixels (the light marks) and the mean luminance of a rectangle of the window.
    auto bright = [&](const QRect& r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += luminance(image.pixel(x, y)) > 200 ? 1 : 0;
        return n;
    };
    auto mean = [&](const QRect& r) {
        long sum = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                sum += luminance(image.pixel(x, y));
        // Integer mean over the rectangle's area; every rectangle passed in here is non-empty.
        return int(sum / (r.width() * r.height()));
    };
    // The indicator is the first 18 pixels of a check box or radio button.
    auto indicator = [](QWidget* w) {
        const QRect g = w->geometry();
        // The indicator is taken as a fixed 18 pixels wide, from the widget's left edge and over
        // its full height.
        return QRect(g.left(), g.top(), 18, g.height());
    };
    EXPECT_GT(bright(indicator(an)), 8) << "no tick on a checked box";
    // No pixel of an unchecked box may exceed 200, so nothing tick-like is drawn in the unchecked
    // state.
    EXPECT_EQ(bright(indicator(aus)), 0) << "a mark on an unchecked box";
    // An unchecked box still shows where it is: a frame lighter than the ground.
    auto frame = [&](const QRect& r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += luminance(image.pixel(x, y)) > 120 ? 1 : 0;
        return n;
    };
    // The frame threshold of 120 is lower than the 200 used for marks, so a dim outline counts
    // here but not as a tick.
    EXPECT_GT(frame(indicator(aus)), 10) << "an unchecked box cannot be seen";
    EXPECT_GT(frame(indicator(radioAus)), 10) << "an unchecked radio button cannot be seen";
    EXPECT_GT(bright(indicator(radio)), 8) << "no dot on a checked radio button";
    EXPECT_EQ(bright(indicator(radioAus)), 0);

    // The arrow buttons at both ends: a dark box (dark on average) with a light arrow that points the
    // right way (its wide end holds most of its light pixels), not a light frame or nothing at all.
    const QRect g = sb->geometry();
    const QRect oben(g.left(), g.top(), g.width(), 16);
    // 16-pixel-high areas at both ends of the bar. bottom() - 15 makes the lower area end on the
    // bar's last row.
    const QRect unten(g.left(), g.bottom() - 15, g.width(), 16);
    auto upperHalf = [](const QRect& r) { return QRect(r.left(), r.top() + 1, r.width(), 7); };
    // Two 7-pixel bands that skip each area's first row. An up arrow is wide at the bottom, so its
    // lower band must hold more than twice the bright pixels of its upper band; the down arrow is
    // checked the other way round.
    auto lowerHalf = [](const QRect& r) { return QRect(r.left(), r.top() + 8, r.width(), 7); };
    EXPECT_GT(bright(oben), 8) << "up arrow invisible";
    EXPECT_GT(bright(lowerHalf(oben)), 2 * bright(upperHalf(oben))) << "up arrow does not point up";
    EXPECT_GT(bright(unten), 8) << "down arrow invisible";
    EXPECT_GT(bright(upperHalf(unten)), 2 * bright(lowerHalf(unten))) << "down arrow does not point down";
    // A mean luminance under 110 keeps the arrow box dark, so a light arrow stands out against it.
    EXPECT_LT(mean(oben), 110) << "up arrow a light box";
    EXPECT_LT(mean(unten), 110) << "down arrow a light box";
}

INSTANTIATE_TEST_SUITE_P(Files, ShippedStyle, ::testing::Values("Amakrits.Style", "Transparent.Style"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Each case is named by the file name up to its first dot, for
                             // example "Amakrits", because gtest case names cannot contain '.'.
                             return std::string(info.param).substr(0, std::string(info.param).find('.'));
                         });

} // namespace
