#pragma once

#include "KvCDatabaseMergeEngineInterface.h"
#include "KvDatabaseMergeGuiCtrlProtocol.h"

#include <memory>

class KvCWiFiSyncManager;

// Joins the merge window of the initiating device and a merge that may run on the other device.
// As merge GUI (merge server that is the responding device) it sends what the merge shows to the
// peer; as merge manager of the local window (initiating device) it shows what arrives and sends
// the answers and the cancellation back. Which of the two it is follows the sync manager's role,
// merge-server flag and sync type at the moment of each call. Main thread only; the sync manager
// is not owned.
class KvCWLANMergeBridgeObject : public KvDatabaseMergeGuiCtrlProtocol,
                                 public KvCDatabaseMergeEngineInterface {
 public:
  KvCWLANMergeBridgeObject() = default;

  std::shared_ptr<KvCWiFiSyncManager> currentSyncManager() const { return m_syncManager.lock(); }
  void setCurrentSyncManager(const std::weak_ptr<KvCWiFiSyncManager>& manager) {
    m_syncManager = manager;
  }
  KvCDatabaseMergeEngineInterface* currentMergeManager() const { return m_mergeManager; }

  // ---- Merge GUI.
  void showMergeGuiWithMergeManager(KvCDatabaseMergeEngineInterface* manager) override;
  void setMergeManagerReferenceToNil() override { m_mergeManager = nullptr; }
  void closeMergeGuiAndFinish() override;
  void updateProgress(float progress) override;
  void updateProgressInfo(const QString& text) override;
  void showQuestionToUser(const std::shared_ptr<const KvCMergeConflictQuest>& question) override;

  // ---- Merge manager of the local window (the engine-only calls do nothing).
  QUrl databaseAURL() const override;
  QUrl databaseBURL() const override;
  std::optional<QVariantMap> extraDevicesInformation() const override;
  void questionFinishedWithAnswer(quint64 answer) override;
  void cancelMerge() override;
  void setMergeDelegate(KvDatabaseMergeDelegateProtocol*) override {}
  KvDatabaseMergeDelegateProtocol* mergeDelegate() const override { return nullptr; }
  void setIgnoreMergeOfResourceFilesFromDatabase_A_To_B(bool) override {}
  bool ignoreMergeOfResourceFilesFromDatabase_A_To_B() const override { return false; }
  void setLastSyncDateBetweenDatabases(const QDateTime&) override {}
  QDateTime lastSyncDateBetweenDatabases() const override;
  void setExtraDevicesInformation(const std::optional<QVariantMap>&) override {}
  QVariantMap& delegateCacheDict() override { return m_unusedCache; }
  bool isMergeInProgress() const override { return false; }
  bool startMergeWithError(KvErrorPtr*) override { return false; }
  void fileURLAnswer(const QUrl&) override {}
  void fileNamesArrayForContentsOfFolderAnswer(const std::optional<QStringList>&) override {}
  void databasePasswordAnswer(const QString&) override {}

  // The column an operation acts by.
  enum class Column { None, Relay, Window, Initial };
  Column column() const;

 private:
  std::weak_ptr<KvCWiFiSyncManager> m_syncManager;
  KvCDatabaseMergeEngineInterface* m_mergeManager = nullptr;
  QVariantMap m_unusedCache;
};
