#include "KvCStoredDayBalanceReach.h"

#include "FetchRequest.h"
#include "ManagedObjectContext.h"

KvCStoredDayBalanceReach KvCStoredDayBalanceReach::ofContext(kvp::ManagedObjectContext* context) {
  KvCStoredDayBalanceReach reach;
  if (!context) return reach;
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("DayBalance"));
  request.setIncludesPendingChanges(false);
  request.setResultType(kvp::FetchRequest::ResultType::Dictionaries);
  request.setPropertiesToGroupBy({QStringLiteral("account"), QStringLiteral("date")});
  request.setAggregates(
      {{QStringLiteral("count"), kvp::FetchRequest::Aggregate::Function::Count, QString()}});
  const auto rows = context->executeFetchRequestForDictionaries(request);
  if (!rows) return reach;
  for (const QVariantMap& row : *rows) {
    const QVariant id = row.value(QStringLiteral("account"));
    if (id.metaType() == QMetaType::fromType<kvp::ObjectID>())
      reach.accounts.insert(context->objectWithID(id.value<kvp::ObjectID>()));
    else
      reach.accounts.insert(nullptr);  // a day balance without account: no filter takes it in
    const QDateTime date = row.value(QStringLiteral("date")).toDateTime();
    if (!date.isValid()) {
      reach.first = reach.last = QDateTime();
      return reach;  // an undated day balance: no date range takes it in
    }
    if (!reach.first.isValid() || date < reach.first) reach.first = date;
    if (!reach.last.isValid() || date > reach.last) reach.last = date;
  }
  reach.known = true;
  return reach;
}

bool KvCStoredDayBalanceReach::isCoveredBy(const QList<kvp::ManagedObject*>& chosen,
                                           const QDateTime& start, const QDateTime& end) const {
  if (!known) return false;
  if (accounts.isEmpty()) return true;
  if (!start.isValid() || !end.isValid()) return false;
  if (start > first || end < last) return false;
  const QSet<kvp::ManagedObject*> taken(chosen.cbegin(), chosen.cend());
  for (kvp::ManagedObject* account : accounts)
    if (!account || !taken.contains(account)) return false;
  return true;
}
