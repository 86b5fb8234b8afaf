#pragma once

#include "../transactions/LedgerTestSupport.h"

#include "KvCOnlineManager.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>

class KavaroOFXController;

namespace onlinetest {

// The shipped online manager; its OFX communicator works through the controller the test sets
// (none: the OFX communicator has no controller).
class TestOnlineManager : public KvCOnlineManager {
 public:
  TestOnlineManager(KvCOpenDatabaseManager* manager, KavaroOFXController* const* controller)
      : KvCOnlineManager(manager), controller_(controller) {}

 protected:
  KavaroOFXController* ofxControllerForCommunicator() override { return *controller_; }

 private:
  KavaroOFXController* const* controller_;
};

class TestOnlineFactory : public KvCLedgerEntityManagerFactory {
 public:
  TestOnlineFactory(std::shared_ptr<KvCLedgerServicesInterface> services,
                    KavaroOFXController* const* ofxController)
      : KvCLedgerEntityManagerFactory(std::move(services)), ofxController_(ofxController) {}
  std::unique_ptr<KvCOnlineManagerInterface> newOnlineManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<TestOnlineManager>(manager, ofxController_);
  }

 private:
  KavaroOFXController* const* ofxController_;
};

// After a save: the store file of the database at `url` is no plain SQLite file, and no file
// of the database holds any of `texts` (in UTF-8 or UTF-16).
inline void expectNoReadableTextInDatabase(const QUrl& url, const QStringList& texts) {
  const QString store =
      KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(url).toLocalFile();
  QFile file(store);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << store.toStdString();
  EXPECT_GT(file.size(), 0);
  EXPECT_FALSE(file.read(16).startsWith("SQLite format 3")) << "the store is not encrypted";
  QDirIterator it(url.toLocalFile(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  int files = 0;
  while (it.hasNext()) {
    QFile one(it.next());
    ASSERT_TRUE(one.open(QIODevice::ReadOnly));
    const QByteArray bytes = one.readAll();
    ++files;
    for (const QString& text : texts) {
      EXPECT_FALSE(bytes.contains(text.toUtf8())) << one.fileName().toStdString();
      const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
      EXPECT_FALSE(bytes.contains(utf16)) << one.fileName().toStdString();
    }
  }
  EXPECT_GT(files, 0);
}

// Protects the open database at `db` with `password`, as a user's database is.
inline void protectWithPassword(KvCOpenDatabaseManager* db, const QString& password) {
  KvErrorPtr error;
  ASSERT_TRUE(db->setNewPasswordWithOldPasswordError(password, QString(), &error))
      << (error ? error->description().toStdString() : std::string());
  db->waitForCryptAndSyncThread();
  ASSERT_TRUE(db->isPasswordProtected());
}

// A user's database for the end-to-end tests of the online import: made in a temporary folder,
// protected by a password as a user's database is (one without is a plain SQLite file), with the
// ledger's managers and the shipped online manager; today pinned.
class OnlineTestDatabase : public ledgertest::LedgerFixture {
 protected:
  static QString password() { return QStringLiteral("Ledger pass 42!"); }

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    KvHelper::setCurrentDateProviderForTesting([] { return ledgertest::day(2026, 6, 15, 10); });
    services = std::make_shared<ledgertest::RecordingServices>();
    factory = std::make_shared<TestOnlineFactory>(services, &ofxController);
    db = std::make_unique<KvCOpenDatabaseManager>(url(), factory);
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
    ASSERT_NO_FATAL_FAILURE(protectWithPassword(db.get(), password()));
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    ASSERT_NE(accounts, nullptr);
    tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    online = dynamic_cast<KvCOnlineManager*>(db->onlineManager());
    ASSERT_NE(online, nullptr);
    accountsAtStart = all<KvCDAccount>(QStringLiteral("Account")).size();
  }
  void TearDown() override {
    if (db) {
      db->waitForCryptAndSyncThread();
      db->closeDatabase();
      db.reset();
    }
    online = nullptr;
    accounts = nullptr;
    tm = nullptr;
    KvHelper::setCurrentDateProviderForTesting({});
  }

  void expectNoReadableText(const QStringList& texts) const {
    expectNoReadableTextInDatabase(url(), texts);
  }

  std::shared_ptr<TestOnlineFactory> factory;
  // The OFX communicator's controller (set before the communicator is first used).
  KavaroOFXController* ofxController = nullptr;
  KvCOnlineManager* online = nullptr;
  qsizetype accountsAtStart = 0;
};

}  // namespace onlinetest
