#include "KvCOrdersInDoubt.h"

#include "CryptStore.h"
#include "KvCDateFormatter.h"
#include "KvCOpenDatabaseManager.h"
#include "Localization.h"
#include "PersistentStoreCoordinator.h"
#include "SaveChangesRequest.h"
#include "StoreError.h"

#include "CryptStoreKey.h"
#include "OpenedFolder.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QUuid>
#include <QtCore/QVariantMap>

#include <cerrno>
#include <cstring>

namespace {

const QString kId = QStringLiteral("id");

// The list as the metadata of a store holds it (empty when none).
QVariantList listInMetadata(const QVariantMap& metadata) {
  return metadata.value(KvCOrdersInDoubt::metadataKey()).toList();
}

QVariantMap withList(QVariantMap metadata, const QVariantList& list) {
  if (list.isEmpty())
    metadata.remove(KvCOrdersInDoubt::metadataKey());
  else
    metadata.insert(KvCOrdersInDoubt::metadataKey(), list);
  return metadata;
}

kvp::IncrementalStore* storeOf(const KvCOpenDatabaseManager& database) {
  const auto& coordinator = database.persistentStoreCoordinator();
  if (!coordinator) return nullptr;
  const QList<kvp::IncrementalStore*> stores = coordinator->persistentStores();
  return stores.isEmpty() ? nullptr : stores.constFirst();
}

QVariantList storedList(const KvCOpenDatabaseManager& database) {
  kvp::IncrementalStore* store = storeOf(database);
  if (!store) return {};
  return listInMetadata(database.persistentStoreCoordinator()->metadataForPersistentStore(store));
}

// Beside the store file while its list holds orders: a replacement of the file (which cannot
// read the list without the password) keeps the file it replaces only then. It names nothing
// of the orders.
const QString kMarkerName = QStringLiteral("ordersInDoubt.flag");

QString markerPathFor(const QString& storePath) {
  return QFileInfo(storePath).dir().filePath(kMarkerName);
}

bool setMarker(const QString& storePath, bool set) {
  const QString path = markerPathFor(storePath);
  if (QFileInfo::exists(path) == set) return true;
  QString name;
  const kvp::OpenedFolder holder = kvp::OpenedFolder::holderOf(path, &name);
  return set ? holder.writeFile(name, QByteArray()) : holder.removeFile(name) && holder.sync();
}

// Writes the list into the store's metadata and through to the disk, with nothing else of the
// database: the user's unsaved changes stay unsaved, and the write is one transaction of the
// store file (whose journal is synced before it commits). The marker comes first and goes last.
bool storeList(KvCOpenDatabaseManager& database, const QVariantList& list) {
  kvp::IncrementalStore* store = storeOf(database);
  if (!store) return false;
  const QString storePath = database.databaseStoreFileURL().toLocalFile();
  if (!list.isEmpty() && !setMarker(storePath, true)) {
    qWarning().noquote() << "The orders in doubt could not be marked:" << std::strerror(errno);
    return false;
  }
  const auto& coordinator = database.persistentStoreCoordinator();
  const QVariantMap before = coordinator->metadataForPersistentStore(store);
  coordinator->setMetadataForPersistentStore(withList(before, list), store);
  kvp::StoreError error;
  if (coordinator->executeRequest(store, kvp::SaveChangesRequest({}, {}, {}), nullptr, nullptr,
                                  &error)) {
    // A marker left by a failed removal only costs a copy at the next replacement.
    if (list.isEmpty()) setMarker(storePath, false);
    return true;
  }
  qWarning().noquote() << "The orders in doubt could not be written:"
                       << error.localizedDescription();
  // What could not be written down is not kept either: an order refused here is never sent,
  // and the next save of the database would write it as one that may have gone out.
  coordinator->setMetadataForPersistentStore(before, store);
  return false;
}

QVariantMap entryOf(const KvCOrdersInDoubt::Order& order) {
  return QVariantMap{{kId, order.id},
                     {QStringLiteral("what"), order.what},
                     {QStringLiteral("from"), order.from},
                     {QStringLiteral("to"), order.to},
                     {QStringLiteral("amount"), order.amount},
                     {QStringLiteral("sentAt"), order.sentAt.toString(Qt::ISODateWithMs)}};
}

}  // namespace

QString KvCOrdersInDoubt::metadataKey() { return QStringLiteral("ordersInDoubt"); }

QString KvCOrdersInDoubt::record(KvCOpenDatabaseManager& database, const Order& order) {
  Order written = order;
  if (written.id.isEmpty()) written.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  QVariantList list = storedList(database);
  bool replaced = false;
  for (QVariant& entry : list)
    if (entry.toMap().value(kId).toString() == written.id) {
      entry = entryOf(written);
      replaced = true;
    }
  if (!replaced) list.append(entryOf(written));
  return storeList(database, list) ? written.id : QString();
}

bool KvCOrdersInDoubt::settle(KvCOpenDatabaseManager& database, const QString& id) {
  return id.isEmpty() || confirm(database, {id});
}

QList<KvCOrdersInDoubt::Order> KvCOrdersInDoubt::kept(const KvCOpenDatabaseManager& database) {
  QList<Order> orders;
  for (const QVariant& entry : storedList(database)) {
    const QVariantMap map = entry.toMap();
    orders.append(Order{
        map.value(kId).toString(), map.value(QStringLiteral("what")).toString(),
        map.value(QStringLiteral("from")).toString(), map.value(QStringLiteral("to")).toString(),
        map.value(QStringLiteral("amount")).toString(),
        QDateTime::fromString(map.value(QStringLiteral("sentAt")).toString(), Qt::ISODateWithMs)});
  }
  return orders;
}

bool KvCOrdersInDoubt::confirm(KvCOpenDatabaseManager& database, const QStringList& ids) {
  const QVariantList list = storedList(database);
  QVariantList left;
  for (const QVariant& entry : list)
    if (!ids.contains(entry.toMap().value(kId).toString())) left.append(entry);
  return left.size() == list.size() || storeList(database, left);
}

KvErrorPtr KvCOrdersInDoubt::reminder(KvCOpenDatabaseManager& database) {
  const QList<Order> orders = kept(database);
  if (orders.isEmpty()) return nullptr;
  QStringList lines;
  QStringList shown;
  for (const Order& order : orders) {
    lines << kvp::tr("_ORDER_IN_DOUBT_LINE")
                 .arg(order.what, order.amount, order.from, order.to,
                      KvCDateFormatter::standardDateFormatterWithShortTime()->stringFromDate(
                          order.sentAt));
    shown << order.id;
  }
  KvErrorPtr reminder = KvError::warningWithTitleDescription(
      kvp::tr("_ORDERS_IN_DOUBT_TITLE"),
      kvp::tr("_ORDERS_IN_DOUBT_DESC") + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n')));
  // The confirmation drops the orders it showed, never one written while it was up.
  reminder->addButtonWithNameTargetActionParameterObject(
      kvp::tr("_ORDERS_IN_DOUBT_CONFIRM"), &database,
      [shown](QObject* target, const QVariant&) {
        if (auto* open = qobject_cast<KvCOpenDatabaseManager*>(target)) confirm(*open, shown);
      },
      QVariant(), KvErrorButtonDefinition::Destructive);
  // The way out keeps the reminder for the next opening; it is the default as well, as the other
  // choice removes the record.
  reminder->addButtonWithNameTargetActionParameterObject(kvp::tr("_ORDERS_IN_DOUBT_LATER"), nullptr,
                                                         {}, QVariant());
  return reminder;
}

QString KvCOrdersInDoubt::replacedStorePathFor(const QString& storePath) {
  const QFileInfo info(storePath);
  return info.dir().filePath(info.completeBaseName() + QStringLiteral("_replaced.db"));
}

bool KvCOrdersInDoubt::keepReplacedStore(const QString& oldStorePath, const QString& newStorePath,
                                         bool* made) {
  if (made) *made = false;
  const QString kept = replacedStorePathFor(newStorePath);
  if (QFileInfo::exists(kept)) return true;
  // The list to keep is in a store replaced earlier and not opened since, or in the old store
  // while it holds orders.
  QString source = replacedStorePathFor(oldStorePath);
  if (!QFileInfo(source).isFile())
    source = QFileInfo::exists(markerPathFor(oldStorePath)) ? oldStorePath : QString();
  if (source.isEmpty() || !QFileInfo(source).isFile()) return true;
  QString fromName, toName;
  const kvp::OpenedFolder from = kvp::OpenedFolder::holderOf(source, &fromName);
  const kvp::OpenedFolder to = kvp::OpenedFolder::holderOf(kept, &toName);
  if (kvp::OpenedFolder::copyFile(from, fromName, to, toName) && to.sync()) {
    if (made) *made = true;
    return true;
  }
  qWarning().noquote() << "The store to be replaced could not be kept:" << kept
                       << std::strerror(errno);
  return false;
}

void KvCOrdersInDoubt::dropKeptStore(const QString& newStorePath) {
  QString name;
  const kvp::OpenedFolder holder =
      kvp::OpenedFolder::holderOf(replacedStorePathFor(newStorePath), &name);
  if (!holder.removeFile(name) || !holder.sync())
    qWarning().noquote() << "The kept store could not be removed:"
                         << replacedStorePathFor(newStorePath);
}

void KvCOrdersInDoubt::takeOverReplacedStore(KvCOpenDatabaseManager& database,
                                             const std::shared_ptr<const CryptStoreKey>& key) {
  const QString kept = replacedStorePathFor(database.databaseStoreFileURL().toLocalFile());
  if (!QFileInfo(kept).isFile()) return;
  bool passwordCorrect = false;
  kvp::StoreError error;
  const std::optional<QVariantMap> metadata = CryptStore::metadataForCryptStoreAtURL(
      QUrl::fromLocalFile(kept), key, &passwordCorrect, &error);
  if (!metadata || !passwordCorrect) {
    qWarning().noquote() << "The replaced store cannot be read; its orders in doubt are lost:"
                         << error.localizedDescription();
  } else {
    // The list is this device's: the file that came in holds another device's, or an older one.
    if (!storeList(database, listInMetadata(*metadata))) return;  // tried next time
  }
  dropKeptStore(database.databaseStoreFileURL().toLocalFile());
}
