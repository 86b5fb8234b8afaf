/*
 * Drives the theme parser through its public lookups against small theme files and checks how
 * colour entries, image replacements, broken XML and missing files come out. The fixture points
 * the resources folder at the test themes, a test stores a theme name in the user defaults, and
 * the next lookup loads the file of that name without being told to. Folder and defaults outlive
 * the parser object, so both have to be reset after a test.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "Bundle.h"
#include "KvXMLThemeParser.h"
#include "Localization.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

namespace {

// Has to be the key under which the parser looks up the chosen theme, or storing a name in a test
// would have no effect on it.
const QString kParsedThemeKey = QStringLiteral("ThemeKey");

class KvXMLThemeParserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvp::Bundle::setResourcesFolderForTesting(
        kvtest::fixturePath(QStringLiteral("theme_fixtures")));
  }
  // Without this the folder override and the stored theme name would carry over into the next
  // test, since neither belongs to the fixture object.
  void TearDown() override {
    kvp::Bundle::setResourcesFolderForTesting(QString());
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(kParsedThemeKey);
  }
  static void useTheme(const QString& name) {
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(name, kParsedThemeKey);
  }
  // Expected components are doubles such as 0.2, while parsed ones have single precision (about
  // 0.200000003); a test that needs the exact parsed value compares the component itself.
  static void expectColor(const KvColor& color, double r, double g, double b, double a) {
    EXPECT_TRUE(color.isEqualToColor(KvColor(r, g, b, a))) << color.description().toStdString();
  }

  // GoogleTest builds a new fixture object for each test, so no test starts with a theme that an
  // earlier one loaded into this member.
  KvXMLThemeParser parser;
};

TEST_F(KvXMLThemeParserTest, ReadsEntriesAtAnyDepth) {
  useTheme(QStringLiteral("Nested"));
  expectColor(parser.colorInCurrentThemeWithName(QStringLiteral("kavaroOrange")), 1, 0.5, 0, 1);
  // The name is asked for after a lookup because it is the lookup that loads the theme.
  EXPECT_EQ(parser.currentColorTheme(), QStringLiteral("Nested"));
  // The later of two entries wins, wherever it is.
  expectColor(parser.colorInCurrentThemeWithName(QStringLiteral("kavaroTwice")), 0, 1, 0, 1);
  // Missing components read 0: no alpha is fully transparent.
  expectColor(parser.colorInCurrentThemeWithName(QStringLiteral("kavaroNoAlpha")), 0.2, 0.4, 0.6,
              0);
  expectColor(parser.colorInCurrentThemeWithName(QStringLiteral("kavaroOnlyRed")), 0.75, 0, 0, 0);
  // Single precision: 0.2 in the file reads as the float nearest to it.
  EXPECT_EQ(parser.colorInCurrentThemeWithName(QStringLiteral("kavaroNoAlpha")).red(),
            static_cast<double>(0.2f));
}

// Yellow stands for "no colour": an unknown name, a null name and an element that only groups
// others all give it, so a caller cannot tell these cases apart.
TEST_F(KvXMLThemeParserTest, WhatIsNotAColourIsYellow) {
  useTheme(QStringLiteral("Nested"));
  const KvColor& yellow = KvColor::yellowColor();
  EXPECT_EQ(parser.colorInCurrentThemeWithName(QStringLiteral("kavaroIgnored")), yellow);
  EXPECT_EQ(parser.colorInCurrentThemeWithName(QStringLiteral("kavaroUndefined")), yellow);
  EXPECT_EQ(parser.colorInCurrentThemeWithName(QString()), yellow);
  EXPECT_EQ(parser.colorInCurrentThemeWithName(QStringLiteral("Colors")), yellow);  // a group
  // "Red" makes a colour entry even with "RightImage".
  expectColor(parser.colorInCurrentThemeWithName(QStringLiteral("kavaroBoth")), 0.1, 0.2, 0.3, 0.4);
  // As the entry counts as a colour, its "RightImage" is not used and the lookup hands back the
  // name it was given.
  EXPECT_EQ(parser.imageStringInCurrentThemeWithName(QStringLiteral("kavaroBoth")),
            QStringLiteral("kavaroBoth"));
}

TEST_F(KvXMLThemeParserTest, ReplacesImageNames) {
  useTheme(QStringLiteral("Nested"));
  EXPECT_EQ(parser.imageStringInCurrentThemeWithName(QStringLiteral("logo.png")),
            QStringLiteral("logo_dark.png"));
  EXPECT_EQ(parser.imageStringInCurrentThemeWithName(QStringLiteral("blank.png")),
            QStringLiteral("blank.png"));  // an empty replacement keeps the name
  EXPECT_EQ(parser.imageStringInCurrentThemeWithName(QStringLiteral("other.png")),
            QStringLiteral("other.png"));
  // QString's == treats null and empty strings as equal, so this does not pin down which of the
  // two comes back.
  EXPECT_EQ(parser.imageStringInCurrentThemeWithName(QString()), QString());
}

TEST_F(KvXMLThemeParserTest, ImagesOnlyTheme) {
  useTheme(QStringLiteral("NoColours"));
  EXPECT_EQ(parser.imageStringInCurrentThemeWithName(QStringLiteral("chart.png")),
            QStringLiteral("chart_alt.png"));
  EXPECT_EQ(parser.colorInCurrentThemeWithName(QStringLiteral("kavaroOrange")),
            KvColor::yellowColor());
  // The result holds colours only: the image replacement found above does not count as an entry.
  EXPECT_TRUE(parser.loadColorTheme().isEmpty());
}

// An XML error does not discard the theme: entries met before it stay usable, even one whose
// element is never closed, and those after it count as missing.
TEST_F(KvXMLThemeParserTest, MalformedFileKeepsWhatWasRead) {
  useTheme(QStringLiteral("Broken"));
  expectColor(parser.colorInCurrentThemeWithName(QStringLiteral("kavaroBeforeError")), 0, 1, 0, 1);
  expectColor(parser.colorInCurrentThemeWithName(QStringLiteral("kavaroUnclosed")), 1, 0, 0, 1);
  EXPECT_EQ(parser.colorInCurrentThemeWithName(QStringLiteral("kavaroAfterError")),
            KvColor::yellowColor());
}

TEST_F(KvXMLThemeParserTest, ExternalEntitiesAreNotRead) {
  useTheme(QStringLiteral("ExternalEntity"));
  expectColor(parser.colorInCurrentThemeWithName(QStringLiteral("kavaroInside")), 0, 0, 1, 1);
  EXPECT_EQ(parser.colorInCurrentThemeWithName(QStringLiteral("kavaroFromOutside")),
            KvColor::yellowColor());
}

TEST_F(KvXMLThemeParserTest, MissingThemeFileGivesYellowAndPlainNames) {
  useTheme(QStringLiteral("NoSuchTheme"));
  EXPECT_EQ(parser.colorInCurrentThemeWithName(QStringLiteral("kavaroOrange")),
            KvColor::yellowColor());
  EXPECT_EQ(parser.imageStringInCurrentThemeWithName(QStringLiteral("logo.png")),
            QStringLiteral("logo.png"));

  // Choosing a theme that exists brings the colours back.
  useTheme(QStringLiteral("Nested"));
  expectColor(parser.colorInCurrentThemeWithName(QStringLiteral("kavaroOrange")), 1, 0.5, 0, 1);
  // An empty name loads nothing: the loaded theme stays.
  useTheme(QString());
  parser.loadTheme();
  EXPECT_EQ(parser.currentColorTheme(), QStringLiteral("Nested"));
}

TEST_F(KvXMLThemeParserTest, SameThemeIsParsedOnce) {
  // Works on a copy in a temporary folder, because the theme file is replaced halfway through the
  // test.
  QTemporaryDir resources;
  ASSERT_TRUE(resources.isValid());
  ASSERT_TRUE(QDir(resources.path()).mkpath(QStringLiteral("themes")));
  const QString path = resources.filePath(QStringLiteral("themes/Once.theme"));
  ASSERT_TRUE(
      QFile::copy(kvtest::fixturePath(QStringLiteral("theme_fixtures/themes/Nested.theme")), path));
  kvp::Bundle::setResourcesFolderForTesting(resources.path());
  useTheme(QStringLiteral("Once"));
  expectColor(parser.colorInCurrentThemeWithName(QStringLiteral("kavaroOrange")), 1, 0.5, 0, 1);

  // Removed rather than overwritten: QFile::copy takes over the source's permissions, so the copy
  // of a read-only fixture could not be opened for writing.
  ASSERT_TRUE(QFile::remove(path));
  QFile replaced(path);
  ASSERT_TRUE(replaced.open(QIODevice::WriteOnly));
  replaced.write("<Once><kavaroOrange Red=\"0\" Green=\"0\" Blue=\"0\" Alpha=\"1\"/></Once>");
  replaced.close();
  // Even an explicit load must not read the file again while the name is unchanged; the
  // replacement would turn kavaroOrange black.
  parser.loadTheme();
  expectColor(parser.colorInCurrentThemeWithName(QStringLiteral("kavaroOrange")), 1, 0.5, 0, 1);
  // Five colours come from the first file, whereas the replacement has a single entry.
  EXPECT_EQ(parser.loadColorTheme().size(), 5);
}

TEST_F(KvXMLThemeParserTest, WithoutThemeKeyTheStandardThemeLoads) {
  // Undoes the folder set in SetUp, so that the fallback theme is looked for in the program's own
  // resources.
  kvp::Bundle::setResourcesFolderForTesting(QString());
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(kParsedThemeKey);
  parser.loadTheme();
  EXPECT_EQ(parser.currentColorTheme(), QStringLiteral("VerdaniTheme"));
  // A lower bound: the theme may gain colours without breaking the test, but may not drop below
  // 143.
  EXPECT_GE(parser.loadColorTheme().size(), 143);
}

}  // namespace
