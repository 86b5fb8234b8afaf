#pragma once

#include "FetchRequest.h"
#include "Predicate.h"
#include "StoreError.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>

class CryptStoreConnection;
class CryptStoreSchema;
class CryptStoreStatement;

namespace kvp {
class AttributeDescription;
class EntityDescription;
class RelationshipDescription;
}  // namespace kvp

// Turns one fetch request into one SQL statement over the store's tables: the fetched entity's
// root table is "t0", every table reached over a relationship of a key path (in sort keys or
// the predicate) is joined once per key-path prefix under the next alias "t1", "t2", ...;
// the predicate's syntax tree becomes the where clause with every constant bound as a
// parameter; string operators call the store's SQL functions. Forms the store cannot express
// are refused with an error that names the reason. One translator per fetch.
class CryptStoreFetchTranslator {
 public:
  static const QString
      UnsupportedExceptionName;  // "FetchRequest definition not supported exception"

  // `schema` is not owned; `entity` is the request's entity (looked up in the store's model).
  CryptStoreFetchTranslator(const CryptStoreSchema* schema, const kvp::FetchRequest& request,
                            const kvp::EntityDescription* entity);

  // Reads (with index lookups only) which entity IDs the root table holds, before `build`, so
  // that a kind condition every row meets is left out: it adds nothing, and SQLite would drive
  // the plan from the Z_ENT index, reading every row of the kind instead of those the predicate
  // reaches. Without this call (or when the read fails) the condition is always written.
  void readStoredKinds(const CryptStoreConnection& connection);
  // The same read through a statement of `storedKindsStatement()` the caller keeps (reset
  // afterwards); an empty text when the entity has no kinds to read.
  QString storedKindsStatement() const;
  void readStoredKinds(CryptStoreStatement& statement);
  // Builds joins, where, order and limit; false with an error for a refused form.
  bool build(kvp::StoreError* error);

  // The statement that reads primary keys (and entity IDs), the cached attributes and versions.
  QString selectStatement() const;
  // The statement that counts the matching rows.
  QString countStatement() const;
  const QVariantList& bindings() const { return m_bindings; }
  // True when the rows carry Z_ENT in column 1.
  bool selectsEntityColumn() const;
  // True when `build` left the kind condition out because the root table held only fetched
  // kinds: a row of another kind written since (by another connection) is then to be skipped.
  bool leftOutKindCondition() const { return m_leftOutKindCondition; }
  // The entity ID when the where clause is nothing but "t0.Z_ENT = <ID>" (no predicate, one
  // fetched kind), else 0: grouped counts then read the group column's index alone and take
  // away the rows of the other kinds, which the Z_ENT index finds.
  int soleKindCondition() const { return m_soleKindCondition; }
  // Whether a row's entity ID is one the request fetches.
  bool fetchesEntityID(int entityID) const;
  // The attribute columns of the select, in order, after the key (and entity) columns.
  const QList<const kvp::AttributeDescription*>& selectedAttributes() const;

  // Pieces, for tests and logs.
  QString joinClause() const { return m_joins.join(QLatin1Char(' ')); }
  const QString& whereClause() const { return m_where; }
  const QString& orderClause() const { return m_order; }
  const QString& limitClause() const { return m_limit; }
  bool isDistinct() const { return m_distinct; }

  // Binds `bindings` to parameters 1, 2, ... of `statement`.
  static void bindValues(const QVariantList& bindings, CryptStoreStatement& statement);

  // For dictionary fetches: the column of a key path through to-one relationships (joining
  // what it needs; call after build() and read joinClause() afterwards), with the attribute or
  // the to-one relationship it ends in. The root table's name.
  bool dictionaryColumnForKeyPath(const QString& keyPath, QString* column,
                                  const kvp::AttributeDescription** attribute,
                                  const kvp::RelationshipDescription** relationship,
                                  kvp::StoreError* error);
  const QString& rootTable() const { return m_rootTable; }

 private:
  struct Term {
    QString sql;
    QVariantList bindings;
    // A search of one column for a text (its only binding): its column, flags and mode, so
    // that an OR can join it with neighbours searching for the same text. Mode -1: no such term.
    QString searchColumn;
    int searchFlags = 0;
    int searchMode = -1;
  };

  QString nextAlias();
  // Alias of the table reached by following `relationships` from the fetched entity; adds
  // the joins on first use.
  QString aliasForRelationshipPath(const QStringList& relationships,
                                   const kvp::EntityDescription** reached, kvp::StoreError* error);
  bool translate(const kvp::PredicatePtr& predicate, Term* term, kvp::StoreError* error);
  bool translateComparison(const kvp::Predicate& predicate, Term* term, kvp::StoreError* error);
  bool translateStringOperator(const kvp::Predicate& predicate, Term* term, kvp::StoreError* error);
  // The terms of an OR with neighbouring searches for one text joined into one call.
  static QList<Term> joinedTextSearches(const QList<Term>& terms);
  // The column term of a key path (attribute or to-one relationship at its end).
  bool columnForKeyPath(const QStringList& components, QString* column, kvp::StoreError* error);
  bool countSubselectForKeyPath(const QStringList& components, QString* sql,
                                kvp::StoreError* error);
  // For "relationship.@count == 0" over a to-many relationship whose inverse column only the
  // destination's kinds hold: the term that keeps the rows no row points back to ("NOT IN" one
  // list read once); false (nothing written) for every other comparison.
  bool noneRelatedTerm(const kvp::Predicate& predicate, QString* sql);
  // `foldFlags` above 0 wraps the term (and every constant) in CryptStoreFold(…, flags), so
  // that texts compare as in memory under [c] and [d].
  bool expressionTerm(const kvp::Expression& expression, const QString& format, int foldFlags,
                      Term* term, bool* isNil, kvp::StoreError* error);
  bool translateMatches(const kvp::Predicate& predicate, Term* term, kvp::StoreError* error);
  bool buildOrder(kvp::StoreError* error);
  // The kind condition of the fetched entity: empty where every row of the root table is of a
  // fetched kind. With `filterOnly` the column is written "+t0.Z_ENT", so that it filters the
  // rows the predicate's terms reach instead of choosing them through the Z_ENT index.
  QString entityRestriction(bool filterOnly);
  // " AND +<alias>.Z_ENT IN (...)" when `entity` shares its root's table with other entities
  // that are not its kind (siblings use the same column names for their own relationships),
  // else empty.
  QString kindRestriction(const kvp::EntityDescription* entity, const QString& alias) const;
  static bool refuse(kvp::StoreError* error, const QString& reason);

  const CryptStoreSchema* m_schema;  // not owned
  const kvp::FetchRequest& m_request;
  const kvp::EntityDescription* m_entity;
  QString m_rootTable;
  bool m_outerJoins = false;
  bool m_dictionaryJoins = false;  // joins added for dictionary columns keep every row
  bool m_distinct = false;
  bool m_kindsRead = false;
  bool m_storedKindsFetched = false;  // every row of the root table is of a fetched kind
  bool m_leftOutKindCondition = false;
  int m_soleKindCondition = 0;
  int m_aliasCounter = 0;
  QHash<QString, QString> m_aliasForPath;  // relationship path prefix ("a.b") to alias
  QStringList m_joins;
  QString m_where;
  QString m_order;
  QString m_limit;
  QVariantList m_bindings;
};
