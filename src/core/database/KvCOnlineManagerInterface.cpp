/*
 * Changes import settings on two levels, the single provider relation and the provider's standard
 * settings, and refuses OFX imports with an error. The named setters pick a key, turn their
 * argument into a variant and pass it to one of two helpers, which copy the settings dictionary,
 * change one entry and set the whole dictionary again. An invalid variant travels this path as the
 * request to remove the entry. The relation's auto-load interval is the exception: it is a value
 * of the relation itself and bypasses the dictionary.
 */
#include "KvCOnlineManagerInterface.h"

#include "KvCDOnlineProvider.h"
#include "KvCDOnlineProviderRelation.h"

bool KvCOnlineManagerInterface::importOFXTransactionsFromFileImportToAccountWithImportSettings(
    const QList<std::shared_ptr<KvOFXStatementTransaction>>& transactions, KvCDAccount* account,
    const QVariantMap& /*settings*/, KvErrorPtr* error) {
  // With an empty list or a null account there is nothing to do: the answer is true and `error` is
  // not touched. Other calls end in the chained error and false.
  if (transactions.isEmpty() || !account) return true;
  KvError::chainError(
      error, KvError::errorWithTitleDescription(
                 QStringLiteral("The transactions could not be imported."),
                 QStringLiteral(
                     "This program cannot import transactions of OFX files into accounts yet.")));
  return false;
}

bool KvCOnlineManagerInterface::changeImportSettingFor(const QString& key, const QVariant& value,
                                                       KvCDOnlineProviderRelation* relation) {
  if (!relation) return false;
  // The map is a local copy, empty when the relation has no dictionary yet, so a change takes
  // effect only through the setter call below.
  QVariantMap dictionary = relation->importSettingsDictionary().value_or(QVariantMap());
  // Validity decides, not truth: a QVariant holding false or 0 is valid and gets stored, while a
  // default-constructed QVariant removes the key. Removing a key that is absent does no harm.
  if (value.isValid())
    dictionary.insert(key, value);
  else
    dictionary.remove(key);
  // Set even when the entry already had this value; there is no comparison with the old
  // dictionary.
  relation->setImportSettingsDictionary(dictionary);
  return true;
}

// Works as changeImportSettingFor does, but on the provider's standard dictionary; relations are
// not touched here.
bool KvCOnlineManagerInterface::changeStdImportSettingFor(const QString& key, const QVariant& value,
                                                          KvCDOnlineProvider* provider) {
  if (!provider) return false;
  QVariantMap dictionary = provider->standardImportSettingsDictionary().value_or(QVariantMap());
  if (value.isValid())
    dictionary.insert(key, value);
  else
    dictionary.remove(key);
  provider->setStandardImportSettingsDictionary(dictionary);
  return true;
}

bool KvCOnlineManagerInterface::changeFormatWordsFor(bool value, KvCDOnlineProviderRelation* r) {
  // A bool always becomes a valid variant, so switching off stores an explicit false and the
  // on/off setters never remove their key.
  return changeImportSettingFor(QStringLiteral("format_words"), value, r);
}
bool KvCOnlineManagerInterface::changeKillSpacesFor(bool value, KvCDOnlineProviderRelation* r) {
  return changeImportSettingFor(QStringLiteral("kill_spaces"), value, r);
}
bool KvCOnlineManagerInterface::changeMarkWithFlagFor(bool value, KvCDOnlineProviderRelation* r) {
  return changeImportSettingFor(QStringLiteral("mark_with_flag"), value, r);
}
bool KvCOnlineManagerInterface::changeAutoAssignCategoriesFor(bool value,
                                                              KvCDOnlineProviderRelation* r) {
  return changeImportSettingFor(QStringLiteral("auto_assign_categories"), value, r);
}
bool KvCOnlineManagerInterface::changeAutoAssignContactsFor(bool value,
                                                            KvCDOnlineProviderRelation* r) {
  return changeImportSettingFor(QStringLiteral("auto_assign_contacts"), value, r);
}
bool KvCOnlineManagerInterface::changeAutoCreateContactsFor(bool value,
                                                            KvCDOnlineProviderRelation* r) {
  return changeImportSettingFor(QStringLiteral("auto_create_contacts"), value, r);
}
bool KvCOnlineManagerInterface::changePushToUserNotificationCenterFor(
    bool value, KvCDOnlineProviderRelation* r) {
  return changeImportSettingFor(QStringLiteral("push_to_user_notification_center"), value, r);
}
bool KvCOnlineManagerInterface::changeMaxDaysToImportFor(quint64 days,
                                                         KvCDOnlineProviderRelation* r) {
  // 0 means no limit entry: 30 stores 30, whereas 0 passes an invalid variant and the key
  // disappears from the dictionary.
  return changeImportSettingFor(QStringLiteral("max_days_to_import"),
                                days == 0 ? QVariant() : QVariant(days), r);
}
bool KvCOnlineManagerInterface::changeMinImportDateFor(const QDateTime& date,
                                                       KvCDOnlineProviderRelation* r) {
  // An invalid date removes the entry, so no invalid date is ever stored under this key from here.
  return changeImportSettingFor(QStringLiteral("min_import_date"),
                                date.isValid() ? QVariant(date) : QVariant(), r);
}
bool KvCOnlineManagerInterface::changeAutoLoadTimeIntervalFor(qint64 interval,
                                                              KvCDOnlineProviderRelation* r) {
  // Needs its own null check because it does not go through changeImportSettingFor.
  if (!r) return false;
  const QString key = QStringLiteral("auto_load_time_interval");
  const QVariant old = r->valueForKey(key);
  // Writes only on a real change: with 3600 stored, another 3600 leaves the relation alone. The
  // validity test matters for 0, since an unset value also converts to 0 and a first 0 would
  // otherwise not be written.
  if (!old.isValid() || old.toLongLong() != interval) r->setValueForKey(QVariant(interval), key);
  return true;
}

bool KvCOnlineManagerInterface::changeStdFormatWordsFor(bool value, KvCDOnlineProvider* p) {
  // The standard setters use the same key texts as their relation counterparts, so a renamed key
  // must change in both places.
  return changeStdImportSettingFor(QStringLiteral("format_words"), value, p);
}
bool KvCOnlineManagerInterface::changeStdKillSpacesFor(bool value, KvCDOnlineProvider* p) {
  return changeStdImportSettingFor(QStringLiteral("kill_spaces"), value, p);
}
bool KvCOnlineManagerInterface::changeStdMarkWithFlagFor(bool value, KvCDOnlineProvider* p) {
  return changeStdImportSettingFor(QStringLiteral("mark_with_flag"), value, p);
}
bool KvCOnlineManagerInterface::changeStdAutoAssignCategoriesFor(bool value,
                                                                 KvCDOnlineProvider* p) {
  return changeStdImportSettingFor(QStringLiteral("auto_assign_categories"), value, p);
}
bool KvCOnlineManagerInterface::changeStdAutoAssignContactsFor(bool value, KvCDOnlineProvider* p) {
  return changeStdImportSettingFor(QStringLiteral("auto_assign_contacts"), value, p);
}
bool KvCOnlineManagerInterface::changeStdAutoCreateContactsFor(bool value, KvCDOnlineProvider* p) {
  return changeStdImportSettingFor(QStringLiteral("auto_create_contacts"), value, p);
}
bool KvCOnlineManagerInterface::changeStdPushToUserNotificationCenterFor(bool value,
                                                                         KvCDOnlineProvider* p) {
  return changeStdImportSettingFor(QStringLiteral("push_to_user_notification_center"), value, p);
}
bool KvCOnlineManagerInterface::changeStdMaxDaysToImportFor(quint64 days, KvCDOnlineProvider* p) {
  // As for a relation, 0 days removes the entry instead of storing a zero.
  return changeStdImportSettingFor(QStringLiteral("max_days_to_import"),
                                   days == 0 ? QVariant() : QVariant(days), p);
}
bool KvCOnlineManagerInterface::changeStdMinImportDateFor(const QDateTime& date,
                                                          KvCDOnlineProvider* p) {
  return changeStdImportSettingFor(QStringLiteral("min_import_date"),
                                   date.isValid() ? QVariant(date) : QVariant(), p);
}
bool KvCOnlineManagerInterface::changeStdAutoLoadTimeIntervalFor(qint64 interval,
                                                                 KvCDOnlineProvider* p) {
  // Unlike the relation's interval, this one lives in the dictionary and is set without comparing;
  // an interval of 0 is stored as 0, not removed.
  return changeStdImportSettingFor(QStringLiteral("auto_load_time_interval"), interval, p);
}
