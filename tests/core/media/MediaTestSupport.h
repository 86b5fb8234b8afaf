/*
 * Sets up tests for attachments on a ledger entry, working on a real database in a temporary
 * directory. The factory puts the real attachments manager into the ledger, and the base fixture
 * opens the database through it, then creates one account and one entry that the helpers inspect.
 * A derived fixture repeats this and then sets a password, for tests that need resource passwords.
 */
#pragma once

#include "../transactions/LedgerTestSupport.h"

#include "KvCDMediaObject.h"
#include "KvCMediaObjectsManager.h"

#include "TestEnvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>

namespace mediatest {

using namespace ledgertest;

// The ledger's factory with the real attachments manager.
class MediaFactory : public KvCLedgerEntityManagerFactory {
 public:
  using KvCLedgerEntityManagerFactory::KvCLedgerEntityManagerFactory;
  std::unique_ptr<KvCMediaObjectsManagerInterface> newMediaObjectsManager(
      KvCTransactionsManager* transactions) override {
    return std::make_unique<KvCMediaObjectsManager>(transactions);
  }
};

class MediaFixture : public LedgerFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(sources.isValid());
    // The clock is pinned before the database opens, so setup already runs under it; the entry
    // dated 1 June lies 14 days before this 15 June.
    KvHelper::setCurrentDateProviderForTesting([] { return ledgertest::day(2026, 6, 15, 10); });
    services = std::make_shared<RecordingServices>();
    db = std::make_unique<KvCOpenDatabaseManager>(url(), std::make_shared<MediaFactory>(services));
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    ASSERT_NE(accounts, nullptr);
    tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    ASSERT_NE(tm, nullptr);
    tm->addTransactionsGuiController(&gui);
    // The cast yields null unless the factory supplied the concrete manager, so the check below
    // also proves that the override took effect.
    media = dynamic_cast<KvCMediaObjectsManager*>(tm->mediaObjectsManager());
    ASSERT_NE(media, nullptr);
    account = newAccount("A", "EUR");
    entry = tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 1), dec("-10"), account);
  }
  // The attachments added since `before`.
  QList<KvCDMediaObject*> added(const QList<KvCDMediaObject*>& before) const {
    // Compares pointers, not titles or files, so a second attachment with the same name still
    // counts as new.
    QList<KvCDMediaObject*> result;
    for (KvCDMediaObject* m : entry->media_objects())
      if (!before.contains(m)) result.append(m);
    return result;
  }
  QString source(const QString& name, const QByteArray& content = "content") {
    const QString path = QDir(sources.path()).filePath(name);
    // WriteOnly truncates, so reusing a name replaces the earlier content; the destructor flushes
    // and closes the file before the caller uses the path.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
  }
  QString stored(KvCDMediaObject* mediaObject) {
    return QDir(db->databaseMediaObjectFilesURL().toLocalFile()).filePath(mediaObject->file_name());
  }
  KvCDMediaObject* attachmentTitled(const QString& title) {
    for (KvCDMediaObject* m : entry->media_objects())
      if (m->title() == title) return m;
    return nullptr;
  }
  static bool driveUntil(const std::function<bool()>& condition, int ms = 60000) {
    // The condition is evaluated repeatedly and once more for the result, so it must tolerate
    // extra calls.
    kvtest::waitUntil([&] { return condition(); }, std::chrono::milliseconds(ms));
    return condition();
  }
  // An independent tool's answer (stdout), trimmed.
  static QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // A timeout after 30 seconds is recorded as a non-fatal failure, and whatever output has
    // arrived is still returned.
    EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
  }

  QTemporaryDir sources;
  KvCMediaObjectsManager* media = nullptr;
  KvCDAccount* account = nullptr;
  KvCDEntry* entry = nullptr;
};

class ProtectedMediaFixture : public MediaFixture {
 protected:
  void SetUp() override {
    MediaFixture::SetUp();
    // A password gives the database its key file with the resource passwords.
    KvErrorPtr error;
    ASSERT_TRUE(db->setNewPasswordWithOldPasswordError("secret", QString(), &error));
    db->waitForCryptAndSyncThread();
    ASSERT_FALSE(db->passwordForResourceType("MediaFiles").isEmpty());
  }
};

}  // namespace mediatest
