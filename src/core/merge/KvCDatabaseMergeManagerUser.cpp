// The user records: one family or two, the database-wide settings, and a fresh context key.

#include "KvCDatabaseMergeManager.h"

#include "FetchRequest.h"
#include "KvCDUser.h"
#include "Localization.h"
#include "ManagedObjectContext.h"

#include <QtCore/QDebug>
#include <QtCore/QUuid>

namespace {

// Puts each key in the text table the merge questions share, so callers pass only the key.
QString userMergeText(const char* key) { return kvp::tr(key, "KvCDatabaseMerge"); }

// A value with change notifications and no change stamp.
void setUserValue(KvCDUser* user, const QVariant& value, const QString& key) {
  // The primitive write needs the will/did pair around it to reach observers. Nothing here touches
  // sync_last_change_date, so the merge alone settles that date, near its end.
  user->willChangeValueForKey(key);
  user->setPrimitiveValueForKey(value, key);
  user->didChangeValueForKey(key);
}

// The preferences, archived, without a change stamp.
void setUserPrefs(KvCDUser* user, const QVariantMap& prefs) {
  setUserValue(user, KvCDUser::archiveOfDictionary(prefs), QStringLiteral("prefs_data"));
}

// Tells an unset value from a stored 0 or false, which integerValue and boolValue cannot express
// in their result. The merge steps rely on this to take B's value where A has none.
bool userHasValue(const KvCDUser* user, const QString& key) {
  const QVariant value = user->primitiveValueForKey(key);
  return value.isValid() && !value.isNull();
}

QString protectTimeoutText(quint64 seconds) {
  return seconds == 0 ? kvp::tr("_IMMEDIATELY") : QString::number(seconds);
}

}  // namespace

// Gives null without a context, after a failed fetch (logged), or when the number of users is not
// exactly one. With two User rows the merge stops instead of picking one of them.
KvCDUser* KvCDatabaseMergeManager::userOfMoc(kvp::ManagedObjectContext* context) {
  if (!context) return nullptr;
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("User"));
  kvp::StoreError error;
  const auto users = context->executeFetchRequest(request, &error);
  if (!users) {
    qWarning().noquote() << "error fetching User:" << error.description();
    return nullptr;
  }
  if (users->size() != 1) return nullptr;
  return dynamic_cast<KvCDUser*>(users->first());
}

// Both users are looked up before anything is written, so a failed lookup leaves A's record as it
// was.
bool KvCDatabaseMergeManager::mergeUserWithError(KvErrorPtr* error) {
  m_userA = userOfMoc(m_mocA.get());
  m_userB = userOfMoc(m_mocB.get());
  if (!m_userA || !m_userB) {
    KvError::chainError(error, KvError::errorWithTitleDescription(
                                   QStringLiteral("Failed to merge User A and B"), QString()));
    return false;
  }
  const QString idA = m_userA->stringValue(QStringLiteral("sync_unique_id"));
  const QString idB = m_userB->stringValue(QStringLiteral("sync_unique_id"));
  // Databases count as related only when both IDs are filled and equal: "X" and "X" give false,
  // while "X" and "Y" give true. Two empty IDs also give true, since they match as text but prove
  // no common origin. The flag must be set before the merge below, which hands it to
  // winnerForSyncDates.
  m_isMergeOfCompleteDifferentDatabases = !(!idA.isEmpty() && !idB.isEmpty() && idA == idB);
  return mergeUserBIntoUserA();
}

bool KvCDatabaseMergeManager::mergeUserBIntoUserA() {
  KvCDUser* a = m_userA;
  KvCDUser* b = m_userB;
  // One verdict for the whole record, used by steps 1 to 3: Winner::B takes B's value silently,
  // Winner::None asks, and anything else keeps A's. Steps 4 and 5 do not look at it.
  const Winner winner =
      winnerForSyncDates(a->dateValue(QStringLiteral("sync_last_change_date")),
                         b->dateValue(QStringLiteral("sync_last_change_date")), m_lastSyncDate,
                         m_currentSyncDate, m_isMergeOfCompleteDifferentDatabases);
  // A setting holds a single value, so the user must choose one side and "both" is not offered.
  auto ask = [this](const char* key, const QString& valueA, const QString& valueB) {
    return askTheUserAboutConflictObjectsObjectAObjectBAllowBothPropertyToHighlightUserDictContextObject(
        userMergeText(key), valueA, valueB, false, QString(), std::nullopt, QVariant());
  };

  // 1. Main currency (the two versions travel as ISO codes).
  const QString currencyKey = QStringLiteral("main_currency");
  const QString currencyA = a->stringValue(currencyKey);
  const QString currencyB = b->stringValue(currencyKey);
  // With A empty and B "EUR", A becomes "EUR" without a question. With "EUR" against "USD", the
  // verdict or the user decides. An empty currency in B never clears A's.
  if (currencyA.isEmpty() && !currencyB.isEmpty()) {
    setUserValue(a, currencyB, currencyKey);
  } else if (!currencyA.isEmpty() && !currencyB.isEmpty() && currencyA != currencyB) {
    if (winner == Winner::B || (winner == Winner::None && ask("_DB_SETTING_CONFLICT_CURRENCY",
                                                              currencyA, currencyB) == AnswerTakeB))
      setUserValue(a, currencyB, currencyKey);
  }

  // 2. Days ahead: recorded as a pending change, applied when the database next opens.
  const QString daysKey = QStringLiteral("future_days");
  if (!isThreadCancelled()) {
    const bool hasA = userHasValue(a, daysKey);
    const bool hasB = userHasValue(b, daysKey);
    const qint64 daysA = a->integerValue(daysKey);
    const qint64 daysB = b->integerValue(daysKey);
    std::optional<qint64> pending;
    // A count that only A has is recorded as pending too. With 14 in A and 30 in B, B winning
    // records 30, while A winning records nothing and leaves A's field at 14.
    if (hasA && !hasB) {
      pending = daysA;
    } else if (!hasA && hasB) {
      pending = daysB;
    } else if (hasA && hasB && daysA != daysB) {
      if (winner == Winner::B) {
        pending = daysB;
      } else if (winner == Winner::None) {
        const quint64 answer = ask("_DB_SETTING_CONFLICT_COUNT_OF_FUTURE_DAYS",
                                   QString::number(daysA), QString::number(daysB));
        if (answer == AnswerTakeB) pending = daysB;
        if (answer == AnswerKeepA) pending = daysA;
      }
    }
    if (pending) {
      // Starts from A's present preferences so that the other keys survive the rewrite of the
      // whole archive.
      QVariantMap prefs = a->prefsDictionary().value_or(QVariantMap());
      prefs.insert(QStringLiteral("changeRecDaysInFuture"), *pending);
      setUserPrefs(a, prefs);
    }
  }

  // 3. Inactive local recurring entries.
  const QString inactiveKey = QStringLiteral("local_rec_entries_inactive");
  if (!isThreadCancelled()) {
    const bool hasA = userHasValue(a, inactiveKey);
    const bool hasB = userHasValue(b, inactiveKey);
    if (!hasA && hasB) {
      setUserValue(a, b->primitiveValueForKey(inactiveKey), inactiveKey);
    } else if (hasA && hasB && a->boolValue(inactiveKey) != b->boolValue(inactiveKey)) {
      const QString yes = kvp::tr("_YES");
      const QString no = kvp::tr("_NO");
      // The two values are known to differ here, so B's text is simply the opposite of A's: true
      // in A shows yes for A and no for B.
      const bool valueA = a->boolValue(inactiveKey);
      if (winner == Winner::B ||
          (winner == Winner::None && ask("_DB_SETTING_CONFLICT_LOCAL_RECURRING_ENTRIES_INACTIVE",
                                         valueA ? yes : no, valueA ? no : yes) == AnswerTakeB))
        setUserValue(a, b->primitiveValueForKey(inactiveKey), inactiveKey);
    }
  }

  // 4. Setup version: the larger one.
  const QString setupKey = QStringLiteral("last_running_setup_version");
  if (!isThreadCancelled()) {
    const bool hasA = userHasValue(a, setupKey);
    const bool hasB = userHasValue(b, setupKey);
    // With 5 in A and 7 in B, A gets 7; the other way round nothing is written. A missing value in
    // A counts as smaller than whatever B has.
    if ((!hasA && hasB) || (hasA && hasB && a->integerValue(setupKey) < b->integerValue(setupKey)))
      setUserValue(a, b->primitiveValueForKey(setupKey), setupKey);
  }

  // 5. Preferences: B's keys that A lacks are added; A keeps its own values except the
  // protect-screen time-out, which is asked for.
  if (!isThreadCancelled()) {
    // A's preferences are read again because step 2 may have just added changeRecDaysInFuture.
    // Being present in A, that key is then kept over B's pending value.
    const std::optional<QVariantMap> prefsA = a->prefsDictionary();
    const std::optional<QVariantMap> prefsB = b->prefsDictionary();
    if (!prefsA || prefsA->isEmpty()) {
      if (prefsB) setUserPrefs(a, *prefsB);
    } else if (prefsB) {
      QVariantMap merged = *prefsA;
      const QString timeoutKey = QStringLiteral("userPrefDictIosProtectScreenTimeout");
      for (auto it = prefsB->cbegin(); it != prefsB->cend(); ++it) {
        // A key that A holds with an invalid value counts as lacking, so B's value replaces it.
        if (!merged.contains(it.key()) || !merged.value(it.key()).isValid()) {
          merged.insert(it.key(), it.value());
        } else if (it.key() == timeoutKey) {
          // A value that is not a number converts to 0 and is therefore compared and shown as
          // "immediately".
          const quint64 timeoutA = merged.value(timeoutKey).toULongLong();
          const quint64 timeoutB = it.value().toULongLong();
          if (timeoutA != timeoutB &&
              ask("_DB_SETTING_CONFLICT_PROTECT_SCREEN_SETTINGS", protectTimeoutText(timeoutA),
                  protectTimeoutText(timeoutB)) == AnswerTakeB)
            merged.insert(timeoutKey, it.value());
        }
      }
      setUserPrefs(a, merged);
    }
  }

  // The merged record is never older than B's: a conflict answered with A's values would
  // otherwise leave B's later date standing, and the next synchronisation would hand the record
  // to B's settings the user just turned down. Never later than the merge clock.
  const QString dateKey = QStringLiteral("sync_last_change_date");
  QDateTime raised = b->dateValue(dateKey);
  if (raised.isValid()) {
    // With A at 10:00, B at 12:00 and the merge clock at 11:00, A is raised to 11:00. If A already
    // stood at 11:30 it would stay there, because this step only moves a valid date forward.
    if (m_currentSyncDate.isValid() && raised > m_currentSyncDate) raised = m_currentSyncDate;
    const QDateTime dateA = a->dateValue(dateKey);
    if (!dateA.isValid() || dateA < raised) setUserValue(a, raised, dateKey);
  }

  // 6. Always: the merged database names its banking caches anew.
  setUserValue(a, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
               QLatin1String(KvCDUser::kUniqueContextKey));
  return true;
}
