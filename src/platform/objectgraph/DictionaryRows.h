#pragma once

#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

namespace kvp {

// The rows of a dictionary fetch by column: the keys once, then each row's values in the keys'
// order, an invalid value where the row's dictionary has no entry. A reader looks its keys' columns
// up once and reads every row by index: no dictionary per row, no look-up by name per value.
class DictionaryRows {
 public:
  DictionaryRows() = default;
  explicit DictionaryRows(QStringList keys) : m_keys(std::move(keys)) {}
  // The rows of `dictionaries` under `keys` (their other entries left out).
  static DictionaryRows fromDictionaries(const QStringList& keys,
                                         const QList<QVariantMap>& dictionaries);

  const QStringList& keys() const { return m_keys; }
  qsizetype columnCount() const { return m_keys.size(); }
  qsizetype size() const { return m_keys.isEmpty() ? 0 : m_values.size() / m_keys.size(); }
  bool isEmpty() const { return size() == 0; }
  // The column of `key`, or -1.
  qsizetype column(const QString& key) const { return m_keys.indexOf(key); }

  // The value of `row` in `column`; invalid for a column of -1 (a key not among the rows').
  const QVariant& value(qsizetype row, qsizetype column) const;
  void setValue(qsizetype row, qsizetype column, const QVariant& value);
  // A new row of invalid values; its first value, columnCount() of them in a row.
  QVariant* appendRow();
  void reserve(qsizetype rows) { m_values.reserve(rows * m_keys.size()); }
  // The rows of `other`, whose keys may be in another order (keys it lacks stay invalid).
  void append(const DictionaryRows& other);
  // The same, taking over `other`'s values when this holds none yet under the same keys (a
  // store's answer handed on without copying every value).
  void append(DictionaryRows&& other);

  // The dictionary of `row`: its valid values under their keys.
  QVariantMap dictionary(qsizetype row) const;
  QList<QVariantMap> dictionaries() const;

 private:
  QStringList m_keys;
  QList<QVariant> m_values;
};

}  // namespace kvp
