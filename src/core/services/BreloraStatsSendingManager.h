#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QObject;
class QThread;

// Moves finished statistics files to the configured statistics address. A pass packs the given
// files into one zip archive "<unique>.zip" in the statistics folder on a thread of its own
// ("zipStatsThread"), deletes the packed files, then uploads every archive of the folder
// (leftovers of earlier passes too), one POST to "<statistics address>/userstats.php?filename=
// <archive name>" each. An archive is deleted only when the reply body is exactly "OK". The end
// of every pass, successful or not, is reported through `passEnded`.
//
// The packing thread touches only files; everything else runs on the main thread. Destroying
// the manager abandons the pass (running uploads are dropped, the packing thread is waited for).
class BreloraStatsSendingManager {
 public:
  explicit BreloraStatsSendingManager(std::function<void()> passEnded);
  ~BreloraStatsSendingManager();
  BreloraStatsSendingManager(const BreloraStatsSendingManager&) = delete;
  BreloraStatsSendingManager& operator=(const BreloraStatsSendingManager&) = delete;

  // Starts a pass; false (nothing done) while sending, for an empty list or without a folder.
  bool startSendingFilesStatsFolderURL(const QStringList& files, const QString& folder);
  // Abandons a running pass: packing stops before its next file and leaves no archive; uploads
  // in flight run on. Nothing when idle.
  void stop();
  bool isSending() const { return m_isSending; }
  // Whether a packing thread (of this or an abandoned pass) still runs.
  bool isPacking() const;

  // The archives of `folder` ("*.zip", in listing order); empty without a folder.
  static QStringList archivePathsInFolder(const QString& folder);

  struct PackResult {
    QString archive;  // the archive made (gone again when cancelled or failed)
    int entries = 0;
    bool cancelled = false;
    bool failed = false;
  };
  // Packs `files` (the non-empty ones, in order, level 9, dated `when`) into a new archive in
  // `folder`. Checks `cancel` before each file; `beforeFile` (may be empty) runs there first.
  static PackResult packFiles(const QStringList& files, const QString& folder,
                              const QDateTime& when, const std::atomic<bool>& cancel,
                              const std::function<void(int)>& beforeFile = {});

  // Runs on the packing thread before each file (tests stop a pass in the middle with it).
  void setBeforeFileHookForTesting(std::function<void(int)> hook) {
    m_beforeFile = std::move(hook);
  }
  // How long an upload may take (20 s; tests shorten it).
  void setUploadTimeoutMs(int ms) { m_uploadTimeoutMs = ms; }

 private:
  struct Pass;
  void packingFinished(const std::shared_ptr<Pass>& pass, const PackResult& result);
  void uploadArchives();
  void uploadEnded();
  void endSendingPasses();

  std::function<void()> m_passEnded;
  std::function<void(int)> m_beforeFile;
  std::unique_ptr<QObject> m_context;      // parent of the requests, target of the thread's result
  std::shared_ptr<Pass> m_pass;            // the running pass; null when idle
  QList<std::shared_ptr<Pass>> m_packing;  // passes whose thread still runs
  QString m_folder;
  int m_uploadsInFlight = 0;
  int m_uploadTimeoutMs = 20000;
  bool m_isSending = false;
};
