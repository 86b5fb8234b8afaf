#pragma once

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <memory>

class KvCDatabaseMergeEngineInterface;
class KvCMergeConflictQuest;

// The window (or the bridge to a peer device) that shows a merge: progress, progress texts and
// the questions. A question arrives as a self-contained snapshot (texts, value dictionaries,
// images) that never refers to the merge's objects; the controller answers each shown question
// exactly once with questionFinishedWithAnswer (0 when the user cancels). Main thread only.
class KvDatabaseMergeGuiCtrlProtocol {
 public:
  virtual ~KvDatabaseMergeGuiCtrlProtocol() = default;

  // The caller waits until it returns; the engine is held without ownership until
  // setMergeManagerReferenceToNil.
  virtual void showMergeGuiWithMergeManager(KvCDatabaseMergeEngineInterface* manager) = 0;
  virtual void setMergeManagerReferenceToNil() = 0;
  virtual void closeMergeGuiAndFinish() = 0;
  virtual void updateProgress(float progress) = 0;
  virtual void updateProgressInfo(const QString& text) = 0;
  virtual void showQuestionToUser(const std::shared_ptr<const KvCMergeConflictQuest>& question) = 0;
  // Initial-sync mode of a window (one database shown); windows without it ignore the call.
  virtual void setShowsInitialSync(const QVariant& value) { (void)value; }
};
