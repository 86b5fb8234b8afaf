// Outside input: broken, truncated, deep, huge and mis-encoded documents each give a result or a
// parser error, never a crash (run under ASan/UBSan).
#include "KvOFXError.h"
#include "KvOFXParser.h"
#include "KvOFXStatementResponse.h"
#include "OFXTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The deepest dictionary level below `value` (arrays do not count).
int dictionaryDepth(const QVariant& value) {
  // An empty list or any plain value counts 0 and a map counts one more than its deepest child, so
  // an empty map is 1. {"a": [{"b": "1"}]} gives 2: the inner map is 1, the list passes that on
  // unchanged, the outer map adds one.
  int deepest = 0;
  if (value.typeId() == QMetaType::QVariantList) {
    for (const QVariant& item : value.toList()) deepest = std::max(deepest, dictionaryDepth(item));
    return deepest;
  }
  if (value.typeId() != QMetaType::QVariantMap) return 0;
  const QVariantMap map = value.toMap();
  for (const QVariant& item : map) deepest = std::max(deepest, dictionaryDepth(item));
  return deepest + 1;
}

// Exactly one of result and error; a result nests no deeper than the parser allows (the parse
// dictionary, the body and the aggregates).
void expectResultOrError(const QByteArray& data) {
  KvOFXErrorPtr error;
  const auto dict = KvOFXParser(data).parseWithError(&error);
  // On two bools != is an exclusive or: it fails when both a dictionary and an error come back,
  // and also when neither does.
  ASSERT_NE(dict.has_value(), error != nullptr);
  if (dict) {
    ASSERT_LE(dictionaryDepth(*dict), KvOFXParser::maxNestingDepth + 2);
  }
  if (error) {
    ASSERT_EQ(error->title(), QStringLiteral("OFX Parser Error"));
    ASSERT_FALSE(error->error_description().isEmpty());
  }
}

// One fixture per test, so the three run side by side.
class KvOFXHostileFixture : public ::testing::TestWithParam<const char*> {
 protected:
  QByteArray data() const { return ofxtest::readFixture(QString::fromUtf8(GetParam())); }
};

TEST_P(KvOFXHostileFixture, TruncationAtEveryOffset) {
  const QByteArray bytes = data();
  ASSERT_FALSE(bytes.isEmpty());
  // Length 0 is the empty document and the last round is the whole one, hence <= instead of <.
  // Each prefix gets a new parser, so no state carries over from one length to the next.
  for (qsizetype length = 0; length <= bytes.size(); ++length)
    expectResultOrError(bytes.first(length));
}

TEST_P(KvOFXHostileFixture, EveryByteReplacedByASyntaxByte) {
  // Four markup characters, a NUL that would end a C string, and 0xFF, a byte that cannot occur in
  // valid UTF-8. This is a plain char array, not a string literal, so the loop visits the NUL like
  // the others.
  const char replacements[] = {'<', '>', '&', '/', '\0', '\xFF'};
  const QByteArray bytes = data();
  ASSERT_FALSE(bytes.isEmpty());
  for (qsizetype at = 0; at < bytes.size(); ++at) {
    for (const char replacement : replacements) {
      // Writing to the copy detaches it, so the original bytes stay intact and each document
      // differs from the fixture in one place at most.
      QByteArray changed = bytes;
      changed[at] = replacement;
      expectResultOrError(changed);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, KvOFXHostileFixture,
                         ::testing::Values("stmt_102_ascii.ofx", "stmt_211.ofx",
                                           "stmt_160_unicode_bom.ofx"));

// Found by the fuzzer: repeated names at every level of a deep document.
TEST(KvOFXHostileInput, DeepRepeatedNames) {
  QByteArray data = "<OFX>";
  // Each round leaves its first A open, so the depth grows by one per round, and that A holds two
  // children named A: the empty one and the one the next round opens.
  for (int i = 0; i < 40; ++i) data += "<A><B>1</B><A></A>";
  expectResultOrError(data);
  QByteArray shallow = "<OFX>";
  for (int i = 0; i < 30; ++i) shallow += "<A><B>1</B><A></A>";
  expectResultOrError(shallow);
}

TEST(KvOFXHostileInput, AMillionNestedTags) {
  QByteArray data = "OFXHEADER:100\nENCODING:USASCII\n\n<OFX>";
  // Three million bytes of opening tags. The parser has to stop at its depth limit and report it,
  // whatever the length of the input.
  data += QByteArray("<A>").repeated(1000000);
  KvOFXErrorPtr error;
  EXPECT_FALSE(KvOFXParser(data).parseWithError(&error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->error_description(), QStringLiteral("OFX data is nested too deeply."));
}

TEST(KvOFXHostileInput, AHundredThousandUnclosedTransactions) {
  QByteArray data = "<OFX><BANKTRANLIST>";
  // Without </STMTTRN> each transaction opens inside the one before, so this input fails for its
  // depth and not for its length.
  data += QByteArray("<STMTTRN><TRNAMT>1.00<NAME>x").repeated(100000);
  KvOFXErrorPtr error;
  EXPECT_FALSE(KvOFXParser(data).parseWithError(&error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->error_description(), QStringLiteral("OFX data is nested too deeply."));

  // Closed ones, all read, each with only its own raw text.
  QByteArray closed = "<OFX><BANKTRANLIST>";
  // With the closing tags the transactions are siblings at one depth, so their number does not
  // touch the nesting limit. TRNAMT and NAME still lack end tags and finish at the next tag.
  closed += QByteArray("<STMTTRN><TRNAMT>1.00<NAME>x</STMTTRN>").repeated(100000);
  const auto dict = KvOFXParser(closed).parseWithError(nullptr);
  ASSERT_TRUE(dict);
  // A repeated name becomes a list under that name. A missing level turns into an empty map and
  // finally an empty list, which the size check stops before last() is called.
  const QVariantList list = dict->value("ofx_data")
                                .toMap()
                                .value("OFX")
                                .toMap()
                                .value("BANKTRANLIST")
                                .toMap()
                                .value("STMTTRN")
                                .toList();
  ASSERT_EQ(list.size(), 100000);
  EXPECT_EQ(list.last().toMap().value("KVOFX_ORIGINAL_STRING").toString(),
            QStringLiteral("<TRNAMT>1.00<NAME>x"));
}

TEST(KvOFXHostileInput, ATenMegabyteElement) {
  const QByteArray data = "<OFX><MEMO>" + QByteArray(10 * 1024 * 1024, 'x') + "</MEMO></OFX>";
  const auto dict = KvOFXParser(data).parseWithError(nullptr);
  ASSERT_TRUE(dict);
  // The text is ASCII, so the 10485760 bytes must come back as the same number of QString
  // characters.
  EXPECT_EQ(dict->value("ofx_data").toMap().value("OFX").toMap().value("MEMO").toString().size(),
            10 * 1024 * 1024);
}

TEST(KvOFXHostileInput, UnpairedSurrogatesAreRefused) {
  // Writes each unit low byte first, after the matching byte order mark if asked: '<' becomes 3C
  // 00 and 0xD800 becomes 00 D8.
  auto utf16 = [](std::initializer_list<char16_t> units, bool bom) {
    QByteArray out = bom ? QByteArray("\xFF\xFE", 2) : QByteArray();
    for (const char16_t u : units) {
      out.append(char(u & 0xFF));
      out.append(char(u >> 8));
    }
    return out;
  };
  const QByteArray header = "OFXHEADER:100\nENCODING:UNICODE\n\n";
  struct Case {
    QByteArray data;
    const char* error;
  };
  // In turn: a high surrogate before an ordinary character, a low one alone, a high one at the end
  // of the data, a high one without an OFX header, and ED A0 80, which is U+D800 written in UTF-8
  // form. The expected error differs between the documents with a header and those without.
  const Case cases[] = {
      {header + utf16({u'<', u'O', u'F', u'X', u'>', 0xD800, u'<'}, true),
       "OFX Data is empty or could not be interpreted."},
      {header + utf16({u'<', u'O', u'F', u'X', u'>', 0xDC00, u'a'}, false),
       "OFX Data is empty or could not be interpreted."},
      {header + utf16({u'<', u'O', u'F', u'X', u'>', 0xD83D}, false),
       "OFX Data is empty or could not be interpreted."},
      {utf16({u'<', u'O', u'F', u'X', u'>', 0xD800, u'x'}, true),
       "Data is not OFX or unknown character encoding."},
      {QByteArray("<OFX><A>\xED\xA0\x80</OFX>"), "Data is not OFX or unknown character encoding."},
  };
  for (const Case& c : cases) {
    KvOFXErrorPtr error;
    EXPECT_FALSE(KvOFXParser(c.data).parseWithError(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->error_description(), QString::fromUtf8(c.error));
  }
  // A proper pair is fine.
  const auto pair =
      KvOFXParser(header +
                  utf16({u'<', u'O', u'F', u'X', u'>', u'<', u'A', u'>', 0xD83D, 0xDE00}, true))
          .parseWithError(nullptr);
  ASSERT_TRUE(pair);
  // D83D DE00 combines to 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, a single character that
  // QString again holds as two units.
  EXPECT_EQ(pair->value("ofx_data").toMap().value("OFX").toMap().value("A").toString(),
            QStringLiteral("\U0001F600"));
}

}  // namespace
