#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>

#include <cstdint>
#include <vector>

class CryptStoreStatement;

// The rows of a statement grouped in memory by their first key columns, the groups answered in
// the order SQLite's GROUP BY gives them, with the same groups: keys equal as SQLite compares
// them (an integral real equals the integer, text and blobs byte for byte) share one group.
// SQLite sorts every row for GROUP BY; with thousands of rows and several keys (text among them)
// that sort costs more than reading the rows, while hashing them costs little and only the
// groups are sorted.
// Each value column after the keys is summed per group as integers (a null adds 0; a count is
// the sum of a value that is 1 for each row counted and 0 for the others).
class CryptStoreRowGrouper {
 public:
  CryptStoreRowGrouper(int keyColumns, int valueColumns);

  // Adds the statement's current row to its group; the group's index, with `isNew` set when the
  // row opened it. -1 when a sum leaves the 64-bit integers (SQLite fails the statement then).
  qsizetype add(const CryptStoreStatement& statement, bool* isNew);
  qsizetype size() const { return qsizetype(m_groups.size()); }
  // The groups' indexes in the order of their keys, as SQLite orders them.
  QList<qsizetype> ordered() const;
  // The sum of value column `column` (0 for the first after the keys) of `group`.
  std::int64_t value(qsizetype group, int column) const;

 private:
  struct Cell {
    int type = 0;  // SQLITE_NULL, SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT or SQLITE_BLOB
    std::int64_t integer = 0;
    double real = 0;
    QByteArray bytes;
  };
  // A key cell of the current row; text and blobs point into the statement's row.
  struct RowCell {
    int type = 0;
    std::int64_t integer = 0;
    double real = 0;
    const char* data = nullptr;
    int size = 0;
  };
  struct Group {
    std::vector<Cell> keys;
    std::vector<std::int64_t> values;
    qsizetype next = -1;  // the next group whose keys hash alike
  };
  static int compare(const Cell& a, const Cell& b);
  bool rowEquals(const Group& group) const;

  int m_keyColumns;
  int m_valueColumns;
  std::vector<Group> m_groups;
  QHash<size_t, qsizetype> m_firstOfHash;
  std::vector<RowCell> m_row;  // reused for every row
};
