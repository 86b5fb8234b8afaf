/*
 * Checks the log files that the HBCI and OFX communicators leave behind: which job outcome writes
 * one, how it is named and protected, and how logs are listed, pruned and deleted. Most tests save
 * a log, either by ending a job or by a direct call, and then inspect the two log folders on disk.
 * Switches and limits are kept in the user defaults under the context key, so they outlive a
 * communicator and are shared by instances with the same key. A job has to be registered before it
 * ends if its target is to hear of the end.
 */
#include "CommunicatorTestSupport.h"

#include "KvCHBCICommunicator.h"
#include "KvCOFXCommunicator.h"

#include "KvHBCIError.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvOFXUserSettings.h"
#include "UserDefaults.h"

#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace commtest;

namespace {

// Each test gets a communicator whose logs go to a temporary folder, plus a target that counts the
// ends reported for each job.
class CommunicatorLogsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The time in the key separates this test's stored switches from those of earlier runs, so the
    // communicator starts as it would for a new database.
    key = QStringLiteral("ctx-%1").arg(QDateTime::currentMSecsSinceEpoch());
    hbci = std::make_unique<KvCHBCICommunicator>(key);
    // The log folder paths derive from this URL, so it has to be set before a test asks for them.
    hbci->setHbciFolderURL(QUrl::fromLocalFile(dir.filePath(QStringLiteral("HBCI"))));
  }
  // A job registered with a target, as a start would leave it.
  quint64 registered(quint64 id) {
    auto settings = std::make_shared<KvHBCIOnlineAccountSettings>(key);
    settings->user_id = QStringLiteral("user1");
    settings->bank_id = QStringLiteral("12030000");
    settings->country = QStringLiteral("280");
    // The fixture shares ownership of the target, so its counts can still be read after the job's
    // entry has been removed.
    hbci->registerJobIDWithOnlineSettingsAndTarget(id, settings, target);
    return id;
  }
  QString errorFolder() const { return hbci->hbciErrorLogsFolderPath(); }
  QString communicationFolder() const { return hbci->hbciCommunicationLogsFolderPath(); }

  QTemporaryDir dir;
  QString key;
  std::unique_ptr<KvCHBCICommunicator> hbci;
  std::shared_ptr<HBCITarget> target = std::make_shared<HBCITarget>();
};

TEST_F(CommunicatorLogsTest, AFreshDatabaseGetsItsSwitchesWrittenAndTenLogs) {
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  // Checking for a stored value tells a switch that was written as false from one that was never
  // written.
  EXPECT_TRUE(defaults.hasStoredValueForKey("logHBCIErrors_" + key));
  EXPECT_TRUE(defaults.boolForKey("logHBCIErrors_" + key));
  EXPECT_TRUE(defaults.hasStoredValueForKey("logHBCICommunication_" + key));
  EXPECT_FALSE(defaults.boolForKey("logHBCICommunication_" + key));
  // The limit, unlike the switches, is not written at the start: the 10 below is a fallback for
  // the missing value.
  EXPECT_FALSE(defaults.hasStoredValueForKey("maxCountHBCILogFiles_" + key));
  EXPECT_EQ(hbci->maxCountOfHBCILogs(), 10u);
  EXPECT_EQ(hbci->maxHBCILogsKey(), "maxCountHBCILogFiles_" + key);

  KvCOFXCommunicator ofx(key, nullptr);
  EXPECT_TRUE(defaults.boolForKey("logOFXErrors_" + key));
  EXPECT_TRUE(defaults.hasStoredValueForKey("logOFXCommunication_" + key));
  ofx.setLogOFXCompleteCommunication(true);
  // A second instance with the same key sees the change, so the switch is stored at once. The HBCI
  // switch below stays off because each protocol has its own entry.
  EXPECT_TRUE(KvCOFXCommunicator(key, nullptr).logOFXCompleteCommunication());
  EXPECT_FALSE(KvCHBCICommunicator(key).logHBCICompleteCommunication());

  // Without a context key nothing is read or written and both switches stay off.
  KvCHBCICommunicator keyless{QString()};
  EXPECT_FALSE(keyless.logHBCIErrors());
  // Without a key there is no place to store the 3, so the limit still reads as 10.
  keyless.setMaxCountOfHBCILogs(3);
  EXPECT_EQ(keyless.maxCountOfHBCILogs(), 10u);
  EXPECT_TRUE(keyless.maxHBCILogsKey().isEmpty());
  EXPECT_TRUE(keyless.hbciErrorLogsFolderPath().isEmpty());
}

TEST_F(CommunicatorLogsTest, TheSwitchesDecideWhichOutcomeLeavesWhichLog) {
  struct Row {
    bool errors, complete;
    const char* outcome;
    const char* expected;  // "error", "communication" or ""
  };
  // A failure is governed by the error switch alone: with only complete logging on it leaves no
  // file, and with both on it goes to the error folder and not to both. Success and cancellation
  // depend on the complete switch.
  const Row rows[] = {
      {true, false, "finished", ""},
      {true, false, "failed", "error"},
      {true, false, "canceled", ""},
      {false, true, "finished", ""},
      {false, true, "failed", ""},
      {false, true, "canceled", "communication"},
      {true, true, "finished", "communication"},
      {true, true, "failed", "error"},
      {true, true, "canceled", "communication"},
  };
  // Every row uses a fresh ID, 101 to 109, so the target's count for it must be exactly one.
  quint64 id = 100;
  for (const Row& row : rows) {
    SCOPED_TRACE(QStringLiteral("errors %1 complete %2 %3")
                     .arg(row.errors)
                     .arg(row.complete)
                     .arg(row.outcome)
                     .toStdString());
    // Emptying both folders first means the file counts below belong to this row alone.
    QDir(errorFolder()).removeRecursively();
    QDir(communicationFolder()).removeRecursively();
    hbci->setLogHBCIErrors(row.errors);
    hbci->setLogHBCICompleteCommunication(row.complete);
    registered(++id);
    const QString outcome = QString::fromLatin1(row.outcome);
    if (outcome == "finished") {
      hbci->jobFinishedSuccessfullyWithResultLogJobID(nullptr, "the log", id);
    } else if (outcome == "failed") {
      hbci->jobEndedWithErrorLogResultJobID(
          KvHBCIError::errorWithTitleDescription("Refused", "by the bank"), "the log", nullptr, id);
    } else {
      hbci->jobWasCanceledWithJobIDCommunicationLog(id, "the log");
    }
    EXPECT_EQ(target->ends(id), 1);
    // Ending a job removes its entry, whichever of the three ways it ended.
    EXPECT_FALSE(hbci->isJobRegistered(id));
    const QStringList errorLogs = namesIn(errorFolder());
    const QStringList communicationLogs = namesIn(communicationFolder());
    const QString expected = QString::fromLatin1(row.expected);
    EXPECT_EQ(errorLogs.size(), expected == "error" ? 1 : 0);
    EXPECT_EQ(communicationLogs.size(), expected == "communication" ? 1 : 0);
    if (expected == "error") {
      EXPECT_TRUE(errorLogs.first().startsWith("KvHBCIErrorLog_"));
      const QString text = readText(QDir(errorFolder()).filePath(errorLogs.first()));
      // An error log holds the error's description, three line breaks and then the dialog. A
      // communication log holds the dialog alone.
      EXPECT_TRUE(text.endsWith("\n\n\nthe log")) << text.toStdString();
      EXPECT_TRUE(text.contains("Refused"));
    }
    if (expected == "communication") {
      EXPECT_TRUE(communicationLogs.first().startsWith("KvHBCICommunicationLog_"));
      EXPECT_EQ(readText(QDir(communicationFolder()).filePath(communicationLogs.first())),
                "the log");
      // Owner-only, like the rest of the package.
      struct stat info {};
      ASSERT_EQ(::stat(QFile::encodeName(communicationFolder()).constData(), &info), 0);
      // The mask drops the file type bits that stat returns along with the permissions.
      EXPECT_EQ(info.st_mode & 0777, 0700u);
      ASSERT_EQ(
          ::stat(QFile::encodeName(QDir(communicationFolder()).filePath(communicationLogs.first()))
                     .constData(),
                 &info),
          0);
      EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
  }
  // A job without entry forwards nothing but still leaves its log.
  hbci->jobWasCanceledWithJobIDCommunicationLog(999, "orphan");
  EXPECT_EQ(target->ends(999), 0);
  // The folder was not emptied after the last row, so it holds that row's canceled log and the new
  // one.
  EXPECT_EQ(namesIn(communicationFolder()).size(), 2);
}

// A dialog log holds account numbers, payees and amounts: a protected database keeps it encrypted
// with its banking file password, and it still reads back whole.
TEST_F(CommunicatorLogsTest, AProtectedDatabasesLogsAreEncryptedAndReadBack) {
  const QString password = QStringLiteral("resource-password");
  const QString dialog = QStringLiteral("HKCCS:3:1+DE02120300000000202051+Max Payee+1234,56");
  hbci->setLogHBCIErrors(true);
  // The provider refers to a local variable, while the communicator outlives the test body. It is
  // replaced further down, before that variable goes away.
  hbci->setFilePassword([&password] { return password; });
  registered(500);
  hbci->jobEndedWithErrorLogResultJobID(
      KvHBCIError::errorWithTitleDescription("Refused", "by the bank"), dialog, nullptr, 500);
  const QStringList logs = namesIn(errorFolder());
  ASSERT_EQ(logs.size(), 1);
  const QString path = QDir(errorFolder()).filePath(logs.first());
  QFile stored(path);
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  const QByteArray bytes = stored.readAll();
  // The account number is plain ASCII, so an unencrypted file would contain exactly these bytes.
  // The error text is checked as well, since it is stored in the same file.
  EXPECT_FALSE(bytes.contains("DE02120300000000202051"));
  EXPECT_FALSE(bytes.contains("Refused"));
  // Reading is static and needs just the path and the password, so a log can be opened without the
  // communicator that wrote it.
  const QString clear =
      QString::fromUtf8(KvCOnlineCommunicatorBase::logFileContents(path, password));
  EXPECT_TRUE(clear.endsWith("\n\n\n" + dialog)) << clear.toStdString();
  EXPECT_TRUE(clear.contains("Refused"));
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // A log written while the database had no password reads as it is.
  hbci->setFilePassword([] { return QString(); });
  // A null error sends the log to the communication folder. Complete logging is still off here, so
  // a direct save does not consult the switch: the job end methods do that.
  hbci->saveCommunicationLogLogErrorError("plain log", nullptr, nullptr);
  const QStringList plain = namesIn(communicationFolder());
  ASSERT_EQ(plain.size(), 1);
  // The password is passed although the file is plain, so a caller need not know which kind of log
  // it is opening.
  EXPECT_EQ(KvCOnlineCommunicatorBase::logFileContents(
                QDir(communicationFolder()).filePath(plain.first()), password),
            "plain log");
}

TEST_F(CommunicatorLogsTest, LogsOfOneMomentGetTheirOwnNamesAndTheStampHasFourFractionDigits) {
  const QDateTime moment(QDate(2024, 1, 2), QTime(3, 4, 5, 678));
  // Milliseconds give three digits, and 678 becomes 6780 to fill the fourth.
  EXPECT_EQ(KvCOnlineCommunicatorBase::timeStampFor(moment), "20240102_03_04_05_6780");
  // Saves in quick succession can fall on the same time stamp, and without distinct names a later
  // log would overwrite an earlier one.
  for (int i = 0; i < 5; ++i) hbci->saveCommunicationLogLogErrorError("log", nullptr, nullptr);
  EXPECT_EQ(namesIn(communicationFolder()).size(), 5);
}

TEST_F(CommunicatorLogsTest, BothFoldersAreListedTogetherNewestFirstAndPrunedTogether) {
  const QString e = errorFolder(), c = communicationFolder();
  // The files are written out of date order and within moments of each other, so the order
  // expected below has to come from the stamps in their names and not from file times.
  ASSERT_TRUE(writeText(e + "/KvHBCIErrorLog_20240102_10_00_00_0000.log"));
  ASSERT_TRUE(writeText(c + "/KvHBCICommunicationLog_20240101_10_00_00_0000.log"));
  ASSERT_TRUE(writeText(c + "/KvHBCICommunicationLog_20240103_10_00_00_0000.log"));
  ASSERT_TRUE(writeText(e + "/KvHBCIErrorLog_20231231_23_59_59_9990.log"));
  ASSERT_TRUE(writeText(c + "/notes.txt"));
  // The two folders alternate here, which a list built one folder after the other would not match.
  // The file without a stamp comes last.
  const QStringList expected{c + "/KvHBCICommunicationLog_20240103_10_00_00_0000.log",
                             e + "/KvHBCIErrorLog_20240102_10_00_00_0000.log",
                             c + "/KvHBCICommunicationLog_20240101_10_00_00_0000.log",
                             e + "/KvHBCIErrorLog_20231231_23_59_59_9990.log", c + "/notes.txt"};
  ASSERT_TRUE(hbci->hbciLogFiles());
  EXPECT_EQ(*hbci->hbciLogFiles(), expected);

  // Zero means no limit, so all five files remain.
  hbci->setMaxCountOfHBCILogs(0);
  EXPECT_EQ(hbci->hbciLogFiles()->size(), 5);
  hbci->setMaxCountOfHBCILogs(3);
  EXPECT_EQ(hbci->maxCountOfHBCILogs(), 3u);
  // The limit counts both folders together: the three newest stay, while the log from 2023 and the
  // unstamped file drop out.
  EXPECT_EQ(*hbci->hbciLogFiles(), expected.mid(0, 3));

  QDir(e).removeRecursively();
  QDir(c).removeRecursively();
  // Without any log the result is an empty optional, not an empty list, so callers must test it
  // before use.
  EXPECT_FALSE(hbci->hbciLogFiles());
}

TEST_F(CommunicatorLogsTest, OnlyRegularFilesInsideTheLogFoldersAreDeleted) {
  const QString c = communicationFolder();
  const QString inside = c + "/KvHBCICommunicationLog_20240101_10_00_00_0000.log";
  // The path starts inside the HBCI folder but resolves to a file beside it, so comparing the
  // unresolved text would not be enough.
  const QString store = dir.filePath("HBCI/../store.kvcryptdata");
  // This file does lie below the HBCI folder, but in neither of the two log folders, so it has to
  // stay.
  const QString sibling = dir.filePath("HBCI/HBCI Logs2/x");
  const QString outsideTarget = dir.filePath("precious");
  const QString link = c + "/link.log";
  ASSERT_TRUE(writeText(inside));
  ASSERT_TRUE(writeText(dir.filePath("store.kvcryptdata")));
  ASSERT_TRUE(writeText(sibling));
  ASSERT_TRUE(writeText(outsideTarget));
  ASSERT_TRUE(QFile::link(outsideTarget, link));
  struct Row {
    QString path;
    QString mustStay;  // empty: the path itself is gone afterwards
  };
  // The first path even begins with the log folder itself and then climbs two levels out of it.
  // The link lies inside the folder, but its target does not. The file elsewhere.log was never
  // created, so it checks that a missing file is no error.
  const Row rows[] = {
      {c + "/../../store.kvcryptdata", dir.filePath("store.kvcryptdata")},
      {store, dir.filePath("store.kvcryptdata")},
      {sibling, sibling},
      {link, outsideTarget},
      {dir.filePath("elsewhere.log"), QString()},
      {inside, QString()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path.toStdString());
    KvErrorPtr error;
    hbci->deleteLogFileAtPathError(row.path, &error);
    // A refused path reports no error, so a caller cannot tell a refusal from a deletion by the
    // error alone.
    EXPECT_FALSE(error);
    if (!row.mustStay.isEmpty()) {
      EXPECT_TRUE(QFileInfo::exists(row.mustStay));
    }
  }
  // This is the one row that must really delete, which shows that the method does not simply
  // refuse everything.
  EXPECT_FALSE(QFileInfo::exists(inside));
  // The link itself survives too: isSymLink looks at the link and not at the file it points to.
  EXPECT_TRUE(QFileInfo(link).isSymLink());
}

TEST_F(CommunicatorLogsTest, OFXLogsUseTheirOwnNamesAndFolders) {
  KvCOFXCommunicator ofx(key, nullptr);
  ofx.setOfxFolderURL(QUrl::fromLocalFile(dir.filePath("OFX")));
  EXPECT_EQ(ofx.ofxErrorLogsFolderPath(), dir.filePath("OFX/OFX Error Logs"));
  EXPECT_EQ(ofx.ofxCommunicationLogsFolderPath(), dir.filePath("OFX/OFX Logs"));
  ofx.saveCommunicationLogLogErrorError("log", nullptr, nullptr);
  // The error argument alone picks the folder: the same text goes to the communication logs with
  // null and to the error logs with an error.
  ofx.saveCommunicationLogLogErrorError("log", std::make_shared<KvOFXError>(KvOFXError::Error),
                                        nullptr);
  const QStringList error = namesIn(ofx.ofxErrorLogsFolderPath());
  const QStringList communication = namesIn(ofx.ofxCommunicationLogsFolderPath());
  ASSERT_EQ(error.size(), 1);
  ASSERT_EQ(communication.size(), 1);
  EXPECT_TRUE(error.first().startsWith("KvOFXErrorLog_"));
  EXPECT_TRUE(communication.first().startsWith("KvOFXCommunicationLog_"));
  EXPECT_EQ(ofx.ofxLogFiles()->size(), 2);
  // One log lies in each folder, so a limit of 1 leaves a single file across both, not one per
  // folder.
  ofx.setMaxCountOfOFXLogs(1);
  EXPECT_EQ(ofx.ofxLogFiles()->size(), 1);
  // The HBCI communicator shares the key and the parent directory but does not list the OFX logs.
  EXPECT_EQ(hbci->hbciLogFiles(), std::nullopt);
}

}  // namespace
