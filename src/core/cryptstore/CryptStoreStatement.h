#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>

struct sqlite3_stmt;

// One prepared statement of a store connection. Owns the SQLite statement and releases it when it
// goes out of scope; `finalize()` releases it early and reports the result code, which the store
// checks because SQLite reports a failed step again when the statement is released.
// Parameter indexes count from 1, column indexes from 0, as in SQLite.
class CryptStoreStatement {
 public:
  CryptStoreStatement() = default;
  explicit CryptStoreStatement(sqlite3_stmt* statement);
  ~CryptStoreStatement();
  CryptStoreStatement(CryptStoreStatement&& other) noexcept;
  CryptStoreStatement& operator=(CryptStoreStatement&& other) noexcept;
  CryptStoreStatement(const CryptStoreStatement&) = delete;
  CryptStoreStatement& operator=(const CryptStoreStatement&) = delete;

  bool isValid() const { return m_statement != nullptr; }
  sqlite3_stmt* handle() const { return m_statement; }

  // SQLite's result code of the step (SQLITE_ROW, SQLITE_DONE or an error).
  int step();
  // True when the step produced a row.
  bool next();
  int reset();
  void clearBindings();
  // Releases the statement; SQLITE_OK for a statement that was never prepared.
  int finalize();

  void bindNull(int index);
  void bindInt64(int index, std::int64_t value);
  void bindDouble(int index, double value);
  void bindText(int index, const QString& value);
  void bindBlob(int index, const QByteArray& value);

  int columnCount() const;
  bool isNull(int column) const;
  std::int64_t columnInt64(int column) const;
  double columnDouble(int column) const;
  QString columnText(int column) const;
  QByteArray columnBlob(int column) const;

 private:
  sqlite3_stmt* m_statement = nullptr;
};
