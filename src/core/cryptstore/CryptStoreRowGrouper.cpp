#include "CryptStoreRowGrouper.h"

#include "CryptStoreStatement.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>

CryptStoreRowGrouper::CryptStoreRowGrouper(int keyColumns, int valueColumns)
    : m_keyColumns(keyColumns), m_valueColumns(valueColumns), m_cells(size_t(keyColumns)) {}

qsizetype CryptStoreRowGrouper::add(const CryptStoreStatement& statement, bool* isNew) {
  sqlite3_stmt* row = statement.handle();
  m_key.resize(0);
  auto append = [this](const void* data, size_t size) {
    m_key.append(static_cast<const char*>(data), qsizetype(size));
  };
  for (int i = 0; i < m_keyColumns; ++i) {
    Cell& cell = m_cells[size_t(i)];
    cell.type = sqlite3_column_type(row, i);
    if (cell.type == SQLITE_FLOAT) {
      cell.real = sqlite3_column_double(row, i);
      // An integral real groups with the integer of its value, as SQLite compares them.
      if (std::floor(cell.real) == cell.real && cell.real >= -9223372036854775808.0 &&
          cell.real < 9223372036854775808.0) {
        cell.type = SQLITE_INTEGER;
        cell.integer = std::int64_t(cell.real);
      }
    } else if (cell.type == SQLITE_INTEGER) {
      cell.integer = sqlite3_column_int64(row, i);
    }
    const char type = char(cell.type);
    append(&type, 1);
    if (cell.type == SQLITE_INTEGER) {
      append(&cell.integer, sizeof cell.integer);
    } else if (cell.type == SQLITE_FLOAT) {
      append(&cell.real, sizeof cell.real);
    } else if (cell.type == SQLITE_TEXT || cell.type == SQLITE_BLOB) {
      const void* data = cell.type == SQLITE_TEXT
                             ? static_cast<const void*>(sqlite3_column_text(row, i))
                             : sqlite3_column_blob(row, i);
      const std::int32_t size = sqlite3_column_bytes(row, i);
      append(&size, sizeof size);
      if (size > 0) append(data, size_t(size));
    }
  }
  auto found = m_index.constFind(m_key);
  *isNew = found == m_index.constEnd();
  if (*isNew) {
    Group group;
    group.keys.resize(size_t(m_keyColumns));
    for (int i = 0; i < m_keyColumns; ++i) {
      Cell& cell = group.keys[size_t(i)];
      cell = m_cells[size_t(i)];
      if (cell.type == SQLITE_TEXT)
        cell.bytes = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(row, i)),
                                sqlite3_column_bytes(row, i));
      else if (cell.type == SQLITE_BLOB)
        cell.bytes = QByteArray(static_cast<const char*>(sqlite3_column_blob(row, i)),
                                sqlite3_column_bytes(row, i));
    }
    group.values.assign(size_t(m_valueColumns), 0);
    found = m_index.insert(m_key, qsizetype(m_groups.size()));
    m_groups.push_back(std::move(group));
  }
  const qsizetype index = found.value();
  std::vector<std::int64_t>& values = m_groups[size_t(index)].values;
  for (int column = 0; column < m_valueColumns; ++column) {
    std::int64_t& value = values[size_t(column)];
    if (__builtin_add_overflow(value, sqlite3_column_int64(row, m_keyColumns + column), &value))
      return -1;
  }
  return index;
}

int CryptStoreRowGrouper::compare(const Cell& a, const Cell& b) {
  // SQLite's order of values: null, numbers, text, blobs; text and blobs by their bytes.
  auto rank = [](int type) {
    switch (type) {
      case SQLITE_NULL:
        return 0;
      case SQLITE_INTEGER:
      case SQLITE_FLOAT:
        return 1;
      case SQLITE_TEXT:
        return 2;
      default:
        return 3;
    }
  };
  const int ra = rank(a.type), rb = rank(b.type);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (ra == 0) return 0;
  if (ra == 1) {
    if (a.type == SQLITE_INTEGER && b.type == SQLITE_INTEGER)
      return a.integer < b.integer ? -1 : a.integer > b.integer ? 1 : 0;
    const double x = a.type == SQLITE_INTEGER ? double(a.integer) : a.real;
    const double y = b.type == SQLITE_INTEGER ? double(b.integer) : b.real;
    return x < y ? -1 : x > y ? 1 : 0;
  }
  const qsizetype common = std::min(a.bytes.size(), b.bytes.size());
  const int bytes = common > 0 ? std::memcmp(a.bytes.constData(), b.bytes.constData(), common) : 0;
  if (bytes != 0) return bytes;
  return a.bytes.size() < b.bytes.size() ? -1 : a.bytes.size() > b.bytes.size() ? 1 : 0;
}

QList<qsizetype> CryptStoreRowGrouper::ordered() const {
  QList<qsizetype> order(qsizetype(m_groups.size()));
  for (qsizetype i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [this](qsizetype x, qsizetype y) {
    const Group& a = m_groups[size_t(x)];
    const Group& b = m_groups[size_t(y)];
    for (size_t k = 0; k < a.keys.size(); ++k)
      if (const int c = compare(a.keys[k], b.keys[k]); c != 0) return c < 0;
    return false;
  });
  return order;
}

std::int64_t CryptStoreRowGrouper::value(qsizetype group, int column) const {
  return m_groups[size_t(group)].values[size_t(column)];
}
