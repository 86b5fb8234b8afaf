#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "KvCDatabaseMergeEngineInterface.h"
#include "KvCMergeConflictQuest.h"
#include "KvDatabaseMergeGuiCtrlProtocol.h"
#include "TestEnvironment.h"

namespace mergeguitest {

// Stands as merge manager the way the engine does: on a thread of its own it shows the window
// (waiting until that returns), sends each question to the main thread and waits on a condition
// for its answer, sends progress without waiting, and at the end clears the window's reference
// and closes it one second later. Answers without an open question are counted, not taken.
class ScriptedMergeManager : public KvCDatabaseMergeEngineInterface {
 public:
  ScriptedMergeManager(std::shared_ptr<KvDatabaseMergeGuiCtrlProtocol> gui,
                       QList<std::shared_ptr<const KvCMergeConflictQuest>> questions)
      : gui_(std::move(gui)), questions_(std::move(questions)) {}
  ~ScriptedMergeManager() override {
    finishWaiting();
    // The thread's last steps run on the main thread: keep it turning while waiting.
    if (thread_)
      while (!thread_->wait(10)) QCoreApplication::processEvents();
  }

  void start() {
    thread_.reset(QThread::create([this] { run(); }));
    thread_->start();
  }
  bool isFinished() const { return finished_; }
  bool waitFinished() {
    return kvtest::waitUntil([this] { return finished_.load(); });
  }
  // Whether the thread waits for an answer now.
  bool isWaiting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_;
  }
  bool waitForQuestion(int index) {
    return kvtest::waitUntil([&] { return asked_.load() > index && isWaiting(); });
  }
  QList<quint64> answers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return answers_;
  }
  int droppedAnswers() const { return dropped_; }
  int cancels() const { return cancels_; }
  // Progress values sent between the questions.
  void setProgressSteps(int steps) { progressSteps_ = steps; }
  // Extra information of a WLAN-like merge.
  void setExtra(const std::optional<QVariantMap>& extra) { extra_ = extra; }
  void setURLs(const QUrl& a, const QUrl& b) {
    urlA_ = a;
    urlB_ = b;
  }
  // A second show call in the middle of the script (the bridge refreshing the names).
  void setShowTwice(bool on) { showTwice_ = on; }
  // Lets the thread end without an answer (test teardown).
  void finishWaiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    abandon_ = true;
    condition_.notify_all();
  }

  // ---- KvCDatabaseMergeEngineInterface.
  QUrl databaseAURL() const override { return urlA_; }
  QUrl databaseBURL() const override { return urlB_; }
  void setMergeDelegate(KvDatabaseMergeDelegateProtocol*) override {}
  KvDatabaseMergeDelegateProtocol* mergeDelegate() const override { return nullptr; }
  void setIgnoreMergeOfResourceFilesFromDatabase_A_To_B(bool) override {}
  bool ignoreMergeOfResourceFilesFromDatabase_A_To_B() const override { return false; }
  void setLastSyncDateBetweenDatabases(const QDateTime&) override {}
  QDateTime lastSyncDateBetweenDatabases() const override { return {}; }
  void setExtraDevicesInformation(const std::optional<QVariantMap>& info) override {
    extra_ = info;
  }
  std::optional<QVariantMap> extraDevicesInformation() const override { return extra_; }
  QVariantMap& delegateCacheDict() override { return cache_; }
  bool isMergeInProgress() const override { return thread_ && !finished_; }
  bool startMergeWithError(KvErrorPtr*) override {
    start();
    return true;
  }
  void cancelMerge() override {
    ++cancels_;
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
  }
  void questionFinishedWithAnswer(quint64 answer) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!pending_ || stored_) {
      ++dropped_;
      return;
    }
    answer_ = answer;
    stored_ = true;
    condition_.notify_all();
  }
  void fileURLAnswer(const QUrl&) override {}
  void fileNamesArrayForContentsOfFolderAnswer(const std::optional<QStringList>&) override {}
  void databasePasswordAnswer(const QString&) override {}

 private:
  void onMain(std::function<void()> work, bool wait) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work),
                              wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
  }

  void run() {
    auto gui = gui_;
    onMain([this, gui] { gui->showMergeGuiWithMergeManager(this); }, true);
    for (qsizetype i = 0; i < questions_.size(); ++i) {
      for (int step = 0; step < progressSteps_; ++step) {
        const float value =
            float(i * progressSteps_ + step) / float(questions_.size() * progressSteps_);
        onMain([gui, value] { gui->updateProgress(value); }, false);
        onMain([gui, step] { gui->updateProgressInfo(QStringLiteral("Step %1").arg(step)); },
               false);
      }
      if (showTwice_ && i == 1)
        onMain([this, gui] { gui->showMergeGuiWithMergeManager(this); }, true);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (cancelled_) break;
        pending_ = true;
        stored_ = false;
      }
      const auto question = questions_.at(i);
      onMain([gui, question] { gui->showQuestionToUser(question); }, false);
      ++asked_;
      std::unique_lock<std::mutex> lock(mutex_);
      condition_.wait(lock, [this] { return stored_ || abandon_; });
      pending_ = false;
      if (!stored_) break;
      answers_ << answer_;
      if (answer_ == 0) break;
    }
    onMain(
        [gui] {
          gui->setMergeManagerReferenceToNil();
          QTimer::singleShot(1000, QCoreApplication::instance(),
                             [gui] { gui->closeMergeGuiAndFinish(); });
        },
        true);
    finished_ = true;
  }

  std::shared_ptr<KvDatabaseMergeGuiCtrlProtocol> gui_;
  QList<std::shared_ptr<const KvCMergeConflictQuest>> questions_;
  std::unique_ptr<QThread> thread_;
  mutable std::mutex mutex_;
  std::condition_variable condition_;
  bool pending_ = false;
  bool stored_ = false;
  bool abandon_ = false;
  bool cancelled_ = false;
  quint64 answer_ = 0;
  QList<quint64> answers_;
  std::atomic<int> asked_{0};
  std::atomic<int> dropped_{0};
  std::atomic<int> cancels_{0};
  std::atomic<bool> finished_{false};
  int progressSteps_ = 0;
  bool showTwice_ = false;
  std::optional<QVariantMap> extra_;
  QUrl urlA_, urlB_;
  QVariantMap cache_;
};

}  // namespace mergeguitest
