// The widget's account files (KvCAccountsManager): one encrypted keyed archive per account
// shown in the widget, which reads them from its own process.
#include "KvCAccountsManager.h"

#include "KvCDAccount.h"
#include "KvCDDayBalance.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOFXProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCDatabaseManagerInterface.h"
#include "KvCDateFormatter.h"
#include "KvCFileEncryptDecrypt.h"
#include "KvCLedgerServicesInterface.h"
#include "KvCMainAppManagerInterface.h"
#include "KvCOpenDatabaseManager.h"
#include "KvHelper.h"
#include "KvKeychainController.h"
#include "KvSVGSource.h"

#include "FetchRequest.h"
#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "ManagedObjectContext.h"
#include "StandardPaths.h"

#include <QtCore/QBuffer>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSaveFile>
#include <QtCore/QTimeZone>
#include <QtCore/QTimer>
#include <QtGui/QColor>
#include <QtGui/QImage>

const QString KvCAccountsManager::kAppGroupIdentifier = QStringLiteral("group.org.kavaro.shared");
const QString KvCAccountsManager::kWidgetPasswordService = QStringLiteral("Kavaro: Widget");
const QString KvCAccountsManager::kWidgetPasswordAccount = QStringLiteral("WidgetFilePassword");

namespace {

constexpr int kWidgetUpdateDelayMs = 1000;
constexpr int kWidgetPasswordLength = 25;

const QString kSyncIdentifier = QStringLiteral("TodayExtensionAccountSyncIdentifier");
const QString kAccountID = QStringLiteral("TodayExtensionAccountID");
const QString kIBAN = QStringLiteral("TodayExtensionAccountIBAN");
const QString kTitle = QStringLiteral("TodayExtensionAccountTitle");
const QString kHolderName = QStringLiteral("TodayExtensionAccountHolderName");
const QString kLastUpdate = QStringLiteral("TodayExtensionAccountLastUpdate");
const QString kDatabase = QStringLiteral("TodayExtensionAccountDatabase");
const QString kImage = QStringLiteral("TodayExtensionAccountImage");
const QString kShowsBalance = QStringLiteral("TodayExtensionShowsBalance");
const QString kCurrency = QStringLiteral("TodayExtensionAccountCurrency");
const QString kBalance = QStringLiteral("TodayExtensionAccountBalance");
const QString kShowsChanges = QStringLiteral("TodayExtensionShowsChanges");
const QString kOnlineRelation = QStringLiteral("online_relation");
const QString kDayBalanceValues = QStringLiteral("dayBalanceValues");

QString syncIDOf(const KvCDAccount* account) {
  return account ? account->sync_unique_id() : QString();
}

void insertText(QVariantMap* map, const QString& key, const QString& value) {
  if (!value.isEmpty()) map->insert(key, value);
}

// A stored value, or nothing when unset.
void insertStored(QVariantMap* map, const QString& key, const kvp::ManagedObject* object,
                  const QString& attribute) {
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
  return programTime.addSecs(-QTimeZone::systemTimeZone().offsetFromUtc(programTime));
}

void restrictFolder(const QString& path) {
  QFile::setPermissions(path,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QByteArray pngData(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return QByteArray();
  return bytes;
}

}  // namespace

// ---- Files.

QString KvCAccountsManager::groupContainerURL() {
  const QString container = kvp::StandardPaths::appGroupContainer(kAppGroupIdentifier);
  const QString folder =
      QDir(container).filePath(QStringLiteral("Library/Application Support/Accounts"));
  if (QFileInfo(folder).isDir()) return folder;
  if (!QDir().mkpath(folder)) {
    qWarning().noquote() << "Cannot create the widget's account folder" << folder;
    return QString();
  }
  // Every folder made here is the owner's alone.
  for (QString path = folder; path.startsWith(container) && path.size() >= container.size();
       path = QFileInfo(path).path()) {
    restrictFolder(path);
    if (path == container) break;
  }
  return folder;
}

QString KvCAccountsManager::widgetFilePathForSyncID(const QString& syncID) {
  if (syncID.isEmpty() || syncID.contains(QLatin1Char('/')) || syncID.startsWith(QLatin1Char('.')))
    return QString();
  const QString folder = groupContainerURL();
  if (folder.isEmpty()) return QString();
  return QDir(folder).filePath(syncID + QStringLiteral(".data"));
}

QString KvCAccountsManager::widgetFilePassword() {
  const QString existing = KvKeychainController::getPasswordForServiceAccount(
      kWidgetPasswordService, kWidgetPasswordAccount);
  if (existing.isNull()) {
    qWarning().noquote()
        << "The widget-file password in the keychain cannot be read; no widget file is written";
    return QString();
  }
  if (!existing.isEmpty()) return existing;
  static const QString alphabet =
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
  QString password;
  for (int i = 0; i < kWidgetPasswordLength; ++i)
    password.append(
        alphabet.at(int(QRandomGenerator::system()->bounded(quint32(alphabet.size())))));
  KvErrorPtr error;
  if (!KvKeychainController::addOrUpdatePasswordForServiceAccountPassword(
          kWidgetPasswordService, kWidgetPasswordAccount, password, &error)) {
    // Another writer may have won the race; its password counts.
    const QString stored = KvKeychainController::getPasswordForServiceAccount(
        kWidgetPasswordService, kWidgetPasswordAccount);
    if (!stored.isEmpty()) return stored;
    qWarning().noquote()
        << "No keychain store keeps the widget-file password; no widget file is written"
        << (error ? error->description() : QString());
    return QString();
  }
  return password;
}

bool KvCAccountsManager::saveAccountInformationForAccountWithIdentifier(const QVariantMap& record,
                                                                        const QString& syncID) {
  if (record.isEmpty() || syncID.isEmpty()) return false;
  kvp::SystemError archiveError;
  const QByteArray archive =
      kvp::KeyedArchiver::archivedDataWithRootObject(QVariant(record), &archiveError);
  if (archive.isEmpty()) return false;
  const QString path = widgetFilePathForSyncID(syncID);
  if (path.isEmpty()) return false;
  if (QFileInfo::exists(path)) QFile::remove(path);
  const QString password = widgetFilePassword();
  if (password.isEmpty()) return false;
  const QByteArray encrypted =
      KvCFileEncryptDecrypt().encryptDataWithPasswordError(archive, password);
  if (encrypted.isEmpty()) return false;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (file.write(encrypted) != encrypted.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

std::optional<QVariantMap> KvCAccountsManager::loadAccountInformationForAccountWithIdentifier(
    const QString& syncID) {
  const QString path = widgetFilePathForSyncID(syncID);
  if (path.isEmpty() || !QFileInfo::exists(path)) {
    m_accountsNotificationCenterInformation.remove(syncID);
    return std::nullopt;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return std::nullopt;
  const QByteArray encrypted = file.readAll();
  const QString password = widgetFilePassword();
  if (password.isEmpty()) return std::nullopt;
  const QByteArray archive =
      KvCFileEncryptDecrypt().decryptDataWithPasswordError(encrypted, password);
  if (archive.isEmpty()) return std::nullopt;
  static const QStringList allowed = {
      QStringLiteral("NSDictionary"), QStringLiteral("NSString"), QStringLiteral("NSNumber"),
      QStringLiteral("NSDate"),       QStringLiteral("NSData"),   QStringLiteral("NSDecimalNumber"),
      QStringLiteral("NSArray")};
  const QVariant root = kvp::KeyedUnarchiver::unarchivedObjectOfClasses(allowed, archive);
  if (root.typeId() != QMetaType::QVariantMap) return std::nullopt;
  return root.toMap();
}

// ---- Shown or not.

bool KvCAccountsManager::accountIsShownInNotificationCenter(KvCDAccount* account) {
  const QString syncID = syncIDOf(account);
  if (syncID.isEmpty()) return false;
  const QString path = widgetFilePathForSyncID(syncID);
  if (!path.isEmpty() && QFileInfo::exists(path)) return true;
  m_accountsNotificationCenterInformation.remove(syncID);
  return false;
}

bool KvCAccountsManager::balanceOfAccountIsShownInNotificationCenter(KvCDAccount* account) {
  const QString syncID = syncIDOf(account);
  if (syncID.isEmpty()) return false;
  auto cached = m_accountsNotificationCenterInformation.constFind(syncID);
  if (cached == m_accountsNotificationCenterInformation.constEnd()) {
    const std::optional<QVariantMap> loaded =
        loadAccountInformationForAccountWithIdentifier(syncID);
    if (!loaded) return false;
    cached = m_accountsNotificationCenterInformation.insert(syncID, *loaded);
  }
  return cached->value(kShowsBalance).toBool();
}

// ---- Record values.

QVariant KvCAccountsManager::widgetImageForAccount(KvCDAccount* account) {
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
  request.setSortDescriptors({kvp::SortDescriptor(QStringLiteral("date"), false)});
  request.setFetchLimit(2);
  const auto found = context->executeFetchRequest(request);
  if (!found) return values;
  for (kvp::ManagedObject* object : *found) {
    auto* day = dynamic_cast<KvCDDayBalance*>(object);
    if (!day || !day->date().isValid()) continue;
    const qsizetype count = day->countOfEntries();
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
  if (!provider) return dictionary;
  insertStored(&dictionary, QStringLiteral("index"), provider, QStringLiteral("index"));
  insertStored(&dictionary, QStringLiteral("sync_unique_id"), provider,
               QStringLiteral("sync_unique_id"));
  insertStored(&dictionary, QStringLiteral("sync_last_change_date"), provider,
               QStringLiteral("sync_last_change_date"));
  const bool online = m_services->hasOnlineManager();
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
    if (server.isEmpty() && online)
      server = m_services->serverURLForBankIDCountryHbciMedium(
          provider->stringValue(QStringLiteral("bank_id")),
          provider->integerValue(QStringLiteral("country_id")), 0);
    insertText(&dictionary, QStringLiteral("server_url"), server);
    insertStored(&dictionary, QStringLiteral("user_id"), provider, QStringLiteral("user_id"));
    insertStored(&dictionary, QStringLiteral("hbci_medium"), provider,
                 QStringLiteral("hbci_medium"));
    insertStored(&dictionary, QStringLiteral("customer_id"), provider,
                 QStringLiteral("customer_id"));
  } else if (dynamic_cast<KvCDOFXProvider*>(provider)) {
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
  if (m_openDatabaseManager)
    if (KvCMainAppManagerInterface* app = KvCMainAppManagerInterface::defaultManager())
      if (KvCDatabaseManagerInterface* databases = app->databaseManager())
        insertText(&record, kDatabase,
                   databases->databaseIDFromDatabaseFileName(
                       QFileInfo(m_openDatabaseManager->databaseURL().toLocalFile()).fileName()));
  const QVariant image = widgetImageForAccount(account);
  if (image.isValid()) record.insert(kImage, image);
  record.insert(kShowsBalance, false);
  insertText(&record, kCurrency, account->currency());
  const kvp::Decimal balance = account->balance();
  if (!balance.isNaN()) record.insert(kBalance, QVariant::fromValue(balance));
  record.insert(kShowsChanges, true);
  const QVariantMap relation = onlineProviderRelationForAccount(account);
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
  const QString path = widgetFilePathForSyncID(syncID);
  if (path.isEmpty() || !QFileInfo::exists(path)) {
    m_accountsNotificationCenterInformation.remove(syncID);
    return false;
  }
  const bool removed = QFile::remove(path);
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
  if (!record) {
    setNeedsWidgetUpdateForAccount(account);
    return false;
  }
  if (record->contains(kShowsBalance))
    record->insert(kShowsBalance, qint64(record->value(kShowsBalance).toBool() ? 0 : 1));
  else
    record->insert(kShowsBalance, true);
  m_accountsNotificationCenterInformation.insert(syncID, *record);
  setNeedsWidgetUpdateForAccount(account);
  return true;
}

// ---- Refresh.

bool KvCAccountsManager::setWidgetValuesForAccount(QVariantMap* record, KvCDAccount* account,
                                                   const QString& keyPath) {
  const bool all = keyPath.isEmpty();
  bool changed = false;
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
    const QVariantMap relation = onlineProviderRelationForAccount(account);
    if (!relation.isEmpty()) {
      set(kOnlineRelation, relation);
      record->insert(kDayBalanceValues, dayBalanceValuesForAccount(account));
    }
  }
  return changed;
}

bool KvCAccountsManager::updateAccountInTodayExtensionWithKeyPath(KvCDAccount* account,
                                                                  const QString& keyPath) {
  const QString syncID = syncIDOf(account);
  if (syncID.isEmpty() || !accountIsShownInNotificationCenter(account)) return false;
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
  if (!keyPath.isEmpty() && !changed) return true;
  if (changed && keyPath != QLatin1String("image"))
    record->insert(kLastUpdate, QDateTime::currentDateTimeUtc());
  m_accountsNotificationCenterInformation.insert(syncID, *record);
  saveAccountInformationForAccountWithIdentifier(*record, syncID);
  return true;
}

// ---- Queue.

bool KvCAccountsManager::setNeedsWidgetUpdateForAccount(KvCDAccount* account) {
  const QString syncID = syncIDOf(account);
  if (syncID.isEmpty() || !m_widgetAccountsToUpdate || m_widgetAccountsToUpdate->contains(syncID))
    return false;
  if (!accountIsShownInNotificationCenter(account)) return false;
  m_widgetAccountsToUpdate->append(syncID);
  if (m_widgetUpdateTimer && m_widgetUpdateTimer->isActive()) return true;
  if (!m_widgetUpdateTimer) {
    m_widgetUpdateTimer = std::make_unique<QTimer>();
    m_widgetUpdateTimer->setSingleShot(true);
    QObject::connect(m_widgetUpdateTimer.get(), &QTimer::timeout,
                     [this] { performUpdatesForWidgetNow(); });
  }
  m_widgetUpdateTimer->start(kWidgetUpdateDelayMs);
  return true;
}

bool KvCAccountsManager::isWidgetUpdateScheduled() const {
  return m_widgetUpdateTimer && m_widgetUpdateTimer->isActive();
}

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
  if (m_widgetUpdateTimer) m_widgetUpdateTimer->stop();
  if (!m_widgetAccountsToUpdate) return true;
  const QStringList queued = *m_widgetAccountsToUpdate;
  for (const QString& syncID : queued)
    if (KvCDAccount* account = accountWithSyncID(syncID))
      updateAccountInTodayExtensionWithKeyPath(account, QString());
  if (m_widgetAccountsToUpdate) m_widgetAccountsToUpdate->clear();
  return true;
}

void KvCAccountsManager::performUpdatesForWidgetNowAndDisableNewUpdates() {
  performUpdatesForWidgetNow();
  m_widgetAccountsToUpdate.reset();
}
