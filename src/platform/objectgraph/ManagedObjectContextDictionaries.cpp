// Dictionary fetches of the context: by the store, or from the objects while unsaved changes
// count.

#include "ManagedObjectContext.h"

#include "Decimal.h"
#include "DecimalSupport.h"
#include "ManagedObject.h"
#include "PersistentStoreCoordinator.h"
#include "StoreRequestResult.h"

#include <QtCore/QDateTime>

namespace kvp {

namespace {

// A related object stands as its ID, as the store answers it.
QVariant dictionaryValue(const ManagedObject* object, const QString& keyPath) {
  // The key path "self" names the object itself in upper or lower case; it is answered here and
  // never reaches valueForKeyPath.
  if (keyPath.compare(QStringLiteral("self"), Qt::CaseInsensitive) == 0)
    return QVariant::fromValue(object->objectID());
  const QVariant value = object->valueForKeyPath(keyPath);
  // An empty to-one relationship becomes an invalid variant, which the callers leave out of the
  // row just like a missing attribute.
  if (value.metaType() == QMetaType::fromType<ManagedObject*>()) {
    const ManagedObject* related = value.value<ManagedObject*>();
    return related ? QVariant::fromValue(related->objectID()) : QVariant();
  }
  return value;
}

// Builds the text by which values count as the same group. The type name in front keeps the int 1
// ("int1") apart from the string "1" ("QString1"). Dates compare by their instant in milliseconds,
// whatever their time zone, and an invalid value gives an empty text.
QString groupText(const QVariant& value) {
  if (value.metaType() == QMetaType::fromType<ObjectID>()) {
    const ObjectID id = value.value<ObjectID>();
    // The entity's address stands for the entity, so this text holds only within the running
    // process and must not be stored.
    return QStringLiteral("%1/%2").arg(quintptr(id.entity())).arg(id.referenceObject());
  }
  if (decimal::isDecimal(value)) return value.value<Decimal>().toString();
  if (value.metaType() == QMetaType::fromType<QDateTime>())
    return QString::number(value.toDateTime().toMSecsSinceEpoch());
  return value.isValid() ? QString::fromLatin1(value.metaType().name()) + value.toString()
                         : QString();
}

// Whether `value` lies on the side of zero that `only` names, as the store compares.
bool hasSign(const QVariant& value, FetchRequest::Aggregate::Only only) {
  // A missing value has no sign, so it passes neither filter. Zero passes neither as well, since
  // its order against zero is 0.
  if (!value.isValid() || value.isNull()) return false;
  const std::optional<int> order = decimal::compareNumbers(value, decimal::fromInteger(0));
  return order && (only == FetchRequest::Aggregate::Only::BelowZero ? *order < 0 : *order > 0);
}

}  // namespace

// Without aggregates each object gives one row, in the order given. With aggregates each group
// gives one row, in the order in which its first object appears; an empty object list gives no
// rows, even when there is nothing to group by.
QList<QVariantMap> ManagedObjectContext::dictionariesForObjects(
    const FetchRequest& request, const QList<ManagedObject*>& objects) {
  QList<QVariantMap> rows;
  const QList<FetchRequest::Aggregate>& aggregates = request.aggregates();
  if (aggregates.isEmpty()) {
    for (const ManagedObject* object : objects) {
      QVariantMap row;
      for (const QString& keyPath : request.propertiesToFetch()) {
        const QVariant value = dictionaryValue(object, keyPath);
        if (value.isValid()) row.insert(keyPath, value);
      }
      rows.append(row);
    }
    return rows;
  }
  // Maps a group's text to its index in `rows`; an index stays valid while the list grows, where a
  // reference might not.
  QHash<QString, qsizetype> groups;
  for (const ManagedObject* object : objects) {
    QVariantMap keys;
    QStringList text;
    for (const QString& keyPath : request.propertiesToGroupBy()) {
      const QVariant value = dictionaryValue(object, keyPath);
      if (value.isValid()) keys.insert(keyPath, value);
      text << groupText(value);
    }
    // The separator keeps neighbouring values apart: "ab" with "c" must not meet "a" with "bc".
    const QString key = text.join(QChar(0x1f));
    auto group = groups.find(key);
    if (group == groups.end()) {
      // Every aggregate starts at zero, so the steps below can add without a check, and a group
      // with no matching value still reports 0.
      for (const FetchRequest::Aggregate& aggregate : aggregates)
        keys.insert(aggregate.name, aggregate.function == FetchRequest::Aggregate::Function::Count
                                        ? QVariant::fromValue<qint64>(0)
                                        : QVariant::fromValue(Decimal::zero()));
      group = groups.insert(key, rows.size());
      rows.append(keys);
    }
    // Taken only after the append above, which may move the rows.
    QVariantMap& row = rows[group.value()];
    for (const FetchRequest::Aggregate& aggregate : aggregates) {
      // The filter skips this aggregate alone; the object's group and its other aggregates are
      // kept.
      if (aggregate.only != FetchRequest::Aggregate::Only::All &&
          !hasSign(object->valueForKeyPath(aggregate.keyPath), aggregate.only))
        continue;
      // Counts objects, not values: without a sign filter an object with a null at the key path
      // counts too.
      if (aggregate.function == FetchRequest::Aggregate::Function::Count) {
        row.insert(aggregate.name,
                   QVariant::fromValue<qint64>(row.value(aggregate.name).value<qint64>() + 1));
        continue;
      }
      const QVariant value = object->valueForKeyPath(aggregate.keyPath);
      // Nulls add nothing to a sum: decimals 10, null and 2.5 give 12.5.
      if (!value.isValid() || value.isNull()) continue;
      const Decimal amount = value.value<Decimal>();
      row.insert(aggregate.name,
                 QVariant::fromValue(row.value(aggregate.name).value<Decimal>().adding(amount)));
    }
  }
  return rows;
}

std::optional<QList<QVariantMap>> ManagedObjectContext::executeFetchRequestForDictionaries(
    const FetchRequest& request, StoreError* error) {
  std::optional<DictionaryRows> rows = executeFetchRequestForRows(request, error);
  if (!rows) return std::nullopt;
  return rows->dictionaries();
}

std::optional<DictionaryRows> ManagedObjectContext::executeFetchRequestForRows(
    const FetchRequest& request, StoreError* error) {
  // Fixes the column order for both ways of answering below, with the aggregates last.
  QStringList keys =
      request.aggregates().isEmpty() ? request.propertiesToFetch() : request.propertiesToGroupBy();
  for (const FetchRequest::Aggregate& aggregate : request.aggregates()) keys << aggregate.name;
  const EntityDescription* entity = requestEntity(request, error);
  if (!entity) return std::nullopt;
  // Any unsaved change in the context leads to the in-memory path, even one to an unrelated
  // entity.
  if (request.includesPendingChanges() && hasChanges()) {
    // Only the copy asks for objects; the original request still supplies the properties and
    // aggregates for the rows.
    FetchRequest objectsRequest = request;
    objectsRequest.setResultType(FetchRequest::ResultType::ManagedObjects);
    const std::optional<QList<ManagedObject*>> objects = executeFetchRequest(objectsRequest, error);
    if (!objects) return std::nullopt;
    return DictionaryRows::fromDictionaries(keys, dictionariesForObjects(request, *objects));
  }
  FetchRequest storeRequest = request;
  storeRequest.setEntity(entity);
  DictionaryRows rows(keys);
  // Without a coordinator the answer is an empty table with its columns, not an error.
  if (!m_coordinator) return rows;
  for (IncrementalStore* store : m_coordinator->persistentStores()) {
    StoreRequestResult result;
    // One failing store ends the fetch, and rows already gathered from earlier stores are dropped.
    if (!m_coordinator->executeRequest(store, storeRequest, this, &result, error))
      return std::nullopt;
    // A store's result has room for rows and for dictionaries, so both are appended.
    rows.append(std::move(result.rows));
    rows.append(DictionaryRows::fromDictionaries(keys, result.dictionaries));
  }
  return rows;
}

}  // namespace kvp
