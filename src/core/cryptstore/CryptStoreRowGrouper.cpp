#include "CryptStoreRowGrouper.h"

#include "CryptStoreStatement.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// 2^52: below it a double's halves are exact, and every SQLite rounds alike.
constexpr double kWholeDoubles = 4503599627370496.0;

// SQLite's ROUND(r) (no digits) for |r| < 2^52: half away from zero.
double sqliteRound(double r) { return double(std::int64_t(r + (r < 0 ? -0.5 : 0.5))); }

// A numeric cell as SQLite's arithmetic takes it.
struct Number {
  bool isNull = true;
  bool isInteger = false;
  std::int64_t integer = 0;
  double real = 0;

  bool below() const { return !isNull && (isInteger ? integer < 0 : real < 0); }
  bool above() const { return !isNull && (isInteger ? integer > 0 : real > 0); }
  // number * 100 as a double, as ROUND and a mixed subtraction read it; an integer product
  // that leaves the 64-bit integers is computed as a double, as SQLite does.
  double hundredfold() const {
    std::int64_t product = 0;
    if (isInteger && !__builtin_mul_overflow(integer, std::int64_t(100), &product))
      return double(product);
    return (isInteger ? double(integer) : real) * 100.0;
  }
};

}  // namespace

CryptStoreRowGrouper::CryptStoreRowGrouper(int keyColumns, int sourceColumns,
                                           std::vector<Value> values)
    : m_keyColumns(keyColumns),
      m_sourceColumns(sourceColumns),
      m_values(std::move(values)),
      m_rowValues(m_values.size()),
      m_row(size_t(keyColumns)) {}

bool CryptStoreRowGrouper::readRowValues(sqlite3_stmt* row) {
  // The sources are few (one amount): read each into a small array once.
  constexpr int kMostSources = 8;
  Number sources[kMostSources];
  for (int i = 0; i < m_sourceColumns && i < kMostSources; ++i) {
    Number& number = sources[i];
    const int column = m_keyColumns + i;
    switch (sqlite3_column_type(row, column)) {
      case SQLITE_NULL:
        break;
      case SQLITE_INTEGER:
        number.isNull = false;
        number.isInteger = true;
        number.integer = sqlite3_column_int64(row, column);
        break;
      case SQLITE_FLOAT:
        number.isNull = false;
        number.real = sqlite3_column_double(row, column);
        break;
      default:
        return false;  // text or bytes: SQLite's comparisons and arithmetic on them differ
    }
    // Beyond 2^52 cents SQLite's ROUND differs between its versions (some print and read the
    // number back): such amounts are left to SQLite.
    if (!number.isNull && !(std::fabs(number.hundredfold()) < kWholeDoubles)) return false;
  }
  for (size_t i = 0; i < m_values.size(); ++i) {
    const Value& value = m_values[i];
    if (value.kind == Value::Kind::One) {
      m_rowValues[i] = 1;
      continue;
    }
    if (value.source < 0 || value.source >= m_sourceColumns || value.source >= kMostSources)
      return false;
    const Number& number = sources[value.source];
    const bool counts = value.sign == Value::Sign::Any         ? !number.isNull
                        : value.sign == Value::Sign::BelowZero ? number.below()
                                                               : number.above();
    std::int64_t result = 0;
    if (counts) {
      switch (value.kind) {
        case Value::Kind::Count:
          result = 1;
          break;
        case Value::Kind::Cents:
          result = std::int64_t(sqliteRound(number.hundredfold()));
          break;
        case Value::Kind::BeyondCents: {
          const double hundredfold = number.hundredfold();
          result = std::fabs(hundredfold - sqliteRound(hundredfold)) > 1e-7 ? 1 : 0;
          break;
        }
        case Value::Kind::One:
          break;
      }
    }
    m_rowValues[i] = result;
  }
  return true;
}

bool CryptStoreRowGrouper::rowEquals(const Group& group) const {
  for (size_t i = 0; i < m_row.size(); ++i) {
    const RowCell& cell = m_row[i];
    const Cell& key = group.keys[i];
    if (cell.type != key.type) return false;
    switch (cell.type) {
      case SQLITE_INTEGER:
        if (cell.integer != key.integer) return false;
        break;
      case SQLITE_FLOAT:
        if (cell.real != key.real) return false;
        break;
      case SQLITE_TEXT:
      case SQLITE_BLOB:
        if (cell.size != key.bytes.size() ||
            (cell.size > 0 && std::memcmp(cell.data, key.bytes.constData(), size_t(cell.size))))
          return false;
        break;
      default:
        break;
    }
  }
  return true;
}

qsizetype CryptStoreRowGrouper::add(const CryptStoreStatement& statement, bool* isNew) {
  sqlite3_stmt* row = statement.handle();
  *isNew = false;
  if (!readRowValues(row)) return kNotNumeric;
  size_t hash = 0;
  for (int i = 0; i < m_keyColumns; ++i) {
    RowCell& cell = m_row[size_t(i)];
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
    } else if (cell.type == SQLITE_TEXT || cell.type == SQLITE_BLOB) {
      cell.data = cell.type == SQLITE_TEXT
                      ? reinterpret_cast<const char*>(sqlite3_column_text(row, i))
                      : static_cast<const char*>(sqlite3_column_blob(row, i));
      cell.size = sqlite3_column_bytes(row, i);
    }
    size_t part = size_t(cell.type);
    if (cell.type == SQLITE_INTEGER)
      part = qHash(cell.integer);
    else if (cell.type == SQLITE_FLOAT)
      part = qHash(cell.real);
    else if (cell.type == SQLITE_TEXT || cell.type == SQLITE_BLOB)
      part = qHashBits(cell.data, size_t(cell.size), size_t(cell.type));
    hash = hash * 1000003u ^ part;
  }
  qsizetype index = -1;
  const auto first = m_firstOfHash.constFind(hash);
  for (qsizetype at = first == m_firstOfHash.constEnd() ? -1 : first.value(); at >= 0;
       at = m_groups[size_t(at)].next)
    if (rowEquals(m_groups[size_t(at)])) {
      index = at;
      break;
    }
  *isNew = index < 0;
  if (*isNew) {
    index = qsizetype(m_groups.size());
    Group group;
    group.keys.resize(size_t(m_keyColumns));
    for (size_t i = 0; i < m_row.size(); ++i) {
      const RowCell& cell = m_row[i];
      Cell& key = group.keys[i];
      key.type = cell.type;
      key.integer = cell.integer;
      key.real = cell.real;
      if (cell.type == SQLITE_TEXT || cell.type == SQLITE_BLOB)
        key.bytes = QByteArray(cell.data, cell.size);
    }
    group.values.assign(m_values.size(), 0);
    // Chained in front: the hash's first group changes, the older ones stay reachable.
    group.next = first == m_firstOfHash.constEnd() ? -1 : first.value();
    m_firstOfHash.insert(hash, index);
    m_groups.push_back(std::move(group));
  }
  std::vector<std::int64_t>& values = m_groups[size_t(index)].values;
  for (size_t i = 0; i < values.size(); ++i)
    if (__builtin_add_overflow(values[i], m_rowValues[i], &values[i])) return kOverflow;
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
