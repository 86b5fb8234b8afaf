/*
 * Feeds hand-written HBCI answers to KvHBCIMessageParser and compares the resulting segment
 * dictionaries, or the abort reason, with expected values. Whole answers usually go through
 * ParseResult::of, which yields either a segment list or a reason with its domain; other tests
 * call the parser directly for the error object, preset decrypted data, buffer lifetime and the
 * single element readers. In the inputs an apostrophe ends a segment, + separates elements, :
 * separates the parts of a group, ? escapes the next character and @n@ announces n binary bytes.
 * Those lengths are exact, so editing a nested segment means adjusting its count too.
 */
#include "KvHBCIMessageParser.h"
#include "KvHBCIParseCursor.h"
#include "ParseResult.h"

#include <gtest/gtest.h>

namespace {

TEST(KvHBCIMessageParserCore, HeaderAndTrailerOfOneMessage) {
  const ParseResult r = ParseResult::of("HNHBK:1:3+000000000123+300+dlg1+1'HNHBS:2:1+1'");
  // The ASSERT ends the test before the list is dereferenced, and the streamed reason shows why
  // the parse aborted.
  ASSERT_TRUE(r.segments) << r.reason.toStdString();
  ASSERT_EQ(r.segments->size(), 2);
  const ParsedSegmentDict head = r.segments->at(0);
  // The size element is twelve digits wide with leading zeros, and it is stored as the number 123.
  // The input is far shorter than 123 bytes and still parses, so the announced size is not
  // compared with the real one here.
  EXPECT_EQ(head.value("Nachrichtengroesse").toLongLong(), 123);
  EXPECT_EQ(head.value("HBCI-Version").toLongLong(), 300);
  EXPECT_EQ(head.value("DialogID").toString(), "dlg1");
  EXPECT_EQ(head.value("Nachrichtennummer").toLongLong(), 1);
  EXPECT_TRUE(head.value("-MessageParserKnownSegment-").toBool());
  EXPECT_FALSE(head.value("-MessageParserGermanSegmentName-").toString().isEmpty());
  const QVariantMap kopf = head.value("Segmentkopf").toMap();
  EXPECT_EQ(kopf.value("Segmentkennung").toString(), "HNHBK");
  EXPECT_EQ(kopf.value("Segmentnummer").toLongLong(), 1);
  EXPECT_EQ(kopf.value("Segmentversion").toLongLong(), 3);
  // The optional fourth header part is absent from the input, so its key must be missing rather
  // than present with 0.
  EXPECT_FALSE(kopf.contains("Bezugssegment"));
  EXPECT_EQ(r.segments->at(1).value("Nachrichtennummer_Abschluss").toLongLong(), 1);
}

TEST(KvHBCIMessageParserCore, ReferenceMessageOfTheHeader) {
  const ParseResult r = ParseResult::of("HNHBK:1:3+000000000123+300+dlg1+2+dlg0:1'");
  // The last element is a group: dlg0:1 becomes a nested map holding the dialog ID and the message
  // number.
  const QVariantMap ref = r.first().value("Bezugsnachricht").toMap();
  EXPECT_EQ(ref.value("Bezugs_DialogID").toString(), "dlg0");
  EXPECT_EQ(ref.value("Bezugs_Nachrichtennummer").toLongLong(), 1);
}

// One row of an abort table: the answer to parse and the exact reason expected. Rows are read as C
// strings, so an input cannot contain a zero byte.
struct AbortCase {
  const char* bytes;
  const char* reason;
};

TEST(KvHBCIMessageParserCore, AbortsCarryTheirReason) {
  const QString sixtyFour(64, QLatin1Char('X'));
  // Neighbouring rows separate similar failures. A size of eleven digits fails on its length,
  // while twelve characters ending in a letter fail on their format. The twenty-digit numbers
  // exceed a 64-bit integer and must be reported, not wrapped. With @5@abcd' the five announced
  // bytes include the apostrophe, so nothing is left to end the segment. A line feed after the
  // last segment also aborts, because trailing bytes are not ignored.
  const AbortCase cases[] = {
      {"HNHBK:1:3+00000000012+300+dlg1+1'", "Error in message size element of segment HNHBK"},
      {"HNHBK:1:3+00000000012a+300+dlg1+1'",
       "Message size element of segment HNHBK in wrong format"},
      {"HNHBK:1:3+000000000123+210+dlg1+1'", "HBCI version 210 is not supported"},
      {"HNHBK:1:3+000000000123+3000+dlg1+1'", "Wrong HBCI version length"},
      {"HNHBK:1:3+000000000123+300++1'", "DialogID could not be parsed!"},
      {"HNHBK:1:3+000000000123+300+d+0'", "Message number is smaller than 1 in HNHBK segment"},
      {"HNHBK:1:3+000000000123+300+d+12345'", "Wrong message number length in HNHBK segment"},
      {"HNHBS:1:1+0'", "Message number is smaller than 1 in HNHBS segment"},
      {"HIRMS:0:2+0010::ok'", "Segment number is smaller then 1 in segment header HIRMS"},
      {"HIRMS:4+0010::ok'", "Missing element 2 in segment header HIRMS"},
      {"HIRMS:4:2:3:1+0010::ok'", "Unknown element in segment header HIRMS"},
      {"HIRMS:4:2:0+0010::ok'",
       "referenz segment number is smaller then 1 in segment header HIRMS"},
      {"HIRMS:99999999999999999999:2+0010::ok'", "Number too large in segment header HIRMS"},
      {"HNHBS:1:1+1'\n", "Can't find next segment header: \"\n\""},
      {"HISAL:3:8+x'", "parseHISALSegment does not support segment version 8"},
      {"HIUPA:3:5+x'", "parseHIUPASegment segmentversion 5 not supported"},
      // The nested abort's reason reaches the caller.
      {"HNVSD:999:1+@4@abcd'", "Can't find next segment header: \"abcd\""},
      {"HNVSD:999:1+@14@HISYN:4:4+x+0''", "parseHISYNSegment could not parse message number"},
      {"HNVSD:999:1+abcd'", "missing @ char in HNVSD segment"},
      {"HNVSD:999:1+@@abcd'", "could not parse binary length in HNVSD segment"},
      {"HNVSD:999:1+@5@abcd'", "could not find end of binary data in HNVSD segment"},
      {"HNVSD:999:1+@99999999999999999999@a'", "could not parse binary length in HNVSD segment"},
      {"HNVSD:999:1+@0@'", "could not find end of binary data in HNVSD segment"},
      {"AB:1:1'", "Can't find next segment header: \"B:1:1'\""},
      {"HNHBS:1:1+1?", "unexpected end of answer"},
  };
  for (const AbortCase& c : cases) {
    const ParseResult r = ParseResult::of(QByteArray(c.bytes));
    EXPECT_FALSE(r.segments) << c.bytes;
    // The full text is compared, so rewording a reason in the parser means changing its row here
    // as well.
    EXPECT_EQ(r.reason, QString::fromUtf8(c.reason)) << c.bytes;
    EXPECT_EQ(r.domain, "ParseError") << c.bytes;
  }
  // A long unreadable remainder is quoted only by its first 64 characters plus an ellipsis, which
  // keeps the reason short however large the answer is.
  const QByteArray junk(1000, 'X');
  EXPECT_EQ(ParseResult::of(junk).reason,
            QStringLiteral("Can't find next segment header: \"%1…\"").arg(sixtyFour));
}

// The message head and end: numbers taken from their leading digits, any segment version, and
// the reference message's own reasons.
TEST(KvHBCIMessageParserCore, FrameRulesOfHeadAndEnd) {
  // The head has segment version 2 instead of 3 and is read all the same. The message number 1a
  // counts as 1 and the reference number 2b as 2, since reading stops at the first character that
  // is not a digit.
  const ParseResult head = ParseResult::of("HNHBK:1:2+000000000123+220+dlg1+1a+dlg0:2b'");
  ASSERT_TRUE(head.segments) << head.reason.toStdString();
  EXPECT_EQ(head.first().value("HBCI-Version").toLongLong(), 220);
  EXPECT_EQ(head.first().value("Nachrichtennummer").toLongLong(), 1);
  EXPECT_FALSE(head.first().contains("HNHBK_HBCIVersion"));
  EXPECT_EQ(
      head.first().value("Bezugsnachricht").toMap().value("Bezugs_Nachrichtennummer").toLongLong(),
      2);
  // The same leading-digit rule holds for the message end: 3x gives 3, and segment version 7 is
  // accepted.
  const ParseResult end = ParseResult::of("HNHBS:1:7+3x'");
  ASSERT_TRUE(end.segments) << end.reason.toStdString();
  EXPECT_EQ(end.first().value("Nachrichtennummer_Abschluss").toLongLong(), 3);

  // The leniency has limits: version 30a is refused as a whole, and x1 has no leading digit, so it
  // is reported as smaller than 1. An optional reference that has been started must be complete,
  // so a bare + after the message number already aborts. Left-over parts such as 1:x abort too,
  // because a group has to be read to its end.
  const AbortCase cases[] = {
      {"HNHBK:1:3'", "Error in message size element of segment HNHBK"},
      {"HNHBK:1:3+000000000123+30a+dlg1+1'", "HBCI version 30a is not supported"},
      {"HNHBK:1:3+000000000123+300+dlg1+x1'", "Message number is smaller than 1 in HNHBK segment"},
      {"HNHBK:1:3+000000000123+300+dlg1+1+'", "Reference DialogID could not be parsed!"},
      {"HNHBK:1:3+000000000123+300+dlg1+1++x'", "Reference DialogID could not be parsed!"},
      {"HNHBK:1:3+000000000123+300+dlg1+1+dlg0:0'", "Reference Message number is smaller than 1"},
      {"HNHBK:1:3+000000000123+300+dlg1+1+dlg0:12345'", "Wrong reference message number length"},
      {"HNHBK:1:3+000000000123+300+dlg1+1+dlg0'", "Wrong reference message number length"},
      {"HNHBK:1:3+000000000123+300+dlg1+1:x'", "HNHBK: the segment could not be read to its end"},
      {"HNHBK:1:3+000000000123+300+dlg1+1+dlg0:1:x'",
       "HNHBK: the segment could not be read to its end"},
      {"HNHBS:1:1'", "Wrong message number length in HNHBS segment"},
      {"HNHBS:1:1+12345'", "Wrong message number length in HNHBS segment"},
      // Each element follows the separator of its own container, and none is read beyond the
      // segment's apostrophe.
      {"HNHBK:1:3+000000000123+300:dlg1+1'", "DialogID could not be parsed!"},
      {"HNHBK:1:3+000000000123+300+dlg1:1'", "Wrong message number length in HNHBK segment"},
      {"HNHBK:1:3+000000000123+300+dlg1+1+dlg0+1'", "Wrong reference message number length"},
      {"HNHBK:1:3+000000000123+300'dlg1+1'HNHBS:2:1+1'", "DialogID could not be parsed!"},
      {"HNHBK:1:3'000000000123+300+dlg1+1'", "Error in message size element of segment HNHBK"},
      {"HNHBS:1:1'12'HNHBS:2:1+1'", "Wrong message number length in HNHBS segment"},
  };
  for (const AbortCase& c : cases) {
    const ParseResult r = ParseResult::of(QByteArray(c.bytes));
    EXPECT_FALSE(r.segments) << c.bytes;
    EXPECT_EQ(r.reason, QString::fromUtf8(c.reason)) << c.bytes;
  }
}

TEST(KvHBCIMessageParserCore, TheErrorObjectNamesTheExceptionAndKeepsTheUserInfo) {
  // The parser is called directly because this test needs the error object itself, which carries
  // more than the reason text.
  KvHBCIMessageParser parser;
  std::shared_ptr<KvHBCIError> error;
  EXPECT_FALSE(parser.parseMessagesError(QByteArray("HIRMS:4+x'"), &error));
  ASSERT_TRUE(error);
  // The title holds the readable reason, while error_description holds the name of the exception.
  // Callers that show a message need the title.
  EXPECT_EQ(error->title(), "Missing element 2 in segment header HIRMS");
  EXPECT_EQ(error->error_description(), "ParseSegmentException");
  EXPECT_EQ(error->domain(), "ParseError");
  ASSERT_TRUE(error->debugInfos());
  // A missing answer gives no result, and passing nullptr for the error is allowed: the failure
  // then shows only in the empty return value.
  EXPECT_FALSE(parser.parseMessagesError(std::nullopt, nullptr));
  EXPECT_FALSE(parser.parseMessagesError(QByteArray("HIRMS:4+x'"), nullptr));
}

TEST(KvHBCIMessageParserCore, ReferenceSegmentOfTheHeader) {
  EXPECT_EQ(ParseResult::of("HIRMS:4:2:3+0010::ok'")
                .first()
                .value("Segmentkopf")
                .toMap()
                .value("Bezugssegment")
                .toLongLong(),
            3);
  // An empty reference part counts as not given, so the key is left out. An explicit 0 in the same
  // place aborts, as the abort table checks.
  EXPECT_FALSE(ParseResult::of("HIRMS:4:2:+0010::ok'")
                   .first()
                   .value("Segmentkopf")
                   .toMap()
                   .contains("Bezugssegment"));
}

TEST(KvHBCIMessageParserCore, UnknownSegmentsKeepTheirRawText) {
  // Only the last apostrophe of the first segment ends it. The one after ? is escaped, and the two
  // after @2@ are binary data. A scan that ignored either rule would cut the segment short and
  // misread the rest as new segments.
  const ParseResult r = ParseResult::of("HIXYZ:5:1+a?'b+@2@''+c'HNHBS:6:1+1'");
  ASSERT_TRUE(r.segments) << r.reason.toStdString();
  ASSERT_EQ(r.segments->size(), 2);
  EXPECT_FALSE(r.first().value("-MessageParserKnownSegment-").toBool());
  // The raw text keeps the escape characters, the binary marker and the closing apostrophe,
  // exactly as received.
  EXPECT_EQ(r.first().value("-MessageParserSegmentAsStringKey-").toString(),
            "HIXYZ:5:1+a?'b+@2@''+c'");
  // An unknown segment that never ends consumes the rest.
  const ParseResult open = ParseResult::of("HIXYZ:5:1+abc");
  ASSERT_TRUE(open.segments);
  EXPECT_EQ(open.segments->size(), 1);
  // Without a closing apostrophe the segment is still listed, but no raw text is stored for it.
  EXPECT_FALSE(open.first().contains("-MessageParserSegmentAsStringKey-"));
}

TEST(KvHBCIMessageParserCore, ATrailingElementOfAKnownSegmentDoesNotHideTheNextSegment) {
  // Read as written, the walk would take "'HIRMS" for an unknown code and lose the error 9010.
  const ParseResult r = ParseResult::of("HNHBS:5:1+1+extra'HIRMS:6:2+9010::Fehler'");
  ASSERT_TRUE(r.segments) << r.reason.toStdString();
  ASSERT_EQ(r.segments->size(), 2);
  // The value() calls on the list and maps return defaults when something is missing, so a lost
  // code shows up as 0 in the comparison instead of stopping the test run.
  EXPECT_EQ(r.segments->at(1)
                .value("Rueckmeldungen_Array")
                .toList()
                .value(0)
                .toMap()
                .value("RueckmeldungsCode")
                .toLongLong(),
            9010);
}

TEST(KvHBCIMessageParserCore, ResynchronisationAppendsNothingForSkippedBytes) {
  // No segment code starts at the first byte, so the parser moves forward until one fits before
  // the colon. It settles on the six characters yHIRMS, which is not a known code; the four bytes
  // before it leave no entry of their own.
  const ParseResult r = ParseResult::of("xyzzyHIRMS:6:2+0010::ok'");
  ASSERT_TRUE(r.segments) << r.reason.toStdString();
  ASSERT_EQ(r.segments->size(), 1);
  EXPECT_FALSE(r.first().value("-MessageParserKnownSegment-").toBool());  // "yHIRMS" is six long
  // A megabyte of junk in front of a ':' costs one scan, not one pass per byte.
  QByteArray junk(1 << 20, 'Q');
  // The colon gives the search something to find after 1,048,576 filler bytes. Without one the
  // parse would abort, as the run of 1000 X does.
  junk += ":1:1+x'";
  const ParseResult big = ParseResult::of(junk);
  ASSERT_TRUE(big.segments);
  EXPECT_EQ(big.segments->size(), 1);
}

TEST(KvHBCIMessageParserCore, ParameterSegmentsOfUnreadVersionsAreKeptAsUnknown) {
  // Reaching the HISAL reason proves that the two segments before it were passed without an abort.
  // An unsupported version is therefore tolerated for HITANS and HIPINS, but ends the whole parse
  // for HISAL.
  const ParseResult r =
      ParseResult::of("HITANS:10:7:4+1+1+1+J:N:0:future'HIPINS:11:2:4+x'HISAL:12:8:3+x'");
  EXPECT_FALSE(r.segments);
  EXPECT_EQ(r.reason, "parseHISALSegment does not support segment version 8");
  const ParseResult ok = ParseResult::of("HITANS:10:7:4+1+1+1+J:N:0:future'HIPINS:11:2:4+x'");
  ASSERT_TRUE(ok.segments) << ok.reason.toStdString();
  ASSERT_EQ(ok.segments->size(), 2);
  for (const ParsedSegmentDict& s : *ok.segments) {
    // Being kept as unknown means both things at once: the known flag is false and the raw text is
    // available to the caller.
    EXPECT_FALSE(s.value("-MessageParserKnownSegment-").toBool());
    EXPECT_TRUE(s.contains("-MessageParserSegmentAsStringKey-"));
  }
}

TEST(KvHBCIMessageParserCore, EncryptedDataAsBytesOrNested) {
  const QByteArray answer("HNVSD:999:1+@4@abcd'");
  // With false as second argument the encrypted data is returned as bytes. By default it is parsed
  // as segments, and this same answer would abort because abcd is not a segment.
  const ParseResult raw = ParseResult::of(answer, false);
  ASSERT_TRUE(raw.segments);
  EXPECT_EQ(raw.first().value("BinaryDataLength").toLongLong(), 4);
  EXPECT_EQ(raw.first().value("BinaryData").toByteArray(), QByteArray("abcd"));
  // The start position counts from the beginning of the answer: the head and @4@ take 15 bytes, so
  // the data begins at index 15.
  EXPECT_EQ(raw.first().value("BinaryDataStartPos").toULongLong(), quint64(answer.indexOf('a')));

  const QByteArray inner("HIRMG:2:2+0010::ok'");
  const ParseResult nested =
      ParseResult::of("HNVSD:999:1+@" + QByteArray::number(inner.size()) + "@" + inner + "'");
  ASSERT_TRUE(nested.segments) << nested.reason.toStdString();
  const QVariantList crypted = nested.first().value("CryptedSegments_Array").toList();
  ASSERT_EQ(crypted.size(), 1);
  EXPECT_EQ(crypted.at(0).toMap().value("Rueckmeldungen_Array").toList().size(), 1);

  KvHBCIMessageParser parser;
  // Data set here is parsed in place of the bytes in the answer. The abcd in the answer cannot be
  // parsed, so a successful result shows that the preset segments were used.
  parser.setHnvsdDecryptedData(inner);
  const auto decrypted = parser.parseMessagesError(answer, nullptr);
  ASSERT_TRUE(decrypted);
  EXPECT_EQ(decrypted->at(0).value("CryptedSegments_Array").toList().size(), 1);
  EXPECT_FALSE(decrypted->at(0).contains("BinaryData"));
}

TEST(KvHBCIMessageParserCore, NestedValuesOutliveTheAnswerBuffer) {
  // The nested parse reads the encrypted data in place; what it keeps must be its own copy. Under
  // AddressSanitizer a value that still pointed into the freed answer would be reported here.
  std::optional<QList<ParsedSegmentDict>> segments;
  {
    // Two levels of nesting, with an escaped text in between. The inner @13@ covers HIXYZ:2:1+ab'
    // including its own apostrophe; the next apostrophe closes the surrounding HNVSD.
    const QByteArray inner(
        "HNVSD:999:1+@13@HIXYZ:2:1+ab''HIRMG:3:2+0010::?'ok?''HIKIM:4:2+Betreff+Text'");
    const QByteArray answer =
        "HNVSD:999:1+@" + QByteArray::number(inner.size()) + "@" + inner + "'";
    KvHBCIMessageParser parser;
    // Only this result leaves the block. The parser and both buffers are destroyed at its end,
    // before any value is looked at.
    segments = parser.parseMessagesError(answer, nullptr);
  }
  ASSERT_TRUE(segments);
  const QVariantList outer = segments->at(0).value("CryptedSegments_Array").toList();
  ASSERT_EQ(outer.size(), 3);
  const QVariantList deepest = outer.at(0).toMap().value("CryptedSegments_Array").toList();
  ASSERT_EQ(deepest.size(), 1);
  EXPECT_EQ(deepest.at(0).toMap().value("-MessageParserSegmentAsStringKey-").toString(),
            "HIXYZ:2:1+ab'");
  const QVariantList codes = outer.at(1).toMap().value("Rueckmeldungen_Array").toList();
  ASSERT_EQ(codes.size(), 1);
  // Text elements are stored unescaped, so ?'ok?' becomes 'ok' with plain apostrophes.
  EXPECT_EQ(codes.at(0).toMap().value("RueckmeldungsText").toString(), "'ok'");
}

// `inner` inside `levels` encrypted-data envelopes, built in linear time.
QByteArray wrapped(const QByteArray& inner, int levels) {
  // Heads are collected from the innermost outwards, because each one must announce the size of
  // everything inside it.
  QList<QByteArray> heads;
  qsizetype size = inner.size();
  for (int i = 0; i < levels; ++i) {
    heads.append("HNVSD:999:1+@" + QByteArray::number(size) + "@");
    // The extra 1 is the apostrophe that closes this level. For the 12-byte HNHBS segment the
    // first head is 16 bytes long, so the next level announces 12 + 16 + 1 = 29.
    size += heads.last().size() + 1;
  }
  QByteArray out;
  out.reserve(size);
  // The last head belongs to the outermost level, so they are written in reverse order. Appending
  // to one reserved buffer avoids copying the growing data once per level.
  for (qsizetype i = heads.size() - 1; i >= 0; --i) out += heads.at(i);
  out += inner;
  out += QByteArray(levels, '\'');
  return out;
}

TEST(KvHBCIMessageParserCore, EncryptedDataNestsAtMostFourDeep) {
  // The limit is tested on both sides, using the parser's own constant so that the test follows a
  // change of it.
  EXPECT_TRUE(
      ParseResult::of(wrapped("HNHBS:1:1+1'", KvHBCIMessageParser::kMaxHNVSDDepth)).segments);
  EXPECT_FALSE(
      ParseResult::of(wrapped("HNHBS:1:1+1'", KvHBCIMessageParser::kMaxHNVSDDepth + 1)).segments);
  // Nesting far beyond the limit must come back as an ordinary failure. Following all 10000 levels
  // by recursion could exhaust the stack.
  const ParseResult deep = ParseResult::of(wrapped("HNHBS:1:1+1'", 10000));
  EXPECT_FALSE(deep.segments);
}

TEST(KvHBCIMessageParserCore, ElementReaders) {
  KvHBCIMessageParser parser;
  // Reads one text element from the start of the given bytes and returns the length used, or 0 on
  // failure.
  auto text = [&](const char* bytes, QString* out) {
    const QByteArray b(bytes);
    return parser.parseNextSimpleElementAsStringFromDataStartPositionParsedString(
        KvHBCIParseCursor(b), 0, out);
  };
  QString s = QStringLiteral("untouched");
  // The length counts raw bytes without the separator: 12 are consumed although the unescaped text
  // has only 10 characters. A caller needs the raw length to find the next element.
  EXPECT_EQ(text("Bank?+Co?:KG+", &s), 12);
  EXPECT_EQ(s, "Bank+Co:KG");
  EXPECT_EQ(text("Frage?\?'", &s), 7);
  EXPECT_EQ(s, "Frage?");
  // Reset so that the next check can tell an output left alone from one that was overwritten. An
  // element without a separator fails and must not change it.
  s = QStringLiteral("untouched");
  EXPECT_EQ(text("no end", &s), 0);
  EXPECT_EQ(s, "untouched");

  struct NumCase {
    const char* bytes;
    qsizetype length;
    qint64 value;
  } nums[] = {{"1234+", 0, 0}, {"+", 0, 0}, {"12a+", 0, 0}, {"007+", 3, 7}, {"999'", 3, 999}};
  // With a maximum of three characters, 1234 is too long and 12a is refused outright, unlike the
  // leading-digit rule of the message head. Leading zeros count towards the length: 007 uses 3
  // bytes and gives 7.
  for (const NumCase& c : nums) {
    const QByteArray b(c.bytes);
    qint64 n = -1;
    EXPECT_EQ(parser.parseNextSimpleElementAsNumFromDataStartPositionParsedNumMaxLengthAsString(
                  KvHBCIParseCursor(b), 0, &n, 3),
              c.length)
        << c.bytes;
    // A length of 0 means failure; the output is then left unchecked.
    if (c.length) {
      EXPECT_EQ(n, c.value);
    }
  }
  struct JNCase {
    const char* bytes;
    qsizetype length;
    bool value;
  } jns[] = {{"J+", 1, true},   {"j'", 1, true},  {"N:", 1, false}, {"n+", 1, false},
             {"JA+", 0, false}, {"X+", 0, false}, {"+", 0, false}};
  for (const JNCase& c : jns) {
    const QByteArray b(c.bytes);
    // Starting from the opposite value ensures that a reader which reports success without writing
    // its output is caught.
    bool v = !c.value;
    EXPECT_EQ(parser.parseNextSimpleElementAs_JN_FromDataStartPositionParsedNum(
                  KvHBCIParseCursor(b), 0, &v),
              c.length)
        << c.bytes;
    if (c.length) {
      EXPECT_EQ(v, c.value);
    }
  }
}

TEST(KvHBCIMessageParserCore, SmallHelpers) {
  EXPECT_EQ(KvHBCIMessageParser::splitStringOfTwoDigitNumbersToArray("010215"),
            QStringList({"01", "02", "15"}));
  // An odd number of digits cannot be split into pairs, so the result is an empty list and not a
  // partial one.
  EXPECT_TRUE(KvHBCIMessageParser::splitStringOfTwoDigitNumbersToArray("010").isEmpty());
  EXPECT_EQ(KvHBCIMessageParser::splitStringOfOneDigitNumbersToArray("135"),
            QStringList({"1", "3", "5"}));
  // A null string passes the numeric check because it contains no offending character, so callers
  // needing at least one digit must test for emptiness themselves. A missing optional is
  // different: the digit check below refuses it.
  EXPECT_TRUE(KvHBCIMessageParser::is_num_FormatString(QString()));
  EXPECT_FALSE(KvHBCIMessageParser::is_dig_FormatString(std::nullopt));
  EXPECT_FALSE(KvHBCIMessageParser::is_dig_FormatString(QStringLiteral("1a")));
}

}  // namespace
