// The groups the writer walks from their declarations, written by their own classes: the
// encryption and signature heads with their security groups and the answer groups that write
// themselves, each drawn from random values (fixed seeds, printed on failure) and read back by
// the answer parser from the same declaration.
#include "DEG_Aussetzung.h"
#include "DEG_KTZ_KontoverbindungZVInternational.h"
#include "DEG_Kreditinstitutskennung.h"
#include "DEG_Schluesselname.h"
#include "HNSHK_Signaturkopf.h"
#include "HNVSK_Verschluesselungskopf.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeyObject.h"
#include "KvHBCIKeys.h"
#include "KvHBCIMessageParser.h"
#include "KvHBCIParseCursor.h"
#include "KvHBCISecurityProfile.h"
#include "ParseSegmentException.h"

#include <gtest/gtest.h>

#include <QtCore/QRegularExpression>

#include <array>
#include <memory>
#include <optional>
#include <random>

namespace {

using Dict = QVariantMap;
using Kind = KvHBCIElementDeclaration::Kind;
namespace Key = KvHBCIKey;

// The KvHBCIKey constants are plain character strings while the dictionaries are keyed by QString,
// so the lookups and expected entries built from those constants go through this conversion.
QString key(const char* name) { return QString::fromLatin1(name); }

// Source of the random test values. What a seed yields depends on the order and number of calls,
// so adding or moving a draw in a test changes the values drawn after it for that seed. The
// generator is fixed by the C++ standard but the distribution in pick is not, so a failing seed
// may give other values with another standard library.
class Draw {
 public:
  explicit Draw(quint32 seed) : random_(seed) {}

  // Gives 0 to n - 1, so n must be at least 1: the distribution needs a lower bound that is not
  // above its upper one.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  bool coin() { return pick(2) == 1; }
  // 1…`maxLength` characters; with `escaped` also every character the syntax escapes.
  QString text(int maxLength, bool escaped) {
    static const QString plain = QStringLiteral("ABCXYZabcxyz0123456789");
    const QString alphabet = escaped ? plain + QStringLiteral("?+:'@") : plain;
    QString out;
    // The length is drawn once, before the characters, and is at least 1: a maxLength of 14 gives
    // 1 to 14 characters. An empty text never comes out, so a value that is left out has to be
    // drawn as a missing optional instead.
    for (int i = 1 + pick(maxLength); i > 0; --i)
      out.append(alphabet.at(pick(int(alphabet.size()))));
    return out;
  }
  QString digits(int count) {
    QString out;
    // Leading zeros are possible, so the result must be kept as text; "00420817" read as a number
    // would lose two places.
    for (int i = 0; i < count; ++i) out.append(QChar(char16_t(u'0' + pick(10))));
    return out;
  }
  QByteArray bytes(int maxLength) {
    QByteArray out;
    // Bytes that look like separators, escapes and binary heads included.
    for (int i = 1 + pick(maxLength); i > 0; --i) out.append(static_cast<char>(pick(256)));
    return out;
  }

 private:
  std::mt19937 random_;
};

// The segment read back by its declaration, without its head; a parse failure fails the test.
Dict readBack(const KvHBCISegment& segment, const KvHBCISegmentDeclaration& declaration) {
  const QByteArray bytes = segment.data();
  const KvHBCIParseCursor cursor(bytes);
  KvHBCIMessageParser parser;
  Dict read;
  try {
    // The reader has to stop exactly on the last byte, at index 19 for a segment of 20 bytes. This
    // catches a reader that ends early or runs on, even when the dictionary happens to look right.
    EXPECT_EQ(parser.readDeclaredSegment(cursor, 0, read, declaration), bytes.size() - 1)
        << bytes.toStdString();
  } catch (const ParseSegmentException& e) {
    // ADD_FAILURE does not leave the function, so the caller still gets whatever was read up to
    // the exception and its own comparison runs as well.
    ADD_FAILURE() << e.reason().toStdString() << " reading " << bytes.toStdString();
  }
  // The loop header has no increment because erase already returns the following entry; stepping
  // again would skip one. Whatever key starts with "Segment" is dropped, so a declared element
  // with such a name could not be checked through this function.
  for (auto it = read.begin(); it != read.end();) {
    it = it.key().startsWith(QLatin1String("Segment")) ? read.erase(it) : std::next(it);
  }
  return read;
}

// The security date and time as read: its code and a date and time of the right form (the
// instant is the moment of writing); removed from `dict` once checked.
void takeDateTime(Dict& dict, const char* dictKey) {
  static const QRegularExpression date(QStringLiteral("^\\d{8}$"));
  static const QRegularExpression time(QStringLiteral("^\\d{6}$"));
  // A missing entry gives an empty dictionary here, and then the code, the date and the time below
  // all fail their checks, so a head written without its moment does not slip through.
  const Dict read = dict.take(key(dictKey)).toMap();
  EXPECT_EQ(read.value(key(Key::DEG_SicherheitsDatumUhrzeitCode)), QStringLiteral("1"));
  EXPECT_TRUE(
      date.match(read.value(key(Key::DEG_SicherheitsDatumUhrzeitDatum)).toString()).hasMatch());
  EXPECT_TRUE(
      time.match(read.value(key(Key::DEG_SicherheitsDatumUhrzeitUhrzeit)).toString()).hasMatch());
}

// The values both heads are built from and checked against. An empty cid or party means that the
// element is left out of the head and must be absent from the dictionary read back, not present
// and empty.
struct HeadValues {
  bool ddv;
  qint64 hbciVersion;
  QString blz;
  QString user;
  std::optional<QByteArray> cid;
  std::optional<QString> party;
};

HeadValues drawHead(Draw& draw) {
  // Braces evaluate their initialisers from left to right, so method, version, bank code and user
  // are drawn in this order. As plain function arguments they would have no fixed order and a seed
  // would not be repeatable across compilers.
  HeadValues v{draw.coin(),    draw.coin() ? 300 : 220,
               draw.digits(8), draw.text(30, true),
               std::nullopt,   std::nullopt};
  // The coin is drawn every time but the bytes only when it falls, so the draws that follow shift
  // with the outcome. One, both or neither of the two optional values can be set.
  if (draw.coin()) v.cid = draw.bytes(40);
  if (draw.coin()) v.party = draw.text(30, true);
  return v;
}

// Turns the drawn method into the profile the heads take their codes from. The TAN method "920"
// set here is what the signature head must show as its security function, while the encryption
// head is expected to show "998" for the same profile.
KvHBCISecurityProfile profileOf(const HeadValues& v) {
  KvHBCISecurityProfile profile;
  if (v.ddv) {
    profile.setMethod(KvHBCISecurityProfile::kMethodDDV);
    profile.setHbciMedium(1);
    profile.setMethodString(QStringLiteral("DDV"));
  } else {
    profile.setTanProcessType(2);
    profile.setDefaultTANmethod(QStringLiteral("920"));
  }
  return profile;
}

// Builds the expected identification group. Map equality also compares which keys exist, so the
// optional entries are inserted only when they were drawn.
Dict identification(const HeadValues& v) {
  Dict ident{{key(Key::DEG_SicherheitsidentifikationBezeichner), QStringLiteral("1")}};
  if (v.cid) ident.insert(key(Key::DEG_SicherheitsidentifikationCID), *v.cid);
  if (v.party)
    ident.insert(key(Key::DEG_SicherheitsidentifikationIdentifizierungDerPartei), *v.party);
  return ident;
}

// Expected key name for both heads: kind "S" for the signature and "V" for the encryption. The
// country is compared as the text "280" although the bank identification is built from the number
// 280, whereas key number and version are compared as integers.
Dict keyName(const HeadValues& v, const QString& kind, qint64 number, qint64 version) {
  return {{key(Key::Kreditinstitutskennung_Dict),
           Dict{{key(Key::Land), QStringLiteral("280")}, {key(Key::Code), v.blz}}},
          {key(Key::DEG_SchluesselnameBenutzerkennung), v.user},
          {key(Key::DEG_SchluesselnameSchluesselart), kind},
          {key(Key::DEG_SchluesselnameSchluesselnummer), number},
          {key(Key::DEG_SchluesselnameSchluesselversion), version}};
}

Dict profileDict(const HeadValues& v) {
  return {
      {key(Key::DEG_SicherheitsprofilCode), v.ddv ? QStringLiteral("DDV") : QStringLiteral("PIN")},
      {key(Key::DEG_SicherheitsprofilVerfahrensversion), qint64(1)}};
}

// Seeds 1 to 200 are run in each random test. The two head tests both begin with drawHead, so a
// given seed gives them the same head values.
constexpr quint32 kRounds = 200;

TEST(KvHBCIDeclaredGroupsTest, SignatureHeadReadsBackWhatItWrote) {
  for (quint32 seed = 1; seed <= kRounds; ++seed) {
    SCOPED_TRACE(QStringLiteral("seed %1").arg(seed).toStdString());
    Draw draw(seed);
    const HeadValues v = drawHead(draw);
    const QString reference = draw.text(14, true);
    // The range is 0 to 999999, zero included. The reference number is expected back as unpadded
    // text, so 42 must be read as "42".
    const qint64 number = draw.pick(1000000);
    // The third argument is null for this head, and the key name is accordingly expected with 0
    // for both number and version.
    HNSHK_Signaturkopf head(v.hbciVersion, profileOf(v), nullptr, v.cid, reference, v.party,
                            std::make_shared<DEG_Kreditinstitutskennung>(280, v.blz), v.user);
    head.setSicherheitsreferenznummer(number);
    Dict read = readBack(head, KvHBCIDeclarations::hnshk());
    // This has to come before the comparison: the expected dictionary holds no moment, so an entry
    // left in place would make each round fail.
    takeDateTime(read, Key::HNSHK_SicherheitsDatumUhrzeitDict);
    // Only the function, the signature algorithm and the profile depend on the method or version.
    // A round drawn without DDV and with version 220 expects function "920", algorithm "10", mode
    // "16" and no profile entry; with DDV and 300 it expects "2", "1", "999" and a profile named
    // "DDV".
    Dict expected{
        {key(Key::HNSHK_Sicherheitsfunktion), v.ddv ? QStringLiteral("2") : QStringLiteral("920")},
        {key(Key::HNSHK_Sicherheitskontrollreferenz), reference},
        {key(Key::HNSHK_BereichDerSicherheitsapplikation), QStringLiteral("1")},
        {key(Key::HNSHK_RolleSicherheitslieferanten), QStringLiteral("1")},
        {key(Key::HNSHK_SicherheitsidentifikationDict), identification(v)},
        {key(Key::HNSHK_Sicherheitsreferenznummer), QString::number(number)},
        {key(Key::HNSHK_HashalgorithmusDict),
         Dict{{key(Key::DEG_HashalgorithmusVerwendung), QStringLiteral("1")},
              {key(Key::DEG_HashalgorithmusKodiert), QStringLiteral("999")},
              {key(Key::DEG_HashalgorithmusParameterBezeichner), QStringLiteral("1")}}},
        {key(Key::HNSHK_SignaturalgorithmusDict),
         Dict{{key(Key::DEG_SignaturalgorithmusVerwendung), QStringLiteral("6")},
              {key(Key::DEG_SignaturalgorithmusKodiert),
               v.ddv ? QStringLiteral("1") : QStringLiteral("10")},
              {key(Key::DEG_SignaturalgorithmusOperationsmodusKodiert),
               v.ddv ? QStringLiteral("999") : QStringLiteral("16")}}},
        {key(Key::HNSHK_SchluesselnameDict), keyName(v, QStringLiteral("S"), 0, 0)},
    };
    // The security profile stands in the head of FinTS 3.0 only.
    if (v.hbciVersion == 300)
      expected.insert(key(Key::HNSHK_SicherheitsprofilDict), profileDict(v));
    EXPECT_EQ(read, expected) << head.data().toStdString();
  }
}

TEST(KvHBCIDeclaredGroupsTest, EncryptionHeadReadsBackWhatItWrote) {
  for (quint32 seed = 1; seed <= kRounds; ++seed) {
    SCOPED_TRACE(QStringLiteral("seed %1").arg(seed).toStdString());
    Draw draw(seed);
    const HeadValues v = drawHead(draw);
    // A chip card's bank key (without one the modulus is an empty binary, which the reader does
    // not take: the envelope tests check those bytes); the card's encrypted message key may
    // replace the modulus.
    std::optional<KvHBCIKeyObject> bankKey;
    // The key exists exactly when DDV was drawn, which is why the expected key name further down
    // may read through bankKey in its DDV branch.
    if (v.ddv) {
      bankKey.emplace();
      bankKey->setKey_number(draw.pick(1000));
      bankKey->setKey_version(draw.pick(1000));
      bankKey->setModulus(draw.bytes(40));
    }
    const auto profile = profileOf(v);
    // The head is handed a raw pointer to the local key. The key is declared before the head and
    // therefore destroyed after it.
    HNVSK_Verschluesselungskopf head(
        v.hbciVersion, profile, bankKey ? &*bankKey : nullptr, v.cid, v.party,
        std::make_shared<DEG_Kreditinstitutskennung>(280, v.blz), v.user);
    // The value expected in the algorithm's key parameter: the modulus for DDV, the fixed text
    // "NOKEY" otherwise. The step below may still replace it for DDV.
    QByteArray keyValue =
        v.ddv ? (bankKey ? bankKey->modulus() : QByteArray()) : QByteArrayLiteral("NOKEY");
    // The coin is not even drawn without DDV, because the condition stops at its first part. The
    // encrypted key must be set before readBack, which is where the segment is written.
    if (v.ddv && draw.coin()) {
      keyValue = draw.bytes(40);
      head.setCryptedKey(keyValue);
    }
    Dict read = readBack(head, KvHBCIDeclarations::hnvsk());
    takeDateTime(read, Key::HNVSK_SicherheitsDatumUhrzeitDict);
    Dict expected{
        {key(Key::HNVSK_Sicherheitsfunktion), v.ddv ? QStringLiteral("4") : QStringLiteral("998")},
        {key(Key::HNVSK_RolleSicherheitslieferanten), QStringLiteral("1")},
        {key(Key::HNVSK_SicherheitsidentifikationDict), identification(v)},
        {key(Key::HNVSK_VerschluesselungsAlgoDict),
         Dict{{key(Key::DEG_VerschluesselungVerwendung), QStringLiteral("2")},
              {key(Key::DEG_VerschluesselungOperationsmodus), QStringLiteral("2")},
              {key(Key::DEG_VerschluesselungAlgorithmusCodiert), QStringLiteral("13")},
              {key(Key::DEG_VerschluesselungWertAlgoParameterSchluessel), keyValue},
              {key(Key::DEG_VerschluesselungBezeichnerAlgoParameter), QStringLiteral("5")},
              {key(Key::DEG_VerschluesselungBezeichnerAlgoParameterIV), QStringLiteral("1")}}},
        {key(Key::HNVSK_SchluesselnameDict),
         v.ddv ? keyName(v, QStringLiteral("V"), bankKey->key_number(), bankKey->key_version())
               : keyName(v, QStringLiteral("V"), 0, 0)},
        {key(Key::HNVSK_Komprimierungsfunktion), QStringLiteral("0")},
    };
    if (v.hbciVersion == 300)
      expected.insert(key(Key::HNVSK_SicherheitsprofilDict), profileDict(v));
    EXPECT_EQ(read, expected) << head.data().toStdString();
  }
}

// A segment of one group: the answer groups are read back through it.
class GroupHolder : public KvHBCISegment {
 public:
  // Wraps one group so that a group, which is no segment itself, can go through the same writing
  // and reading path as the heads. The element keeps a pointer to the group declaration, so that
  // declaration must outlive the holder.
  GroupHolder(const KvHBCIGroupDeclaration& group,
              std::shared_ptr<const HBCI_Datenelementgruppe> deg)
      : KvHBCISegment(QStringLiteral("XHOLD")),
        elements_{{{"Gruppe", Kind::Group, 0, KvHBCIElementDeclaration::Required,
                    "holder without group", &group}}},
        declaration_{"XHOLD", 1, 1, elements_, {}, true, true},
        deg_(std::move(deg)) {
    setSegmentNumber(3);
    setSegmentVersion(1);
  }
  // Hands the test the very declaration the segment is written from, as declaration() is
  // protected; writing and reading thus cannot drift apart.
  const KvHBCISegmentDeclaration& segmentDeclaration() const { return declaration_; }

 protected:
  const KvHBCISegmentDeclaration* declaration() const override { return &declaration_; }
  // The key can be ignored because the declaration has a single element, so there is only one
  // value to ask for.
  KvHBCIElement value(const char* /*key*/) const override { return KvHBCIElement::group(deg_); }

 private:
  // Must stay declared before declaration_, which is built from it: members are initialised in the
  // order of their declaration, not in that of the initialiser list.
  std::array<KvHBCIElementDeclaration, 1> elements_;
  KvHBCISegmentDeclaration declaration_;
  std::shared_ptr<const HBCI_Datenelementgruppe> deg_;
};

TEST(KvHBCIDeclaredGroupsTest, AnswerGroupsReadBackWhatTheyWrote) {
  for (quint32 seed = 1; seed <= kRounds; ++seed) {
    SCOPED_TRACE(QStringLiteral("seed %1").arg(seed).toStdString());
    Draw draw(seed);

    // The SEPA account connection; the account number keeps its "00000000" when none is set.
    auto ktz = std::make_shared<DEG_KTZ_KontoverbindungZVInternational>();
    Dict ktzExpected{{key(Key::KTI_Kontonummer), QStringLiteral("00000000")}};
    ktz->setKontoverbindungSEPA(draw.coin());
    ktzExpected.insert(key(Key::KTZ_KontoverbindungSEPA), ktz->isSEPA());
    // Sets one optional text on the group and notes it as expected, or does neither. If the coin
    // falls for the IBAN, up to 34 characters go to setIBAN and under KTI_IBAN; if not, that key
    // must be missing after reading. For the account number the insert replaces the "00000000"
    // entered above.
    const auto set = [&](auto setter, const char* name, int maxLength) {
      if (!draw.coin()) return;
      const QString text = draw.text(maxLength, false);
      (ktz.get()->*setter)(text);
      ktzExpected.insert(key(name), text);
    };
    set(&DEG_KTZ_KontoverbindungZVInternational::setIBAN, Key::KTI_IBAN, 34);
    set(&DEG_KTZ_KontoverbindungZVInternational::setBIC, Key::KTI_BIC, 11);
    set(&DEG_KTZ_KontoverbindungZVInternational::setKontoDepotNummer, Key::KTI_Kontonummer, 30);
    set(&DEG_KTZ_KontoverbindungZVInternational::setUnterkontomerkmal, Key::KTI_Unterkontomerkmal,
        30);
    if (draw.coin()) {
      const QString blz = draw.digits(8);
      ktz->setKreditinstitutskennung(std::make_shared<DEG_Kreditinstitutskennung>(280, blz));
      ktzExpected.insert(key(Key::KTI_Kreditinstitutskennung_Dict),
                         Dict{{key(Key::Land), QStringLiteral("280")}, {key(Key::Code), blz}});
    }
    const GroupHolder ktzHolder(KvHBCIDeclarations::kontoverbindungZVInternational(), ktz);
    EXPECT_EQ(readBack(ktzHolder, ktzHolder.segmentDeclaration()),
              (Dict{{QStringLiteral("Gruppe"), ktzExpected}}))
        << ktzHolder.data().toStdString();

    // The suspension of a standing order, its different amount's elements flat in the group.
    const bool yearly = draw.coin();
    Dict suspension{{key(Key::Aussetzung_JaehrlichWiederkehrend), yearly}};
    std::optional<QString> from, to;
    std::optional<qint64> count;
    // The assignment inside the parentheses fills the constructor argument and the expected entry
    // from one draw. The eight digits need not form a real date: something like "73915520" is
    // expected back unchanged.
    if (draw.coin()) suspension.insert(key(Key::Aussetzung_Von), *(from = draw.digits(8)));
    if (draw.coin()) suspension.insert(key(Key::Aussetzung_Bis), *(to = draw.digits(8)));
    // A count of 0 can be drawn and must still be read back as 0, which differs from a count that
    // was never set.
    if (draw.coin()) suspension.insert(key(Key::Aussetzung_Anzahl), *(count = draw.pick(100)));
    std::shared_ptr<const DEG_Betrag> amount;
    if (draw.coin()) {
      // One to six digits, a comma and two digits, for instance "0042,10". The leading zeros are
      // expected back too, so the amount has to pass through as text.
      const QString value = draw.digits(1 + draw.pick(6)) + QStringLiteral(",") + draw.digits(2);
      const std::optional<QString> currency =
          draw.coin() ? std::optional<QString>(QStringLiteral("EUR")) : std::nullopt;
      amount = std::make_shared<DEG_Betrag>(value, currency);
      suspension.insert(key(Key::Betrag_Wert), value);
      if (currency) suspension.insert(key(Key::Betrag_Waehrung), *currency);
    }
    const GroupHolder suspensionHolder(
        KvHBCIDeclarations::aussetzung(),
        std::make_shared<DEG_Aussetzung>(yearly, from, to, count, amount));
    EXPECT_EQ(readBack(suspensionHolder, suspensionHolder.segmentDeclaration()),
              (Dict{{QStringLiteral("Gruppe"), suspension}}))
        << suspensionHolder.data().toStdString();
  }
}

// Without a bank identification the key name keeps both its empty elements.
TEST(KvHBCIDeclaredGroupsTest, KeyNameWithoutBankKeepsItsPlaces) {
  // The missing bank leaves country and code empty, each still followed by its colon, so the user
  // stays in third place. The colon inside "us:er" is escaped as "?:", and the number and version
  // not passed here come out as 0.
  EXPECT_EQ(DEG_Schluesselname(nullptr, QStringLiteral("us:er"), QStringLiteral("V")).data(),
            "::us?:er:V:0:0");
  EXPECT_EQ(DEG_Schluesselname(nullptr, QStringLiteral("u"), QStringLiteral("S")).log(),
            QStringLiteral("::u:S:0:0"));
}

}  // namespace
