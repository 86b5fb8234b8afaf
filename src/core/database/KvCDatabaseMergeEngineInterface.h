#pragma once

#include "KvError.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <optional>

class KvDatabaseMergeDelegateProtocol;

// What the database manager and the synchronisation need of one merge of database B into a copy
// of database A (the engine itself is built later and installed through the entity-manager
// factory). One engine serves one merge. The answer methods take the reply to the question the
// engine asked last; every question is answered exactly once, also when there is nothing to give.
//
// Main thread only, except `isMergeInProgress` and `cancelMerge` (any thread).
class KvCDatabaseMergeEngineInterface {
 public:
  virtual ~KvCDatabaseMergeEngineInterface() = default;

  virtual QUrl databaseAURL() const = 0;
  virtual QUrl databaseBURL() const = 0;
  // Not owned; it must outlive the merge (it hears exactly one of failed, cancelled, finished).
  virtual void setMergeDelegate(KvDatabaseMergeDelegateProtocol* delegate) = 0;
  virtual KvDatabaseMergeDelegateProtocol* mergeDelegate() const = 0;
  // Ignored while the merge runs.
  virtual void setIgnoreMergeOfResourceFilesFromDatabase_A_To_B(bool ignore) = 0;
  virtual bool ignoreMergeOfResourceFilesFromDatabase_A_To_B() const = 0;
  // A copy is kept; ignored while the merge runs. Null: never synchronised.
  virtual void setLastSyncDateBetweenDatabases(const QDateTime& date) = 0;
  virtual QDateTime lastSyncDateBetweenDatabases() const = 0;
  virtual void setExtraDevicesInformation(const std::optional<QVariantMap>& info) = 0;
  virtual std::optional<QVariantMap> extraDevicesInformation() const = 0;
  // Scratch space of the delegate for this merge; the engine never reads it.
  virtual QVariantMap& delegateCacheDict() = 0;

  virtual bool isMergeInProgress() const = 0;
  // True when the merge thread started; false with the reason in `error` otherwise.
  virtual bool startMergeWithError(KvErrorPtr* error) = 0;
  virtual void cancelMerge() = 0;

  // Answers (main thread). A null text or URL, or no list, means "nothing".
  virtual void questionFinishedWithAnswer(quint64 answer) = 0;
  virtual void fileURLAnswer(const QUrl& url) = 0;
  virtual void fileNamesArrayForContentsOfFolderAnswer(const std::optional<QStringList>& names) = 0;
  virtual void databasePasswordAnswer(const QString& password) = 0;
  // The database whose password the open password question asks for (main thread, while the
  // question is open); null when none is open.
  virtual QUrl databaseURLOfPasswordQuestion() const { return QUrl(); }
  // Called by the delegate from its end report once the merged store left the merge folder (or
  // the merge ended without one), before it counts the merge as ended: nothing in the merge
  // folder belongs to this merge any more, so the engine lets go of what marks it as running.
  virtual void releaseWorkingCopy() {}
};
