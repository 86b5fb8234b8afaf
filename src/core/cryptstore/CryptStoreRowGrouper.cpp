/*
 * Groups a statement's rows through a hash table and sums integer values for each group. add()
 * works out the row's values, hashes its key cells, probes m_slots for an equal group, opens one
 * if there is none, and adds the values to its sums. Groups are numbered by first appearance, and
 * that number finds their place in m_hashes, m_keys and m_sums, so these must grow together.
 * ordered() sorts the numbers only, and value() reads a sum by number. Text of the current row is
 * borrowed from the statement, so add() must finish before the statement is stepped again.
 */
#include "CryptStoreRowGrouper.h"

#include "CryptStoreStatement.h"

#include <QtCore/QHashFunctions>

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
  // Only the field that isInteger selects is filled; a null fills neither and is neither below nor
  // above zero.
  bool isNull = true;
  bool isInteger = false;
  std::int64_t integer = 0;
  double real = 0;

  bool below() const { return !isNull && (isInteger ? integer < 0 : real < 0); }
  bool above() const { return !isNull && (isInteger ? integer > 0 : real > 0); }
  // number * 100 as a double, as ROUND and a mixed subtraction read it; an integer product
  // that leaves the 64-bit integers is computed as a double, as SQLite does.
  double hundredfold() const {
    // For example, 10^17 * 100 passes the 64-bit limit of about 9.22 * 10^18, so it takes the
    // double path below.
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
      m_row(size_t(keyColumns)),
      m_rowBytes(size_t(keyColumns), nullptr) {}

// Fills m_rowValues and touches no group, so a false return leaves the table as it was.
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
    // Only sources read by the loop above can be used; an index outside them refuses the row.
    if (value.source < 0 || value.source >= m_sourceColumns || value.source >= kMostSources)
      return false;
    const Number& number = sources[value.source];
    // Zero is neither below nor above, so it counts only under Sign::Any; a null never counts.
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
          // An amount of 0.125 gives 12.5 and so 13 cents, and -0.125 gives -13.
          result = std::int64_t(sqliteRound(number.hundredfold()));
          break;
        case Value::Kind::BeyondCents: {
          const double hundredfold = number.hundredfold();
          // For 0.125 the distance from 12.5 to 13 is 0.5, so the row counts; the tolerance
          // absorbs the tiny error of a product that is whole cents in decimal.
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

// Compares the current row's cells with a group's stored ones. Two nulls are equal here, as GROUP
// BY puts nulls in one group.
bool CryptStoreRowGrouper::rowEquals(qsizetype group) const {
  const Cell* keys = m_keys.data() + size_t(group) * size_t(m_keyColumns);
  // Types, numbers and sizes first: rows of one hash mostly differ there, if at all.
  for (int i = 0; i < m_keyColumns; ++i) {
    const Cell& cell = m_row[size_t(i)];
    const Cell& key = keys[i];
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
        if (cell.size != key.size) return false;
        break;
      default:
        break;
    }
  }
  for (int i = 0; i < m_keyColumns; ++i) {
    const Cell& cell = m_row[size_t(i)];
    // The size test also keeps memcmp away from the null pointer SQLite returns for an empty blob.
    if ((cell.type == SQLITE_TEXT || cell.type == SQLITE_BLOB) && cell.size > 0 &&
        std::memcmp(m_rowBytes[size_t(i)], bytesOf(keys[i]), size_t(cell.size)) != 0)
      return false;
  }
  return true;
}

// The capacity stays a power of two, so that hash & mask is a valid slot. A slot depends on the
// capacity, so every group is placed again from its stored hash; no keys are compared, because the
// groups are already distinct.
void CryptStoreRowGrouper::grow() {
  const size_t capacity = m_slots.empty() ? 64 : m_slots.size() * 2;
  m_slots.assign(capacity, -1);
  const size_t mask = capacity - 1;
  for (size_t group = 0; group < m_groupCount; ++group) {
    size_t at = m_hashes[group] & mask;
    while (m_slots[at] >= 0) at = (at + 1) & mask;
    m_slots[at] = qsizetype(group);
  }
}

qsizetype CryptStoreRowGrouper::add(const CryptStoreStatement& statement, bool* isNew) {
  sqlite3_stmt* row = statement.handle();
  *isNew = false;
  // Tested before the keys are read, so a refused row opens no group.
  if (!readRowValues(row)) return kNotNumeric;
  size_t hash = 0;
  for (int i = 0; i < m_keyColumns; ++i) {
    Cell& cell = m_row[size_t(i)];
    cell.type = sqlite3_column_type(row, i);
    // The cell is reused from row to row; a null must not keep the number or size of the row
    // before.
    cell.integer = 0;
    cell.size = 0;
    if (cell.type == SQLITE_FLOAT) {
      cell.real = sqlite3_column_double(row, i);
      // An integral real groups with the integer of its value, as SQLite compares them.
      if (std::floor(cell.real) == cell.real && cell.real >= -9223372036854775808.0 &&
          cell.real < 9223372036854775808.0) {
        // Retyped before hashing: 2.0 and 2 must give the same hash, or they would not meet in the
        // table.
        cell.type = SQLITE_INTEGER;
        cell.integer = std::int64_t(cell.real);
      }
    } else if (cell.type == SQLITE_INTEGER) {
      cell.integer = sqlite3_column_int64(row, i);
    } else if (cell.type == SQLITE_TEXT || cell.type == SQLITE_BLOB) {
      // The pointer is fetched before the size, since reading text may convert it to UTF-8 and the
      // size must be that of the converted bytes.
      m_rowBytes[size_t(i)] = cell.type == SQLITE_TEXT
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
      part = qHashBits(m_rowBytes[size_t(i)], size_t(cell.size), size_t(cell.type));
    // Multiplying between the parts makes the column order matter, so (1, 2) and (2, 1) normally
    // hash apart.
    hash = hash * 1000003u ^ part;
  }
  // Spread the bits that pick a slot: the parts' mix leaves the low bits of near keys close.
  hash ^= hash >> 29;
  hash *= 0xbf58476d1ce4e5b9ull;
  hash ^= hash >> 32;
  // Keeps the table at most half full, so a probe always reaches an empty slot. With 64 slots and
  // 32 groups, 33 * 2 = 66 is over 64 and the table doubles. It must come before the probe,
  // because growing moves the slots.
  if ((m_groupCount + 1) * 2 > m_slots.size()) grow();
  const size_t mask = m_slots.size() - 1;
  size_t at = hash & mask;
  qsizetype index = -1;
  for (; m_slots[at] >= 0; at = (at + 1) & mask) {
    const qsizetype group = m_slots[at];
    // The stored hash is a cheap first test; equal hashes alone do not prove equal keys.
    if (m_hashes[size_t(group)] == hash && rowEquals(group)) {
      index = group;
      break;
    }
  }
  *isNew = index < 0;
  if (*isNew) {
    index = qsizetype(m_groupCount++);
    // The probe ended on this empty slot, so later rows with these keys reach it by the same path.
    m_slots[at] = index;
    m_hashes.push_back(hash);
    for (int i = 0; i < m_keyColumns; ++i) {
      Cell key = m_row[size_t(i)];
      if (key.type == SQLITE_TEXT || key.type == SQLITE_BLOB) {
        key.offset = std::int64_t(m_bytes.size());
        // The row's bytes are copied because the statement reuses its memory. The cell keeps an
        // offset rather than a pointer, since m_bytes may move as it grows.
        m_bytes.insert(m_bytes.end(), m_rowBytes[size_t(i)], m_rowBytes[size_t(i)] + key.size);
      }
      m_keys.push_back(key);
    }
    m_sums.resize(m_sums.size() + m_values.size(), 0);
  }
  // Taken after the resize above, which may have moved the sums.
  std::int64_t* sums = m_sums.data() + size_t(index) * m_values.size();
  for (size_t i = 0; i < m_values.size(); ++i)
    if (__builtin_add_overflow(sums[i], m_rowValues[i], &sums[i])) return kOverflow;
  return index;
}

int CryptStoreRowGrouper::compare(const Cell& a, const Cell& b) const {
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
    // Integers are compared as integers, since as doubles neighbours beyond 2^53 could look equal.
    if (a.type == SQLITE_INTEGER && b.type == SQLITE_INTEGER)
      return a.integer < b.integer ? -1 : a.integer > b.integer ? 1 : 0;
    const double x = a.type == SQLITE_INTEGER ? double(a.integer) : a.real;
    const double y = b.type == SQLITE_INTEGER ? double(b.integer) : b.real;
    return x < y ? -1 : x > y ? 1 : 0;
  }
  // The shared length decides first, then the shorter cell comes first: "ab" sorts before "abc".
  const int common = std::min(a.size, b.size);
  const int bytes = common > 0 ? std::memcmp(bytesOf(a), bytesOf(b), size_t(common)) : 0;
  if (bytes != 0) return bytes;
  return a.size < b.size ? -1 : a.size > b.size ? 1 : 0;
}

QList<qsizetype> CryptStoreRowGrouper::ordered() const {
  QList<qsizetype> order(static_cast<qsizetype>(m_groupCount));
  for (qsizetype i = 0; i < order.size(); ++i) order[i] = i;
  const size_t columns = size_t(m_keyColumns);
  // The first key column that differs decides the order, as in a GROUP BY over several columns.
  std::sort(order.begin(), order.end(), [this, columns](qsizetype x, qsizetype y) {
    const Cell* a = m_keys.data() + size_t(x) * columns;
    const Cell* b = m_keys.data() + size_t(y) * columns;
    for (size_t k = 0; k < columns; ++k)
      if (const int c = compare(a[k], b[k]); c != 0) return c < 0;
    return false;
  });
  return order;
}

// Nothing is checked here: `group` must be an index add() returned and `column` a position in the
// list of values given to the constructor.
std::int64_t CryptStoreRowGrouper::value(qsizetype group, int column) const {
  return m_sums[size_t(group) * m_values.size() + size_t(column)];
}
