/*
 * Reads a whole SQLite store file into memory and answers fetches and object lookups from that
 * copy; writes are refused. loadMetadata() leads to readAll(), which matches tables and columns to
 * the model by name, keeps the rows by root entity and key, and then links relationships in passes
 * that need all rows present. fetch() evaluates predicates and sort keys through RORowSource,
 * while newValuesForObjectWithID() and newValueForRelationship() look up single rows. A fetch
 * requires a successful load, since that fills m_data. The static functions that take a path open
 * the file on their own and need no loaded store.
 */
#include "SQLiteReadOnlyStore.h"

#include "AttributeDescription.h"
#include "BinaryPropertyListReader.h"
#include "Decimal.h"
#include "EntityDescription.h"
#include "FetchRequest.h"
#include "ManagedObjectModel.h"
#include "PersistentStoreCoordinator.h"
#include "Predicate.h"
#include "RelationshipDescription.h"
#include "SortDescriptor.h"
#include "SqliteFiles.h"

#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QTimeZone>

#include <sqlite3.h>

#include <algorithm>

namespace kvp {

const QString SQLiteReadOnlyStore::StoreType = QStringLiteral("SQLiteReadOnly");

namespace {

// Seconds between 1970-01-01 and the reference date 2001-01-01 (UTC).
constexpr qint64 kReferenceDateOffset = 978307200;

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;

struct StatementFinalizer {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

constexpr int kBusyTimeoutMs = 10000;

StoreError roStoreError(const QString& text) {
  return StoreError::withDescription(QStringLiteral("read-only store: %1").arg(text));
}

SqliteHandle openReadOnly(const QString& path, StoreError* error) {
  if (!QFileInfo(path).isFile()) {
    StoreError::report(error, roStoreError(QStringLiteral("no store file at %1").arg(path)));
    return nullptr;
  }
  if (!kvp::openSqliteFilesThroughTheFolderLayer()) {
    StoreError::report(error, roStoreError(QStringLiteral("no safe way to open %1").arg(path)));
    return nullptr;
  }
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
  // sqlite3_open_v2() may give back a connection even when it fails, so the handle takes ownership
  // before rc is examined; otherwise the early return would leak it.
  SqliteHandle db(raw);
  if (rc != SQLITE_OK) {
    StoreError::report(error, roStoreError(QString::fromUtf8(sqlite3_errstr(rc))));
    return nullptr;
  }
  // The file may be in use by the program that wrote it: a read waits for its writes as the
  // store's own connections do, instead of failing as busy.
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  // A file that is not a database fails on its first read, not on opening.
  if (sqlite3_exec(db.get(), "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    StoreError::report(error, roStoreError(QString::fromUtf8(sqlite3_errmsg(db.get()))));
    return nullptr;
  }
  return db;
}

// Null means that the SQL did not compile, for example because a table or column is absent.
// Callers either test the result or loop with while (s && ...), which treats a null statement as
// one without rows.
Statement prepare(sqlite3* db, const QString& sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    return nullptr;
  }
  return Statement(raw);
}

QSet<QString> tableNames(sqlite3* db) {
  QSet<QString> names;
  Statement s = prepare(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'"));
  while (s && sqlite3_step(s.get()) == SQLITE_ROW)
    names.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0))));
  return names;
}

// Identifiers come from the model (letters, digits, underscores), but are quoted anyway.
QString quoted(const QString& identifier) {
  // SQL escapes a quote inside a quoted identifier by doubling it: a"b becomes "a""b".
  QString q = identifier;
  q.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + q + QLatin1Char('"');
}

// Decodes the blob of the first metadata row as a binary property list. A missing table, an empty
// table and a column of another type all end in the same "no metadata" error. The decoded value
// must be a map; any other result, including a failed read, is refused.
std::optional<QVariantMap> readMetadata(sqlite3* db, StoreError* error) {
  Statement s = prepare(db, QStringLiteral("SELECT Z_PLIST FROM Z_METADATA LIMIT 1"));
  if (!s || sqlite3_step(s.get()) != SQLITE_ROW || sqlite3_column_type(s.get(), 0) != SQLITE_BLOB) {
    StoreError::report(error, roStoreError(QStringLiteral("no metadata")));
    return std::nullopt;
  }
  const QByteArray data(static_cast<const char*>(sqlite3_column_blob(s.get(), 0)),
                        sqlite3_column_bytes(s.get(), 0));
  SystemError readError;
  const QVariant plist = BinaryPropertyListReader::read(data, PropertyList::Limits(), &readError);
  if (plist.typeId() != QMetaType::QVariantMap) {
    StoreError::report(error, roStoreError(QStringLiteral("unreadable metadata")));
    return std::nullopt;
  }
  return plist.toMap();
}

// The column value as a value of the attribute's type; nil when it does not convert.
QVariant attributeValue(sqlite3_stmt* s, int column, AttributeType type) {
  // The type is asked before the value is read, because SQLite may convert a column on access and
  // its type is undefined after that. Each attribute type then accepts only the storage classes
  // that fit it.
  const int kind = sqlite3_column_type(s, column);
  if (kind == SQLITE_NULL) return {};
  switch (type) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
      if (kind != SQLITE_INTEGER && kind != SQLITE_FLOAT) return {};
      return QVariant(qint64(sqlite3_column_int64(s, column)));
    case AttributeType::Boolean:
      if (kind != SQLITE_INTEGER) return {};
      return QVariant(sqlite3_column_int64(s, column) != 0);
    case AttributeType::Double:
    case AttributeType::Float:
      if (kind != SQLITE_INTEGER && kind != SQLITE_FLOAT) return {};
      return QVariant(sqlite3_column_double(s, column));
    case AttributeType::Decimal: {
      if (kind == SQLITE_BLOB) return {};
      bool ok = false;
      // Seventeen significant digits identify a double exactly, so a stored real 0.1 is handed on
      // as 0.10000000000000001. Integers and text use SQLite's own text form, and text that does
      // not parse gives nil.
      const QString text =
          kind == SQLITE_FLOAT
              ? QString::number(sqlite3_column_double(s, column), 'g', 17)
              : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, column)));
      const Decimal d = Decimal::fromString(text, &ok);
      return ok ? QVariant::fromValue(d) : QVariant();
    }
    case AttributeType::String:
      if (kind != SQLITE_TEXT) return {};
      return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, column)),
                               sqlite3_column_bytes(s, column));
    case AttributeType::Date: {
      if (kind != SQLITE_INTEGER && kind != SQLITE_FLOAT) return {};
      const double seconds = sqlite3_column_double(s, column);
      // Written this way round, the test also rejects NaN. It keeps the result far inside qint64,
      // as 1e11 seconds are 1e14 ms. A stored 0 is 2001-01-01 and becomes 978307200000 ms since
      // 1970.
      if (!(seconds > -1e11 && seconds < 1e11)) return {};
      return QDateTime::fromMSecsSinceEpoch(
          qint64((seconds + double(kReferenceDateOffset)) * 1000.0), QTimeZone::utc());
    }
    case AttributeType::Binary:
      if (kind != SQLITE_BLOB) return {};
      return QByteArray(static_cast<const char*>(sqlite3_column_blob(s, column)),
                        sqlite3_column_bytes(s, column));
  }
  return {};
}

}  // namespace

// Holds the loaded rows. Sub-entities share the table of their root entity and thus one key space,
// which is why lookups go through rootEntity(). QMap keeps the keys ascending, and that gives
// fetch() its default order.
struct SQLiteReadOnlyStore::Data {
  // Root entity name to key to row.
  QHash<QString, QMap<qint64, Row>> tables;
};

namespace {

// Presents one loaded row to predicate evaluation and sorting. It keeps references to the row and
// the tables, so it must not outlive them; fetch() creates one for each row it tests.
class RORowSource final : public KeyValueSource {
 public:
  RORowSource(SQLiteReadOnlyStore* store,
              const QHash<QString, QMap<qint64, SQLiteReadOnlyStore::Row>>& tables,
              const SQLiteReadOnlyStore::Row& row, qint64 key)
      : m_store(store), m_tables(tables), m_row(row), m_key(key) {}

  // Follows the path one component at a time, moving row along to-one references: for album.title
  // the first round replaces row by the album's row and the second returns its title. *known turns
  // false for a name the current entity lacks. *missingJoin turns true when a to-one in the middle
  // leads nowhere, so that fetch() can tell a broken path from a plain nil.
  QVariant valueForKeyPath(const QStringList& keyPath, bool* known,
                           bool* missingJoin) const override {
    *known = true;
    *missingJoin = false;
    const SQLiteReadOnlyStore::Row* row = &m_row;
    for (qsizetype i = 0; i < keyPath.size(); ++i) {
      const bool last = i + 1 == keyPath.size();
      const PropertyDescription* p = row->entity->propertyNamed(keyPath[i]);
      if (!p) {
        *known = false;
        return {};
      }
      if (p->isAttribute()) return last ? row->values[size_t(p->index())] : QVariant();
      const auto* r = static_cast<const RelationshipDescription*>(p);
      const auto& refs = row->related[size_t(p->index())];
      if (r->isToMany()) {
        // Looks one component ahead, so that items.@count returns the size without building the ID
        // list.
        if (!last && keyPath[i + 1] == QLatin1String("@count")) return qint64(refs.size());
        QVariantList ids;
        for (const auto& ref : refs)
          ids.append(QVariant::fromValue(ObjectID::permanentID(ref.entity, m_store, ref.key)));
        return ids;
      }
      // An empty to-one as the last component is simply nil; the join counts as missing only when
      // more of the path follows.
      if (refs.isEmpty()) {
        if (!last) *missingJoin = true;
        return {};
      }
      const auto& ref = refs.first();
      if (last) return QVariant::fromValue(ObjectID::permanentID(ref.entity, m_store, ref.key));
      const auto table = m_tables.constFind(ref.entity->rootEntity()->name());
      if (table == m_tables.cend() || !table->contains(ref.key)) {
        *missingJoin = true;
        return {};
      }
      row = &*table->constFind(ref.key);
    }
    return {};
  }

  QVariant evaluatedObject() const override {
    return QVariant::fromValue(ObjectID::permanentID(m_row.entity, m_store, m_key));
  }

 private:
  SQLiteReadOnlyStore* m_store;
  const QHash<QString, QMap<qint64, SQLiteReadOnlyStore::Row>>& m_tables;
  const SQLiteReadOnlyStore::Row& m_row;
  qint64 m_key;
};

}  // namespace

void SQLiteReadOnlyStore::registerType() {
  PersistentStoreCoordinator::registerStoreClass<SQLiteReadOnlyStore>(StoreType);
}

SQLiteReadOnlyStore::SQLiteReadOnlyStore(PersistentStoreCoordinator* coordinator,
                                         const QString& configurationName, const QUrl& url,
                                         const QVariantMap& options)
    : IncrementalStore(coordinator, configurationName, url, options) {}

SQLiteReadOnlyStore::~SQLiteReadOnlyStore() = default;

// An entity Track is stored in table ZTRACK; columnNameForProperty() forms column names by the
// same rule.
QString SQLiteReadOnlyStore::tableNameForEntity(const QString& entityName) {
  return QLatin1Char('Z') + entityName.toUpper();
}

QString SQLiteReadOnlyStore::columnNameForProperty(const QString& propertyName) {
  return QLatin1Char('Z') + propertyName.toUpper();
}

std::optional<QVariantMap> SQLiteReadOnlyStore::metadataForStoreAtPath(const QString& path,
                                                                       StoreError* error) {
  SqliteHandle db = openReadOnly(path, error);
  if (!db) return std::nullopt;
  return readMetadata(db.get(), error);
}

QSet<QString> SQLiteReadOnlyStore::tableNamesOfStoreAtPath(const QString& path) {
  SqliteHandle db = openReadOnly(path, nullptr);
  return db ? tableNames(db.get()) : QSet<QString>();
}

// Compares table names only. Each root entity that is concrete or has a concrete sub-entity needs
// its table, because sub-entity rows live in the root's table; a wholly abstract tree may lack
// one. A file that cannot be opened yields no names and counts as incompatible.
bool SQLiteReadOnlyStore::isModelCompatibleWithStoreAtPath(const ManagedObjectModel& model,
                                                           const QString& path) {
  const QSet<QString> tables = tableNamesOfStoreAtPath(path);
  if (tables.isEmpty()) return false;
  for (const EntityDescription* entity : model.entities()) {
    if (entity->superentity()) continue;
    bool concrete = !entity->isAbstract();
    for (const EntityDescription* sub : entity->allSubentities()) concrete |= !sub->isAbstract();
    if (concrete && !tables.contains(tableNameForEntity(entity->name()))) return false;
  }
  return true;
}

// Reads the rows together with the metadata; later requests on this object work from memory.
bool SQLiteReadOnlyStore::loadMetadata(StoreError* error) {
  if (!url().isLocalFile()) {
    StoreError::report(error, roStoreError(QStringLiteral("needs a file URL")));
    return false;
  }
  return readAll(error);
}

// Builds the new Data aside and hands it to m_data only at the end, so a failed load leaves the
// earlier rows in place. The order of the passes matters: rows first, then to-one references, then
// the to-many lists derived from them, then join tables.
bool SQLiteReadOnlyStore::readAll(StoreError* error) {
  SqliteHandle db = openReadOnly(url().toLocalFile(), error);
  if (!db) return false;
  std::optional<QVariantMap> metadata = readMetadata(db.get(), error);
  if (!metadata) return false;
  // A file without an identifier gets one made from its URL. The type is overwritten in any case,
  // so the metadata names this store class and not the one that wrote the file.
  if (!metadata->contains(StoreUUIDKey))
    metadata->insert(StoreUUIDKey, identifierForNewStoreAtURL(url()));
  metadata->insert(StoreTypeKey, StoreType);

  const ManagedObjectModel* graphModel = model();
  auto data = std::make_unique<Data>();
  const QSet<QString> tables = tableNames(db.get());

  // Entity numbers of the file.
  QHash<qint64, const EntityDescription*> entityByNumber;
  // Entity numbers are translated through their names, so nothing depends on them matching the
  // model. A name the model lacks gets no entry, and rows with its number are skipped below as
  // long as the map holds other entries.
  if (tables.contains(QStringLiteral("Z_PRIMARYKEY"))) {
    Statement s = prepare(db.get(), QStringLiteral("SELECT Z_ENT, Z_NAME FROM Z_PRIMARYKEY"));
    while (s && sqlite3_step(s.get()) == SQLITE_ROW) {
      if (sqlite3_column_type(s.get(), 1) != SQLITE_TEXT) continue;
      const QString name =
          QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 1)));
      if (const EntityDescription* e = graphModel->entityNamed(name))
        entityByNumber.insert(sqlite3_column_int64(s.get(), 0), e);
    }
  }

  // To-one keys per row, resolved once all tables are read.
  struct PendingToOne {
    const EntityDescription* root;
    qint64 key;
    int index;
    const EntityDescription* destinationRoot;
    qint64 target;
  };
  std::vector<PendingToOne> pending;

  for (const EntityDescription* root : graphModel->entities()) {
    if (root->superentity()) continue;
    const QString table = tableNameForEntity(root->name());
    // The entry is made even when the file has no such table. Later passes use operator[] while
    // they hold references into tables or iterate over it, and a new entry at that point could
    // invalidate them.
    auto& rows = data->tables[root->name()];
    if (!tables.contains(table)) continue;
    Statement s = prepare(db.get(), QStringLiteral("SELECT * FROM %1").arg(quoted(table)));
    if (!s) {
      StoreError::report(error, roStoreError(QString::fromUtf8(sqlite3_errmsg(db.get()))));
      return false;
    }
    QHash<QString, int> columns;
    // Columns are found by name, not by position, since the table may order them freely or lack
    // some; -1 marks an absent one.
    for (int c = 0; c < sqlite3_column_count(s.get()); ++c)
      columns.insert(QString::fromUtf8(sqlite3_column_name(s.get(), c)).toUpper(), c);
    const int pkColumn = columns.value(QStringLiteral("Z_PK"), -1);
    const int entColumn = columns.value(QStringLiteral("Z_ENT"), -1);
    if (pkColumn < 0) continue;
    while (sqlite3_step(s.get()) == SQLITE_ROW) {
      if (sqlite3_column_type(s.get(), pkColumn) != SQLITE_INTEGER) continue;
      const qint64 key = sqlite3_column_int64(s.get(), pkColumn);
      const EntityDescription* entity = root;
      // The entity number in the row selects the sub-entity. Without a usable number the row
      // counts as the root entity; a number that is unknown or belongs to another tree drops it.
      if (entColumn >= 0 && sqlite3_column_type(s.get(), entColumn) == SQLITE_INTEGER &&
          !entityByNumber.isEmpty()) {
        entity = entityByNumber.value(sqlite3_column_int64(s.get(), entColumn));
        if (!entity || !entity->isKindOfEntity(root)) continue;
      }
      if (entity->isAbstract()) continue;
      Row row;
      row.entity = entity;
      const auto& properties = entity->properties();
      // Both vectors get a slot for each property, so index() is valid in them even where the file
      // has no column; such values stay nil.
      row.values.assign(size_t(properties.size()), QVariant());
      row.related.assign(size_t(properties.size()), QList<Ref>());
      for (const PropertyDescription* p : properties) {
        const int column = columns.value(columnNameForProperty(p->name()), -1);
        if (p->isAttribute()) {
          if (column >= 0)
            row.values[size_t(p->index())] = attributeValue(
                s.get(), column, static_cast<const AttributeDescription*>(p)->attributeType());
          continue;
        }
        const auto* r = static_cast<const RelationshipDescription*>(p);
        // To-many relationships take nothing from this table's columns and are filled by the later
        // passes. To-one targets are only noted, because the destination table may not have been
        // read yet.
        if (r->isToMany() || column < 0) continue;
        if (sqlite3_column_type(s.get(), column) != SQLITE_INTEGER) continue;
        pending.push_back(PendingToOne{root, key, p->index(), r->destinationEntity()->rootEntity(),
                                       sqlite3_column_int64(s.get(), column)});
      }
      if (rows.contains(key)) continue;  // a duplicate key: the first row stands
      rows.insert(key, std::move(row));
    }
  }

  // To-one relationships: only keys that name a row of a fitting entity.
  for (const PendingToOne& p : pending) {
    auto& rows = data->tables[p.root->name()];
    auto it = rows.find(p.key);
    if (it == rows.end()) continue;
    const auto* r = static_cast<const RelationshipDescription*>(it->entity->properties()[p.index]);
    const auto& targets = data->tables[p.destinationRoot->name()];
    const auto target = targets.constFind(p.target);
    // A key without a row, or with a row of the wrong entity, leaves the to-one empty, so a stored
    // Ref leads to a loaded row.
    if (target == targets.cend() || !target->entity->isKindOfEntity(r->destinationEntity()))
      continue;
    it->related[size_t(p.index)] = {Ref{p.target, target->entity}};
  }

  // Walk every row once and append it to the to-many of the row its to-one points at.
  for (auto table = data->tables.begin(); table != data->tables.end(); ++table) {
    for (auto it = table->begin(); it != table->end(); ++it) {
      for (const PropertyDescription* p : it->entity->properties()) {
        if (p->isAttribute()) continue;
        const auto* r = static_cast<const RelationshipDescription*>(p);
        const RelationshipDescription* inverse = r->inverseRelationship();
        // Only a to-one whose inverse is a to-many adds anything here: each track pointing at
        // album 7 joins the tracks of album 7. Rows of one table are visited by ascending key,
        // which sets the order of the members.
        if (r->isToMany() || !inverse || !inverse->isToMany()) continue;
        const QList<Ref>& refs = it->related[size_t(p->index())];
        if (refs.isEmpty()) continue;
        auto& owners = data->tables[refs.first().entity->rootEntity()->name()];
        auto owner = owners.find(refs.first().key);
        if (owner == owners.end()) continue;
        const PropertyDescription* ownerProperty = owner->entity->propertyNamed(inverse->name());
        if (!ownerProperty) continue;
        owner->related[size_t(ownerProperty->index())].append(Ref{it.key(), it->entity});
      }
    }
  }
  // Many-to-many relationships through join tables.
  QSet<QString> joined;
  for (const EntityDescription* entity : graphModel->entities()) {
    for (const RelationshipDescription* r : entity->relationships()) {
      // The root entity qualifies the name, so equal relationship names in different trees stay
      // apart. Both sides of a pair are entered, because the pass below fills both and must not
      // handle the second side again.
      const QString joinKey = entity->rootEntity()->name() + QLatin1Char('.') + r->name();
      if (joined.contains(joinKey)) continue;
      joined.insert(joinKey);
      if (r->inverseRelationship() && r->destinationEntity())
        joined.insert(r->destinationEntity()->rootEntity()->name() + QLatin1Char('.') +
                      r->inverseRelationship()->name());
      const RelationshipDescription* inverse = r->inverseRelationship();
      // To-many lists with a to-one inverse were filled above. What remains is many-to-many, and
      // to-many without an inverse.
      if (!r->isToMany() || (inverse && !inverse->isToMany())) continue;
      const QString join = QStringLiteral("Z_") + r->name().toUpper();
      if (!tables.contains(join)) continue;
      Statement s = prepare(
          db.get(),
          QStringLiteral("SELECT Z_SOURCE, Z_TARGET FROM %1 ORDER BY rowid").arg(quoted(join)));
      auto& sources = data->tables[entity->rootEntity()->name()];
      const auto& targets = data->tables[r->destinationEntity()->rootEntity()->name()];
      while (s && sqlite3_step(s.get()) == SQLITE_ROW) {
        auto source = sources.find(sqlite3_column_int64(s.get(), 0));
        const auto target = targets.constFind(sqlite3_column_int64(s.get(), 1));
        // A pair counts only when both rows were loaded and both fit the entities of the
        // relationship; otherwise a list could hold an ID without a row.
        if (source == sources.end() || target == targets.cend()) continue;
        if (!source->entity->isKindOfEntity(entity) || !r->destinationEntity() ||
            !target->entity->isKindOfEntity(r->destinationEntity()))
          continue;
        const PropertyDescription* own = source->entity->propertyNamed(r->name());
        if (!own) continue;
        source->related[size_t(own->index())].append(Ref{target.key(), target->entity});
        // The other side of the pair reads the same rows.
        if (inverse) {
          auto& inverseTargets = data->tables[r->destinationEntity()->rootEntity()->name()];
          // No end check is needed, as target was found in this same table above.
          auto back = inverseTargets.find(target.key());
          const PropertyDescription* other = back->entity->propertyNamed(inverse->name());
          if (other)
            back->related[size_t(other->index())].append(Ref{source.key(), source->entity});
        }
      }
    }
  }

  m_data = std::move(data);
  setMetadata(*metadata);
  return true;
}

// Null means that nothing is loaded or that no row has this key. The pointer leads into m_data and
// is valid until the next successful load replaces it.
const SQLiteReadOnlyStore::Row* SQLiteReadOnlyStore::row(const ObjectID& id) const {
  if (!m_data) return nullptr;
  const auto table = m_data->tables.constFind(id.entity()->rootEntity()->name());
  if (table == m_data->tables.cend()) return nullptr;
  const auto it = table->constFind(id.referenceObject());
  return it == table->cend() ? nullptr : &*it;
}

bool SQLiteReadOnlyStore::executeRequest(const PersistentStoreRequest& request,
                                         ManagedObjectContext*, StoreRequestResult* result,
                                         StoreError* error) {
  switch (request.requestType()) {
    case PersistentStoreRequest::RequestType::Fetch:
      return fetch(static_cast<const FetchRequest&>(request), result, error);
    case PersistentStoreRequest::RequestType::Save:
      StoreError::report(error, roStoreError(QStringLiteral("the store cannot be written")));
      return false;
  }
  StoreError::report(error, roStoreError(QStringLiteral("unknown request type")));
  return false;
}

// Filters the rows of the root table, computes the sort keys once for each hit, sorts, and then
// cuts out the requested window. Count requests take the same way, so a count honours offset and
// limit.
bool SQLiteReadOnlyStore::fetch(const FetchRequest& request, StoreRequestResult* result,
                                StoreError* error) {
  const EntityDescription* entity = request.entity();
  const auto& table = m_data->tables[entity->rootEntity()->name()];
  struct Hit {
    qint64 key;
    const Row* row;
    QVariantList sortKeys;
  };
  std::vector<Hit> hits;
  // A sort path through an empty to-one drops the row, as an inner join would: sorting tracks by
  // album.title leaves out tracks without an album. A predicate containing OR switches this off,
  // and such rows stay with nil as their sort key.
  const bool innerJoin = !(request.predicate() && request.predicate()->containsOr());
  for (auto it = table.cbegin(); it != table.cend(); ++it) {
    const Row& r = it.value();
    if (request.includesSubentities() ? !r.entity->isKindOfEntity(entity) : r.entity != entity)
      continue;
    RORowSource source(this, m_data->tables, r, it.key());
    StoreError evalError;
    // A false result means either no match or a failure; evalError tells them apart, and a failure
    // ends the whole fetch.
    if (request.predicate() && !request.predicate()->evaluate(source, &evalError)) {
      if (!evalError.isNull()) {
        StoreError::report(error, evalError);
        return false;
      }
      continue;
    }
    Hit hit{it.key(), &r, {}};
    bool dropped = false;
    for (const SortDescriptor& sort : request.sortDescriptors()) {
      bool known = true;
      bool missing = false;
      hit.sortKeys.append(source.valueForKeyPath(sort.keyPathComponents(), &known, &missing));
      if (missing && innerJoin) dropped = true;
    }
    if (!dropped) hits.push_back(std::move(hit));
  }
  const QList<SortDescriptor>& sorts = request.sortDescriptors();
  // Later descriptors count only while the earlier ones tie. The sort is stable, so rows equal in
  // all of them keep the ascending key order of the map, which is also the result order without
  // descriptors.
  std::stable_sort(hits.begin(), hits.end(), [&sorts](const Hit& a, const Hit& b) {
    for (qsizetype i = 0; i < sorts.size(); ++i) {
      const int c = SortDescriptor::compareValues(a.sortKeys[i], b.sortKeys[i]);
      if (c != 0) return sorts[i].ascending() ? c < 0 : c > 0;
    }
    return false;
  });
  const size_t offset = size_t(request.fetchOffset());
  // A limit of 0 means no limit. With 8 hits, offset 5 and limit 10, end is min(8, 15) = 8 and
  // three hits remain. With offset 9 the window is empty, and the test in the count branch keeps
  // the unsigned difference from wrapping.
  const size_t end = request.fetchLimit() > 0
                         ? std::min(hits.size(), offset + size_t(request.fetchLimit()))
                         : hits.size();
  if (request.resultType() == FetchRequest::ResultType::Count) {
    result->count = qint64(end > offset ? end - offset : 0);
    return true;
  }
  for (size_t i = offset; i < end; ++i)
    result->objectIDs.append(newObjectIDForEntity(hits[i].row->entity, hits[i].key));
  return true;
}

std::optional<IncrementalStoreNode> SQLiteReadOnlyStore::newValuesForObjectWithID(
    const ObjectID& objectID, ManagedObjectContext*, StoreError* error) {
  if (objectID.isTemporaryID()) return std::nullopt;
  const Row* r = row(objectID);
  if (!r) {
    StoreError::report(error, roStoreError(QStringLiteral("no row")));
    return std::nullopt;
  }
  IncrementalStoreNode node{objectID, {}, 1, {}};
  // Attributes without a value are left out of the node instead of being stored as nil;
  // relationships are answered by newValueForRelationship().
  for (const PropertyDescription* p : r->entity->properties())
    if (p->isAttribute() && r->values[size_t(p->index())].isValid())
      node.values.insert(p->name(), r->values[size_t(p->index())]);
  return node;
}

std::optional<QList<ObjectID>> SQLiteReadOnlyStore::newValueForRelationship(
    const RelationshipDescription* relationship, const ObjectID& objectID, ManagedObjectContext*,
    StoreError* error) {
  if (objectID.isTemporaryID()) return std::nullopt;
  const Row* r = row(objectID);
  if (!r) {
    StoreError::report(error, roStoreError(QStringLiteral("no row")));
    return std::nullopt;
  }
  // The relationship is looked up by name in the row's own entity, because the slot index must fit
  // that row. An entity that lacks it gives an empty list, not an error. To-one and to-many share
  // this path; a to-one yields at most one ID.
  const PropertyDescription* own = r->entity->propertyNamed(relationship->name());
  QList<ObjectID> ids;
  if (!own) return ids;
  for (const Ref& ref : r->related[size_t(own->index())])
    ids.append(newObjectIDForEntity(ref.entity, ref.key));
  return ids;
}

// Permanent IDs would be needed to save new objects, so this is refused just as save requests are.
std::optional<QList<ObjectID>> SQLiteReadOnlyStore::obtainPermanentIDsForObjects(
    const QList<ManagedObject*>&, StoreError* error) {
  StoreError::report(error, roStoreError(QStringLiteral("the store cannot be written")));
  return std::nullopt;
}

}  // namespace kvp
