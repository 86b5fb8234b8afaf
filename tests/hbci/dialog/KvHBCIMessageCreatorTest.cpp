/*
 * Checks the messages a creator builds from account settings, job values and cached parameter
 * data, with independent programs as judges: hbci4java for syntax, Python for hashes and openssl
 * for encryption. The fixture installs a shared cache, fills it through storeParameters and hands
 * out creators that report to a recording delegate. With PIN/TAN a message is there when the call
 * returns, whereas the software card answers through the event loop, so card tests must run the
 * loop before they look. Failures arrive in the out-parameter or at the delegate. A message's own
 * data hold placeholders for PIN and TAN, and its wire form holds the real values.
 */
#include "KvHBCICacheTanParameterSource.h"
#include "KvHBCIMessageCreator.h"
#include "KvHBCIMessageCreatorProtocol.h"

#include "../../support/LogCapture.h"
#include "KavaroHBCIController.h"
#include "KvHBCIBPDObject.h"
#include "KvHBCICacheDataController.h"
#include "KvHBCICardDDV.h"
#include "KvHBCICardDDVProtocol.h"
#include "KvHBCIKeys.h"
#include "KvHBCIMessage.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCISecurityProfile.h"
#include "HNHBS_Nachrichtenabschluss.h"
#include "HNVSD_VerschluesselteDaten.h"
#include "KvHBCISegment.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCIUPDObject.h"
#include "KvHBCI_DKKKU_JobValues.h"
#include "KvHBCI_HKCSB_JobValues.h"
#include "KvHBCI_HKDAB_JobValues.h"
#include "KvHBCI_HKKAZ_JobValues.h"
#include "KvHBCI_HKSAL_JobValues.h"
#include "KvHBCI_HKSPA_JobValues.h"
#include "KvHBCI_HKTAB_JobValues.h"
#include "KvHBCI_HKTUB_JobValues.h"

#include "TestEnvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <map>

namespace {

const QString kCtx = QStringLiteral("creator-ctx");
const QString kBank = QStringLiteral("10050000");
// PIN and TAN together contain the four characters that have a meaning in the message syntax:
// colon, question mark, plus and apostrophe. A missing escape would therefore split an element or
// a segment and show up in the parsed result.
const QString kPin = QStringLiteral("Pa:5?");
const QString kTan = QStringLiteral("T+4'1");
// Sixteen bytes, the length of a two-key triple DES key. The DDV test passes the same value to
// openssl.
const QByteArray kCardKey = QByteArray::fromHex("0123456789abcdeffedcba9876543210");

// The head is written after the fields are copied and so wins over a head given in fields.
QVariantMap creatorParameterSegment(const QString& code, qint64 version,
                                    const QVariantMap& fields = {}) {
  QVariantMap segment = fields;
  segment.insert(KV_HBCI_KEY(Segmentkopf), QVariantMap{{KV_HBCI_KEY(Segmentkennung), code},
                                                       {KV_HBCI_KEY(Segmentversion), version}});
  segment.insert(QStringLiteral("-MessageParserKnownSegment-"), true);
  return segment;
}

// A DDV card in software: a fixed message key, answers queued on the event loop.
class SoftDDVCard : public KvHBCICardDDV {
 public:
  int pinRequests = 0;
  // Counts the request at once but answers from the event loop. The delegate is looked up when the
  // answer runs, because the creator may have let go of the card by then. The queued call holds a
  // bare pointer, so the card must outlive it.
  void verifyPIN() override {
    ++pinRequests;
    QTimer::singleShot(0, [this] {
      if (ddvDelegate()) ddvDelegate()->ddvCardFinishedPinVerification(this);
    });
  }
  // The counter is raised before it is reported, so the first answer is 42 when it starts at 41.
  void getSequenceCounterAndIncrement() override {
    QTimer::singleShot(0, [this] {
      if (ddvDelegate()) ddvDelegate()->ddvCardCurrentSequenceCounter(this, ++counter);
    });
  }
  // The flag pulled and the message key are read when the queued answer runs, not when the request
  // is made. The 16 letters E stand for the encrypted key. The MAC is eight bytes long and
  // contains syntax characters, which must pass through unescaped as binary data.
  void createCryptedKeyAndMacFromHash(const QByteArray& hash) override {
    lastHash = hash;
    QTimer::singleShot(0, [this] {
      if (!ddvDelegate()) return;
      if (pulled)
        ddvDelegate()->ddvCardRequestFailedWithError(this, QStringLiteral("The card is gone."));
      else
        ddvDelegate()->ddvCardDidCreateEncryptedKeyAndMAC(this, {clearKey, QByteArray(16, 'E')},
                                                          QByteArray("MAC?+'12", 8));
    });
  }
  bool pulled = false;
  // Gives no answer, so a test that waited for a decrypted key from this card would run into its
  // timeout.
  void decryptKey(const QByteArray&) override {}
  // Can be changed during a test: a key of eight bytes makes the creator refuse to send.
  QByteArray clearKey = kCardKey;
  QByteArray lastHash;
  quint64 counter = 41;
};

// Keeps results in the order of arrival and shares ownership of the messages, so they stay usable
// after the creator that made them has been destroyed.
class RecordingDelegate : public KvHBCIMessageCreatorProtocol {
 public:
  void messageCreatorDidCreateMessage(KvHBCIMessageCreator*,
                                      const std::shared_ptr<KvHBCIMessage>& message) override {
    messages.push_back(message);
  }
  void messageCreatorFailedWithError(KvHBCIMessageCreator*, const KvHBCIErrorPtr& error) override {
    errors.push_back(error);
  }
  std::vector<std::shared_ptr<KvHBCIMessage>> messages;
  std::vector<KvHBCIErrorPtr> errors;
};

// Returns the outcome of the wait and does not fail by itself, so callers put it in an ASSERT.
template <typename Done>
bool creatorRunUntil(Done done, int ms = 60000) {
  return kvtest::waitUntil(done, std::chrono::milliseconds(ms));
}

// Settings and cache describe the same user, bank and context key, which is how a creator finds
// its parameter data. Creators keep a bare pointer to the delegate member and must not outlive the
// fixture.
class KvHBCIMessageCreatorTest : public testing::Test {
 protected:
  void SetUp() override {
    KavaroHBCIController::defaultHBCIController().setApplicationName(QStringLiteral("Kavaro"));
    KavaroHBCIController::defaultHBCIController().setApplicationVersion(QStringLiteral("4.2"));
    cache = std::make_shared<KvHBCICacheDataController>();
    // Makes the cache process-wide for the duration of one test, and the TAN source is installed
    // along with it. The context is loaded without any save path.
    KvHBCICacheDataController::install(cache);
    KvHBCICacheTanParameterSource::installShared();
    cache->loadContext(kCtx);
    settings = std::make_shared<KvHBCIOnlineAccountSettings>(kCtx);
    settings->country = QStringLiteral("280");
    settings->bank_id = kBank;
    settings->user_id = QStringLiteral("user1");
    settings->customer_id = QStringLiteral("cust1");
    settings->account_id = QStringLiteral("1234");
    settings->pin = kvp::SecureBuffer(kPin);
    settings->hbci_version = 300;
  }
  // Runs even when an ASSERT has ended the test early, so neither global survives into the next
  // test.
  void TearDown() override {
    KvHBCITanParameterSource::install(nullptr);
    KvHBCICacheDataController::install(nullptr);
  }
  // Parameter data offering HKTAN 5 with "942" in `process`, hash procedure `hash`.
  void storeParameters(const char* process, const char* hash = "0",
                       const std::optional<QString>& systemID = std::nullopt) {
    // Builds new objects and stores them under the same keys on every call. A test can therefore
    // switch the TAN process, the hash procedure or the system ID by calling this again.
    auto bpd = KvHBCIBPDObject::initWithCountryCodeBankCode(QStringLiteral("280"), kBank);
    // The versions 78 here and 3 for the user data are expected again in the dialog
    // initialisation, where they tell the bank which data the client already has.
    bpd->setBpdVersion(78);
    bpd->addOrUpdateJobParameterWithParsedSegmentDict(creatorParameterSegment(
        QStringLiteral("HITANS"), 5,
        {{KV_HBCI_KEY(TAN_AuftragsHashwertverfahren), QString::fromLatin1(hash)},
         {KV_HBCI_KEY(TAN_VerfahrensParameter_Array),
          QVariantList{QVariantMap{{KV_HBCI_KEY(TAN_SicherheitsfunktionKodiert), "942"},
                                   {KV_HBCI_KEY(TAN_Prozess), QString::fromLatin1(process)}}}}}));
    for (const char* code :
         {"HISALS", "HIKAZS", "HISPAS", "HITABS", "HIDABS", "HITUBS", "DIKKUS", "HICSBS"}) {
      // The version offered here decides the version of the job segment: HISALS 5 leads to HKSAL 5
      // unless the job forces another. The code is wrapped in a QByteArray because comparing two
      // char pointers would compare addresses and not text.
      const qint64 version = QByteArray(code) == "HISPAS"                                   ? 1
                             : QByteArray(code) == "HITABS"                                 ? 4
                             : QByteArray(code) == "DIKKUS"                                 ? 2
                             : QByteArray(code) == "HICSBS"                                 ? 1
                             : QByteArray(code) == "HIDABS" || QByteArray(code) == "HITUBS" ? 1
                                                                                            : 5;
      bpd->addOrUpdateJobParameterWithParsedSegmentDict(
          creatorParameterSegment(QString::fromLatin1(code), version));
    }
    // HKSAL needs a TAN and HKKAZ does not, so with process 2 the balance job is the one used to
    // look for an HKTAN in the message.
    bpd->addAllowedPinTanJobThatNeedsATan(QStringLiteral("HKSAL"));
    bpd->addAllowedPinTanJobThatNeedsNoTan(QStringLiteral("HKKAZ"));
    cache->setBPDForCountryCodeAndBankCodeContextKey(bpd, QStringLiteral("280"), kBank, kCtx);
    auto upd = KvHBCIUPDObject::initWithUserID(QStringLiteral("user1"));
    upd->setUpd_version(3);
    upd->addTANCode(QStringLiteral("942"));
    upd->setFavoriteTanMethod(QStringLiteral("942"));
    // Left unset when no system ID is given. In that state the PIN/TAN initialisation asks for one
    // with HKSYN.
    if (systemID) upd->setSystemID(systemID);
    // Account number, bank, country and customer ID repeat the values in the settings, so a job
    // without an account of its own can be given this one.
    auto account = std::make_shared<KvHBCIUPDAccountObject>();
    account->accountID = QStringLiteral("1234");
    account->bank_id = kBank;
    account->country_code = QStringLiteral("280");
    account->iban = QStringLiteral("DE02100500000000001234");
    account->customer_id = QStringLiteral("cust1");
    account->currency = QStringLiteral("EUR");
    upd->addAccountDefinition(account);
    cache->setUPDForCountryCodeAndBankCodeAndUserIDContextKey(upd, QStringLiteral("280"), kBank,
                                                              QStringLiteral("user1"), kCtx);
  }
  // Creators share the settings object with the fixture. The delegate is set before the creator is
  // handed out, so no result can be missed.
  std::unique_ptr<KvHBCIMessageCreator> creator() {
    auto c = KvHBCIMessageCreator::initWithOnlineAccountSettings(settings);
    c->setDelegate(&delegate);
    return c;
  }

  std::shared_ptr<KvHBCICacheDataController> cache;
  std::shared_ptr<KvHBCIOnlineAccountSettings> settings;
  RecordingDelegate delegate;
};

// --- hbci4java reads what the creator makes: the envelope, then the content ---

struct CreatorOracleCase {
  QString name;
  // An empty type means that the content is not given to hbci4java and the envelope alone is
  // parsed.
  QString type;  // of the content: DialogInit, Synch, CustomMsg, DialogEnd
  std::shared_ptr<KvHBCIMessage> message;
};

using CreatorParsed = std::map<QString, std::map<QString, QString>>;

// Writes up to two lines for each message into a list file, lets hbci4java parse them all in one
// run and returns path and value pairs by case name. The envelope line holds the message as sent.
// The content line holds it as if it had never been encrypted. On a failed run the result is empty
// and failure holds the error output of Java.
CreatorParsed runCreatorOracle(const std::vector<CreatorOracleCase>& cases, QString* failure) {
  QTemporaryDir dir;
  QFile list(dir.filePath(QStringLiteral("list.txt")));
  if (!list.open(QIODevice::WriteOnly)) return {};
  for (const CreatorOracleCase& c : cases) {
    const QByteArray whole = c.message->wireData();
    // Segment number 999 is the encrypted data segment. The result of the cast is used without a
    // check, so every case given to this function must be a message with an envelope.
    const auto crypted =
        std::dynamic_pointer_cast<HNVSD_VerschluesselteDaten>(c.message->getSegment(999));
    // Joins the message head, the plain segments from inside the envelope and the message end into
    // one readable message.
    QByteArray content = c.message->getSegment(1)->data() + crypted->plainSegmentData() +
                         c.message->nachrichtenabschluss()->data();
    // The plain segments hold placeholders for PIN and TAN. The real values are put into this
    // local copy, and the message object stays as it is.
    for (const auto& s : crypted->getSegments()) s->revealSecrets(content);
    // The fields are separated by tabs and the cases by line ends, so the message itself is
    // written in hex, where neither can occur.
    list.write(c.name.toLatin1() + "_envelope\thbci-300.xml\tCrypted\t0\t" + whole.toHex() + '\n');
    if (!c.type.isEmpty())
      list.write(c.name.toLatin1() + "_content\thbci-300.xml\t" + c.type.toLatin1() + "\t1\t" +
                 content.toHex() + '\n');
  }
  // Flushes the list to disk before Java opens it by name.
  list.close();
  QProcess java;
  java.start(QStringLiteral("java"),
             {QStringLiteral("-cp"), QStringLiteral("/usr/share/java/hbci4j-core.jar"),
              QStringLiteral("tests/hbci/syntax/oracle/FinTSParse.java"), list.fileName()});
  if (!java.waitForFinished(300000) || java.exitCode() != 0) {
    *failure = QString::fromLocal8Bit(java.readAllStandardError());
    return {};
  }
  CreatorParsed parsed;
  // Points into the map entry of the current case. This stays valid while more cases are added,
  // because inserting into a std::map does not move its elements.
  std::map<QString, QString>* current = nullptr;
  // A line "CASE name" opens a case, "ERROR text" records a parse error for it, and a line with a
  // tab gives a path and its value in hex. Lines before the first case are ignored.
  for (const QByteArray& line : java.readAllStandardOutput().split('\n')) {
    if (line.startsWith("CASE ")) {
      current = &parsed[QString::fromLatin1(line.mid(5))];
    } else if (current && line.startsWith("ERROR ")) {
      (*current)[QStringLiteral("ERROR")] = QString::fromLatin1(line.mid(6));
    } else if (current && line.contains('\t')) {
      const qsizetype tab = line.indexOf('\t');
      (*current)[QString::fromLatin1(line.left(tab))] =
          QString::fromLatin1(QByteArray::fromHex(line.mid(tab + 1)));
    }
  }
  return parsed;
}

// Every message kind, PIN/TAN, FinTS 3.0; with the values hbci4java must find in each.
TEST_F(KvHBCIMessageCreatorTest, Hbci4javaParsesEveryMessageTheCreatorMakes) {
  // Without the library there is nothing to compare with, so the test is skipped and not failed.
  if (!QFileInfo::exists(QStringLiteral("/usr/share/java/hbci4j-core.jar")))
    GTEST_SKIP() << "hbci4java is not installed";
  std::vector<CreatorOracleCase> cases;
  std::map<QString, std::map<QString, QString>> expected;

  // Dialog initialisation without a system ID: HKSYN follows.
  storeParameters("2");
  {
    auto c = creator();
    KvHBCIErrorPtr error;
    c->createDialogInitMessage(&error);
    ASSERT_FALSE(error) << error->description().toStdString();
    ASSERT_EQ(delegate.messages.size(), 1u);  // inside the call
    cases.push_back(
        {QStringLiteral("init_synch"), QStringLiteral("Synch"), delegate.messages.back()});
    // Paths are given by their end, since hbci4java puts its own prefix in front. No system ID is
    // stored, so it is sent as "0" and the synchronisation asks for a new one.
    expected[QStringLiteral("init_synch_content")] = {
        {QStringLiteral("Idn.customerid"), QStringLiteral("cust1")},
        {QStringLiteral("Idn.sysid"), QStringLiteral("0")},
        {QStringLiteral("ProcPrep.BPD"), QStringLiteral("78")},
        {QStringLiteral("ProcPrep.UPD"), QStringLiteral("3")},
        {QStringLiteral("Sync.mode"), QStringLiteral("0")},
        {QStringLiteral("SigHead.secfunc"), QStringLiteral("942")}};
    // The first message of a dialog has number 1 and dialog ID 0, as the bank has not assigned an
    // ID yet.
    expected[QStringLiteral("init_synch_envelope")] = {
        {QStringLiteral("MsgHead.msgnum"), QStringLiteral("1")},
        {QStringLiteral("MsgHead.dialogid"), QStringLiteral("0")}};
  }
  // With a system ID: no HKSYN.
  storeParameters("2", "0", QStringLiteral("SYS42"));
  {
    // A new creator is made after the parameters were replaced. The system ID must now appear
    // twice, in the identification and in the signature head.
    auto c = creator();
    KvHBCIErrorPtr error;
    c->createDialogInitMessage(&error);
    ASSERT_FALSE(error);
    cases.push_back(
        {QStringLiteral("init"), QStringLiteral("DialogInit"), delegate.messages.back()});
    expected[QStringLiteral("init_content")] = {
        {QStringLiteral("Idn.sysid"), QStringLiteral("SYS42")},
        {QStringLiteral("SigHead.SecIdnDetails.sysid"), QStringLiteral("SYS42")}};
  }
  // Job messages, each class with the account of the user parameter data.
  struct Job {
    const char* name;
    std::shared_ptr<KvHBCIJobValues> values;
    bool contentKnown;  // hbci4java's syntax has the segment in that version
  };
  // This job gets a value for the kind of TAN medium before it is used. The other jobs are built
  // from their defaults and the account in the user data.
  auto tab = std::make_shared<KvHBCI_HKTAB_JobValues>();
  tab->tanMediumArt = QStringLiteral("0");
  const Job jobs[] = {{"HKSAL", std::make_shared<KvHBCI_HKSAL_JobValues>(), true},
                      {"HKKAZ", std::make_shared<KvHBCI_HKKAZ_JobValues>(), true},
                      {"HKSPA", std::make_shared<KvHBCI_HKSPA_JobValues>(), false},
                      {"HKTAB", tab, false},
                      {"HKDAB", std::make_shared<KvHBCI_HKDAB_JobValues>(), true},
                      {"HKTUB", std::make_shared<KvHBCI_HKTUB_JobValues>(), true},
                      {"DKKKU", std::make_shared<KvHBCI_DKKKU_JobValues>(), false},
                      {"HKCSB", std::make_shared<KvHBCI_HKCSB_JobValues>(), false}};
  for (const Job& job : jobs) {
    auto c = creator();
    KvHBCIErrorPtr error;
    // The dialog ID contains a plus sign. It must be escaped on the wire and come back from the
    // parser as "dia+1".
    c->createMessageFromJobValuesMessageNumberDialogIDAufsetzpunkt(
        job.values, 2, QStringLiteral("dia+1"), std::nullopt, &error);
    ASSERT_FALSE(error) << job.name << ": " << error->description().toStdString();
    ASSERT_TRUE(delegate.messages.back()->getSegmentByID(QString::fromLatin1(job.name)))
        << job.name;
    cases.push_back({QString::fromLatin1(job.name),
                     job.contentKnown ? QStringLiteral("CustomMsg") : QString(),
                     delegate.messages.back()});
    expected[QString::fromLatin1(job.name) + QStringLiteral("_envelope")] = {
        {QStringLiteral("MsgHead.dialogid"), QStringLiteral("dia+1")},
        {QStringLiteral("MsgHead.msgnum"), QStringLiteral("2")}};
  }
  // TAN process 2: the job message ends with HKTAN process 4; the second step carries the
  // reference, "N" and the TAN in HNSHA.
  {
    // The same creator makes both steps. HKSAL is listed as needing a TAN, so step one gets an
    // HKTAN by itself.
    auto c = creator();
    KvHBCIErrorPtr error;
    c->createMessageFromJobValuesMessageNumberDialogIDAufsetzpunkt(
        std::make_shared<KvHBCI_HKSAL_JobValues>(), 2, QStringLiteral("d1"), std::nullopt, &error);
    ASSERT_FALSE(error);
    const auto first = delegate.messages.back();
    ASSERT_TRUE(first->getSegmentByID(QStringLiteral("HKTAN")));
    cases.push_back({QStringLiteral("tan4"), QStringLiteral("CustomMsg"), first});
    // Passing no order segment but a TAN and a reference selects the second step of process 2.
    // This call returns the message directly.
    const auto second = c->HKTAN_2SchrittTANEinreichungMessageNumberDialogIDSegmentTAN(
        3, QStringLiteral("d1"), nullptr, kvp::SecureBuffer(kTan), QStringLiteral("REF+1"), &error);
    ASSERT_TRUE(second);
    cases.push_back({QStringLiteral("tan2"), QStringLiteral("CustomMsg"), second});
    // Both secrets must come back from the parser exactly as they were entered, which proves the
    // escaping and the filling in of the placeholders.
    expected[QStringLiteral("tan2_content")] = {{QStringLiteral("SigTail.UserSig.pin"), kPin},
                                                {QStringLiteral("SigTail.UserSig.tan"), kTan}};
  }

  QString failure;
  const CreatorParsed parsed = runCreatorOracle(cases, &failure);
  ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
  // Setting the environment variable KV_ORACLE_DUMP prints every parsed path and value, which
  // helps to find the path for a new expectation.
  const bool dump = qEnvironmentVariableIsSet("KV_ORACLE_DUMP");
  for (const CreatorOracleCase& c : cases) {
    for (const char* stage : {"_envelope", "_content"}) {
      if (c.type.isEmpty() && QByteArray(stage) == "_content") continue;
      const QString name = c.name + QLatin1String(stage);
      const auto it = parsed.find(name);
      ASSERT_NE(it, parsed.end()) << name.toStdString();
      // The message after the check is evaluated only when the check fails. This matters because
      // at() throws when there is no ERROR entry.
      EXPECT_EQ(it->second.count(QStringLiteral("ERROR")), 0u)
          << name.toStdString() << ": " << it->second.at(QStringLiteral("ERROR")).toStdString();
      if (dump)
        for (const auto& [path, value] : it->second) qInfo().noquote() << name << path << value;
      // A case without expectations gets an empty entry here and passes if it was parsed without
      // an error. HKSAL_content is an example.
      for (const auto& [path, value] : expected[name]) {
        bool found = false;
        // Several parsed paths can have the same ending, so one of them with the right value is
        // enough.
        for (const auto& [p, v] : it->second) {
          if (p.endsWith(path) && v == value) found = true;
        }
        EXPECT_TRUE(found) << name.toStdString() << " " << path.toStdString() << "="
                           << value.toStdString();
      }
    }
  }
  // The TAN of step two stands in HNSHA; the HKTAN of step one has process 4, no "N".
  const QByteArray step1 = cases[cases.size() - 2].message->wireData();
  const QByteArray step2 = cases.back().message->wireData();
  EXPECT_TRUE(step1.contains("HKTAN:")) << step1.constData();
  // Segment 3 in version 5 with process 2, then the reference with its plus sign escaped, and "N"
  // as the last element.
  EXPECT_TRUE(step2.contains("HKTAN:3:5+2++++REF?+1++N'")) << step2.constData();
  EXPECT_TRUE(step2.contains("HNSHA:")) << step2.constData();
}

// TAN process 1: the order's hash by the bank's procedure, against python's hashlib.
TEST_F(KvHBCIMessageCreatorTest, ProcessOneHashesTheOrderSegment) {
  // Procedure 1 stands for RIPEMD-160, 2 for SHA-1 and 0 for no hash at all. Each round replaces
  // the parameter data and makes a new creator for them.
  for (const char* procedure : {"1", "2", "0"}) {
    storeParameters("1", procedure);
    settings = std::make_shared<KvHBCIOnlineAccountSettings>(*settings);
    auto c = creator();
    auto order = c->createSegmentForJobValuesVersionAufsetzpunkt(
        std::make_shared<KvHBCI_HKSAL_JobValues>(), 5, std::nullopt);
    ASSERT_TRUE(order);
    KvHBCIErrorPtr error;
    // An order segment without TAN and reference selects process 1, where the bank receives a hash
    // of the order before the order itself. The second step of process 2 is called the other way
    // round.
    const auto message = c->HKTAN_2SchrittTANEinreichungMessageNumberDialogIDSegmentTAN(
        2, QStringLiteral("d"), order, std::nullopt, std::nullopt, &error);
    ASSERT_TRUE(message) << (error ? error->description().toStdString() : "");
    const QByteArray hktan = message->getSegmentByID(QStringLiteral("HKTAN"))->data();
    QProcess python;
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QStringLiteral("import hashlib,sys;d=sys.stdin.buffer.read();"
                                              "print(hashlib.new('ripemd160',d).hexdigest(),"
                                              "hashlib.sha1(d).hexdigest())")});
    // Python hashes the same bytes the creator has to hash. Closing the channel is needed because
    // the script reads until the end of its input and would otherwise wait until the timeout.
    python.write(order->data());
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(30000));
    const QList<QByteArray> digests = python.readAllStandardOutput().trimmed().split(' ');
    ASSERT_EQ(digests.size(), 2);
    const QByteArray ripemd = QByteArray::fromHex(digests[0]);
    const QByteArray sha1 = QByteArray::fromHex(digests[1]);
    EXPECT_TRUE(hktan.startsWith("HKTAN:")) << hktan.constData();
    EXPECT_TRUE(hktan.contains("+1+HKSAL+")) << hktan.constData();
    // Both digests are 20 bytes long and stand in the segment as binary data with the prefix
    // "@20@". Comparing two truth values also checks absence: for procedure 2 the SHA-1 digest
    // must be there and the RIPEMD-160 digest must not, and for 0 both must be missing.
    EXPECT_EQ(hktan.contains("@20@" + ripemd), QByteArray(procedure) == "1") << procedure;
    EXPECT_EQ(hktan.contains("@20@" + sha1), QByteArray(procedure) == "2") << procedure;
  }
}

TEST_F(KvHBCIMessageCreatorTest, FailuresReachTheOutParameterOrTheDelegate) {
  storeParameters("2");
  // No supported version: the BPD version drops to 0 so the next initialisation asks anew.
  auto c = creator();
  KvHBCIErrorPtr error;
  auto ueb = std::make_shared<KvHBCI_HKSAL_JobValues>();
  // Zero counts as a forced version and not as "nothing forced". No such version exists, so the
  // job is refused although the bank offers version 5.
  ueb->forceSegmentVersion = 0;
  c->createMessageFromJobValuesMessageNumberDialogIDAufsetzpunkt(ueb, 2, QStringLiteral("d"),
                                                                 std::nullopt, &error);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->title(), QStringLiteral("UnsupportedSegmentVersionException"));
  EXPECT_TRUE(delegate.messages.empty());
  // storeParameters had set this version to 78. The change is made in the cached object and so
  // outlasts this creator.
  EXPECT_EQ(cache->BPDForCountryCodeAndBankCodeContextKey(QStringLiteral("280"), kBank, kCtx)
                ->bpdVersion(),
            0);
  // A forced version wins over the highest one.
  error.reset();
  // The bank parameters offer version 5 and the job asks for 4. The job parameters are still
  // usable although the BPD version was set to 0 by the failure before.
  auto forced = std::make_shared<KvHBCI_HKSAL_JobValues>();
  forced->forceSegmentVersion = 4;
  c->createMessageFromJobValuesMessageNumberDialogIDAufsetzpunkt(forced, 2, QStringLiteral("d"),
                                                                 std::nullopt, &error);
  ASSERT_FALSE(error);
  EXPECT_EQ(delegate.messages.back()->getSegmentByID(QStringLiteral("HKSAL"))->segmentVersion(), 4);

  // Key files and RSA cards never leave the dialog waiting.
  settings->setSecurityProfile(std::make_shared<KvHBCISecurityProfile>(
      KvHBCISecurityProfile::initForKeyFileWithMethodAndVersion(3, 10)));
  // Made after the security profile was changed. The error must be at the delegate when the call
  // returns, as no event loop runs before the check.
  auto keyFile = creator();
  keyFile->createDialogEndMessageWithMessageNumberDialogID(3, QStringLiteral("d"), &error);
  ASSERT_EQ(delegate.errors.size(), 1u);
}

// DDV: the card's counter, key and MAC; the content enciphered as openssl reads it back.
TEST_F(KvHBCIMessageCreatorTest, DdvEnvelopeDecryptsWithTheCardsKey) {
  storeParameters("2");
  auto card = std::make_shared<SoftDDVCard>();
  card->setBankCode(kBank);
  card->setCID(QByteArray("CID-1"));
  // Makes the creator ask for the card PIN first. The test later switches this off to reach the
  // signing step directly.
  card->setCardRequiresVerification(true);
  settings->setSecurityProfile(std::make_shared<KvHBCISecurityProfile>(
      KvHBCISecurityProfile::initForChipcardWithMethodAndVersion(2, 1)));
  settings->setHbciCard(card);
  auto c = creator();
  KvHBCIErrorPtr error;
  c->createDialogInitMessage(&error);
  ASSERT_FALSE(error);
  EXPECT_TRUE(delegate.messages.empty());  // waits for the card
  // The card's answers are queued on the event loop, so the message can appear only while this
  // wait is running.
  ASSERT_TRUE(creatorRunUntil([&] { return !delegate.messages.empty(); }));
  EXPECT_EQ(card->pinRequests, 1);
  const auto message = delegate.messages.back();
  // No system ID is stored here either, yet a card dialog must not ask for one.
  EXPECT_FALSE(message->getSegmentByID(QStringLiteral("HKSYN")));
  const auto crypted =
      std::dynamic_pointer_cast<HNVSD_VerschluesselteDaten>(message->getSegment(999));
  ASSERT_TRUE(crypted && crypted->encryptedData());
  EXPECT_TRUE(crypted->plainSegmentData().contains("HNSHK:2:4+DDV:1+2+"))
      << crypted->plainSegmentData().constData();
  // The card's counter started at 41 and is raised before it is reported, so the signature head
  // has to carry 42.
  EXPECT_TRUE(crypted->plainSegmentData().contains("+42+1:"))
      << crypted->plainSegmentData().constData();
  // Decrypts with the clear message key of the card. The option -nopad keeps openssl from checking
  // and removing padding, so the padding bytes stay in the output and can be compared.
  QProcess openssl;
  openssl.start(QStringLiteral("openssl"),
                {QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-des-ede-cbc"),
                 QStringLiteral("-K"), QString::fromLatin1(kCardKey.toHex()), QStringLiteral("-iv"),
                 QStringLiteral("0000000000000000"), QStringLiteral("-nopad")});
  openssl.write(*crypted->encryptedData());
  openssl.closeWriteChannel();
  ASSERT_TRUE(openssl.waitForFinished(30000));
  const QByteArray clear = openssl.readAllStandardOutput();
  const QByteArray plain = crypted->plainSegmentData();
  // The padding is one to eight bytes long: zero bytes, then a last byte holding the length. With
  // 21 bytes of text the remainder is 5, so two zeros and a 3 follow. With 24 bytes a whole block
  // is added, seven zeros and an 8.
  const int padding = 8 - int(plain.size() % 8);
  EXPECT_EQ(clear, plain + QByteArray(padding - 1, '\0') + char(padding));
  // The length prefix makes the MAC binary data, so its question mark, plus and apostrophe are not
  // escaped. The last apostrophe is the end of the segment.
  EXPECT_TRUE(plain.endsWith("+@8@MAC?+'12'")) << plain.constData();  // HNSHA's MAC

  // A message key of another length would send the order in clear: an error instead.
  card->clearKey = QByteArray(8, 'k');
  // Without verification the request goes on to the signing step, where the card hands out the
  // short key from the event loop.
  card->setCardRequiresVerification(false);
  c->createDialogEndMessageWithMessageNumberDialogID(2, QStringLiteral("d"), &error);
  ASSERT_TRUE(creatorRunUntil([&] { return !delegate.errors.empty(); }));
  // Still the one message from the initialisation, so nothing was produced with the wrong key.
  EXPECT_EQ(delegate.messages.size(), 1u);
  // A reader without PIN pad cannot verify the card's PIN: an error, no waiting.
  card->setCardRequiresVerification(true);
  card->setReaderCanVerifyPIN(false);
  c->createDialogEndMessageWithMessageNumberDialogID(2, QStringLiteral("d"), &error);
  // The error is there without running the event loop, because the card is never asked.
  EXPECT_EQ(delegate.errors.size(), 2u);
  // A card pulled while it signs: an error naming the card's reason, and the card let go.
  card->setCardRequiresVerification(false);
  // The right key is restored, so the pulled card is the only reason left for a failure.
  card->clearKey = kCardKey;
  card->pulled = true;
  c->createDialogEndMessageWithMessageNumberDialogID(2, QStringLiteral("d"), &error);
  ASSERT_TRUE(creatorRunUntil([&] { return delegate.errors.size() == 3u; }));
  // The title names the failed step, while the card's own text is found in the log description.
  EXPECT_EQ(delegate.errors.back()->title(), QStringLiteral("The order could not be signed"));
  EXPECT_TRUE(
      delegate.errors.back()->logDescription().contains(QStringLiteral("The card is gone.")))
      << delegate.errors.back()->logDescription().toStdString();
  // The creator must clear the card's delegate after a failure, so that a late answer does not
  // reach it.
  EXPECT_EQ(card->ddvDelegate(), nullptr);
  EXPECT_EQ(delegate.messages.size(), 1u);
}

// PIN and TAN appear in no log line, error, description or message log, in no form.
TEST_F(KvHBCIMessageCreatorTest, PinAndTanAreNeverLogged) {
  storeParameters("2");
  // Starts before the creator exists, so that log lines from its construction are captured as
  // well.
  LogCapture log;
  auto c = creator();
  KvHBCIErrorPtr error;
  c->createMessageFromJobValuesMessageNumberDialogIDAufsetzpunkt(
      std::make_shared<KvHBCI_HKSAL_JobValues>(), 2, QStringLiteral("d"), std::nullopt, &error);
  const auto second = c->HKTAN_2SchrittTANEinreichungMessageNumberDialogIDSegmentTAN(
      3, QStringLiteral("d"), nullptr, kvp::SecureBuffer(kTan), QStringLiteral("R"), &error);
  ASSERT_TRUE(second);
  QStringList texts = log.lines();
  // Adds the texts that could be logged later: the log form of both messages and the description
  // of the settings, which hold the PIN.
  texts << second->log() << delegate.messages.back()->log() << settings->description();
  if (error) texts << error->logDescription();
  // Each secret is searched for as it is, with syntax escapes and in base64.
  for (const QString& secret : {kPin, kTan}) {
    QString escaped = secret;
    for (const char special : {'?', '+', ':', '\''})
      escaped.replace(QLatin1Char(special), QStringLiteral("?") + QLatin1Char(special));
    const QString base64 = QString::fromLatin1(secret.toLatin1().toBase64());
    for (const QString& text : texts) {
      EXPECT_FALSE(text.contains(secret)) << text.toStdString();
      EXPECT_FALSE(text.contains(escaped)) << text.toStdString();
      EXPECT_FALSE(text.contains(base64)) << text.toStdString();
    }
  }
  // They are in the bytes that go to the bank, escaped.
  EXPECT_TRUE(second->wireData().contains("Pa?:5??"));
  // Only the bytes sent carry them: the message's own data holds placeholders.
  EXPECT_FALSE(second->data().contains("Pa?:5??"));
  // The same pair of checks for the TAN: escaped in the wire form and absent from the message's
  // own data.
  EXPECT_TRUE(second->wireData().contains("T?+4?'1"));
  EXPECT_FALSE(second->data().contains("T?+4?'1"));
}

}  // namespace
