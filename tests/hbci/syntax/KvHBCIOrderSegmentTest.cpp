/*
 * Checks the exact bytes that order segments, TAN segments and their data groups put on the wire,
 * by comparing them with literal strings. Job values go into a segment class or its create()
 * function, numbered() fixes the segment number and fills in secrets, and the resulting bytes are
 * compared with the expected text. Simple orders and TAN segments run as tables of rows, while
 * SEPA orders are checked step by step because their job values build on one another. The switch
 * for the national account connection is static and outlives a test, so code that turns it off has
 * to turn it on again.
 */
#include "SyntaxTestSupport.h"

#include "DEG_Aussetzung.h"
#include "DEG_Dauerauftragdetails.h"
#include "DEG_KTI_KontoverbindungInternational.h"
#include "DEG_KTO_Kontoverbindung.h"
#include "DEG_KTV_Kontoverbindung.h"
#include "DEG_KTZ_KontoverbindungZVInternational.h"
#include "DEG_ParameterChallengeKlasse.h"
#include "DEG_Verwendungszweck.h"
#include "HKDAB_DauerauftragsbestandAnfordern.h"
#include "HKDAE_DauerauftragEinrichten.h"
#include "HKDAL_DauerauftragLoeschen.h"
#include "HKDAN_DauerauftragAendern.h"
#include "HKTUA_TerminierteUeberweisungAendern.h"
#include "HKTUB_BestandTerminierterUeberweisungenAnfordern.h"
#include "HKTUE_TerminierteUeberweisungEinreichen.h"
#include "HKTUL_TerminierteUeberweisungLoeschen.h"
#include "HKUEB_Einzelueberweisung.h"
#include "HKUMB_Umbuchung.h"
#include "KvHBCIHelper.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCIParameterObjectHKCDB.h"
#include "KvHBCIParameterObjectHKCDL.h"
#include "KvHBCIParameterObjectHKCDN.h"
#include "KvHBCIParameterObjectHKCSB.h"
#include "KvHBCIParameterObjectHKCSL.h"
#include "KvHBCIParameterObjectHKDAN.h"
#include "KvHBCIParameterObjectHKKAZ.h"
#include "KvHBCISegmentDKKKS.h"
#include "KvHBCISegmentDKKKU.h"
#include "KvHBCISegmentFactory.h"
#include "KvHBCISegmentHICDB.h"
#include "KvHBCISegmentHIKIM.h"
#include "KvHBCISegmentHKCCS.h"
#include "KvHBCISegmentHKCDB.h"
#include "KvHBCISegmentHKCDE.h"
#include "KvHBCISegmentHKCDL.h"
#include "KvHBCISegmentHKCDN.h"
#include "KvHBCISegmentHKCUM.h"
#include "KvHBCISegmentHKKAZ.h"
#include "KvHBCISegmentHKPAE.h"
#include "KvHBCISegmentHKPSP.h"
#include "KvHBCISegmentHKSAL.h"
#include "KvHBCISegmentHKSPA.h"
#include "KvHBCISegmentHKTAB.h"
#include "KvHBCISegmentHKTAN.h"
#include "KvHBCISegment_HKCSA.h"
#include "KvHBCISegment_HKCSB.h"
#include "KvHBCISegment_HKCSL.h"
#include "KvHBCISegmentHKCSE.h"
#include "KvHBCI_DKKKS_JobValues.h"
#include "KvHBCI_DKKKU_JobValues.h"
#include "KvHBCI_HKCCS_JobValues.h"
#include "KvHBCI_HKCDB_JobValues.h"
#include "KvHBCI_HKCDE_JobValues.h"
#include "KvHBCI_HKCDL_JobValues.h"
#include "KvHBCI_HKCDN_JobValues.h"
#include "KvHBCI_HKCSA_JobValues.h"
#include "KvHBCI_HKCSB_JobValues.h"
#include "KvHBCI_HKCSE_JobValues.h"
#include "KvHBCI_HKCSL_JobValues.h"
#include "KvHBCI_HKCUM_JobValues.h"
#include "KvHBCI_HKDAB_JobValues.h"
#include "KvHBCI_HKDAL_JobValues.h"
#include "KvHBCI_HKDAN_JobValues.h"
#include "KvHBCI_HKKAZ_JobValues.h"
#include "KvHBCI_HKSAL_JobValues.h"
#include "KvHBCI_HKSPA_JobValues.h"
#include "KvHBCI_HKTUA_JobValues.h"
#include "KvHBCI_HKTUB_JobValues.h"
#include "KvHBCI_HKTUL_JobValues.h"
#include "KvHBCI_HKUMB_JobValues.h"

#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

#include <functional>

namespace {

using kvtest::account;

// Turns a segment into comparable bytes. The fixed number 3 is the second part of each header, so
// "HKSAL:3:5" means code HKSAL, number 3, version 5. A null segment gives "(none)", which lets a
// table row expect a refused order without a separate check.
QByteArray numbered(const std::shared_ptr<KvHBCISegment>& s) {
  if (!s) {
    return "(none)";
  }
  s->setSegmentNumber(3);
  // What goes to the bank: a secret written over its placeholder.
  QByteArray data = s->data();
  // A failed expectation here does not stop the function, so the bytes are still returned and the
  // caller's comparison reports them as well.
  EXPECT_TRUE(s->revealSecrets(data));
  return data;
}

// Works for any job value type with these field names; no common base class is needed. The payee
// name mixes characters that the wire form treats differently: "Anna+B:ä" is expected as
// "ANNA?+B*[", so letters become capitals, '+' gets the escape '?', ':' is replaced by '*' and the
// umlaut becomes '['.
template <class T>
T transferValues() {
  T v;
  v.empfaengerName1 = QStringLiteral("Anna+B:\u00e4");
  v.empfaengerKontonummer = QStringLiteral("987");
  v.empfaengerBLZ = QStringLiteral("20050000");
  v.empfaengerLandeskennung = 280;
  v.betrag = QStringLiteral("12,50");
  v.waehrung = QStringLiteral("EUR");
  v.textschluessel = QStringLiteral("51");
  v.verwendungszweckArray = QStringList{QStringLiteral("Rent 03/2024")};
  return v;
}

// Adds a monthly schedule to the transfer values, giving the group "20240115:M:1:15": first date,
// unit, interval, day. No last date is set, so a test that needs the fifth part has to add it.
template <class T>
T standingValues() {
  T v = transferValues<T>();
  v.erstmalsAusfuehrenAm = QStringLiteral("20240115");
  v.zeiteinheit = QStringLiteral("M");
  v.turnus = 1;
  v.ausfuehrungstag = 15;
  return v;
}

// The text shared by the transfer orders, from the payee account to the purpose line. The doubled
// '+' after the name and after 51 hold the places of empty elements, which must stay because
// elements are told apart by position alone.
const QByteArray kTransfer = "+987::280:20050000+ANNA?+B*[++12,50:EUR+51++RENT 03/2024";
// Same transfer, but the payee account lacks the empty subaccount part: "987:280" instead of
// "987::280". Older segment versions use this form, so a row has to pick the constant that fits
// its version.
const QByteArray kTransferKto = "+987:280:20050000+ANNA?+B*[++12,50:EUR+51++RENT 03/2024";

// One table entry. The segment is built through a function, so construction happens inside the
// loop, when the row's turn comes, and not while the table is being filled.
struct Row {
  const char* name;
  std::function<std::shared_ptr<KvHBCISegment>()> make;
  QByteArray expected;
};

class OrderSegments : public ::testing::Test {
 protected:
  kvtest::StandIns standIns;
};

TEST_F(OrderSegments, RequestsAndNationalOrders) {
  const QStringList formats = {QStringLiteral("urn:iso:std:iso:20022:tech:xsd:pain.001.003.03"),
                               QStringLiteral("urn:iso:std:iso:20022:tech:xsd:pain.008.003.02")};
  const std::vector<Row> rows = {
      {"HKSAL 5",
       [] {
         return std::make_shared<KvHBCISegmentHKSAL>(5, KvHBCI_HKSAL_JobValues(), account(),
                                                     std::nullopt);
       },
       "HKSAL:3:5+1234::280:10050000+N'"},
      {"HKSAL 4 limit 0",
       [] {
         KvHBCI_HKSAL_JobValues v;
         // A limit of 0 counts as no limit for HKSAL and leaves no trace in the output. HKKAZ
         // treats 0 differently, see its row with the same limit.
         v.maximaleAnzahlEintraege = 0;
         return std::make_shared<KvHBCISegmentHKSAL>(4, v, account(), std::nullopt);
       },
       "HKSAL:3:4+1234:280:10050000+N'"},
      {"HKSAL 4 limit 20",
       [] {
         KvHBCI_HKSAL_JobValues v;
         // The limit comes after an empty element, giving "J++20". J stands there because all
         // accounts are asked for; the default is N.
         v.maximaleAnzahlEintraege = 20;
         v.alleKonten = true;
         return std::make_shared<KvHBCISegmentHKSAL>(4, v, account(), std::nullopt);
       },
       "HKSAL:3:4+1234:280:10050000+J++20'"},
      {"HKSAL 5 continuation",
       [] {
         // The '+' inside the continuation reference has to be escaped to "r?+f", otherwise it
         // would be read as the start of another element.
         return std::make_shared<KvHBCISegmentHKSAL>(5, KvHBCI_HKSAL_JobValues(), account(),
                                                     QStringLiteral("r+f"));
       },
       "HKSAL:3:5+1234::280:10050000+N++r?+f'"},
      {"HKKAZ 6 from",
       [] {
         KvHBCI_HKKAZ_JobValues v;
         v.minDatum = QDateTime(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc());
         return std::make_shared<KvHBCISegmentHKKAZ>(6, v, account(), std::nullopt);
       },
       "HKKAZ:3:6+1234::280:10050000+N+20240301'"},
      {"HKKAZ 6 continuation",
       [] {
         // The reference is the fifth element after the header, so start date, end date and limit
         // stay as three empty places: "N++++ref".
         return std::make_shared<KvHBCISegmentHKKAZ>(6, KvHBCI_HKKAZ_JobValues(), account(),
                                                     QStringLiteral("ref"));
       },
       "HKKAZ:3:6+1234::280:10050000+N++++ref'"},
      {"HKKAZ 4 bare",
       [] {
         // Version 4 has no N for all accounts, uses the short account form and keeps one '+'
         // after the account even with nothing behind it. The version 6 row with a start date
         // drops its empty elements at the end.
         return std::make_shared<KvHBCISegmentHKKAZ>(4, KvHBCI_HKKAZ_JobValues(), account(),
                                                     std::nullopt);
       },
       "HKKAZ:3:4+1234:280:10050000+'"},
      {"HKKAZ 5 limit 0",
       [] {
         KvHBCI_HKKAZ_JobValues v;
         // Here a limit of 0 is a value and is sent: N, two empty dates, then 0. Treating 0 as
         // unset, as HKSAL does, would break this row.
         v.maximaleAnzahlEintraege = 0;
         return std::make_shared<KvHBCISegmentHKKAZ>(5, v, account(), std::nullopt);
       },
       "HKKAZ:3:5+1234::280:10050000+N+++0'"},
      {"DKKKS 3",
       [] { return std::make_shared<KvHBCISegmentDKKKS>(3, KvHBCI_DKKKS_JobValues(), account()); },
       "DKKKS:3:3+1234::280:10050000+1234'"},
      {"DKKKU 2 customer",
       [] {
         auto a = account();
         // Version 2 writes the customer ID directly after the second 1234, and the start date
         // follows it.
         a.customer_id = QStringLiteral("C7");
         KvHBCI_DKKKU_JobValues v;
         v.minDatum = QDateTime(QDate(2024, 1, 2), QTime(8, 0), QTimeZone::utc());
         return std::make_shared<KvHBCISegmentDKKKU>(2, v, a, std::nullopt);
       },
       "DKKKU:3:2+1234::280:10050000+1234+C7+20240102'"},
      {"DKKKU 1",
       [] {
         auto a = account();
         // Version 1 has one more place, empty here, between 1234 and the customer ID. After C7
         // three empty elements lead up to the reference.
         a.customer_id = QStringLiteral("C7");
         return std::make_shared<KvHBCISegmentDKKKU>(1, KvHBCI_DKKKU_JobValues(), a,
                                                     QStringLiteral("r"));
       },
       "DKKKU:3:1+1234::280:10050000+1234++C7++++r'"},
      {"HKSPA 3",
       [] {
         // Without an account list the request consists of the header alone.
         return std::make_shared<KvHBCISegmentHKSPA>(3, KvHBCI_HKSPA_JobValues(), nullptr,
                                                     std::nullopt);
       },
       "HKSPA:3:3'"},
      {"HKSPA 3 continuation",
       [] {
         return std::make_shared<KvHBCISegmentHKSPA>(3, KvHBCI_HKSPA_JobValues(), nullptr,
                                                     QStringLiteral("a?b"));
       },
       "HKSPA:3:3+++a??b'"},
      {"HKSPA 1 continuation",
       [] {
         // Version 1 does not send a continuation reference, so the one passed in must not show up
         // in the output.
         return std::make_shared<KvHBCISegmentHKSPA>(1, KvHBCI_HKSPA_JobValues(), nullptr,
                                                     QStringLiteral("a"));
       },
       "HKSPA:3:1'"},
      {"HKUEB 5",
       [] {
         return std::make_shared<HKUEB_Einzelueberweisung>(
             5, transferValues<KvHBCI_HKUEB_JobValues>(), account());
       },
       "HKUEB:3:5+1234::280:10050000" + kTransfer + "'"},
      {"HKUEB 3",
       [] {
         // The version decides the account form for both sides: version 3 leaves out the
         // subaccount part for the ordering account and for the payee, version 5 writes it as an
         // empty part.
         return std::make_shared<HKUEB_Einzelueberweisung>(
             3, transferValues<KvHBCI_HKUEB_JobValues>(), account());
       },
       "HKUEB:3:3+1234:280:10050000" + kTransferKto + "'"},
      {"HKUMB 1",
       [] {
         KvHBCIOnlineAccountSettings s;
         // This order takes its account from the online settings, where the number may hold
         // blanks. They are removed inside as well as at the ends, so " 55 5 " becomes "555".
         s.account_id = QStringLiteral(" 55 5 ");
         s.country = QStringLiteral("280");
         s.bank_id = QStringLiteral("30050000");
         return std::make_shared<HKUMB_Umbuchung>(1, transferValues<KvHBCI_HKUMB_JobValues>(), s);
       },
       "HKUMB:3:1+555::280:30050000" + kTransfer + "'"},
      {"HKDAE 5",
       [] {
         auto a = account();
         // HKDAE version 5 writes the subaccount mark into the account group:
         // "1234:01:280:10050000". Compare HKDAL below, which leaves it out.
         a.subaccount_mark = QStringLiteral("01");
         return std::make_shared<HKDAE_DauerauftragEinrichten>(
             5, standingValues<KvHBCI_HKDAE_JobValues>(), a);
       },
       "HKDAE:3:5+1234:01:280:10050000" + kTransfer + "+20240115:M:1:15'"},
      {"HKDAE 4",
       [] {
         // Version 4 has two more elements between purpose and schedule than version 5. Both are
         // empty here, hence "+++" before the first date.
         return std::make_shared<HKDAE_DauerauftragEinrichten>(
             4, standingValues<KvHBCI_HKDAE_JobValues>(), account());
       },
       "HKDAE:3:4+1234::280:10050000" + kTransfer + "+++20240115:M:1:15'"},
      {"HKDAE 2",
       [] {
         auto v = standingValues<KvHBCI_HKDAE_JobValues>();
         // A last execution date becomes the fifth part of the schedule group. Without it the
         // group ends after the day, with no colon left over.
         v.letztmalsAusfuehrenAm = QStringLiteral("20251215");
         return std::make_shared<HKDAE_DauerauftragEinrichten>(2, v, account());
       },
       "HKDAE:3:2+1234:280:10050000" + kTransferKto + "+++20240115:M:1:15:20251215'"},
      {"HKDAL 3",
       [] {
         auto a = account();
         // The mark is set here too, yet the expected account is "1234::280:10050000", so HKDAL
         // must not pass it on. The execution date is sent although no job parameters are set.
         a.subaccount_mark = QStringLiteral("01");
         auto v = standingValues<KvHBCI_HKDAL_JobValues>();
         v.ausfuehrungsdatum = QStringLiteral("20240201");
         v.auftragsidentifikation = QStringLiteral("ID+1");
         return std::make_shared<HKDAL_DauerauftragLoeschen>(3, v, a);
       },
       "HKDAL:3:3+1234::280:10050000" + kTransfer + "+20240201+ID?+1+20240115:M:1:15'"},
      {"HKDAN 5 no dated change",
       [] {
         auto v = standingValues<KvHBCI_HKDAN_JobValues>();
         v.ausfuehrungsdatum = QStringLiteral("20240201");
         v.auftragsidentifikation = QStringLiteral("ID");
         // Parameters made from an empty map do not allow dated changes, so the date in the job
         // values is dropped and its place stays empty: "++ID". Sending it anyway would ask the
         // bank for something it does not offer.
         v.jobParameters = std::make_shared<KvHBCIParameterObjectHKDAN>(QVariantMap(), 5);
         return std::make_shared<HKDAN_DauerauftragAendern>(5, v, account());
       },
       "HKDAN:3:5+1234::280:10050000" + kTransfer + "++ID+20240115:M:1:15'"},
      {"HKDAN 5 dated change",
       [] {
         auto v = standingValues<KvHBCI_HKDAN_JobValues>();
         v.ausfuehrungsdatum = QStringLiteral("20240201");
         auto p = std::make_shared<KvHBCIParameterObjectHKDAN>(QVariantMap(), 5);
         // Once dated changes are allowed, the date is written. This row sets no order ID, so the
         // empty place moves behind the date: "+20240201++".
         p->setAnzahlTerminierterAenderungen(2);
         v.jobParameters = p;
         return std::make_shared<HKDAN_DauerauftragAendern>(5, v, account());
       },
       "HKDAN:3:5+1234::280:10050000" + kTransfer + "+20240201++20240115:M:1:15'"},
      {"HKDAB 4 id",
       [] {
         KvHBCI_HKDAB_JobValues v;
         v.auftragsidentifikation = QStringLiteral("ID");
         return std::make_shared<HKDAB_DauerauftragsbestandAnfordern>(4, v, account(),
                                                                      std::nullopt);
       },
       "HKDAB:3:4+1234::280:10050000+ID'"},
      {"HKDAB 1 continuation",
       [] {
         // Two empty elements stand before the reference, and version 1 uses the short account
         // form, while version 4 above has the subaccount part.
         return std::make_shared<HKDAB_DauerauftragsbestandAnfordern>(
             1, KvHBCI_HKDAB_JobValues(), account(), QStringLiteral("ref"));
       },
       "HKDAB:3:1+1234:280:10050000+++ref'"},
      {"HKTUE 2",
       [] {
         auto v = transferValues<KvHBCI_HKTUE_JobValues>();
         v.ausfuehrungsdatum = QStringLiteral("20240301");
         return std::make_shared<HKTUE_TerminierteUeberweisungEinreichen>(2, v, account());
       },
       "HKTUE:3:2+1234:280:10050000" + kTransferKto + "+20240301'"},
      {"HKTUL 2",
       [] {
         auto v = transferValues<KvHBCI_HKTUL_JobValues>();
         // An order ID keeps its colon in escaped form, "a?:b", unlike the payee name, where the
         // colon is replaced. The bank has to get the ID back unchanged. The empty element before
         // it is the execution date, which this row does not set.
         v.auftragsidentifikation = QStringLiteral("a:b");
         return std::make_shared<HKTUL_TerminierteUeberweisungLoeschen>(2, v, account());
       },
       "HKTUL:3:2+1234::280:10050000" + kTransfer + "++a?:b'"},
      {"HKTUA 3",
       [] {
         auto v = transferValues<KvHBCI_HKTUA_JobValues>();
         v.auftragsidentifikation = QStringLiteral("a:b");
         v.ausfuehrungsdatum = QStringLiteral("20240301");
         return std::make_shared<HKTUA_TerminierteUeberweisungAendern>(3, v, account());
       },
       "HKTUA:3:3+1234::280:10050000" + kTransfer + "+20240301+a?:b'"},
      {"HKTUB 3 from",
       [] {
         KvHBCI_HKTUB_JobValues v;
         v.vonDatum = QStringLiteral("20240101");
         return std::make_shared<HKTUB_BestandTerminierterUeberweisungenAnfordern>(3, v, account(),
                                                                                   std::nullopt);
       },
       "HKTUB:3:3+1234::280:10050000+20240101'"},
      {"HKTUB 1 continuation",
       [] {
         // Start date, end date and limit are three empty places before the reference, the same
         // pattern as in HKKAZ.
         return std::make_shared<HKTUB_BestandTerminierterUeberweisungenAnfordern>(
             1, KvHBCI_HKTUB_JobValues(), account(), QStringLiteral("ref"));
       },
       "HKTUB:3:1+1234:280:10050000++++ref'"},
      {"HKPAE", [] { return std::make_shared<KvHBCISegmentHKPAE>(kvp::SecureBuffer(u"ab+?")); },
       "HKPAE:3:1+ab?+?"
       "?'"},
      {"HKPSP", [] { return std::make_shared<KvHBCISegmentHKPSP>(); }, "HKPSP:3:1'"},
      {"HKTAB 4",
       [] {
         return std::make_shared<KvHBCISegmentHKTAB>(4, QStringLiteral("0"), QStringLiteral("A"));
       },
       "HKTAB:3:4+0+A'"},
      {"HKTAB 3 has no class",
       [] {
         // The class "A" is passed in, but version 3 has no place for it and leaves it out.
         // Version 4 writes it when it is given.
         return std::make_shared<KvHBCISegmentHKTAB>(3, QStringLiteral("0"), QStringLiteral("A"));
       },
       "HKTAB:3:3+0'"},
      {"HKTAB 4 no class",
       [] { return std::make_shared<KvHBCISegmentHKTAB>(4, QStringLiteral("0"), std::nullopt); },
       "HKTAB:3:4+0'"},
  };
  // A failed row is reported with its name and the loop goes on, so one run shows all the
  // differences.
  for (const Row& row : rows) {
    EXPECT_EQ(numbered(row.make()), row.expected) << row.name;
  }
  // Built a second time because log() is a different path from data(): the row above compares the
  // revealed PIN, while this checks the text meant for logs. The PIN has four characters and the
  // mask five stars.
  KvHBCISegmentHKPAE pae(kvp::SecureBuffer(u"ab+?"));
  pae.setSegmentNumber(3);
  // The new PIN's mask does not tell its length.
  EXPECT_EQ(pae.log(), "HKPAE:3:1+*****'");
  EXPECT_FALSE(pae.log().contains(QStringLiteral("ab")));
}

// The start date must not lie further back than the bank stores turnovers. With 30 days of storage
// and 30 June as the current day, the earliest date is 31 May. A request from 1 January is moved
// to 20240531, and one from 10 June stays as it is. Passing the current time in keeps the result
// independent of the clock.
TEST_F(OrderSegments, StorageLimitMovesTheFromDate) {
  const QDateTime now(QDate(2024, 6, 30), QTime(12, 0), QTimeZone::utc());
  KvHBCI_HKKAZ_JobValues v;
  auto p = std::make_shared<KvHBCIParameterObjectHKKAZ>(QVariantMap(), 6);
  p->setSpeicherzeitraum(30);
  v.jobParameters = p;
  v.minDatum = QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc());
  EXPECT_EQ(KvHBCISegmentHKKAZ(6, v, account(), std::nullopt, now).vonDatum(), "20240531");
  v.minDatum = QDateTime(QDate(2024, 6, 10), QTime(0, 0), QTimeZone::utc());
  EXPECT_EQ(KvHBCISegmentHKKAZ(6, v, account(), std::nullopt, now).vonDatum(), "20240610");
}

// SEPA orders carry a format name and an XML document that has to match one of the bank's formats.
// Job parameters then decide which optional elements may be sent. Several orders are therefore
// checked twice, first without parameters and then with them.
TEST_F(OrderSegments, SepaOrders) {
  const QStringList formats = {QStringLiteral("urn:iso:std:iso:20022:tech:xsd:pain.001.003.03"),
                               QStringLiteral("urn:iso:std:iso:20022:tech:xsd:pain.008.003.02")};
  const QStringList directDebitOnly = {QStringLiteral("pain.008.003.02")};
  KvHBCI_HKCCS_JobValues ccs;
  ccs.creditorName = QStringLiteral("Bob");
  ccs.amount = QStringLiteral("1.00");
  ccs.currency = QStringLiteral("EUR");
  ccs.remittanceInformation = QStringLiteral("x");
  const QByteArray doc = "<D>Erika/DE02100500000001234567|Bob/1.00EUR/x|</D>";
  const QByteArray kti = "DE02100500000001234567:BELADEBEXXX:1234::280:10050000";
  // The colons of the format name are escaped, since a bare colon would split it into several
  // parts.
  const QByteArray desc = "urn?:iso?:std?:iso?:20022?:tech?:xsd?:pain.001.003.03";
  const QByteArray body = kti + "+" + desc + "+@" + QByteArray::number(doc.size()) + "@" + doc;

  EXPECT_EQ(numbered(KvHBCISegmentHKCCS::create(1, ccs, account(), formats)),
            "HKCCS:3:1+" + body + "'");
  KvHBCI_HKCUM_JobValues cum;
  // Copies only the HKCCS part of the object, through a reference to the base class. Fields that
  // the derived type adds keep their defaults. The same pattern is used for the other derived job
  // values below.
  static_cast<KvHBCI_HKCCS_JobValues&>(cum) = ccs;
  EXPECT_EQ(numbered(KvHBCISegmentHKCUM::create(1, cum, account(), formats)),
            "HKCUM:3:1+" + body + "'");
  // A credit transfer needs a pain.001 format. A list with only pain.008, an empty list and a
  // missing list all make create() return null instead of a segment.
  EXPECT_EQ(KvHBCISegmentHKCCS::create(1, ccs, account(), directDebitOnly), nullptr);
  EXPECT_EQ(KvHBCISegmentHKCCS::create(1, ccs, account(), QStringList()), nullptr);
  EXPECT_EQ(KvHBCISegmentHKCCS::create(1, ccs, account(), std::nullopt), nullptr);

  // The national connection follows the IBAN only while the bank allows it; each group keeps
  // the setting it was made with.
  DEG_KTI_KontoverbindungInternational::setUseNationaleKontoverbindung(false);
  auto noNational = KvHBCISegmentHKCCS::create(1, ccs, account(), formats);
  // Turned on again before the segment is written out. The short account form below therefore
  // shows that the setting was taken when the segment was created, and the later checks get the
  // full form again.
  DEG_KTI_KontoverbindungInternational::setUseNationaleKontoverbindung(true);
  EXPECT_TRUE(numbered(noNational).startsWith("HKCCS:3:1+DE02100500000001234567:BELADEBEXXX+urn"));

  KvHBCI_HKCSE_JobValues cse;
  static_cast<KvHBCI_HKCCS_JobValues&>(cse) = ccs;
  // The date goes into the document, not into an element of its own. Its ten characters raise the
  // length from 50 to 60 bytes, which is why the size is computed anew.
  cse.requestedExecutionDate = QDate(2024, 5, 6);
  const QByteArray datedDoc = "<D>Erika/DE02100500000001234567|Bob/1.00EUR/x|2024-05-06</D>";
  const QByteArray datedBody =
      kti + "+" + desc + "+@" + QByteArray::number(datedDoc.size()) + "@" + datedDoc;
  EXPECT_EQ(numbered(KvHBCISegmentHKCSE::create(1, cse, account(), formats)),
            "HKCSE:3:1+" + datedBody + "'");
  KvHBCI_HKCSA_JobValues csa;
  static_cast<KvHBCI_HKCSE_JobValues&>(csa) = cse;
  csa.auftragsidentifikation = QStringLiteral("O:1");
  EXPECT_EQ(numbered(KvHBCISegment_HKCSA::create(1, csa, account(), formats)),
            "HKCSA:3:1+" + datedBody + "+O?:1'");

  KvHBCI_HKCSL_JobValues csl;
  csl.sepaPainMessage =
      std::make_shared<kvtest::StandInPainMessage>(QStringLiteral("pain.001.001.03"));
  csl.auftragsidentifikation = QStringLiteral("O:1");
  // Without job parameters the message is not sent. Its format name and document stay as two empty
  // elements before the ID.
  EXPECT_EQ(numbered(KvHBCISegment_HKCSL::create(1, csl, account(), formats)),
            "HKCSL:3:1+" + kti + "+++O?:1'");
  auto cslParameters = std::make_shared<KvHBCIParameterObjectHKCSL>(QVariantMap(), 1);
  // When the bank demands the order data, format name and document are written. The name comes
  // from the stored message and not from the list of formats. "<D>||</D>" has nine bytes, hence
  // "@9@".
  cslParameters->setSendenDerAuftragsdatenErforderlich(true);
  csl.jobParameters = cslParameters;
  EXPECT_EQ(numbered(KvHBCISegment_HKCSL::create(1, csl, account(), formats)),
            "HKCSL:3:1+" + kti + "+pain.001.001.03+@9@<D>||</D>+O?:1'");
  // A message that is already there does not replace the format list: without one, the order is
  // still refused.
  EXPECT_EQ(KvHBCISegment_HKCSL::create(1, csl, account(), std::nullopt), nullptr);

  KvHBCI_HKCSB_JobValues csb;
  csb.vonDatum = QStringLiteral("20240101");
  csb.bisDatum = QStringLiteral("20241231");
  csb.maximaleAnzahlEintraege = 10;
  // Dates and limit are set in the job values but left out, because no parameters say that the
  // bank accepts them.
  EXPECT_EQ(numbered(KvHBCISegment_HKCSB::create(1, csb, account(), formats, std::nullopt)),
            "HKCSB:3:1+" + kti + "+" + desc + "'");
  auto csbParameters = std::make_shared<KvHBCIParameterObjectHKCSB>(QVariantMap(), 1);
  csbParameters->setZeitraumMoeglich(true);
  csbParameters->setEingabeAnzahlEintraegeErlaubt(true);
  csb.jobParameters = csbParameters;
  // Asking for a list also works when no pain.001 format is offered. The format element then stays
  // empty, whereas the transfer orders above return null in this case. Dates, limit and reference
  // follow in that order.
  EXPECT_EQ(numbered(KvHBCISegment_HKCSB::create(1, csb, account(), directDebitOnly,
                                                 QStringLiteral("r"))),
            "HKCSB:3:1+" + kti + "++20240101+20241231+10+r'");

  KvHBCI_HKCDE_JobValues cde;
  static_cast<KvHBCI_HKCCS_JobValues&>(cde) = ccs;
  cde.erstmalsAusfuehrenAm = QStringLiteral("20240115");
  cde.zeiteinheit = QStringLiteral("W");
  cde.turnus = 2;
  cde.ausfuehrungstag = 3;
  EXPECT_EQ(numbered(KvHBCISegmentHKCDE::create(1, cde, account(), formats)),
            "HKCDE:3:1+" + body + "+20240115:W:2:3'");
  EXPECT_EQ(KvHBCISegmentHKCDE::create(1, cde, account(), directDebitOnly), nullptr);

  KvHBCI_HKCDN_JobValues cdn;
  static_cast<KvHBCI_HKCDE_JobValues&>(cdn) = cde;
  cdn.ausfuehrungsdatum = QStringLiteral("20240201");
  cdn.auftragsidentifikation = QStringLiteral("ID");
  // The change date is withheld until the parameters allow dated changes, as with the national
  // HKDAN order. Only the element before the ID differs between this check and the next one.
  EXPECT_EQ(numbered(KvHBCISegmentHKCDN::create(1, cdn, account(), formats)),
            "HKCDN:3:1+" + body + "++ID+20240115:W:2:3'");
  auto cdnParameters = std::make_shared<KvHBCIParameterObjectHKCDN>(QVariantMap(), 1);
  cdnParameters->setAnzahlTerminierterAenderungen(1);
  cdn.jobParameters = cdnParameters;
  EXPECT_EQ(numbered(KvHBCISegmentHKCDN::create(1, cdn, account(), formats)),
            "HKCDN:3:1+" + body + "+20240201+ID+20240115:W:2:3'");

  KvHBCI_HKCDL_JobValues cdl;
  cdl.sepaPainMessage =
      std::make_shared<kvtest::StandInPainMessage>(QStringLiteral("pain.001.001.03"));
  cdl.auftragsidentifikation = QStringLiteral("ID");
  cdl.ausfuehrungsdatum = QStringLiteral("20240301");
  // With no parameters, format name, document and date are all left empty, which gives "++++ID".
  EXPECT_EQ(numbered(KvHBCISegmentHKCDL::create(1, cdl, account(), formats)),
            "HKCDL:3:1+" + kti + "++++ID'");
  auto cdlParameters = std::make_shared<KvHBCIParameterObjectHKCDL>(QVariantMap(), 1);
  // The two flags work on different elements: this one lets the deletion date through, the next
  // one the format name and the document.
  cdlParameters->setLoeschungTerminierbar(true);
  cdlParameters->setSendenDerAuftragsdatenErforderlich(true);
  cdl.jobParameters = cdlParameters;
  // The interval is missing here and is written as 0, giving "20240115:M:0:1". The place cannot be
  // dropped because the day follows it.
  cdl.dauerauftragdetails = std::make_shared<DEG_Dauerauftragdetails>(
      QStringLiteral("20240115"), QStringLiteral("M"), std::nullopt, 1, std::nullopt);
  EXPECT_EQ(numbered(KvHBCISegmentHKCDL::create(1, cdl, account(), formats)),
            "HKCDL:3:1+" + kti + "+pain.001.001.03+@9@<D>||</D>+20240301+ID+20240115:M:0:1'");
  EXPECT_EQ(KvHBCISegmentHKCDL::create(1, cdl, account(), QStringList()), nullptr);

  KvHBCI_HKCDB_JobValues cdb;
  cdb.maximaleAnzahlEintraege = 5;
  EXPECT_EQ(numbered(KvHBCISegmentHKCDB::create(1, cdb, account(), formats, std::nullopt)),
            "HKCDB:3:1+" + kti + "+" + desc + "'");
  auto cdbParameters = std::make_shared<KvHBCIParameterObjectHKCDB>(QVariantMap(), 1);
  cdbParameters->setEingabeAnzahlEintraegeErlaubt(true);
  cdb.jobParameters = cdbParameters;
  // With the limit allowed, two empty places come before it: the format, since no pain.001 is
  // offered, and one element that this order does not set.
  EXPECT_EQ(
      numbered(KvHBCISegmentHKCDB::create(1, cdb, account(), directDebitOnly, QStringLiteral("r"))),
      "HKCDB:3:1+" + kti + "+++5+r'");
}

// The number between the '@' signs has to count bytes, not characters. With a count that is too
// small, the reader would stop inside the document and take the rest for segment syntax.
TEST_F(OrderSegments, SepaDocumentLengthCountsBytes) {
  KvHBCI_HKCCS_JobValues ccs;
  ccs.creditorName = QStringLiteral("J\u00fcrgen \u20ac");  // two and three UTF-8 bytes
  auto segment =
      KvHBCISegmentHKCCS::create(1, ccs, account(), QStringList{QStringLiteral("pain.001.001.03")});
  ASSERT_NE(segment, nullptr);
  const QByteArray doc = segment->sepaPainMessage()->data();
  // The u-umlaut takes one byte more than its single QString unit and the euro sign two more, so
  // the byte count is higher by 1 + 2 = 3.
  EXPECT_EQ(doc.size(), QString::fromUtf8(doc).size() + 3);
  EXPECT_TRUE(segment->data().contains("+@" + QByteArray::number(doc.size()) + "@" + doc + "'"));
  EXPECT_FALSE(segment->hasUnencodableText());
}

// The elements of HKTAN depend on version and process, so each row is named "version/process".
// Rows often pass values that the combination must not send, and the expected text shows that they
// are gone.
TEST(KvHBCITanSegments, VersionsAndProcesses) {
  const QByteArray hash(20, 'h');
  auto pck = std::make_shared<DEG_ParameterChallengeKlasse>();
  pck->parameter().append(QStringLiteral("HKCCS"));
  // Leaves only the arguments that vary between rows; everything else is fixed. The result may be
  // null, which numbered() turns into "(none)".
  const auto tan = [](qint64 version, const std::optional<QString>& code, qint64 process,
                      const std::optional<QByteArray>& h, const std::optional<QString>& ref,
                      const std::optional<QString>& flag, const std::optional<QString>& cls,
                      std::shared_ptr<const DEG_ParameterChallengeKlasse> p,
                      const std::optional<QString>& medium) {
    return KvHBCISegmentHKTAN::create(300, version, code, process, nullptr, h, ref, std::nullopt,
                                      flag, std::nullopt, nullptr, cls, std::move(p), medium);
  };
  const std::optional<QString> none;
  const std::vector<Row> rows = {
      {"5/4 medium",
       [&] {
         // The empty variable never holds a value, so this always yields a missing hash. The
         // medium name is the last element, and the row of '+' keeps its position.
         return tan(5, QStringLiteral("HKCCS"), 4,
                    none.has_value() ? hash : std::optional<QByteArray>(), none, none, none,
                    nullptr, QStringLiteral("Handy"));
       },
       "HKTAN:3:5+4+++++++++++Handy'"},
      {"5/4",
       [&] {
         // The order code is passed but does not appear: version 5 writes it for process 1, not
         // for process 4. With no medium, the empty elements before it vanish too.
         return tan(5, QStringLiteral("HKCCS"), 4, std::nullopt, none, none, none, nullptr, none);
       },
       "HKTAN:3:5+4'"},
      {"5/2",
       [&] {
         return tan(5, none, 2, std::nullopt, QStringLiteral("abc"), QStringLiteral("N"), none,
                    nullptr, none);
       },
       "HKTAN:3:5+2++++abc++N'"},
      {"5/2 no flag",
       [&] {
         // A missing flag is written as N here, so the text equals that of the row above, which
         // passes N itself.
         return tan(5, none, 2, std::nullopt, QStringLiteral("abc"), none, none, nullptr, none);
       },
       "HKTAN:3:5+2++++abc++N'"},
      {"4/1",
       [&] {
         // Version 4 does not send the order code. The HKCCS at the end comes from the challenge
         // parameters, after the class 04. The hash is binary data with its length in front.
         return tan(4, QStringLiteral("HKCCS"), 1, hash, none, QStringLiteral("N"),
                    QStringLiteral("04"), pck, none);
       },
       "HKTAN:3:4+1+@20@" + hash + "+++N+++04+HKCCS'"},
      {"3/4 medium",
       [&] {
         // Version 3 has fewer elements than version 5, so fewer '+' stand before the medium.
         return tan(3, none, 4, std::nullopt, none, none, none, nullptr, QStringLiteral("Handy"));
       },
       "HKTAN:3:3+4++++++++Handy'"},
      {"3/4", [&] { return tan(3, none, 4, std::nullopt, none, none, none, nullptr, none); },
       "HKTAN:3:3+4'"},
      {"1/1",
       [&] {
         return tan(1, none, 1, std::nullopt, none, QStringLiteral("N"), none, nullptr, none);
       },
       "HKTAN:3:1+1++++N'"},
      {"6/1",
       [&] {
         // Nearly every value is filled in, yet only the process is expected in the output for
         // version 6.
         return tan(6, QStringLiteral("HKCCS"), 1, hash, QStringLiteral("r"), QStringLiteral("N"),
                    QStringLiteral("04"), pck, QStringLiteral("m"));
       },
       "HKTAN:3:6+1'"},
      {"5/4 medium+",
       [&] {
         return tan(5, none, 4, std::nullopt, none, none, none, nullptr, QStringLiteral("Handy+"));
       },
       "HKTAN:3:5+4+++++++++++Handy?+'"},
      {"hash ending in +",
       [&] {
         // The hash is three raw bytes and is not escaped; "@3@" tells the reader to take '?' and
         // '+' as data. The '+' signs after it are real separators and must not be mixed up with
         // the last byte of the hash.
         return tan(5, QStringLiteral("HKCCS"), 1, QByteArray("x?+"), none, QStringLiteral("N"),
                    none, nullptr, none);
       },
       "HKTAN:3:5+1+HKCCS++@3@x?++++N'"},
      {"2 without reference",
       [&] { return tan(5, none, 2, std::nullopt, none, none, none, nullptr, none); }, "(none)"},
      {"3 without reference",
       [&] { return tan(5, none, 3, std::nullopt, none, none, none, nullptr, none); }, "(none)"},
  };
  // The last two rows cover processes 2 and 3 without a reference. They refer to an earlier order,
  // so no segment is made and "(none)" is expected.
  for (const Row& row : rows) {
    EXPECT_EQ(numbered(row.make()), row.expected) << row.name;
  }
  DEG_ParameterChallengeKlasse params;
  // The parameters keep their order and EUR may appear twice; removing duplicates would shift the
  // meaning of the positions. The comma in the amount needs no escape.
  params.parameter() << QStringLiteral("HKCCS") << QStringLiteral("DE02")
                     << QStringLiteral("100,00") << QStringLiteral("EUR") << QStringLiteral("EUR");
  EXPECT_EQ(params.data(), "HKCCS:DE02:100,00:EUR:EUR");
  EXPECT_EQ(DEG_ParameterChallengeKlasse().data(), "");
}

TEST(KvHBCIAccountGroups, WireForms) {
  auto a = kvtest::account();
  // Blanks are removed from the account number and the bank code, and the missing country is
  // written as 0, which gives "1234::0:10050000".
  a.accountID = QStringLiteral(" 12 34 ");
  a.country_code.reset();
  a.bank_id = QStringLiteral("100 500 00");
  EXPECT_EQ(DEG_KTV_Kontoverbindung::ktvFromUPDAccount(a)->data(), "1234::0:10050000");
  EXPECT_EQ(DEG_KTV_Kontoverbindung(std::nullopt, std::nullopt, nullptr).data(), "::");
  EXPECT_EQ(DEG_KTO_Kontoverbindung::ktoFromUPDAccount(kvtest::account())->data(),
            "1234:280:10050000");

  const auto bank = std::make_shared<DEG_Kreditinstitutskennung>(280, QStringLiteral("10050000"));
  // Builds a new group on each call, so each check uses the switch as it stands at that moment.
  const auto kti = [&](const std::optional<QString>& bic) {
    return DEG_KTI_KontoverbindungInternational(QStringLiteral("I"), bic, QStringLiteral("1234"),
                                                std::nullopt, bank)
        .data();
  };
  DEG_KTI_KontoverbindungInternational::setUseNationaleKontoverbindung(false);
  EXPECT_EQ(kti(QStringLiteral("B")), "I:B");
  // IBAN and BIC are written only as a pair. Without the BIC and with the national part turned
  // off, nothing is left of the group.
  EXPECT_EQ(kti(std::nullopt), "");
  DEG_KTI_KontoverbindungInternational::setUseNationaleKontoverbindung(true);
  EXPECT_EQ(kti(QStringLiteral("B")), "I:B:1234::280:10050000");
  // The IBAN is dropped along with the missing BIC, but both places stay, because the national
  // account follows them.
  EXPECT_EQ(kti(std::nullopt), "::1234::280:10050000");

  kvtest::StandIns standIns;
  EXPECT_EQ(
      DEG_Verwendungszweck(QStringList{QStringLiteral("Rent 03/2024"), QStringLiteral("Flat 2+3")})
          .data(),
      "RENT 03/2024:FLAT 2?+3");
  // A blank line between two others keeps its place as an empty part. A blank line at the start,
  // as in the next check, is dropped.
  EXPECT_EQ(DEG_Verwendungszweck(
                QStringList{QStringLiteral("A"), QStringLiteral(" "), QStringLiteral("B")})
                .data(),
            "A::B");
  EXPECT_EQ(DEG_Verwendungszweck(QStringList{QStringLiteral(" "), QStringLiteral("B")}).data(),
            "B");
  EXPECT_EQ(DEG_Verwendungszweck(std::nullopt).data(), "");

  EXPECT_EQ(
      DEG_Dauerauftragdetails(QStringLiteral("F"), QStringLiteral("M"), 1, 15, std::nullopt).data(),
      "F:M:1:15");
  EXPECT_EQ(DEG_Dauerauftragdetails(QStringLiteral("F"), QStringLiteral("M"), std::nullopt, 15,
                                    QStringLiteral("L"))
                .data(),
            "F:M:0:15:L");
  // The first part says whether the order is suspended. With N nothing follows; with J come the
  // dates and then, if given, the count and the amount with its currency.
  EXPECT_EQ(DEG_Aussetzung(false, std::nullopt, std::nullopt, std::nullopt, nullptr).data(), "N");
  EXPECT_EQ(
      DEG_Aussetzung(true, QStringLiteral("F"), QStringLiteral("T"), std::nullopt, nullptr).data(),
      "J:F:T");
  EXPECT_EQ(
      DEG_Aussetzung(true, QStringLiteral("F"), QStringLiteral("T"), 2,
                     std::make_shared<DEG_Betrag>(QStringLiteral("1,5"), QStringLiteral("EUR")))
          .data(),
      "J:F:T:2:1,5:EUR");
  DEG_KTZ_KontoverbindungZVInternational ktz;
  // A group with nothing set is not empty: it starts with N and holds eight zeros as bank code.
  // The IBAN setter removes blanks, so " DE 02 " is stored as "DE02".
  EXPECT_EQ(ktz.data(), "N:::00000000::");
  ktz.setIBAN(QStringLiteral(" DE 02 "));
  EXPECT_EQ(ktz.IBAN(), QStringLiteral("DE02"));
}

TEST(KvHBCIAnswerObjects, ValueHoldersAndFactory) {
  // A new object reports each of the three permissions as false, so an order counts as not
  // changeable until an answer says otherwise.
  KvHBCISegmentHICDB hicdb;
  EXPECT_FALSE(hicdb.auftragAenderbar() || hicdb.auftragAussetzbar() || hicdb.auftragLoeschbar());
  EXPECT_EQ(hicdb.aussetzung(), nullptr);
  EXPECT_EQ(hicdb.identifier(), "HICDB");
  KvHBCISegmentHIKIM hikim;
  hikim.setBetreff(QStringLiteral("Hinweis"));
  EXPECT_FALSE(hikim.freitextmeldung().has_value());

  const auto sal =
      KvHBCISegmentFactory::parameterForJobParameterDictVersion(QStringLiteral("HKSAL"), {}, 5);
  ASSERT_NE(sal, nullptr);
  // HKSAL gets the plain base class. typeid needs the object itself to give its real type; applied
  // to the pointer, it would only show the pointer type.
  const KvHBCIParameterObject& salObject = *sal;
  EXPECT_EQ(typeid(salObject), typeid(KvHBCIParameterObject));
  const auto kaz =
      KvHBCISegmentFactory::parameterForJobParameterDictVersion(QStringLiteral("HKKAZ"), {}, 6);
  EXPECT_NE(dynamic_cast<KvHBCIParameterObjectHKKAZ*>(kaz.get()), nullptr);
  EXPECT_EQ(kaz->segmentVersion(), 6u);
  // A code the factory has no entry for gives null, so callers have to check the result before
  // using it.
  EXPECT_EQ(
      KvHBCISegmentFactory::parameterForJobParameterDictVersion(QStringLiteral("HKWPD"), {}, 6),
      nullptr);
}

}  // namespace
