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
  static QString groupedCountStatement(const CryptStoreFetchTranslator& translator,
                                       const QStringList& groupBy, qsizetype counts);
};
