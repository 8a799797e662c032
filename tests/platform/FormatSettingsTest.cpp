/*
 * Checks RegionalFormat: separators, short date format and short day names read from a QLocale,
 * agreement of the german preset with that locale, and the english-side values. It also checks the
 * --locale option, which ApplyLocaleOption removes from the argument list and applies to the
 * current settings, and ScopedFormatSettings putting the earlier settings back. The current
 * settings are global, so the tests that change them first take a ScopedFormatSettings or set
 * known settings.
 */
#include "platform/FormatSettings.h"

#include <gtest/gtest.h>

TEST(FormatSettings, GermanLocaleGivesCommaDotsAndGermanDayNames)
{
    // The short date format uses lower-case mm for the month, the letter FormatDateTime and
    // TryStrToDate take.
    const RegionalFormat fs = RegionalFormat::fromLocale(QLocale("de_DE"));
    EXPECT_EQ(fs.DecimalSeparator, u',');
    EXPECT_EQ(fs.DateSeparator, u'.');
    EXPECT_EQ(fs.TimeSeparator, u':');
    EXPECT_EQ(fs.ShortDateFormat, "dd.mm.yyyy");
    EXPECT_EQ(fs.ShortDayNames, (QStringList{"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"}));
    // The preset must agree with what the locale gives.
    const RegionalFormat preset = RegionalFormat::german();
    EXPECT_EQ(preset.DecimalSeparator, fs.DecimalSeparator);
    EXPECT_EQ(preset.ShortDateFormat, fs.ShortDateFormat);
    EXPECT_EQ(preset.ShortDayNames, fs.ShortDayNames);
}

TEST(FormatSettings, BritishLocaleGivesPointAndSlashes)
{
    const RegionalFormat fs = RegionalFormat::fromLocale(QLocale("en_GB"));
    EXPECT_EQ(fs.DecimalSeparator, u'.');
    EXPECT_EQ(fs.DateSeparator, u'/');
    EXPECT_EQ(fs.ShortDateFormat, "dd/mm/yyyy");
    EXPECT_EQ(fs.ShortDayNames.first(), "Sun");
}

TEST(FormatSettings, LocaleOptionIsTakenOutOfTheArguments)
{
    ScopedFormatSettings keep(RegionalFormat::english());
    // Both the two-argument form and the --locale= form are removed; the other arguments keep
    // their order.
    QStringList args{"pegrix", "M", "--locale", "de_DE", "x"};
    EXPECT_TRUE(ApplyLocaleOption(args));
    EXPECT_EQ(args, (QStringList{"pegrix", "M", "x"}));
    EXPECT_EQ(FormatSettings().DecimalSeparator, u',');

    QStringList args2{"pegrix", "--locale=en_GB", "F"};
    EXPECT_TRUE(ApplyLocaleOption(args2));
    EXPECT_EQ(args2, (QStringList{"pegrix", "F"}));
    EXPECT_EQ(FormatSettings().DecimalSeparator, u'.');
    EXPECT_EQ(FormatSettings().DateSeparator, u'/');

    QStringList none{"pegrix", "N"};
    EXPECT_FALSE(ApplyLocaleOption(none));
    EXPECT_EQ(none, (QStringList{"pegrix", "N"}));

    // A --locale with no value after it is still removed, but ApplyLocaleOption returns false.
    QStringList dangling{"pegrix", "--locale"};
    EXPECT_FALSE(ApplyLocaleOption(dangling));
    EXPECT_EQ(dangling, (QStringList{"pegrix"}));
}

TEST(FormatSettings, ScopedSettingsAreRestored)
{
    SetFormatSettings(RegionalFormat::english());
    {
        ScopedFormatSettings german(RegionalFormat::german());
        EXPECT_EQ(FormatSettings().DecimalSeparator, u',');
    }
    EXPECT_EQ(FormatSettings().DecimalSeparator, u'.');
}
