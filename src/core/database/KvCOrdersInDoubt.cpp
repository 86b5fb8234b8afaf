#include "KvCOrdersInDoubt.h"

#include "KvCDateFormatter.h"
#include "KvCOpenDatabaseManager.h"
#include "Localization.h"
#include "PersistentStoreCoordinator.h"

#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

namespace {

kvp::IncrementalStore* storeOf(const KvCOpenDatabaseManager& database) {
  const auto& coordinator = database.persistentStoreCoordinator();
  if (!coordinator) return nullptr;
  const QList<kvp::IncrementalStore*> stores = coordinator->persistentStores();
  return stores.isEmpty() ? nullptr : stores.constFirst();
}

QVariantList storedList(const KvCOpenDatabaseManager& database) {
  kvp::IncrementalStore* store = storeOf(database);
  if (!store) return {};
  return database.persistentStoreCoordinator()
      ->metadataForPersistentStore(store)
      .value(KvCOrdersInDoubt::metadataKey())
      .toList();
}

bool storeList(KvCOpenDatabaseManager& database, const QVariantList& list) {
  kvp::IncrementalStore* store = storeOf(database);
  if (!store) return false;
  const auto& coordinator = database.persistentStoreCoordinator();
  QVariantMap metadata = coordinator->metadataForPersistentStore(store);
  if (list.isEmpty())
    metadata.remove(KvCOrdersInDoubt::metadataKey());
  else
    metadata.insert(KvCOrdersInDoubt::metadataKey(), list);
  coordinator->setMetadataForPersistentStore(metadata, store);
  return database.saveChanges(nullptr);
}

}  // namespace

QString KvCOrdersInDoubt::metadataKey() { return QStringLiteral("ordersInDoubt"); }

bool KvCOrdersInDoubt::keep(KvCOpenDatabaseManager& database, const Order& order) {
  QVariantList list = storedList(database);
  list.append(QVariantMap{{QStringLiteral("what"), order.what},
                          {QStringLiteral("from"), order.from},
                          {QStringLiteral("to"), order.to},
                          {QStringLiteral("amount"), order.amount},
                          {QStringLiteral("sentAt"), order.sentAt.toString(Qt::ISODateWithMs)}});
  return storeList(database, list);
}

QList<KvCOrdersInDoubt::Order> KvCOrdersInDoubt::kept(const KvCOpenDatabaseManager& database) {
  QList<Order> orders;
  for (const QVariant& entry : storedList(database)) {
    const QVariantMap map = entry.toMap();
    orders.append(Order{
        map.value(QStringLiteral("what")).toString(), map.value(QStringLiteral("from")).toString(),
        map.value(QStringLiteral("to")).toString(), map.value(QStringLiteral("amount")).toString(),
        QDateTime::fromString(map.value(QStringLiteral("sentAt")).toString(), Qt::ISODateWithMs)});
  }
  return orders;
}

bool KvCOrdersInDoubt::confirm(KvCOpenDatabaseManager& database) {
  return storedList(database).isEmpty() || storeList(database, {});
}

KvErrorPtr KvCOrdersInDoubt::reminder(KvCOpenDatabaseManager& database) {
  const QList<Order> orders = kept(database);
  if (orders.isEmpty()) return nullptr;
  QStringList lines;
  for (const Order& order : orders)
    lines << kvp::tr("_ORDER_IN_DOUBT_LINE")
                 .arg(order.what, order.amount, order.from, order.to,
                      KvCDateFormatter::standardDateFormatterWithShortTime()->stringFromDate(
                          order.sentAt));
  KvErrorPtr reminder = KvError::warningWithTitleDescription(
      kvp::tr("_ORDERS_IN_DOUBT_TITLE"),
      kvp::tr("_ORDERS_IN_DOUBT_DESC") + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n')));
  reminder->addButtonWithNameTargetActionParameterObject(
      kvp::tr("_ORDERS_IN_DOUBT_CONFIRM"), &database,
      [](QObject* target, const QVariant&) {
        if (auto* open = qobject_cast<KvCOpenDatabaseManager*>(target)) confirm(*open);
      },
      QVariant(), KvErrorButtonDefinition::Destructive);
  // The way out keeps the reminder for the next opening; it is the default as well, as the other
  // choice removes the record.
  reminder->addButtonWithNameTargetActionParameterObject(kvp::tr("_ORDERS_IN_DOUBT_LATER"), nullptr,
                                                         {}, QVariant());
  return reminder;
}
