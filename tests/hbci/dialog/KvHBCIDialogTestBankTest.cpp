/*
 * Runs HBCI dialogs over HTTPS against a Python test bank on localhost and checks both ends of the
 * conversation. A test starts a TestBank with a scenario, points account settings at the port the
 * bank printed, and starts a KvHBCIDialogBase whose delegate, a BankRecorder, collects the
 * outcome. That outcome is then compared with the requests and files the bank left in its
 * temporary directory. Jobs that need parameter data come after an update job, since the dialogs
 * of a test share the installed cache. Script, scenario and schema paths are relative, so the
 * process must run from the directory that holds tests and resources.
 */
#include "KvHBCICacheTanParameterSource.h"
#include "KvHBCIDialogBase.h"
#include "KvHBCIDialogProtocol.h"

#include "KavaroHBCIController.h"
#include "KvCTransportSettings.h"
#include "KvHBCICacheDataController.h"
#include "KvHBCIFileCacheDataController.h"
#include "KvHBCIJobGetBDPAnonymous.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCIResultBankMessage.h"
#include "KvHBCIFormats.h"
#include "KvHBCIJobUpdateBpdUpd.h"
#include "KvHBCITanChallengeDelegateProtocol.h"
#include "KvHBCI_HKCCS_JobValues.h"
#include "KvHBCI_HKCDB_JobValues.h"
#include "KvHBCI_HKCSB_JobValues.h"
#include "DEG_Dauerauftragdetails.h"
#include "DEG_KTI_KontoverbindungInternational.h"
#include "KvHBCISegmentHICDB.h"
#include "KvHBCISegmentHICSB.h"
#include "SepaPainMessage.h"
#include "../../support/LogCapture.h"
#include "TestEnvironment.h"
#include "KvHBCIResult_AccountBalance.h"
#include "KvHBCI_HKKAZ_JobValues.h"
#include "KvHBCI_HKSAL_JobValues.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtNetwork/QSslCertificate>

#include <gtest/gtest.h>

namespace {

// The 60 seconds bound a whole dialog with several requests. Callers assert on the returned bool
// to tell a condition that came true from one that did not within the limit.
bool bankRunUntil(const std::function<bool()>& done, int ms = 60000) {
  return kvtest::waitUntil(done, std::chrono::milliseconds(ms));
}

// Plays both delegates of a dialog: it answers TAN challenges and stores the final report. Each
// final callback appends one word to reports, so comparing the list with a single-element list
// also catches a second report. It is a plain value that runJob returns after the dialog is gone.
class BankRecorder : public KvHBCIDialogProtocol, public KvHBCITanChallengeDelegateProtocol {
 public:
  // Answers a challenge from the event loop, not from inside the dialog's own call: the zero timer
  // fires only after this method has returned. The lambdas hold copies of the callbacks, because
  // the parameters no longer exist by then. The TAN contains a plus sign and an apostrophe, both
  // HBCI syntax characters, so a correct order also needs correct escaping.
  bool tanForChallengeHHD_UC_ChallengeDataTargetActionCancelAction(
      const QString& challenge, const std::optional<QByteArray>&,
      std::function<void(const QString&)> action, std::function<void()> cancel) override {
    // Recorded before the branch, so a cancelled entry counts as a challenge too; the cancellation
    // test expects exactly one.
    challenges << challenge;
    if (cancelTan)
      QTimer::singleShot(0, [cancel] { cancel(); });
    else
      QTimer::singleShot(0, [action] { action(QStringLiteral("T+4'1")); });
    return true;
  }
  QStringList challenges;
  bool cancelTan = false;  // the user cancels the TAN entry
  void dialogResultLogHbciMessages(
      const std::any& r, const QString& l,
      const QList<std::shared_ptr<KvHBCIResultBankMessage>>&) override {
    // The word is appended here and the other members are filled in the same call, so code that
    // waits for a non-empty reports list finds them set once control returns to it.
    reports << QStringLiteral("result");
    // The type inside depends on the job: a shared balance object for HKSAL, a QVariantMap for
    // HKKAZ, a list of ParsedSegmentDict for HKCSB and HKCDB. The tests use the pointer form of
    // any_cast, which gives null for another type instead of throwing.
    result = r;
    log = l;
  }
  // Progress must not enter reports: runJob takes the first entry there as the end of the dialog.
  void dialogProgressUpdateLog(float, const QString&) override {}
  void dialogEndedWithErrorLogHbciMessages(
      const KvHBCIErrorPtr& e, const QString& l,
      const QList<std::shared_ptr<KvHBCIResultBankMessage>>&) override {
    reports << QStringLiteral("error");
    // Stays null after a result or a cancellation, which is why the tests check it before asking
    // for its description.
    error = e;
    log = l;
  }
  // The log is not kept here, so log remains empty after a cancellation.
  void dialogCanceled_log(const QString&) override { reports << QStringLiteral("canceled"); }
  QStringList reports;
  std::any result;
  KvHBCIErrorPtr error;
  QString log;
};

// The loopback test bank with one scenario, its certificates and its record.
class TestBank {
 public:
  // Prepares certificates and scenario, starts the script and reads its port. Each early return
  // leaves port at 0, as does a script that prints something else, so a test must check that port
  // is greater than 0 before it uses the bank.
  explicit TestBank(const QJsonObject& changes) {
    if (!kvtest::copyTestCertificates(dir.filePath(QStringLiteral("certs")))) return;
    QFile base(QStringLiteral("tests/hbci/testbank/scenarios/statement.json"));
    if (!base.open(QIODevice::ReadOnly)) return;
    QJsonObject scenario = QJsonDocument::fromJson(base.readAll()).object();
    // Replaces whole top-level keys of the base scenario and does not merge nested objects: a
    // change with the key "faults" sets the complete faults object, while keys not named keep
    // their value from statement.json.
    for (auto it = changes.begin(); it != changes.end(); ++it)
      scenario.insert(it.key(), it.value());
    QFile out(dir.filePath(QStringLiteral("scenario.json")));
    if (!out.open(QIODevice::WriteOnly)) return;
    out.write(QJsonDocument(scenario).toJson());
    // Closing flushes the buffered JSON to disk; the script opens the file by name and could
    // otherwise read an incomplete one.
    out.close();
    process.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral("tests/hbci/testbank/testbank.py"), QStringLiteral("--scenario"),
                   out.fileName(), QStringLiteral("--certs"), dir.filePath(QStringLiteral("certs")),
                   QStringLiteral("--record"), record()});
    // The second condition ends the wait at once when the script exits before it prints a line;
    // without it such a failure would use up the full timeout.
    bankRunUntil([&] { return process.canReadLine() || process.state() == QProcess::NotRunning; });
    const QByteArray line = process.readLine().trimmed();
    // The prefix has five characters, so "PORT 40123" leaves "40123" and port becomes 40123.
    if (line.startsWith("PORT ")) port = line.mid(5).toInt();
  }
  // Closes the script's standard input and gives it ten seconds to finish by itself; it is killed
  // only when that time runs out.
  ~TestBank() {
    process.closeWriteChannel();
    if (!process.waitForFinished(10000)) process.kill();
  }
  QString record() const { return dir.filePath(QStringLiteral("record.json")); }
  // Reads the file again on every call, so a later call also sees requests that arrived in
  // between. An entry carries the request text and the bank's note on it, "ok" for a request it
  // found sound. A file that cannot be opened gives an empty array.
  QJsonArray records() const {
    QFile file(record());
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).array()
                                          : QJsonArray();
  }
  // Builds transport settings from the CA copied into this bank's own directory. The file is read
  // at the time of the call, so the TestBank must still exist.
  KvCTransportSettings trusting() const {
    return KvCTransportSettings::trustingOnly(
        QSslCertificate::fromPath(dir.filePath(QStringLiteral("certs/ca.pem"))));
  }
  // Declared before process on purpose: members are destroyed in reverse order, so the directory
  // with the scenario and the record is removed only after the process object is gone.
  QTemporaryDir dir;
  QProcess process;
  // Zero means that the bank did not start.
  int port = 0;
};

class KvHBCIDialogTestBankTest : public testing::Test {
 protected:
  // Installs the process-wide objects the dialogs rely on. The cache is new for each test, so
  // parameter data from one test's bank cannot influence another test. The context loaded here has
  // the same key as the settings from settingsFor; the two must stay equal.
  void SetUp() override {
    KavaroHBCIController::defaultHBCIController().setApplicationName(QStringLiteral("Kavaro"));
    KavaroHBCIController::defaultHBCIController().setApplicationVersion(QStringLiteral("4.2"));
    cache = std::make_shared<KvHBCICacheDataController>();
    KvHBCICacheDataController::install(cache);
    KvHBCICacheTanParameterSource::installShared();
    KvHBCIFormats::install();
    cache->loadContext(QStringLiteral("bank-ctx"));
  }
  // Clears the global slots in the reverse order of SetUp, the TAN parameter source before the
  // cache. This also drops a cache that a test installed in place of the fixture's own.
  void TearDown() override {
    KvHBCITanParameterSource::install(nullptr);
    KvHBCICacheDataController::install(nullptr);
  }
  std::shared_ptr<KvHBCIOnlineAccountSettings> settingsFor(const TestBank& bank) const {
    auto s = std::make_shared<KvHBCIOnlineAccountSettings>(QStringLiteral("bank-ctx"));
    s->country = QStringLiteral("280");
    s->bank_id = QStringLiteral("12030000");
    s->user_id = QStringLiteral("user1");
    s->customer_id = QStringLiteral("user1");
    s->account_id = QStringLiteral("1234567");
    s->server_url = QStringLiteral("https://localhost:%1/fints").arg(bank.port);
    // Contains a colon and a question mark, both HBCI syntax characters. In a message each gets a
    // question mark in front, so the PIN has two spellings and the tests that look for leaks
    // search for both.
    s->pin = kvp::SecureBuffer(u"Pa:5?");
    s->hbci_version = 300;
    // The client then expects Base64 answers; the injected fault "nonbase64" relies on this to end
    // as a ParseError.
    s->use_base64 = true;
    // The default for the tests here; the test for TAN process 1 sets another method on its
    // settings, to match its changed scenario.
    s->securityProfile()->setDefaultTANmethod(QStringLiteral("942"));
    return s;
  }
  // Runs one job in a dialog of its own and blocks until it reports. What one job learns reaches
  // the next through the settings object and the installed cache, not through the dialog.
  BankRecorder runJob(const TestBank& bank, const std::shared_ptr<KvHBCIJobValues>& job,
                      const std::shared_ptr<KvHBCIOnlineAccountSettings>& settings,
                      bool cancelTan = false) {
    BankRecorder recorder;
    recorder.cancelTan = cancelTan;
    // Declared after recorder, so it is destroyed first; the dialog has been given pointers to the
    // recorder and must not outlive it.
    KvHBCIDialogBase dialog(bank.trusting());
    dialog.setTanChallangeDelegate(&recorder);
    // True only says that the dialog has started. Its outcome arrives later through the recorder
    // while the next line waits.
    EXPECT_TRUE(dialog.startDialogAccountSettingsDelegate(job, settings, &recorder));
    EXPECT_TRUE(bankRunUntil([&] { return !recorder.reports.isEmpty(); }));
    // Nothing of the dialog may still be under way once it has reported.
    EXPECT_FALSE(dialog.httpRequestRunning());
    return recorder;
  }
  // The dialog ends (HKEND) the bank received for its dialog `id` ("dlg2"), with their notes.
  static QStringList dialogEnds(const TestBank& bank, const QString& id) {
    QStringList notes;
    for (const QJsonValue& entry : bank.records()) {
      const QString request = entry.toObject().value(QStringLiteral("request")).toString();
      // The id is matched together with the version field before it and the separator after it, so
      // "dlg2" does not match "dlg20". The apostrophe before HKEND ends the previous segment,
      // which ties the match to the start of a segment. Tests ask for "dlg2" because the parameter
      // update takes the first dialog and the job under test the second.
      if (request.contains(QStringLiteral("+300+%1+").arg(id)) &&
          request.contains(QStringLiteral("'HKEND:")))
        notes << entry.toObject().value(QStringLiteral("note")).toString();
    }
    return notes;
  }
  std::shared_ptr<KvHBCICacheDataController> cache;
};

// Runs three dialogs on one bank: update, balance, statement. The later jobs reuse the settings
// and the parameter data of the first.
TEST_F(KvHBCIDialogTestBankTest, BalanceThenStatementPagesFromTheTestBank) {
  TestBank bank({});
  ASSERT_GT(bank.port, 0) << "the test bank did not start";
  const auto settings = settingsFor(bank);
  // As the job queue does first for a bank it does not know yet.
  ASSERT_EQ(runJob(bank, std::make_shared<KvHBCIJobUpdateBpdUpd>(), settings).reports,
            QStringList{QStringLiteral("result")});
  const BankRecorder balance = runJob(bank, std::make_shared<KvHBCI_HKSAL_JobValues>(), settings);
  ASSERT_EQ(balance.reports, QStringList{QStringLiteral("result")})
      << (balance.error ? balance.error->logDescription().toStdString() : std::string());
  const auto amount = std::any_cast<std::shared_ptr<KvHBCIResult_AccountBalance>>(&balance.result);
  // Checks two things: that the result has the expected type, and that the shared pointer inside
  // it is not null.
  ASSERT_TRUE(amount && *amount);
  EXPECT_EQ((*amount)->amount()->toString(), QStringLiteral("1234.56"));

  const BankRecorder statement = runJob(bank, std::make_shared<KvHBCI_HKKAZ_JobValues>(), settings);
  ASSERT_EQ(statement.reports, QStringList{QStringLiteral("result")})
      << (statement.error ? statement.error->logDescription().toStdString() : std::string());
  const auto map = std::any_cast<QVariantMap>(&statement.result);
  ASSERT_TRUE(map);
  // The bank leaves the complete statement in its directory. Comparing all bytes shows that
  // joining the pages neither lost nor doubled anything at the seams.
  QFile generated(bank.dir.filePath(QStringLiteral("statement.mt940")));
  ASSERT_TRUE(generated.open(QIODevice::ReadOnly));
  EXPECT_EQ(map->value(QStringLiteral("mt940Data")).toByteArray(), generated.readAll());
  // The bank found every request sound, and paged the statement.
  int pages = 0;
  for (const QJsonValue& entry : bank.records()) {
    EXPECT_EQ(entry.toObject().value(QStringLiteral("note")).toString(), QStringLiteral("ok"));
    // Each page is asked for with its own HKKAZ request, so counting those requests counts the
    // pages.
    if (entry.toObject()
            .value(QStringLiteral("request"))
            .toString()
            .contains(QStringLiteral("'HKKAZ:")))
      ++pages;
  }
  // The exact number depends on the scenario; more than one is enough to show that the client
  // asked for a continuation.
  EXPECT_GT(pages, 1);
  EXPECT_FALSE(statement.log.contains(QStringLiteral("Pa:5?")));
  EXPECT_FALSE(statement.log.contains(QStringLiteral("Pa?:5??")));
}

// Covers one transfer in three respects: the exchange with the TAN, the validity of the XML the
// bank received, and the absence of PIN and TAN in what the client logs or stores.
TEST_F(KvHBCIDialogTestBankTest, SepaTransferWithTanProcess2KeepsItsSecrets) {
  TestBank bank({});
  ASSERT_GT(bank.port, 0);
  // The parameter data go to files, as in the application.
  using namespace std::chrono_literals;
  auto files = std::make_shared<KvHBCIFileCacheDataController>(20ms);
  const QString cacheDir = bank.dir.filePath(QStringLiteral("cache"));
  files->setBpdSavePathForContextKey(cacheDir + QStringLiteral("/BPDs/allBPDs.bpds"),
                                     QStringLiteral("bank-ctx"));
  files->setUpdsFolderSavePathForContextKey(cacheDir + QStringLiteral("/UPDs"),
                                            QStringLiteral("bank-ctx"));
  files->setPublicKeysFolderSavePathForContextKey(cacheDir + QStringLiteral("/PublicKeys"),
                                                  QStringLiteral("bank-ctx"));
  files->loadContext(QStringLiteral("bank-ctx"));
  // Replaces the fixture's cache before the first dialog, so that the parameter data fetched by
  // the update already go to the files inspected at the end.
  KvHBCICacheDataController::install(files);
  const auto settings = settingsFor(bank);
  ASSERT_EQ(runJob(bank, std::make_shared<KvHBCIJobUpdateBpdUpd>(), settings).reports,
            QStringList{QStringLiteral("result")});
  auto transfer = std::make_shared<KvHBCI_HKCCS_JobValues>();
  transfer->creditorName = QStringLiteral("Erika Mustermann");
  transfer->creditorAccIBAN = QStringLiteral("DE88100900001234567892");
  transfer->creditorAgentBIC = QStringLiteral("BEVODEBBXXX");
  transfer->amount = QStringLiteral("12.34");
  transfer->currency = QStringLiteral("EUR");
  transfer->remittanceInformation = QStringLiteral("Rechnung 42");
  transfer->fallbackIBAN = QStringLiteral("DE02120300000000202051");
  transfer->fallbackBIC = QStringLiteral("BYLADEM1001");
  // Created after the update job, so it collects Qt messages from the transfer dialog onwards.
  LogCapture qtLog;
  const BankRecorder sent = runJob(bank, transfer, settings);
  ASSERT_EQ(sent.reports, QStringList{QStringLiteral("result")})
      << (sent.error ? sent.error->logDescription().toStdString() : std::string());
  EXPECT_EQ(sent.challenges, QStringList{QStringLiteral("Bitte geben Sie die TAN ein.")});
  // Gathered over all requests with |=: one request with this segment is enough, whereas the note
  // must be "ok" on each.
  bool hktan5 = false;
  for (const QJsonValue& entry : bank.records()) {
    EXPECT_EQ(entry.toObject().value(QStringLiteral("note")).toString(), QStringLiteral("ok"));
    // HITANS 5, 6 and 7 are offered: the order goes with HKTAN 5, process 4.
    hktan5 |= entry.toObject()
                  .value(QStringLiteral("request"))
                  .toString()
                  .contains(QStringLiteral("'HKTAN:4:5+4'"));
  }
  EXPECT_TRUE(hktan5);
  // Every pain.001 the bank received passes the schema.
  const QString pain = bank.record() + QStringLiteral(".pain1.xml");
  ASSERT_TRUE(QFile::exists(pain));
  QProcess xmllint;
  xmllint.start(QStringLiteral("xmllint"),
                {QStringLiteral("--noout"), QStringLiteral("--schema"),
                 QStringLiteral("resources/SEPA_XML_Schemata/pain.001.003.03.xsd"), pain});
  // GTEST_SKIP returns from the test, so the checks below run only where xmllint is installed.
  if (!xmllint.waitForStarted(10000)) GTEST_SKIP() << "xmllint is missing (libxml2-utils)";
  ASSERT_TRUE(xmllint.waitForFinished(60000));
  EXPECT_EQ(xmllint.exitCode(), 0) << xmllint.readAllStandardError().toStdString();
  // PIN and TAN appear nowhere on our side: log, report, Qt messages, cache files.
  const QStringList secrets{QStringLiteral("Pa:5?"),
                            QStringLiteral("Pa?:5??"),
                            QStringLiteral("T+4'1"),
                            QStringLiteral("T?+4?'1"),
                            QString::fromLatin1(QByteArray("Pa:5?").toBase64()),
                            QString::fromLatin1(QByteArray("T+4'1").toBase64())};
  for (const QString& secret : secrets) {
    EXPECT_FALSE(sent.log.contains(secret)) << secret.toStdString();
    EXPECT_FALSE(qtLog.contains(secret)) << secret.toStdString();
  }
  // The file need not exist yet when the dialog reports, so the test waits for it; walking the
  // directory too early could find nothing to check.
  ASSERT_TRUE(
      bankRunUntil([&] { return QFile::exists(cacheDir + QStringLiteral("/BPDs/allBPDs.bpds")); }));
  int cacheFiles = 0;
  // Goes through subdirectories because the three kinds of data have their own folders below
  // cacheDir.
  for (QDirIterator it(cacheDir, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    QFile file(it.next());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ++cacheFiles;
    for (const QString& secret : secrets) {
      // For the ASCII secrets used here both encodings give the same bytes; they differ as soon as
      // a secret has a character such as an umlaut.
      EXPECT_FALSE(bytes.contains(secret.toLatin1())) << secret.toStdString();
      EXPECT_FALSE(bytes.contains(secret.toUtf8())) << secret.toStdString();
    }
  }
  // Makes sure the loop has looked at something; with an empty directory the searches would pass
  // without a single comparison.
  EXPECT_GE(cacheFiles, 1);
}

// Scenario and settings must name the same TAN method, so both are changed to 920: the bank
// through its scenario, the client before its first dialog.
TEST_F(KvHBCIDialogTestBankTest, SepaTransferWithTanProcess1SendsTheOrderHashFirst) {
  TestBank bank({{QStringLiteral("tan_method"), QStringLiteral("920")}});
  ASSERT_GT(bank.port, 0);
  const auto settings = settingsFor(bank);
  settings->securityProfile()->setDefaultTANmethod(QStringLiteral("920"));
  ASSERT_EQ(runJob(bank, std::make_shared<KvHBCIJobUpdateBpdUpd>(), settings).reports,
            QStringList{QStringLiteral("result")});
  // Checked between update and transfer, so a wrongly chosen process fails here and not later as a
  // refused order.
  ASSERT_EQ(settings->tanProcessType(), 2);
  auto transfer = std::make_shared<KvHBCI_HKCCS_JobValues>();
  transfer->creditorName = QStringLiteral("Erika Mustermann");
  transfer->creditorAccIBAN = QStringLiteral("DE88100900001234567892");
  transfer->creditorAgentBIC = QStringLiteral("BEVODEBBXXX");
  transfer->amount = QStringLiteral("1.00");
  transfer->currency = QStringLiteral("EUR");
  transfer->remittanceInformation = QStringLiteral("Miete");
  transfer->fallbackIBAN = QStringLiteral("DE02120300000000202051");
  transfer->fallbackBIC = QStringLiteral("BYLADEM1001");
  const BankRecorder sent = runJob(bank, transfer, settings);
  ASSERT_EQ(sent.reports, QStringList{QStringLiteral("result")})
      << (sent.error ? sent.error->logDescription().toStdString() : std::string());
  EXPECT_EQ(sent.challenges, QStringList{QStringLiteral("Bitte geben Sie die TAN ein.")});
  // The bank found the order's RIPEMD-160 hash and the TAN as it expected them.
  for (const QJsonValue& entry : bank.records())
    EXPECT_EQ(entry.toObject().value(QStringLiteral("note")).toString(), QStringLiteral("ok"));
  EXPECT_TRUE(QFile::exists(bank.record() + QStringLiteral(".pain1.xml")));
}

// With only versions 6 and 7 on offer the client must refuse the transfer locally. The update
// still has to succeed, since that is how it learns which versions the bank offers.
TEST_F(KvHBCIDialogTestBankTest, TanMethodOnlyInHktan6And7SendsNoOrder) {
  TestBank bank({{QStringLiteral("hitans_versions"), QJsonArray{6, 7}}});
  ASSERT_GT(bank.port, 0);
  const auto settings = settingsFor(bank);
  ASSERT_EQ(runJob(bank, std::make_shared<KvHBCIJobUpdateBpdUpd>(), settings).reports,
            QStringList{QStringLiteral("result")});
  // Counted after the update. An equal count at the end proves that the refused transfer sent no
  // request at all, not even the opening of a dialog.
  const qsizetype before = bank.records().size();
  // Left without any field, since the start is expected to fail on the TAN method whatever the
  // order contains.
  auto transfer = std::make_shared<KvHBCI_HKCCS_JobValues>();
  BankRecorder recorder;
  KvHBCIDialogBase dialog(bank.trusting());
  EXPECT_FALSE(dialog.startDialogAccountSettingsDelegate(transfer, settings, &recorder));
  // Read directly after the start call, without running the event loop, so the error must be
  // reported from inside that call.
  EXPECT_EQ(recorder.reports, QStringList{QStringLiteral("error")});
  ASSERT_TRUE(recorder.error);
  EXPECT_EQ(recorder.error->domain(), QStringLiteral("TANProcessTypeError"));
  EXPECT_EQ(bank.records().size(), before);
}

// The independent client: hbci4java fetches balance and statements and sends a transfer with
// its TAN; its results and the bank's record must match the scenario.
TEST_F(KvHBCIDialogTestBankTest, Hbci4javaAgreesWithTheTestBank) {
  // Fixed installation paths; where Java or one of the jars is missing the test is skipped, not
  // failed.
  const QString jdk = QStringLiteral("/usr/lib/jvm/java-17-openjdk-amd64/bin/");
  const QStringList jars{QStringLiteral("/usr/share/java/hbci4j-core.jar"),
                         QStringLiteral("/usr/share/java/jaxb-api.jar"),
                         QStringLiteral("/usr/share/java/jaxb-core.jar"),
                         QStringLiteral("/usr/share/java/jaxb-impl.jar"),
                         QStringLiteral("/usr/share/java/javax.activation.jar")};
  if (!QFile::exists(jdk + QStringLiteral("java")))
    GTEST_SKIP() << "java 17 is missing (openjdk-17-jre-headless)";
  for (const QString& jar : jars)
    if (!QFile::exists(jar)) GTEST_SKIP() << jar.toStdString() << " is missing";
  TestBank bank({});
  ASSERT_GT(bank.port, 0);
  const QString trust = bank.dir.filePath(QStringLiteral("trust.p12"));
  QProcess keytool;
  // Java does not read the PEM file as its trust store, so the bank's CA is first imported into a
  // PKCS12 store. The option -noprompt is needed because nobody can answer the question whether to
  // trust the certificate. The password must equal the one passed to java below.
  keytool.start(
      jdk + QStringLiteral("keytool"),
      {QStringLiteral("-importcert"), QStringLiteral("-noprompt"), QStringLiteral("-storetype"),
       QStringLiteral("PKCS12"), QStringLiteral("-storepass"), QStringLiteral("changeit"),
       QStringLiteral("-alias"), QStringLiteral("testca"), QStringLiteral("-file"),
       bank.dir.filePath(QStringLiteral("certs/ca.pem")), QStringLiteral("-keystore"), trust});
  ASSERT_TRUE(keytool.waitForFinished(60000));
  ASSERT_EQ(keytool.exitCode(), 0);
  QProcess java;
  // Java is given a source file and runs it directly, without a separate build step. The arguments
  // after it are the port, the trust store and the base scenario, which TestBank uses unchanged
  // here.
  java.start(
      jdk + QStringLiteral("java"),
      {QStringLiteral("-Djavax.net.ssl.trustStorePassword=changeit"), QStringLiteral("-cp"),
       jars.join(QLatin1Char(':')), QStringLiteral("tests/hbci/testbank/oracle/FinTSClient.java"),
       QString::number(bank.port), trust,
       QStringLiteral("tests/hbci/testbank/scenarios/statement.json")});
  // Blocks this process without stalling the exchange, because the bank runs in a process of its
  // own. The long limit covers compiling the source as well as the dialogs.
  ASSERT_TRUE(java.waitForFinished(240000));
  const QString out = QString::fromUtf8(java.readAllStandardOutput());
  // On failure the message shows the last 3000 bytes of the error output, where the end of a long
  // trace stands.
  ASSERT_EQ(java.exitCode(), 0) << java.readAllStandardError().right(3000).toStdString();
  QFile generated(bank.dir.filePath(QStringLiteral("statement.mt940")));
  ASSERT_TRUE(generated.open(QIODevice::ReadOnly));
  // In MT940 each booking starts with a :61: field on its own line. Including the line break
  // avoids counting the same characters inside a text; three such lines lead to the expected
  // output "bookings=3".
  const int bookings = int(generated.readAll().count("\r\n:61:"));
  EXPECT_TRUE(out.contains(QStringLiteral("balance=1234.56\n"))) << out.toStdString();
  // The newline belongs to the pattern: without it "bookings=1" would also be found in
  // "bookings=12".
  EXPECT_TRUE(out.contains(QStringLiteral("bookings=%1\n").arg(bookings))) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("Bitte geben Sie die TAN ein."))) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("transfer.ok=true"))) << out.toStdString();
  for (const QJsonValue& entry : bank.records())
    EXPECT_EQ(entry.toObject().value(QStringLiteral("note")).toString(), QStringLiteral("ok"));
  EXPECT_TRUE(QFile::exists(bank.record() + QStringLiteral(".pain1.xml")));
}

// Uses the dialog directly, because the anonymous fetch has its own start method and takes no job
// that runJob could pass on.
TEST_F(KvHBCIDialogTestBankTest, AnonymousDialogFetchesTheBankParameterData) {
  TestBank bank({});
  ASSERT_GT(bank.port, 0);
  BankRecorder recorder;
  KvHBCIDialogBase dialog(bank.trusting());
  ASSERT_TRUE(dialog.startDialogUpdateBPDAnonymousFromBank_withOnlineAccountSettingsDelegate(
      settingsFor(bank), &recorder));
  ASSERT_TRUE(bankRunUntil([&] { return !recorder.reports.isEmpty(); }));
  EXPECT_EQ(recorder.reports, QStringList{QStringLiteral("result")});
  // Looked up with the same country, bank code and context key that settingsFor sets; another
  // context would not show that the dialog filled the right entry.
  EXPECT_TRUE(cache->BPDForCountryCodeAndBankCodeContextKey(
      QStringLiteral("280"), QStringLiteral("12030000"), QStringLiteral("bank-ctx")));
  const QJsonArray records = bank.records();
  // Two requests suffice, one to open the dialog, whose answer brings the parameter data, and one
  // to end it.
  ASSERT_EQ(records.size(), 2);
  for (const QJsonValue& entry : records) {
    EXPECT_EQ(entry.toObject().value(QStringLiteral("note")).toString(), QStringLiteral("ok"));
    // Searches for the escaped spelling, the form in which a PIN stands in a request.
    EXPECT_FALSE(entry.toObject()
                     .value(QStringLiteral("request"))
                     .toString()
                     .contains(QStringLiteral("Pa?:5??")));
  }
}

// Runs xmllint on a document against the pain.001.003.03 schema; false with the reason when the
// document fails, nullopt when xmllint is missing.
std::optional<bool> bankPainIsValid(const QString& file, std::string* why) {
  // A missing program shows as a failed start, which is kept apart from an invalid document so
  // that callers can skip instead of fail.
  QProcess xmllint;
  xmllint.start(QStringLiteral("xmllint"),
                {QStringLiteral("--noout"), QStringLiteral("--schema"),
                 QStringLiteral("resources/SEPA_XML_Schemata/pain.001.003.03.xsd"), file});
  if (!xmllint.waitForStarted(10000)) return std::nullopt;
  // A timeout counts as invalid and leaves why as the caller passed it.
  if (!xmllint.waitForFinished(60000)) return false;
  *why = xmllint.readAllStandardError().toStdString();
  // The exit code means something only after a normal exit, so a crash of xmllint counts as
  // invalid too.
  return xmllint.exitStatus() == QProcess::NormalExit && xmllint.exitCode() == 0;
}

// The bank's lists of scheduled transfers and standing orders reach the result whole, also when
// the bank pages them; each document it sent passes the schema.
TEST_F(KvHBCIDialogTestBankTest, ScheduledTransfersAndStandingOrdersReachTheResult) {
  // The value 0 leaves the scenario's own setting in place; 1 makes the bank send one order per
  // page. Each round has its own bank, and the results must be the same in both.
  for (const int perPage : {0, 1}) {
    SCOPED_TRACE(perPage);
    QJsonObject changes;
    if (perPage > 0) changes.insert(QStringLiteral("orders_per_page"), perPage);
    TestBank bank(changes);
    ASSERT_GT(bank.port, 0);
    const auto settings = settingsFor(bank);
    ASSERT_EQ(runJob(bank, std::make_shared<KvHBCIJobUpdateBpdUpd>(), settings).reports,
              QStringList{QStringLiteral("result")});

    const BankRecorder scheduled =
        runJob(bank, std::make_shared<KvHBCI_HKCSB_JobValues>(), settings);
    ASSERT_EQ(scheduled.reports, QStringList{QStringLiteral("result")})
        << (scheduled.error ? scheduled.error->logDescription().toStdString() : std::string());
    const auto transfers = std::any_cast<QList<ParsedSegmentDict>>(&scheduled.result);
    ASSERT_TRUE(transfers);
    ASSERT_EQ(transfers->size(), 2);
    // Listed in the order of the result, which is compared by index. The second name contains an
    // ampersand, which XML can carry only in escaped form, so a match also shows that it was
    // decoded.
    const struct {
      const char *id, *name, *iban, *amount, *date, *purpose;
    } expected[] = {
        {"T-1", "Erika Mustermann", "DE88100900001234567892", "250.00", "2024-03-01",
         "Miete Maerz"},
        {"T-2", "Stadtwerke & Co", "DE89370400440532013000", "61.75", "2024-04-15",
         "Abschlag 04/2024"},
    };
    for (int i = 0; i < 2; ++i) {
      // The dictionary holds the typed segment in a QVariant. Asking for another type gives a null
      // pointer, which the assertion below catches before it is used.
      const auto order = transfers->at(i)
                             .value(QStringLiteral("MessageParserResultSegment"))
                             .value<std::shared_ptr<KvHBCISegmentHICSB>>();
      ASSERT_TRUE(order);
      EXPECT_EQ(order->auftragsidentifikation(), QString::fromLatin1(expected[i].id));
      ASSERT_TRUE(order->kontoverbindungInternational());
      EXPECT_EQ(order->kontoverbindungInternational()->iban(),
                QStringLiteral("DE02120300000000202051"));
      // Names the same pain version as the schema file the documents are checked against at the
      // end of the round.
      EXPECT_EQ(order->sepaDescriptor(),
                QStringLiteral("urn:iso:std:iso:20022:tech:xsd:pain.001.003.03"));
      EXPECT_TRUE(order->auftragLoeschbar());
      EXPECT_FALSE(order->auftragAenderbar());
      const auto& pain = order->sepaPainMessage();
      ASSERT_TRUE(pain);
      EXPECT_EQ(pain->creditorName(), QString::fromLatin1(expected[i].name));
      EXPECT_EQ(pain->creditorIBAN(), QString::fromLatin1(expected[i].iban));
      EXPECT_EQ(pain->amount(), QString::fromLatin1(expected[i].amount));
      EXPECT_EQ(pain->requestedExecutionDate(), QString::fromLatin1(expected[i].date));
      EXPECT_EQ(pain->remmitanceInformation(), QString::fromLatin1(expected[i].purpose));
      EXPECT_EQ(pain->debtorIBAN(), QStringLiteral("DE02120300000000202051"));
    }

    const BankRecorder standing =
        runJob(bank, std::make_shared<KvHBCI_HKCDB_JobValues>(), settings);
    ASSERT_EQ(standing.reports, QStringList{QStringLiteral("result")})
        << (standing.error ? standing.error->logDescription().toStdString() : std::string());
    const auto orders = std::any_cast<QList<ParsedSegmentDict>>(&standing.result);
    ASSERT_TRUE(orders);
    ASSERT_EQ(orders->size(), 1);
    const auto order = orders->first()
                           .value(QStringLiteral("MessageParserResultSegment"))
                           .value<std::shared_ptr<KvHBCISegmentHICDB>>();
    ASSERT_TRUE(order);
    EXPECT_EQ(order->auftragsidentifikation(), QStringLiteral("D-7"));
    ASSERT_TRUE(order->dauerauftragdetails());
    // These dates come from the segment itself and are written without dashes, unlike the
    // execution dates from the pain documents above, such as 2024-03-01.
    EXPECT_EQ(order->dauerauftragdetails()->erstmalsAusfuhren(), QStringLiteral("20240101"));
    EXPECT_EQ(order->dauerauftragdetails()->zeiteinheit(), QStringLiteral("M"));
    EXPECT_EQ(order->dauerauftragdetails()->turnus(), 1);
    EXPECT_EQ(order->dauerauftragdetails()->ausfuehrungstag(), 1);
    EXPECT_EQ(order->dauerauftragdetails()->letztmaligeAusfuehrung(), QStringLiteral("20251201"));
    EXPECT_TRUE(order->auftragAenderbar());
    EXPECT_FALSE(order->auftragAussetzbar());
    EXPECT_TRUE(order->auftragLoeschbar());
    ASSERT_TRUE(order->sepaPainMessage());
    EXPECT_EQ(order->sepaPainMessage()->creditorName(), QStringLiteral("Hausverwaltung Beispiel"));
    EXPECT_EQ(order->sepaPainMessage()->amount(), QStringLiteral("820.00"));

    int pages = 0;
    for (const QJsonValue& entry : bank.records()) {
      EXPECT_EQ(entry.toObject().value(QStringLiteral("note")).toString(), QStringLiteral("ok"));
      // Adds the bool from contains, so a request with an HKCSB segment counts 1 and any other
      // counts 0.
      pages += entry.toObject()
                   .value(QStringLiteral("request"))
                   .toString()
                   .contains(QStringLiteral("'HKCSB:"));
    }
    // Two transfers at one per page take two requests; without that limit a single request brings
    // both.
    EXPECT_EQ(pages, perPage > 0 ? 2 : 1);
    // Two scheduled transfers and one standing order make three documents, which the bank numbers
    // from 1 across both jobs. A change in the number of orders must change this limit as well.
    for (int i = 1; i <= 3; ++i) {
      const QString file = bank.record() + QStringLiteral(".answer%1.xml").arg(i);
      ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
      std::string why;
      const std::optional<bool> valid = bankPainIsValid(file, &why);
      // Tests whether there is a verdict at all, not the verdict itself; an invalid document has a
      // value, false, and fails on the next line.
      if (!valid) GTEST_SKIP() << "xmllint is missing (libxml2-utils)";
      EXPECT_TRUE(*valid) << why;
    }
  }
}

// An empty list (3010) is a result without orders, not an error.
TEST_F(KvHBCIDialogTestBankTest, NoScheduledTransfersIsAnEmptyResult) {
  TestBank bank({{QStringLiteral("scheduled_transfers"), QJsonArray{}}});
  ASSERT_GT(bank.port, 0);
  const auto settings = settingsFor(bank);
  ASSERT_EQ(runJob(bank, std::make_shared<KvHBCIJobUpdateBpdUpd>(), settings).reports,
            QStringList{QStringLiteral("result")});
  const BankRecorder none = runJob(bank, std::make_shared<KvHBCI_HKCSB_JobValues>(), settings);
  ASSERT_EQ(none.reports, QStringList{QStringLiteral("result")})
      << (none.error ? none.error->logDescription().toStdString() : std::string());
  const auto transfers = std::any_cast<QList<ParsedSegmentDict>>(&none.result);
  // Accepts either form of "nothing": no value at all, or an empty list of the usual type. A value
  // of another type fails, because the cast then gives null.
  EXPECT_TRUE(!none.result.has_value() || (transfers && transfers->isEmpty()));
}

// Every answer arrives in pieces of a few bytes, the HTTP head cut inside a line: the dialog
// reads each whole.
TEST_F(KvHBCIDialogTestBankTest, AnswersSplitOverManyWritesAreReadWhole) {
  // The keys are bare message numbers, without the dialog number that the fault test below puts in
  // front, and cover messages 1 to 4.
  QJsonObject split;
  for (const char* message : {"1", "2", "3", "4"})
    split.insert(QString::fromLatin1(message), QStringLiteral("split"));
  TestBank bank({{QStringLiteral("faults"), split}});
  ASSERT_GT(bank.port, 0);
  const auto settings = settingsFor(bank);
  ASSERT_EQ(runJob(bank, std::make_shared<KvHBCIJobUpdateBpdUpd>(), settings).reports,
            QStringList{QStringLiteral("result")});
  const BankRecorder statement = runJob(bank, std::make_shared<KvHBCI_HKKAZ_JobValues>(), settings);
  ASSERT_EQ(statement.reports, QStringList{QStringLiteral("result")})
      << (statement.error ? statement.error->logDescription().toStdString() : std::string());
  const auto map = std::any_cast<QVariantMap>(&statement.result);
  ASSERT_TRUE(map);
  QFile generated(bank.dir.filePath(QStringLiteral("statement.mt940")));
  ASSERT_TRUE(generated.open(QIODevice::ReadOnly));
  // A full comparison: a single byte lost or doubled where two pieces meet would show here.
  EXPECT_EQ(map->value(QStringLiteral("mt940Data")).toByteArray(), generated.readAll());
  for (const QJsonValue& entry : bank.records())
    EXPECT_EQ(entry.toObject().value(QStringLiteral("note")).toString(), QStringLiteral("ok"));
}

// Faults the bank injects into the answer to a message of the dialog.
TEST_F(KvHBCIDialogTestBankTest, InjectedFaultsGiveErrorReports) {
  // Each case gives the place of the fault, the fault and the expected error domain. The place is
  // dialog and message: "2:1" is the answer to the initialisation of the second dialog, "2:2" the
  // answer after it. The faults start in dialog 2 because dialog 1, the parameter update, has to
  // succeed. The empty QString expects an error with an empty domain.
  const QList<std::tuple<const char*, const char*, QString>> cases{
      {"2:2", "9340", QStringLiteral("AuthenticationError")},
      {"2:2", "9942", QStringLiteral("AuthenticationError")},
      {"2:2", "9931", QStringLiteral("AuthenticationError")},
      {"2:2", "9010", QStringLiteral("AuthenticationError")},
      {"2:2", "3938", QStringLiteral("AuthenticationError")},
      {"2:2", "9800", QStringLiteral("HBCIError")},
      {"2:1", "9210", QStringLiteral("HBCIError")},
      {"2:2", "otherdialog", QStringLiteral("InterpretationError")},
      {"2:1", "nonbase64", QStringLiteral("ParseError")},
      {"2:2", "empty", QString()},  // the transport's "Connection error"
      {"2:2", "cut", QStringLiteral("InterpretationError")},
      {"2:2", "html500", QStringLiteral("NSURLErrorDomain")},
      // A connection closed without an answer fails the request; the message is never sent a
      // second time.
      {"2:2", "closed", QStringLiteral("NSURLErrorDomain")},
      {"2:2", "badlength", QStringLiteral("InterpretationError")},
  };
  for (const auto& [message, fault, domain] : cases) {
    SCOPED_TRACE(fault);
    // A new bank for each case, so the dialog numbers start again and the place of the fault stays
    // right.
    TestBank bank({{QStringLiteral("faults"),
                    QJsonObject{{QString::fromLatin1(message), QString::fromLatin1(fault)}}}});
    ASSERT_GT(bank.port, 0);
    ASSERT_EQ(runJob(bank, std::make_shared<KvHBCIJobUpdateBpdUpd>(), settingsFor(bank)).reports,
              QStringList{QStringLiteral("result")});
    const BankRecorder recorder =
        runJob(bank, std::make_shared<KvHBCI_HKSAL_JobValues>(), settingsFor(bank));
    // Exactly one report: a fault must not lead to a result as well, nor to a second error.
    EXPECT_EQ(recorder.reports, QStringList{QStringLiteral("error")});
    ASSERT_TRUE(recorder.error);
    EXPECT_EQ(recorder.error->domain(), domain) << recorder.error->logDescription().toStdString();
    // The dialog the bank opened is ended before the report, unless the bank ended it (9800,
    // 3938), refused the PIN or the sign-on (an end signed with the same PIN would count as
    // another wrong PIN), the fault came with the answer to the initialisation (no dialog yet)
    // or the transport failed.
    const bool transport = domain == QLatin1String("NSURLErrorDomain") || domain.isEmpty();
    const bool refused = domain == QLatin1String("AuthenticationError");
    // For example, "otherdialog" on 2:2 gives InterpretationError, so opened is true and one HKEND
    // is expected. "9210" on 2:1 and "html500" on 2:2 both give false, the first through the
    // message number and the second through the transport, so none may be found.
    const bool opened = QLatin1String(message) != QLatin1String("2:1") &&
                        QLatin1String(fault) != QLatin1String("9800") && !refused && !transport;
    // The count also catches a dialog that is ended twice.
    EXPECT_EQ(dialogEnds(bank, QStringLiteral("dlg2")).size(), opened ? 1 : 0)
        << recorder.log.toStdString();
  }
}

// A TAN entry the user cancels ends the bank's dialog (HKEND) before the cancellation is
// reported; the order is not carried out.
TEST_F(KvHBCIDialogTestBankTest, CancelledTanEndsTheDialogAtTheBank) {
  TestBank bank({});
  ASSERT_GT(bank.port, 0);
  const auto settings = settingsFor(bank);
  ASSERT_EQ(runJob(bank, std::make_shared<KvHBCIJobUpdateBpdUpd>(), settings).reports,
            QStringList{QStringLiteral("result")});
  auto transfer = std::make_shared<KvHBCI_HKCCS_JobValues>();
  transfer->creditorName = QStringLiteral("Erika Mustermann");
  transfer->creditorAccIBAN = QStringLiteral("DE88100900001234567892");
  transfer->creditorAgentBIC = QStringLiteral("BEVODEBBXXX");
  transfer->amount = QStringLiteral("12.34");
  transfer->currency = QStringLiteral("EUR");
  transfer->remittanceInformation = QStringLiteral("Rechnung 42");
  transfer->fallbackIBAN = QStringLiteral("DE02120300000000202051");
  transfer->fallbackBIC = QStringLiteral("BYLADEM1001");
  // The last argument makes the recorder call cancel instead of handing over a TAN.
  const BankRecorder cancelled = runJob(bank, transfer, settings, true);
  EXPECT_EQ(cancelled.reports, QStringList{QStringLiteral("canceled")});
  EXPECT_EQ(cancelled.challenges.size(), 1);
  // Read right after the report without further waiting, so the end must already be in the record
  // by then. The single "ok" says that there was one HKEND and that the bank accepted it.
  EXPECT_EQ(dialogEnds(bank, QStringLiteral("dlg2")), QStringList{QStringLiteral("ok")});
  // No TAN went to the bank: the order was not released.
  for (const QJsonValue& entry : bank.records())
    EXPECT_FALSE(entry.toObject()
                     .value(QStringLiteral("request"))
                     .toString()
                     .contains(QStringLiteral("'HKTAN:3:5+2")));
}

}  // namespace
