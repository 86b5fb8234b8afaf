// The parser against independent readings (onsgmls with the OFX DTD, ElementTree) of the
// committed fixtures, and the behaviours of its forms, headers, scanner and errors.
#include "KvOFXError.h"
#include "KvOFXParser.h"
#include "NSDataByteString.h"
#include "OFXTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Feeds byte arrays and strings to KvOFXParser and checks the maps, header fields, raw transaction
// texts and error descriptions that come back. The parse helper takes the byte path, with form
// detection, header and decoding, while body starts from text that is already decoded and so
// exercises the scanner; parseError is for bytes that must be refused. The first two tests read
// committed fixtures, the later ones build small inputs inline, often as tables run in a loop. The
// tests share no state, and the last one covers the byte-string helper, which needs no parser.
std::optional<QVariantMap> parse(const QByteArray& data, KvOFXErrorPtr* error = nullptr) {
  return KvOFXParser(data).parseWithError(error);
}

// A failed parse is recorded but does not stop the test: the caller gets an empty map, so its own
// comparison fails as well instead of reading an optional without a value. The error text is
// printed only if an error object was set.
QVariantMap body(const QString& text) {
  KvOFXErrorPtr error;
  const auto dict = KvOFXParser::parseOFXDataStringError(text, &error);
  EXPECT_TRUE(dict.has_value()) << (error ? error->error_description().toStdString() : "");
  return dict.value_or(QVariantMap());
}

// Hands back the description so that callers compare a single string; the title is checked here
// for all of them. A refusal without an error object gives "<no error>", which none of the
// expected texts equals, so the caller's comparison fails instead of a null pointer being read.
QString parseError(const QByteArray& data) {
  KvOFXErrorPtr error;
  const auto dict = parse(data, &error);
  EXPECT_FALSE(dict.has_value());
  if (!error) return QStringLiteral("<no error>");
  EXPECT_EQ(error->title(), QStringLiteral("OFX Parser Error"));
  return error->error_description();
}

// A fixture x.ofx needs its expected reading beside it as x.expected.json. The raw transaction
// texts are taken out of the parser's result before the comparison, and both sides go through the
// same json helper, so two strings are compared and a difference shows in the output.
TEST(KvOFXParserOracle, EveryFixtureParsesAsTheOraclesReadIt) {
  const QStringList names =
      QDir(ofxtest::fixturePath(QString())).entryList({QStringLiteral("*.ofx")});
  // With a wrong directory the list would be empty and the loop would pass without checking
  // anything. The lower bound prevents that and still lets fixtures be added without a change
  // here.
  ASSERT_GE(names.size(), 12);
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    QFile expectedFile(ofxtest::fixturePath(
        QString(name).replace(QStringLiteral(".ofx"), QStringLiteral(".expected.json"))));
    // ASSERT leaves the whole test, so one fixture without its expected file also keeps the
    // fixtures after it from being checked.
    ASSERT_TRUE(expectedFile.open(QIODevice::ReadOnly));
    const QVariant expected = QJsonDocument::fromJson(expectedFile.readAll()).toVariant();
    KvOFXErrorPtr error;
    const auto dict = parse(ofxtest::readFixture(name), &error);
    ASSERT_TRUE(dict.has_value()) << (error ? error->error_description().toStdString() : "");
    EXPECT_EQ(ofxtest::json(ofxtest::withoutOriginalStrings(*dict)), ofxtest::json(expected));
  }
}

TEST(KvOFXParserOracle, RawTransactionTextIsTheContentUpToItsEndTag) {
  const auto dict = parse(ofxtest::readFixture(QStringLiteral("stmt_102_ascii.ofx")));
  ASSERT_TRUE(dict);
  // A missing key gives an invalid QVariant, whose toMap and toList are empty. A wrong step
  // anywhere in this chain therefore ends in an empty list, which the size check reports before
  // at(5) could go out of range.
  const QVariantList transactions = dict->value("ofx_data")
                                        .toMap()
                                        .value("OFX")
                                        .toMap()
                                        .value("BANKMSGSRSV1")
                                        .toMap()
                                        .value("STMTTRNRS")
                                        .toMap()
                                        .value("STMTRS")
                                        .toMap()
                                        .value("BANKTRANLIST")
                                        .toMap()
                                        .value("STMTTRN")
                                        .toList();
  ASSERT_EQ(transactions.size(), 14);
  const QString raw = transactions.at(5).toMap().value("KVOFX_ORIGINAL_STRING").toString();
  // The raw text begins right behind the start tag and keeps the line break before the end tag.
  // Neither tag belongs to it, which is why the name STMTTRN must not occur in it.
  EXPECT_TRUE(raw.startsWith(QStringLiteral("<TRNTYPE>"))) << raw.toStdString();
  EXPECT_TRUE(raw.endsWith(u'\n'));
  EXPECT_FALSE(raw.contains(QStringLiteral("STMTTRN")));
  EXPECT_TRUE(raw.contains(QStringLiteral("&amp; more"))) << "entities stay as written";
}

TEST(KvOFXParserForms, HeadersOfTheThreeForms) {
  const auto sgml = parse(ofxtest::readFixture(QStringLiteral("stmt_102_1252.ofx")));
  ASSERT_TRUE(sgml);
  const QVariantMap header = sgml->value("ofx_header").toMap();
  EXPECT_EQ(header.value("OFXHEADER").toString(), QStringLiteral("100"));
  EXPECT_EQ(header.value("CHARSET").toString(), QStringLiteral("1252"));
  EXPECT_EQ(header.value("NEWFILEUID").toString(), QStringLiteral("NONE"));
  // The count shows that no other line of the file got into the header map beside the expected
  // fields; the three lookups above would not notice an extra one.
  EXPECT_EQ(header.size(), 9);

  const auto xml = parse(ofxtest::readFixture(QStringLiteral("stmt_211.ofx")));
  ASSERT_TRUE(xml);
  // The whole map is compared, so a surplus entry fails too. ENCODING stands beside the OFX fields
  // in one flat map.
  EXPECT_EQ(xml->value("ofx_header").toMap(), (QVariantMap{{"ENCODING", "UTF-8"},
                                                           {"OFXHEADER", "200"},
                                                           {"VERSION", "211"},
                                                           {"SECURITY", "NONE"},
                                                           {"OLDFILEUID", "NONE"},
                                                           {"NEWFILEUID", "NONE"}}));

  const auto bare = parse(ofxtest::readFixture(QStringLiteral("stmt_bare.ofx")));
  ASSERT_TRUE(bare);
  // This holds for an empty map as well as for a missing key, so callers of a bare body cannot
  // count on header fields. The content still sits under ofx_data, as in the other two forms.
  EXPECT_TRUE(bare->value("ofx_header").toMap().isEmpty());
  EXPECT_TRUE(bare->value("ofx_data").toMap().contains("OFX"));
}

// Each row is put together as the OFXHEADER line, the row's header lines, an empty line and the
// body. A row's header text must therefore bring its own line ends; the row with no header text
// leaves only OFXHEADER.
TEST(KvOFXParserForms, EncodingsOfTheOneXBody) {
  struct Case {
    const char* header;
    QByteArray body;
    const char* memo;  // none: the parse fails
  };
  const QByteArray ascii = "<OFX><MEMO>plain</OFX>";
  const QByteArray cp1252 =
      "<OFX><MEMO>M\xFC"
      "ller \x80</OFX>";
  const QByteArray utf8 = "<OFX><MEMO>M\xC3\xBCller \xE2\x82\xAC</OFX>";
  const QString wide = QStringLiteral("<OFX><MEMO>M\u00FCller</OFX>");
  // The unit count is doubled because size counts 16-bit units. Both lengths are given explicitly,
  // as ASCII letters have a zero byte in UTF-16 that would end a plain C string. utf16 yields host
  // byte order, which fits the FF FE mark on a little-endian machine.
  const QByteArray utf16le =
      QByteArray("\xFF\xFE", 2) +
      QByteArray(reinterpret_cast<const char*>(wide.utf16()), 2 * wide.size());
  // With ENCODING USASCII the CHARSET line picks the code page: 8A is read as U+0160 under 1250,
  // and C0 as U+0410 under 1251. With CHARSET NONE only ASCII bytes pass.
  const Case cases[] = {
      {"ENCODING:USASCII\nCHARSET:1252\n", cp1252, "M\u00FCller \u20AC"},
      {"ENCODING:USASCII\nCHARSET:1250\n", QByteArray("<OFX><MEMO>\x8A</OFX>"), "\u0160"},
      {"ENCODING:USASCII\nCHARSET:1251\n", QByteArray("<OFX><MEMO>\xC0</OFX>"), "\u0410"},
      {"ENCODING:USASCII\nCHARSET:NONE\n", ascii, "plain"},
      {"ENCODING:USASCII\nCHARSET:NONE\n", cp1252, nullptr},  // not ASCII
      // ICU, like the Windows code page itself, maps the five bytes 1252 leaves open to C1
      // controls.
      {"ENCODING:USASCII\nCHARSET:1252\n", QByteArray("<OFX><MEMO>a\x81</OFX>"), "a\u0081"},
      {"ENCODING:UTF-8\n", utf8, "M\u00FCller \u20AC"},
      {"ENCODING:UTF-8\n", cp1252, nullptr},
      {"ENCODING:UNICODE\n", utf16le, "M\u00FCller"},
      {"", ascii, "plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    // The header lines stay in 8-bit characters in every row, even in the UNICODE one, where only
    // the body is UTF-16. The added line feed makes the empty line that separates the two.
    const QByteArray data = QByteArray("OFXHEADER:100\n") + c.header + "\n" + c.body;
    KvOFXErrorPtr error;
    const auto dict = parse(data, &error);
    if (!c.memo) {
      EXPECT_FALSE(dict);
      ASSERT_TRUE(error);
      EXPECT_EQ(error->error_description(),
                QStringLiteral("OFX Data is empty or could not be interpreted."));
      // The checks below read the result, which has no value in a row that must fail.
      continue;
    }
    ASSERT_TRUE(dict) << (error ? error->error_description().toStdString() : "");
    EXPECT_EQ(dict->value("ofx_data").toMap().value("OFX").toMap().value("MEMO").toString(),
              QString::fromUtf8(c.memo));
  }
}

// Here the header lines are UTF-16 as well, unlike the UNICODE row of the previous test, so the
// bytes have to be decoded before the header can be found at all. The empty lines in front must
// not be taken for the one that ends the header.
TEST(KvOFXParserForms, WholeDocumentInUtf16AndLeadingBlankLines) {
  const QString text =
      QStringLiteral("\r\n\r\nOFXHEADER:100\r\nENCODING:UNICODE\r\n\r\n<OFX><CODE>7</OFX>");
  QByteArray le("\xFF\xFE", 2);
  le += QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  const auto dict = parse(le);
  ASSERT_TRUE(dict);
  EXPECT_EQ(dict->value("ofx_header").toMap().value("ENCODING").toString(),
            QStringLiteral("UNICODE"));
  EXPECT_EQ(dict->value("ofx_data").toMap().value("OFX").toMap().value("CODE").toString(),
            QStringLiteral("7"));

  // The two spaces before OFXHEADER are passed over along with the line feeds, and the fields and
  // the body after them are still found.
  const auto blank = parse("\n\n  OFXHEADER:100\nVERSION:102\n\n<OFX><CODE>1</OFX>");
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->value("ofx_header").toMap().value("VERSION").toString(), QStringLiteral("102"));
  EXPECT_EQ(blank->value("ofx_data").toMap().value("OFX").toMap().value("CODE").toString(),
            QStringLiteral("1"));
}

TEST(KvOFXParserForms, HeaderLinesAreKeptAsWrittenAndOddOnesSkipped) {
  const auto dict =
      parse("OFXHEADER:100\r\nNAME: spaced \r\nEMPTY:\r\nNOCOLON\r\nA:B:C\r\n:value\r\n\r\n<OFX>");
  ASSERT_TRUE(dict);
  // Values keep their spaces, and a name with nothing after the colon gives an empty string.
  // NOCOLON, A:B:C with its two colons and :value without a name leave no entry, and none of them
  // makes the parse fail.
  EXPECT_EQ(dict->value("ofx_header").toMap(),
            (QVariantMap{{"OFXHEADER", "100"}, {"NAME", " spaced "}, {"EMPTY", ""}}));
}

TEST(KvOFXParserForms, OneXWithoutBodyGivesOnlyTheHeader) {
  KvOFXErrorPtr error;
  const auto dict = parse("OFXHEADER:100\nVERSION:102\n", &error);
  ASSERT_TRUE(dict);
  EXPECT_FALSE(error);
  // The key is missing, not present with an empty map, and no error is set. Code that reads the
  // result can tell a header without a body from a body without content only by contains.
  EXPECT_FALSE(dict->contains("ofx_data"));
  EXPECT_EQ(dict->value("ofx_header").toMap().value("VERSION").toString(), QStringLiteral("102"));
}

TEST(KvOFXParserForms, XmlDeclarationQuotesAndProcessingInstruction) {
  // The declaration accepts single quotes as well as double ones, and its encoding is kept as
  // written under ENCODING. The line break between the two instructions does no harm.
  const auto single = parse(
      "<?xml version='1.0' encoding='US-ASCII'?>\n<?OFX OFXHEADER=\"200\" VERSION=\"220\"?>\n"
      "<OFX><CODE>0</CODE></OFX>");
  ASSERT_TRUE(single);
  EXPECT_EQ(single->value("ofx_header").toMap().value("ENCODING").toString(),
            QStringLiteral("US-ASCII"));
  // Both instructions carry a version. The value kept is the 220 of the OFX instruction, not the
  // 1.0 of the XML declaration.
  EXPECT_EQ(single->value("ofx_header").toMap().value("VERSION").toString(), QStringLiteral("220"));

  // A document may start with the OFX instruction itself. No declaration means no ENCODING entry,
  // hence a map with a single field.
  const auto piOnly = parse("<?OFX OFXHEADER=\"200\"?><OFX><CODE>0</CODE></OFX>");
  ASSERT_TRUE(piOnly);
  EXPECT_EQ(piOnly->value("ofx_header").toMap(), (QVariantMap{{"OFXHEADER", "200"}}));

  // Three ways to lack the instruction give the same description: it is absent, it is not closed
  // by "?>", or the data already ends inside the XML declaration.
  EXPECT_EQ(parseError("<?xml version=\"1.0\"?><OFX></OFX>"),
            QStringLiteral("Missing OFX processing instruction."));
  EXPECT_EQ(parseError("<?xml version=\"1.0\"?><?OFX OFXHEADER=\"200\" <OFX></OFX>"),
            QStringLiteral("Missing OFX processing instruction."));
  EXPECT_EQ(parseError("<?xml version=\"1.0\""),
            QStringLiteral("Missing OFX processing instruction."));
}

TEST(KvOFXParserForms, DetectionErrors) {
  EXPECT_EQ(parseError(QByteArray()), QStringLiteral("no data to parse"));
  EXPECT_EQ(parseError("<html><body>502 Bad Gateway</body></html>"),
            QStringLiteral("Data is not OFX or unknown character encoding."));
  // The description repeats the unknown name as it stood in the header, so a caller can show which
  // encoding was asked for.
  EXPECT_EQ(parseError("OFXHEADER:100\nENCODING:EBCDIC\n\n<OFX>"),
            QStringLiteral("Unknown ENCODING EBCDIC."));
  // No CHARSET line is given here, and the byte FF, which is not ASCII, is still refused and not
  // replaced by some other character.
  EXPECT_EQ(parseError("OFXHEADER:100\nENCODING:USASCII\n\n<OFX>\xFF"),
            QStringLiteral("OFX Data is empty or could not be interpreted."));
  // A bare body or 2.x document in 8-bit bytes that name no encoding cannot be read.
  EXPECT_EQ(parseError("<OFX><MEMO>M\xFCller</OFX>"),
            QStringLiteral("Data is not OFX or unknown character encoding."));

  KvOFXErrorPtr error;
  // The refused text travels with the error under originalString, so that a server's plain error
  // page can still be shown or logged.
  EXPECT_FALSE(parse("HTTP error page", &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->debugInfos().value_or(QVariantMap()).value("originalString").toString(),
            QStringLiteral("HTTP error page"));

  // A filled slot gets the new error as sub-error.
  KvOFXErrorPtr slot = KvOFXError::errorWithTitleDescription(QStringLiteral("earlier"), QString());
  EXPECT_FALSE(parse(QByteArray(), &slot));
  ASSERT_EQ(slot->ofxSubErrors().size(), 1);
  EXPECT_EQ(slot->ofxSubErrors().at(0)->error_description(), QStringLiteral("no data to parse"));
  // No slot: no result and nothing else.
  EXPECT_FALSE(parse("garbage", nullptr));
}

TEST(KvOFXParserForms, XmlDeclaredLatinOneIsReadInThatEncoding) {
  // The lone byte FC is not valid UTF-8, and in a bare body the same bytes are refused. The
  // expected letter can come out only if the declared encoding is used for the body.
  const auto dict = parse(
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><?OFX OFXHEADER=\"200\"?>"
      "<OFX><MEMO>M\xFCller</MEMO></OFX>");
  ASSERT_TRUE(dict);
  EXPECT_EQ(dict->value("ofx_data").toMap().value("OFX").toMap().value("MEMO").toString(),
            QStringLiteral("M\u00FCller"));
}

TEST(KvOFXParserScanner, ElementsAggregatesAndRepeatedNames) {
  struct Case {
    const char* text;
    const char* json;
  };
  // What follows a start tag decides its kind: text makes an element, another tag an aggregate. In
  // <A><X>t<X><Y>1</X></A> the first X is followed by t and becomes a string, the second by <Y>
  // and becomes a map; as the name repeats, X holds an array of both.
  const Case cases[] = {
      // The optional SGML end tag changes nothing.
      {"<S><CODE>0</CODE><SEVERITY>INFO</S>", R"({"S":{"CODE":"0","SEVERITY":"INFO"}})"},
      {"<S><CODE>0<SEVERITY>INFO</S>", R"({"S":{"CODE":"0","SEVERITY":"INFO"}})"},
      // Trimmed, inner white space kept.
      {"<A><B>  two  words \r\n</A>", R"({"A":{"B":"two  words"}})"},
      // An element with its end tag and nothing between is an empty aggregate.
      {"<A><B></B></A>", R"({"A":{"B":{}}})"},
      // One STMTTRN is a dictionary, three an array in document order.
      {"<L><T><N>1</T></L>", R"({"L":{"T":{"KVOFX_ORIGINAL_STRING":"<N>1","N":"1"}}})"},
      {"<L><T><N>1</T><T><N>2</T><T><N>3</T></L>",
       R"({"L":{"T":[{"KVOFX_ORIGINAL_STRING":"<N>1","N":"1"},{"KVOFX_ORIGINAL_STRING":"<N>2","N":"2"},)"
       R"({"KVOFX_ORIGINAL_STRING":"<N>3","N":"3"}]}})"},
      // Texts and aggregates mix in one array.
      {"<A><X>t<X><Y>1</X></A>", R"({"A":{"X":["t",{"Y":"1"}]}})"},
      // Text outside elements is ignored; a body ending in "<" returns what was built.
      {"junk <A>x</A> tail <", R"({"A":"x"})"},
      {"<A><B>1</B><", R"({"A":{"B":"1","KVOFX_UNFINISHED":"1"}})"},
      // Missing end tags at the end are no error: each aggregate the data ends inside is kept as
      // far as it got, and marked.
      {"<A><B><C>1", R"({"A":{"B":{"C":"1","KVOFX_UNFINISHED":"1"},"KVOFX_UNFINISHED":"1"}})"},
      {"<L><T><N>1</T><T><N>2",
       R"({"L":{"T":[{"KVOFX_ORIGINAL_STRING":"<N>1","N":"1"},)"
       R"({"KVOFX_ORIGINAL_STRING":"<N>2","KVOFX_UNFINISHED":"1","N":"2"}],"KVOFX_UNFINISHED":"1"}})"},
      // Aggregates one after another at the same depth keep only their own children.
      {"<A><B><X>1</B><C><Y>2<Z><W>3</Z></C><B><X>4</B></A>",
       R"({"A":{"B":[{"X":"1"},{"X":"4"}],"C":{"Y":"2","Z":{"W":"3"}}}})"},
      // Empty tags are ignored; the whole tag text is the name.
      {"<A><><B x=\"1\">v</A>", R"({"A":{"B x=\"1\"":"v"}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QString text = QString::fromUtf8(c.text);
    // The rows write T for STMTTRN to stay short, so T cannot be used there as a name of its own.
    // In the expected JSON only the quoted "T" is replaced; a <T> inside an expected raw text
    // would stay as it is.
    text.replace(QStringLiteral("<T>"), QStringLiteral("<STMTTRN>"))
        .replace(QStringLiteral("</T>"), QStringLiteral("</STMTTRN>"));
    QString expected = QString::fromUtf8(c.json);
    expected.replace(QStringLiteral("\"T\""), QStringLiteral("\"STMTTRN\""));
    // The expected JSON is parsed and written again by the same helper as the result, so white
    // space in a row does not matter.
    EXPECT_EQ(ofxtest::json(body(text)),
              ofxtest::json(QJsonDocument::fromJson(expected.toUtf8()).toVariant()));
  }
}

TEST(KvOFXParserScanner, StrayEndTagNamesTheOpenAggregate) {
  KvOFXErrorPtr error;
  // MEMO is followed directly by <TRNAMT>, not by text, so it opens as an aggregate. At </STMTTRN>
  // it is the innermost one still open, the names differ, and the message points to MEMO as the
  // likely culprit.
  EXPECT_FALSE(KvOFXParser::parseOFXDataStringError(
      QStringLiteral("<BANKTRANLIST><STMTTRN><MEMO><TRNAMT>5</STMTTRN></BANKTRANLIST>"), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->error_description(),
            QStringLiteral("Found close tag </STMTTRN> without opening tag.\nMaybe there is a "
                           "close tag missing for <MEMO>"));
  // Without the reset the second error would be filed as a sub-error of the first, and the
  // description read below would still be the first one.
  error.reset();
  // Nothing is open here, so the message has no second line with a suggestion.
  EXPECT_FALSE(KvOFXParser::parseOFXDataStringError(QStringLiteral("</X>"), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->error_description(),
            QStringLiteral("Found close tag </X> without opening tag."));
}

TEST(KvOFXParserScanner, NestingIsBounded) {
  QString ok;
  // Opens exactly as many aggregates as are allowed. The element B with its text does not count as
  // a level, and the missing end tags are no error, so this passes; a single further <A> in front
  // goes over the limit.
  for (int i = 0; i < KvOFXParser::maxNestingDepth; ++i) ok += QStringLiteral("<A>");
  ok += QStringLiteral("<B>1");
  EXPECT_TRUE(KvOFXParser::parseOFXDataStringError(ok, nullptr));
  KvOFXErrorPtr error;
  EXPECT_FALSE(KvOFXParser::parseOFXDataStringError(QStringLiteral("<A>") + ok, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->error_description(), QStringLiteral("OFX data is nested too deeply."));
}

TEST(KvOFXParserScanner, RawTransactionTextStopsAtTheNextTransaction) {
  // The second and third open inside the first, whose raw text ends where the second begins.
  const QVariantMap dict = body(
      QStringLiteral("<L><STMTTRN><A>1<STMTTRN><A>2</STMTTRN><STMTTRN></STMTTRN></STMTTRN></L>"));
  // Only one STMTTRN lies directly below L, so it is a map and not an array; the other two are
  // children of it.
  const QVariantMap first = dict.value("L").toMap().value("STMTTRN").toMap();
  EXPECT_EQ(first.value("KVOFX_ORIGINAL_STRING").toString(), QStringLiteral("<A>1"));
  const QVariantList inner = first.value("STMTTRN").toList();
  ASSERT_EQ(inner.size(), 2);
  EXPECT_EQ(inner.at(0).toMap().value("KVOFX_ORIGINAL_STRING").toString(), QStringLiteral("<A>2"));
  // An empty aggregate gets no raw text.
  EXPECT_EQ(inner.at(1).toMap(), QVariantMap());
}

TEST(KvOFXParserScanner, Entities) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Only &lt;, &gt; and &amp; are replaced; &quot;, &apos; and numeric references stay. The text
  // is unescaped once: &amp;lt; becomes &lt; and stops there, whereas replacing &amp; first and
  // &lt; afterwards would wrongly end in "<".
  const Case cases[] = {
      {"a &lt;b&gt; &amp; c", "a <b> & c"},
      {"&amp;lt;", "&lt;"},
      {"&quot;&#60;&apos;", "&quot;&#60;&apos;"},
      {"no entity", "no entity"},
      {"&amp;amp;", "&amp;"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KvOFXParser::unescapeCharactersInOFXSGMLFormattedString(QString::fromUtf8(c.in)),
              QString::fromUtf8(c.out));
  // The same rule through the parser: element text is unescaped exactly once on its way into the
  // map.
  EXPECT_EQ(body(QStringLiteral("<A>x &amp;lt; y</A>")).value("A").toString(),
            QStringLiteral("x &lt; y"));
}

TEST(KvOFXParserScanner, SanityCheck) {
  // Only the beginning counts, after leading white space, and case matters. Passing is no promise
  // that the parse succeeds: "<?xml" is enough here, yet a document that ends inside its
  // declaration is refused.
  EXPECT_TRUE(KvOFXParser::ofxStringSanityCheck(QStringLiteral("\r\n  <OFX>")));
  EXPECT_TRUE(KvOFXParser::ofxStringSanityCheck(QStringLiteral("OFXHEADER:100")));
  EXPECT_TRUE(KvOFXParser::ofxStringSanityCheck(QStringLiteral("<?xml")));
  EXPECT_TRUE(KvOFXParser::ofxStringSanityCheck(QStringLiteral("<?OFX")));
  EXPECT_FALSE(KvOFXParser::ofxStringSanityCheck(QStringLiteral("<ofx>")));
  EXPECT_FALSE(KvOFXParser::ofxStringSanityCheck(QString()));
}

TEST(KvOFXParserCache, IgnoringTheHeader) {
  const auto dict = KvOFXParser(QByteArray("OFXHEADER:100\nDATA:OFXSGML\n\n<OFX><A>b</OFX>"))
                        .parseDataAndIgnoreOfxHeader();
  ASSERT_TRUE(dict);
  // OFX is at the top of this map; there is no ofx_data level around it as in the result of
  // parseWithError.
  EXPECT_EQ(dict->value("OFX").toMap().value("A").toString(), QStringLiteral("b"));
  // No error slot exists on this call, so empty data, undecodable bytes and a stray end tag all
  // look the same to the caller: no value.
  EXPECT_FALSE(KvOFXParser(QByteArray()).parseDataAndIgnoreOfxHeader());
  EXPECT_FALSE(KvOFXParser(QByteArray("<OFX>\xFF")).parseDataAndIgnoreOfxHeader());
  EXPECT_FALSE(KvOFXParser(QByteArray("</A>")).parseDataAndIgnoreOfxHeader());
}

TEST(NSDataByteString, BothDirections) {
  // One decimal number per byte, separated by single spaces: "<" is 60, O is 79, F is 70, X is 88
  // and ">" is 62.
  EXPECT_EQ(NSDataByteString::byteString("<OFX>"), QStringLiteral("60 79 70 88 62"));
  // The length must be given, as the constructor would otherwise stop at the zero byte and the
  // array would be empty.
  EXPECT_EQ(NSDataByteString::byteString(QByteArray("\x00\xFF", 2)), QStringLiteral("0 255"));
  EXPECT_EQ(NSDataByteString::byteString(QByteArray()), QString());
  struct Case {
    const char* text;
    // Empty text is valid and means zero bytes, while a number outside 0 to 255 gives no value at
    // all. Comparing the optional itself keeps these two results apart.
    std::optional<QByteArray> bytes;
  };
  const Case cases[] = {
      {"0 255", QByteArray("\x00\xFF", 2)},
      {"60 79 70 88 62", QByteArray("<OFX>")},
      {"", QByteArray()},
      {"256", std::nullopt},
      {"1000", std::nullopt},
      {"-1", std::nullopt},
      {"12a", QByteArray("\x0C")},  // leading digits, as the platform reads integers
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NSDataByteString::dataFromByteString(QString::fromUtf8(c.text)), c.bytes);
  }
}

}  // namespace
