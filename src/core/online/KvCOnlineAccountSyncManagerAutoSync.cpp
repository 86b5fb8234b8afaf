/*
 * Decides when bank connections are synchronised without the user and collects the PINs this
 * needs. Planning reads each connection's interval, starts those that are due and sets one
 * single-shot timer for the nearest remaining one. A due connection with its parameter data at
 * hand enters the PIN queue, which puts one question at a time; the answer or the cancel clears
 * isAkingForPIN_ and works on the queue again. last_import_try_date is the clock of the whole
 * scheme: each try sets it, and planning measures from it. Callbacks may come much later, so they
 * hold the manager weakly and check the relation again before using it.
 */
#include "KvCOnlineAccountSyncManager.h"

#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOFXProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCLedgerServicesInterface.h"
#include "KvCOnlineManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvHelper.h"

#include "FetchRequest.h"
#include "ManagedObjectContext.h"
#include "Predicate.h"
#include "UserDefaults.h"

#include <QtCore/QTimer>

namespace {

// Two hours, for connections that follow the standard interval while none is stored.
constexpr qint64 kStandardWithoutDefault = 7200;
// One second more than kRetryWithoutParameterData, so a connection put back by 20 s is due when
// the timer fires and not just short of it.
constexpr qint64 kRetryWhenNothingStarted = 21;
constexpr qint64 kRetryWithoutParameterData = 20;
// Three days, by which a synchronisation reaches back behind the last import.
constexpr qint64 kReachBackSeconds = 259200;
// QTimer counts in int milliseconds; a longer wait is cut to one day and re-planned then.
constexpr qint64 kLongestTimerSeconds = 24 * 60 * 60;

// An empty result means no interval was ever stored, which callers treat as two hours; a stored 0
// is a choice of its own and must not be confused with it.
std::optional<qint64> storedStandardInterval() {
  const auto& defaults = kvp::UserDefaults::standardUserDefaults();
  const QString key = KvCOnlineManager::standardOnlineLoadIntervalKey();
  if (!defaults.hasStoredValueForKey(key)) return std::nullopt;
  return defaults.integerForKey(key);
}

// A provider without a stored medium counts as 0, the medium that needs a PIN. Medium 1 is started
// without one, and other values are not started from here.
qint64 mediumOf(const KvCDHBCIProvider* provider) {
  const QVariant value = provider->valueForKey(QStringLiteral("hbci_medium"));
  return value.isValid() ? value.toLongLong() : 0;
}

// Tells whether a relation kept across a question or an event loop turn has left the database
// since. Check it before reading the relation's provider or account.
bool relationGone(const KvCDOnlineProviderRelation* relation) {
  return !relation || relation->isDeleted() || !relation->managedObjectContext();
}

// A missing context or a failed fetch gives an empty list, so callers simply find nothing to start
// and no error is raised.
QList<KvCDOnlineProviderRelation*> fetchRelations(kvp::ManagedObjectContext* context,
                                                  const QString& predicate) {
  QList<KvCDOnlineProviderRelation*> out;
  if (!context) return out;
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("OnlineProviderRelation"));
  request.setPredicate(kvp::Predicate::format(predicate));
  const auto objects = context->executeFetchRequest(request);
  if (!objects) return out;
  for (kvp::ManagedObject* object : *objects)
    if (auto* relation = dynamic_cast<KvCDOnlineProviderRelation*>(object)) out.append(relation);
  return out;
}

// Whether the user left a scheduled synchronisation on for one of the provider's connections (at
// opening, by interval, or by the standard interval where that is not "manually").
bool hasScheduledSync(const KvCDOnlineProvider* provider, std::optional<qint64> standard) {
  for (const KvCDOnlineProviderRelation* relation : provider->account_relations()) {
    if (relationGone(relation)) continue;
    const QVariant stored = relation->valueForKey(QStringLiteral("auto_load_time_interval"));
    // A connection without a stored interval counts as -1, synchronised at opening.
    const qint64 own = stored.isValid() ? stored.toLongLong() : -1;
    // With -2 stored the standard decides: a standard of 3600 gives 3600 and counts as scheduled,
    // a standard of 0 gives 0 and does not, and no standard gives 7200.
    const qint64 interval = own == -2 ? standard.value_or(kStandardWithoutDefault) : own;
    if (interval != 0) return true;
  }
  return false;
}

}  // namespace

// Called first by each planning, so no more than one timer is ever waiting. The pointer is cleared
// because autoJobsTimerInterval() and the next call test it.
void KvCOnlineAccountSyncManager::stopAutoJobsTimer() {
  delete autoJobsTimer_;  // a child of timerContext_; deleting it stops it
  autoJobsTimer_ = nullptr;
}

// Gives the full wait the timer was set to, in milliseconds, not the time still left; empty when
// no timer is running.
std::optional<qint64> KvCOnlineAccountSyncManager::autoJobsTimerInterval() const {
  if (!autoJobsTimer_ || !autoJobsTimer_->isActive()) return std::nullopt;
  return autoJobsTimer_->interval();
}

void KvCOnlineAccountSyncManager::countAutomaticStart() const {
  auto* accounts = openDatabaseManager_
                       ? dynamic_cast<KvCAccountsManager*>(openDatabaseManager_->accountsManager())
                       : nullptr;
  if (accounts && accounts->services())
    accounts->services()->incrementCounterForStatsKey(QStringLiteral("sync_account_automatically"));
}

// Does nothing for an empty error, so callers can pass on what they collected without testing it.
void KvCOnlineAccountSyncManager::presentError(const KvErrorPtr& error) const {
  if (error && openDatabaseManager_) openDatabaseManager_->presentError(error);
}

// False means that no question was put and neither callback is to be expected. workOnPinQueue()
// depends on this to release its flag. The caller must have checked that the provider is HBCI or
// OFX, since anything that is not HBCI is asked for as OFX.
bool KvCOnlineAccountSyncManager::requestPINForProvider(
    KvCDOnlineProvider* provider, kvp::ManagedObject* userInfo,
    const std::function<void(const QString& pin)>& result, const std::function<void()>& cancel,
    KvErrorPtr* error) {
  if (!openDatabaseManager_ || !provider) return false;
  const QVariant info = QVariant::fromValue<kvp::ManagedObject*>(userInfo);
  // The dialog hands the user info back with the answer; it is dropped here because the callers'
  // callbacks have captured their relation or provider themselves.
  const auto onResult = [result](const QString& pin, const QVariant&) { result(pin); };
  const auto onCancel = [cancel](const QVariant&) { cancel(); };
  if (dynamic_cast<KvCDHBCIProvider*>(provider))
    return openDatabaseManager_->hbciPINForErrorTargetResultActionCancelActionUserInfo(
        provider, error, onResult, onCancel, info);
  return openDatabaseManager_->ofxPINForErrorTargetResultActionCancelActionUserInfo(
      provider, error, onResult, onCancel, info);
}

// ---- Start-up and the timer.

void KvCOnlineAccountSyncManager::startAutomaticOnlineAccountSyncing() {
  // No dialog with the bank of its own at opening: missing parameter data come with the first
  // synchronisation that is due (or the first the user starts).
  if (!openDatabaseManager_) return;
  const std::optional<qint64> standard = storedStandardInterval();
  // -1 means at opening and -2 means as the standard says. With a standard of -1 both kinds are
  // fetched; otherwise the -2 connections are left to updateAutomaticOnlineAccountSyncing(), which
  // takes them when the standard is positive or not stored. No connection is picked by both.
  const QString predicate = standard && *standard == -1
                                ? QStringLiteral(
                                      "(auto_load_time_interval == -1) OR "
                                      "(auto_load_time_interval == -2)")
                                : QStringLiteral("(auto_load_time_interval == -1)");
  // One error for the whole loop, so the user sees at most one message after it instead of one per
  // connection.
  KvErrorPtr collected;
  const std::weak_ptr<KvCOnlineAccountSyncManager> self = weak_from_this();
  for (KvCDOnlineProviderRelation* relation :
       fetchRelations(openDatabaseManager_->managedObjectContext(), predicate)) {
    countAutomaticStart();
    auto* provider = dynamic_cast<KvCDHBCIProvider*>(relation->online_provider());
    if (!provider) continue;
    // These questions do not pass through the PIN queue, but both callbacks end in
    // workOnPinQueue() like those that do.
    requestPINForProvider(
        provider, relation,
        [self, relation](const QString& pin) {
          if (const auto me = self.lock())
            me->startAutoAccountSyncWithPINForRelation(pin, relation);
        },
        [self, relation] {
          if (const auto me = self.lock()) me->cancelAutoAccountSyncForRelation(relation);
        },
        &collected);
  }
  presentError(collected);
  updateAutomaticOnlineAccountSyncing();
}

// Starts what is due now and sets the timer for the next due time, so it can be called whenever
// dates or intervals have changed. The old timer goes first: if the database is not available, no
// plan remains.
void KvCOnlineAccountSyncManager::updateAutomaticOnlineAccountSyncing() {
  stopAutoJobsTimer();
  if (!openDatabaseManager_ || !openDatabaseManager_->isManagedObjectContextAvailable()) return;
  const std::optional<qint64> stored = storedStandardInterval();
  const qint64 standard = stored.value_or(kStandardWithoutDefault);
  const QString predicate =
      !stored || *stored > 0
          ? QStringLiteral("(auto_load_time_interval > 0) OR auto_load_time_interval == -2")
          : QStringLiteral("(auto_load_time_interval > 0)");
  const QDateTime now = KvHelper::actual_Kv_date();
  qint64 next = -1;
  KvErrorPtr collected;
  for (KvCDOnlineProviderRelation* relation :
       fetchRelations(openDatabaseManager_->managedObjectContext(), predicate)) {
    const QVariant stored = relation->valueForKey(QStringLiteral("auto_load_time_interval"));
    const qint64 own = stored.isValid() ? stored.toLongLong() : -1;
    const qint64 interval = own == -2 ? standard : own;
    // The last try counts before the last import, so a failed or cancelled try also waits a full
    // interval before the user is asked again. With neither date the connection is due at once.
    QDateTime reference = relation->last_import_try_date();
    if (!reference.isValid()) reference = relation->last_import_date();
    if (reference.isValid()) {
      // With an interval of 7200 and a last try 3000 s ago, 4200 s remain; the smallest such rest
      // becomes the timer's wait.
      const qint64 remaining = interval - reference.secsTo(now);
      if (remaining > 0) {
        if (next < 0 || remaining < next) next = remaining;
        continue;
      }
    }
    countAutomaticStart();
    // The short retry is used just where no other connection has set a wait yet. A connection that
    // did start adds no wait of its own: the end of its import plans again.
    if (!startOptimizedOnlineSyncForRelationError(relation, &collected) && next < 0)
      next = kRetryWhenNothingStarted;
  }
  presentError(collected);
  if (next <= 0) return;
  autoJobsTimer_ = new QTimer(timerContext_.get());
  autoJobsTimer_->setSingleShot(true);
  // At most 86,400 s are multiplied by 1000, and 86,400,000 still fits an int. A weekly interval
  // thus wakes once a day, finds time remaining and plans again.
  autoJobsTimer_->setInterval(int(std::min(next, kLongestTimerSeconds) * 1000));
  const std::weak_ptr<KvCOnlineAccountSyncManager> self = weak_from_this();
  QObject::connect(autoJobsTimer_, &QTimer::timeout, timerContext_.get(), [self] {
    if (const auto me = self.lock()) me->updateAutomaticOnlineAccountSyncing();
  });
  autoJobsTimer_->start();
}

// ---- The optimised start and the PIN queue.

bool KvCOnlineAccountSyncManager::startOptimizedOnlineSyncForRelationError(
    KvCDOnlineProviderRelation* relation, KvErrorPtr*) {
  if (relationGone(relation) || !onlineManager_) return false;
  KvCDOnlineProvider* provider = relation->online_provider();
  bool dataAvailable = false;
  if (auto* hbciProvider = dynamic_cast<KvCDHBCIProvider*>(provider)) {
    KvCDAccount* account = relation->account();
    // Returns before the try date is touched, so an incomplete connection stays due and is picked
    // up by the first planning after its data are filled in.
    if (hbciProvider->bank_id().isEmpty() || hbciProvider->user_id().isEmpty() || !account ||
        account->account_id().isEmpty())
      return false;
    dataAvailable = onlineManager_->isUPDAvailableForHBCIProvider(hbciProvider);
    // The due synchronisation needs the parameter data: asked for once per session.
    if (!dataAvailable && !parameterDataAsked_.contains(hbciProvider)) {
      // Noted before asking, so a further planning during the question does not put it again.
      // dataAvailable is not read anew: this run ends in the short retry, and a later one finds
      // the data.
      parameterDataAsked_.insert(hbciProvider);
      makeUPDAndBPDAvailable(hbciProvider);
    }
  } else if (auto* ofxProvider = dynamic_cast<KvCDOFXProvider*>(provider)) {
    dataAvailable = onlineManager_->isUserDataAvailableForOFXProvider(ofxProvider);
  } else {
    return false;
  }
  const QDateTime now = KvHelper::actual_Kv_date();
  // Set before the relation is queued, so that a planning that runs while the PIN question is open
  // does not see it as due and queue it twice.
  relation->setLast_import_try_date(now);
  if (dataAvailable) {
    pinQueue_.append(relation);
    const std::weak_ptr<KvCOnlineAccountSyncManager> self = weak_from_this();
    // The queue is worked from the event loop, after the planning loop has queued all due
    // connections. Only then can one PIN serve several of them.
    QTimer::singleShot(0, timerContext_.get(), [self] {
      if (const auto me = self.lock()) me->workOnPinQueue();
    });
    return true;
  }
  // Without parameter data the connection is due again in 20 s.
  const QVariant interval = relation->valueForKey(QStringLiteral("auto_load_time_interval"));
  // With an interval of 3600 the try date is set 3580 s into the past, which leaves 20 s. A
  // connection with -2 keeps the present time and waits its whole standard interval.
  if (interval.isValid() && interval.toLongLong() > 0)
    relation->setLast_import_try_date(
        now.addSecs(kRetryWithoutParameterData - interval.toLongLong()));
  return false;
}

// Handles one relation per call and returns; the start or cancel that follows calls it again for
// the next. Further calls while a question is open return at once.
void KvCOnlineAccountSyncManager::workOnPinQueue() {
  if (isAkingForPIN_) return;
  while (!pinQueue_.isEmpty()) {
    KvCDOnlineProviderRelation* relation = pinQueue_.takeFirst();
    if (relationGone(relation)) continue;
    KvCDOnlineProvider* provider = relation->online_provider();
    auto* hbciProvider = dynamic_cast<KvCDHBCIProvider*>(provider);
    const bool ofxProvider = dynamic_cast<KvCDOFXProvider*>(provider) != nullptr;
    // No PIN is needed here. The start calls this method again at its end, so the rest of the
    // queue is worked from there and the loop must not go on.
    if (hbciProvider && mediumOf(hbciProvider) == 1) {
      startAutoAccountSyncWithPINForRelation(QString(), relation);
      return;
    }
    if ((hbciProvider && mediumOf(hbciProvider) == 0) || ofxProvider) {
      // Set before asking, so a callback that came during the call could already clear it.
      isAkingForPIN_ = true;
      const std::weak_ptr<KvCOnlineAccountSyncManager> self = weak_from_this();
      KvErrorPtr error;
      const bool asked = requestPINForProvider(
          provider, relation,
          [self, relation](const QString& pin) {
            if (const auto me = self.lock())
              me->startAutoAccountSyncWithPINForRelation(pin, relation);
          },
          [self, relation] {
            if (const auto me = self.lock()) me->cancelAutoAccountSyncForRelation(relation);
          },
          &error);
      // Without a question no callback will clear the flag, and the queue would stand still for
      // good. The relation has left the queue and comes again after its interval.
      if (!asked) {
        isAkingForPIN_ = false;
        presentError(error);
      }
      return;
    }
    // Another medium or no provider: dropped.
  }
}

// The relation must still exist; callers have checked it. The try date is set whether or not the
// start succeeds, so a failing connection is not tried again before its interval is over.
void KvCOnlineAccountSyncManager::startRelationWithPin(KvCDOnlineProviderRelation* relation,
                                                       const QString& pin) {
  KvCDAccount* account = relation->account();
  const QDateTime lastImport = relation->last_import_date();
  // A last import on the 10th at noon fetches from the 7th at noon. Before the first import no
  // date is passed.
  const std::optional<QDateTime> special =
      lastImport.isValid() ? std::optional<QDateTime>(lastImport.addSecs(-kReachBackSeconds))
                           : std::nullopt;
  auto* accounts = openDatabaseManager_
                       ? dynamic_cast<KvCAccountsManager*>(openDatabaseManager_->accountsManager())
                       : nullptr;
  KvErrorPtr error;
  if (account)
    startAccountSyncForTargetPinErrorSpecialMinDate(account, accounts, pin, &error, special);
  relation->setLast_import_try_date(KvHelper::actual_Kv_date());
  presentError(error);
}

void KvCOnlineAccountSyncManager::startAutoAccountSyncWithPINForRelation(
    const QString& pin, KvCDOnlineProviderRelation* relation) {
  if (!relationGone(relation)) {
    KvCDOnlineProvider* provider = relation->online_provider();
    auto* hbciProvider = dynamic_cast<KvCDHBCIProvider*>(provider);
    // Any medium but 0 counts as a card here, and its start does not carry the other queued
    // connections along.
    const bool chipcard = hbciProvider && mediumOf(hbciProvider) != 0;
    bool goOn = false;
    // Medium 0 and OFX need a PIN that is not empty; medium 1 goes on without.
    if (hbciProvider)
      goOn = (mediumOf(hbciProvider) == 0 && !pin.isEmpty()) || mediumOf(hbciProvider) == 1;
    else if (dynamic_cast<KvCDOFXProvider*>(provider))
      goOn = !pin.isEmpty();
    if (goOn) {
      startRelationWithPin(relation, pin);
      // One PIN serves every queued connection of the same provider.
      const QList<KvCDOnlineProviderRelation*> queued = pinQueue_;
      // Walks over a copy, because entries are taken out of pinQueue_ on the way. With A1 already
      // taken and B1, A2 queued, A1's PIN starts A1 and A2 and leaves B1 to its own question.
      for (KvCDOnlineProviderRelation* other : queued) {
        if (other == relation) {
          pinQueue_.removeOne(other);
          continue;
        }
        if (chipcard) continue;
        if (relationGone(other)) {
          pinQueue_.removeOne(other);
          continue;
        }
        if (other->online_provider() != provider) continue;
        pinQueue_.removeOne(other);
        startRelationWithPin(other, pin);
      }
    } else {
      // An empty PIN counts as a try of this relation alone. Other connections of the provider
      // stay queued and are asked for in turn.
      relation->setLast_import_try_date(KvHelper::actual_Kv_date());
      pinQueue_.removeOne(relation);
    }
  }
  // Outside the check on purpose: even if the relation vanished during the question, the flag must
  // fall, or no queued connection would be asked for again.
  isAkingForPIN_ = false;
  workOnPinQueue();
}

void KvCOnlineAccountSyncManager::cancelAutoAccountSyncForRelation(
    KvCDOnlineProviderRelation* relation) {
  if (!relationGone(relation)) {
    const QDateTime now = KvHelper::actual_Kv_date();
    relation->setLast_import_try_date(now);
    KvCDOnlineProvider* provider = relation->online_provider();
    // Cancelling speaks for the provider: its queued connections leave together and wait a full
    // interval, so the user is not asked again at once for the same PIN. Relations that have gone
    // are cleared out too.
    pinQueue_.removeIf([&](KvCDOnlineProviderRelation* other) {
      if (relationGone(other)) return true;
      if (other != relation && other->online_provider() != provider) return false;
      other->setLast_import_try_date(now);
      return true;
    });
  }
  isAkingForPIN_ = false;
  workOnPinQueue();
}

// ---- Bank parameter data.

void KvCOnlineAccountSyncManager::makeUPDAndBPDAvailable(const KvCDHBCIProvider* only) {
  if (!openDatabaseManager_ || !onlineManager_) return;
  kvp::ManagedObjectContext* context = openDatabaseManager_->managedObjectContext();
  if (!context) return;
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("HBCIProvider"));
  request.setPredicate(
      kvp::Predicate::format(QStringLiteral("(bank_id != nil) AND (user_id != nil)")));
  const auto objects = context->executeFetchRequest(request);
  if (!objects) return;
  KvErrorPtr collected;
  const std::weak_ptr<KvCOnlineAccountSyncManager> self = weak_from_this();
  const std::optional<qint64> standard = storedStandardInterval();
  for (kvp::ManagedObject* object : *objects) {
    auto* provider = dynamic_cast<KvCDHBCIProvider*>(object);
    if (!provider || (only && provider != only) || provider->bank_id().size() <= 6 ||
        provider->user_id().isEmpty())
      continue;
    // No dialog with the bank without the user: only for a synchronisation the user scheduled.
    if (!hasScheduledSync(provider, standard)) continue;
    // Both kinds of data must be there to skip the question, while the start of a synchronisation
    // looks at the UPD alone.
    if (onlineManager_->isUPDAvailableForHBCIProvider(provider) &&
        onlineManager_->isBPDAvailableForHBCIProvider(provider))
      continue;
    if (mediumOf(provider) != 0) continue;
    // Cancelling changes nothing: this question does not belong to the PIN queue, so neither the
    // queue nor isAkingForPIN_ may be touched.
    requestPINForProvider(
        provider, provider,
        [self, provider](const QString& pin) {
          if (const auto me = self.lock())
            me->startAutoProviderBPDAndUPDUpdateWithPINForProvider(pin, provider);
        },
        [] {}, &collected);
  }
  presentError(collected);
}

void KvCOnlineAccountSyncManager::startAutoProviderBPDAndUPDUpdateWithPINForProvider(
    const QString& pin, KvCDHBCIProvider* provider) {
  if (!provider || provider->isDeleted() || !onlineManager_) return;
  // Read directly and not through mediumOf(), because here a missing medium ends the matter
  // instead of counting as 0.
  const QVariant medium = provider->valueForKey(QStringLiteral("hbci_medium"));
  if (!medium.isValid()) return;
  if (!((medium.toLongLong() == 0 && !pin.isEmpty()) || medium.toLongLong() == 1)) return;
  KvErrorPtr error;
  // Not filed: the data land in the banking library's caches and no account hears of it.
  onlineManager_->startGettingAccountInformationsForTargetPINError(
      provider, shared_from_this(),
      pin.isEmpty() ? std::nullopt : std::optional<kvp::SecureBuffer>(std::in_place, pin), &error);
  if (medium.toLongLong() != 1) presentError(error);
}
