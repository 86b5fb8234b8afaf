#include "KvCStoredDayBalanceReach.h"

#include "FetchRequest.h"
#include "ManagedObjectContext.h"
#include "SortDescriptor.h"

KvCStoredDayBalanceReach KvCStoredDayBalanceReach::ofContext(kvp::ManagedObjectContext* context) {
  KvCStoredDayBalanceReach reach;
  if (!context) return reach;
  auto request = [] {
    kvp::FetchRequest r;
    r.setEntityName(QStringLiteral("DayBalance"));
    r.setIncludesPendingChanges(false);
    r.setResultType(kvp::FetchRequest::ResultType::Dictionaries);
    return r;
  };
  // The accounts: counted per account (the account column's index answers alone).
  kvp::FetchRequest byAccount = request();
  byAccount.setPropertiesToGroupBy({QStringLiteral("account")});
  byAccount.setAggregates(
      {{QStringLiteral("count"), kvp::FetchRequest::Aggregate::Function::Count, QString()}});
  const auto accounts = context->executeFetchRequestForDictionaries(byAccount);
  if (!accounts) return reach;
  for (const QVariantMap& row : *accounts) {
    const QVariant id = row.value(QStringLiteral("account"));
    if (id.metaType() == QMetaType::fromType<kvp::ObjectID>())
      reach.accounts.insert(context->objectWithID(id.value<kvp::ObjectID>()));
    else
      reach.accounts.insert(nullptr);  // a day balance without account: no filter takes it in
  }
  if (reach.accounts.isEmpty()) {
    reach.known = true;
    return reach;
  }
  // The first and the last date, each the one row the date index gives. An undated day balance
  // sorts before every date: then no date range takes it in.
  auto edge = [&](bool ascending, QDateTime* date) {
    kvp::FetchRequest r = request();
    r.setPropertiesToFetch({QStringLiteral("date")});
    r.setSortDescriptors({kvp::SortDescriptor(QStringLiteral("date"), ascending)});
    r.setFetchLimit(1);
    const auto rows = context->executeFetchRequestForDictionaries(r);
    if (!rows || rows->isEmpty()) return false;
    *date = rows->first().value(QStringLiteral("date")).toDateTime();
    return date->isValid();
  };
  QDateTime first, last;
  if (!edge(true, &first) || !edge(false, &last)) return reach;
  reach.first = first;
  reach.last = last;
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
