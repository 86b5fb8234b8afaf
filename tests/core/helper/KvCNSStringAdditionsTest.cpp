/*
 * Checks three text replacements: national characters by plain letters, members of a character set
 * by a string, and line breaks by a string. The calls are static and keep nothing between tests.
 * For the last two, a null replacement leaves the text as it is, while an empty but non-null one
 * deletes the matches, so the null state of a QString matters here.
 */
#include <gtest/gtest.h>

#include "KvCNSStringAdditions.h"

namespace {

// Shortens the long call and fixes the order of the two flags, which are both bool and easy to
// swap.
QString replaceSpecial(const QString& text, bool lengthChange, bool umlauts) {
  return KvCNSStringAdditions::
      stringByReplacingSpecialLanguageCharactersAllowingLengthChangeIncludeUmlauts(
          text, lengthChange, umlauts);
}

// With length change allowed, ü becomes "ue" and @ becomes "(at)". Without it each character gives
// exactly one, so ü becomes "u", ß becomes "s" and @ a space. Switching umlauts off leaves ÄÖÜäöüß
// alone but still turns é into "e".
TEST(KvCNSStringAdditions, ReplacesNationalCharacters) {
  const struct {
    QString text;
    bool lengthChange;
    bool umlauts;
    QString expected;
  } cases[] = {
      {QStringLiteral("Müller@bank"), true, true, QStringLiteral("Mueller(at)bank")},
      {QStringLiteral("Müller@bank"), false, true, QStringLiteral("Muller bank")},
      {QStringLiteral("Müller é"), true, false, QStringLiteral("Müller e")},
      {QStringLiteral("ÄÖÜäöüß"), true, true, QStringLiteral("AEOEUEaeoeuess")},
      {QStringLiteral("ÄÖÜäöüß"), false, true, QStringLiteral("AOUaous")},
      {QStringLiteral("ÄÖÜäöüß"), false, false, QStringLiteral("ÄÖÜäöüß")},
      {QStringLiteral("éèê ÉÈÊ óòøõô ÓÒØÕÔ úùû ÚÙÛ íìïî ÍÌÏÎ áàãâå ÁÀÃÂÅ ýÝ çčÇČ šŠ řŘ ñÑ"), false,
       false, QStringLiteral("eee EEE ooooo OOOOO uuu UUU iiii IIII aaaaa AAAAA yY ccCC sS rR nN")},
      {QStringLiteral("Æ ł ő €"), true, true, QStringLiteral("Æ ł ő €")},  // not in the tables
      {QString(), true, true, QString()},
  };
  for (const auto& c : cases) {
    // QString compares null and empty as equal, so the row with the null text proves an empty
    // result, not a null one.
    EXPECT_EQ(replaceSpecial(c.text, c.lengthChange, c.umlauts), c.expected)
        << c.text.toStdString();
  }
}

TEST(KvCNSStringAdditions, ReplacesCharacterSets) {
  const QSet<char16_t> digits{u'1', u'2'};
  // Matches are replaced one by one and not as a run: "22" yields two replacements.
  EXPECT_EQ(KvCNSStringAdditions::stringByReplacingOccurrencesOfCharactersWithString(
                QStringLiteral("a1b22c"), &digits, QStringLiteral("<>")),
            QStringLiteral("a<>b<><>c"));
  EXPECT_EQ(KvCNSStringAdditions::stringByReplacingOccurrencesOfCharactersWithString(
                QStringLiteral("a1b"), &digits, QString()),
            QStringLiteral("a1b"));
  EXPECT_EQ(KvCNSStringAdditions::stringByReplacingOccurrencesOfCharactersWithString(
                QStringLiteral("a1b"), nullptr, QStringLiteral("x")),
            QStringLiteral("a1b"));
  // An empty literal could hide the difference from null, so a real text is cut down to nothing
  // and the assertion below confirms that it is not null.
  QString nothing = QStringLiteral("x");
  nothing.chop(1);  // empty, but a text
  ASSERT_FALSE(nothing.isNull());
  EXPECT_EQ(KvCNSStringAdditions::stringByReplacingOccurrencesOfCharactersWithString(
                QStringLiteral("a1b"), &digits, nothing),
            QStringLiteral("ab"));
}

TEST(KvCNSStringAdditions, ReplacesEveryKindOfLineBreak) {
  // A carriage return followed by a line feed counts as two breaks and gives "||", while the tab
  // is no line break and stays.
  EXPECT_EQ(KvCNSStringAdditions::stringByReplacingNewLineCharactersWithString(
                QStringLiteral("a\nb\rc\u000Bd\u000Ce\u0085f\u2028g\u2029h\r\ni\tj"),
                QStringLiteral("|")),
            QStringLiteral("a|b|c|d|e|f|g|h||i\tj"));
  EXPECT_EQ(KvCNSStringAdditions::stringByReplacingNewLineCharactersWithString(
                QStringLiteral("a\nb"), QString()),
            QStringLiteral("a\nb"));
}

}  // namespace
