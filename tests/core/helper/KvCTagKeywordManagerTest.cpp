/*
 * Checks the conversion between one line of text and a list of tags, in both directions.
 * Separators from a fixed set of characters split the text, and quotes hold a tag together when it
 * contains such a separator. The writer adds quotes for the same reason, so its output can be read
 * back into the same list. The last test pins down the separator set itself.
 */
#include <gtest/gtest.h>

#include "KvCNSCharacterSetAdditions.h"
#include "KvCTagKeywordManager.h"

namespace {

// Two quotes in a row stand for one literal quote, so a""b is the tag a"b, and """x""" is an
// opening quote, the text "x" with its quotes, and a closing quote. The no-break space and the
// line separator U+2028 do not split, unlike the ideographic space U+3000.
TEST(KvCTagKeywordManager, ParsesTagTexts) {
  const struct {
    QString text;
    QStringList tags;
  } cases[] = {
      {QStringLiteral("a \"b c\" d"),
       {QStringLiteral("a"), QStringLiteral("b c"), QStringLiteral("d")}},
      {QStringLiteral("a\"\"b"), {QStringLiteral("a\"b")}},
      {QStringLiteral("\"\"\"x\"\"\""), {QStringLiteral("\"x\"")}},
      {QStringLiteral("a\u3000b"), {QStringLiteral("a"), QStringLiteral("b")}},
      {QStringLiteral("a\u00A0b"), {QStringLiteral("a\u00A0b")}},
      {QStringLiteral("a\u2028b"), {QStringLiteral("a\u2028b")}},
      {QStringLiteral("  a \t\n b\r\n"), {QStringLiteral("a"), QStringLiteral("b")}},
      // Curly, low and full-width quotes work like straight ones.
      {QStringLiteral("\u201Eone two\u201C \u201Cthree four\u201D \uFF02five six\uFF02"),
       {QStringLiteral("one two"), QStringLiteral("three four"), QStringLiteral("five six")}},
      // An unclosed quote runs to the end; tags are not trimmed or made unique.
      {QStringLiteral("x \"y  z"), {QStringLiteral("x"), QStringLiteral("y  z")}},
      {QStringLiteral("\" a \" a a"),
       {QStringLiteral(" a "), QStringLiteral("a"), QStringLiteral("a")}},
      {QString(), {}},
      {QStringLiteral("   "), {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KvCTagKeywordManager::tagsFromString(c.text), c.tags) << c.text.toStdString();
  }
}

TEST(KvCTagKeywordManager, WritesTagTexts) {
  EXPECT_EQ(
      KvCTagKeywordManager::tagsStringFromTagsArray({QStringLiteral("a"), QStringLiteral("b c")}),
      QStringLiteral("a \"b c\""));
  // Empty tags are left out without leaving a double space. The tab forces quotes just as a space
  // does.
  EXPECT_EQ(KvCTagKeywordManager::tagsStringFromTagsArray(
                {QString(), QStringLiteral("x"), QString(), QStringLiteral("y\tz")}),
            QStringLiteral("x \"y\tz\""));
  EXPECT_EQ(KvCTagKeywordManager::tagsStringFromTagsArray({QStringLiteral("say\"so")}),
            QStringLiteral("say\"so"));  // quotes inside are not doubled
  EXPECT_TRUE(KvCTagKeywordManager::tagsStringFromTagsArray({}).isNull());
}

// Without quotes around it, the tag with the ideographic space would come back as two tags.
TEST(KvCTagKeywordManager, WrittenTagsReadBack) {
  const QStringList tags{QStringLiteral("rent"), QStringLiteral("new car"),
                         QStringLiteral("a\u3000b")};
  EXPECT_EQ(
      KvCTagKeywordManager::tagsFromString(KvCTagKeywordManager::tagsStringFromTagsArray(tags)),
      tags);
}

// The twelve code points from U+2002 to U+200D and the nine others in the first list make 21. Only
// the two ends of that range are tested, and the size check guards against additions.
TEST(KvCNSCharacterSetAdditions, SeparatorSetHasExactly21CodePoints) {
  const QSet<char16_t>& set = KvCNSCharacterSetAdditions::manySpacesAndNewLineCharaterSet();
  EXPECT_EQ(set.size(), 21);
  for (char16_t in : {u'\u0020', u'\u0009', u'\u000A', u'\u000D', u'\u0085', u'\u1680', u'\u180E',
                      u'\u2002', u'\u200D', u'\u205F', u'\u3000'}) {
    EXPECT_TRUE(set.contains(in)) << int(in);
  }
  // Near neighbours of the set that must stay outside, such as U+2001 just below the range. Adding
  // one would change how existing tag texts are split.
  for (char16_t out : {u'\u00A0', u'\u2000', u'\u2001', u'\u2028', u'\u2029', u'\u000B', u'x'}) {
    EXPECT_FALSE(set.contains(out)) << int(out);
  }
}

}  // namespace
