/*
 * Checks string lookup, resource paths, the preferred languages and placeholder filling against a
 * throwaway resources folder. The fixture writes a small string table to a temporary directory,
 * points Bundle at it and then resets Localization, so lookups made by a test read that table.
 * Both settings are static and outlive a test, which is why TearDown undoes them. The language
 * test also changes the default locale and an environment variable and restores those itself.
 */
#include "Bundle.h"
#include "Localization.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class LocalizationTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath("localization/en");
    QFile file(dir.filePath("localization/en/Table.strings"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The `_BROKEN` entry lacks its closing quote on purpose; a test below expects it to count as
    // missing. The umlaut literal is split after `\x9f` because a hex escape takes in all hex
    // digits that follow, and the `e` of the word is one.
    file.write(
        "// comment\n"
        "\"_PLAIN\" = \"Plain text\";\n"
        "  \"_ESCAPED\"=\"Line\\none \\\"quoted\\\" \\\\ end\";\n"
        "\"_UMLAUT\" = \"Gr\xc3\xbc\xc3\x9f"
        "e\";\n"
        "\"_BROKEN\" = \"no end\n");
    file.close();
    kvp::Bundle::setResourcesFolderForTesting(dir.path());
    kvp::Localization::reset();
  }
  void TearDown() override {
    kvp::Bundle::setResourcesFolderForTesting(QString());
    kvp::Localization::reset();
  }
  // Made anew for each test. Its destructor deletes the folder only after TearDown has pointed
  // Bundle elsewhere.
  QTemporaryDir dir;
};

TEST_F(LocalizationTest, ReadsEntriesWithEscapesAndUtf8) {
  EXPECT_EQ(kvp::Localization::localizedString("_PLAIN", "Table"), "Plain text");
  EXPECT_EQ(kvp::Localization::localizedString("_ESCAPED", "Table"), "Line\none \"quoted\" \\ end");
  EXPECT_EQ(kvp::Localization::localizedString("_UMLAUT", "Table"),
            QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                              "e"));
}

TEST_F(LocalizationTest, MissingKeysAnswerKeyDefaultOrEmpty) {
  // Without a default the key itself is the answer, for an unreadable entry as for a table that
  // does not exist.
  EXPECT_EQ(kvp::Localization::localizedString("_BROKEN", "Table"), "_BROKEN");
  EXPECT_EQ(kvp::Localization::localizedString("_NONE", "NoSuchTable"), "_NONE");
  EXPECT_EQ(kvp::Localization::localizedString("_NONE", "Table", "fallback"), "fallback");
  EXPECT_EQ(kvp::Localization::localizedStringOrEmpty("_NONE", "Table"), "");
}

TEST_F(LocalizationTest, ResourcePathsStayInsideTheFolder) {
  EXPECT_FALSE(kvp::Bundle::pathForResource("Table", "strings", "localization/en").isEmpty());
  EXPECT_TRUE(kvp::Bundle::pathForResource("../Table", "strings", "localization/en").isEmpty());
  EXPECT_TRUE(kvp::Bundle::pathForResource("Table", "strings", "../en").isEmpty());
  EXPECT_TRUE(kvp::Bundle::pathForResource("Missing", "strings", "localization/en").isEmpty());
}

// The answer is kept between calls: a new default locale or language variable must still count.
TEST_F(LocalizationTest, PreferredLanguagesFollowTheDefaultLocaleAndTheLanguageVariable) {
  // A default-constructed QLocale copies the current default, so this holds what the last line of
  // the test puts back.
  const QLocale before;
  const QByteArray language = qgetenv("LANGUAGE");
  // qgetenv gives an empty array both for an unset and for an empty variable; this flag tells them
  // apart when the variable is restored.
  const bool hadLanguage = qEnvironmentVariableIsSet("LANGUAGE");
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(kvp::Bundle::preferredLocalizations().value(0), "de");
  EXPECT_EQ(kvp::Bundle::preferredLocalizations().value(0), "de");
  EXPECT_EQ(kvp::Bundle::preferredLocalizations().last(), "en");
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  EXPECT_EQ(kvp::Bundle::preferredLocalizations().value(0), "fr");
  QLocale::setDefault(QLocale::system());
  // Whether the system locale reads the variable again is Qt's business: the kept answer must
  // agree with what Qt answers now.
  const auto firstOfQt = [] {
    // Cuts a tag such as "de-DE" down to "de", the form in which the localizations are named.
    const QString code = QLocale().uiLanguages().value(0).section('-', 0, 0).toLower();
    return code.isEmpty() || code == "c" ? QStringLiteral("en") : code;
  };
  for (const char* languages : {"it:es", "es:it"}) {
    qputenv("LANGUAGE", languages);
    EXPECT_EQ(kvp::Bundle::preferredLocalizations().value(0), firstOfQt()) << languages;
  }
  if (hadLanguage)
    qputenv("LANGUAGE", language);
  else
    qunsetenv("LANGUAGE");
  QLocale::setDefault(before);
}

}  // namespace

// Values fill the placeholders in their order; a value from outside that holds a placeholder
// (a peer's device name, a database name) never takes the next value.
TEST(LocalizationFill, PlaceholdersTakeTheValuesInOrder) {
  // In the second case the first value, "%@ phone", brings a placeholder into the result, yet
  // "123456" still goes to the second placeholder of the format. Surplus values are dropped, and a
  // placeholder left without a value stays in the text.
  const struct {
    const char* format;
    QStringList values;
    const char* expected;
  } cases[] = {
      {"from %@ to %@", {"2/3/26", "2/4/26"}, "from 2/3/26 to 2/4/26"},
      {"pair with %@: %@", {"%@ phone", "123456"}, "pair with %@ phone: 123456"},
      {"only %@", {"one", "two"}, "only one"},
      {"%@ and %@", {"one"}, "one and %@"},
      {"no placeholder", {"x"}, "no placeholder"},
      {"%@%@", {"", "b"}, "b"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kvp::filledInOrder(QString::fromUtf8(c.format), c.values).toStdString(), c.expected)
        << c.format;
}
