// The widget's account files (KvCAccountsManager): one encrypted keyed archive per account
// shown in the widget, which reads them from its own process.
#include "KvCAccountsManager.h"
#include "DataFolder.h"

#include "KvCDAccount.h"
#include "KvCDDayBalance.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOFXProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCDatabaseManagerInterface.h"
#include "KvCDateFormatter.h"
#include "KvCLedgerServicesInterface.h"
#include "KvCMainAppManagerInterface.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCWidgetAccountFiles.h"
#include "KvHelper.h"
#include "KvSVGSource.h"

#include "FetchRequest.h"
#include "ManagedObjectContext.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimeZone>
#include <QtCore/QTimer>
#include <QtGui/QColor>
#include <QtGui/QImage>

namespace {

// Waiting time in milliseconds between the first queued change and the writing of the files, so
// that changes in quick succession share one write.
constexpr int kWidgetUpdateDelayMs = 1000;
using Files = KvCWidgetAccountFiles;

// Short references to the keys that KvCWidgetAccountFiles defines, so that the records built here
// use the very names held there.
const QString& kSyncIdentifier = Files::kSyncIdentifier;
const QString& kAccountID = Files::kAccountID;
const QString& kIBAN = Files::kIBAN;
const QString& kTitle = Files::kTitle;
const QString& kHolderName = Files::kHolderName;
const QString& kLastUpdate = Files::kLastUpdate;
const QString& kDatabase = Files::kDatabase;
const QString& kDatabasePath = Files::kDatabasePath;
const QString& kImage = Files::kImage;
const QString& kShowsBalance = Files::kShowsBalance;
const QString& kCurrency = Files::kCurrency;
const QString& kBalance = Files::kBalance;
const QString& kShowsChanges = Files::kShowsChanges;
const QString& kOnlineRelation = Files::kOnlineRelation;
const QString& kDayBalanceValues = Files::kDayBalanceValues;

// An empty result stands for a missing account as well as for one without a sync id. The callers
// treat both as not being in the widget.
QString syncIDOf(const KvCDAccount* account) {
  return account ? account->sync_unique_id() : QString();
}

// An empty text leaves the key out of the record altogether, so a key that is present has
// something to show.
void insertText(QVariantMap* map, const QString& key, const QString& value) {
  if (!value.isEmpty()) map->insert(key, value);
}

// A stored value, or nothing when unset.
void insertStored(QVariantMap* map, const QString& key, const kvp::ManagedObject* object,
                  const QString& attribute) {
  // Text takes the way through insertText, so an empty string is left out like an unset value.
  // Zero and false are real values and are written.
  const QVariant value = object->valueForKey(attribute);
  if (value.isNull()) return;
  if (value.typeId() == QMetaType::QString) {
    insertText(map, key, value.toString());
    return;
  }
  map->insert(key, value);
}

// Program time stores the local wall clock as if it were GMT; the widget wants real time.
QDateTime realTime(const QDateTime& programTime) {
  if (!programTime.isValid()) return programTime;
  // Subtracts the zone's distance from GMT. In a zone two hours ahead, 14:00 on the wall is stored
  // as 14:00 GMT and becomes 12:00 GMT here, which is the actual moment.
  return programTime.addSecs(-QTimeZone::systemTimeZone().offsetFromUtc(programTime));
}

QByteArray pngData(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // An empty array signals that encoding failed; the callers then leave the picture out.
  if (!image.save(&buffer, "PNG")) return QByteArray();
  return bytes;
}

}  // namespace

// ---- Files.

bool KvCAccountsManager::saveAccountInformationForAccountWithIdentifier(const QVariantMap& record,
                                                                        const QString& syncID) {
  return Files::saveAccountInformation(record, syncID);
}

std::optional<QVariantMap> KvCAccountsManager::loadAccountInformationForAccountWithIdentifier(
    const QString& syncID) {
  const QString path = Files::widgetFilePathForSyncID(syncID);
  // The file decides whether an account is in the widget. When it is gone, the cached record is
  // dropped too, so that later calls do not go on working with it.
  if (path.isEmpty() || !QFileInfo::exists(path)) {
    m_accountsNotificationCenterInformation.remove(syncID);
    return std::nullopt;
  }
  return Files::loadAccountInformationAtPath(path, Files::widgetFilePassword());
}

// ---- Shown or not.

bool KvCAccountsManager::accountIsShownInNotificationCenter(KvCDAccount* account) {
  const QString syncID = syncIDOf(account);
  if (syncID.isEmpty()) return false;
  const QString path = Files::widgetFilePathForSyncID(syncID);
  // A cached record alone is not enough to count as shown. If the file is missing, the cache entry
  // is removed on the way out.
  if (!path.isEmpty() && QFileInfo::exists(path)) return true;
  m_accountsNotificationCenterInformation.remove(syncID);
  return false;
}

bool KvCAccountsManager::balanceOfAccountIsShownInNotificationCenter(KvCDAccount* account) {
  const QString syncID = syncIDOf(account);
  if (syncID.isEmpty()) return false;
  auto cached = m_accountsNotificationCenterInformation.constFind(syncID);
  // The file is read only on the first question; afterwards the cached record answers. The
  // iterator is taken anew from the insertion, because the one from the search pointed to the end.
  if (cached == m_accountsNotificationCenterInformation.constEnd()) {
    const std::optional<QVariantMap> loaded =
        loadAccountInformationForAccountWithIdentifier(syncID);
    if (!loaded) return false;
    cached = m_accountsNotificationCenterInformation.insert(syncID, *loaded);
  }
  // The switch can be stored as a bool or, after a toggle, as the number 0 or 1, and toBool reads
  // both forms.
  return cached->value(kShowsBalance).toBool();
}

// ---- Record values.

QVariant KvCAccountsManager::widgetImageForAccount(KvCDAccount* account) {
  // The account offers either a picture of its own or the name of a symbol. The former is encoded
  // directly, the latter drawn from its SVG in light grey. An invalid value means no picture, and
  // setWidgetValuesForAccount then keeps the one already in the record.
  const QVariant object = account->imageObjectForGui();
  if (object.typeId() == QMetaType::QImage) {
    const QByteArray png = pngData(object.value<QImage>());
    return png.isEmpty() ? QVariant() : QVariant(png);
  }
  const QString name = object.toString();
  const std::shared_ptr<const KvSVGSource> source = KvSVGSource::sharedSource();
  if (name.isEmpty() || !source) return QVariant();
  const std::shared_ptr<const KvSVGDocument> svg =
      source->svgNamedWithMainColor(name, QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1.0f));
  if (!svg) return QVariant();
  const QImage image = KvHelper::helper()->convertSVGDataToImageOfSizeScaleFactorForiOS(
      svg.get(), QSizeF(128, 128), 2.0);
  const QByteArray png = image.isNull() ? QByteArray() : pngData(image);
  return png.isEmpty() ? QVariant() : QVariant(png);
}

QVariantMap KvCAccountsManager::dayBalanceValuesForAccount(KvCDAccount* account) const {
  QVariantMap values;
  kvp::ManagedObjectContext* context = account->managedObjectContext();
  if (!context) return values;
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("DayBalance"));
  request.setPredicate(
      kvp::Predicate::format(QStringLiteral("(account == %@ AND date <= %@)"), account,
                             KvHelper::helper()->getLastDayTimeOfDay(KvHelper::actual_Kv_date())));
  // Newest first, so that the limit of two picks the latest days up to the end of today and not
  // the oldest ones of the account.
  request.setSortDescriptors({kvp::SortDescriptor(QStringLiteral("date"), false)});
  request.setFetchLimit(2);
  const auto found = context->executeFetchRequest(request);
  if (!found) return values;
  for (kvp::ManagedObject* object : *found) {
    auto* day = dynamic_cast<KvCDDayBalance*>(object);
    if (!day || !day->date().isValid()) continue;
    const qsizetype count = day->countOfEntries();
    // A day without entries is left out but has already used up one of the two fetched places. If
    // today has none and the day before has three, the result holds the single value 3.
    if (count == 0) continue;
    values.insert(KvCDateFormatter::standardTodayExtensionFormatter()->stringFromDate(day->date()),
                  QVariant::fromValue<quint64>(quint64(count)));
  }
  return values;
}

QVariantMap KvCAccountsManager::onlineProviderForOnlineProviderRelationWithAccount(
    kvp::ManagedObject* relation, KvCDAccount* account) {
  QVariantMap dictionary;
  kvp::ManagedObject* provider =
      relation ? relation->relatedObject(QStringLiteral("online_provider")) : nullptr;
  // Without a relation or a provider the map stays empty, and the caller then leaves out the whole
  // key.
  if (!provider) return dictionary;
  insertStored(&dictionary, QStringLiteral("index"), provider, QStringLiteral("index"));
  insertStored(&dictionary, QStringLiteral("sync_unique_id"), provider,
               QStringLiteral("sync_unique_id"));
  insertStored(&dictionary, QStringLiteral("sync_last_change_date"), provider,
               QStringLiteral("sync_last_change_date"));
  const bool online = m_services->hasOnlineManager();
  // The actual class of the provider decides which fields are written. The three fields above are
  // common to both kinds, and a provider of another class gets no more than those.
  if (dynamic_cast<KvCDHBCIProvider*>(provider)) {
    insertStored(&dictionary, QStringLiteral("country_id"), provider, QStringLiteral("country_id"));
    if (online) {
      insertText(&dictionary, QStringLiteral("TodayExtensionUPDAccountID"),
                 m_services->updAccountIDForAccountIDHbciProvider(account->account_id(), provider));
      if (const std::optional<qint64> tan = m_services->firstTanMethodForHBCIProvider(provider))
        dictionary.insert(QStringLiteral("TodayExtensionUPDTANMethod"), *tan);
    }
    insertStored(&dictionary, QStringLiteral("bank_id"), provider, QStringLiteral("bank_id"));
    insertStored(&dictionary, QStringLiteral("version"), provider, QStringLiteral("version"));
    QString server = provider->stringValue(QStringLiteral("server_url"));
    // A server address stored with the provider wins. Only if there is none is it looked up by
    // bank and country, which needs the online manager.
    if (server.isEmpty() && online)
      server = m_services->serverURLForBankIDCountryHbciMedium(
          provider->stringValue(QStringLiteral("bank_id")),
          provider->integerValue(QStringLiteral("country_id")), 0);
    insertText(&dictionary, QStringLiteral("server_url"), server);
    insertStored(&dictionary, QStringLiteral("user_id"), provider, QStringLiteral("user_id"));
    // Always written: an unset medium is PIN/TAN, and the widget tells FinTS from OFX by it.
    dictionary.insert(QStringLiteral("hbci_medium"),
                      qint64(provider->integerValue(QStringLiteral("hbci_medium"))));
    insertStored(&dictionary, QStringLiteral("customer_id"), provider,
                 QStringLiteral("customer_id"));
  } else if (dynamic_cast<KvCDOFXProvider*>(provider)) {
    // These attributes keep their own names as keys in the record, so one loop can copy them;
    // unset ones are skipped.
    for (const char* key :
         {"country_id", "version", "server_url", "user_id", "app_id", "fid", "org"})
      insertStored(&dictionary, QLatin1String(key), provider, QLatin1String(key));
    if (online) {
      const QVariantMap ofx = m_services->ofxAccountDictForAccount(account);
      if (!ofx.isEmpty()) dictionary.insert(QStringLiteral("ofxAccountDict"), ofx);
    }
  }
  return dictionary;
}

QVariantMap KvCAccountsManager::onlineProviderRelationForAccount(KvCDAccount* account) {
  QVariantMap dictionary;
  KvCDOnlineProviderRelation* relation = account ? account->online_relation() : nullptr;
  if (!relation) return dictionary;
  insertStored(&dictionary, QStringLiteral("auto_load_time_interval"), relation,
               QStringLiteral("auto_load_time_interval"));
  insertStored(&dictionary, QStringLiteral("online_amount"), relation,
               QStringLiteral("online_amount"));
  insertStored(&dictionary, QStringLiteral("sync_unique_id"), relation,
               QStringLiteral("sync_unique_id"));
  for (const char* key : {"last_import_date", "last_import_try_date"}) {
    // These two dates are stored in program time and are converted, so that the widget can compare
    // them with the real clock. An invalid date is left out.
    const QDateTime date = relation->dateValue(QLatin1String(key));
    if (date.isValid()) dictionary.insert(QLatin1String(key), realTime(date));
  }
  insertStored(&dictionary, QStringLiteral("sync_last_change_date"), relation,
               QStringLiteral("sync_last_change_date"));
  const QVariantMap provider =
      onlineProviderForOnlineProviderRelationWithAccount(relation, account);
  if (!provider.isEmpty()) dictionary.insert(QStringLiteral("online_provider"), provider);
  return dictionary;
}

// ---- Adding, removing, switching.

bool KvCAccountsManager::addAccountToTodayExtensionWidget(KvCDAccount* account) {
  const QString syncID = syncIDOf(account);
  if (syncID.isEmpty()) return false;
  if (m_accountsNotificationCenterInformation.contains(syncID)) {
    // A full refresh writes the cached record back.
    QVariantMap record = m_accountsNotificationCenterInformation.value(syncID);
    // The empty key path asks for all values. The switch for showing the balance is not among
    // them, so a refresh keeps what the user chose.
    setWidgetValuesForAccount(&record, account, QString());
    record.insert(kLastUpdate, QDateTime::currentDateTimeUtc());
    m_accountsNotificationCenterInformation.insert(syncID, record);
    return saveAccountInformationForAccountWithIdentifier(record, syncID);
  }
  QVariantMap record;
  insertText(&record, kSyncIdentifier, syncID);
  insertText(&record, kAccountID, account->account_id());
  insertText(&record, kIBAN, account->iban());
  insertText(&record, kTitle, account->title_for_gui());
  insertText(&record, kHolderName, account->holder_name());
  record.insert(kLastUpdate, QDateTime::currentDateTimeUtc());
  // File name and path of the open package go into the record, so that the widget can tell which
  // database the account belongs to.
  if (m_openDatabaseManager) {
    if (KvCMainAppManagerInterface* app = KvCMainAppManagerInterface::defaultManager())
      if (KvCDatabaseManagerInterface* databases = app->databaseManager())
        insertText(&record, kDatabase,
                   databases->databaseIDFromDatabaseFileName(
                       QFileInfo(m_openDatabaseManager->databaseURL().toLocalFile()).fileName()));
    insertText(&record, kDatabasePath, m_openDatabaseManager->databaseURL().toLocalFile());
  }
  const QVariant image = widgetImageForAccount(account);
  if (image.isValid()) record.insert(kImage, image);
  // A newly added account starts with its balance hidden; toggleAccountBalanceForAccount is what
  // reveals it.
  record.insert(kShowsBalance, false);
  insertText(&record, kCurrency, account->currency());
  const kvp::Decimal balance = account->balance();
  // A balance that is not a number is left out, so the record holds either a usable amount or
  // none.
  if (!balance.isNaN()) record.insert(kBalance, QVariant::fromValue(balance));
  record.insert(kShowsChanges, true);
  const QVariantMap relation = onlineProviderRelationForAccount(account);
  // The counts of entries per day are added only together with an online connection; an account
  // without one gets neither key.
  if (!relation.isEmpty()) {
    record.insert(kOnlineRelation, relation);
    record.insert(kDayBalanceValues, dayBalanceValuesForAccount(account));
  }
  const bool saved = saveAccountInformationForAccountWithIdentifier(record, syncID);
  m_accountsNotificationCenterInformation.insert(syncID, record);
  return saved;
}

bool KvCAccountsManager::removeAccountFromTodayExtensionWidget(KvCDAccount* account) {
  const QString syncID = syncIDOf(account);
  if (syncID.isEmpty()) return false;
  const QString path = Files::widgetFilePathForSyncID(syncID);
  // Returns false when there was no file to remove, but still drops a cached record left behind.
  if (path.isEmpty() || !QFileInfo::exists(path)) {
    m_accountsNotificationCenterInformation.remove(syncID);
    return false;
  }
  const bool removed = kvp::DataFolder::removeFile(path);
  // The cache follows the file: if the removal fails, the record stays, because the account is
  // still shown.
  if (removed) m_accountsNotificationCenterInformation.remove(syncID);
  return removed;
}

bool KvCAccountsManager::toggleAccountBalanceForAccount(KvCDAccount* account) {
  const QString syncID = syncIDOf(account);
  if (syncID.isEmpty()) return false;
  std::optional<QVariantMap> record;
  if (m_accountsNotificationCenterInformation.contains(syncID))
    record = m_accountsNotificationCenterInformation.value(syncID);
  else
    record = loadAccountInformationForAccountWithIdentifier(syncID);
  // Without a record there is no switch to flip. The result is false, and the account is only
  // offered to the queue.
  if (!record) {
    setNeedsWidgetUpdateForAccount(account);
    return false;
  }
  // Flips the stored value, so false becomes 1 and the next toggle makes it 0. A record without
  // the switch counts as hidden and becomes shown.
  if (record->contains(kShowsBalance))
    record->insert(kShowsBalance, qint64(record->value(kShowsBalance).toBool() ? 0 : 1));
  else
    record->insert(kShowsBalance, true);
  // The flipped switch goes into the cache only. The queued refresh starts from the cached record
  // and writes it to the file, so the cache has to be set before the refresh runs.
  m_accountsNotificationCenterInformation.insert(syncID, *record);
  setNeedsWidgetUpdateForAccount(account);
  return true;
}

// ---- Refresh.

bool KvCAccountsManager::setWidgetValuesForAccount(QVariantMap* record, KvCDAccount* account,
                                                   const QString& keyPath) {
  const bool all = keyPath.isEmpty();
  bool changed = false;
  // An invalid value or an empty text leaves the earlier entry in place. The flag therefore says
  // that something was written, not that it differs from before.
  auto set = [&](const QString& key, const QVariant& value) {
    if (!value.isValid() || (value.typeId() == QMetaType::QString && value.toString().isEmpty()))
      return;
    record->insert(key, value);
    changed = true;
  };
  if (all || keyPath == QLatin1String("balance")) {
    const kvp::Decimal balance = account->balance();
    if (!balance.isNaN()) set(kBalance, QVariant::fromValue(balance));
  }
  if (all || keyPath == QLatin1String("title")) set(kTitle, account->title_for_gui());
  if (all || keyPath == QLatin1String("holder_name")) set(kHolderName, account->holder_name());
  if (all || keyPath == QLatin1String("iban")) set(kIBAN, account->iban());
  if (all || keyPath == QLatin1String("account_id")) set(kAccountID, account->account_id());
  if (all || keyPath == QLatin1String("currency")) set(kCurrency, account->currency());
  if (all || keyPath == QLatin1String("image")) set(kImage, widgetImageForAccount(account));
  if (all) {
    // The package refreshing the record is the one the widget opens (a record written before
    // the path was kept gains it here).
    if (m_openDatabaseManager)
      set(kDatabasePath, m_openDatabaseManager->databaseURL().toLocalFile());
    const QVariantMap relation = onlineProviderRelationForAccount(account);
    if (!relation.isEmpty()) {
      set(kOnlineRelation, relation);
      // Replaces the old counts as a whole, even with an empty map, so that days which are no
      // longer among the latest two disappear from the record.
      record->insert(kDayBalanceValues, dayBalanceValuesForAccount(account));
    }
  }
  return changed;
}

bool KvCAccountsManager::updateAccountInTodayExtensionWithKeyPath(KvCDAccount* account,
                                                                  const QString& keyPath) {
  const QString syncID = syncIDOf(account);
  // False means that the account is not in the widget. Everything after this returns true, also
  // when there is nothing to write for the given key path.
  if (syncID.isEmpty() || !accountIsShownInNotificationCenter(account)) return false;
  // These are the key paths that setWidgetValuesForAccount can handle one by one. Another one,
  // such as "comment", ends here before a record is loaded. An empty path stands for a full
  // refresh.
  static const QStringList kKeyPaths = {QStringLiteral("balance"),     QStringLiteral("title"),
                                        QStringLiteral("holder_name"), QStringLiteral("iban"),
                                        QStringLiteral("account_id"),  QStringLiteral("currency"),
                                        QStringLiteral("image")};
  if (!keyPath.isEmpty() && !kKeyPaths.contains(keyPath)) return true;
  std::optional<QVariantMap> record;
  if (m_accountsNotificationCenterInformation.contains(syncID))
    record = m_accountsNotificationCenterInformation.value(syncID);
  else
    record = loadAccountInformationForAccountWithIdentifier(syncID);
  if (!record) return true;
  const bool changed = setWidgetValuesForAccount(&*record, account, keyPath);
  // A single key path that gave no value saves nothing, while a full refresh goes on to write the
  // file. The latter is what brings a changed balance switch from the cache into the file.
  if (!keyPath.isEmpty() && !changed) return true;
  // A new picture alone does not count as an update of the account's data, so the time shown for
  // it stays.
  if (changed && keyPath != QLatin1String("image"))
    record->insert(kLastUpdate, QDateTime::currentDateTimeUtc());
  m_accountsNotificationCenterInformation.insert(syncID, *record);
  saveAccountInformationForAccountWithIdentifier(*record, syncID);
  return true;
}

// ---- Queue.

bool KvCAccountsManager::setNeedsWidgetUpdateForAccount(KvCDAccount* account) {
  const QString syncID = syncIDOf(account);
  // The queue holds each id once, and its pointer is null after updates have been disabled. An id
  // that is already waiting returns false, since its pending refresh will pick up the newest
  // values anyway.
  if (syncID.isEmpty() || !m_widgetAccountsToUpdate || m_widgetAccountsToUpdate->contains(syncID))
    return false;
  if (!accountIsShownInNotificationCenter(account)) return false;
  m_widgetAccountsToUpdate->append(syncID);
  // A running timer is not started again, so a steady flow of changes cannot put off the writing.
  // Changes at 0 and 600 milliseconds are both written at about 1000.
  if (m_widgetUpdateTimer && m_widgetUpdateTimer->isActive()) return true;
  if (!m_widgetUpdateTimer) {
    m_widgetUpdateTimer = std::make_unique<QTimer>();
    m_widgetUpdateTimer->setSingleShot(true);
    // The manager owns the timer, so the captured pointer to it is not used after the manager has
    // gone.
    QObject::connect(m_widgetUpdateTimer.get(), &QTimer::timeout,
                     [this] { performUpdatesForWidgetNow(); });
  }
  m_widgetUpdateTimer->start(kWidgetUpdateDelayMs);
  return true;
}

bool KvCAccountsManager::isWidgetUpdateScheduled() const {
  return m_widgetUpdateTimer && m_widgetUpdateTimer->isActive();
}

// The queue holds ids and not pointers, so the account is looked up at the time of writing. One
// that was deleted in the meantime gives null and is passed over.
KvCDAccount* KvCAccountsManager::accountWithSyncID(const QString& syncID) const {
  kvp::ManagedObjectContext* context = managedObjectContext();
  if (!context || syncID.isEmpty()) return nullptr;
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("Account"));
  request.setPredicate(kvp::Predicate::format(QStringLiteral("sync_unique_id == %@"), syncID));
  request.setFetchLimit(1);
  const auto found = context->executeFetchRequest(request);
  return found && !found->isEmpty() ? dynamic_cast<KvCDAccount*>(found->first()) : nullptr;
}

bool KvCAccountsManager::performUpdatesForWidgetNow() {
  // A direct call can come before the timer fires; stopping it avoids a second run for the same
  // queue.
  if (m_widgetUpdateTimer) m_widgetUpdateTimer->stop();
  if (!m_widgetAccountsToUpdate) return true;
  // Works on a copy, so that the loop does not depend on the queue staying unchanged while
  // accounts are refreshed. The queue does not record what has changed, so each account gets a
  // full refresh.
  const QStringList queued = *m_widgetAccountsToUpdate;
  for (const QString& syncID : queued)
    if (KvCDAccount* account = accountWithSyncID(syncID))
      updateAccountInTodayExtensionWithKeyPath(account, QString());
  if (m_widgetAccountsToUpdate) m_widgetAccountsToUpdate->clear();
  return true;
}

void KvCAccountsManager::performUpdatesForWidgetNowAndDisableNewUpdates() {
  // The waiting updates are written first, because without the queue the method above returns at
  // once. From then on setNeedsWidgetUpdateForAccount finds no queue and refuses new requests.
  performUpdatesForWidgetNow();
  m_widgetAccountsToUpdate.reset();
}
