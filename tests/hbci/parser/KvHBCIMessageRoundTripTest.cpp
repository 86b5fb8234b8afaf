// What the segment builders write, the answer parser reads back: a whole message (envelope,
// encryption head, encrypted data with a signature pair around order and answer-like segments)
// built with the request writer parses to the values it was built from.
#include "DEG_BenutzerdefinierteSignatur.h"
#include "DEG_Kreditinstitutskennung.h"
#include "HBCI_Datenelementgruppe.h"
#include "HKIDN_Identifikation.h"
#include "HKVVB_Verarbeitungsvorbereitung.h"
#include "HNSHA_Signaturabschluss.h"
#include "HNSHK_Signaturkopf.h"
#include "KvHBCILayout.h"
#include "KvHBCIMessage.h"
#include "KvHBCISecurityProfile.h"
#include "KvHBCISegment.h"
#include "KvHBCISegmentHIKIM.h"
#include "ParseResult.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

// A segment of the bank's kind written by the request writer: the same serialiser (escaping,
// binary lengths, trimming) as every order segment.
class AnswerLikeSegment : public KvHBCISegment {
 public:
  // The elements are copied into a vector because the array behind an initializer_list ends with
  // the full expression that made it, while layout() runs later, when the message is written.
  AnswerLikeSegment(const QString& code, quint32 version,
                    std::initializer_list<KvHBCIElement> elements)
      : KvHBCISegment(code), elements_(elements) {
    setSegmentVersion(version);
  }

 protected:
  // Builds a fresh layout from the stored elements on each call, in the order the test listed
  // them, and that order is their position in the written segment. No segment number is given
  // here: the message hands it out, as the numbers 5 to 7 expected below show.
  std::optional<KvHBCILayout> layout() const override {
    KvHBCILayout l;
    for (const KvHBCIElement& e : elements_) l.add(e);
    return l;
  }

 private:
  std::vector<KvHBCIElement> elements_;
};

// A data-element group of plain elements, written by the group writer.
class PlainGroup : public HBCI_Datenelementgruppe {
 public:
  PlainGroup(std::initializer_list<KvHBCIElement> elements) : elements_(elements) {}
  KvHBCILayout layout() const override {
    KvHBCILayout l;
    for (const KvHBCIElement& e : elements_) l.add(e);
    return l;
  }

 private:
  std::vector<KvHBCIElement> elements_;
};

// Wraps a braced list as a shared group. The named initializer_list parameter matters: make_shared
// cannot deduce a type from bare braces, so the list needs its type before it is passed on.
std::shared_ptr<const HBCI_Datenelementgruppe> group(
    std::initializer_list<KvHBCIElement> elements) {
  return std::make_shared<PlainGroup>(elements);
}

// A missing head gives an empty map rather than a failure, so codeOf() then returns an empty
// string and the comparison with the expected code reports it.
QVariantMap segmentHead(const QVariantMap& segment) {
  return segment.value(QStringLiteral("Segmentkopf")).toMap();
}
QString codeOf(const QVariantMap& segment) {
  return segmentHead(segment).value(QStringLiteral("Segmentkennung")).toString();
}
QVariantMap mapAt(const QVariantMap& m, const char* key) {
  return m.value(QString::fromLatin1(key)).toMap();
}

// Builds one message, parses its bytes and checks the result from the outside in: envelope,
// encryption head, then each inner segment. A second parse of the same bytes looks at the
// encrypted data unparsed. Size checks use ASSERT wherever later lines index into the list, so a
// short parse stops the test instead of reading past the end.
TEST(KvHBCIMessageRoundTrip, BuiltMessageParsesBackToItsValues) {
  KvHBCISecurityProfile profile;
  profile.setTanProcessType(2);
  profile.setDefaultTANmethod(QStringLiteral("920"));
  const auto bank = std::make_shared<DEG_Kreditinstitutskennung>(280, QStringLiteral("10050000"));
  // Texts with every character the writer must escape.
  const QString user = QStringLiteral("us?er+1");
  const QString pin = QStringLiteral("p:i'n?");
  KvHBCIMessage message(300, profile, nullptr, std::nullopt, 7, QStringLiteral("dia:log'1"),
                        QStringLiteral("sys+id"), bank, user);
  auto signatureHead = std::make_shared<HNSHK_Signaturkopf>(300, profile, nullptr, std::nullopt,
                                                            QStringLiteral("4711"),
                                                            QStringLiteral("sys+id"), bank, user);
  auto signatureTail = std::make_shared<HNSHA_Signaturabschluss>(
      300, QStringLiteral("4711"), std::nullopt,
      std::make_shared<DEG_BenutzerdefinierteSignatur>(kvp::SecureBuffer(pin), std::nullopt));
  // The pair is added before the order segments but encloses them: the head is expected as the
  // first inner segment (number 2) and the tail as the last (number 8). Both carry the reference
  // 4711, which is read back from each.
  message.addSignatureHeadTail(signatureHead, signatureTail);
  // Kept in a variable because its own bytes are compared with the parse after the message is
  // written.
  const auto hkidn =
      std::make_shared<HKIDN_Identifikation>(300, profile, bank, user, QStringLiteral("sys+id"));
  message.addSegment(hkidn);
  message.addSegment(std::make_shared<HKVVB_Verarbeitungsvorbereitung>(300, 3, 0, 0));
  const QString rcText = QStringLiteral("Auftrag ?ausgef+hrt: 'ok'");
  // Two return codes, one group each: code, an empty position, text, then optional parameters. The
  // first has no parameters, the second has two. The list type is spelled out because make_shared
  // cannot take bare braces.
  message.addSegment(std::make_shared<AnswerLikeSegment>(
      QStringLiteral("HIRMG"), 2,
      std::initializer_list<KvHBCIElement>{
          KvHBCIElement::group(group({KvHBCIElement::code(QStringLiteral("0010")),
                                      KvHBCIElement::empty(), KvHBCIElement::text(rcText)})),
          KvHBCIElement::group(
              group({KvHBCIElement::code(QStringLiteral("3920")), KvHBCIElement::empty(),
                     KvHBCIElement::text(QStringLiteral("Verfahren")),
                     KvHBCIElement::code(QStringLiteral("920")),
                     KvHBCIElement::text(QStringLiteral("9:2?1"))}))}));
  // The ü lies outside ASCII, so this text also fails to match if writer and parser use different
  // character sets.
  message.addSegment(std::make_shared<AnswerLikeSegment>(
      QStringLiteral("HIKIM"), 2,
      std::initializer_list<KvHBCIElement>{
          KvHBCIElement::text(QStringLiteral("Betreff: neu")),
          KvHBCIElement::text(QStringLiteral("Frei+text über 'zwei' Zeilen?"))}));
  message.addSegment(std::make_shared<AnswerLikeSegment>(
      QStringLiteral("HISYN"), 4,
      std::initializer_list<KvHBCIElement>{KvHBCIElement::text(QStringLiteral("neu:e?ID")),
                                           KvHBCIElement::number(12)}));
  const QByteArray bytes = message.wireData();

  const ParseResult r = ParseResult::of(bytes);
  ASSERT_TRUE(r.segments) << r.reason.toStdString() << "\n" << bytes.toStdString();
  const QList<ParsedSegmentDict>& outer = *r.segments;
  // Only the envelope pair, HNVSK and HNVSD stand at the outer level; the seven inner segments are
  // nested in the HNVSD at index 2.
  ASSERT_EQ(outer.size(), 4);

  // Envelope: the length the writer filled in is the length of what was read.
  const QVariantMap hnhbk = outer.at(0);
  EXPECT_EQ(codeOf(hnhbk), "HNHBK");
  EXPECT_EQ(hnhbk.value("Nachrichtengroesse").toLongLong(), bytes.size());
  EXPECT_EQ(hnhbk.value("HBCI-Version").toLongLong(), 300);
  EXPECT_EQ(hnhbk.value("DialogID").toString(), "dia:log'1");
  EXPECT_EQ(hnhbk.value("Nachrichtennummer").toLongLong(), 7);
  EXPECT_EQ(codeOf(outer.at(3)), "HNHBS");
  EXPECT_EQ(outer.at(3).value("Nachrichtennummer_Abschluss").toLongLong(), 7);

  const QVariantMap hnvsk = outer.at(1);
  EXPECT_EQ(codeOf(hnvsk), "HNVSK");
  // 998 stands apart from the running numbers 2 to 8 of the inner segments, so HNVSK does not use
  // up one of them.
  EXPECT_EQ(segmentHead(hnvsk).value("Segmentnummer").toLongLong(), 998);
  EXPECT_EQ(
      mapAt(hnvsk, "HNVSK_SicherheitsprofilDict").value("DEG_SicherheitsprofilCode").toString(),
      "PIN");
  EXPECT_EQ(mapAt(hnvsk, "HNVSK_SicherheitsidentifikationDict")
                .value("DEG_SicherheitsidentifikationIdentifizierungDerPartei")
                .toString(),
            "sys+id");
  const QVariantMap keyName = mapAt(hnvsk, "HNVSK_SchluesselnameDict");
  EXPECT_EQ(keyName.value("DEG_SchluesselnameBenutzerkennung").toString(), user);
  EXPECT_EQ(mapAt(keyName, "Kreditinstitutskennung_Dict").value("Code").toString(), "10050000");
  // Only presence is checked, not the bytes. A missing key would give an empty array too, and so
  // fail here.
  EXPECT_FALSE(mapAt(hnvsk, "HNVSK_VerschluesselungsAlgoDict")
                   .value("DEG_VerschluesselungWertAlgoParameterSchluessel")
                   .toByteArray()
                   .isEmpty());

  // Encrypted data: every inner segment in order, with its number and version.
  const QVariantMap hnvsd = outer.at(2);
  EXPECT_EQ(codeOf(hnvsd), "HNVSD");
  const QVariantList inner = hnvsd.value("CryptedSegments_Array").toList();
  // The entry at index i carries number i + 2, for example HIRMG at index 3 has number 5. The
  // checks below pick segments by these indexes, so adding or moving a segment above means
  // changing both.
  const std::vector<std::pair<QString, qint64>> expected = {
      {"HNSHK", 2}, {"HKIDN", 3}, {"HKVVB", 4}, {"HIRMG", 5},
      {"HIKIM", 6}, {"HISYN", 7}, {"HNSHA", 8}};
  ASSERT_EQ(inner.size(), qsizetype(expected.size()));
  for (qsizetype i = 0; i < inner.size(); ++i) {
    EXPECT_EQ(codeOf(inner.at(i).toMap()), expected[size_t(i)].first);
    EXPECT_EQ(segmentHead(inner.at(i).toMap()).value("Segmentnummer").toLongLong(),
              expected[size_t(i)].second);
  }

  const QVariantMap hnshk = inner.at(0).toMap();
  EXPECT_EQ(hnshk.value("HNSHK_Sicherheitskontrollreferenz").toString(), "4711");
  EXPECT_EQ(mapAt(mapAt(hnshk, "HNSHK_SchluesselnameDict"), "Kreditinstitutskennung_Dict")
                .value("Code")
                .toString(),
            "10050000");

  // Request segments the parser does not read keep the exact bytes the builder wrote.
  EXPECT_EQ(inner.at(1).toMap().value("-MessageParserSegmentAsStringKey-").toString().toLatin1(),
            hkidn->data());

  // Index 3 is HIRMG. Its code "0010" is compared as a number, which drops the leading zeros and
  // gives 10.
  const QVariantList codes = inner.at(3).toMap().value("Rueckmeldungen_Array").toList();
  ASSERT_EQ(codes.size(), 2);
  EXPECT_EQ(codes.at(0).toMap().value("RueckmeldungsCode").toLongLong(), 10);
  EXPECT_EQ(codes.at(0).toMap().value("RueckmeldungsText").toString(), rcText);
  // The parameters are what follows the text. "9:2?1" must stay one entry: if its escaped colon
  // were taken as a separator, the list would have three.
  EXPECT_EQ(codes.at(1).toMap().value("Rueckmeldungsparameter_Array").toList(),
            QVariantList({"920", "9:2?1"}));

  const QVariantList notes =
      inner.at(4).toMap().value("MessageParserKreditinstitutsmeldungenArray").toList();
  ASSERT_EQ(notes.size(), 1);
  // This segment arrives as an object inside the QVariant. value() gives a null pointer when
  // another type is stored, hence the ASSERT before it is used.
  const auto note = notes.at(0).value<std::shared_ptr<KvHBCISegmentHIKIM>>();
  ASSERT_TRUE(note);
  EXPECT_EQ(note->betreff(), QStringLiteral("Betreff: neu"));
  EXPECT_EQ(note->freitextmeldung(), QStringLiteral("Frei+text über 'zwei' Zeilen?"));

  EXPECT_EQ(inner.at(5).toMap().value("Sync_SystemID").toString(), "neu:e?ID");
  EXPECT_EQ(inner.at(5).toMap().value("Sync_Nachrichtennummer").toLongLong(), 12);

  const QVariantMap hnsha = inner.at(6).toMap();
  EXPECT_EQ(hnsha.value("HNSHA_Sicherheitskontrollreferenz").toString(), "4711");
  // The PIN went in as a SecureBuffer holding a colon, a quote and a question mark, and must come
  // back as the same text without escapes.
  EXPECT_EQ(mapAt(hnsha, "HNSHA_BenutzerdefinierteSignaturDict")
                .value("BenutzerdefinierteSignatur_PIN")
                .toString(),
            pin);

  // The same message with the encrypted data kept as bytes: exactly the inner segments' bytes.
  const ParseResult flat = ParseResult::of(bytes, false);
  ASSERT_TRUE(flat.segments);
  const QByteArray kept = flat.segments->at(2).value("BinaryData").toByteArray();
  // Segment code, number 2 and version 4: the kept bytes begin directly with the signature head,
  // with nothing of the HNVSD in front.
  EXPECT_TRUE(kept.startsWith("HNSHK:2:4+")) << kept.left(20).toStdString();
  // The quote that ends the last inner segment belongs to the binary data, so the length checked
  // below counts it.
  EXPECT_TRUE(kept.endsWith("'"));
  EXPECT_TRUE(kept.contains(hkidn->data()));
  EXPECT_EQ(flat.segments->at(2).value("BinaryDataLength").toLongLong(), kept.size());
}

}  // namespace
