#pragma once

#include "TestEnvironment.h"
#include "../database/DatabaseManagerTestSupport.h"
#include "KvCDUser.h"
#include "KvCDatabaseMergeManager.h"
#include "KvCEntityManagerFactory.h"
#include "KvCMergeConflictQuest.h"
#include "KvDatabaseMergeGuiCtrlProtocol.h"
#include "KvCOpenDatabaseManager.h"
#include "Localization.h"
#include "UserDefaults.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDirIterator>
#include <QtCore/QTimeZone>
#include <QtCore/QTimer>

#include <deque>

namespace mergetest {

using kvtest::packageDigest;

// Makes the real merge engine, without the pause after the sync logs.
class MergeFactory : public KvCEntityManagerFactory {
 public:
  std::shared_ptr<KvCDatabaseMergeEngineInterface> newDatabaseMergeManager(const QUrl& a,
                                                                           const QUrl& b) override {
    auto engine = KvCDatabaseMergeManager::create(a, b);
    engine->setSyncLogsPauseMilliseconds(0);
    if (symbolRenderer) engine->setSymbolRenderer(symbolRenderer);
    if (lastSync) engine->setLastSyncDateBetweenDatabases(*lastSync);
    if (searchFailure) engine->setSearchFetchFailureForTesting(searchFailure);
    engines.push_back(engine);
    return engine;
  }
  bool deleteOldDeleteSyncLogsWithErrorManagedObjectContext(
      KvErrorPtr* error, kvp::ManagedObjectContext* context) override {
    return KvCDatabaseMergeManager::deleteOldDeleteSyncLogsWithErrorManagedObjectContext(error,
                                                                                         context);
  }
  std::vector<std::weak_ptr<KvCDatabaseMergeManager>> engines;
  KvCDatabaseMergeManager::SymbolRenderer symbolRenderer;
  // A last synchronisation for the next merges (local merges have none), so that the winner
  // rule decides.
  std::optional<QDateTime> lastSync;
  KvCDatabaseMergeManager::FetchFailureHook searchFailure;
};

// What the merge windows of a test were shown and how they answer: each question from a table,
// later through the event loop; an unexpected question fails the test and cancels.
struct MergeScript {
  std::deque<quint64> answers;
  // When set, answers every question the table does not (the table goes first).
  std::function<quint64(const KvCMergeConflictQuest&)> policy;
  // Same-object questions answered "the same" without a policy.
  QList<std::shared_ptr<const KvCMergeConflictQuest>> sameObjectQuestions;
  QList<std::shared_ptr<const KvCMergeConflictQuest>> questions;
  QStringList progressTexts;
  int shown = 0;
  int closed = 0;
};

// One merge window (a new one per merge, as the application makes them).
class ScriptedMergeGui : public KvDatabaseMergeGuiCtrlProtocol {
 public:
  explicit ScriptedMergeGui(std::shared_ptr<MergeScript> script) : script_(std::move(script)) {}
  KvCDatabaseMergeEngineInterface* manager = nullptr;

  void showMergeGuiWithMergeManager(KvCDatabaseMergeEngineInterface* m) override {
    manager = m;
    ++script_->shown;
  }
  void setMergeManagerReferenceToNil() override { manager = nullptr; }
  void closeMergeGuiAndFinish() override { ++script_->closed; }
  void updateProgress(float) override {}
  void updateProgressInfo(const QString& text) override { script_->progressTexts << text; }
  void showQuestionToUser(const std::shared_ptr<const KvCMergeConflictQuest>& question) override {
    script_->questions << question;
    quint64 answer = 0;
    if (script_->policy) {
      answer = script_->policy(*question);
    } else if (question->isSameObjectQuestion()) {
      // Two databases of different families meet their standard categories by name: the same.
      // Kept apart from the questions a test answers from its table.
      script_->questions.removeLast();
      script_->sameObjectQuestions << question;
      answer = 6;
    } else if (script_->answers.empty()) {
      ADD_FAILURE() << "unexpected merge question: " << question->question().toStdString();
    } else {
      answer = script_->answers.front();
      script_->answers.pop_front();
    }
    KvCDatabaseMergeEngineInterface* target = manager;
    QTimer::singleShot(0, [target, answer] {
      if (target) target->questionFinishedWithAnswer(answer);
    });
  }

 private:
  std::shared_ptr<MergeScript> script_;
};

// The main GUI of the merge tests: the scripted merge window and scripted password answers
// (none: the user cancels), each given later through the event loop.
class MergeMainGui : public dbtest::RecordingMainGui {
 public:
  std::shared_ptr<MergeScript> mergeGui = std::make_shared<MergeScript>();
  std::deque<std::optional<QString>> passwords;
  QStringList passwordQuestions;

  bool withMergeWindow = true;
  std::shared_ptr<KvDatabaseMergeGuiCtrlProtocol> createNewMergeDatabaseGuiCtrl() override {
    if (!withMergeWindow) return nullptr;
    return std::make_shared<ScriptedMergeGui>(mergeGui);
  }
  bool askGUIForDatabasePassword(const QString& question, KvErrorPtr*, const PasswordResult& result,
                                 const PasswordCancel& cancel, const QVariant& userInfo) override {
    passwordQuestions << question;
    std::optional<QString> answer;
    if (passwords.empty())
      ADD_FAILURE() << "unexpected password question: " << question.toStdString();
    else {
      answer = passwords.front();
      passwords.pop_front();
    }
    QTimer::singleShot(0, [answer, result, cancel, userInfo] {
      if (answer)
        result(*answer, userInfo);
      else
        cancel(userInfo);
    });
    return true;
  }
};

// Copies a package folder byte for byte.
inline void copyPackage(const QString& from, const QString& to) {
  QDir().mkpath(to);
  for (const QFileInfo& entry :
       QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
    const QString target = QDir(to).filePath(entry.fileName());
    if (entry.isDir())
      copyPackage(entry.absoluteFilePath(), target);
    else
      ASSERT_TRUE(QFile::copy(entry.absoluteFilePath(), target));
  }
}

// The merge folder holds no result store.
inline bool mergeFolderHoldsNoStore() {
  QDirIterator it(KvCMainAppManager::mergeFolderURL().toLocalFile(), {"*.kvcryptdata"}, QDir::Files,
                  QDirIterator::Subdirectories);
  return !it.hasNext();
}

// The lock files of working copies in the merge folder.
inline QStringList mergeFolderLocks() {
  return QDir(KvCMainAppManager::mergeFolderURL().toLocalFile())
      .entryList({QStringLiteral("*.lock")}, QDir::Files | QDir::Hidden);
}

// Real packages made by the database manager, the real engine, the scripted GUI.
class LocalMergeTest : public testing::Test {
 protected:
  void SetUp() override {
    QDir(KvCMainAppManager::basisFolderURL().toLocalFile()).removeRecursively();
    kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
    for (const QString& key :
         {KvCDatabaseManager::kLastOpenDatabaseIDKey, KvCDatabaseManager::kOpenLastDatabaseKey,
          KvCDatabaseManager::kCloseManagerAfterOpenKey})
      defaults.removeObjectForKey(key);
    factory = std::make_shared<MergeFactory>();
    main = KvCMainAppManager::initWithMainGuiCtrl(&gui, factory);
    ASSERT_TRUE(main);
    manager = main->theDatabaseManager();
    kvtest::waitUntil([&] { return gui.databaseWindow->shown > 0; });
  }
  void TearDown() override {
    EXPECT_TRUE(kvtest::waitUntil([&] { return manager->countOfRunningMerges() == 0; }));
    EXPECT_TRUE(kvtest::waitUntil([&] {
      for (const auto& engine : factory->engines)
        if (!engine.expired()) return false;
      return true;
    })) << "a merge engine outlived its merge";
    manager->closeAllOpenDatabases();
    main.reset();
  }

  // A database with `password` (none when empty); `edit` changes its user record; closed again.
  QUrl makeDatabase(const QString& name, const QString& password = QString(),
                    const std::function<void(KvCDUser*)>& edit = nullptr) {
    const QUrl url = manager->createNewDatabaseWithName(name);
    EXPECT_FALSE(url.isEmpty());
    EXPECT_TRUE(manager->openDatabaseAtURLWithPassword(url, QString()));
    KvCOpenDatabaseManager* handle = manager->openDatabaseManagerForURL(url);
    if (edit) {
      edit(dynamic_cast<KvCDUser*>(handle->currentUser()));
      EXPECT_TRUE(handle->saveChanges(nullptr));
      handle->waitForCryptAndSyncThread();
    }
    if (!password.isEmpty()) {
      EXPECT_TRUE(handle->setNewPasswordWithOldPasswordError(password, QString(), nullptr));
    }
    handle->waitForCryptAndSyncThread();
    manager->closeDatabaseAtURL(url);
    return url;
  }

  QList<QUrl> listed() { return manager->availableDatabases(); }

  // Runs a merge to its end; the new package (empty when none was made). Whichever way it ends,
  // the merge folder holds no lock of it by the time the merge no longer counts as running (the
  // locks of other processes' merges stay).
  QUrl merge(const QUrl& a, const QUrl& b) {
    const QList<QUrl> before = listed();
    const QStringList othersLocks = mergeFolderLocks();
    KvErrorPtr error;
    EXPECT_TRUE(manager->mergeDatabaseAWithDatabaseBError(a, b, &error))
        << (error ? error->description().toStdString() : "");
    QStringList locksAtTheEnd;
    EXPECT_TRUE(kvtest::waitUntil(
        [&] {
          if (manager->countOfRunningMerges() != 0) return false;
          for (const QString& lock : mergeFolderLocks())
            if (!othersLocks.contains(lock)) locksAtTheEnd << lock;
          return true;
        },
        std::chrono::seconds(60)));
    EXPECT_EQ(locksAtTheEnd, QStringList()) << "a lock outlived its merge";
    for (const QUrl& url : listed())
      if (!before.contains(url)) return url;
    return QUrl();
  }

  QString readableName(const QUrl& url) {
    return manager->presentationNameFromDatabaseFileName(
        QFileInfo(url.toLocalFile()).completeBaseName());
  }

  // Opens `url`, hands its user record to `check`, closes it.
  void withUser(const QUrl& url, const QString& password,
                const std::function<void(KvCDUser*)>& check) {
    ASSERT_TRUE(manager->openDatabaseAtURLWithPassword(url, password));
    check(dynamic_cast<KvCDUser*>(manager->openDatabaseManagerForURL(url)->currentUser()));
    manager->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(url, false, false);
  }

  MergeMainGui gui;
  std::shared_ptr<MergeFactory> factory;
  std::unique_ptr<KvCMainAppManager> main;
  KvCDatabaseManager* manager = nullptr;
};

}  // namespace mergetest
