// The shared primitives of the kinds: fetching, deleted IDs, the winner rule, the questions and
// the hand-over of answers between the merge thread and the main thread.

#include "KvCDatabaseMergeManager.h"

#include "FetchRequest.h"
#include "KvCMergeConflictQuest.h"
#include "KvDatabaseMergeGuiCtrlProtocol.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "Predicate.h"

#include <QtCore/QDebug>

// Supplies what the merges of the single kinds build on: fetching objects, collecting the sync IDs
// logged as deleted, picking a winner from two change dates, and asking the user. A question goes
// through askAndWait, which clears the answer slot, posts the request through runOnMainThread and
// blocks until guiAnswerFromAndOnMainThread fills the slot. The fields of the slot are shared by
// both threads and are touched here under m_answerMutex. The methods for URLs, file names and
// passwords wrap their value in a map and hand it to that same slot.
std::optional<QList<kvp::ManagedObject*>>
KvCDatabaseMergeManager::allObjectsOfEntityNamedOfMocWithError(const QString& entityName,
                                                               kvp::ManagedObjectContext* context,
                                                               KvErrorPtr* error) {
  // A missing context gives nullopt without filling error, whereas a failed fetch chains the
  // store's error, so a caller must test the result and not the error.
  if (!context) return std::nullopt;
  kvp::FetchRequest request;
  request.setEntityName(entityName);
  kvp::StoreError fetchError;
  auto result = context->executeFetchRequest(request, &fetchError);
  if (!result) KvError::chainError(error, KvError::errorWithNSError(fetchError));
  return result;
}

// Reads the delete log of A alone, filtered by object_kind. An empty set means that nothing was
// deleted, nullopt that the log could not be read; callers stop their phase on nullopt.
std::optional<QSet<QString>> KvCDatabaseMergeManager::deletedSyncIDsForKindWithError(
    const QString& kind, KvErrorPtr* error) {
  if (!m_mocA) return std::nullopt;
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("SyncDeleteLog"));
  request.setPredicate(kvp::Predicate::format(QStringLiteral("object_kind == %@"), kind));
  kvp::StoreError fetchError;
  const auto logs = m_mocA->executeFetchRequest(request, &fetchError);
  if (!logs) {
    KvError::chainError(error, KvError::errorWithNSError(fetchError));
    return std::nullopt;
  }
  QSet<QString> ids;
  for (const kvp::ManagedObject* log : *logs) {
    const QString id = log->stringValue(QStringLiteral("id_of_deleted_object"));
    // Empty IDs stay out because the kinds look up an object's own ID in this set: an empty entry
    // would make an object without an ID count as deleted.
    if (!id.isEmpty()) ids.insert(id);
  }
  return ids;
}

// Names a winner only if at most one side changed after the last sync. With a last sync at 10:00
// and the merge at 12:00, A at 09:50 and B at 10:05 give B, if that distance is below the limit; A
// at 10:02 and B at 10:05 give None, as both changed. A date later than the merge's own time also
// gives None.
KvCDatabaseMergeManager::Winner KvCDatabaseMergeManager::winnerForSyncDates(
    const QDateTime& dateA, const QDateTime& dateB, const QDateTime& lastSyncDate,
    const QDateTime& currentSyncDate, bool completeDifferentDatabases) {
  if (completeDifferentDatabases || !lastSyncDate.isValid()) return Winner::None;
  if (!dateA.isValid() || !dateB.isValid()) return Winner::None;
  if (dateA > currentSyncDate || dateB > currentSyncDate) return Winner::None;
  // The limit is in seconds and msecsTo counts milliseconds, hence the factor. A distance of
  // exactly the limit already gives no winner.
  if (qAbs(dateA.msecsTo(dateB)) >= kWinnerMaxDistanceSeconds * 1000) return Winner::None;
  if (dateA > lastSyncDate && dateB > lastSyncDate) return Winner::None;
  // Equal dates that get this far fall to A.
  return dateA < dateB ? Winner::B : Winner::A;
}

kvp::ManagedObject* KvCDatabaseMergeManager::winnerObjectForSyncDateAObjectAAndSyncDateBObjectB(
    const QDateTime& dateA, kvp::ManagedObject* objectA, const QDateTime& dateB,
    kvp::ManagedObject* objectB) const {
  switch (winnerForSyncDates(dateA, dateB, m_lastSyncDate, m_currentSyncDate,
                             m_isMergeOfCompleteDifferentDatabases)) {
    case Winner::A:
      return objectA;
    case Winner::B:
      return objectB;
    case Winner::None:
      break;
  }
  return nullptr;
}

// Moves A's date forward, never back, and caps it at the merge's time. If B has 12:10 and the
// merge runs at 12:00, an A of 11:00 becomes 12:00; an A of 12:05 stays.
void KvCDatabaseMergeManager::raiseKeptDateToB(kvp::ManagedObject* a,
                                               const kvp::ManagedObject* b) const {
  static const QString key = QStringLiteral("sync_last_change_date");
  if (!a || !b) return;
  QDateTime raised = b->dateValue(key);
  if (!raised.isValid()) return;
  if (m_currentSyncDate.isValid() && raised > m_currentSyncDate) raised = m_currentSyncDate;
  const QDateTime dateA = a->dateValue(key);
  if (!dateA.isValid() || dateA < raised) a->setPrimitiveValueForKey(raised, key);
}

// An earlier "always" answer is kept in m_autoConflictSolvingValue (1 for A, 2 for B) and settles
// later conflicts without a question. Callers see the "always" answers as plain AnswerKeepA or
// AnswerTakeB. A missing answer counts as a cancel and ends the merge.
quint64 KvCDatabaseMergeManager::
    askTheUserAboutConflictObjectsObjectAObjectBAllowBothPropertyToHighlightUserDictContextObject(
        const QString& question, const QVariant& objectA, const QVariant& objectB, bool allowBoth,
        const QString& propertyToHighlight, const std::optional<QVariantMap>& userDict,
        const QVariant& contextObject) {
  if (m_autoConflictSolvingValue == 1) return AnswerKeepA;
  if (m_autoConflictSolvingValue == 2) return AnswerTakeB;
  auto quest = std::make_shared<KvCMergeConflictQuest>(question, objectA, objectB);
  quest->setIsSameObjectQuestion(false);
  quest->setShowAlwaysButtons(true);
  quest->setShowBothButton(allowBoth);
  if (!propertyToHighlight.isEmpty()) quest->setPropertyToHighlight(propertyToHighlight);
  quest->setUserInfoDict(userDict);
  quest->setContextObject(contextObject);
  const auto answer = askQuestion(quest);
  const quint64 value =
      answer ? answer->value(QStringLiteral("answerValue")).toULongLong() : quint64(AnswerCancel);
  switch (value) {
    case AnswerCancel:
      cancelMerge();
      return AnswerCancel;
    case AnswerAlwaysB:
      m_autoConflictSolvingValue = 2;
      return AnswerTakeB;
    case AnswerAlwaysA:
      m_autoConflictSolvingValue = 1;
      return AnswerKeepA;
    default:
      return value;
  }
}

// Neither reads nor sets m_autoConflictSolvingValue, so an earlier "always" does not settle
// whether two objects are the same.
quint64 KvCDatabaseMergeManager::askTheUserAboutSameObjectsObjectAObjectBUserDict(
    const QString& question, const QVariant& objectA, const QVariant& objectB,
    const std::optional<QVariantMap>& userDict) {
  auto quest = std::make_shared<KvCMergeConflictQuest>(question, objectA, objectB);
  quest->setIsSameObjectQuestion(true);
  quest->setShowAlwaysButtons(false);
  quest->setShowBothButton(false);
  quest->setUserInfoDict(userDict);
  const auto answer = askQuestion(quest);
  const quint64 value =
      answer ? answer->value(QStringLiteral("answerValue")).toULongLong() : quint64(AnswerCancel);
  if (value == AnswerCancel) cancelMerge();
  return value;
}

std::optional<QVariantMap> KvCDatabaseMergeManager::askQuestion(
    const std::shared_ptr<KvCMergeConflictQuest>& question) {
  std::shared_ptr<const KvCMergeConflictQuest> shown = question;
  return askAndWait([this, shown] { askUserOnMainThread(shown); });
}

void KvCDatabaseMergeManager::askUserOnMainThread(
    const std::shared_ptr<const KvCMergeConflictQuest>& question) {
  // Without a GUI or a question the cancel answer is stored at once; otherwise the merge thread
  // would wait without end.
  if (m_guiCtrl && question)
    m_guiCtrl->showQuestionToUser(question);
  else
    questionFinishedWithAnswer(AnswerCancel);
}

// ---- The answer slot.

std::optional<QVariantMap> KvCDatabaseMergeManager::askAndWait(
    std::function<void()> askOnMainThread) {
  {
    // The slot is cleared before the request is posted. Clearing it afterwards could wipe an
    // answer that had already arrived, and the wait would not end. The lock is released before
    // posting, as the answer side needs it.
    std::lock_guard<std::mutex> lock(m_answerMutex);
    m_answer.reset();
    m_answerStored = false;
    m_questionPending = true;
  }
  runOnMainThread(std::move(askOnMainThread));
  return waitAndGetGuiAnswer();
}

std::optional<QVariantMap> KvCDatabaseMergeManager::waitAndGetGuiAnswer() {
  std::unique_lock<std::mutex> lock(m_answerMutex);
  // The flag is tested rather than m_answer, since an empty answer is a valid reply. It also
  // covers an answer stored before the wait began, and wake-ups without one.
  m_answerCondition.wait(lock, [this] { return m_answerStored; });
  std::optional<QVariantMap> answer = std::move(m_answer);
  m_answer.reset();
  m_answerStored = false;
  m_questionPending = false;
  return answer;
}

void KvCDatabaseMergeManager::guiAnswerFromAndOnMainThread(
    const std::optional<QVariantMap>& answer) {
  std::lock_guard<std::mutex> lock(m_answerMutex);
  // An answer nobody asked for (a second answer to one question, or one after the end) would
  // be taken for the reply to a later question.
  if (!m_questionPending || m_answerStored) {
    qWarning() << "A merge answer without an open question was dropped";
    return;
  }
  m_answer = answer;
  m_answerStored = true;
  m_answerCondition.notify_all();
}

void KvCDatabaseMergeManager::questionFinishedWithAnswer(quint64 answer) {
  guiAnswerFromAndOnMainThread(QVariantMap{{QStringLiteral("answerValue"), answer}});
}

void KvCDatabaseMergeManager::fileURLAnswer(const QUrl& url) {
  if (url.isEmpty())
    guiAnswerFromAndOnMainThread(std::nullopt);
  else
    guiAnswerFromAndOnMainThread(QVariantMap{{QStringLiteral("fileURL"), url}});
}

void KvCDatabaseMergeManager::fileNamesArrayForContentsOfFolderAnswer(
    const std::optional<QStringList>& names) {
  // An empty list still travels as an answer with an empty array; only nullopt means that no names
  // were given.
  if (!names)
    guiAnswerFromAndOnMainThread(std::nullopt);
  else
    guiAnswerFromAndOnMainThread(QVariantMap{{QStringLiteral("fileNamesArray"), *names}});
}

void KvCDatabaseMergeManager::databasePasswordAnswer(const QString& password) {
  // Only a null string cancels. An empty but non-null string goes on as a password.
  if (password.isNull()) {
    cancelPasswordQuest();
    return;
  }
  // Taken into a wiped buffer at once: the caller's text is then its own to wipe, and no copy
  // of it crosses to the merge thread.
  guiAnswerFromAndOnMainThread(
      QVariantMap{{QStringLiteral("answerType"), QStringLiteral("dbPassword")},
                  {QStringLiteral("password"), QVariant::fromValue(kvp::SecureBuffer(password))}});
}

void KvCDatabaseMergeManager::cancelPasswordQuest() {
  cancelMerge();  // also hands the open question its empty answer
}
