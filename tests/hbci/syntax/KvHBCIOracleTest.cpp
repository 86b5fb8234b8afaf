// Checks the bytes our segments and messages write against hbci4java's parser and syntax
// definitions (Debian's libhbci4j-core-java), run once for all cases in one JVM.
#include "SyntaxTestSupport.h"

#include "DEG_BenutzerdefinierteSignatur.h"
#include "DEG_KTI_KontoverbindungInternational.h"
#include "DEG_Kreditinstitutskennung.h"
#include "DEG_ParameterChallengeKlasse.h"
#include "HKDAB_DauerauftragsbestandAnfordern.h"
#include "HKDAE_DauerauftragEinrichten.h"
#include "HKDAL_DauerauftragLoeschen.h"
#include "HKDAN_DauerauftragAendern.h"
#include "HKEND_Dialogende.h"
#include "HKIDN_Identifikation.h"
#include "HKTUA_TerminierteUeberweisungAendern.h"
#include "HKTUB_BestandTerminierterUeberweisungenAnfordern.h"
#include "HKTUE_TerminierteUeberweisungEinreichen.h"
#include "HKTUL_TerminierteUeberweisungLoeschen.h"
#include "HKUEB_Einzelueberweisung.h"
#include "HKUMB_Umbuchung.h"
#include "HKVVB_Verarbeitungsvorbereitung.h"
#include "HNHBK_Nachrichtenkopf.h"
#include "HNHBS_Nachrichtenabschluss.h"
#include "HNSHA_Signaturabschluss.h"
#include "HNSHK_Signaturkopf.h"
#include "HNVSD_VerschluesselteDaten.h"
#include "KavaroHBCIController.h"
#include "KvHBCIKeyObject.h"
#include "KvHBCIMessage.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCISecurityProfile.h"
#include "KvHBCISegmentHKCCS.h"
#include "KvHBCISegmentHKCDB.h"
#include "KvHBCISegmentHKCDE.h"
#include "KvHBCISegmentHKCDL.h"
#include "KvHBCISegmentHKCDN.h"
#include "KvHBCISegmentHKCUM.h"
#include "KvHBCISegmentHKKAZ.h"
#include "KvHBCISegmentHKPAE.h"
#include "KvHBCISegmentHKSAL.h"
#include "KvHBCISegmentHKSPA.h"
#include "KvHBCISegmentHKSYN.h"
#include "KvHBCISegmentHKTAB.h"
#include "KvHBCISegmentHKTAN.h"
#include "KvHBCISegmentHKCSE.h"
#include "KvHBCISegment_HKCSA.h"
#include "KvHBCISegment_HKCSB.h"
#include "KvHBCI_HKCCS_JobValues.h"
#include "KvHBCI_HKCDB_JobValues.h"
#include "KvHBCI_HKCDE_JobValues.h"
#include "KvHBCI_HKCDL_JobValues.h"
#include "KvHBCI_HKCDN_JobValues.h"
#include "KvHBCI_HKCSA_JobValues.h"
#include "KvHBCI_HKCSB_JobValues.h"
#include "KvHBCI_HKCSE_JobValues.h"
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

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

// Serves as both the test's skip condition and the class path given to Java, so the two always
// refer to the same jar.
const char kJar[] = "/usr/share/java/hbci4j-core.jar";

// One message to be parsed. The name keys the parser's answer, so it has to be unique: two cases
// with the same name would be merged into one result. It must also be free of tabs and line
// breaks, which separate the fields and cases in the list file.
struct OracleCase {
  QString name;
  // File name of the syntax definition to parse with; the type names the message within it.
  QString xml;
  QString type;
  // Handed to the Java side as "1" or "0". Only the encrypted whole messages pass false; the
  // messages put together in the clear pass true.
  bool checkSeq;
  QByteArray bytes;
  // Data elements the parser must report (path → value as text).
  std::map<QString, QString> expected;
};

using Parsed = std::map<QString, std::map<QString, QString>>;  // case → path → value

// Runs the oracle once over all cases; per case the parsed elements, or "ERROR" → reason.
Parsed runOracle(const std::vector<OracleCase>& cases, QString* failure) {
  // Declared before the process, so it is destroyed after it: the list file still exists while
  // Java may be running, on the early returns too.
  QTemporaryDir dir;
  QFile list(dir.filePath(QStringLiteral("list.txt")));
  if (!list.open(QIODevice::WriteOnly)) {
    *failure = QStringLiteral("cannot write the case list");
    // An empty result alone does not tell the caller what happened; the text in failure does, and
    // the test checks that first.
    return {};
  }
  // One line per case with five tab-separated fields. The message goes as hex because it may hold
  // any byte, including tabs and line breaks.
  for (const OracleCase& c : cases) {
    list.write(c.name.toLatin1() + '\t' + c.xml.toLatin1() + '\t' + c.type.toLatin1() + '\t' +
               (c.checkSeq ? "1" : "0") + '\t' + c.bytes.toHex() + '\n');
  }
  // Closing flushes the buffered lines, so Java reads the complete list.
  list.close();
  QProcess java;
  // Standard output is parsed line by line below, so whatever the JVM prints on the error stream
  // must stay out of it. That stream is used for the failure text instead.
  java.setProcessChannelMode(QProcess::SeparateChannels);
  // Java is given a source file and compiles it in memory before running it, so there is no
  // separate build step for the parser program.
  java.start(QStringLiteral("java"),
             {QStringLiteral("-cp"), QString::fromLatin1(kJar),
              QStringLiteral(KV_TEST_DATA_DIR "/oracle/FinTSParse.java"), list.fileName()});
  // Five minutes for all cases together. The wait also returns false if Java could not be started;
  // the fixed prefix keeps the failure text non-empty even when nothing was written to the error
  // stream.
  if (!java.waitForFinished(300000) || java.exitCode() != 0) {
    *failure =
        QStringLiteral("java failed: ") + QString::fromLocal8Bit(java.readAllStandardError());
    return {};
  }
  Parsed parsed;
  // Points at the entry of the case being read. Map entries stay in place when others are
  // inserted, so the pointer holds until the next CASE line; lines before the first one are
  // ignored.
  std::map<QString, QString>* current = nullptr;
  for (const QByteArray& line : java.readAllStandardOutput().split('\n')) {
    // A CASE line creates the entry even if nothing follows it, so a case that was read but gave
    // no elements differs from one never reported. ERROR is tested before the tab, so a reason
    // containing a tab is kept whole.
    if (line.startsWith("CASE ")) {
      current = &parsed[QString::fromLatin1(line.mid(5))];
    } else if (current && line.startsWith("ERROR ")) {
      (*current)[QStringLiteral("ERROR")] = QString::fromLatin1(line.mid(6));
    } else if (current && line.contains('\t')) {
      // The path is left of the tab, the value right of it in hex: "Idn.KIK.blz", tab,
      // "3130303530303030" becomes "10050000". Latin-1 maps each byte to one character, so binary
      // values compare exactly with expectations built the same way.
      const qsizetype tab = line.indexOf('\t');
      (*current)[QString::fromLatin1(line.left(tab))] =
          QString::fromLatin1(QByteArray::fromHex(line.mid(tab + 1)));
    }
  }
  return parsed;
}

// The bank code here is the one the dialog cases expect back as Idn.KIK.blz, so both have to
// change together.
std::shared_ptr<const DEG_Kreditinstitutskennung> oracleBank() {
  return std::make_shared<DEG_Kreditinstitutskennung>(280, QStringLiteral("10050000"));
}

// Profile for PIN/TAN messages, used for versions 220 and 300 alike. build() and the
// identification segment both take it, so the signature and the order segments agree on the
// procedure.
KvHBCISecurityProfile pinTan() {
  KvHBCISecurityProfile p;
  p.setTanProcessType(2);
  p.setDefaultTANmethod(QStringLiteral("920"));
  return p;
}

// Profile for the chip card procedure, the counterpart of pinTan(). Messages with it carry a CID
// and a MAC instead of a system ID, a PIN and a TAN.
KvHBCISecurityProfile ddv() {
  KvHBCISecurityProfile p;
  p.setMethod(2);
  p.setHbciMedium(1);
  p.setMethodString(QStringLiteral("DDV"));
  return p;
}

// A message with one signature pair and the given segments; the PIN "Pa:5?" and, when given,
// the DDV card's CID and MAC.
struct Built {
  std::unique_ptr<KvHBCIMessage> message;
  // The container segment inside the message, kept at hand because revealed() and plain() read the
  // signed segments from it. They use it without a null check.
  std::shared_ptr<HNVSD_VerschluesselteDaten> crypted;
  QByteArray data;
};

// Builds message number 1 of a dialog. The dialog ID defaults to "0", the value used while the
// bank has not yet assigned one. The given segments follow the signature head, so the first of
// them is expected to carry segment number 3.
Built build(qint64 version, bool useDdv,
            const std::vector<std::shared_ptr<KvHBCISegment>>& segments,
            const QString& dialogID = QStringLiteral("0")) {
  const KvHBCISecurityProfile profile = useDdv ? ddv() : pinTan();
  // Eight bytes, five of which are the syntax characters ' + ? : @, so a CID written without
  // regard to the syntax would break the parse.
  const std::optional<QByteArray> cid =
      useDdv ? std::optional<QByteArray>(QByteArray("CID'+?:@", 8)) : std::nullopt;
  // Only PIN/TAN messages have a system ID. Its plus sign must come back unescaped as "sys+1".
  const std::optional<QString> system =
      useDdv ? std::nullopt : std::optional<QString>(QStringLiteral("sys+1"));
  // Filled in either case but passed to the message only for the card procedure.
  KvHBCIKeyObject key;
  key.setKey_number(2);
  key.setKey_version(3);
  key.setModulus(QByteArray(96, '\x5a'));
  Built b;
  b.message =
      std::make_unique<KvHBCIMessage>(version, profile, useDdv ? &key : nullptr, cid, 1, dialogID,
                                      system, oracleBank(), QStringLiteral("us?er"));
  // The reference "4711" must be the same in the signature head and tail, since it is what ties
  // the pair together.
  auto head =
      std::make_shared<HNSHK_Signaturkopf>(version, profile, nullptr, cid, QStringLiteral("4711"),
                                           system, oracleBank(), QStringLiteral("us?er"));
  // The card variant gets an eight-byte MAC, "MAC?++++", made up partly of syntax characters. The
  // PIN/TAN variant gets the PIN and no TAN yet; the TAN is set on the message further down.
  auto tail = std::make_shared<HNSHA_Signaturabschluss>(
      version, QStringLiteral("4711"),
      useDdv ? std::optional<QByteArray>(QByteArray("MAC?+", 5) + QByteArray(3, '+'))
             : std::nullopt,
      useDdv ? nullptr
             : std::make_shared<DEG_BenutzerdefinierteSignatur>(kvp::SecureBuffer(u"Pa:5?"),
                                                                std::nullopt));
  b.message->addSignatureHeadTail(head, tail);
  for (const auto& s : segments) {
    b.message->addSegment(s);
  }
  // Set before the wire data is produced, and expected back from the parser as
  // SigTail.UserSig.tan.
  if (!useDdv) {
    b.message->setTan(kvp::SecureBuffer(u"123456"));
  }
  b.data = b.message->wireData();
  // 999 is the fixed segment number the standard gives the encrypted data segment. The cast yields
  // null if another type is found there.
  b.crypted = std::dynamic_pointer_cast<HNVSD_VerschluesselteDaten>(b.message->getSegment(999));
  return b;
}

// The signed segments as sent: the secrets written over their placeholders.
QByteArray revealed(const Built& b) {
  // Works on a copy, so the message's own data keeps its placeholders. A segment that cannot write
  // its secrets is recorded as a failure, but the bytes are still returned.
  QByteArray bytes = b.crypted->plainSegmentData();
  for (const auto& s : b.crypted->getSegments()) EXPECT_TRUE(s->revealSecrets(bytes));
  return bytes;
}

// Head + the signed segments in the clear + trailer: what the oracle's dialog messages describe.
QByteArray plain(const Built& b) {
  // Leaves out the encryption head and the container, so the parser sees the signed segments
  // directly between message head and trailer. The secrets are written in after joining, when the
  // message head's bytes already stand in front of the segments.
  QByteArray bytes = b.message->getSegment(1)->data() + b.crypted->plainSegmentData() +
                     b.message->nachrichtenabschluss()->data();
  for (const auto& s : b.crypted->getSegments()) EXPECT_TRUE(s->revealSecrets(bytes));
  return bytes;
}

// Collects all cases first, runs the parser once, then judges the answers. Dialog messages are
// compared path by path; order segments are searched by value, and their parse errors are judged
// at the end against a list of exceptions.
TEST(KvHBCIOracle, Hbci4javaParsesWhatWeWrite) {
  // Without the jar there is nothing to compare with, so the test is reported as skipped rather
  // than failed.
  if (!QFileInfo::exists(QString::fromLatin1(kJar))) {
    GTEST_SKIP() << "hbci4java is not installed";
  }
  kvtest::StandIns standIns;
  // Must be set before any message is built: the dialog cases expect this name back as
  // ProcPrep.prodName.
  KavaroHBCIController::defaultHBCIController().setApplicationName(QStringLiteral("Kavaro"));
  KavaroHBCIController::defaultHBCIController().setApplicationVersion(QStringLiteral("4.2"));
  std::vector<OracleCase> cases;

  // The profile decides the expected system status: 0 for the card procedure, 1 for PIN/TAN. Each
  // call makes a new segment, so no two messages share one.
  const auto idn = [](qint64 v, bool useDdv) {
    return std::make_shared<HKIDN_Identifikation>(v, useDdv ? ddv() : pinTan(), oracleBank(),
                                                  QStringLiteral("us?er"), QStringLiteral("0"));
  };
  // The 78 is an arbitrary marker that has to come back as ProcPrep.BPD.
  const auto vvb = [](qint64 v) {
    return std::make_shared<HKVVB_Verarbeitungsvorbereitung>(v, 78, 3, 0);
  };

  // Dialog messages of each version and procedure, whole and in the clear.
  struct Dialog {
    const char* name;
    qint64 version;
    bool ddv;
    const char* xml;
  };
  // Version 3.0 uses one definition for both procedures, while 2.2 has separate ones for PIN/TAN
  // and for the card. Four rows with four messages each give 16 dialog cases.
  const Dialog dialogs[] = {{"pintan300", 300, false, "hbci-300.xml"},
                            {"pintan220", 220, false, "hbci-plus.xml"},
                            {"ddv300", 300, true, "hbci-300.xml"},
                            {"ddv220", 220, true, "hbci-220.xml"}};
  for (const Dialog& d : dialogs) {
    const QString n = QString::fromLatin1(d.name);
    Built init = build(d.version, d.ddv, {idn(d.version, d.ddv), vvb(d.version)});
    // The only case type that uses the bytes as sent. The head must state the whole length in
    // twelve digits, so 573 bytes would be "000000000573", and the container's content must equal
    // the signed segments with their secrets filled in.
    cases.push_back({n + QStringLiteral("_crypted"),
                     QString::fromLatin1(d.xml),
                     QStringLiteral("Crypted"),
                     false,
                     init.data,
                     {{QStringLiteral("MsgHead.msgsize"),
                       QStringLiteral("%1").arg(init.data.size(), 12, 10, QLatin1Char('0'))},
                      {QStringLiteral("MsgHead.dialogid"), QStringLiteral("0")},
                      {QStringLiteral("MsgHead.msgnum"), QStringLiteral("1")},
                      {QStringLiteral("MsgTail.msgnum"), QStringLiteral("1")},
                      {QStringLiteral("CryptData.data"), QString::fromLatin1(revealed(init))}}});
    // The empty system ID expected for the card procedure means the element may be missing; the
    // comparison below allows for that.
    cases.push_back(
        {n + QStringLiteral("_init"),
         QString::fromLatin1(d.xml),
         QStringLiteral("DialogInit"),
         true,
         plain(init),
         {{QStringLiteral("Idn.customerid"), QStringLiteral("us?er")},
          {QStringLiteral("Idn.KIK.blz"), QStringLiteral("10050000")},
          {QStringLiteral("Idn.sysStatus"), d.ddv ? QStringLiteral("0") : QStringLiteral("1")},
          {QStringLiteral("ProcPrep.BPD"), QStringLiteral("78")},
          {QStringLiteral("ProcPrep.prodName"), QStringLiteral("Kavaro")},
          {QStringLiteral("SigHead.SecIdnDetails.sysid"),
           d.ddv ? QString() : QStringLiteral("sys+1")},
          {QStringLiteral("SigHead.seccheckref"), QStringLiteral("4711")}}});
    // Only PIN/TAN messages carry these two. The PIN holds a colon and a question mark, which need
    // escaping on the wire, and the parser must return it without the escapes.
    if (!d.ddv) {
      cases.back().expected[QStringLiteral("SigTail.UserSig.pin")] = QStringLiteral("Pa:5?");
      cases.back().expected[QStringLiteral("SigTail.UserSig.tan")] = QStringLiteral("123456");
    }
    // The same two segments as the initialisation, followed by the synchronisation request.
    Built synch = build(
        d.version, d.ddv,
        {idn(d.version, d.ddv), vvb(d.version), std::make_shared<KvHBCISegmentHKSYN>(d.version)});
    cases.push_back({n + QStringLiteral("_synch"),
                     QString::fromLatin1(d.xml),
                     QStringLiteral("Synch"),
                     true,
                     plain(synch),
                     {{QStringLiteral("Sync.mode"), QStringLiteral("0")}}});
    // The dialog ID contains separators and appears twice, in the message head and in the closing
    // segment; both places must escape it.
    Built end =
        build(d.version, d.ddv, {std::make_shared<HKEND_Dialogende>(QStringLiteral("dia:log+1"))},
              QStringLiteral("dia:log+1"));
    cases.push_back({n + QStringLiteral("_end"),
                     QString::fromLatin1(d.xml),
                     QStringLiteral("DialogEnd"),
                     true,
                     plain(end),
                     {{QStringLiteral("DialogEndS.dialogid"), QStringLiteral("dia:log+1")},
                      {QStringLiteral("MsgHead.dialogid"), QStringLiteral("dia:log+1")}}});
  }

  // Every order segment and version, with optional elements all filled and none, inside a
  // PIN/TAN message of 3.0 (and of 2.2 for the older versions).
  struct Order {
    // The segment's version is part of the name where several are tested, and the exceptions at
    // the end match on the beginning of this name.
    QString name;
    std::shared_ptr<KvHBCISegment> segment;
    // May be empty; then only the parse and the segment version are checked.
    QStringList values;  // texts the parser must find among the elements, unescaped
  };
  std::vector<Order> orders;
  // Called on the spot, so the account can be completed and still be constant afterwards. The
  // added fields are optional ones.
  const auto upd = [] {
    auto a = kvtest::account();
    a.subaccount_mark = QStringLiteral("01");
    a.customer_id = QStringLiteral("C7");
    return a;
  }();
  // The second line contains all five syntax characters.
  const QStringList lines = {QStringLiteral("Rent 03/2024"), QStringLiteral("Flat 2+3 ?'@:")};
  // Fills the part shared by the domestic orders. The name and the purpose lines hold syntax
  // characters on purpose; see the values expected below.
  const auto fillTransfer = [&](KvHBCIDomesticTransferValues& v) {
    v.empfaengerName1 = QStringLiteral("Anna+B:'@?");
    v.empfaengerName2 = QStringLiteral("Zwei");
    v.empfaengerKontonummer = QStringLiteral("987");
    v.empfaengerBLZ = QStringLiteral("20050000");
    v.empfaengerLandeskennung = 280;
    v.betrag = QStringLiteral("12,5");
    v.waehrung = QStringLiteral("EUR");
    v.textschluessel = QStringLiteral("51");
    v.verwendungszweckArray = lines;
  };
  // What the domestic orders should make of the input: capitals, with : ' @ and ? each replaced by
  // an asterisk while the plus sign stays. "Anna+B:'@?" thus becomes "ANNA+B****". The plus sign
  // still needs escaping on the wire.
  const QStringList transferValues = {QStringLiteral("ANNA+B****"), QStringLiteral("987"),
                                      QStringLiteral("RENT 03/2024"),
                                      QStringLiteral("FLAT 2+3 ****")};
  // Takes the values of a new standing order, and also serves for changing and deleting one, whose
  // value types derive from it. Dates go in as eight digits and come back from the parser with
  // hyphens, "20251215" as "2025-12-15".
  const auto fillStanding = [&](KvHBCI_HKDAE_JobValues& v) {
    fillTransfer(v);
    v.erstmalsAusfuehrenAm = QStringLiteral("20240115");
    v.zeiteinheit = QStringLiteral("M");
    v.turnus = 1;
    v.ausfuehrungstag = 15;
    v.letztmalsAusfuehrenAm = QStringLiteral("20251215");
  };
  const QString ref = QStringLiteral("r+f:1'@?");
  for (quint32 v = 3; v <= 6; ++v) {
    // Each version is written twice, once with optional values left at their defaults and once
    // with them filled, because gaps and trailing empty elements are laid out differently from
    // filled ones.
    KvHBCI_HKSAL_JobValues none;
    KvHBCI_HKSAL_JobValues all;
    all.alleKonten = true;
    all.maximaleAnzahlEintraege = 20;
    orders.push_back({QStringLiteral("HKSAL%1_none").arg(v),
                      std::make_shared<KvHBCISegmentHKSAL>(v, none, upd, std::nullopt),
                      {QStringLiteral("1234")}});
    orders.push_back({QStringLiteral("HKSAL%1_all").arg(v),
                      std::make_shared<KvHBCISegmentHKSAL>(v, all, upd, ref),
                      {QStringLiteral("1234"), QStringLiteral("20"), ref}});
    KvHBCI_HKKAZ_JobValues kaz;
    // Noon UTC lies on the same calendar day in zones from twelve hours behind to eleven ahead, so
    // the expected date does not depend on a local zone in that range.
    kaz.minDatum = QDateTime(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc());
    kaz.maxDatum = QDateTime(QDate(2024, 3, 31), QTime(12, 0), QTimeZone::utc());
    kaz.maximaleAnzahlEintraege = 50;
    orders.push_back(
        {QStringLiteral("HKKAZ%1_none").arg(v),
         std::make_shared<KvHBCISegmentHKKAZ>(v, KvHBCI_HKKAZ_JobValues(), upd, std::nullopt),
         {QStringLiteral("1234")}});
    orders.push_back(
        {QStringLiteral("HKKAZ%1_all").arg(v),
         std::make_shared<KvHBCISegmentHKKAZ>(v, kaz, upd, ref),
         {QStringLiteral("2024-03-01"), QStringLiteral("2024-03-31"), QStringLiteral("50"), ref}});
  }
  for (quint32 v = 3; v <= 5; ++v) {
    KvHBCI_HKUEB_JobValues ueb;
    fillTransfer(ueb);
    orders.push_back({QStringLiteral("HKUEB%1").arg(v),
                      std::make_shared<HKUEB_Einzelueberweisung>(v, ueb, upd), transferValues});
  }
  for (quint32 v = 1; v <= 2; ++v) {
    KvHBCI_HKUMB_JobValues umb;
    fillTransfer(umb);
    // This order takes the other account as online account settings instead of the account used
    // elsewhere.
    KvHBCIOnlineAccountSettings settings;
    settings.account_id = QStringLiteral("555");
    settings.country = QStringLiteral("280");
    settings.bank_id = QStringLiteral("10050000");
    orders.push_back({QStringLiteral("HKUMB%1").arg(v),
                      std::make_shared<HKUMB_Umbuchung>(v, umb, settings), transferValues});
  }
  for (quint32 v = 2; v <= 5; ++v) {
    KvHBCI_HKDAE_JobValues dae;
    fillStanding(dae);
    orders.push_back({QStringLiteral("HKDAE%1").arg(v),
                      std::make_shared<HKDAE_DauerauftragEinrichten>(v, dae, upd),
                      transferValues + QStringList{QStringLiteral("2025-12-15")}});
    KvHBCI_HKDAN_JobValues dan;
    fillStanding(dan);
    // Contains separators and the segment terminator, so it only survives if it is escaped.
    dan.auftragsidentifikation = QStringLiteral("ID+1:'");
    orders.push_back({QStringLiteral("HKDAN%1").arg(v),
                      std::make_shared<HKDAN_DauerauftragAendern>(v, dan, upd),
                      transferValues + QStringList{QStringLiteral("ID+1:'")}});
  }
  for (quint32 v = 1; v <= 4; ++v) {
    KvHBCI_HKDAL_JobValues dal;
    fillStanding(dal);
    dal.auftragsidentifikation = QStringLiteral("ID+1:'");
    dal.ausfuehrungsdatum = QStringLiteral("20240201");
    orders.push_back(
        {QStringLiteral("HKDAL%1").arg(v),
         std::make_shared<HKDAL_DauerauftragLoeschen>(v, dal, upd),
         transferValues + QStringList{QStringLiteral("ID+1:'"), QStringLiteral("2024-02-01")}});
  }
  for (quint32 v = 1; v <= 5; ++v) {
    KvHBCI_HKDAB_JobValues dab;
    dab.auftragsidentifikation = QStringLiteral("ID+1");
    dab.maximaleAnzahlEintraege = 9;
    orders.push_back({QStringLiteral("HKDAB%1").arg(v),
                      std::make_shared<HKDAB_DauerauftragsbestandAnfordern>(v, dab, upd, ref),
                      {QStringLiteral("ID+1"), ref}});
    // With neither an identifier nor a limit there is no value to look for.
    orders.push_back({QStringLiteral("HKDAB%1_none").arg(v),
                      std::make_shared<HKDAB_DauerauftragsbestandAnfordern>(
                          v, KvHBCI_HKDAB_JobValues(), upd, std::nullopt),
                      {}});
  }
  // One loop for four orders with different version ranges: submitting and changing run from 2 to
  // 4, deleting from 1 to 3, and the list request from 1 to 4.
  for (quint32 v = 1; v <= 4; ++v) {
    KvHBCI_HKTUE_JobValues tue;
    fillTransfer(tue);
    tue.ausfuehrungsdatum = QStringLiteral("20240301");
    if (v >= 2) {
      orders.push_back({QStringLiteral("HKTUE%1").arg(v),
                        std::make_shared<HKTUE_TerminierteUeberweisungEinreichen>(v, tue, upd),
                        transferValues + QStringList{QStringLiteral("2024-03-01")}});
      KvHBCI_HKTUA_JobValues tua;
      fillTransfer(tua);
      tua.ausfuehrungsdatum = QStringLiteral("20240301");
      tua.auftragsidentifikation = QStringLiteral("a:b");
      orders.push_back({QStringLiteral("HKTUA%1").arg(v),
                        std::make_shared<HKTUA_TerminierteUeberweisungAendern>(v, tua, upd),
                        transferValues + QStringList{QStringLiteral("a:b")}});
    }
    if (v <= 3) {
      KvHBCI_HKTUL_JobValues tul;
      fillTransfer(tul);
      tul.ausfuehrungsdatum = QStringLiteral("20240301");
      tul.auftragsidentifikation = QStringLiteral("a:b");
      orders.push_back({QStringLiteral("HKTUL%1").arg(v),
                        std::make_shared<HKTUL_TerminierteUeberweisungLoeschen>(v, tul, upd),
                        transferValues + QStringList{QStringLiteral("a:b")}});
    }
    KvHBCI_HKTUB_JobValues tub;
    tub.vonDatum = QStringLiteral("20240101");
    tub.bisDatum = QStringLiteral("20241231");
    tub.maximaleAnzahlEintraege = 3;
    orders.push_back(
        {QStringLiteral("HKTUB%1").arg(v),
         std::make_shared<HKTUB_BestandTerminierterUeberweisungenAnfordern>(v, tub, upd, ref),
         {QStringLiteral("2024-01-01"), ref}});
  }
  const QStringList formats = {QStringLiteral("urn:iso:std:iso:20022:tech:xsd:pain.001.003.03")};
  KvHBCI_HKCCS_JobValues ccs;
  ccs.creditorName = QStringLiteral("Bob");
  ccs.amount = QStringLiteral("1.00");
  ccs.currency = QStringLiteral("EUR");
  ccs.remittanceInformation = QStringLiteral("x'+?");
  // The expected IBAN belongs to the ordering account, not to the recipient set above. The factory
  // may return null, which is caught before the messages are built.
  orders.push_back({QStringLiteral("HKCCS1"),
                    KvHBCISegmentHKCCS::create(1, ccs, upd, formats),
                    {formats[0], QStringLiteral("DE02100500000001234567")}});
  KvHBCI_HKCUM_JobValues cum;
  // Assigning through the base type copies only the credit transfer fields; whatever the derived
  // type adds keeps its default. The same is done for the related orders below.
  static_cast<KvHBCI_HKCCS_JobValues&>(cum) = ccs;
  orders.push_back(
      {QStringLiteral("HKCUM1"), KvHBCISegmentHKCUM::create(1, cum, upd, formats), {formats[0]}});
  KvHBCI_HKCSE_JobValues cse;
  static_cast<KvHBCI_HKCCS_JobValues&>(cse) = ccs;
  cse.requestedExecutionDate = QDate(2024, 5, 6);
  orders.push_back(
      {QStringLiteral("HKCSE1"), KvHBCISegmentHKCSE::create(1, cse, upd, formats), {formats[0]}});
  KvHBCI_HKCSA_JobValues csa;
  // Copies from the dated transfer, so the execution date set above comes along with the recipient
  // and amount.
  static_cast<KvHBCI_HKCSE_JobValues&>(csa) = cse;
  csa.auftragsidentifikation = QStringLiteral("O:1+'");
  orders.push_back({QStringLiteral("HKCSA1"),
                    KvHBCISegment_HKCSA::create(1, csa, upd, formats),
                    {QStringLiteral("O:1+'")}});
  KvHBCI_HKCSB_JobValues csb;
  csb.vonDatum = QStringLiteral("20240101");
  orders.push_back(
      {QStringLiteral("HKCSB1"), KvHBCISegment_HKCSB::create(1, csb, upd, formats, ref), {ref}});
  KvHBCI_HKCDE_JobValues cde;
  static_cast<KvHBCI_HKCCS_JobValues&>(cde) = ccs;
  cde.erstmalsAusfuehrenAm = QStringLiteral("20240115");
  cde.zeiteinheit = QStringLiteral("W");
  cde.turnus = 2;
  cde.ausfuehrungstag = 3;
  orders.push_back({QStringLiteral("HKCDE1"),
                    KvHBCISegmentHKCDE::create(1, cde, upd, formats),
                    {QStringLiteral("2024-01-15")}});
  KvHBCI_HKCDN_JobValues cdn;
  static_cast<KvHBCI_HKCDE_JobValues&>(cdn) = cde;
  cdn.auftragsidentifikation = QStringLiteral("ID:2");
  orders.push_back({QStringLiteral("HKCDN1"),
                    KvHBCISegmentHKCDN::create(1, cdn, upd, formats),
                    {QStringLiteral("ID:2")}});
  KvHBCI_HKCDB_JobValues cdb;
  orders.push_back(
      {QStringLiteral("HKCDB1"), KvHBCISegmentHKCDB::create(1, cdb, upd, formats, ref), {ref}});
  orders.push_back(
      {QStringLiteral("HKSPA1"),
       std::make_shared<KvHBCISegmentHKSPA>(1, KvHBCI_HKSPA_JobValues(), nullptr, std::nullopt),
       {}});
  // The new PIN is a secret, so it is expected in the message only because plain() has the
  // segments write their secrets.
  orders.push_back({QStringLiteral("HKPAE1"),
                    std::make_shared<KvHBCISegmentHKPAE>(kvp::SecureBuffer(u"Ne+w:1")),
                    {QStringLiteral("Ne+w:1")}});
  for (qint64 v = 1; v <= 5; ++v) {
    orders.push_back(
        {QStringLiteral("HKTAB%1").arg(v),
         std::make_shared<KvHBCISegmentHKTAB>(v, QStringLiteral("0"), QStringLiteral("A")),
         {}});
  }
  // Each version is tested with TAN processes 4, 2 and 1, which fill different elements: a TAN
  // medium name, a reference to the order, or an order hash with account and challenge parameters.
  for (quint32 v = 1; v <= 5; ++v) {
    auto pck = std::make_shared<DEG_ParameterChallengeKlasse>();
    pck->parameter() << QStringLiteral("HKCCS") << QStringLiteral("DE02:1");
    orders.push_back(
        {QStringLiteral("HKTAN%1_p4").arg(v),
         KvHBCISegmentHKTAN::create(300, v, QStringLiteral("HKCCS"), 4, nullptr, std::nullopt,
                                    std::nullopt, std::nullopt, std::nullopt, std::nullopt, nullptr,
                                    std::nullopt, nullptr, QStringLiteral("Handy+1")),
         {}});
    orders.push_back(
        {QStringLiteral("HKTAN%1_p2").arg(v),
         KvHBCISegmentHKTAN::create(300, v, std::nullopt, 2, nullptr, std::nullopt,
                                    QStringLiteral("job:ref+"), std::nullopt, QStringLiteral("N"),
                                    std::nullopt, nullptr, std::nullopt, nullptr, std::nullopt),
         {QStringLiteral("job:ref+")}});
    // The hash is 20 bytes long and ends in a plus sign, so it must be written in a form that does
    // not let its content end an element.
    orders.push_back(
        {QStringLiteral("HKTAN%1_p1").arg(v),
         KvHBCISegmentHKTAN::create(300, v, QStringLiteral("HKCCS"), 1,
                                    DEG_KTI_KontoverbindungInternational::ktiFromUPDAccount(upd),
                                    QByteArray(19, 'h') + '+', std::nullopt, std::nullopt,
                                    QStringLiteral("N"), std::nullopt, nullptr,
                                    QStringLiteral("22"), pck, std::nullopt),
         {}});
  }
  // The same segment object goes into two messages in turn. The bytes of the first are taken
  // before the second is built, and the segment must get number 3 both times.
  for (const Order& o : orders) {
    // Stops the whole test, because a null segment would be dereferenced further down.
    ASSERT_NE(o.segment, nullptr) << o.name.toStdString();
    for (const char* xml : {"hbci-300.xml", "hbci-plus.xml"}) {
      Built b = build(QLatin1String(xml) == QLatin1String("hbci-300.xml") ? 300 : 220, false,
                      {o.segment});
      // The name gets four characters of the definition's file name, "300." or "plus", for example
      // "HKTAB5_plus". This keeps the two cases of an order apart.
      OracleCase c{o.name + QLatin1Char('_') + QString::fromLatin1(xml).mid(5, 4),
                   QString::fromLatin1(xml),
                   QStringLiteral("CustomMsg"),
                   true,
                   plain(b),
                   {}};
      // Not a path but a marker that the comparison below treats specially.
      c.expected[QStringLiteral("SEGVERSION")] = QString::number(o.segment->segmentVersion());
      for (const QString& value : o.values) {
        // The prefix keeps these searches apart from the version marker. Identical values collapse
        // into one entry.
        c.expected[QStringLiteral("VALUE ") + value] = value;
      }
      cases.push_back(c);
    }
  }

  QString failure;
  const Parsed parsed = runOracle(cases, &failure);
  ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
  const bool dump = qEnvironmentVariableIsSet("KV_ORACLE_DUMP");
  // Case name to parse error, empty if the message was parsed. The errors are only judged after
  // the loop, where the exceptions are known.
  std::map<QString, QString> orderResults;
  for (const OracleCase& c : cases) {
    const auto it = parsed.find(c.name);
    // A case the parser never reported stops the test, since there would be no result to compare.
    ASSERT_NE(it, parsed.end()) << c.name.toStdString();
    const auto& values = it->second;
    if (dump) {
      // Prints up to the first zero byte, as the data is passed as a C string.
      std::printf("%s BYTES %s\n", qPrintable(c.name), c.bytes.constData());
      for (const auto& [path, value] : values) {
        std::printf("%s %s = %s\n", qPrintable(c.name), qPrintable(path),
                    qPrintable(value.left(80)));
      }
    }
    // Dialog messages have no exceptions: any parse error fails the test here.
    if (c.type != QLatin1String("CustomMsg")) {
      EXPECT_EQ(values.count(QStringLiteral("ERROR")), 0u)
          << c.name.toStdString() << ": "
          << (values.count(QStringLiteral("ERROR"))
                  ? values.at(QStringLiteral("ERROR")).toStdString()
                  : std::string());
    }
    if (c.type == QLatin1String("CustomMsg")) {
      orderResults[c.name] =
          values.count(QStringLiteral("ERROR")) ? values.at(QStringLiteral("ERROR")) : QString();
      for (const auto& [key, value] : c.expected) {
        // A message that failed to parse has no reliable elements to search; its error is already
        // recorded.
        if (values.count(QStringLiteral("ERROR"))) {
          break;
        }
        bool seen = false;
        for (const auto& [path, parsedValue] : values) {
          if (key == QLatin1String("SEGVERSION")) {
            // Cutting the seven letters of "version" from the path and adding "seq" gives the
            // number of the same segment. It must be 3, after the message head (1) and signature
            // head (2), so the version of another segment does not count.
            seen = seen || (path.endsWith(QLatin1String(".SegHead.version")) &&
                            values.count(path.left(path.size() - 7) + QStringLiteral("seq")) &&
                            values.at(path.left(path.size() - 7) + QStringLiteral("seq")) ==
                                QLatin1String("3") &&
                            parsedValue == value);
          } else {
            // Compared with every element, because the path of a value differs between segments
            // and versions.
            seen = seen || parsedValue == value;
          }
        }
        EXPECT_TRUE(seen) << c.name.toStdString() << ": " << key.toStdString();
      }
      continue;
    }
    for (const auto& [path, value] : c.expected) {
      const auto found = values.find(path);
      if (value.isEmpty() && found == values.end()) {
        continue;  // an empty element is absent from the parsed data
      }
      // Recorded and skipped, so the end iterator is not dereferenced in the comparison below.
      if (found == values.end()) {
        ADD_FAILURE() << c.name.toStdString() << " lacks " << path.toStdString();
        continue;
      }
      EXPECT_EQ(found->second, value) << c.name.toStdString() << " " << path.toStdString();
    }
  }
  // Layouts the oracle's definitions lack or define otherwise (its HKKAZ 3, HKTUB 4 and HKSPA 1
  // differ from the standard's; 2.2 has no HKTAB 5): listed as unchecked.
  const QStringList unchecked = {QStringLiteral("HKKAZ3_"), QStringLiteral("HKTUB4_"),
                                 QStringLiteral("HKSPA1_"), QStringLiteral("HKTAB5_plus")};
  // An exception only excuses a parse error. If a listed message does parse, its version and
  // values have been checked above like any other.
  for (const auto& [name, error] : orderResults) {
    // The name is captured under an alias because a structured binding cannot be captured by
    // reference directly in older language standards.
    const bool skip = std::any_of(unchecked.begin(), unchecked.end(),
                                  [&name = name](const QString& u) { return name.startsWith(u); });
    if (!skip) {
      EXPECT_TRUE(error.isEmpty()) << name.toStdString() << ": " << error.toStdString();
    }
  }
  // Guards against orders dropping out unnoticed. The loops above give 86 segments, each in two
  // messages, so 172 results.
  EXPECT_GT(orderResults.size(), 150u);
}

}  // namespace
