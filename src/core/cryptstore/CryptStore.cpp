/*
 * Keeps managed objects in an SQLite file opened with a key, and answers the coordinator's
 * requests to load, fetch, save and read values. loadMetadata comes first: it opens the
 * connection, reads or creates the metadata and loads the entity IDs that later queries rest on. A
 * fetch returns object IDs and leaves row values in a properties cache; newValuesForObjectWithID
 * looks there, then reads ahead along the last long result, then queries the single row. Prepared
 * statements are kept between calls and must be dropped before the connection closes. A password
 * change builds a copy under the new key beside the store and swaps it in.
 */
#include "CryptStore.h"

#include "CryptStoreConnection.h"
#include "DataFolder.h"
#include "CryptStoreDictionaryFetch.h"
#include "CryptStoreError.h"
#include "CryptStoreFetchTranslator.h"
#include "CryptStoreFileSwap.h"
#include "CryptStoreKey.h"
#include "CryptStoreMetadataArchive.h"
#include "CryptStoreSaveWriter.h"
#include "CryptStoreSchema.h"
#include "CryptStoreStatement.h"
#include "CryptStoreValueCoder.h"

#include "EntityDescription.h"
#include "ManagedObject.h"
#include "ManagedObjectModel.h"
#include "PersistentStoreCoordinator.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QUuid>
#include <QtCore/QVarLengthArray>

using kvp::AttributeDescription;
using kvp::EntityDescription;
using kvp::ObjectID;
using kvp::RelationshipDescription;
using kvp::StoreError;

// Serves two ends: the name under which registerStoreType makes the class known, and the store
// type written into the metadata of a new file.
const QString CryptStore::StoreType = QStringLiteral("CryptStore");
// The constructor reads this option once; setKey then blanks it, so the options carry the derived
// key from there on and not the password.
const QString CryptStore::PasswordOption = QStringLiteral("cryptstore_password");
const QString CryptStore::ReadOnlyOption = QStringLiteral("cryptstore_read_only");
const QString CryptStore::ExclusiveOption = QStringLiteral("cryptstore_exclusive");
// Zero, a negative number or a missing option makes openDatabase use the connection's own default
// size.
const QString CryptStore::PageCacheKiBOption = QStringLiteral("cryptstore_page_cache_kib");
// Holds a shared CryptStoreKey object and not text, so a second connection can take over a key
// that has been derived already.
const QString CryptStore::KeyOption = QStringLiteral("cryptstore_key");

namespace {

const QString encryptedName = QStringLiteral("encrypted");

// The cache entry of the statement's current row: `own` holds, for each selected attribute
// column from `firstColumn` on, the row entity's attribute behind it (null for a column of
// another entity of the table); Z_VERSION follows them.
CryptStorePropertiesCache::Entry cacheEntryForRow(const CryptStoreStatement& statement,
                                                  const QList<const AttributeDescription*>& own,
                                                  int firstColumn) {
  CryptStorePropertiesCache::Entry entry;
  // Sized to the values present: most columns of a row are NULL, and a long fetch keeps
  // thousands of entries.
  QVarLengthArray<int, 64> present;
  // Neither a NULL column nor a column of a sibling entity leaves a value in the entry.
  for (int i = 0; i < own.size(); ++i)
    if (own.at(i) && !statement.isNull(firstColumn + i)) present.append(i);
  entry.values.reserve(present.size());
  for (const int i : present)
    entry.values.append({own.at(i), CryptStoreValueCoder::valueForPresentColumn(
                                        own.at(i), statement, firstColumn + i)});
  // The version stands right behind the attribute columns. With firstColumn 2 and two selected
  // attributes these are columns 2 and 3, and the version is column 4. `own` must therefore have
  // one place for each selected column, null places included.
  entry.version = statement.columnInt64(firstColumn + int(own.size()));
  return entry;
}

}  // namespace

// Sets up the helpers and the key but opens nothing; the file is first touched by openDatabase.
// The connection is made in the initializer list because the schema built in the body takes a
// pointer to it, and the coder in turn takes the schema.
CryptStore::CryptStore(kvp::PersistentStoreCoordinator* coordinator,
                       const QString& configurationName, const QUrl& url,
                       const QVariantMap& options)
    : kvp::IncrementalStore(coordinator, configurationName, url, options),
      m_connection(std::make_unique<CryptStoreConnection>()) {
  m_schema =
      std::make_unique<CryptStoreSchema>(coordinator->managedObjectModel(), m_connection.get());
  m_coder = std::make_unique<CryptStoreValueCoder>(m_schema.get());
  m_key = options.value(KeyOption).value<std::shared_ptr<const CryptStoreKey>>();
  const QVariant password = options.value(PasswordOption);
  // A key handed over is used as it is when no password comes with it. When both are given and do
  // not belong together, the password wins and a new key is made from it.
  if (!m_key || (password.isValid() && !m_key->isForPassword(password.toString())))
    m_key = CryptStoreKey::forPassword(password.toString());
  // Also rewrites the options, so that they hold the key in use even when it was made here from
  // the password.
  setKey(m_key);
  m_readOnly = options.value(ReadOnlyOption).toBool();
  m_exclusive = options.value(ExclusiveOption).toBool();
  // toInt gives 0 for a missing or unreadable value and qMax lifts negative ones to 0, the mark
  // for the default size.
  m_pageCacheKiB = qMax(0, options.value(PageCacheKiBOption).toInt());
}

// Going through closeDatabase finalizes the kept statements before the connection ends, whatever
// the order in which the members are destroyed.
CryptStore::~CryptStore() { closeDatabase(); }

void CryptStore::registerStoreType() {
  kvp::PersistentStoreCoordinator::registerStoreClass<CryptStore>(StoreType);
}

// A URL without the file scheme is taken by its path part, so a plain path given as a URL works
// too.
QString CryptStore::storeFilePath() const {
  return url().isLocalFile() ? url().toLocalFile() : url().path();
}

// --- connection --------------------------------------------------------------------------------

bool CryptStore::refusesLinkAtStoreFiles(const QString& path) {
  // A store handed over as an open descriptor's /proc path is reached through that descriptor on
  // purpose.
  if (path.startsWith(QLatin1String("/proc/self/fd/"))) return false;
  // A link at the store's place (in a package from elsewhere) is never opened: SQLite would read
  // and write wherever it points. One at a journal's place would be taken for a "hot" journal to
  // roll back from (SQLite looks for it following links), and the store could not be read.
  const QFileInfo store(path);
  // The side files are looked for by SQLite's fixed suffixes. For a store b.db in folder a, the
  // names checked in a are b.db, b.db-journal, b.db-wal and b.db-shm.
  const QString name = store.fileName();
  return kvp::DataFolder::refusesLinkAmong(
      store.path(), {name, name + QLatin1String("-journal"), name + QLatin1String("-wal"),
                     name + QLatin1String("-shm")});
}

// May be called again while open and then does nothing. Each failure after the connection's open
// closes it again, so an open connection also has the custom SQL functions and, if asked for, the
// exclusive mode. The password change relies on this to reopen with whatever m_key holds at that
// moment.
bool CryptStore::openDatabase() {
  if (m_connection->isOpen()) return true;
  const QString path = storeFilePath();
  if (refusesLinkAtStoreFiles(path)) return false;
  // A read-only store must leave the disk as it is, so its folder is not created.
  if (!m_readOnly) kvp::DataFolder::made(QFileInfo(path).absolutePath());
  if (!m_connection->open(path, m_key, m_readOnly) || !m_connection->addCustomSQLFunctions()) {
    qWarning().noquote() << QStringLiteral("Error: Failed to open database (%1)").arg(path);
    m_connection->close();
    return false;
  }
  m_connection->configureCacheSize(m_pageCacheKiB > 0 ? m_pageCacheKiB
                                                      : CryptStoreConnection::pageCacheKiB);
  if (m_exclusive && !m_connection->execute(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE;"))) {
    qWarning().noquote() << QStringLiteral("Error: Failed to lock database (%1)").arg(path);
    m_connection->close();
    return false;
  }
  return true;
}

// The result is the connection's: false means the file may still be in use, and the password
// change then refuses to swap it. The kept statements are gone in either case and are prepared
// anew on demand.
bool CryptStore::closeDatabase() {
  // A connection with statements still prepared does not close.
  m_relationshipReads.clear();
  m_readAheadStatements.clear();
  m_fetchStatements.clear();
  return m_connection->close();
}

bool CryptStore::isDatabaseOpen() const { return m_connection->isOpen(); }

StoreError CryptStore::sqlliteDatabaseError() const {
  return CryptStoreError::sqliteError(*m_connection);
}

// SQLite's own error is preferred, and the fallback text is used when the connection holds none,
// as when a query ran without fault but found no row. Call it before another statement runs on the
// connection, since that would replace the error.
void CryptStore::reportFailure(StoreError* error, const QString& fallbackDescription) const {
  StoreError sqliteError = sqlliteDatabaseError();
  CryptStoreError::report(error, sqliteError.isNull()
                                     ? CryptStoreError::withDescription(fallbackDescription)
                                     : sqliteError);
}

// --- metadata ----------------------------------------------------------------------------------

bool CryptStore::loadMetadata(StoreError* error) {
  // Opening creates the file's folder if needed, but whether the key fits shows at the latest with
  // the first read in loadMetadataFromDatabase.
  if (!openDatabase()) {
    CryptStoreError::report(
        error, CryptStoreError::withDescription(
                   QStringLiteral("Failed to open database (%1)").arg(storeFilePath())));
    return false;
  }
  // A store whose metadata could not be loaded is closed again, so isDatabaseOpen does not report
  // it as usable. The error has been reported before the close, while the connection still knew
  // it.
  if (!loadMetadataFromDatabase(error)) {
    closeDatabase();
    return false;
  }
  return true;
}

// Has three ways out: a file with the metadata table is loaded, an empty one is turned into a
// store, and one with other content is refused.
bool CryptStore::loadMetadataFromDatabase(StoreError* error) {
  bool exists = false;
  // A failed lookup is kept apart from an absent table. With a wrong key the lookup fails, and
  // taking that for an empty file would lead on to creating tables in it.
  if (!m_connection->hasTable(CryptStoreSchema::MetadataTable, &exists)) {
    reportFailure(error, QStringLiteral("cannot read the store file"));
    return false;
  }
  if (exists) {
    // Anything that cannot be read here fails the open: a store that opened without its
    // metadata or its entity IDs would answer fetches with nothing and could save rows
    // under keys that exist.
    CryptStoreStatement statement = m_connection->prepare(
        QStringLiteral("SELECT plist FROM %1 LIMIT 1;").arg(CryptStoreSchema::MetadataTable));
    // next answers false both at the end of the rows and on an error. The finalize below tells the
    // two apart, so a read error is not mistaken for a missing metadata row.
    const bool hasRow = statement.isValid() && statement.next();
    const QByteArray archive = hasRow ? statement.columnBlob(0) : QByteArray();
    if (!statement.isValid() || statement.finalize() != SQLITE_OK) {
      reportFailure(error, QStringLiteral("cannot read the store metadata"));
      return false;
    }
    const std::optional<QVariantMap> metadata =
        hasRow ? CryptStoreMetadataArchive::unarchive(archive) : std::optional<QVariantMap>();
    // Reached both when the table has no row and when its archive cannot be decoded; either way
    // there is no metadata to open the store with.
    if (!metadata) {
      CryptStoreError::report(
          error, CryptStoreError::withDescription(QStringLiteral("store metadata missing")));
      return false;
    }
    // The entity IDs are read before the metadata is set, so a failure here leaves the metadata of
    // this object untouched.
    if (!m_schema->loadPrimaryKeyTable(error)) return false;
    setMetadata(*metadata);
    return true;
  }
  // Only a new or empty file becomes a store; a file that holds tables of its own is left
  // alone (it is not ours, or its metadata table cannot be found in it).
  CryptStoreStatement tables =
      m_connection->prepare(QStringLiteral("SELECT COUNT(*) FROM sqlite_master;"));
  // Stays -1 when no count could be read, which is then treated as an error and not as an empty
  // file. sqlite_master lists indexes, views and triggers as well, so a file with one of these
  // counts as filled too.
  const qint64 tableCount = tables.isValid() && tables.next() ? tables.columnInt64(0) : -1;
  if (!tables.isValid() || tables.finalize() != SQLITE_OK || tableCount < 0) {
    reportFailure(error, QStringLiteral("cannot read the store file"));
    return false;
  }
  if (tableCount > 0) {
    CryptStoreError::report(
        error, CryptStoreError::withDescription(QStringLiteral("store metadata missing")));
    return false;
  }
  // A new or empty file becomes an empty store, all at once or not at all.
  StoreError buildError;
  // The metadata table and the model's tables are made in one transaction. Split in two, an
  // interruption could leave a file with tables but no metadata, which the check above would
  // refuse at the next open.
  const bool built = m_connection->performInTransaction([&] {
    return createMetadataForNewDatabase(&buildError) &&
           m_schema->buildTablesForCurrentModel(&buildError);
  });
  if (built) return true;
  // The transaction can fail without the lambda having set an error, for example at its commit;
  // the caller still gets a reason.
  if (buildError.isNull())
    buildError = CryptStoreError::withDescription(QStringLiteral("cannot create the store tables"));
  // Without an error object to fill, the reason goes to the log so that it is not lost.
  if (error)
    CryptStoreError::report(error, buildError);
  else
    qWarning().noquote()
        << QStringLiteral("failed to create sql tables: %1").arg(buildError.localizedDescription());
  return false;
}

// Must run inside the caller's transaction: it creates the table and fills its single row in
// separate statements.
bool CryptStore::createMetadataForNewDatabase(StoreError* error) {
  if (!m_connection->execute(
          QStringLiteral("CREATE TABLE %1(plist);").arg(CryptStoreSchema::MetadataTable))) {
    reportFailure(error, QStringLiteral("cannot create the metadata table"));
    return false;
  }
  QVariantMap metadata;
  // The identifier is made here once and stored with the file. Later opens read it back from the
  // metadata row and do not make a new one.
  metadata.insert(StoreUUIDKey, identifierForNewStoreAtURL(url()));
  metadata.insert(StoreTypeKey, StoreType);
  // Has to come before the write, because saveMetadataToDatabase takes what it stores from
  // metadata().
  setMetadata(metadata);
  if (!saveMetadataToDatabase()) {
    reportFailure(error, QStringLiteral("cannot write the store metadata"));
    return false;
  }
  return true;
}

// Works on a connection passed in and needs no store object. An unreadable table, an empty one and
// an archive that does not decode all give nullopt; the caller asks the connection for an SQLite
// error to tell them apart.
std::optional<QVariantMap> CryptStore::getMetadataForDatabase(
    const CryptStoreConnection& connection) {
  CryptStoreStatement statement = connection.prepare(
      QStringLiteral("SELECT plist FROM %1 LIMIT 1;").arg(CryptStoreSchema::MetadataTable));
  if (!statement.isValid() || !statement.next()) return std::nullopt;
  return CryptStoreMetadataArchive::unarchive(statement.columnBlob(0));
}

// Replaces the row by a delete and an insert, so the table holds one row and the readers' LIMIT 1
// finds the current one. Both callers run it in a transaction; outside of one, a failed insert
// would leave the file without metadata.
bool CryptStore::saveMetadataToDatabase() {
  const QByteArray archive = CryptStoreMetadataArchive::archive(metadata());
  // An empty archive means the metadata could not be encoded. Leaving before the DELETE keeps the
  // stored row.
  if (archive.isEmpty()) return false;
  if (!m_connection->execute(
          QStringLiteral("DELETE FROM %1;").arg(CryptStoreSchema::MetadataTable)))
    return false;
  CryptStoreStatement insert = m_connection->prepare(
      QStringLiteral("INSERT INTO %1 (plist) VALUES(?);").arg(CryptStoreSchema::MetadataTable));
  if (!insert.isValid()) return false;
  insert.bindBlob(1, archive);
  const int result = insert.step();
  // SQLITE_DONE says that the insert ran to its end, and finalize repeats an error of the last
  // step. Both must be good for the row to count as written.
  return insert.finalize() == SQLITE_OK && result == SQLITE_DONE;
}

// Puts either the key or the password into the options and removes the other, so the constructor
// is not given two that contradict each other. A key that belongs to the password is preferred,
// because it may spare the new connection the derivation.
void CryptStore::insertKeyOptions(QVariantMap* options,
                                  const std::shared_ptr<const CryptStoreKey>& key,
                                  const QString& password) {
  if (key && key->isForPassword(password)) {
    options->remove(PasswordOption);
    options->insert(KeyOption, QVariant::fromValue(key));
  } else {
    options->remove(KeyOption);
    options->insert(PasswordOption, password.isNull() ? QStringLiteral("") : password);
  }
}

// Makes a key for this one call. A caller that goes on to open the store should use the overload
// with a key and keep that key, so that it is not derived again.
std::optional<QVariantMap> CryptStore::metadataForCryptStoreAtURL(const QUrl& url,
                                                                  const QString& password,
                                                                  bool* passwordCorrect,
                                                                  StoreError* error) {
  return metadataForCryptStoreAtURL(url, CryptStoreKey::forPassword(password), passwordCorrect,
                                    error);
}

// Reads the metadata of a store through a connection of its own, without a CryptStore object.
// `passwordCorrect` turns false when the file's pages do not decode with the key, and also when
// the file can be read but holds no metadata table. Other failures leave it true, so a caller can
// tell a wrong password from a damaged or missing file.
std::optional<QVariantMap> CryptStore::metadataForCryptStoreAtURL(
    const QUrl& url, const std::shared_ptr<const CryptStoreKey>& key, bool* passwordCorrect,
    StoreError* error) {
  if (passwordCorrect) *passwordCorrect = true;
  const QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
  // Folders are turned away along with missing files. The password counts as correct here, since
  // none was tried.
  if (!QFileInfo(path).isFile()) {
    CryptStoreError::report(error,
                            CryptStoreError::withDescription(
                                QStringLiteral("CryptStore file not found at URL: %1").arg(path)));
    return std::nullopt;
  }
  // Must come before the open, because SQLite looks for a journal beside the store as soon as it
  // reads it.
  if (refusesLinkAtStoreFiles(path)) {
    CryptStoreError::report(
        error,
        CryptStoreError::withDescription(
            QStringLiteral("A link stands where the store or its journal belongs (%1)").arg(path)));
    return std::nullopt;
  }
  CryptStoreConnection connection;
  if (!connection.open(path, key)) {
    CryptStoreError::report(error, CryptStoreError::withDescription(
                                       QStringLiteral("Failed to open database (%1)").arg(path)));
    return std::nullopt;
  }
  std::optional<QVariantMap> result;
  bool exists = false;
  if (!connection.hasTable(CryptStoreSchema::MetadataTable, &exists)) {
    CryptStoreError::report(error, CryptStoreError::sqliteError(connection));
    // Only a page the key does not decrypt tells of a wrong password; a file that cannot be read
    // (an I/O error) is not one, nor is it counted as a wrong try.
    if (passwordCorrect && (connection.lastErrorCode() & 0xff) == SQLITE_NOTADB)
      *passwordCorrect = false;
  } else if (exists) {
    // The helper's statement ends with the helper, so none is left prepared when the connection is
    // closed below.
    result = getMetadataForDatabase(connection);
    if (!result) {
      // A damaged metadata row is a failure with its reason, never an answer without one.
      const StoreError sqliteError = CryptStoreError::sqliteError(connection);
      CryptStoreError::report(
          error, sqliteError.isNull()
                     ? CryptStoreError::withDescription(QStringLiteral("store metadata missing"))
                     : sqliteError);
    }
  } else if (passwordCorrect) {
    *passwordCorrect = false;
  }
  connection.close();
  return result;
}

// --- requests ----------------------------------------------------------------------------------

bool CryptStore::executeRequest(const kvp::PersistentStoreRequest& request,
                                kvp::ManagedObjectContext*, kvp::StoreRequestResult* result,
                                StoreError* error) {
  // Callers may pass no result. The fetches write to `answer` without a check, and what nobody
  // asked for ends up in this local object.
  kvp::StoreRequestResult ignored;
  kvp::StoreRequestResult* answer = result ? result : &ignored;
  switch (request.requestType()) {
    case kvp::PersistentStoreRequest::RequestType::Save:
      // The cached values may be outdated by the save, so they go before it runs, even if it then
      // fails. The properties are read from the file again on demand.
      m_propertiesCache.clear();
      // The search window of readAheadPlace starts behind rows that the cache holds. With the
      // cache emptied that no longer is so, and the window goes back to the first ID. The ID list
      // itself stays, since a row keeps its key through a save.
      m_readAheadEnd = 0;
      return saveWithRequest(static_cast<const kvp::SaveChangesRequest&>(request), error);
    case kvp::PersistentStoreRequest::RequestType::Fetch:
      if (static_cast<const kvp::FetchRequest&>(request).resultType() ==
          kvp::FetchRequest::ResultType::Dictionaries)
        return executeDictionaryFetchRequest(static_cast<const kvp::FetchRequest&>(request), answer,
                                             error);
      return executeFetchRequest(static_cast<const kvp::FetchRequest&>(request), answer, error);
  }
  CryptStoreError::report(error,
                          CryptStoreError::withDescription(QStringLiteral("unknown request type")));
  return false;
}

// Writes metadata, inserts, updates and deletes in one transaction, so the file shows either the
// whole save or nothing of it. The checks ahead of it refuse stores that are read-only or closed,
// or whose entity IDs cannot be loaded.
bool CryptStore::saveWithRequest(const kvp::SaveChangesRequest& request, StoreError* error) {
  if (m_readOnly) {
    CryptStoreError::report(
        error, CryptStoreError::withDescription(QStringLiteral("the store is read-only")));
    return false;
  }
  if (!m_connection->isOpen()) {
    CryptStoreError::report(
        error, CryptStoreError::withDescription(QStringLiteral("the store is not open")));
    return false;
  }
  // Without the entity IDs of the file, rows would be written under wrong entities.
  if (!m_schema->isLoaded() && !m_schema->loadPrimaryKeyTable(error)) return false;
  // Kept apart from the caller's `error`: it records what went wrong inside the transaction,
  // before a rollback can clear the connection's own error.
  StoreError operationError;
  bool metadataWritten = true;
  const bool saved = m_connection->performInTransaction([&] {
    // The writer borrows connection, schema and coder, and lives no longer than the transaction.
    CryptStoreSaveWriter writer(*m_connection, *m_schema, *m_coder);
    // The metadata is written with each save, even when no object changed, so a change of metadata
    // alone reaches the file as well.
    metadataWritten = saveMetadataToDatabase();
    if (!metadataWritten) CryptStoreError::report(&operationError, sqlliteDatabaseError());
    // An empty list counts as success without a call to the writer. A failed step does not stop
    // the later ones; the combined result below decides whether the transaction is kept.
    const bool inserted = request.insertedObjects().isEmpty() ||
                          writer.insertObjects(request.insertedObjects(), &operationError);
    const bool updated = request.updatedObjects().isEmpty() ||
                         writer.updateObjects(request.updatedObjects(), &operationError);
    const bool deleted = request.deletedObjects().isEmpty() ||
                         writer.deleteObjects(request.deletedObjects(), &operationError);
    return metadataWritten && inserted && updated && deleted;
  });
  if (saved) return true;
  // The rollback may leave no SQLite error behind: report what failed during the save.
  if (!operationError.isNull())
    CryptStoreError::report(error, operationError);
  else
    reportFailure(error, QStringLiteral("saving the store failed"));
  return false;
}

bool CryptStore::executeDictionaryFetchRequest(const kvp::FetchRequest& request,
                                               kvp::StoreRequestResult* result, StoreError* error) {
  const EntityDescription* entity = request.entity();
  // The schema works with the entity descriptions of its own model. A request may carry one from
  // another instance of the model, which is swapped for the entity of the same name here. If that
  // finds nothing, or the request has no entity, the lookup by entityName below is the last try.
  if (entity && entity->managedObjectModel() != &m_schema->model())
    entity = m_schema->model().entityNamed(entity->name());
  if (!entity) entity = m_schema->model().entityNamed(request.entityName());
  if (!entity) {
    CryptStoreError::report(
        error, CryptStoreError::withDescription(QStringLiteral("fetch request without entity")));
    return false;
  }
  if (!m_schema->isLoaded() && !m_schema->loadPrimaryKeyTable(error)) return false;
  return CryptStoreDictionaryFetch::execute(this, m_schema.get(), *m_connection, request, entity,
                                            result, error);
}

// Keeps statements by their SQL text. Values are bound and not written into the text, so the same
// fetch with other values finds its statement again. The returned pointer is good until a later
// call empties the store of statements, so finish with one statement before asking for the next.
// Null means that the SQL could not be prepared.
CryptStoreStatement* CryptStore::keptFetchStatement(const QString& sql) {
  if (const auto kept = m_fetchStatements.constFind(sql); kept != m_fetchStatements.cend())
    return kept->get();
  CryptStoreStatement prepared = m_connection->prepare(sql);
  if (!prepared.isValid()) return nullptr;
  // When full, the whole store is emptied instead of picking a victim; statements in regular use
  // come back with their next fetch. This happens after the prepare has succeeded, so bad SQL
  // costs no kept statement.
  if (m_fetchStatements.size() >= keptFetchStatements) m_fetchStatements.clear();
  return m_fetchStatements.insert(sql, std::make_shared<CryptStoreStatement>(std::move(prepared)))
      ->get();
}

// Answers with a count or with object IDs. The IDs are complete, while attribute values are cached
// for the leading rows alone; the rest is left to the read-ahead and to single reads. Entity,
// entity IDs and translation have to be settled in this order before a statement can be built.
bool CryptStore::executeFetchRequest(const kvp::FetchRequest& request,
                                     kvp::StoreRequestResult* result, StoreError* error) {
  const EntityDescription* entity = request.entity();
  if (entity && entity->managedObjectModel() != &m_schema->model())
    entity = m_schema->model().entityNamed(entity->name());
  if (!entity) entity = m_schema->model().entityNamed(request.entityName());
  if (!entity) {
    CryptStoreError::report(
        error, CryptStoreError::withDescription(QStringLiteral("fetch request without entity")));
    return false;
  }
  // Entity restrictions need the file's entity IDs; without them a fetch would find nothing.
  if (!m_schema->isLoaded() && !m_schema->loadPrimaryKeyTable(error)) return false;
  CryptStoreFetchTranslator translator(m_schema.get(), request, entity);
  // Has to happen before build, which can use the kinds read here. It is an optional step: if the
  // statement cannot be prepared, the fetch goes on without that knowledge. Its statement is done
  // with before the select is requested, as keptFetchStatement demands.
  if (const QString kinds = translator.storedKindsStatement(); !kinds.isEmpty())
    if (CryptStoreStatement* statement = keptFetchStatement(kinds))
      translator.readStoredKinds(*statement);
  if (!translator.build(error)) return false;

  // A count is prepared for this one use, builds no IDs and leaves cache and read-ahead list as
  // they were.
  if (request.resultType() == kvp::FetchRequest::ResultType::Count) {
    CryptStoreStatement statement = m_connection->prepare(translator.countStatement());
    if (!statement.isValid()) {
      reportFailure(error, QStringLiteral("count statement failed"));
      return false;
    }
    CryptStoreFetchTranslator::bindValues(translator.bindings(), statement);
    const bool hasRow = statement.next();
    const qint64 count = hasRow ? statement.columnInt64(0) : 0;
    // A step that failed looks like a missing row and would give 0, so the count is handed out
    // only once finalize has shown that no error occurred.
    if (statement.finalize() != SQLITE_OK) {
      reportFailure(error, QStringLiteral("count statement failed"));
      return false;
    }
    result->count = count;
    return true;
  }

  const QString sql = translator.selectStatement();
  CryptStoreStatement* const kept = keptFetchStatement(sql);
  if (!kept) {
    reportFailure(error, QStringLiteral("fetch statement failed"));
    return false;
  }
  CryptStoreStatement& statement = *kept;
  CryptStoreFetchTranslator::bindValues(translator.bindings(), statement);
  const bool withEntityColumn = translator.selectsEntityColumn();
  // Column 0 is the key and column 1, if selected, the entity ID; the attributes follow and the
  // version comes last. So the attributes start at 2 with the entity column and at 1 without it.
  const int firstAttributeColumn = withEntityColumn ? 2 : 1;
  const QList<const AttributeDescription*>& attributes = translator.selectedAttributes();

  // The attribute of a row's entity behind each selected column (a root table holds the
  // columns of all its sub-entities).
  QHash<const EntityDescription*, QList<const AttributeDescription*>> ownColumns;
  // Works out the column mapping once for each entity met, not for each row. The reference points
  // into the hash and holds until the next insert, so it is used at once and not stored.
  const auto columnsOf =
      [&](const EntityDescription* rowEntity) -> const QList<const AttributeDescription*>& {
    auto found = ownColumns.find(rowEntity);
    if (found == ownColumns.end())
      found = ownColumns.insert(rowEntity,
                                CryptStoreSchema::rowAttributesForColumns(rowEntity, attributes));
    return *found;
  };

  QList<ObjectID> ids;
  CryptStorePropertiesCache::Batch batch;
  int stepResult = SQLITE_DONE;
  // Without its kind condition the statement could meet a row of another kind written since
  // the kinds were read; it is skipped.
  const bool checkKinds = withEntityColumn && translator.leftOutKindCondition();
  // Remembers the translator's answer by entity ID, so that a long result asks once for each kind
  // and not once for each row.
  QHash<int, bool> fetchedKinds;
  while ((stepResult = statement.step()) == SQLITE_ROW) {
    const qint64 key = statement.columnInt64(0);
    const EntityDescription* rowEntity = entity;
    if (checkKinds) {
      // A row without an entity ID is checked as kind 0.
      const int entityID = statement.isNull(1) ? 0 : int(statement.columnInt64(1));
      auto fetched = fetchedKinds.find(entityID);
      if (fetched == fetchedKinds.end())
        fetched = fetchedKinds.insert(entityID, translator.fetchesEntityID(entityID));
      if (!*fetched) continue;
    }
    if (withEntityColumn) {
      // The ID gets the row's real entity, which may be a sub-entity of the one requested. An
      // entity ID the schema does not know leaves the requested entity in place, so the row is
      // still returned.
      const EntityDescription* found = m_schema->entityForEntityID(int(statement.columnInt64(1)));
      if (found) rowEntity = found;
    }
    const ObjectID id = newObjectIDForEntity(rowEntity, key);
    ids.append(id);
    // Bounds the values kept from one fetch, not the fetch itself: rows past the limit still give
    // their ID.
    if (batch.size() < CryptStorePropertiesCache::maxBoostSize)
      batch.append({id, cacheEntryForRow(statement, columnsOf(rowEntity), firstAttributeColumn)});
  }
  // Done on success and on failure, since the statement outlives this call and would hold its read
  // lock while stepping. The reset also returns the error of the last step.
  const int ended = statement.reset();
  // Lets go of the bound values, which would otherwise stay in memory with the kept statement.
  statement.clearBindings();
  if (ended != SQLITE_OK || stepResult != SQLITE_DONE) {
    // A statement that failed is not kept: the next fetch prepares it afresh.
    m_fetchStatements.remove(sql);
    reportFailure(error, QStringLiteral("fetch statement failed"));
    return false;
  }
  // Cached after the end of the statement has been checked, so rows of a fetch that broke off do
  // not get in.
  m_propertiesCache.addBatch(batch);
  // A result that fits the cache sets up no read-ahead and leaves the list of an earlier, longer
  // one in place.
  if (ids.size() > CryptStorePropertiesCache::maxSize) {
    // The places are found on the first object the cache misses: most lists are read from
    // the cache alone.
    m_readAheadIDs = ids;
    m_readAheadPlaces.clear();
    m_readAheadEnd = batch.size();  // the cache holds the rows before
  }
  // The result is filled in at the very end; a failed fetch leaves it as the caller passed it.
  result->objectIDs = ids;
  return true;
}

// Gives the place of an object in the last long fetch result, or -1. A list walked from the top
// misses the cache right at m_readAheadEnd, so the short window is tried first and usually answers
// without the hash. If the window were 100 wide and started at 500, places 500 to 599 would be
// compared one by one.
qsizetype CryptStore::readAheadPlace(const ObjectID& id) {
  if (m_readAheadIDs.isEmpty()) return -1;
  for (qsizetype i = m_readAheadEnd;
       i < m_readAheadIDs.size() && i < m_readAheadEnd + readAheadSize; ++i)
    if (m_readAheadIDs.at(i) == id) return i;
  // Built on the first miss outside the window and then kept until the next long fetch replaces
  // the list. Jumps within a long list cost one hash lookup from then on.
  if (m_readAheadPlaces.isEmpty()) {
    m_readAheadPlaces.reserve(m_readAheadIDs.size());
    for (qsizetype i = 0; i < m_readAheadIDs.size(); ++i)
      m_readAheadPlaces.insert(m_readAheadIDs.at(i), i);
  }
  return m_readAheadPlaces.value(id, -1);
}

// Reads the object at `place` and the uncached ones behind it into the cache with one query. False
// means the query failed, and the caller then reads its object alone. True does not promise that
// the object was found, since its row may be gone; the caller has to look in the cache again.
bool CryptStore::readAheadFrom(qsizetype place) {
  // One fetch reads one root table; the walk past objects the cache holds is bounded too.
  const EntityDescription* root = m_readAheadIDs.at(place).entity()->rootEntity();
  // The requested object comes first and is taken without a look at the cache, which has just
  // missed it.
  QList<qint64> keys{m_readAheadIDs.at(place).referenceObject()};
  qsizetype end = place + 1;
  // Two bounds end the walk: enough keys gathered, or eight times readAheadSize places passed. If
  // readAheadSize were 100, a walk from place 500 would go no further than place 1299, even if it
  // had met few uncached objects.
  for (; end < m_readAheadIDs.size() && end < place + 8 * readAheadSize &&
         keys.size() < readAheadSize;
       ++end) {
    if (!m_propertiesCache.contains(m_readAheadIDs.at(end)))
      keys.append(m_readAheadIDs.at(end).referenceObject());
  }
  // Points behind the last place looked at, where a walk through the list will miss next. It is
  // moved before the query runs, so a failed read does not hold the window back.
  m_readAheadEnd = end;
  const bool withEntityColumn = CryptStoreSchema::hasSubentities(root);
  // Columns of the whole entity tree are selected, so one statement serves rows of different
  // sub-entities, and the column list depends on the root alone. That is what makes the root a
  // sufficient key for the kept statement.
  const QList<const AttributeDescription*>& attributes =
      m_schema->allAttributesIncludingSubentitiesForEntity(root);
  QString columns = withEntityColumn ? QStringLiteral("%1,%2").arg(CryptStoreSchema::PKColumn,
                                                                   CryptStoreSchema::EntColumn)
                                     : CryptStoreSchema::PKColumn;
  for (const AttributeDescription* attribute : attributes)
    columns +=
        QLatin1Char(',') + CryptStoreSchema::sqlAttributeNameForAttributeName(attribute->name());
  columns += QLatin1Char(',') + CryptStoreSchema::VersionColumn;
  // A full read's statement is kept for the connection's life: a long list is read in hundreds
  // of such reads, and preparing a statement of `readAheadSize` places cost about as much as
  // running it. A shorter last read prepares its own.
  const bool full = keys.size() == readAheadSize;
  CryptStoreStatement own;
  // A kept statement has exactly readAheadSize placeholders. With fewer keys the rest would stay
  // unbound, so shorter reads go through `own`.
  CryptStoreStatement* kept = full ? m_readAheadStatements.value(root).get() : nullptr;
  if (!kept) {
    QStringList marks;
    // One placeholder for each key: three keys give IN (?,?,?).
    marks.fill(QStringLiteral("?"), keys.size());
    own = m_connection->prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 IN (%4);")
                                    .arg(columns, CryptStoreSchema::tableNameForEntity(root),
                                         CryptStoreSchema::PKColumn, marks.join(QLatin1Char(','))));
    if (!own.isValid()) return false;
    if (full) {
      // `kept` points at the shared statement, which stays alive in the map after `made` has been
      // moved into it.
      auto made = std::make_shared<CryptStoreStatement>(std::move(own));
      kept = made.get();
      m_readAheadStatements.insert(root, std::move(made));
    }
  }
  CryptStoreStatement& statement = kept ? *kept : own;
  // SQLite numbers parameters from 1, the list from 0.
  for (qsizetype i = 0; i < keys.size(); ++i) statement.bindInt64(int(i) + 1, keys.at(i));
  const int firstAttributeColumn = withEntityColumn ? 2 : 1;
  QHash<const EntityDescription*, QList<const AttributeDescription*>> ownColumns;
  CryptStorePropertiesCache::Batch batch;
  batch.reserve(keys.size());
  int stepResult = SQLITE_DONE;
  while ((stepResult = statement.step()) == SQLITE_ROW) {
    const EntityDescription* rowEntity = root;
    // Without a usable entity ID the row is filed under the root entity.
    if (withEntityColumn && !statement.isNull(1)) {
      if (const EntityDescription* found =
              m_schema->entityForEntityID(int(statement.columnInt64(1))))
        rowEntity = found;
    }
    auto ownAttributes = ownColumns.find(rowEntity);
    if (ownAttributes == ownColumns.end())
      ownAttributes = ownColumns.insert(
          rowEntity, CryptStoreSchema::rowAttributesForColumns(rowEntity, attributes));
    batch.append({newObjectIDForEntity(rowEntity, statement.columnInt64(0)),
                  cacheEntryForRow(statement, *ownAttributes, firstAttributeColumn)});
  }
  // A kept statement is reset for its next use, one made for this read is finished for good. Both
  // calls return an error of the last step.
  const int ended = kept ? statement.reset() : statement.finalize();
  if (kept) statement.clearBindings();
  if (ended != SQLITE_OK || stepResult != SQLITE_DONE) return false;
  // The rows may arrive in another order than the keys were bound; the batch carries the ID with
  // each entry, so the order does not matter.
  m_propertiesCache.addReadAhead(batch);
  return true;
}

// --- object values -----------------------------------------------------------------------------

std::optional<kvp::IncrementalStoreNode> CryptStore::newValuesForObjectWithID(
    const ObjectID& objectID, kvp::ManagedObjectContext*, StoreError* error) {
  // The cheap way: a cached object needs no query. Cached values come as a list, those read below
  // by attribute name, and the node has a place for each form.
  if (const CryptStorePropertiesCache::Entry* cached = m_propertiesCache.find(objectID))
    return kvp::IncrementalStoreNode{objectID, {}, cached->version, cached->values};
  // An object that was not yet given a key has no row to read. No error is reported, since nothing
  // failed.
  if (objectID.isTemporaryID() || objectID.isNull()) return std::nullopt;
  const EntityDescription* entity = objectID.entity();
  const qsizetype place = readAheadPlace(objectID);
  // A read-ahead that fails, or that does not bring this object, is no error either: the query for
  // the single row below decides.
  if (place >= 0 && readAheadFrom(place)) {
    if (const CryptStorePropertiesCache::Entry* cached = m_propertiesCache.find(objectID))
      return kvp::IncrementalStoreNode{objectID, {}, cached->version, cached->values};
  }
  // Here the columns are those of the object's own entity, so the index in `attributes` is also
  // the column index, and no mapping by entity is needed.
  const QList<const AttributeDescription*> attributes = entity->attributes();
  QStringList columns;
  for (const AttributeDescription* attribute : attributes)
    columns.append(CryptStoreSchema::sqlAttributeNameForAttributeName(attribute->name()));
  columns.append(CryptStoreSchema::VersionColumn);
  CryptStoreStatement statement = m_connection->prepare(
      QStringLiteral("SELECT %1 FROM %2 WHERE %3=?;")
          .arg(columns.join(QLatin1Char(',')), CryptStoreSchema::tableNameForEntity(entity),
               CryptStoreSchema::PKColumn));
  if (!statement.isValid()) {
    reportFailure(error, QStringLiteral("reading the values of an object failed"));
    return std::nullopt;
  }
  statement.bindInt64(1, objectID.referenceObject());
  // Either the row is gone or the step failed. reportFailure names SQLite's error if there is one
  // and the missing object if not.
  if (!statement.next()) {
    reportFailure(
        error,
        QStringLiteral("no row for the object %1").arg(objectID.URIRepresentation().toString()));
    return std::nullopt;
  }
  kvp::IncrementalStoreNode node{objectID, {}, 0, {}};
  // NULL columns are left out of the node, as in the cache entries.
  for (int i = 0; i < attributes.size(); ++i) {
    if (!statement.isNull(i))
      node.values.insert(attributes.at(i)->name(), CryptStoreValueCoder::valueForPresentColumn(
                                                       attributes.at(i), statement, i));
  }
  // The version column was appended last: with three attributes in columns 0 to 2 it is column 3.
  node.version = statement.columnInt64(int(attributes.size()));
  if (statement.finalize() != SQLITE_OK) {
    reportFailure(error, QStringLiteral("reading the values of an object failed"));
    return std::nullopt;
  }
  return node;
}

// A prepared query for one relationship as seen from one entity, with what is needed to decode its
// rows. It is built once by relationshipRead and shared by the objects of that entity; closing the
// database or changing the password drops it.
struct CryptStore::RelationshipRead {
  CryptStoreStatement statement;
  // Attribute values come with the rows of a one-to-many relationship (into the cache).
  bool oneToMany = false;
  bool withEntityColumn = false;
  // Must stay in the order in which the attribute columns stand in the SELECT, because values are
  // found by position.
  QList<const AttributeDescription*> cacheAttributes;
  // Column mapping by row entity, filled as entities turn up and kept with the statement, since
  // the selected columns do not change.
  QHash<const EntityDescription*, QList<const AttributeDescription*>> ownColumns;
};

// Finds or builds the query for a relationship. To-one reads the target's key from the object's
// own row; one-to-many finds the destination rows whose inverse column points to the object;
// many-to-many goes through the join table. The pointer stays owned by the map and is null on
// failure, with the error reported.
CryptStore::RelationshipRead* CryptStore::relationshipRead(
    const RelationshipDescription* relationship, const EntityDescription* entity,
    StoreError* error) {
  // The entity belongs to the key because an inherited relationship can be read for several
  // entities.
  const auto key = std::make_pair(relationship, entity);
  if (const auto known = m_relationshipReads.constFind(key); known != m_relationshipReads.cend())
    return known->get();
  const EntityDescription* destination = relationship->destinationEntity();
  const RelationshipDescription* inverse = relationship->inverseRelationship();
  // The inverse tells one-to-many from many-to-many and names the column to search, so a
  // relationship without one is refused before any SQL is built.
  if (!inverse) {
    CryptStoreError::report(
        error, CryptStoreError::withDescription(
                   QStringLiteral("relationship %1 has no inverse").arg(relationship->name())));
    return nullptr;
  }
  auto read = std::make_shared<RelationshipRead>();
  read->withEntityColumn = CryptStoreSchema::hasSubentities(destination);
  const QString& pk = CryptStoreSchema::PKColumn;
  QString sql;
  if (!relationship->isToMany()) {
    const QString column = CryptStoreSchema::sqlRelationNameForRelationName(relationship->name());
    const QString table = CryptStoreSchema::tableNameForEntity(entity);
    // When the destination has sub-entities, the key alone does not say which kind the target is.
    // The type column stored beside it does, and the target's table need not be read.
    sql = read->withEntityColumn
              ? QStringLiteral("SELECT %1,%2 FROM %3 WHERE %4=?")
                    .arg(column, m_schema->sqlRelationDestinationTypeName(relationship), table, pk)
              : QStringLiteral("SELECT %1 FROM %2 WHERE %3=?").arg(column, table, pk);
  } else if (!inverse->isToMany()) {
    // The destination rows are visited anyway, so their attributes are read along and put into the
    // cache. Reading the values of the related objects later can then do without a query for each.
    read->oneToMany = true;
    read->cacheAttributes = m_schema->allAttributesIncludingSubentitiesForEntity(destination);
    QString columns;
    for (const AttributeDescription* attribute : std::as_const(read->cacheAttributes))
      columns +=
          QLatin1Char(',') + CryptStoreSchema::sqlAttributeNameForAttributeName(attribute->name());
    columns += QLatin1Char(',') + CryptStoreSchema::VersionColumn;
    const QString keyColumns =
        read->withEntityColumn ? QStringLiteral("%1,%2").arg(pk, CryptStoreSchema::EntColumn) : pk;
    QString restriction;
    // Sibling sub-entities in one table may use the same column name for different relationships.
    if (destination->superentity() && CryptStoreSchema::hasSubentities(destination->rootEntity())) {
      // The entity IDs are written into the SQL as numbers. IDs 3 and 5 give a condition ending in
      // IN (3, 5).
      QStringList ids;
      for (int id : m_schema->entityIDsForEntity(destination)) ids.append(QString::number(id));
      // "+": a filter of the rows the inverse's index finds, never the way to them.
      restriction = QStringLiteral(" AND +%1 IN (%2)")
                        .arg(CryptStoreSchema::EntColumn, ids.join(QStringLiteral(", ")));
    }
    sql = QStringLiteral("SELECT %1%2 FROM %3 WHERE %4=?%5")
              .arg(keyColumns, columns, CryptStoreSchema::tableNameForEntity(destination),
                   CryptStoreSchema::sqlRelationNameForRelationName(inverse->name()), restriction);
    if (relationship->isOrdered())
      sql += QStringLiteral(" ORDER BY %1")
                 .arg(CryptStoreSchema::sqlColumnOrderNameForRelationName(inverse->name()));
  } else {
    // t1 is the join table and t0 the destination's. The source's key selects the rows of t1, and
    // the join leaves out entries whose destination row does not exist. Attributes are not read
    // here, so this form does not fill the cache.
    sql =
        QStringLiteral("SELECT t0.%1%2 FROM %3 t1 JOIN %4 t0 ON t0.%1 = t1.%5 WHERE t1.%6=?")
            .arg(pk,
                 read->withEntityColumn ? QStringLiteral(", t0.%1").arg(CryptStoreSchema::EntColumn)
                                        : QString(),
                 m_schema->tableNameForManyToManyRelation(relationship),
                 CryptStoreSchema::tableNameForEntity(destination),
                 m_schema->joinColumnOfDestination(relationship),
                 m_schema->joinColumnOfSource(relationship));
    if (relationship->isOrdered())
      sql += QStringLiteral(" ORDER BY t1.%1")
                 .arg(m_schema->joinOrderColumnOfDestination(relationship));
  }
  // Stored in the map after a successful prepare, so a failure is not remembered and the next call
  // tries again.
  read->statement = m_connection->prepare(sql);
  if (!read->statement.isValid()) {
    reportFailure(error, QStringLiteral("reading a relationship failed"));
    return nullptr;
  }
  return m_relationshipReads.insert(key, std::move(read))->get();
}

// An empty list is an answer, no related objects; nullopt means that nothing could be read or that
// the object has no permanent ID. The query is shared between objects, so it is bound, stepped to
// its end and reset within this call.
std::optional<QList<ObjectID>> CryptStore::newValueForRelationship(
    const RelationshipDescription* relationship, const ObjectID& objectID,
    kvp::ManagedObjectContext*, StoreError* error) {
  if (objectID.isTemporaryID() || objectID.isNull()) return std::nullopt;
  RelationshipRead* read = relationshipRead(relationship, objectID.entity(), error);
  if (!read) return std::nullopt;
  const EntityDescription* destination = relationship->destinationEntity();
  CryptStoreStatement& statement = read->statement;
  // The binding of the previous object is still there and is overwritten here; it is the one
  // parameter of all three forms of the query.
  statement.bindInt64(1, objectID.referenceObject());
  QList<ObjectID> ids;
  const int firstAttributeColumn = read->withEntityColumn ? 2 : 1;
  int stepResult = SQLITE_DONE;
  while ((stepResult = statement.step()) == SQLITE_ROW) {
    // A to-one relationship without a target still gives a row, with NULL as the key. Skipping it
    // makes the answer an empty list.
    if (statement.isNull(0)) continue;
    const EntityDescription* rowEntity = destination;
    if (read->withEntityColumn && !statement.isNull(1)) {
      if (const EntityDescription* found =
              m_schema->entityForEntityID(int(statement.columnInt64(1))))
        rowEntity = found;
    }
    const ObjectID id = newObjectIDForEntity(rowEntity, statement.columnInt64(0));
    ids.append(id);
    if (read->oneToMany) {
      auto own = read->ownColumns.find(rowEntity);
      if (own == read->ownColumns.end())
        own = read->ownColumns.insert(
            rowEntity, CryptStoreSchema::rowAttributesForColumns(rowEntity, read->cacheAttributes));
      m_propertiesCache.add(cacheEntryForRow(statement, *own, firstAttributeColumn), id);
    }
  }
  // Reset at once: a statement left stepping would hold the file's read lock.
  if (statement.reset() != SQLITE_OK || stepResult != SQLITE_DONE) {
    reportFailure(error, QStringLiteral("reading a relationship failed"));
    return std::nullopt;
  }
  // A to-one relationship answers with at most one ID; if there were several rows, the last would
  // count.
  if (!relationship->isToMany() && ids.size() > 1) ids = {ids.last()};
  return ids;
}

// --- keys --------------------------------------------------------------------------------------

qint64 CryptStore::maximumObjectIDInTable(const QString& table) {
  auto known = m_maxObjectIDCache.find(table);
  if (known == m_maxObjectIDCache.end()) {
    CryptStoreStatement statement = m_connection->prepare(
        QStringLiteral("SELECT MAX(%1) FROM %2;").arg(CryptStoreSchema::PKColumn, table));
    const bool hasRow = statement.isValid() && statement.next();
    // MAX over an empty table is NULL, which counts as 0, so the first key is 1. With a highest
    // key of 41 the first call returns 42 and the next 43.
    const qint64 maximum = hasRow && !statement.isNull(0) ? statement.columnInt64(0) : 0;
    // A table that cannot be read hands out no key: a guess could be the key of a row.
    if (!statement.isValid() || statement.finalize() != SQLITE_OK || !hasRow) return 0;
    known = m_maxObjectIDCache.insert(table, maximum);
  }
  // The increment changes the cached number itself; a key given out is used up even if its object
  // is never saved.
  return ++*known;
}

// The IDs come back in the order of the objects, one for each, and those that have a permanent ID
// keep it. Nothing is written here: the rows follow with the save.
std::optional<QList<ObjectID>> CryptStore::obtainPermanentIDsForObjects(
    const QList<kvp::ManagedObject*>& objects, StoreError* error) {
  QList<ObjectID> ids;
  ids.reserve(objects.size());
  for (const kvp::ManagedObject* object : objects) {
    const ObjectID& current = object->objectID();
    if (!current.isTemporaryID() && !current.isNull()) {
      ids.append(current);
      continue;
    }
    const EntityDescription* entity = object->entity();
    // Keys are counted by table and not by entity. Sub-entities share their root's table and would
    // otherwise be given the same key twice.
    const qint64 key = maximumObjectIDInTable(CryptStoreSchema::tableNameForEntity(entity));
    if (key <= 0) {
      reportFailure(error, QStringLiteral("cannot read the keys of %1").arg(entity->name()));
      return std::nullopt;
    }
    ids.append(newObjectIDForEntity(entity, key));
  }
  return ids;
}

// --- password change ---------------------------------------------------------------------------

bool CryptStore::isPasswordCorrect() const {
  // Tests the key by reading: the lookup has to decode the file's first page. Whether the table it
  // asks for exists does not matter, which is why `exists` is not looked at.
  if (!m_connection->isOpen()) return false;
  bool exists = false;
  if (m_connection->hasTable(QStringLiteral("dummyTable"), &exists)) return true;
  qWarning().noquote()
      << QStringLiteral("error: %1").arg(sqlliteDatabaseError().localizedDescription());
  return false;
}

bool CryptStore::reopenAfterFailedPasswordChange(
    const std::shared_ptr<const CryptStoreKey>& oldKey) {
  // The key goes back first, because openDatabase takes m_key. The result tells whether the old
  // store could be opened again.
  setKey(oldKey);
  m_propertiesCache.clear();
  return openDatabase();
}

void CryptStore::setKey(const std::shared_ptr<const CryptStoreKey>& key) {
  m_key = key;
  // The connections other threads open from this store's options (the budgets' worker) key
  // the file with the keys it has now, not the ones it was opened with; the password it was
  // given stays out of them.
  setOption(PasswordOption, QVariant());
  setOption(KeyOption, QVariant::fromValue(key));
}

namespace {

// The errno of the write that failed in the database `schema` of the connection: ENOSPC when
// SQLite found the disk full (it keeps no errno then), else what the file's last failed call
// set; 0 when nothing tells.
int failedWriteError(sqlite3* handle, const QString& schema) {
  // Both checks for a full disk need the connection's last error, so call this right after the
  // failed step. Extended codes carry the primary code in their low byte, hence the mask.
  if (!handle) return 0;
  // The export reports what failed inside it by SQLite's text only.
  if ((sqlite3_extended_errcode(handle) & 0xff) == SQLITE_FULL ||
      qstrcmp(sqlite3_errmsg(handle), sqlite3_errstr(SQLITE_FULL)) == 0)
    return ENOSPC;
  // Asks the file behind `schema` for its last system error. This works while the copy is still
  // attached; after the detach the name leads to no file.
  int error = 0;
  if (sqlite3_file_control(handle, schema.toUtf8().constData(), SQLITE_FCNTL_LAST_ERRNO, &error) !=
      SQLITE_OK)
    return 0;
  return error;
}

}  // namespace

CryptStore::PasswordChange CryptStore::changePasswordTo(const QString& newPassword,
                                                        const QList<CopyValue>& copyValues,
                                                        const std::function<bool()>& beforeCommit) {
  // Derived once, for the new file's salt: the check and the reopen use it again.
  return changePasswordTo(CryptStoreKey::forPassword(newPassword), copyValues, beforeCommit);
}

CryptStore::PasswordChange CryptStore::changePasswordTo(
    const std::shared_ptr<const CryptStoreKey>& newKey, const QList<CopyValue>& copyValues,
    const std::function<bool()>& beforeCommit) {
  // A missing key is refused, while a key object for no password is a valid request to change to a
  // store without one.
  if (!newKey) return PasswordChange::Failed;
  // Called by the database, not through the coordinator: the file swap must not overlap a
  // fetch or save of another thread, and the connection has no lock of its own.
  if (kvp::PersistentStoreCoordinator* coordinator = persistentStoreCoordinator()) {
    // Stays Failed unless the locked part has run and set its own result.
    PasswordChange change = PasswordChange::Failed;
    coordinator->performWithLock(
        [&] { change = changePasswordLocked(newKey, copyValues, beforeCommit); });
    return change;
  }
  return changePasswordLocked(newKey, copyValues, beforeCommit);
}

// Writes values into the attached copy that shall differ from those in the open store. The old
// file keeps its own, so they take effect together with the new password or not at all. A
// temporary ID or an attribute the entity does not have fails the whole change.
bool CryptStore::writeCopyValues(const QList<CopyValue>& copyValues) {
  for (const CopyValue& copyValue : copyValues) {
    const kvp::EntityDescription* entity = copyValue.objectID.entity();
    const kvp::AttributeDescription* attribute =
        entity ? entity->attributeNamed(copyValue.attributeName) : nullptr;
    if (!attribute || copyValue.objectID.isTemporaryID()) return false;
    CryptStoreStatement statement = m_connection->prepare(
        QStringLiteral("UPDATE %1.%2 SET %3=? WHERE %4=?;")
            .arg(encryptedName, CryptStoreSchema::tableNameForEntity(entity),
                 CryptStoreSchema::sqlAttributeNameForAttributeName(copyValue.attributeName),
                 CryptStoreSchema::PKColumn));
    if (!statement.isValid()) return false;
    CryptStoreValueCoder::bindAttributeValue(attribute->attributeType(), copyValue.value, statement,
                                             1);
    statement.bindInt64(2, copyValue.objectID.referenceObject());
    // An UPDATE that matches no row is a success for SQLite. The count of changed rows must be 1,
    // so a value for a deleted object, with 0 changed rows, stops the password change.
    const int result = statement.step();
    if (statement.finalize() != SQLITE_OK || result != SQLITE_DONE ||
        sqlite3_changes(m_connection->handle()) != 1)
      return false;
  }
  return true;
}

// Runs under the coordinator's lock if there is one. The copy is exported, given its own values,
// detached, read back and synced before beforeCommit is asked; then the old connection closes and
// the file is replaced. Until replaceFile the old store stays in place, so a failure removes the
// copy and the old password remains valid. After it the new key counts, even if reopening fails.
CryptStore::PasswordChange CryptStore::changePasswordLocked(
    const std::shared_ptr<const CryptStoreKey>& newKey, const QList<CopyValue>& copyValues,
    const std::function<bool()>& beforeCommit) {
  // Cleared at the start, so that a caller reading it later learns the reason of this attempt and
  // not of an earlier one.
  m_passwordChangeSystemError = 0;
  if (!m_connection->isOpen()) return PasswordChange::Failed;
  m_relationshipReads.clear();
  m_readAheadStatements.clear();
  m_fetchStatements.clear();
  if (m_key->isEmpty() && newKey->isEmpty()) return PasswordChange::Changed;
  // Held for the way back: if the swap fails after the connection was closed, the old file has to
  // be opened with it.
  const std::shared_ptr<const CryptStoreKey> oldKey = m_key;
  const QString storePath = storeFilePath();
  const QString newPath = CryptStoreFileSwap::rekeyedCopyPathFor(storePath);

  // Returns the result as well, so a failing step can end with a single return. The copy should be
  // detached by then, which is why the steps before the detach do that first.
  const auto cleanUp = [&] {
    CryptStoreFileSwap::removeDatabaseFileAtPath(newPath, nullptr);
    return PasswordChange::Failed;
  };
  const auto logError = [&](const QString& format) {
    qWarning().noquote() << format.arg(sqlliteDatabaseError().localizedDescription());
  };

  // Leftovers of an interrupted change never block this one. A backup of an earlier version's
  // swap must be gone before the commit: found beside the new file, it would be put back.
  StoreError leftoverError;
  if (!CryptStoreFileSwap::removeDatabaseFileAtPath(newPath, &leftoverError) ||
      !CryptStoreFileSwap::removeDatabaseFileAtPath(CryptStoreFileSwap::backupPathFor(storePath),
                                                    &leftoverError)) {
    qWarning().noquote()
        << QStringLiteral("replace error: %1").arg(leftoverError.localizedDescription());
    return PasswordChange::Failed;
  }

  // The attached file is new and takes the new key, while the main database goes on with the old
  // one.
  if (!m_connection->attachDatabase(newPath, *newKey, encryptedName)) {
    logError(QStringLiteral("attach error: %1"));
    m_connection->detachDatabase(encryptedName);
    return cleanUp();
  }
  // The copy is thrown away when anything fails, so its journal need not be a file: every write
  // goes to the copy itself, and the copy's file keeps the reason a write was refused.
  if (!m_connection->execute(
          QStringLiteral("PRAGMA %1.journal_mode = MEMORY;").arg(encryptedName))) {
    logError(QStringLiteral("attach error: %1"));
    m_connection->detachDatabase(encryptedName);
    return cleanUp();
  }
  if (!m_connection->exportToDatabase(encryptedName)) {
    logError(QStringLiteral("export error: %1"));
    // Must be asked before the detach, while the copy's file is still known under its schema name.
    m_passwordChangeSystemError = failedWriteError(m_connection->handle(), encryptedName);
    m_connection->detachDatabase(encryptedName);
    return cleanUp();
  }
  if (!writeCopyValues(copyValues)) {
    logError(QStringLiteral("export error: %1"));
    m_passwordChangeSystemError = failedWriteError(m_connection->handle(), encryptedName);
    m_connection->detachDatabase(encryptedName);
    return cleanUp();
  }
  // Closes the copy's file on this connection, so the check below reads what was really written
  // and not pages still held here.
  if (!m_connection->detachDatabase(encryptedName)) {
    logError(QStringLiteral("detached error: %1"));
    return cleanUp();
  }
  // The new file must read with its key and be on the disk before it may replace the old one.
  {
    CryptStoreConnection check;
    bool exists = false;
    // A second, read-only connection knows nothing of the first one's state, so its success shows
    // that the file and the new key are enough on their own.
    if (!check.open(newPath, newKey, true) ||
        !check.hasTable(QStringLiteral("dummyTable"), &exists) || !check.close()) {
      qWarning().noquote() << QStringLiteral("replace error: the new file does not read back");
      return cleanUp();
    }
    // A file system that allots room only as data reaches the disk refuses it here.
    if (!CryptStoreFileSwap::syncPath(newPath)) {
      // Taken at once, because the next library call, even the one that writes the log line, may
      // overwrite errno.
      m_passwordChangeSystemError = errno;
      qWarning().noquote() << QStringLiteral("replace error: the new file cannot be synced: %1")
                                  .arg(QString::fromLocal8Bit(
                                      std::strerror(m_passwordChangeSystemError)));
      return cleanUp();
    }
  }
  // The last point at which the change can be called off. The copy is complete and synced, and the
  // old store is still open; a false answer leaves that store in use.
  if (beforeCommit && !beforeCommit()) return cleanUp();
  // The old file must have no connection left when it is replaced, or this one would go on working
  // with a file that is no longer the store.
  if (!closeDatabase()) return cleanUp();

  StoreError replaceError;
  if (!CryptStoreFileSwap::replaceFile(newPath, storePath, &replaceError)) {
    qWarning().noquote()
        << QStringLiteral("replace error: %1").arg(replaceError.localizedDescription());
    // Moved, though its folder did not reach the disk: the new file is the store now and only
    // the new password opens it, so the change goes on as committed.
    if (QFileInfo::exists(newPath)) {
      // The old store is still at its path here, but the connection was closed for the swap, so it
      // has to be opened again before the failure is returned.
      reopenAfterFailedPasswordChange(oldKey);
      return cleanUp();
    }
  }

  // Committed: the file at the store path is the new one, whatever happens next.
  setKey(newKey);
  // Values given in copyValues differ between the two files, and the cache may still hold the old
  // ones.
  m_propertiesCache.clear();
  // Opening uses the key set just above; the read in isPasswordCorrect then shows that the file
  // really answers to it.
  const bool reopened = openDatabase() && isPasswordCorrect();
  // The new file's key is derived: every connection to it (the workers') takes that one.
  newKey->forgetPassword();
  if (!reopened) {
    qWarning().noquote() << QStringLiteral("Error: Failed to open database (%1)").arg(storePath);
    closeDatabase();
    // Kept apart from Failed: the store on disk has the new password already, and trying again
    // with the old one would not open it.
    return PasswordChange::NotReopened;
  }
  return PasswordChange::Changed;
}
