// The widget's online refresh against the loopback FinTS test bank and the loopback OFX server,
// through the application's communicators with the test CA trusted in-process. The update files
// are read back with openssl and python3 by the file-encryption recipe.
#include "WidgetTestSupport.h"

#include "JobsTestBank.h"
// The OFX helpers read their fixtures from their own folder.
#pragma push_macro("KV_TEST_DATA_DIR")
#undef KV_TEST_DATA_DIR
// The macro is expanded where the header's text uses it, so it needs this value only during the
// include. The pop then restores the value the rest of this file works with.
#define KV_TEST_DATA_DIR "tests/ofx"
#include "OFXNetTestSupport.h"
#pragma pop_macro("KV_TEST_DATA_DIR")

#include "KvWidgetOnlineManager.h"
#include "KvWidgetOnlineManagerDelegateProtocol.h"

#include "KavaroHBCIController.h"
#include "KavaroOFXController.h"
#include "KvHBCIJobsControllerBackend.h"
#include "KvOFXCacheController.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtTest/QTest>

namespace {

using namespace widgettest;
using namespace std::chrono_literals;
using Files = KvCWidgetAccountFiles;

// In FinTS messages ':' separates elements and '?' is the escape character, so this PIN arrives
// intact only if the sender escapes it.
const QString kPin = QStringLiteral("Pa:5?");

// Keeps the manager's notices in one list in the order of their arrival, so that a test can
// compare the whole course of a refresh.
class Recorder : public KvWidgetOnlineManagerDelegateProtocol {
 public:
  void updatedOnlineFileDictsForAccountSyncID(const QString& id) override {
    events << "file " + id;
  }
  void startProgressForAccountSyncID(const QString& id) override { events << "start " + id; }
  // Progress values are left out, so the exact lists in the tests hold however many of them
  // arrive.
  void updateProgressForAccountSyncIDWithProgressValue(const QString&, double) override {}
  void endProgressForAccountSyncIDWithEndValue(const QString& id, double value) override {
    // The end value is printed without decimals when it is whole: "end GIRO 1" for success, "end
    // TAN 0" for failure.
    events << QStringLiteral("end %1 %2").arg(id).arg(value);
  }
  bool ended(const QString& id) const {
    // The identifier is escaped and closed by the space before the value, so one that merely
    // begins the same does not match. Success and failure both count as ended.
    return events.filter(QRegularExpression("^end " + QRegularExpression::escape(id) + " "))
               .size() > 0;
  }
  QStringList events;
};

// Tests store a PIN, build the manager with makeManager(), start jobs and run the event loop until
// the recorder has seen the end. Time moves only when a test changes the fixture's clock.
class WidgetOnlineRefresh : public WidgetFixture {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    KvWidgetServices::install();
    // The PIN is deleted before and after each test, so a test finds only what it stored itself,
    // even after one that stopped early.
    KvKeychainController::deletePasswordForServiceAccount(
        KvKeychainController::hbciPinServiceName(), pinAccount());
  }
  void TearDown() override {
    // The manager goes first, before the PIN and the base fixture's surroundings are cleared away.
    manager.reset();
    KvKeychainController::deletePasswordForServiceAccount(
        KvKeychainController::hbciPinServiceName(), pinAccount());
    WidgetFixture::TearDown();
  }
  static QString pinAccount() {
    // User, bank and country must equal those in fintsAccount(), or the manager looks for the PIN
    // under another name and starts nothing.
    return KvKeychainController::keychainAccountStringForUserIDBankIDCountryID("user1", "12030000",
                                                                               "280");
  }
  // The facade is shared by the process, so its backend is exchanged for one that trusts the test
  // bank. An ASSERT here leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
  void trustBank(const JobsTestBank& bank) {
    KavaroHBCIController& facade = KavaroHBCIController::defaultHBCIController();
    const auto installed = std::dynamic_pointer_cast<KvHBCIJobsControllerBackend>(facade.backend());
    ASSERT_TRUE(installed);
    // The cache of the installed backend is passed on; only the trust changes.
    facade.installBackend(
        std::make_shared<KvHBCIJobsControllerBackend>(bank.trusting(), installed->cache()));
  }
  // The FinTS tests pass no OFX controller. One that is passed belongs to the caller and must
  // outlive the manager.
  void makeManager(KavaroOFXController* ofx = nullptr) {
    KvWidgetOnlineManager::Environment environment;
    environment.documentsFolder = documents();
    environment.ofxController = ofx;
    environment.now = [this] { return now; };
    manager = std::make_unique<KvWidgetOnlineManager>(environment);
    manager->setDelegate(&recorder);
  }
  static void storePin(const QString& pin) {
    ASSERT_TRUE(KvKeychainController::addOrUpdatePasswordForServiceAccountPassword(
        "Kavaro: HBCI-PIN", pinAccount(), pin));
  }
  // A record as the application would leave it after an import two days ago. Medium 0 can be
  // refreshed by the widget, 1 stands for a chip card and is refused.
  QVariantMap fintsAccount(const QString& syncID, int port, qint64 medium = 0) const {
    QVariantMap record = account(syncID, syncID);
    const QVariantMap provider{
        {"hbci_medium", medium},
        {Files::kUPDAccountID, "1234567"},
        {Files::kUPDTANMethod, 942},
        {"country_id", 280},
        {"bank_id", "12030000"},
        {"user_id", "user1"},
        {"customer_id", "user1"},
        {"server_url", QStringLiteral("https://localhost:%1/fints").arg(port)},
        {"version", 300}};
    record.insert(Files::kOnlineRelation,
                  QVariantMap{{Files::kLastImportDate, now.addDays(-2)},
                              {Files::kOnlineAmount, QVariant::fromValue(dec("10"))},
                              {Files::kOnlineProvider, provider}});
    return record;
  }
  // The update file as openssl and python3 read it.
  QJsonObject readIndependently(const QString& syncID) const {
    // The file is decrypted outside the program's own code, so an error made alike in writing and
    // reading cannot hide.
    QProcess python;
    python.start("/usr/bin/python3", {kvtest::fixturePath("read_update_file.py"),
                                      manager->updateFilePathForSyncID(syncID),
                                      KvWidgetOnlineManager::updateFilePassword(false)});
    // EXPECT is used because ASSERT cannot stand in a function that returns a value. After a
    // failure the returned object is empty, and the caller's checks fail as well.
    EXPECT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
  }
  // Seconds since 2001-01-01 GMT, as archives keep dates.
  static double archived(const QDateTime& date) {
    // Milliseconds are divided by 1000.0 so that fractions stay: a second and a half after the
    // start of 2001 gives 1.5.
    return double(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).msecsTo(date)) / 1000.0;
  }

  QDateTime now = QDateTime::currentDateTimeUtc();
  Recorder recorder;
  // Declared after the recorder and so destroyed before it, because the manager holds a pointer to
  // it as its delegate.
  std::unique_ptr<KvWidgetOnlineManager> manager;
};

TEST_F(WidgetOnlineRefresh, FinTSRefreshKeepsTheBanksBalanceAndDaysHourly) {
  JobsTestBank bank;
  ASSERT_GT(bank.port, 0);
  ASSERT_NO_FATAL_FAILURE(trustBank(bank));
  ASSERT_NO_FATAL_FAILURE(storePin(kPin));
  makeManager();
  const QVariantMap giro = fintsAccount("GIRO", bank.port);
  // A chip-card access is the application's.
  EXPECT_FALSE(
      manager->startJobForAccountDictionaryForceStart(fintsAccount("CARD", bank.port, 1), true));
  // This start is not forced; it is allowed because there is no earlier try of the widget.
  ASSERT_TRUE(manager->startJobForAccountDictionaryForceStart(giro, false));
  // A second request while it runs changes nothing.
  EXPECT_FALSE(manager->startJobForAccountDictionaryForceStart(giro, true));
  ASSERT_TRUE(jobsRunUntil([&] { return recorder.ended("GIRO"); }));
  // On success the end is reported before the file. After a refused PIN the order is reversed, as
  // the next test shows.
  EXPECT_EQ(recorder.events, (QStringList{"start GIRO", "end GIRO 1", "file GIRO"}));
  const QJsonObject file = readIndependently("GIRO");
  EXPECT_EQ(file.value("TodayExtensionAccountSyncIdentifier").toString(), "GIRO");
  EXPECT_EQ(file.value("online_amount").toString(), "1234.56");
  // The clock stands still during the job, so the import and the try carry exactly the same time.
  EXPECT_DOUBLE_EQ(file.value("last_import_date").toDouble(), archived(now));
  EXPECT_DOUBLE_EQ(file.value("last_import_try_date").toDouble(), archived(now));
  const QJsonObject days = file.value("dayBalanceValues").toObject();
  EXPECT_FALSE(days.isEmpty());
  for (auto it = days.begin(); it != days.end(); ++it) {
    // The keys have two-digit years, which QDate would place in the 1900s, so the century is put
    // in front.
    EXPECT_TRUE(QDate::fromString("20" + it.key(), "yyyyMMdd").isValid()) << it.key().toStdString();
    // Days without transactions have no entry, so each count is at least 1.
    EXPECT_GE(it.value().toInt(), 1);
  }
  // The bank was asked from two days before the application's import.
  const QString since = now.addDays(-2).addSecs(-172800).toString("yyyyMMdd");
  bool asked = false;
  // The date must stand in the same request as HKKAZ, the FinTS segment that asks for statements;
  // elsewhere it would prove nothing.
  for (const QJsonValue& entry : bank.records())
    if (entry.toObject().value("request").toString().contains("HKKAZ") &&
        entry.toObject().value("request").toString().contains(since))
      asked = true;
  EXPECT_TRUE(asked) << since.toStdString();

  // The hourly limit counts from the last try.
  const QDateTime fetched = now;
  struct Case {
    qint64 after;
    bool starts;
  };
  // One second short of the hour is refused, and so is a clock set back to before the last try.
  // The full hour starts a job, so this case comes last: a running job would refuse the others.
  for (const Case& c : {Case{3599, false}, Case{-100, false}, Case{3600, true}}) {
    now = fetched.addSecs(c.after);
    EXPECT_EQ(manager->startJobForAccountDictionaryForceStart(giro, false), c.starts) << c.after;
  }
  // The second job is run to its end while the bank still exists. The count of 2 includes the
  // first refresh.
  ASSERT_TRUE(jobsRunUntil([&] { return recorder.events.count("end GIRO 1") == 2; }));
}

TEST_F(WidgetOnlineRefresh, OneJobRunsPerLoginAndARefusedPinEndsTheOthers) {
  JobsTestBank bank;
  ASSERT_GT(bank.port, 0);
  ASSERT_NO_FATAL_FAILURE(trustBank(bank));
  ASSERT_NO_FATAL_FAILURE(storePin(kPin));
  makeManager();
  ASSERT_TRUE(
      manager->startJobForAccountDictionaryForceStart(fintsAccount("ONE", bank.port), false));
  ASSERT_TRUE(
      manager->startJobForAccountDictionaryForceStart(fintsAccount("TWO", bank.port), false));
  // Both starts were accepted, but the accounts share a login, so the second job waits until the
  // first is done.
  EXPECT_EQ(manager->runningJobCount(), 1);
  EXPECT_EQ(manager->waitingJobCount(), 1);
  // The start is reported when a job really runs and not when it is queued.
  EXPECT_EQ(recorder.events, QStringList{"start ONE"});
  ASSERT_TRUE(jobsRunUntil([&] { return recorder.ended("TWO"); }));
  EXPECT_EQ(recorder.events, (QStringList{"start ONE", "end ONE 1", "file ONE", "start TWO",
                                          "end TWO 1", "file TWO"}));

  // A wrong PIN: the bank refuses it, the stored PIN goes and the login's other job never runs.
  KvKeychainController::deletePasswordForServiceAccount("Kavaro: HBCI-PIN", pinAccount());
  ASSERT_NO_FATAL_FAILURE(storePin("wrong"));
  // Without this, ended("ONE") would be true at once because of the first round.
  recorder.events.clear();
  // Two hours pass the hourly limit, so the starts below need no force.
  now = now.addSecs(7200);
  // Marks where the new requests begin; the first round did ask for statements.
  const qsizetype before = bank.requestLines().size();
  ASSERT_TRUE(
      manager->startJobForAccountDictionaryForceStart(fintsAccount("ONE", bank.port), false));
  ASSERT_TRUE(
      manager->startJobForAccountDictionaryForceStart(fintsAccount("TWO", bank.port), false));
  ASSERT_TRUE(jobsRunUntil([&] { return recorder.ended("ONE"); }));
  // The loop runs on for a moment, so that a job for TWO started by mistake would still be seen.
  QTest::qWait(300);
  // The dropped job for TWO leaves no event at all, not even an end.
  EXPECT_EQ(recorder.events, (QStringList{"start ONE", "file ONE", "end ONE 0"}));
  EXPECT_EQ(manager->runningJobCount() + manager->waitingJobCount(), 0);
  EXPECT_EQ(KvKeychainController::getPasswordForServiceAccount("Kavaro: HBCI-PIN", pinAccount()),
            "");
  for (const QString& line : bank.requestLines().mid(before))
    EXPECT_FALSE(line.contains("HKKAZ")) << line.toStdString();
  // The failure keeps the earlier values and notes the try.
  const QJsonObject file = readIndependently("ONE");
  EXPECT_EQ(file.value("online_amount").toString(), "1234.56");
  EXPECT_DOUBLE_EQ(file.value("last_import_try_date").toDouble(), archived(now));
  // The time of the last success stays behind the time of the try, so a failure does not pass for
  // a fetch.
  EXPECT_LT(file.value("last_import_date").toDouble(), archived(now));
  // Without a PIN nothing starts.
  now = now.addSecs(7200);
  EXPECT_FALSE(
      manager->startJobForAccountDictionaryForceStart(fintsAccount("ONE", bank.port), false));
}

TEST_F(WidgetOnlineRefresh, AStatementThatNeedsATanFails) {
  // The bank asks for a TAN only for the statement (HKKAZ:J) and not for the balance (HKSAL:N), so
  // the job fails partway.
  JobsTestBank bank{QJsonObject{{"pin_tan_jobs", "HKTAN:N:HKSAL:N:HKKAZ:J"}}};
  ASSERT_GT(bank.port, 0);
  ASSERT_NO_FATAL_FAILURE(trustBank(bank));
  ASSERT_NO_FATAL_FAILURE(storePin(kPin));
  makeManager();
  ASSERT_TRUE(
      manager->startJobForAccountDictionaryForceStart(fintsAccount("TAN", bank.port), true));
  ASSERT_TRUE(jobsRunUntil([&] { return recorder.ended("TAN"); }));
  EXPECT_TRUE(recorder.events.contains("end TAN 0"));
  // Only the sync identifier and the try: no balance of a failed job.
  const QJsonObject file = readIndependently("TAN");
  // QJsonObject returns its keys sorted, capitals first. The list is exact, so a balance fetched
  // before the failure would show up as an extra key.
  EXPECT_EQ(QStringList(file.keys()),
            (QStringList{"TodayExtensionAccountSyncIdentifier", "last_import_try_date"}));
  // The PIN was right: it stays.
  EXPECT_EQ(KvKeychainController::getPasswordForServiceAccount("Kavaro: HBCI-PIN", pinAccount()),
            kPin);
}

TEST_F(WidgetOnlineRefresh, OFXStatementsGiveBalanceAndDayCounts) {
  if (OfxTestServer::certificateFolder().isEmpty()) GTEST_SKIP() << "openssl is missing";
  // The server's handler captures the answer and the status by reference, so the test changes the
  // server's behaviour by assigning to them. Both are declared before the server and outlive it.
  QByteArray answer = ofxnet::statementAnswer();
  int status = 200;
  OfxTestServer server(OfxTestServer::certificateFolder(), "server",
                       [&](const OfxTestServer::Request&) {
                         return OfxTestServer::Answer{answer, status, false};
                       });
  KavaroOFXController facade(std::make_shared<KvOFXCacheController>(20ms),
                             ofxnet::trustingTestCA());
  makeManager(&facade);
  // For OFX the bank part of the name is FID and ORG joined by a hyphen. It must fit the
  // provider's entries below, or the password is not found.
  const QString login = KvKeychainController::keychainAccountStringForUserIDBankIDCountryID(
      ofxnet::kUser, ofxnet::kFID + "-" + ofxnet::kORG, "840");
  ASSERT_TRUE(KvKeychainController::addOrUpdatePasswordForServiceAccountPassword(
      "Kavaro: OFX-PW", login, ofxnet::kPassword));
  QVariantMap record = account("CHK", "Checking");
  const QVariantMap provider{{"country_id", 840},
                             {"version", 102},
                             {"server_url", server.url()},
                             {"user_id", ofxnet::kUser},
                             {"app_id", "QWIN;2500"},
                             {"fid", ofxnet::kFID},
                             {"org", ofxnet::kORG},
                             {"ofxAccountDict", QVariantMap{{"ofxAccBankID", "121000248"},
                                                            {"ofxAccAccountID", "123456789"},
                                                            {"ofxAccAccountType", 0}}}};
  // The relation has no amount, so the balance checked below can only come from the server.
  record.insert(Files::kOnlineRelation, QVariantMap{{Files::kLastImportDate, now.addDays(-1)},
                                                    {Files::kOnlineProvider, provider}});
  ASSERT_TRUE(manager->startJobForAccountDictionaryForceStart(record, false));
  ASSERT_TRUE(jobsRunUntil([&] { return recorder.ended("CHK"); }));
  EXPECT_TRUE(recorder.events.contains("end CHK 1")) << recorder.events.join(", ").toStdString();
  QJsonObject file = readIndependently("CHK");
  EXPECT_EQ(file.value("online_amount").toString(), "-2299.38");
  // One transaction a day in the statement.
  const QJsonObject days = file.value("dayBalanceValues").toObject();
  // The key stands for 1 January 2015, written as two-digit year, month and day.
  EXPECT_EQ(days.value("150101").toInt(), 1);
  EXPECT_EQ(days.value("150110").toInt(), 1);
  ASSERT_FALSE(server.requests().isEmpty());
  // Only the part of the application identifier before the semicolon is looked for in the request.
  EXPECT_TRUE(server.requests().last().body.contains("QWIN"));

  // After a restart, with another account's file read first, CHK's own file still counts: its
  // hour holds, and the failure below keeps its values.
  ASSERT_TRUE(manager->saveWidgetOnlineFileForAccountSyncIDAndContentDict(
      "SAV", QVariantMap{{Files::kSyncIdentifier, "SAV"},
                         {Files::kOnlineAmount, QVariant::fromValue(dec("5"))}}));
  // The new manager starts with nothing in memory and has to read both accounts' files from disk.
  manager.reset();
  makeManager(&facade);
  ASSERT_TRUE(manager->widgetOnlineFileForAccountSyncID("SAV"));
  now = now.addSecs(1800);
  // Half an hour after the fetch is too early. The record itself names an import a day ago, so the
  // refusal must come from CHK's update file.
  EXPECT_FALSE(manager->startJobForAccountDictionaryForceStart(record, false));
  const std::optional<QVariantMap> kept = manager->widgetOnlineFileForAccountSyncID("CHK");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->value(Files::kOnlineAmount).value<kvp::Decimal>(), dec("-2299.38"));

  // A failure keeps the earlier values.
  status = 500;
  recorder.events.clear();
  // With the half hour above, 5400 seconds have passed since the fetch, so the limit allows a new
  // try.
  now = now.addSecs(3600);
  ASSERT_TRUE(manager->startJobForAccountDictionaryForceStart(record, false));
  ASSERT_TRUE(jobsRunUntil([&] { return recorder.ended("CHK"); }));
  file = readIndependently("CHK");
  EXPECT_EQ(file.value("online_amount").toString(), "-2299.38");
  EXPECT_EQ(file.value("dayBalanceValues").toObject(), days);
  // The failed try is noted, and the next hour counts from it.
  EXPECT_DOUBLE_EQ(file.value("last_import_try_date").toDouble(), archived(now));

  // The server refuses the login: the stored password goes, and nothing is tried again.
  answer = ofxnet::errorAnswer(true, false);
  status = 200;
  recorder.events.clear();
  now = now.addSecs(3600);
  ASSERT_TRUE(manager->startJobForAccountDictionaryForceStart(record, false));
  ASSERT_TRUE(jobsRunUntil([&] { return recorder.ended("CHK"); }));
  EXPECT_EQ(KvKeychainController::getPasswordForServiceAccount("Kavaro: OFX-PW", login), "");
  now = now.addSecs(3600);
  // The hour is over again, so it is the deleted password that prevents the start.
  EXPECT_FALSE(manager->startJobForAccountDictionaryForceStart(record, false));
  // The widget's own folders are the owner's alone.
  for (const QString& path : {documents(), manager->updateFilesFolderPath()})
    EXPECT_EQ(QFile::permissions(path) & 0x0077, 0) << path.toStdString();
  // In Qt's permission flags 0x0070 are the group's rights and 0x0007 those of others; the mask
  // leaves out the owner's.
  EXPECT_EQ(QFile::permissions(manager->updateFilePathForSyncID("CHK")) & 0x0077, 0);
  // The fixture clears only the FinTS PIN, so this test removes its OFX password itself.
  KvKeychainController::deletePasswordForServiceAccount("Kavaro: OFX-PW", login);
  manager.reset();  // before the controller it runs on
}

}  // namespace
