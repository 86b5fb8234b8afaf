/*
 * Answers a fetch whose result is rows of plain values: either chosen properties, or counts and
 * sums per group. The translator supplies table, joins, condition and bindings, and key paths
 * become SQL columns. The rows then come from the grouped statement, from a count statement
 * rewritten to work from indexes, or from an ungrouped scan whose groups are formed in memory.
 * Decimal amounts are added up as whole cents; groups holding finer amounts are added up again in
 * a second scan with decimal arithmetic. Values are read back by position, so the order in which
 * columns are selected is a contract between the steps.
 */
#include "CryptStoreDictionaryFetch.h"

#include "CryptStoreConnection.h"
#include "CryptStoreError.h"
#include "CryptStoreFetchTranslator.h"
#include "CryptStoreRowGrouper.h"
#include "CryptStoreSchema.h"
#include "CryptStoreStatement.h"
#include "CryptStoreValueCoder.h"

#include "AttributeDescription.h"
#include "Decimal.h"
#include "DictionaryRows.h"
#include "DecimalSupport.h"
#include "EntityDescription.h"
#include "FetchRequest.h"
#include "IncrementalStore.h"
#include "RelationshipDescription.h"
#include "StoreRequestResult.h"

#include <QtCore/QHash>

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <vector>

using kvp::AttributeDescription;
using kvp::RelationshipDescription;

namespace {

// A resolved key path: the SQL to select and the one description that tells how to read the value
// back. A column that is read through valueOf needs one of the three pointers set; the entry of a
// plain COUNT stays empty and is not read.
struct Column {
  QString keyPath;
  QString sql;
  const AttributeDescription* attribute = nullptr;
  const RelationshipDescription* relationship = nullptr;
  const kvp::EntityDescription* self = nullptr;  // the row's own ID, of this entity
};

// Returns false in each case, so a caller can report and leave in one return statement.
bool fail(kvp::StoreError* error, const QString& text) {
  CryptStoreError::report(error, CryptStoreError::withDescription(text));
  return false;
}

// Reads one selected value of the current row; `index` is the column's position in that statement,
// not in the answer. An attribute is decoded by its type, while a relationship or "self" holds a
// row number that becomes an object ID of the destination or own entity.
QVariant valueOf(kvp::IncrementalStore* store, const Column& column,
                 const CryptStoreStatement& statement, int index) {
  if (column.attribute)
    return CryptStoreValueCoder::valueForAttribute(column.attribute, statement, index);
  // A NULL relationship stays an invalid QVariant; read as a number it would turn into an ID for a
  // row that does not exist.
  if (statement.isNull(index)) return {};
  return QVariant::fromValue(store->newObjectIDForEntity(
      column.self ? column.self : column.relationship->destinationEntity(),
      statement.columnInt64(index)));
}

bool isDecimal(const Column& column) {
  return column.attribute && column.attribute->attributeType() == kvp::AttributeType::Decimal;
}

using Only = kvp::FetchRequest::Aggregate::Only;

// The SQL test of an aggregate's sign; empty when every row counts.
QString signCondition(const QString& sql, Only only) {
  // A NULL value compares as NULL in SQL, which CASE WHEN takes as not matched, so rows without a
  // value fall out of both signed tests, as zeros do.
  switch (only) {
    case Only::BelowZero:
      return sql + QStringLiteral(" < 0");
    case Only::AboveZero:
      return sql + QStringLiteral(" > 0");
    case Only::All:
      break;
  }
  return {};
}

// The same test on an amount read back row by row.
bool hasSign(const kvp::Decimal& amount, Only only) {
  if (only == Only::All) return true;
  // NaN has no sign, so it is kept out of both signed tests before any comparison is tried.
  if (amount.isNaN()) return false;
  return only == Only::BelowZero ? amount < kvp::Decimal::zero() : amount > kvp::Decimal::zero();
}

}  // namespace

QString CryptStoreDictionaryFetch::groupByClause(const QStringList& groupBy, bool countsOnly) {
  if (groupBy.isEmpty()) return {};
  // Sums read every row's value: walking a group column's index for its order would look up
  // each row in the table (with a password, page by page decrypted) instead of reading the
  // rows in file order and sorting the groups; "+" keeps such an index from being chosen.
  QStringList terms;
  // For t0.A and t0.B this gives " GROUP BY t0.A,t0.B" for plain counts, where an index may supply
  // the order, and " GROUP BY +t0.A,+t0.B" as soon as values are summed or a sign is tested.
  for (const QString& term : groupBy) terms << (countsOnly ? term : QLatin1Char('+') + term);
  return QStringLiteral(" GROUP BY ") + terms.join(QLatin1Char(','));
}

// Tells whether rows of every other entity under the same root must be NULL in all of `columns`.
// It compares column names, so a column of the same name in another entity is enough for false.
// The names come without the "t0." prefix. groupedCountStatement relies on a true answer to put
// all other kinds into the group of nulls.
bool CryptStoreDictionaryFetch::onlyEntityHoldsColumns(const kvp::EntityDescription* entity,
                                                       const QStringList& columns) {
  if (!entity || columns.isEmpty()) return false;
  // The column names an entity's properties take in the table; to-many relationships are left out.
  auto columnsOf = [](const kvp::EntityDescription* member) {
    QStringList own;
    for (const kvp::PropertyDescription* property : member->properties()) {
      if (property->isAttribute())
        own << CryptStoreSchema::sqlAttributeNameForAttributeName(property->name());
      else if (!static_cast<const RelationshipDescription*>(property)->isToMany())
        own << CryptStoreSchema::sqlRelationNameForRelationName(property->name());
    }
    return own;
  };
  // Only columns of the entity's own properties (not keys or kinds).
  const QStringList own = columnsOf(entity);
  for (const QString& column : columns)
    if (!own.contains(column)) return false;
  const kvp::EntityDescription* root = entity->rootEntity();
  QList<const kvp::EntityDescription*> family{root};
  family.append(root->allSubentities());
  for (const kvp::EntityDescription* member : family) {
    if (member == entity) continue;
    // Sub-entities inherit the entity's properties; siblings may name their own alike.
    for (const QString& column : columnsOf(member))
      if (columns.contains(column)) return false;
  }
  return true;
}

// Builds a count per group as the count over all kinds minus the count over the other kinds. With
// 7 rows in a group, 3 of them of other kinds, the two halves give 7 and -3, and SUM(n) is 4. An
// empty string means the shortcut does not apply, and the caller keeps its ordinary grouped
// statement.
QString CryptStoreDictionaryFetch::groupedCountStatement(
    const CryptStoreFetchTranslator& translator, const QStringList& groupBy, qsizetype counts,
    bool othersHoldNoGroupValues) {
  const int kind = translator.soleKindCondition();
  // A join or a bound value means more than the kind decides which rows count, and the subtraction
  // below knows of nothing but the kind.
  if (groupBy.isEmpty() || counts <= 0 || kind <= 0 ||
      !translator.joinClause().trimmed().isEmpty() || !translator.bindings().isEmpty())
    return {};
  // Counted through the Z_ENT index, every row of the kind is looked up in the table (with a
  // password, every page decrypted); the group columns' index alone gives the counts of all
  // kinds, and the rows of the other kinds, found through the Z_ENT index, are taken away.
  QStringList named;
  QStringList outer;
  QStringList filtered;  // "+": the other kinds' rows are found through Z_ENT, not the groups
  for (qsizetype i = 0; i < groupBy.size(); ++i) {
    filtered << QLatin1Char('+') + groupBy[i];
    // The aliases g0, g1 and so on let the outer SELECT and GROUP BY name the columns of the
    // UNION, whatever expressions they were built from.
    named << QStringLiteral("%1 AS g%2").arg(groupBy[i]).arg(i);
    outer << QStringLiteral("g%1").arg(i);
  }
  QStringList selected;
  // Each count fills three columns, the last two with zeros, because execute reads the aggregates
  // in steps of three.
  for (qsizetype i = 0; i < counts; ++i)
    selected << QStringLiteral("SUM(n)") << QStringLiteral("0") << QStringLiteral("0");
  if (othersHoldNoGroupValues) {
    // The other kinds' rows all sit in the group of nulls: counted by the Z_ENT index alone.
    QStringList nulls;
    for (qsizetype i = 0; i < groupBy.size(); ++i) nulls << QStringLiteral("NULL");
    // The second half has no GROUP BY, so it yields exactly one row, even when there are no other
    // kinds. If 3 such rows exist and the entity has no row of nulls, the null group gets 3 and
    // -3, and HAVING drops it. IS NULL is tested separately because a NULL kind satisfies neither
    // < nor >.
    return QStringLiteral(
               "SELECT %1,%2 FROM (SELECT %3, COUNT(*) AS n FROM %4 AS t0 GROUP BY %5 UNION ALL "
               "SELECT %6, -COUNT(*) FROM %4 AS t0 WHERE t0.%7 IS NULL OR t0.%7 < %8 OR "
               "t0.%7 > %8) GROUP BY %1 HAVING SUM(n) > 0;")
        .arg(outer.join(QLatin1Char(',')), selected.join(QLatin1Char(',')),
             named.join(QLatin1Char(',')), translator.rootTable(), groupBy.join(QLatin1Char(',')),
             nulls.join(QLatin1Char(',')), CryptStoreSchema::EntColumn)
        .arg(kind);
  }
  // The general form groups the other kinds by the same columns; a group made up only of them sums
  // to 0 and is dropped. The later arg calls fill the lowest marker left, first %7 with the kind
  // and then %8 with the "+" terms, so their order matters.
  return QStringLiteral(
             "SELECT %1,%2 FROM (SELECT %3, COUNT(*) AS n FROM %4 AS t0 GROUP BY %5 UNION ALL "
             "SELECT %3, -COUNT(*) FROM %4 AS t0 WHERE t0.%6 IS NULL OR t0.%6 < %7 OR "
             "t0.%6 > %7 GROUP BY %8) GROUP BY %1 HAVING SUM(n) > 0;")
      .arg(outer.join(QLatin1Char(',')), selected.join(QLatin1Char(',')),
           named.join(QLatin1Char(',')), translator.rootTable(), groupBy.join(QLatin1Char(',')),
           CryptStoreSchema::EntColumn)
      .arg(kind)
      .arg(filtered.join(QLatin1Char(',')));
}

// Returns false on the first failure. `result` is written only in the last step, so a failure on
// the way leaves its rows as they were.
bool CryptStoreDictionaryFetch::execute(kvp::IncrementalStore* store,
                                        const CryptStoreSchema* schema,
                                        const CryptStoreConnection& connection,
                                        const kvp::FetchRequest& request,
                                        const kvp::EntityDescription* entity,
                                        kvp::StoreRequestResult* result, kvp::StoreError* error) {
  CryptStoreFetchTranslator translator(schema, request, entity);
  translator.readStoredKinds(connection);
  if (!translator.build(error)) return false;
  // Resolves a key path to its SQL and its description. "self" in any letter case means the row's
  // own ID and is answered here; other paths go to the translator.
  auto columnFor = [&](const QString& keyPath, Column* column) {
    column->keyPath = keyPath;
    if (keyPath.compare(QStringLiteral("self"), Qt::CaseInsensitive) == 0) {
      // Rows of sub-entities would need their own kind: only one kind of row answers it.
      if (request.includesSubentities() && !entity->subentities().isEmpty())
        return fail(error, QStringLiteral("\"self\" needs a fetch of one entity's rows"));
      column->self = entity;
      column->sql = QStringLiteral("t0.") + CryptStoreSchema::PKColumn;
      return true;
    }
    return translator.dictionaryColumnForKeyPath(keyPath, &column->sql, &column->attribute,
                                                 &column->relationship, error);
  };
  const QList<kvp::FetchRequest::Aggregate>& aggregates = request.aggregates();
  QList<Column> properties;
  // With aggregates the leading columns are the group-by properties, and propertiesToFetch is not
  // consulted.
  for (const QString& keyPath :
       aggregates.isEmpty() ? request.propertiesToFetch() : request.propertiesToGroupBy()) {
    Column column;
    if (!columnFor(keyPath, &column)) return false;
    properties.append(column);
  }
  QList<Column> summed;  // per aggregate; empty key path for a count of all rows
  for (const kvp::FetchRequest::Aggregate& aggregate : aggregates) {
    Column column;
    const bool isSum = aggregate.function == kvp::FetchRequest::Aggregate::Function::Sum;
    // A plain COUNT(*) needs no column, so its key path is not resolved. A count with a sign test
    // does need one to compare.
    if (isSum || aggregate.only != Only::All) {
      if (!columnFor(aggregate.keyPath, &column)) return false;
      if (!column.attribute)
        return fail(error, QStringLiteral("only attributes can be %1: %2")
                               .arg(isSum ? QStringLiteral("summed") : QStringLiteral("compared"),
                                    aggregate.keyPath));
    }
    // Appended even when empty, so that summed[i] belongs to aggregates[i].
    summed.append(column);
  }
  QStringList selected;
  for (const Column& column : properties) selected << column.sql;
  // Marks where the aggregates start, both in the SQL row and in the answer row. They then differ
  // in step: with two properties, the second aggregate starts at SQL column 2 + 3 * 1 = 5 but goes
  // to answer cell 2 + 1 = 3.
  const qsizetype firstAggregate = selected.size();
  // The same aggregates summed in memory (see CryptStoreRowGrouper): each summed or compared
  // column read once per row, the grouper working out every aggregate's value from it; not for
  // sums of doubles, whose total depends on the order of the rows.
  using Value = CryptStoreRowGrouper::Value;
  QStringList sources;
  std::vector<Value> values;
  // Returns the position of a column among the sources, adding it on first use. The sum below zero
  // and the sum above zero of one amount thus share a single source.
  auto sourceOf = [&](const QString& sql) {
    qsizetype at = sources.indexOf(sql);
    if (at < 0) {
      at = sources.size();
      sources << sql;
    }
    return int(at);
  };
  bool foldable = true;
  for (qsizetype i = 0; i < aggregates.size(); ++i) {
    const Column& column = summed[i];
    // A value counts when it has the sign asked for: the other rows add nothing (CASE gives
    // NULL, which SUM and COUNT pass over).
    const QString sign = signCondition(column.sql, aggregates[i].only);
    const Value::Sign rowSign = aggregates[i].only == Only::BelowZero   ? Value::Sign::BelowZero
                                : aggregates[i].only == Only::AboveZero ? Value::Sign::AboveZero
                                                                        : Value::Sign::Any;
    // Limits a value to rows of the wanted sign; without a sign test the value passes unchanged.
    auto when = [&](const QString& value) {
      return sign.isEmpty() ? value : QStringLiteral("CASE WHEN %1 THEN %2 END").arg(sign, value);
    };
    // The two zeros keep a count as wide as a sum, so the reading loop can use the same step for
    // both.
    if (aggregates[i].function == kvp::FetchRequest::Aggregate::Function::Count) {
      selected << (sign.isEmpty() ? QStringLiteral("COUNT(*)")
                                  : QStringLiteral("COUNT(%1)").arg(when(QStringLiteral("1"))))
               << QStringLiteral("0") << QStringLiteral("0");
      values.push_back(sign.isEmpty() ? Value{Value::Kind::One, 0, Value::Sign::Any}
                                      : Value{Value::Kind::Count, sourceOf(column.sql), rowSign});
    } else if (isDecimal(column)) {
      // Cents, and how many amounts do not fit in cents (those need decimal addition).
      const QString cents =
          when(QStringLiteral("CAST(ROUND(%1 * 100) AS INTEGER)").arg(column.sql));
      // The tolerance separates binary rounding noise from real fractions of a cent. 0.29 * 100 is
      // 28.999999999999996 as a double, which is within 1e-7 of 29 and passes as cents; 0.125
      // gives 12.5, which is 0.5 away from its rounded value and is flagged.
      const QString beyondCents =
          QStringLiteral(
              "CASE WHEN %1%2 IS NOT NULL AND ABS(%2 * 100 - ROUND(%2 * 100)) > 1e-7 "
              "THEN 1 ELSE 0 END")
              .arg(sign.isEmpty() ? QString() : sign + QStringLiteral(" AND "), column.sql);
      selected << QStringLiteral("SUM(%1)").arg(cents) << QStringLiteral("SUM(%1)").arg(beyondCents)
               << QStringLiteral("COUNT(%1)").arg(when(column.sql));
      const int source = sourceOf(column.sql);
      // A decimal sum takes two values in the grouper, cents first and then the count of finer
      // amounts. The loop that reads the groups back depends on this order.
      values.push_back(Value{Value::Kind::Cents, source, rowSign});
      values.push_back(Value{Value::Kind::BeyondCents, source, rowSign});
    } else {
      selected << QStringLiteral("SUM(%1)").arg(when(column.sql)) << QStringLiteral("0")
               << QStringLiteral("COUNT(%1)").arg(when(column.sql));
      // One sum of another type turns off grouping in memory for the whole fetch, decimal sums
      // included.
      foldable = false;
    }
  }
  if (selected.isEmpty())
    return fail(error, QStringLiteral("a dictionary fetch needs properties or aggregates"));
  QStringList groupBy;
  if (!aggregates.isEmpty())
    for (const Column& column : properties) groupBy << column.sql;
  // True only for plain counts. It is also true for an empty list, which is why the uses below
  // test for aggregates first.
  const bool countsOnly =
      std::all_of(aggregates.cbegin(), aggregates.cend(), [](const auto& aggregate) {
        return aggregate.function == kvp::FetchRequest::Aggregate::Function::Count &&
               aggregate.only == Only::All;
      });
  // Order and limit apply only to a fetch of plain properties; with aggregates the tail is the
  // GROUP BY alone.
  const QString tail = aggregates.isEmpty() ? translator.orderClause() + translator.limitClause()
                                            : groupByClause(groupBy, countsOnly);
  // Shared by the grouped statement, the scan for grouping in memory and the second decimal scan,
  // so that all three select the same rows and take the same bindings.
  const QString from =
      QStringLiteral(" FROM %1 AS t0 %2%3")
          .arg(translator.rootTable(), translator.joinClause(), translator.whereClause());
  QString sql =
      QStringLiteral("SELECT ") + selected.join(QLatin1Char(',')) + from + tail + QLatin1Char(';');
  if (!aggregates.isEmpty() && countsOnly) {
    QStringList columns;
    // Only columns of the root table itself can be checked against the entity. If a term lacks the
    // "t0." prefix, the sizes below differ and the general form of the count statement is used.
    for (const QString& term : groupBy)
      if (term.startsWith(QStringLiteral("t0."))) columns << term.mid(3);
    const QString byIndex = groupedCountStatement(
        translator, groupBy, aggregates.size(),
        columns.size() == groupBy.size() && onlyEntityHoldsColumns(entity, columns));
    if (!byIndex.isEmpty()) sql = byIndex;
  }
  // The answer by column: the properties, then one column per aggregate.
  QStringList rowKeys;
  for (const Column& column : properties) rowKeys << column.keyPath;
  for (const kvp::FetchRequest::Aggregate& aggregate : aggregates) rowKeys << aggregate.name;
  kvp::DictionaryRows rows(rowKeys);
  // One flag per answer row, in the same order as `rows`; true means the total in cents is not
  // exact and must be worked out again.
  QList<bool> inexact;
  // Sums over groups of several keys: SQLite would sort every row for its GROUP BY.
  // A source of text or bytes leaves the sums to SQLite's grouped statement.
  std::optional<CryptStoreRowGrouper> groupedRows;
  QList<QVariant> keys;  // per group, the group-by values of its first row
  if (!aggregates.isEmpty() && !countsOnly && foldable && !groupBy.isEmpty()) {
    QStringList rowColumns;
    for (const Column& column : properties) rowColumns << column.sql;
    // The group-by columns come first and the sources after them, matching the two sizes handed to
    // the grouper.
    rowColumns << sources;
    CryptStoreStatement statement = connection.prepare(
        QStringLiteral("SELECT ") + rowColumns.join(QLatin1Char(',')) + from + QLatin1Char(';'));
    if (!statement.isValid()) return fail(error, QStringLiteral("dictionary statement failed"));
    CryptStoreFetchTranslator::bindValues(translator.bindings(), statement);
    CryptStoreRowGrouper& grouper =
        groupedRows.emplace(int(properties.size()), int(sources.size()), values);
    bool numeric = true;
    while (statement.next()) {
      bool isNew = false;
      const qsizetype added = grouper.add(statement, &isNew);
      // Tested ahead of the general check for a negative answer, because this case falls back to
      // SQLite while the other ends the fetch.
      if (added == CryptStoreRowGrouper::kNotNumeric) {
        numeric = false;  // summed by SQLite, below
        break;
      }
      if (added < 0)
        return fail(error, QStringLiteral("dictionary statement failed: integer overflow"));
      // The group values are stored once, when a group first appears. They lie flat in `keys`:
      // with two properties, group 3 owns entries 6 and 7.
      if (!isNew) continue;
      for (qsizetype i = 0; i < properties.size(); ++i)
        keys.append(valueOf(store, properties[i], statement, int(i)));
    }
    // An error matters only if the scanned rows are going to be used; after a value that is not
    // numeric they are discarded anyway.
    if (statement.finalize() != SQLITE_OK && numeric)
      return fail(error, QStringLiteral("dictionary statement failed"));
    // An empty groupedRows sends the fetch into the grouped statement below, and the keys
    // collected so far must not outlive it.
    if (!numeric) {
      groupedRows.reset();
      keys.clear();
    }
  }
  if (groupedRows) {
    const CryptStoreRowGrouper& grouper = *groupedRows;
    rows.reserve(grouper.size());
    inexact.reserve(grouper.size());
    for (const qsizetype group : grouper.ordered()) {
      QVariant* row = rows.appendRow();
      for (qsizetype i = 0; i < properties.size(); ++i)
        row[i] = keys[group * properties.size() + i];
      bool rowInexact = false;
      // Walks the grouper's values in the order they were pushed: one step for a count, two for a
      // decimal sum. For a count, a sum and a count, the steps are 0, then 1 and 2, then 3.
      int fold = 0;
      for (qsizetype i = 0; i < aggregates.size(); ++i) {
        const std::int64_t value = grouper.value(group, fold++);
        QVariant& cell = row[firstAggregate + i];
        if (aggregates[i].function == kvp::FetchRequest::Aggregate::Function::Count) {
          cell = QVariant::fromValue<qint64>(value);
        } else {
          if (grouper.value(group, fold++) > 0) rowInexact = true;
          // Shifts whole cents back to an amount: 1234 becomes 12.34.
          cell = QVariant::fromValue(
              kvp::Decimal(static_cast<long long>(value)).multiplyingByPowerOf10(-2));
        }
      }
      inexact.append(rowInexact);
    }
  } else {
    CryptStoreStatement statement = connection.prepare(sql);
    if (!statement.isValid()) return fail(error, QStringLiteral("dictionary statement failed"));
    CryptStoreFetchTranslator::bindValues(translator.bindings(), statement);
    while (statement.next()) {
      QVariant* row = rows.appendRow();
      for (qsizetype i = 0; i < properties.size(); ++i)
        row[i] = valueOf(store, properties[i], statement, int(i));
      bool rowInexact = false;
      for (qsizetype i = 0; i < aggregates.size(); ++i) {
        // Each aggregate takes three SQL columns: the total or count, then the number of amounts
        // finer than a cent, then the number of values.
        const int at = int(firstAggregate + 3 * i);
        QVariant& cell = row[firstAggregate + i];
        if (aggregates[i].function == kvp::FetchRequest::Aggregate::Function::Count) {
          cell = QVariant::fromValue<qint64>(statement.columnInt64(at));
        } else if (isDecimal(summed[i])) {
          if (statement.columnInt64(at + 1) > 0) rowInexact = true;
          cell = QVariant::fromValue(kvp::Decimal(static_cast<long long>(statement.columnInt64(at)))
                                         .multiplyingByPowerOf10(-2));
        } else {
          // Sums of attributes other than decimals are returned as doubles, whatever their own
          // type.
          cell = statement.columnDouble(at);
        }
      }
      // Appended for plain property rows too, always false there, so the flags stay in step with
      // the rows.
      inexact.append(rowInexact);
    }
    if (statement.finalize() != SQLITE_OK)
      return fail(error, QStringLiteral("dictionary statement failed"));
  }

  // Rounding each amount to cents can shift a total: two amounts of 0.125 become 13 + 13 cents, or
  // 0.26, while the decimal sum is 0.25. Only the groups flagged above are summed again; the
  // others keep their totals.
  if (inexact.contains(true)) {
    // Amounts with more than 2 decimals: the decimal sums of those groups, row by row.
    QStringList rowColumns;
    for (const Column& column : properties) rowColumns << column.sql;
    QList<qsizetype> decimalAggregates;
    for (qsizetype i = 0; i < aggregates.size(); ++i)
      if (aggregates[i].function == kvp::FetchRequest::Aggregate::Function::Sum &&
          isDecimal(summed[i])) {
        decimalAggregates << i;
        rowColumns << summed[i].sql;
      }
    // Turns a row's group values into one text, so that scanned rows find their answer row. An
    // object ID is represented by its row number. The separator keeps the values "1" and "23"
    // apart from "12" and "3". Without group-by properties the text is empty for every row, and
    // all rows meet in the single total.
    auto groupKey = [&](const QVariant* values) {
      QStringList parts;
      for (qsizetype i = 0; i < properties.size(); ++i) {
        const QVariant& value = values[i];
        parts << (value.metaType() == QMetaType::fromType<kvp::ObjectID>()
                      ? QString::number(value.value<kvp::ObjectID>().referenceObject())
                      : value.toString());
      }
      return parts.join(QChar(0x1f));
    };
    QHash<QString, qsizetype> groups;
    for (qsizetype i = 0; i < rows.size(); ++i)
      if (inexact[i]) {
        QList<QVariant> values;
        for (qsizetype k = 0; k < properties.size(); ++k) values << rows.value(i, k);
        groups.insert(groupKey(values.constData()), i);
        // The rounded totals are cleared before the scan adds to them; otherwise each amount would
        // be counted twice.
        for (qsizetype a : decimalAggregates)
          rows.setValue(i, firstAggregate + a, QVariant::fromValue(kvp::Decimal::zero()));
      }
    CryptStoreStatement each = connection.prepare(
        QStringLiteral("SELECT ") + rowColumns.join(QLatin1Char(',')) + from + QLatin1Char(';'));
    if (!each.isValid()) return fail(error, QStringLiteral("dictionary statement failed"));
    CryptStoreFetchTranslator::bindValues(translator.bindings(), each);
    QList<QVariant> values(properties.size());
    while (each.next()) {
      for (qsizetype i = 0; i < properties.size(); ++i)
        values[i] = valueOf(store, properties[i], each, int(i));
      const auto group = groups.constFind(groupKey(values.constData()));
      // The scan returns the rows of every group, and those of groups already exact are passed
      // over.
      if (group == groups.constEnd()) continue;
      for (qsizetype k = 0; k < decimalAggregates.size(); ++k) {
        // The amounts follow the group-by columns in the order of decimalAggregates, so the k-th
        // one sits at properties.size() + k.
        const QVariant amount = CryptStoreValueCoder::valueForAttribute(
            summed[decimalAggregates[k]].attribute, each, int(properties.size() + k));
        // A NULL amount adds nothing, as in SQL's SUM.
        if (!amount.isValid()) continue;
        // This scan selects the bare columns without the CASE of the grouped statement, so the
        // sign test is made here on the decimal value.
        if (!hasSign(amount.value<kvp::Decimal>(), aggregates[decimalAggregates[k]].only)) continue;
        const qsizetype column = firstAggregate + decimalAggregates[k];
        rows.setValue(group.value(), column,
                      QVariant::fromValue(rows.value(group.value(), column)
                                              .value<kvp::Decimal>()
                                              .adding(amount.value<kvp::Decimal>())));
      }
    }
    if (each.finalize() != SQLITE_OK)
      return fail(error, QStringLiteral("dictionary statement failed"));
  }
  result->rows = std::move(rows);
  return true;
}
