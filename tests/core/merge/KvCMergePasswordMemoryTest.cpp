// After a merge of two password-protected databases ends, neither password stands anywhere in
// the process's memory: not in the engine, its answers or its stores, nor in freed blocks.
#include "MergeTestSupport.h"

#include "../database/PasswordMemoryScan.h"

using namespace mergetest;
using passwordscan::MaskedPassword;
using passwordscan::placesOf;

namespace {

// Answers the password questions as a user would, B's first (the merge opens B first), then
// A's; the text handed over is wiped at once. Key files come from the database manager.
class PasswordDelegate : public KvDatabaseMergeDelegateProtocol {
 public:
  PasswordDelegate(KvCDatabaseManager* real, const MaskedPassword& passwordA,
                   const MaskedPassword& passwordB)
      : real_(real), passwordA_(passwordA), passwordB_(passwordB) {}
  QStringList ends;
  int asked = 0;
  void mergeFailedWithErrorForMergeManager(const KvErrorPtr& error, Engine*) override {
    ends << "failed:" + (error ? error->description() : QString());
  }
  void mergeCanceledforMergeManager(Engine*) override { ends << "cancelled"; }
  void mergeFinishedSucessfullyWithMergedStoreFileURLForMergeManager(const QUrl& url,
                                                                     Engine*) override {
    ends << "finished";
    QFile::remove(url.toLocalFile());
  }
  void passwordForDatabaseNameForMergeManager(const QString&, Engine* manager) override {
    QString text = (asked++ == 0 ? passwordB_ : passwordA_).text();
    manager->databasePasswordAnswer(text);
    kvp::SecureBuffer::wipe(text);
  }
  void localURLOfKeyFileForDatabaseURLForMergeManager(const QUrl& url, Engine* manager) override {
    real_->localURLOfKeyFileForDatabaseURLForMergeManager(url, manager);
  }
  void saveFinalLocalKeyFileAtURLForDatabaseURLForMergeManager(const QUrl& file, const QUrl&,
                                                               Engine*) override {
    savedKeyFiles << file.fileName();
    QFile::remove(file.toLocalFile());
  }
  QStringList savedKeyFiles;

 private:
  KvCDatabaseManager* real_;
  const MaskedPassword& passwordA_;
  const MaskedPassword& passwordB_;
};

class MergePasswordMemoryTest : public LocalMergeTest {
 protected:
  // A new database protected with `password`, closed again; the test's copy is wiped.
  QUrl protectedDatabase(const QString& name, const MaskedPassword& password) {
    const QUrl url = manager->createNewDatabaseWithName(name);
    EXPECT_TRUE(manager->openDatabaseAtURLWithPassword(url, QString()));
    KvCOpenDatabaseManager* handle = manager->openDatabaseManagerForURL(url);
    QString text = password.text();
    EXPECT_TRUE(handle->setNewPasswordWithOldPasswordError(text, QString(), nullptr));
    kvp::SecureBuffer::wipe(text);
    EXPECT_TRUE(handle->saveChanges(nullptr));
    handle->waitForCryptAndSyncThread();
    manager->closeDatabaseAtURL(url);
    return url;
  }
};

TEST_F(MergePasswordMemoryTest, NeitherPasswordStaysAfterAMergeOfTwoProtectedDatabases) {
  const MaskedPassword passwordA;
  const MaskedPassword passwordB;
  const QUrl a = protectedDatabase("PA", passwordA);
  const QUrl b = protectedDatabase("PB", passwordB);
  // Before the merge nothing of either is left by the making of the databases.
  ASSERT_EQ(placesOf(passwordA), QStringList());
  ASSERT_EQ(placesOf(passwordB), QStringList());

  PasswordDelegate delegate(manager, passwordA, passwordB);
  auto engine = KvCDatabaseMergeManager::create(a, b);
  engine->setSyncLogsPauseMilliseconds(0);
  engine->setMergeDelegate(&delegate);
  std::weak_ptr<KvCDatabaseMergeManager> weak = engine;
  ASSERT_TRUE(engine->startMergeWithError(nullptr));
  // The engine stays alive after its merge, as the database manager keeps it until it lets go:
  // what it still holds is scanned too.
  ASSERT_TRUE(
      kvtest::waitUntil([&] { return !engine->isMergeInProgress(); }, std::chrono::seconds(60)));
  ASSERT_EQ(delegate.ends, QStringList{"finished"});
  EXPECT_EQ(delegate.asked, 2) << "each password asked for once";
  EXPECT_EQ(delegate.savedKeyFiles.size(), 2) << "both key files written with the kept keys";
  for (const MaskedPassword* password : {&passwordA, &passwordB}) {
    const QStringList places = placesOf(*password);
    EXPECT_TRUE(places.isEmpty()) << (password == &passwordA ? "A: " : "B: ")
                                  << places.join(QLatin1Char('\n')).toStdString();
  }
  engine.reset();
  ASSERT_TRUE(kvtest::waitUntil([&] { return weak.expired(); }, std::chrono::seconds(60)));
}

}  // namespace
