#pragma once

#include <QtCore/QList>

#include <cstdint>
#include <vector>

class CryptStoreStatement;
struct sqlite3_stmt;

// The rows of a statement grouped in memory by their first key columns, the groups answered in
// the order SQLite's GROUP BY gives them, with the same groups: keys equal as SQLite compares
// them (an integral real equals the integer, text and blobs byte for byte) share one group.
// SQLite sorts every row for GROUP BY; with thousands of rows and several keys (text among them)
// that sort costs more than reading the rows, while hashing them costs little and only the
// groups are sorted.
// Each value is summed per group as integers. A value is worked out from a source column after
// the keys, each source read once per row however many values use it: SQLite would evaluate a
// CASE expression per value and row (the same amount rounded again for every sign and sum).
class CryptStoreRowGrouper {
 public:
  struct Value {
    enum class Kind {
      One,          // 1 for every row: a count of all rows
      Count,        // 1 when the source has the sign, else 0: COUNT(CASE WHEN sign THEN 1 END)
      Cents,        // CAST(ROUND(source * 100) AS INTEGER) when it has the sign; a null adds 0
      BeyondCents,  // 1 when the source has the sign and is not whole cents (beyond 1e-7)
    };
    enum class Sign { Any, BelowZero, AboveZero };
    Kind kind = Kind::One;
    int source = 0;  // the source column, 0 for the first after the keys
    Sign sign = Sign::Any;
  };
  // add()'s answers besides a group's index.
  static constexpr qsizetype kOverflow = -1;  // a sum left the 64-bit integers (SQLite fails)
  // A source is text or bytes, or beyond 2^52 cents: leave the sums to SQLite.
  static constexpr qsizetype kNotNumeric = -2;

  CryptStoreRowGrouper(int keyColumns, int sourceColumns, std::vector<Value> values);

  // Adds the statement's current row to its group; the group's index, with `isNew` set when the
  // row opened it, or kOverflow or kNotNumeric (the row added to nothing then).
  qsizetype add(const CryptStoreStatement& statement, bool* isNew);
  qsizetype size() const { return qsizetype(m_groupCount); }
  // The groups' indexes in the order of their keys, as SQLite orders them.
  QList<qsizetype> ordered() const;
  // The sum of value column `column` (0 for the first after the keys) of `group`.
  std::int64_t value(qsizetype group, int column) const;

 private:
  // A key cell, of a group or of the current row. Cells sit in one flat block per grouper
  // (m_keyColumns per group), their text and blobs in one byte block: a group costs no
  // allocation of its own, and comparing a row with a group reads neighbouring memory.
  struct Cell {
    int type = 0;  // SQLITE_NULL, SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT or SQLITE_BLOB
    int size = 0;  // text and blobs: their bytes
    union {
      std::int64_t integer = 0;
      double real;
      std::int64_t offset;  // a group's text and blobs: where their bytes start in m_bytes
    };
  };
  const char* bytesOf(const Cell& cell) const { return m_bytes.data() + cell.offset; }
  int compare(const Cell& a, const Cell& b) const;
  bool rowEquals(qsizetype group) const;
  void grow();

  bool readRowValues(sqlite3_stmt* row);

  int m_keyColumns;
  int m_sourceColumns;
  std::vector<Value> m_values;
  std::vector<std::int64_t> m_rowValues;  // the current row's, reused
  std::vector<Cell> m_keys;               // m_keyColumns per group
  std::vector<char> m_bytes;              // the groups' text and blobs
  std::vector<std::int64_t> m_sums;       // m_values.size() per group
  std::vector<size_t> m_hashes;           // per group, its keys' hash
  std::vector<qsizetype> m_slots;         // open addressing: group indexes, -1 for none
  size_t m_groupCount = 0;
  std::vector<Cell> m_row;              // reused for every row; text points into the row
  std::vector<const char*> m_rowBytes;  // the current row's text and blobs
};
