/*
 * Carries one SQLite statement through its cycle: bind parameters, step, read the current row's
 * columns, then reset to run again. The methods share one pointer, which is null before
 * preparation, after a move and after finalize. After a step, new bindings need a reset first.
 */
#include "CryptStoreStatement.h"

#include "Utf8Text.h"

#include <sqlite3.h>

#include <utility>

CryptStoreStatement::CryptStoreStatement(sqlite3_stmt* statement) : m_statement(statement) {}

CryptStoreStatement::~CryptStoreStatement() { finalize(); }

CryptStoreStatement::CryptStoreStatement(CryptStoreStatement&& other) noexcept
    : m_statement(std::exchange(other.m_statement, nullptr)) {}

CryptStoreStatement& CryptStoreStatement::operator=(CryptStoreStatement&& other) noexcept {
  // Without this test a self-move would finalize the statement it is meant to keep.
  if (this != &other) {
    finalize();
    m_statement = std::exchange(other.m_statement, nullptr);
  }
  return *this;
}

int CryptStoreStatement::step() { return m_statement ? sqlite3_step(m_statement) : SQLITE_MISUSE; }

// False covers both the end of the rows and an error; the code from finalize() or reset() tells
// them apart.
bool CryptStoreStatement::next() { return step() == SQLITE_ROW; }

int CryptStoreStatement::reset() { return m_statement ? sqlite3_reset(m_statement) : SQLITE_OK; }

// A reset alone keeps the bound values; this sets them to NULL.
void CryptStoreStatement::clearBindings() {
  if (m_statement) sqlite3_clear_bindings(m_statement);
}

int CryptStoreStatement::finalize() {
  if (!m_statement) return SQLITE_OK;
  const int result = sqlite3_finalize(m_statement);
  // Makes a later call, such as the destructor's, a no-op that returns SQLITE_OK.
  m_statement = nullptr;
  return result;
}

void CryptStoreStatement::bindNull(int index) { sqlite3_bind_null(m_statement, index); }

void CryptStoreStatement::bindInt64(int index, std::int64_t value) {
  sqlite3_bind_int64(m_statement, index, value);
}

void CryptStoreStatement::bindDouble(int index, double value) {
  sqlite3_bind_double(m_statement, index, value);
}

void CryptStoreStatement::bindText(int index, const QString& value) {
  const QByteArray utf8 = value.toUtf8();
  // SQLITE_TRANSIENT makes SQLite copy the bytes, since `utf8` dies on return.
  sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void CryptStoreStatement::bindBlob(int index, const QByteArray& value) {
  // A null pointer would bind SQL NULL; an empty value stays an empty blob.
  static const char empty = 0;
  sqlite3_bind_blob(m_statement, index, value.isEmpty() ? &empty : value.constData(),
                    int(value.size()), SQLITE_TRANSIENT);
}

int CryptStoreStatement::columnCount() const {
  return m_statement ? sqlite3_column_count(m_statement) : 0;
}

bool CryptStoreStatement::isNull(int column) const {
  // Ask before columnText(), whose conversion can leave the type undefined.
  return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

std::int64_t CryptStoreStatement::columnInt64(int column) const {
  return sqlite3_column_int64(m_statement, column);
}

double CryptStoreStatement::columnDouble(int column) const {
  return sqlite3_column_double(m_statement, column);
}

QString CryptStoreStatement::columnText(int column) const {
  // Text comes before the byte count, as fetching it may convert the value: integer 42 becomes
  // "42", 2 bytes.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
  return kvp::Utf8Text::decode(QByteArrayView(text, sqlite3_column_bytes(m_statement, column)));
}

QByteArray CryptStoreStatement::columnBlob(int column) const {
  // SQLite returns a null pointer for an empty blob as for NULL, so only isNull() distinguishes
  // them.
  const auto* data = static_cast<const char*>(sqlite3_column_blob(m_statement, column));
  return QByteArray(data, sqlite3_column_bytes(m_statement, column));
}
