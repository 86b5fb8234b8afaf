/*
 * Changes the online loading settings at three levels: the application-wide load interval in the
 * user defaults, the settings of a single connection, and a provider's standards. Most connection
 * settings pass through one helper that stores the value and then notifies the GUI. A provider's
 * standard is stored first and then applied by calling the matching connection method for each of
 * its connections, so both levels share the same conversions and notices. Changing a connection's
 * load interval also updates the automatic syncing.
 */
#include "KvCOnlineManager.h"

#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDOnlineProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCOpenDatabaseManager.h"

#include "UserDefaults.h"

namespace {

// Filled during static initialization. This works because the function only returns a literal and
// depends on no other static object.
const QString kStandardIntervalKey = KvCOnlineManager::standardOnlineLoadIntervalKey();

// The interval is a 32-bit number in the archives other copies of the database read.
QVariant intervalValue(qint64 interval) { return QVariant(qint32(interval)); }

}  // namespace

// The spelling with a double l is part of the stored key. Correcting it would leave values saved
// under this name unread.
QString KvCOnlineManager::standardOnlineLoadIntervalKey() {
  return QStringLiteral("StandardOnlineLoadIntervall");
}

// Observers match this exact string, and it differs from the preference key by its ending, so the
// two must not be swapped.
QString KvCOnlineManager::standardOnlineLoadIntervalChangedNotification() {
  return QStringLiteral("StandardOnlineLoadIntervallChanged");
}

bool KvCOnlineManager::changeStdAutoLoadTimeInterval(qint64 interval) {
  // An interval of -2 is refused before anything is stored or posted. Other values, negative ones
  // included, are accepted.
  if (interval == -2) return false;
  kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  // A first store counts as a change whatever the number, since until then no value was stored at
  // all. Storing 600 over 600 posts nothing.
  const bool changed = !defaults.hasStoredValueForKey(kStandardIntervalKey) ||
                       defaults.integerForKey(kStandardIntervalKey) != interval;
  // Written before the notification is posted, so observers that read the preference find the new
  // interval. The result is true even if nothing changed.
  defaults.setIntegerForKey(interval, kStandardIntervalKey);
  if (changed)
    kvp::NotificationCenter::defaultCenter().post(standardOnlineLoadIntervalChangedNotification());
  return true;
}

void KvCOnlineManager::stdandardUserPrefsChanged() { updateAutomaticOnlineAccountSyncing(); }

// ---- One connection.

bool KvCOnlineManager::changeShowOnlineBalanceFor(bool value,
                                                  KvCDOnlineProviderRelation* relation) {
  if (!relation) return false;
  const QVariant old = relation->valueForKey(QStringLiteral("show_online_amount"));
  // The raw value is read to tell "never set" from false: an unset flag is still written when
  // false is requested. An equal value counts as success and skips the GUI updates.
  if (old.isValid() && old.toBool() == value) return true;
  relation->setShow_online_amount(value);
  KvCDAccount* account = relation->account();
  // The accounts manager may be null, for instance with no open database. The flag is stored all
  // the same, and only the balance refresh is skipped.
  auto* accounts = m_openDatabaseManager
                       ? dynamic_cast<KvCAccountsManager*>(m_openDatabaseManager->accountsManager())
                       : nullptr;
  // The flag affects which balance is displayed, so the account's own balance is refreshed first
  // and then those of the lists it belongs to. This comes after the flag is set, so that the
  // refresh sees the new state.
  if (accounts && account) {
    accounts->guiUpdateAccountKeyPath(account, QStringLiteral("balance"));
    accounts->updateAccountListBalancesDownFromWithGUIUpdates(account->list(), true);
  }
  guiUpdateOnlineProviderRelationKeyPath(relation, QStringLiteral("show_online_amount"));
  return true;
}

bool KvCOnlineManager::changeAutoLoadTimeIntervalFor(qint64 interval,
                                                     KvCDOnlineProviderRelation* relation) {
  if (!relation) return false;
  const QVariant old = relation->valueForKey(QStringLiteral("auto_load_time_interval"));
  // Compared in the narrowed 32-bit form because that is the form written below. An equal interval
  // returns early, so syncing is not rescheduled for nothing.
  if (old.isValid() && old.toLongLong() == qint32(interval)) return true;
  relation->setAuto_load_time_interval(qint32(interval));
  guiUpdateOnlineProviderRelationKeyPath(relation, QStringLiteral("auto_load_time_interval"));
  // Must come after the new interval is stored, as the automatic syncing is worked out again from
  // the current settings.
  updateAutomaticOnlineAccountSyncing();
  return true;
}

bool KvCOnlineManager::changeNoticedImportSettingFor(const QString& key, const QVariant& value,
                                                     KvCDOnlineProviderRelation* relation) {
  // If the setting is not accepted, the GUI is not notified and the caller gets false.
  if (!changeImportSettingFor(key, value, relation)) return false;
  // The notice names the whole import_settings path, not the single key, so observers of that path
  // are told about a change to any of these settings.
  guiUpdateOnlineProviderRelationKeyPath(relation, QStringLiteral("import_settings"));
  return true;
}

bool KvCOnlineManager::changeFormatWordsFor(bool value, KvCDOnlineProviderRelation* relation) {
  return changeNoticedImportSettingFor(QStringLiteral("format_words"), value, relation);
}
bool KvCOnlineManager::changeKillSpacesFor(bool value, KvCDOnlineProviderRelation* relation) {
  return changeNoticedImportSettingFor(QStringLiteral("kill_spaces"), value, relation);
}
bool KvCOnlineManager::changeMarkWithFlagFor(bool value, KvCDOnlineProviderRelation* relation) {
  return changeNoticedImportSettingFor(QStringLiteral("mark_with_flag"), value, relation);
}
bool KvCOnlineManager::changeAutoAssignCategoriesFor(bool value,
                                                     KvCDOnlineProviderRelation* relation) {
  return changeNoticedImportSettingFor(QStringLiteral("auto_assign_categories"), value, relation);
}
bool KvCOnlineManager::changeAutoAssignContactsFor(bool value,
                                                   KvCDOnlineProviderRelation* relation) {
  return changeNoticedImportSettingFor(QStringLiteral("auto_assign_contacts"), value, relation);
}
bool KvCOnlineManager::changeAutoCreateContactsFor(bool value,
                                                   KvCDOnlineProviderRelation* relation) {
  return changeNoticedImportSettingFor(QStringLiteral("auto_create_contacts"), value, relation);
}
bool KvCOnlineManager::changePushToUserNotificationCenterFor(bool value,
                                                             KvCDOnlineProviderRelation* relation) {
  return changeNoticedImportSettingFor(QStringLiteral("push_to_user_notification_center"), value,
                                       relation);
}
// 0 days means no limit and is passed on as an empty QVariant instead of the number 0; 30 is
// passed on as 30.
bool KvCOnlineManager::changeMaxDaysToImportFor(quint64 days,
                                                KvCDOnlineProviderRelation* relation) {
  return changeNoticedImportSettingFor(QStringLiteral("max_days_to_import"),
                                       days == 0 ? QVariant() : QVariant(days), relation);
}
// An invalid date means that no earliest date is set and, like 0 days above, becomes an empty
// QVariant.
bool KvCOnlineManager::changeMinImportDateFor(const QDateTime& date,
                                              KvCDOnlineProviderRelation* relation) {
  return changeNoticedImportSettingFor(QStringLiteral("min_import_date"),
                                       date.isValid() ? QVariant(date) : QVariant(), relation);
}

// ---- A provider's standard: stored first, then given to every connection, then announced.

bool KvCOnlineManager::changeStdSettingAndApply(
    const QString& key, const QVariant& value, KvCDOnlineProvider* provider,
    const std::function<void(KvCDOnlineProviderRelation*)>& apply) {
  // If the standard is not stored, no connection is touched and no notice is sent, so the
  // connections do not move ahead of their provider.
  if (!changeStdImportSettingFor(key, value, provider)) return false;
  // Held in a local list, so the loop walks a fixed set of connections even if a step alters the
  // provider's own list.
  const QList<KvCDOnlineProviderRelation*> relations = provider->account_relations();
  // Overwrites what was set on a connection individually. The results are not collected: a
  // connection that refuses the value neither stops the others nor changes the outcome.
  for (KvCDOnlineProviderRelation* relation : relations) apply(relation);
  guiUpdateOnlineProviderKeyPath(provider, QStringLiteral("std_import_settings"));
  return true;
}

// The standard is stored as a 32-bit number, and the connection method narrows the interval in the
// same way. Each connection whose interval really changes updates the automatic syncing: with
// three connections, one of which already has the value, that happens twice.
bool KvCOnlineManager::changeStdAutoLoadTimeIntervalFor(qint64 interval,
                                                        KvCDOnlineProvider* provider) {
  return changeStdSettingAndApply(
      QStringLiteral("auto_load_time_interval"), intervalValue(interval), provider,
      [&](KvCDOnlineProviderRelation* r) { changeAutoLoadTimeIntervalFor(interval, r); });
}
bool KvCOnlineManager::changeStdFormatWordsFor(bool value, KvCDOnlineProvider* provider) {
  // The lambda captures by reference, which holds because apply runs only inside this call and is
  // not kept. The same goes for the setters below.
  return changeStdSettingAndApply(QStringLiteral("format_words"), value, provider,
                                  [&](auto* r) { changeFormatWordsFor(value, r); });
}
bool KvCOnlineManager::changeStdKillSpacesFor(bool value, KvCDOnlineProvider* provider) {
  return changeStdSettingAndApply(QStringLiteral("kill_spaces"), value, provider,
                                  [&](auto* r) { changeKillSpacesFor(value, r); });
}
bool KvCOnlineManager::changeStdMarkWithFlagFor(bool value, KvCDOnlineProvider* provider) {
  return changeStdSettingAndApply(QStringLiteral("mark_with_flag"), value, provider,
                                  [&](auto* r) { changeMarkWithFlagFor(value, r); });
}
bool KvCOnlineManager::changeStdAutoAssignCategoriesFor(bool value, KvCDOnlineProvider* provider) {
  return changeStdSettingAndApply(QStringLiteral("auto_assign_categories"), value, provider,
                                  [&](auto* r) { changeAutoAssignCategoriesFor(value, r); });
}
bool KvCOnlineManager::changeStdAutoAssignContactsFor(bool value, KvCDOnlineProvider* provider) {
  return changeStdSettingAndApply(QStringLiteral("auto_assign_contacts"), value, provider,
                                  [&](auto* r) { changeAutoAssignContactsFor(value, r); });
}
bool KvCOnlineManager::changeStdAutoCreateContactsFor(bool value, KvCDOnlineProvider* provider) {
  return changeStdSettingAndApply(QStringLiteral("auto_create_contacts"), value, provider,
                                  [&](auto* r) { changeAutoCreateContactsFor(value, r); });
}
// The key must match the one in changePushToUserNotificationCenterFor, since the standard and the
// connection value are stored separately under it. This pairing applies to every standard here.
bool KvCOnlineManager::changeStdPushToUserNotificationCenterFor(bool value,
                                                                KvCDOnlineProvider* provider) {
  return changeStdSettingAndApply(
      QStringLiteral("push_to_user_notification_center"), value, provider,
      [&](auto* r) { changePushToUserNotificationCenterFor(value, r); });
}
bool KvCOnlineManager::changeStdMaxDaysToImportFor(quint64 days, KvCDOnlineProvider* provider) {
  // 0 is converted for the standard here, while the lambda passes the plain number on, because
  // changeMaxDaysToImportFor does its own conversion.
  return changeStdSettingAndApply(QStringLiteral("max_days_to_import"),
                                  days == 0 ? QVariant() : QVariant(days), provider,
                                  [&](auto* r) { changeMaxDaysToImportFor(days, r); });
}
// An invalid date clears the limit in the standard and, through changeMinImportDateFor, in each
// connection.
bool KvCOnlineManager::changeStdMinImportDateFor(const QDateTime& date,
                                                 KvCDOnlineProvider* provider) {
  return changeStdSettingAndApply(QStringLiteral("min_import_date"),
                                  date.isValid() ? QVariant(date) : QVariant(), provider,
                                  [&](auto* r) { changeMinImportDateFor(date, r); });
}
