#include "CryptStoreConnection.h"

#include "CryptStoreSQLLog.h"
#include "CryptStoreStringFunctions.h"
#include "ReadOnlyFile.h"
#include "SqliteFiles.h"

#include <sqlite3.h>

#include <openssl/rand.h>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

CryptStoreConnection::~CryptStoreConnection() { close(); }

namespace {

// The salt of an existing encrypted file (its first bytes), or a fresh random one for a file
// that does not exist yet or is empty.
QByteArray saltForFile(const QString& path) {
  QFile file;
  if (kvp::openReadOnly(file, path) && file.size() > 0) {
    const QByteArray salt = file.read(CryptStoreKey::kSaltLength);
    if (salt.size() == CryptStoreKey::kSaltLength) return salt;
  }
  QByteArray salt(CryptStoreKey::kSaltLength, Qt::Uninitialized);
  if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), int(salt.size())) != 1)
    return QByteArray();
  return salt;
}

}  // namespace

bool CryptStoreConnection::openWith(const QByteArray& path, const QByteArray& rawKey, bool readOnly,
                                    bool* readable) {
  if (!kvp::openSqliteFilesThroughTheFolderLayer()) return false;
  sqlite3* database = nullptr;
  // No lock of SQLite's for the connection (it is used by one thread at a time, the store's
  // under the coordinator's lock): taking it for every column read cost a twentieth of a report.
  const int result = sqlite3_open_v2(
      path.constData(), &database,
      (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
          SQLITE_OPEN_NOMUTEX,
      nullptr);
  m_database = database;
  if (result == SQLITE_OK) sqlite3_busy_timeout(m_database, busyTimeoutMs);
  // The key itself, not a password: SQLCipher derives nothing more than its page MAC key.
  if (result != SQLITE_OK || (!rawKey.isEmpty() && sqlite3_key(m_database, rawKey.constData(),
                                                               int(rawKey.size())) != SQLITE_OK)) {
    sqlite3_close(m_database);
    m_database = nullptr;
    return false;
  }
  // The first read decrypts page one; a wrong key or count makes it "not a database".
  *readable = rawKey.isEmpty() || sqlite3_exec(m_database, "SELECT count(*) FROM sqlite_master;",
                                               nullptr, nullptr, nullptr) != SQLITE_NOTADB;
  return true;
}

bool CryptStoreConnection::open(const QString& path, const QString& password, bool readOnly) {
  return open(path, CryptStoreKey::forPassword(password), readOnly);
}

bool CryptStoreConnection::open(const QString& path,
                                const std::shared_ptr<const CryptStoreKey>& key, bool readOnly) {
  if (m_database) return true;
  const QByteArray utf8Path = path.toUtf8();
  bool readable = false;
  if (!key || key->isEmpty()) {
    m_kdfIterations = 0;
    return openWith(utf8Path, QByteArray(), readOnly, &readable);
  }
  const QByteArray salt = saltForFile(path);
  const int current = KvKeyDerivationCost::storeRounds();
  // A key whose password is gone has only what was derived before: the older count may be all.
  if (const QByteArray rawKey = key->rawKeyFor(salt, current); !rawKey.isEmpty()) {
    if (!openWith(utf8Path, rawKey, readOnly, &readable)) return false;
    m_kdfIterations = current;
    if (readable || current == legacyKdfIterations) return true;
    // A file of the older count; should it not read either, the connection stays open as before
    // and its first statement reports the wrong key.
    sqlite3_close(m_database);
    m_database = nullptr;
    m_kdfIterations = 0;
  } else if (key->hasPassword()) {
    return false;
  }
  const QByteArray legacyKey = key->rawKeyFor(salt, legacyKdfIterations);
  if (legacyKey.isEmpty() || !openWith(utf8Path, legacyKey, readOnly, &readable)) return false;
  m_kdfIterations = legacyKdfIterations;
  return true;
}

bool CryptStoreConnection::addCustomSQLFunctions() {
  return m_database && CryptStoreStringFunctions::registerOn(m_database);
}

bool CryptStoreConnection::configureCacheSize(int kib) {
  // SQLite applies this pragma when it compiles the statement.
  CryptStoreStatement statement = prepare(QStringLiteral("PRAGMA cache_size = -%1;").arg(kib));
  statement.finalize();
  return true;
}

bool CryptStoreConnection::close() {
  if (!m_database) return true;
  if (sqlite3_close(m_database) != SQLITE_OK) {
    qWarning().noquote() << QStringLiteral("Error while closing SQL Cipher database");
    return false;
  }
  m_database = nullptr;
  m_kdfIterations = 0;
  return true;
}

CryptStoreStatement CryptStoreConnection::prepare(const QString& sql) const {
  return prepare(m_database, sql);
}

CryptStoreStatement CryptStoreConnection::prepare(sqlite3* database, const QString& sql) {
  if (CryptStoreSQLLog::isEnabled()) CryptStoreSQLLog::logStatement(sql);
  if (!database) return {};
  const QByteArray utf8 = sql.toUtf8();
  sqlite3_stmt* statement = nullptr;
  const int result = sqlite3_prepare_v2(database, utf8.constData(), -1, &statement, nullptr);
  if (result == SQLITE_OK) return CryptStoreStatement(statement);
  sqlite3_finalize(statement);
  // A file keyed with another password (or no database at all) is an expected answer, not a fault.
  if (result != SQLITE_NOTADB)
    qWarning().noquote() << QStringLiteral("STATEMENT ERROR %1").arg(result);
  return {};
}

bool CryptStoreConnection::execute(const QString& sql) const {
  CryptStoreStatement statement = prepare(sql);
  if (!statement.isValid()) return false;
  int result = statement.step();
  while (result == SQLITE_ROW) result = statement.step();
  return statement.finalize() == SQLITE_OK && result == SQLITE_DONE;
}

int CryptStoreConnection::lastErrorCode() const {
  return m_database ? sqlite3_errcode(m_database) : SQLITE_OK;
}

QString CryptStoreConnection::lastErrorMessage() const {
  if (!m_database) return {};
  const char* message = sqlite3_errmsg(m_database);
  return message ? QString::fromUtf8(message) : QString();
}

bool CryptStoreConnection::hasTable(const QString& name, bool* exists) const {
  CryptStoreStatement statement =
      prepare(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=?;"));
  if (!statement.isValid()) return false;
  statement.bindText(1, name);
  if (!statement.next()) return false;
  const bool found = statement.columnInt64(0) > 0;
  if (statement.finalize() != SQLITE_OK) return false;
  if (exists) *exists = found;
  return true;
}

bool CryptStoreConnection::beginExclusiveTransaction() const {
  // The busy timeout covers most waits; SQLite answers busy at once instead where waiting could
  // deadlock (another connection holds or claims the write lock while this one reads), and that
  // other connection is done soon. Either way the save tries again until the bound is spent.
  const QDeadlineTimer deadline(busyTimeoutMs);
  while (!execute(QStringLiteral("BEGIN EXCLUSIVE;"))) {
    const int code = lastErrorCode() & 0xff;
    if ((code != SQLITE_BUSY && code != SQLITE_LOCKED) || deadline.hasExpired()) return false;
    sqlite3_sleep(busyRetryMs);
  }
  return true;
}

bool CryptStoreConnection::performInTransaction(const std::function<bool()>& block) const {
  if (!beginExclusiveTransaction()) return false;
  const bool succeeded = block();
  const bool closed = execute(succeeded ? QStringLiteral("COMMIT;") : QStringLiteral("ROLLBACK;"));
  return succeeded && closed;
}

bool CryptStoreConnection::isPlainIdentifier(const QString& name) {
  static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  return identifier.match(name).hasMatch();
}

bool CryptStoreConnection::attachDatabase(const QString& path, const CryptStoreKey& key,
                                          const QString& internalName) const {
  if (path.isEmpty() || !isPlainIdentifier(internalName)) return false;
  QByteArray rawKey;
  if (!key.isEmpty()) {
    // The key's fresh salt: its key may have been derived ahead, off the window's thread.
    const QByteArray salt = key.freshSalt(KvKeyDerivationCost::storeRounds());
    if (salt.isEmpty()) return false;
    rawKey = key.rawKeyFor(salt, KvKeyDerivationCost::storeRounds());
    if (rawKey.isEmpty()) return false;
  }
  CryptStoreStatement statement =
      prepare(QStringLiteral("ATTACH DATABASE ? AS %1 KEY ?;").arg(internalName));
  if (!statement.isValid()) return false;
  statement.bindText(1, path);
  // An empty key attaches the file unencrypted.
  if (rawKey.isEmpty())
    statement.bindText(2, QString());
  else
    statement.bindBlob(2, rawKey);
  const int result = statement.step();
  return statement.finalize() == SQLITE_OK && result == SQLITE_DONE;
}

bool CryptStoreConnection::attachDatabase(const QString& path, const QString& password,
                                          const QString& internalName) const {
  return attachDatabase(path, CryptStoreKey(password), internalName);
}

bool CryptStoreConnection::exportToDatabase(const QString& internalName) const {
  if (!isPlainIdentifier(internalName)) return false;
  CryptStoreStatement statement = prepare(QStringLiteral("SELECT sqlcipher_export(?);"));
  if (!statement.isValid()) return false;
  statement.bindText(1, internalName);
  int result = statement.step();
  while (result == SQLITE_ROW) result = statement.step();
  return statement.finalize() == SQLITE_OK && result == SQLITE_DONE;
}

bool CryptStoreConnection::detachDatabase(const QString& internalName) const {
  if (!isPlainIdentifier(internalName)) return false;
  return execute(QStringLiteral("DETACH DATABASE %1;").arg(internalName));
}
