/*
 * Checks a cursor over a byte array that finds where an element, a length-prefixed binary or a
 * segment ends, counted from a given offset. Tables pair raw bytes with the expected length or
 * index, and std::nullopt stands for no valid end. Each cursor works on a named QByteArray or a
 * temporary used within one expression. The two static text helpers need no cursor.
 */
#include "KvHBCIParseCursor.h"
#include "ParseSegmentException.h"

#include <gtest/gtest.h>

namespace {

struct ElementCase {
  const char* bytes;
  std::optional<qsizetype> length;
};

TEST(KvHBCIParseCursor, ElementLengthStopsAtTheFirstUnescapedSeparator) {
  // Escape bytes count towards the length: "Bank?+Co?:KG" is 12 bytes with its two question marks.
  // "@5@ab+" gives 5 because this scan reads '@' as an ordinary byte. "?\?'" is spelled so that it
  // cannot be taken for a trigraph.
  const ElementCase cases[] = {
      {"abc+", 3},           {"abc:", 3},        {"abc'", 3},  {"+", 0},
      {"Bank?+Co?:KG+", 12}, {"Frage?\?'", 7},   {"a?'b'", 4}, {"@5@ab+", 5},
      {"abc", std::nullopt}, {"", std::nullopt},
  };
  for (const ElementCase& c : cases) {
    const QByteArray bytes(c.bytes);
    const KvHBCIParseCursor cursor(bytes);
    EXPECT_EQ(cursor.elementLength(0), c.length) << c.bytes;
  }
}

TEST(KvHBCIParseCursor, AnEscapeAsTheLastByteAbortsInsteadOfReadingPastTheEnd) {
  const QByteArray bytes("ab?");
  const KvHBCIParseCursor cursor(bytes);
  try {
    (void)cursor.elementLength(0);
    FAIL() << "no abort";
  } catch (const ParseSegmentException& e) {
    EXPECT_EQ(e.reason(), QStringLiteral("unexpected end of answer"));
  }
  // Index 3 equals the size of "ab?", so it is the first position past the data.
  EXPECT_THROW((void)cursor.at(3), ParseSegmentException);
  EXPECT_THROW((void)cursor.at(-1), ParseSegmentException);
}

struct BinaryCase {
  const char* bytes;
  std::optional<qsizetype> length;
  const char* data;
};

TEST(KvHBCIParseCursor, BinaryElementsNeedALengthThatFitsAndASeparatorAfter) {
  // The result covers header and data: "@5@" plus five bytes is 8. In "@1a@x+" the length is the
  // leading 1, so 4 + 1 gives 5. 4294967296 and 18446744073709551616 are 2^32 and 2^64, which
  // would wrap to 0 in a narrower integer.
  const BinaryCase cases[] = {
      {"@5@abcde'", 8, "abcde"},
      {"@5@a'c'e+", 8, "a'c'e"},
      {"@5@abcd'", std::nullopt, nullptr},
      {"@5@abcdef'", std::nullopt, nullptr},
      {"@0@'", std::nullopt, nullptr},
      {"@@'", std::nullopt, nullptr},
      {"@1a@x+", 5, "x"},
      {"@4294967296@x'", std::nullopt, nullptr},
      {"@18446744073709551616@x'", std::nullopt, nullptr},
      {"@99999999999999999999@x'", std::nullopt, nullptr},
      {"@5", std::nullopt, nullptr},
      {"x@1@a'", std::nullopt, nullptr},
  };
  for (const BinaryCase& c : cases) {
    const QByteArray bytes(c.bytes);
    const KvHBCIParseCursor cursor(bytes);
    QByteArray data;
    EXPECT_EQ(cursor.binaryLength(0, &data), c.length) << c.bytes;
    if (c.data) {
      EXPECT_EQ(data, QByteArray(c.data)) << c.bytes;
    }
  }
}

// An element reader takes "@0@" as a binary of no bytes; the scan for a segment's end does not
// need to.
TEST(KvHBCIParseCursor, AnElementMayBeAnEmptyBinary) {
  const BinaryCase cases[] = {
      {"@0@'", 3, ""},
      {"@0@+x'", 3, ""},
      {"@00@:", 4, ""},
      {"@0@x'", std::nullopt, nullptr},
      {"@0@", std::nullopt, nullptr},
      {"@5@abcde'", 8, "abcde"},
  };
  for (const BinaryCase& c : cases) {
    const QByteArray bytes(c.bytes);
    const KvHBCIParseCursor cursor(bytes);
    // The old content shows that an accepted empty binary really clears the output.
    QByteArray data("old");
    EXPECT_EQ(cursor.binaryLength(0, &data, true), c.length) << c.bytes;
    if (c.data) {
      EXPECT_EQ(data, QByteArray(c.data)) << c.bytes;
    }
  }
}

TEST(KvHBCIParseCursor, SegmentEndSkipsEscapesAndAcceptedBinariesOnly) {
  struct Case {
    const char* bytes;
    // Index of the closing quote itself; in "+@3@a'b+c'" the quote at 5 is binary data, so the end
    // is 9.
    std::optional<qsizetype> end;
  } cases[] = {
      {"a?'b'", 4},          {"+@3@a'b+c'", 9},
      {"+@9@a'b'", 5},  // the length does not fit: '@' is an ordinary byte
      {"abc", std::nullopt}, {"a?\?'", 3},
  };
  for (const Case& c : cases) {
    const QByteArray bytes(c.bytes);
    EXPECT_EQ(KvHBCIParseCursor(bytes).segmentEnd(0), c.end) << c.bytes;
  }
}

TEST(KvHBCIParseCursor, LeadingNumbersRefuseOverflow) {
  // Text without leading digits gives 0, the same as a real zero; std::nullopt is kept for values
  // above the qint64 maximum.
  EXPECT_EQ(KvHBCIParseCursor::leadingNumber(u"007"), 7);
  EXPECT_EQ(KvHBCIParseCursor::leadingNumber(u"12a"), 12);
  EXPECT_EQ(KvHBCIParseCursor::leadingNumber(u"abc"), 0);
  EXPECT_EQ(KvHBCIParseCursor::leadingNumber(u"9223372036854775807"),
            std::numeric_limits<qint64>::max());
  EXPECT_EQ(KvHBCIParseCursor::leadingNumber(u"9223372036854775808"), std::nullopt);
  EXPECT_EQ(KvHBCIParseCursor::leadingNumber(u"99999999999999999999"), std::nullopt);
}

TEST(KvHBCIParseCursor, ClearQuestionMarksKeepsTheEscapedCharacter) {
  EXPECT_EQ(KvHBCIParseCursor::clearQuestionMarks(QStringLiteral("Bank?+Co?:KG")),
            QStringLiteral("Bank+Co:KG"));
  EXPECT_EQ(KvHBCIParseCursor::clearQuestionMarks(QStringLiteral("??")), QStringLiteral("?"));
  EXPECT_EQ(KvHBCIParseCursor::clearQuestionMarks(QStringLiteral("?@x")), QStringLiteral("@x"));
}

}  // namespace
