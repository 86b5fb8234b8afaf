/*
 * Turns a fetch request on one entity into the parts of an SQLite statement: joins, condition,
 * order, limit and the values to bind. build fills these parts, and selectStatement and
 * countStatement only put them together, so build has to come first; readStoredKinds helps only if
 * it runs before build. Sort keys, predicate and dictionary columns all get their joins from
 * aliasForRelationshipPath, which remembers the alias of each path, and the root table is t0
 * throughout. Values are bound by position, so wherever SQL pieces are combined their bindings are
 * combined in the same order.
 */
#include "CryptStoreFetchTranslator.h"

#include "CryptStoreConnection.h"
#include "CryptStoreError.h"
#include "CryptStoreSchema.h"
#include "CryptStoreStatement.h"
#include "CryptStoreValueCoder.h"

#include "Decimal.h"
#include "DecimalSupport.h"
#include "EntityDescription.h"
#include "ManagedObject.h"
#include "ObjectGraphTypes.h"
#include "StringMatching.h"

#include <QtCore/QDateTime>

#include <sqlite3.h>

#include <limits>

using kvp::AttributeDescription;
using kvp::ComparisonOperator;
using kvp::EntityDescription;
using kvp::Expression;
using kvp::Predicate;
using kvp::PredicatePtr;
using kvp::RelationshipDescription;
using kvp::StoreError;

const QString CryptStoreFetchTranslator::UnsupportedExceptionName =
    QStringLiteral("FetchRequest definition not supported exception");

namespace {

// These bits are written as a number into the SQL of the text search functions; both options
// together give 1 | 128 = 129.
constexpr int stringCaseInsensitive = 1;
constexpr int stringDiacriticInsensitive = 128;

bool isCountComponent(const QString& component) {
  return component.compare(QStringLiteral("@count"), Qt::CaseInsensitive) == 0;
}

// The members of a collection constant (a list of values or of managed objects).
bool collectionMembers(const QVariant& value, QVariantList* members) {
  // The type must match exactly, since a loose conversion could turn a single value into a list. A
  // plain QString therefore counts as one value, and a value that is no collection leaves
  // `members` untouched.
  if (value.metaType() == QMetaType::fromType<QVariantList>()) {
    *members = value.toList();
    return true;
  }
  // The objects stay pointers here; bindValues replaces them with their primary keys.
  if (value.metaType() == QMetaType::fromType<QList<kvp::ManagedObject*>>()) {
    members->clear();
    for (kvp::ManagedObject* object : value.value<QList<kvp::ManagedObject*>>())
      members->append(QVariant::fromValue(object));
    return true;
  }
  if (value.metaType() == QMetaType::fromType<QStringList>()) {
    members->clear();
    for (const QString& text : value.toStringList()) members->append(text);
    return true;
  }
  return false;
}

}  // namespace

CryptStoreFetchTranslator::CryptStoreFetchTranslator(const CryptStoreSchema* schema,
                                                     const kvp::FetchRequest& request,
                                                     const EntityDescription* entity)
    : m_schema(schema), m_request(request), m_entity(entity) {
  m_rootTable = CryptStoreSchema::tableNameForEntity(m_entity);
}

// Follows the same choice as entityRestriction: the IDs of the whole subtree when sub-entities
// exist and are asked for, otherwise the entity's own ID alone. The two must agree, because
// readStoredKinds uses this answer to decide that the condition may be left out.
bool CryptStoreFetchTranslator::fetchesEntityID(int entityID) const {
  if (CryptStoreSchema::hasSubentities(m_entity) && m_request.includesSubentities())
    return m_schema->entityIDsForEntity(m_entity).contains(entityID);
  return entityID == m_schema->entityIDForEntity(m_entity);
}

// The old answer is dropped first, so when there is no statement or it cannot be prepared,
// m_kindsRead stays false and entityRestriction writes the kind condition as usual.
void CryptStoreFetchTranslator::readStoredKinds(const CryptStoreConnection& connection) {
  m_kindsRead = false;
  const QString sql = storedKindsStatement();
  if (sql.isEmpty()) return;
  CryptStoreStatement statement = connection.prepare(sql);
  if (statement.isValid()) readStoredKinds(statement);
}

// Empty for an entity outside a hierarchy, for which entityRestriction writes no condition anyway.
QString CryptStoreFetchTranslator::storedKindsStatement() const {
  if (!CryptStoreSchema::belongsToHierarchy(m_entity)) return {};
  // Three seeks in the Z_ENT index, whatever the size of the table.
  return QStringLiteral(
             "SELECT (SELECT MIN(%1) FROM %2), (SELECT MAX(%1) FROM %2), "
             "EXISTS (SELECT 1 FROM %2 WHERE %1 IS NULL);")
      .arg(CryptStoreSchema::EntColumn, m_rootTable);
}

// Reads the single row of storedKindsStatement from a statement the caller has prepared. On each
// early return m_kindsRead is false, which only costs the shortcut and never changes which rows
// are fetched.
void CryptStoreFetchTranslator::readStoredKinds(CryptStoreStatement& statement) {
  m_kindsRead = false;
  if (!statement.next()) {
    statement.reset();
    return;
  }
  // MIN is NULL when no row has a kind. For an empty table the walk below is skipped and
  // allFetched stays true, since there is no row a condition could keep out.
  const bool empty = statement.isNull(0);
  const qint64 lowest = statement.columnInt64(0);
  const qint64 highest = statement.columnInt64(1);
  // A row with a NULL kind fails a comparison with any ID but would come back once the condition
  // is gone, so a single such row keeps the condition.
  bool allFetched = statement.columnInt64(2) == 0;
  // The reset is checked before the values are used: if it does not answer SQLITE_OK, what was
  // just read does not count.
  if (statement.reset() != SQLITE_OK) return;
  // Every ID between the lowest and the highest must be fetched; the walk stops at the first
  // one that is not, so it is never longer than the list of fetched IDs.
  for (qint64 id = lowest; !empty && allFetched && id <= highest; ++id)
    allFetched = id > 0 && id <= std::numeric_limits<int>::max() && fetchesEntityID(int(id));
  // With fetched IDs 3, 4 and 5, stored kinds from 3 to 5 pass, while a highest kind of 6 ends the
  // walk with false. A gap counts as not fetched even if no row has that ID: fetched 3 and 5 with
  // the same two stored fails at 4, and the condition simply stays.
  m_kindsRead = true;
  m_storedKindsFetched = allFetched;
}

// Returns false in every case, so that callers can report and leave in one line with "return
// refuse(...)". The error keeps the domain, code and texts of withDescription and gains the
// exception name.
bool CryptStoreFetchTranslator::refuse(StoreError* error, const QString& reason) {
  StoreError refused = CryptStoreError::withDescription(reason);
  QVariantMap userInfo = refused.userInfo();
  userInfo.insert(QStringLiteral("ExceptionName"), UnsupportedExceptionName);
  CryptStoreError::report(error, StoreError(refused.domain(), refused.code(), userInfo));
  return false;
}

// The counter is raised before use; t0 is the root table's fixed name and must not be handed out
// again. Joins and subselects draw from the same counter, so their aliases cannot collide.
QString CryptStoreFetchTranslator::nextAlias() {
  return QStringLiteral("t%1").arg(++m_aliasCounter);
}

// The root entity decides, not the fetched one: a leaf entity without sub-entities still shares
// its table with other kinds, and its rows are then read with their kind.
bool CryptStoreFetchTranslator::selectsEntityColumn() const {
  return CryptStoreSchema::hasSubentities(m_entity->rootEntity());
}

const QList<const AttributeDescription*>& CryptStoreFetchTranslator::selectedAttributes() const {
  return m_schema->allAttributesIncludingSubentitiesForEntity(m_entity);
}

namespace {

// A property declared on the entity or on one of its sub-entities: they share one table, so a
// path may go on through a relationship only some of the rows have (the others answer NULL).
const kvp::RelationshipDescription* relationshipInTree(const kvp::EntityDescription* entity,
                                                       const QString& name) {
  if (!entity) return nullptr;
  if (const kvp::RelationshipDescription* own = entity->relationshipNamed(name)) return own;
  // Depth first: the entity's own relationship wins, then the first one found in the order of the
  // sub-entities.
  for (const kvp::EntityDescription* sub : entity->subentities())
    if (const kvp::RelationshipDescription* found = relationshipInTree(sub, name)) return found;
  return nullptr;
}

// Searches in the same order as relationshipInTree, so both answer for the same entity when a name
// occurs more than once in the tree.
const kvp::AttributeDescription* attributeInTree(const kvp::EntityDescription* entity,
                                                 const QString& name) {
  if (!entity) return nullptr;
  if (const kvp::AttributeDescription* own = entity->attributeNamed(name)) return own;
  for (const kvp::EntityDescription* sub : entity->subentities())
    if (const kvp::AttributeDescription* found = attributeInTree(sub, name)) return found;
  return nullptr;
}

}  // namespace

// Walks the relationships from the root entity and returns the alias of the table the path ends
// in, adding joins where they are not there yet. An empty path gives "t0" and the root entity. An
// empty result means the path was refused, which callers test for, as each success has at least
// "t0".
QString CryptStoreFetchTranslator::aliasForRelationshipPath(const QStringList& relationships,
                                                            const EntityDescription** reached,
                                                            StoreError* error) {
  const EntityDescription* entity = m_entity;
  QString alias = QStringLiteral("t0");
  // With an OR in the predicate an inner join would lose rows: in "a.x = 1 OR y = 2" a row without
  // an `a` has to survive the join so that y can still match.
  const QString joinWord = m_outerJoins || m_dictionaryJoins ? QStringLiteral("LEFT OUTER JOIN")
                                                             : QStringLiteral("JOIN");
  for (qsizetype i = 0; i < relationships.size(); ++i) {
    const QString& name = relationships.at(i);
    // The first step must be a relationship of the fetched entity itself; later steps may also use
    // one that only a sub-entity of the table reached so far has.
    const RelationshipDescription* relationship =
        i == 0 ? entity->relationshipNamed(name) : relationshipInTree(entity, name);
    if (!relationship) {
      refuse(error, QStringLiteral("Expected %1 is a relationship property").arg(name));
      return {};
    }
    const EntityDescription* destination = relationship->destinationEntity();
    // The steps up to this one are the key under which the alias is kept: a path a.b.c is looked
    // up as "a", then "a.b", then "a.b.c", so a.b.d shares the first two joins.
    const QString prefix = relationships.mid(0, i + 1).join(QLatin1Char('.'));
    const auto known = m_aliasForPath.constFind(prefix);
    if (known != m_aliasForPath.constEnd()) {
      // A second join for the same path would let two conditions match different related rows and
      // would multiply the result. The join keeps the word it was first written with, even if the
      // flags have changed since.
      alias = *known;
      entity = destination;
      continue;
    }
    const QString destinationTable = CryptStoreSchema::tableNameForEntity(destination);
    if (CryptStoreSchema::isManyToMany(relationship)) {
      // One root row can now match several joined rows: with three related rows it would come out
      // three times unless the statement selects DISTINCT.
      m_distinct = true;
      // Two joins are needed, first the join table and then the destination. From t0 the first
      // step takes t1 for the join table and t2 for the destination, and the path goes on from t2.
      const QString joinAlias = nextAlias();
      m_joins.append(QStringLiteral("%1 %2 AS %3 ON %4.%5 = %3.%6")
                         .arg(joinWord, m_schema->tableNameForManyToManyRelation(relationship),
                              joinAlias, alias, CryptStoreSchema::PKColumn,
                              m_schema->joinColumnOfSource(relationship)));
      const QString destinationAlias = nextAlias();
      m_joins.append(QStringLiteral("%1 %2 AS %3 ON %4.%5 = %3.%6")
                         .arg(joinWord, destinationTable, destinationAlias, joinAlias,
                              m_schema->joinColumnOfDestination(relationship),
                              CryptStoreSchema::PKColumn));
      alias = destinationAlias;
    } else if (relationship->isToMany()) {
      // One-to-many: the destination rows point back with the inverse's column.
      m_distinct = true;
      // The kind condition belongs into the ON part. In WHERE it would also drop the root rows for
      // which an outer join found no partner, because their joined columns are NULL.
      const QString destinationAlias = nextAlias();
      m_joins.append(QStringLiteral("%1 %2 AS %3 ON %4.%5 = %3.%6%7")
                         .arg(joinWord, destinationTable, destinationAlias, alias,
                              CryptStoreSchema::PKColumn,
                              CryptStoreSchema::sqlRelationNameForRelationName(
                                  relationship->inverseRelationship()->name()),
                              kindRestriction(destination, destinationAlias)));
      alias = destinationAlias;
    } else {
      // To-one: this side holds the key of the destination row, so the join adds no further rows
      // for a root row and m_distinct is left alone.
      const QString destinationAlias = nextAlias();
      m_joins.append(
          QStringLiteral("%1 %2 AS %3 ON %4.%5 = %3.%6")
              .arg(joinWord, destinationTable, destinationAlias, alias,
                   CryptStoreSchema::sqlRelationNameForRelationName(relationship->name()),
                   CryptStoreSchema::PKColumn));
      alias = destinationAlias;
    }
    m_aliasForPath.insert(prefix, alias);
    entity = destination;
  }
  if (reached) *reached = entity;
  return alias;
}

// Fills joins, condition, bindings, order and limit, or reports why the request cannot be
// expressed and returns false. An offset without a limit is refused at once, as SQLite knows
// OFFSET only as a part of LIMIT.
bool CryptStoreFetchTranslator::build(StoreError* error) {
  if (m_request.fetchLimit() <= 0 && m_request.fetchOffset() > 0)
    return refuse(error, QStringLiteral(
                             "FetchRequest with offset > 0 (current offset = %1) and limit = 0 not "
                             "supported by CryptDataStore")
                             .arg(m_request.fetchOffset()));
  const PredicatePtr& predicate = m_request.predicate();
  // Has to be known before the first join, because aliasForRelationshipPath writes the join word
  // into the text right away and does not change it later.
  m_outerJoins = predicate && predicate->containsOr();

  // Joins: the key paths of the sort descriptors first, then those of the predicate.
  QStringList keyPaths;
  // Only keys with a dot lead out of the root table; a plain name is a column of t0 and needs no
  // join.
  for (const kvp::SortDescriptor& sort : m_request.sortDescriptors()) {
    if (sort.key().contains(QLatin1Char('.')) && !keyPaths.contains(sort.key()))
      keyPaths.append(sort.key());
  }
  if (predicate) {
    // Paths ending in @count are left out because countSubselectForKeyPath answers them with a
    // subselect of its own. A join for them would repeat the root rows.
    for (const QString& path : predicate->keyPaths()) {
      if (path.contains(QLatin1Char('.')) && !path.toLower().endsWith(QStringLiteral("@count")) &&
          !keyPaths.contains(path))
        keyPaths.append(path);
    }
  }
  for (const QString& path : keyPaths) {
    // The last component is a column of the table reached before it, so only the steps in front of
    // it are joined. For a.b.name these are a and b.
    QStringList components = path.split(QLatin1Char('.'));
    components.removeLast();
    // SELF is the root row itself: SELF.name leaves no steps and ends at t0.
    if (!components.isEmpty() &&
        components.first().compare(QStringLiteral("SELF"), Qt::CaseInsensitive) == 0)
      components.removeFirst();
    // The alias itself is not needed here. The call registers the joins, and translate and
    // buildOrder find them again by path.
    if (aliasForRelationshipPath(components, nullptr, error).isEmpty()) return false;
  }

  Term predicateTerm;
  if (predicate && !translate(predicate, &predicateTerm, error)) return false;
  // The argument tells entityRestriction whether its condition stands beside a predicate or alone,
  // which decides if the kind index may be used.
  const QString restriction = entityRestriction(!predicateTerm.sql.isEmpty());
  // The parentheses keep the kind condition in force for the whole predicate: without them an OR
  // on the top level could let in rows of other kinds.
  if (!restriction.isEmpty() && !predicateTerm.sql.isEmpty())
    m_where = QStringLiteral(" WHERE %1 AND (%2)").arg(restriction, predicateTerm.sql);
  else if (!restriction.isEmpty())
    m_where = QStringLiteral(" WHERE %1").arg(restriction);
  else if (!predicateTerm.sql.isEmpty())
    m_where = QStringLiteral(" WHERE %1").arg(predicateTerm.sql);
  // Joins and the kind condition carry their numbers and names in the text, so the predicate's
  // values are the only ones to bind and start at parameter 1.
  m_bindings = predicateTerm.bindings;
  // Remembers the kind only when the WHERE part is nothing but an equality with one ID; a
  // predicate, an IN list or a condition left out does not set it.
  if (predicateTerm.sql.isEmpty() && !restriction.isEmpty() &&
      !(CryptStoreSchema::hasSubentities(m_entity) && m_request.includesSubentities()))
    m_soleKindCondition = m_schema->entityIDForEntity(m_entity);

  if (!buildOrder(error)) return false;
  // A limit of 0 or less means no limit at all. A limit of 20 with offset 40 becomes " LIMIT 20
  // OFFSET 40".
  if (m_request.fetchLimit() > 0) {
    m_limit = m_request.fetchOffset() > 0 ? QStringLiteral(" LIMIT %1 OFFSET %2")
                                                .arg(m_request.fetchLimit())
                                                .arg(m_request.fetchOffset())
                                          : QStringLiteral(" LIMIT %1").arg(m_request.fetchLimit());
  }
  return true;
}

// Keeps rows of other kinds in the shared table out of the result. It is empty when the entity
// belongs to no hierarchy, or when readStoredKinds found that each stored kind is fetched anyway.
QString CryptStoreFetchTranslator::entityRestriction(bool filterOnly) {
  if (!CryptStoreSchema::belongsToHierarchy(m_entity)) return {};
  if (m_kindsRead && m_storedKindsFetched) {
    // Records that the statement relies on the kinds found at that time. If a row of another kind
    // is stored later, the same text would return it too.
    m_leftOutKindCondition = true;
    return {};
  }
  // Most rows of a table are usually of one kind: as the only condition the index still finds
  // a rare kind, beside other terms it would only make SQLite read every row of the kind.
  const QString column =
      (filterOnly ? QStringLiteral("+t0.") : QStringLiteral("t0.")) + CryptStoreSchema::EntColumn;
  // A unary plus leaves the value as it is but stops SQLite from using the column's index for the
  // term. With IDs 3, 4 and 5 and a predicate beside it the text is "+t0." with the column and "IN
  // (3, 4, 5)".
  if (CryptStoreSchema::hasSubentities(m_entity) && m_request.includesSubentities()) {
    QStringList ids;
    for (int id : m_schema->entityIDsForEntity(m_entity)) ids.append(QString::number(id));
    return QStringLiteral("%1 IN (%2)").arg(column, ids.join(QStringLiteral(", ")));
  }
  return QStringLiteral("%1 = %2").arg(column).arg(m_schema->entityIDForEntity(m_entity));
}

// Returns a text beginning with " AND", so it can only follow another condition. An entity without
// a superentity needs none, as all kinds in its table are its own.
QString CryptStoreFetchTranslator::kindRestriction(const EntityDescription* entity,
                                                   const QString& alias) const {
  if (!entity->superentity()) return {};
  QStringList ids;
  for (int id : m_schema->entityIDsForEntity(entity)) ids.append(QString::number(id));
  // A filter of the rows the join column reaches, never the way to them ("+").
  return QStringLiteral(" AND +%1.%2 IN (%3)")
      .arg(alias, CryptStoreSchema::EntColumn, ids.join(QStringLiteral(", ")));
}

// Writes the terms in the order of the descriptors, so a later one only decides among rows equal
// in the earlier ones. Without descriptors m_order stays empty and the row order is left to
// SQLite.
bool CryptStoreFetchTranslator::buildOrder(StoreError* error) {
  QStringList terms;
  for (const kvp::SortDescriptor& sort : m_request.sortDescriptors()) {
    QStringList components = sort.keyPathComponents();
    const QString last = components.takeLast();
    const EntityDescription* reached = nullptr;
    // build has already joined these paths, so this normally finds the known alias and adds
    // nothing.
    const QString alias = aliasForRelationshipPath(components, &reached, error);
    if (alias.isEmpty()) return false;
    // Only attributes of the reached entity itself can be sorted by; unlike in columnForKeyPath,
    // one declared on a sub-entity is refused.
    if (!reached->attributeNamed(last))
      return refuse(error,
                    QStringLiteral("Missing attribute on the end of key path %1").arg(sort.key()));
    terms.append(QStringLiteral("%1.%2 %3")
                     .arg(alias, CryptStoreSchema::sqlAttributeNameForAttributeName(last),
                          sort.ascending() ? QStringLiteral("ASC") : QStringLiteral("DESC")));
  }
  if (!terms.isEmpty())
    m_order = QStringLiteral(" ORDER BY %1").arg(terms.join(QStringLiteral(", ")));
  return true;
}

// Translates a predicate tree from the leaves up. Each level appends the bindings of its parts in
// the order in which their texts appear, which is what ties each question mark to its value.
bool CryptStoreFetchTranslator::translate(const PredicatePtr& predicate, Term* term,
                                          StoreError* error) {
  switch (predicate->type()) {
    case Predicate::Type::True:
      // A constant is written out rather than left empty, so that it can stand as an operand
      // between AND, OR and NOT.
      term->sql = QStringLiteral("1");
      return true;
    case Predicate::Type::False:
      term->sql = QStringLiteral("0");
      return true;
    case Predicate::Type::And:
    case Predicate::Type::Or:
    case Predicate::Type::Not: {
      QList<Term> subs;
      for (const PredicatePtr& part : predicate->subpredicates()) {
        Term sub;
        if (!translate(part, &sub, error)) return false;
        subs.append(std::move(sub));
      }
      // Joining is correct only for OR, as one call over several columns answers whether any of
      // them matches. Under AND each column has to match by itself.
      if (predicate->type() == Predicate::Type::Or) subs = joinedTextSearches(subs);
      QStringList parts;
      for (const Term& sub : std::as_const(subs)) {
        parts.append(sub.sql);
        term->bindings.append(sub.bindings);
      }
      // Each group brings its own parentheses, so nesting keeps its meaning whatever the
      // precedence of the operators: an OR inside an AND becomes "((a OR b) AND c)".
      if (predicate->type() == Predicate::Type::And)
        term->sql = QStringLiteral("(%1)").arg(parts.join(QStringLiteral(" AND ")));
      else if (predicate->type() == Predicate::Type::Or)
        term->sql = QStringLiteral("(%1)").arg(parts.join(QStringLiteral(" OR ")));
      else
        term->sql = QStringLiteral("NOT (%1)").arg(parts.join(QLatin1Char(' ')));
      return true;
    }
    case Predicate::Type::Comparison:
      switch (predicate->comparisonOperator()) {
        case ComparisonOperator::Like:
        case ComparisonOperator::BeginsWith:
        case ComparisonOperator::EndsWith:
        case ComparisonOperator::Contains:
          return translateStringOperator(*predicate, term, error);
        default:
          return translateComparison(*predicate, term, error);
      }
  }
  return true;
}

// Finds the column a key path ends in and adds the joins on the way. Attributes are tried before
// relationships. A leading SELF is dropped only if something follows it.
bool CryptStoreFetchTranslator::columnForKeyPath(const QStringList& keyPath, QString* column,
                                                 StoreError* error) {
  QStringList components = keyPath;
  if (components.size() > 1 &&
      components.first().compare(QStringLiteral("SELF"), Qt::CaseInsensitive) == 0)
    components.removeFirst();
  const QString last = components.takeLast();
  const EntityDescription* reached = nullptr;
  const QString alias = aliasForRelationshipPath(components, &reached, error);
  if (alias.isEmpty()) return false;
  const bool throughRelationship = !components.isEmpty();
  // On the root entity the name must be its own attribute. Behind a relationship an attribute of a
  // sub-entity will do, and rows of other kinds have NULL there.
  if (throughRelationship ? attributeInTree(reached, last) : reached->attributeNamed(last)) {
    *column = QStringLiteral("%1.%2").arg(alias,
                                          CryptStoreSchema::sqlAttributeNameForAttributeName(last));
    return true;
  }
  // A path may also end in a to-one relationship. Its column holds the key of the related row, so
  // comparing it with an object needs no join for this last step.
  const RelationshipDescription* relationship =
      throughRelationship ? relationshipInTree(reached, last) : reached->relationshipNamed(last);
  if (!relationship)
    return refuse(error, QStringLiteral("unknown path component \"%1\"").arg(last));
  // A to-many relationship has no column in this row, as the link is kept on the other side or in
  // a join table.
  if (relationship->isToMany())
    return refuse(error,
                  QStringLiteral("to-many relation %1 fetch currently not supported").arg(last));
  *column =
      QStringLiteral("%1.%2").arg(alias, CryptStoreSchema::sqlRelationNameForRelationName(last));
  return true;
}

// Writes a subselect that counts the related rows for the current t0 row. COUNT answers 0, not
// NULL, when there are none, so comparisons with 0 work. The tables get fresh aliases of their own
// and no entry in m_joins, so the outer rows are not multiplied and need no DISTINCT.
bool CryptStoreFetchTranslator::countSubselectForKeyPath(const QStringList& components,
                                                         QString* sql, StoreError* error) {
  // components: relationship, further relationships..., "@count"
  const RelationshipDescription* counted = m_entity->relationshipNamed(components.first());
  if (!counted)
    return refuse(error,
                  QStringLiteral("Expected %1 is a relationship property").arg(components.first()));
  const QString firstAlias = nextAlias();
  QString lastAlias = firstAlias;
  QStringList joins;
  const EntityDescription* entity = counted->destinationEntity();
  // Runs over the steps between the first relationship and "@count". With only these two
  // components it does not run, and lastAlias stays equal to firstAlias.
  for (qsizetype i = 1; i + 1 < components.size(); ++i) {
    const RelationshipDescription* step = entity->relationshipNamed(components.at(i));
    // The inverse is required because the join condition is written with the inverse's column.
    if (!step || !step->inverseRelationship())
      return refuse(error,
                    QStringLiteral("Expected %1 is a relationship property").arg(components.at(i)));
    const QString alias = nextAlias();
    joins.append(
        QStringLiteral("JOIN %1 AS %2 ON %3.%4 = %2.%5%6")
            .arg(CryptStoreSchema::tableNameForEntity(step->destinationEntity()), alias, lastAlias,
                 CryptStoreSchema::PKColumn,
                 CryptStoreSchema::sqlRelationNameForRelationName(
                     step->inverseRelationship()->name()),
                 step->isToMany() ? kindRestriction(step->destinationEntity(), alias) : QString()));
    lastAlias = alias;
    entity = step->destinationEntity();
  }
  QString select;
  QString from;
  QString where;
  const QString destinationTable =
      CryptStoreSchema::tableNameForEntity(counted->destinationEntity());
  // For a bare count the join table is enough: each of its rows with this owner is one related
  // object, and the destination table need not be read.
  if (CryptStoreSchema::isManyToMany(counted)) {
    select = QStringLiteral("SELECT COUNT(%1.%2)")
                 .arg(lastAlias, m_schema->joinColumnOfDestination(counted));
    from = QStringLiteral("FROM %1 %2")
               .arg(m_schema->tableNameForManyToManyRelation(counted), firstAlias);
    where = QStringLiteral("WHERE (t0.%1 = %2.%3)")
                .arg(CryptStoreSchema::PKColumn, firstAlias, m_schema->joinColumnOfSource(counted));
  } else if (counted->isToMany()) {
    // The destination rows point back at the owner. The kind condition goes inside the same
    // parentheses, so rows of other kinds that use the same column are not counted.
    select = QStringLiteral("SELECT COUNT(%1.%2)").arg(lastAlias, CryptStoreSchema::PKColumn);
    from = QStringLiteral("FROM %1 %2").arg(destinationTable, firstAlias);
    where = QStringLiteral("WHERE (t0.%1 = %2.%3%4)")
                .arg(CryptStoreSchema::PKColumn, firstAlias,
                     CryptStoreSchema::sqlRelationNameForRelationName(
                         counted->inverseRelationship()->name()),
                     kindRestriction(counted->destinationEntity(), firstAlias));
  } else {
    // To-one: the row's own key column leads to the destination, so a bare count is 0 for an empty
    // relationship or a key without a row, and 1 otherwise.
    select = QStringLiteral("SELECT COUNT(%1.%2)").arg(lastAlias, CryptStoreSchema::PKColumn);
    from = QStringLiteral("FROM %1 %2").arg(destinationTable, firstAlias);
    where = QStringLiteral("WHERE (t0.%1 = %2.%3)")
                .arg(CryptStoreSchema::sqlRelationNameForRelationName(counted->name()), firstAlias,
                     CryptStoreSchema::PKColumn);
  }
  *sql = QStringLiteral("(%1 %2 %3 %4)").arg(select, from, joins.join(QLatin1Char(' ')), where);
  return true;
}

// Writes one side of a comparison. `format` matters only for collections, where "%@" is replaced
// by the list of marks. A nil constant is signalled through `isNil` instead of being bound, since
// the caller has to change the operator for it.
bool CryptStoreFetchTranslator::expressionTerm(const Expression& expression, const QString& format,
                                               int foldFlags, Term* term, bool* isNil,
                                               StoreError* error) {
  *isNil = false;
  // Without flags the text stays bare, which matters for speed: SQLite cannot use a plain index on
  // a column that is wrapped in a function call.
  const auto folded = [foldFlags](const QString& sql) {
    return foldFlags ? QStringLiteral("CryptStoreFold(%1, %2)").arg(sql).arg(foldFlags) : sql;
  };
  switch (expression.type()) {
    case Expression::Type::EvaluatedObject:
      // The object itself is compared by its primary key, the same number bindValues binds for a
      // managed object or an object ID.
      term->sql = QStringLiteral("t0.%1").arg(CryptStoreSchema::PKColumn);
      return true;
    case Expression::Type::KeyPath: {
      const QStringList& components = expression.keyPathComponents();
      // A count is a number, so it is returned without the fold.
      if (components.size() > 1 && isCountComponent(components.last()))
        return countSubselectForKeyPath(components, &term->sql, error);
      if (components.size() == 1 &&
          components.first().compare(QStringLiteral("SELF"), Qt::CaseInsensitive) == 0) {
        term->sql = QStringLiteral("t0.%1").arg(CryptStoreSchema::PKColumn);
        return true;
      }
      if (!columnForKeyPath(components, &term->sql, error)) return false;
      term->sql = folded(term->sql);
      return true;
    }
    case Expression::Type::ConstantValue:
      break;
  }
  const QVariant& value = expression.constantValue();
  QVariantList members;
  if (collectionMembers(value, &members)) {
    QStringList marks;
    // One mark per member, each folded by itself. Three members in the format "(%@)" give "(?, ?,
    // ?)". An empty list gives "()", which SQLite accepts after IN and which matches nothing. In
    // the bare format "%@" it gives an empty text, which translateComparison refuses.
    for (qsizetype i = 0; i < members.size(); ++i) marks.append(folded(QStringLiteral("?")));
    term->sql = QString(format).replace(QStringLiteral("%@"), marks.join(QStringLiteral(", ")));
    term->bindings = members;
    return true;
  }
  if (expression.isNilConstant()) {
    *isNil = true;
    term->sql = QStringLiteral("NULL");
    return true;
  }
  term->sql = folded(QStringLiteral("?"));
  term->bindings.append(value);
  return true;
}

// Translates the comparisons that map to SQL operators. Text searches do not come here, as
// translate sends them to translateStringOperator.
bool CryptStoreFetchTranslator::translateComparison(const Predicate& predicate, Term* term,
                                                    StoreError* error) {
  QString op;
  QString format = QStringLiteral("%@");
  switch (predicate.comparisonOperator()) {
    case ComparisonOperator::LessThan:
      op = QStringLiteral("<");
      break;
    case ComparisonOperator::LessThanOrEqualTo:
      op = QStringLiteral("<=");
      break;
    case ComparisonOperator::GreaterThan:
      op = QStringLiteral(">");
      break;
    case ComparisonOperator::GreaterThanOrEqualTo:
      op = QStringLiteral(">=");
      break;
    case ComparisonOperator::EqualTo:
      op = QStringLiteral("=");
      break;
    case ComparisonOperator::NotEqualTo:
      op = QStringLiteral("!=");
      break;
    case ComparisonOperator::Matches:
      return translateMatches(predicate, term, error);
    case ComparisonOperator::In:
      op = QStringLiteral("IN");
      // Only IN needs the parentheses around its list; the other operators take the term as it is.
      format = QStringLiteral("(%@)");
      break;
    case ComparisonOperator::Between:
      op = QStringLiteral("BETWEEN");
      break;
    default:
      return refuse(error, QStringLiteral("unsupported predicate operator type"));
  }
  // Under [c] or [d] both sides are folded with the in-memory rules; numbers, keys and NULL
  // pass through the fold unchanged.
  const int foldFlags = kvp::StringMatching::sqlFlagsForOptions(predicate.options());
  // Tried first because a test for "no related rows" has a cheaper form than a count. If it does
  // not apply, `term` is still empty and the general way goes on.
  if (predicate.comparisonOperator() == ComparisonOperator::EqualTo &&
      noneRelatedTerm(predicate, &term->sql)) {
    term->bindings.clear();
    return true;
  }

  const Expression& left = predicate.leftExpression();
  if (left.isConstant() && left.isNilConstant())
    return refuse(error, QStringLiteral("can't use NULL on left hand side"));
  Term leftTerm;
  Term rightTerm;
  bool leftNil = false;
  bool rightNil = false;
  if (!expressionTerm(left, QStringLiteral("%@"), foldFlags, &leftTerm, &leftNil, error))
    return false;
  if (leftTerm.sql.isEmpty()) return refuse(error, QStringLiteral("left hand side is nil value"));

  // The right side must be a constant list of exactly two values, lower bound first. Both ends are
  // included: for 10 and 20 the rows with 10 and with 20 match. With the bounds swapped no row
  // does.
  if (predicate.comparisonOperator() == ComparisonOperator::Between) {
    QVariantList bounds;
    if (!predicate.rightExpression().isConstant() ||
        !collectionMembers(predicate.rightExpression().constantValue(), &bounds) ||
        bounds.size() != 2)
      return refuse(error, QStringLiteral("right hand side is nil value"));
    const QString bound =
        foldFlags ? QStringLiteral("CryptStoreFold(?, %1)").arg(foldFlags) : QStringLiteral("?");
    term->sql = QStringLiteral("%1 BETWEEN %2 AND %2").arg(leftTerm.sql, bound);
    term->bindings = leftTerm.bindings + bounds;
    return true;
  }

  if (!expressionTerm(predicate.rightExpression(), format, foldFlags, &rightTerm, &rightNil, error))
    return false;
  if (rightTerm.sql.isEmpty()) return refuse(error, QStringLiteral("right hand side is nil value"));
  if (rightNil) {
    // In SQL "x = NULL" is true for no row, not even where x is NULL, so a test for nil has to be
    // written with IS or IS NOT.
    if (op == QStringLiteral("=")) {
      op = QStringLiteral("IS");
    } else if (op == QStringLiteral("!=")) {
      op = QStringLiteral("IS NOT");
    } else {
      // Any other comparison with nil is unknown, as in memory: bind SQL NULL.
      rightTerm.sql = QStringLiteral("?");
      rightTerm.bindings = {QVariant()};
    }
  }
  term->sql = QStringLiteral("%1 %2 %3").arg(leftTerm.sql, op, rightTerm.sql);
  // Left before right, like the marks in the text.
  term->bindings = leftTerm.bindings + rightTerm.bindings;
  return true;
}

// Recognises a relationship's @count compared with 0 and writes it as a NOT IN over the keys that
// are pointed at. Returning false is no error here: nothing is reported and `sql` is unchanged, so
// the caller goes on with the counting subselect.
bool CryptStoreFetchTranslator::noneRelatedTerm(const Predicate& predicate, QString* sql) {
  const Expression& left = predicate.leftExpression();
  const Expression& right = predicate.rightExpression();
  if (left.type() != Expression::Type::KeyPath || !right.isConstant() || right.isNilConstant())
    return false;
  const QStringList& components = left.keyPathComponents();
  // Exactly one relationship and @count; a longer path counts through further tables and does not
  // fit one list.
  if (components.size() != 2 || !isCountComponent(components.last())) return false;
  const QVariant& zero = right.constantValue();
  // Only these number types are taken. Other types, such as a text "0", go the general way, where
  // SQLite's own comparison rules decide.
  const int type = zero.metaType().id();
  if (type != QMetaType::Int && type != QMetaType::LongLong && type != QMetaType::UInt &&
      type != QMetaType::ULongLong && type != QMetaType::Double)
    return false;
  if (zero.toDouble() != 0) return false;
  // Only one-to-many fits, because there the destination table has a column that holds the owner's
  // key.
  const RelationshipDescription* counted = m_entity->relationshipNamed(components.first());
  if (!counted || !counted->isToMany() || CryptStoreSchema::isManyToMany(counted) ||
      !counted->inverseRelationship())
    return false;
  // The rows that point back are found by the inverse column alone only where no entity of
  // the destination's table outside the destination's kinds names a relationship alike.
  const EntityDescription* destination = counted->destinationEntity();
  const QString column =
      CryptStoreSchema::sqlRelationNameForRelationName(counted->inverseRelationship()->name());
  const EntityDescription* root = destination->rootEntity();
  QList<const EntityDescription*> family{root};
  family.append(root->allSubentities());
  for (const EntityDescription* member : family) {
    // The destination and its sub-entities are the kinds that count, so their use of the column is
    // wanted. Any other kind using it would make an owner look related although
    // countSubselectForKeyPath leaves such rows out.
    if (member->isKindOfEntity(destination)) continue;
    for (const kvp::PropertyDescription* property : member->properties()) {
      // The comparison is between column names, not property names, because it is the column that
      // the subselect reads.
      const QString own = property->isAttribute()
                              ? CryptStoreSchema::sqlAttributeNameForAttributeName(property->name())
                              : CryptStoreSchema::sqlRelationNameForRelationName(property->name());
      if (own == column) return false;
    }
  }
  // One list of the owners pointed at, read once (from the column's index), instead of a count
  // per row.
  const QString alias = nextAlias();
  *sql = QStringLiteral("t0.%1 NOT IN (SELECT %2.%3 FROM %4 %2 WHERE %2.%3 IS NOT NULL)")
             .arg(CryptStoreSchema::PKColumn, alias, column,
                  CryptStoreSchema::tableNameForEntity(destination));
  // The IS NOT NULL matters: a single NULL in the list makes NOT IN unknown for each key that is
  // not found. With owners 1, 2 and 3 and pointers 1, 3 and NULL the result is owner 2; with the
  // NULL in the list it would be empty.
  return true;
}

bool CryptStoreFetchTranslator::translateMatches(const Predicate& predicate, Term* term,
                                                 StoreError* error) {
  // "value REGEXP pattern" calls regexp(pattern, value); with [c] or [d] the three-argument
  // form carries the flags. A nil or non-constant pattern binds NULL, which matches nothing.
  const Expression& left = predicate.leftExpression();
  if (left.isConstant() && left.isNilConstant())
    return refuse(error, QStringLiteral("can't use NULL on left hand side"));
  Term leftTerm;
  bool leftNil = false;
  // No fold flags for the value: regexp receives the options as its third argument, and folding
  // here would apply them twice.
  if (!expressionTerm(left, QStringLiteral("%@"), 0, &leftTerm, &leftNil, error)) return false;
  if (leftTerm.sql.isEmpty()) return refuse(error, QStringLiteral("left hand side is nil value"));
  const Expression& right = predicate.rightExpression();
  QVariant pattern;
  if (right.isConstant() && !right.isNilConstant()) pattern = right.constantValue();
  const int flags = kvp::StringMatching::sqlFlagsForOptions(predicate.options());
  term->sql = flags ? QStringLiteral("regexp(?, %1, %2)").arg(leftTerm.sql).arg(flags)
                    : QStringLiteral("%1 REGEXP ?").arg(leftTerm.sql);
  // The two forms place the pattern differently. With flags its mark stands before the left side,
  // without flags behind it, and the bindings have to follow.
  term->bindings =
      flags ? QVariantList{pattern} + leftTerm.bindings : leftTerm.bindings + QVariantList{pattern};
  return true;
}

// Text searches are calls of the store's own SQL functions. The left side has to be a key path, as
// those functions are given a column to read.
bool CryptStoreFetchTranslator::translateStringOperator(const Predicate& predicate, Term* term,
                                                        StoreError* error) {
  const Expression& left = predicate.leftExpression();
  if (!left.isKeyPath()) return refuse(error, QStringLiteral("left hand side is nil value"));
  QString column;
  if (!columnForKeyPath(left.keyPathComponents(), &column, error)) return false;
  // The column is passed unfolded; case and diacritics are left to the function, which gets the
  // options as a number.
  int flags = 0;
  if (predicate.options() & kvp::CaseInsensitive) flags |= stringCaseInsensitive;
  if (predicate.options() & kvp::DiacriticInsensitive) flags |= stringDiacriticInsensitive;

  const Expression& right = predicate.rightExpression();
  QVariant pattern;  // stays NULL unless the right side is a text constant: such a call answers 0
  if (right.isConstant() && !right.isNilConstant()) {
    // Any other constant, such as a number, is refused rather than converted to text.
    if (right.constantValue().metaType() != QMetaType::fromType<QString>())
      return refuse(error, QStringLiteral("String compare expression is not an NSString"));
    pattern = right.constantValue();
  }
  if (predicate.comparisonOperator() == ComparisonOperator::Like) {
    term->sql = QStringLiteral("CryptStoreLike(%1, ?, %2)").arg(column).arg(flags);
  } else {
    // The mode tells one function where the text has to stand: 0 at the beginning, 1 at the end, 2
    // anywhere.
    const int mode = predicate.comparisonOperator() == ComparisonOperator::BeginsWith ? 0
                     : predicate.comparisonOperator() == ComparisonOperator::EndsWith ? 1
                                                                                      : 2;
    term->sql =
        QStringLiteral("CryptStoreStringSearch(%1, ?, %2, %3)").arg(column).arg(flags).arg(mode);
    // Kept beside the finished SQL so that joinedTextSearches can build a joined call without
    // taking the text apart. LIKE terms do not set them and so are never joined.
    term->searchColumn = column;
    term->searchFlags = flags;
    term->searchMode = mode;
  }
  term->bindings = {pattern};
  return true;
}

QList<CryptStoreFetchTranslator::Term> CryptStoreFetchTranslator::joinedTextSearches(
    const QList<Term>& terms) {
  // Neighbours searching columns for the same text under the same rules become one call over
  // all their columns: a search of a text in several fields calls one function per row.
  const auto joinable = [](const Term& term) {
    // A search without a text constant has an invalid value as its binding, fails the type test
    // and stays a call of its own.
    return term.searchMode >= 0 && term.bindings.size() == 1 &&
           term.bindings.first().metaType() == QMetaType::fromType<QString>();
  };
  const auto sameSearch = [](const Term& a, const Term& b) {
    return a.searchFlags == b.searchFlags && a.searchMode == b.searchMode &&
           a.bindings.first().toString() == b.bindings.first().toString();
  };
  QList<Term> joined;
  // There is no step in the loop head: both ways through the body move i to the end of the run
  // just handled.
  for (qsizetype i = 0; i < terms.size();) {
    qsizetype end = i + 1;
    // The run ends at the first term that differs. Searches for "x", "x", "y" become one joined
    // call and one single call, while "x", "y", "x" stay three, so the order of the terms is kept.
    if (joinable(terms.at(i)))
      while (end < terms.size() && joinable(terms.at(end)) &&
             sameSearch(terms.at(i), terms.at(end)))
        ++end;
    if (end - i < 2) {
      joined.append(terms.at(i));
      i = end;
      continue;
    }
    QStringList columns;
    for (qsizetype k = i; k < end; ++k) columns.append(terms.at(k).searchColumn);
    Term term;
    // The columns come last because their number varies. Two columns under flags 129 and mode 2
    // give "CryptStoreStringSearchAny(?, 129, 2, t0.A, t0.B)".
    term.sql = QStringLiteral("CryptStoreStringSearchAny(?, %1, %2, %3)")
                   .arg(terms.at(i).searchFlags)
                   .arg(terms.at(i).searchMode)
                   .arg(columns.join(QStringLiteral(", ")));
    // The text is bound once for the whole run, matching the single mark; appending the other
    // terms' values would shift each later parameter.
    term.bindings = terms.at(i).bindings;
    joined.append(std::move(term));
    i = end;
  }
  return joined;
}

// The result columns are the primary key, then the kind where the table holds several, then the
// entity's columns, so a reader must ask selectsEntityColumn to know where the last group starts.
// The column text has to bring its own leading comma, as none is written here. All parts are
// filled in with one arg call, so a percent sign inside a part is not taken for a marker.
QString CryptStoreFetchTranslator::selectStatement() const {
  const QString& columns = m_schema->selectedColumnsTextForEntity(m_entity);
  const QString distinct = m_distinct ? QStringLiteral(" DISTINCT") : QString();
  const QString joins = joinClause();
  if (selectsEntityColumn())
    return QStringLiteral("SELECT%1 t0.%2, t0.%3 %4 FROM %5 AS t0 %6%7%8%9;")
        .arg(distinct, CryptStoreSchema::PKColumn, CryptStoreSchema::EntColumn, columns,
             m_rootTable, joins, m_where, m_order, m_limit);
  return QStringLiteral("SELECT%1 t0.%2 %3 FROM %4 AS t0 %5%6%7%8;")
      .arg(distinct, CryptStoreSchema::PKColumn, columns, m_rootTable, joins, m_where, m_order,
           m_limit);
}

// Counts the rows selectStatement would return. A limit has to be applied in an inner select,
// because outside it would limit the single row with the count: 50 matches under a limit of 20
// must give 20. The order is left out, as it does not change how many rows there are.
QString CryptStoreFetchTranslator::countStatement() const {
  const QString joins = joinClause();
  if (!m_limit.isEmpty())
    return QStringLiteral("SELECT COUNT(*) FROM (SELECT%1 t0.%2 FROM %3 AS t0 %4%5%6);")
        .arg(m_distinct ? QStringLiteral(" DISTINCT") : QString(), CryptStoreSchema::PKColumn,
             m_rootTable, joins, m_where, m_limit);
  // The joins may repeat a root row, so its key is counted once instead of each joined row.
  const QString counted = m_distinct
                              ? QStringLiteral("DISTINCT t0.%1").arg(CryptStoreSchema::PKColumn)
                              : QStringLiteral("*");
  return QStringLiteral("SELECT COUNT(%1) FROM %2 AS t0 %3%4;")
      .arg(counted, m_rootTable, joins, m_where);
}

// Binds the values in list order. SQLite numbers parameters from 1, hence the increment before
// use, and a value that is NULL still takes up its number.
void CryptStoreFetchTranslator::bindValues(const QVariantList& bindings,
                                           CryptStoreStatement& statement) {
  int parameter = 0;
  for (const QVariant& value : bindings) {
    ++parameter;
    if (!value.isValid() || value.isNull()) {
      statement.bindNull(parameter);
      continue;
    }
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<QString>()) {
      statement.bindText(parameter, value.toString());
    } else if (type == QMetaType::fromType<kvp::Decimal>()) {
      // Decimals are stored as doubles, so the compared value has to take the same form to be
      // equal to the stored one.
      statement.bindDouble(parameter, value.value<kvp::Decimal>().toDouble());
    } else if (kvp::decimal::isDecimal(value)) {
      statement.bindDouble(parameter, kvp::decimal::toDouble(value));
    } else if (type == QMetaType::fromType<bool>()) {
      statement.bindInt64(parameter, value.toBool() ? 1 : 0);
    } else if (type == QMetaType::fromType<double>() || type == QMetaType::fromType<float>()) {
      statement.bindDouble(parameter, value.toDouble());
    } else if (type == QMetaType::fromType<qint64>() || type == QMetaType::fromType<int>() ||
               type == QMetaType::fromType<qint16>() || type == QMetaType::fromType<quint16>() ||
               type == QMetaType::fromType<uint>() || type == QMetaType::fromType<quint64>() ||
               type == QMetaType::fromType<long>() || type == QMetaType::fromType<signed char>() ||
               type == QMetaType::fromType<char>()) {
      statement.bindInt64(parameter, value.toLongLong());
    } else if (type == QMetaType::fromType<kvp::ObjectID>() ||
               type == QMetaType::fromType<kvp::ManagedObject*>()) {
      // Keys and relationship columns hold plain numbers, so an object or object ID is compared
      // through its primary key.
      statement.bindInt64(parameter, CryptStoreValueCoder::primaryKeyOfObjectValue(value));
    } else if (type == QMetaType::fromType<QDateTime>()) {
      // Dates are compared as seconds since 1970 in a double, fractions included.
      statement.bindDouble(parameter, CryptStoreValueCoder::secondsSince1970(value.toDateTime()));
    } else if (type == QMetaType::fromType<QByteArray>()) {
      statement.bindBlob(parameter, value.toByteArray());
    } else {
      // A type not handled above is bound as NULL without an error, so an ordinary comparison with
      // it is true for no row.
      statement.bindNull(parameter);
    }
  }
}

// Finds the column of a dictionary property and tells whether it is an attribute or a to-one
// relationship. It may add joins, so it has to be called before the join text of the statement is
// put together.
bool CryptStoreFetchTranslator::dictionaryColumnForKeyPath(
    const QString& keyPath, QString* column, const AttributeDescription** attribute,
    const RelationshipDescription** relationship, StoreError* error) {
  const QStringList components = keyPath.split(QLatin1Char('.'));
  // A row whose path ends early (no transfer partner) still answers, with NULL.
  m_dictionaryJoins = true;
  const bool found = columnForKeyPath(components, column, error);
  // Reset before the result is looked at, so that a refused path does not leave the flag set and
  // turn later joins into outer ones.
  m_dictionaryJoins = false;
  if (!found) return false;
  // The entity the path's last step stands on, to tell an attribute from a relationship.
  const EntityDescription* reached = m_entity;
  // Repeats the steps of aliasForRelationshipPath under the same rule, own relationships first and
  // sub-entities only from the second step on, because columnForKeyPath returns the column but not
  // the entity it belongs to.
  for (qsizetype i = 0; i + 1 < components.size() && reached; ++i) {
    const RelationshipDescription* step = i == 0 ? reached->relationshipNamed(components.at(i))
                                                 : relationshipInTree(reached, components.at(i));
    reached = step ? step->destinationEntity() : nullptr;
  }
  const bool through = components.size() > 1;
  *attribute = !reached  ? nullptr
               : through ? attributeInTree(reached, components.last())
                         : reached->attributeNamed(components.last());
  *relationship = !reached || *attribute ? nullptr
                  : through              ? relationshipInTree(reached, components.last())
                                         : reached->relationshipNamed(components.last());
  // On success exactly one of the two is set, the attribute having precedence; if neither is found
  // both are null.
  return *attribute || *relationship;
}
