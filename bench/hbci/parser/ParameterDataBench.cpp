// Archiving the parameter data against archiving their bare values, and interpreting an answer
// against parsing it. Pairs: "<case>/Ours" and "<case>/Base".
#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "KvHBCIBPDObject.h"
#include "KvHBCICacheDataController.h"
#include "KvHBCIMessageInterpreter.h"
#include "KvHBCIMessageParser.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCIUPDObject.h"

#include <benchmark/benchmark.h>

namespace {

// Measures how much the parameter data objects cost over simpler work on the same content. Two
// pairs write an object to an archive and read it back, beside the same round trip for plain maps
// and lists; the third interprets a parsed bank answer, beside parsing that answer. The builders
// make the input before the timed loops, with fixed values and a running index, so every run sees
// the same data. Each archive pass needs a new reader, which must know the object's classes before
// it decodes.
QVariantMap parameterSegment(int i) {
  QVariantMap segment{{QStringLiteral("StdParameterMaxAnzahlAuftraege"), qint64(1)},
                      {QStringLiteral("StdParameterMinAnzahlSignaturen"), qint64(1)},
                      {QStringLiteral("StdParameterSicherheitsklasse"), qint64(1)},
                      {QStringLiteral("Parameter_Text"), QStringLiteral("Wert %1").arg(i)},
                      {QStringLiteral("Parameter_Liste"),
                       QVariantList{QStringLiteral("a"), QStringLiteral("b"), qint64(i)}}};
  // The index is padded to three digits and the version cycles through 1, 2 and 3: i = 7 gives
  // "HI007S" in version 1 + 7 % 3 = 2. No two of the 80 segments thus share an identifier.
  segment.insert(QStringLiteral("Segmentkopf"),
                 QVariantMap{{QStringLiteral("Segmentkennung"),
                              QStringLiteral("HI%1S").arg(i, 3, 10, QLatin1Char('0'))},
                             {QStringLiteral("Segmentversion"), qint64(1 + i % 3)}});
  return segment;
}

std::shared_ptr<KvHBCIBPDObject> bigBPD() {
  auto bpd = KvHBCIBPDObject::initWithCountryCodeBankCode(QStringLiteral("280"),
                                                          QStringLiteral("12030000"));
  bpd->setBankName(QStringLiteral("Testbank"));
  bpd->setBpdVersion(12);
  for (int i = 0; i < 80; ++i)
    bpd->addOrUpdateJobParameterWithParsedSegmentDict(parameterSegment(i));
  return bpd;
}

std::shared_ptr<KvHBCIUPDAccountObject> account(int i) {
  auto a = KvHBCIUPDAccountObject::initWithAccountID(QString::number(1000000 + i));
  a->bank_id = QStringLiteral("12030000");
  a->country_code = QStringLiteral("280");
  // Twelve fixed characters and ten digits make the 22 of a German IBAN: i = 7 gives
  // DE02120300001000000007.
  a->iban = QStringLiteral("DE0212030000%1").arg(1000000000 + i);
  a->customer_id = QStringLiteral("user1");
  a->account_kind = 1;
  a->currency = QStringLiteral("EUR");
  a->account_holder_name = QStringLiteral("Max Mustermann");
  a->account_name = QStringLiteral("Girokonto");
  a->addJobsFromArray(QVariantList{
      QVariantMap{{QStringLiteral("ErlaubteGeschaeftsvorfaelle_Kennung"), QStringLiteral("HKSAL")}},
      QVariantMap{
          {QStringLiteral("ErlaubteGeschaeftsvorfaelle_Kennung"), QStringLiteral("HKKAZ")}}});
  return a;
}

// The same values as plain property-list dictionaries.
QVariantMap accountValues(const KvHBCIUPDAccountObject& a) {
  // Each starred value is dereferenced without a check, which relies on account() having set it. A
  // field no longer filled there must be dropped here too.
  return {{QStringLiteral("UPD_accountID"), *a.accountID},
          {QStringLiteral("UPD_bankID"), *a.bank_id},
          {QStringLiteral("UPD_country"), *a.country_code},
          {QStringLiteral("UPD_iban"), *a.iban},
          {QStringLiteral("UPD_customerID"), *a.customer_id},
          {QStringLiteral("UPD_accountKind"), *a.account_kind},
          {QStringLiteral("UPD_currency"), *a.currency},
          {QStringLiteral("UPD_accountHoldeName"), *a.account_holder_name},
          {QStringLiteral("UPD_accountName"), *a.account_name},
          {QStringLiteral("UPD_allowedJobs"), *a.allowed_jobs()},
          {QStringLiteral("UPD_sepa_allowed"), a.sepa_allowed}};
}

// The class names the plain reader is allowed to decode. The Base sides archive only maps, lists,
// strings and numbers, so they need none of the program's own classes.
const QStringList kPlain{QStringLiteral("NSDictionary"), QStringLiteral("NSArray"),
                         QStringLiteral("NSString"),     QStringLiteral("NSNumber"),
                         QStringLiteral("NSDate"),       QStringLiteral("NSData")};

void BPDArchive_Ours(benchmark::State& state) {
  const auto bpd = bigBPD();
  for (auto _ : state) {
    const QByteArray data = kvp::KeyedArchiver::archivedDataWithRootObject(bpd);
    kvp::KeyedUnarchiver reader(data);
    // Registered inside the loop because the registration belongs to this one reader, and before
    // decoding because the archive names the class.
    KvHBCIBPDObject::registerArchiveClass(reader);
    benchmark::DoNotOptimize(reader.decodeTopLevelObject({QStringLiteral("KvHBCIBPDObject")}));
  }
}

void BPDArchive_Base(benchmark::State& state) {
  // The map is copied out before the temporary object goes away at the end of this statement, and
  // outside the loop, so building it costs no measured time.
  const QVariantMap bare = *bigBPD()->geschaeftsvorfallParameterDict();
  for (auto _ : state) {
    const QByteArray data = kvp::KeyedArchiver::archivedDataWithRootObject(QVariant(bare));
    benchmark::DoNotOptimize(kvp::KeyedUnarchiver::unarchivedObjectOfClasses(kPlain, data));
  }
}

std::shared_ptr<KvHBCIUPDObject> bigUPD() {
  auto upd = KvHBCIUPDObject::initWithUserID(QStringLiteral("user1"));
  upd->setUpd_version(3);
  // Indexes 0 to 49 give the account numbers 1000000 to 1000049, all different.
  for (int i = 0; i < 50; ++i) upd->addAccountDefinition(account(i));
  return upd;
}

void UPDArchive_Ours(benchmark::State& state) {
  const auto upd = bigUPD();
  for (auto _ : state) {
    const QByteArray data = kvp::KeyedArchiver::archivedDataWithRootObject(upd);
    kvp::KeyedUnarchiver reader(data);
    KvHBCIUPDObject::registerArchiveClass(reader);
    benchmark::DoNotOptimize(reader.decodeTopLevelObject(KvHBCIUPDObject::archiveClassNames()));
  }
}

void UPDArchive_Base(benchmark::State& state) {
  const auto upd = bigUPD();  // kept alive: the loop reads its accounts
  QVariantList bare;
  // Converted to plain maps ahead of the loop, so that only archiving and reading back are timed.
  for (const auto& a : upd->account_definitions()) bare.append(accountValues(*a));
  for (auto _ : state) {
    const QByteArray data = kvp::KeyedArchiver::archivedDataWithRootObject(QVariant(bare));
    benchmark::DoNotOptimize(kvp::KeyedUnarchiver::unarchivedObjectOfClasses(kPlain, data));
  }
}

// Builds the answer from the inside out, because the outer parts state the size of what they
// enclose: first the inner segments with signature head and trailer, then the data element around
// them, and last the message head. The umlauts are single Latin-1 bytes, so size() counts them as
// one each.
QByteArray dialogInitAnswer() {
  const QList<QByteArray> inner{
      "HIRMG:3:2+0010::Nachricht entgegengenommen.+3060::Bitte beachten Sie die enthaltenen "
      "Warnungen/Hinweise.",
      "HIRMS:4:2:4+3920::Zugelassene Zwei-Schritt-Verfahren.:942:944+0020::Der Auftrag wurde "
      "ausgef\xfchrt.",
      "HIBPA:5:3:4+12+280:12030000+Testbank+3+1+300+0",
      "HIKOM:6:4:4+280:12030000+1+3:banking.example/fints",
      "HIPINS:8:1:4+1+1+0+5:20:6:Benutzer ID::HKTAN:N:HKSAL:J:HKKAZ:J:HKSPA:N",
      "HITANS:9:5:4+1+1+1+J:N:0:942:2:MTAN2:mobileTAN::mobile "
      "TAN:6:1:SMS:2048::J:1:0:N:0:2:N:J:00:1:1",
      "HISALS:11:7:4+3+1+1",
      "HIKAZS:12:7:4+1+1+1+360:J:N",
      "HIUPA:14:4:4+user1+3+0++PERSNEU",
      "HIUPD:15:6:4+1234567::280:12030000+DE02120300000000202051+user1+1+EUR+Max "
      "M\xfcller++Girokonto++HKSAL:1+HKKAZ:1",
      "HISYN:16:4:5+sysid1"};
  QByteArray body =
      "HNSHK:2:4+PIN:2+999+9876543+1+1+2::sysid1+1+1:20240101:120000+1:999:1+6:10:16+280:12030000:"
      "user1:S:0:0'";
  for (const QByteArray& s : inner) body += s + '\'';
  body += "HNSHA:" + QByteArray::number(inner.size() + 3) + ":2+9876543'";
  // The number between the @ signs tells the parser how many bytes to take as binary content, so
  // separators inside do not end the element. It must be taken after the last addition to body.
  const QByteArray rest = "HNVSD:999:1+@" + QByteArray::number(body.size()) + "@" + body +
                          "'HNHBS:" + QByteArray::number(inner.size() + 4) + ":1+2'";
  // The head holds the size of the whole message, itself included. Zero padding to 12 digits keeps
  // the head at 34 bytes whatever the number, so the search ends at 34 plus the rest: a rest of
  // 1,000 bytes stops it at 1034.
  for (qint64 size = 0;; ++size) {
    const QByteArray head =
        "HNHBK:1:3+" + QByteArray::number(size).rightJustified(12, '0') + "+300+dlg1+2'";
    if (head.size() + rest.size() == size) return head + rest;
  }
}

void InterpretVsParse_Base(benchmark::State& state) {
  const QByteArray bytes = dialogInitAnswer();
  for (auto _ : state) {
    KvHBCIMessageParser parser;
    benchmark::DoNotOptimize(parser.parseMessagesError(bytes, nullptr));
  }
}

void InterpretVsParse_Ours(benchmark::State& state) {
  KvHBCIMessageParser parser;
  // Parsed once ahead of the loop, so this side times the interpretation alone and the other side
  // the parsing.
  const auto segments = parser.parseMessagesError(dialogInitAnswer(), nullptr);
  // One cache serves all passes, while the interpreter is made anew in each. The context loaded
  // here has the same key as settings.context_key below.
  auto cache = std::make_shared<KvHBCICacheDataController>();
  cache->loadContext(QStringLiteral("db"));
  KvHBCIOnlineAccountSettings settings;
  settings.country = QStringLiteral("280");
  settings.bank_id = QStringLiteral("12030000");
  settings.user_id = QStringLiteral("user1");
  settings.context_key = QStringLiteral("db");
  for (auto _ : state) {
    KvHBCIMessageInterpreter interpreter(cache);
    benchmark::DoNotOptimize(interpreter.interpretMessageAccountSettings(segments, &settings));
  }
}

}  // namespace

// The part after the slash must be Ours or Base for the ratio to be printed. The 80 and 50 in the
// names repeat the loop counts in bigBPD and bigUPD and must be changed along with them.
BENCHMARK(BPDArchive_Ours)->Name("BPDArchive80/Ours");
BENCHMARK(BPDArchive_Base)->Name("BPDArchive80/Base");
BENCHMARK(UPDArchive_Ours)->Name("UPDArchive50/Ours");
BENCHMARK(UPDArchive_Base)->Name("UPDArchive50/Base");
BENCHMARK(InterpretVsParse_Ours)->Name("InterpretVsParse/Ours");
BENCHMARK(InterpretVsParse_Base)->Name("InterpretVsParse/Base");
