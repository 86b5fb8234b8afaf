#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

class CryptStoreConnection;
class CryptStoreFetchTranslator;
class CryptStoreSchema;

namespace kvp {
class EntityDescription;
class FetchRequest;
class IncrementalStore;
class StoreError;
struct StoreRequestResult;
}  // namespace kvp

// A fetch answered as dictionaries, each one SQL statement: the rows' properties through to-one
// key paths, or per group the group-by values, row counts and exact sums. Decimals are stored as
// doubles, so sums never add doubles: a group whose amounts all have at most 2 decimals (the
// same statement tells) is summed in integer cents, others by adding the decimals of the rows.
class CryptStoreDictionaryFetch {
 public:
  static bool execute(kvp::IncrementalStore* store, const CryptStoreSchema* schema,
                      const CryptStoreConnection& connection, const kvp::FetchRequest& request,
                      const kvp::EntityDescription* entity, kvp::StoreRequestResult* result,
                      kvp::StoreError* error);
  // For `counts` row counts per group of `groupBy` (column terms on t0) with nothing but a kind
  // condition: a statement that reads the groups from the group columns' index and takes away
  // the rows of other kinds, with the row layout of the plain grouped statement; else empty.
  // With `othersHoldNoGroupValues` (the group columns are the counted kind's alone, see
  // onlyEntityHoldsColumns) every row of another kind is in the group of nulls, so they are
  // counted through the Z_ENT index alone instead of each being looked up for its group.
  static QString groupedCountStatement(const CryptStoreFetchTranslator& translator,
                                       const QStringList& groupBy, qsizetype counts,
                                       bool othersHoldNoGroupValues = false);
  // " GROUP BY " and the terms (empty for none); terms of groups that sum are written so that
  // SQLite reads the rows in file order rather than through a group column's index.
  static QString groupByClause(const QStringList& groupBy, bool countsOnly);
  // Whether no entity of `entity`'s table but `entity` itself (not even a sub-entity) has a
  // property stored in any of `columns` (column names): rows of the others keep them null.
  static bool onlyEntityHoldsColumns(const kvp::EntityDescription* entity,
                                     const QStringList& columns);
};
