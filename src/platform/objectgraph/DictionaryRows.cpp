/*
 * Keeps a table of values in one flat list, row after row, with the keys stored once. Rows are
 * added by growing the list and filling the slots that appendRow points to, and reads and writes
 * compute their place from row and column. Dictionaries are converted to and from this form at the
 * edges.
 */
#include "DictionaryRows.h"

namespace kvp {

DictionaryRows DictionaryRows::fromDictionaries(const QStringList& keys,
                                                const QList<QVariantMap>& dictionaries) {
  DictionaryRows rows(keys);
  rows.reserve(dictionaries.size());
  for (const QVariantMap& dictionary : dictionaries) {
    // The pointer holds only until the list next grows, so it is fetched afresh for each row.
    QVariant* values = rows.appendRow();
    for (qsizetype i = 0; i < keys.size(); ++i) {
      const auto found = dictionary.constFind(keys[i]);
      if (found != dictionary.constEnd()) values[i] = found.value();
    }
  }
  return rows;
}

const QVariant& DictionaryRows::value(qsizetype row, qsizetype column) const {
  // Static because the function returns a reference, which must outlive the call.
  static const QVariant none;
  if (column < 0 || column >= m_keys.size() || row < 0 || row >= size()) return none;
  // With 3 keys, row 2 and column 1 are at index 2 * 3 + 1 = 7.
  return m_values[row * m_keys.size() + column];
}

void DictionaryRows::setValue(qsizetype row, qsizetype column, const QVariant& value) {
  if (column < 0 || column >= m_keys.size() || row < 0 || row >= size()) return;
  m_values[row * m_keys.size() + column] = value;
}

QVariant* DictionaryRows::appendRow() {
  m_values.resize(m_values.size() + m_keys.size());
  return m_values.data() + m_values.size() - m_keys.size();
}

void DictionaryRows::append(const DictionaryRows& other) {
  if (other.isEmpty()) return;
  if (other.m_keys == m_keys) {
    m_values += other.m_values;
    return;
  }
  QList<qsizetype> columns;
  // A key that `other` lacks gets column -1, for which value() below gives an invalid QVariant.
  for (const QString& key : m_keys) columns << other.column(key);
  for (qsizetype row = 0; row < other.size(); ++row) {
    QVariant* values = appendRow();
    for (qsizetype i = 0; i < columns.size(); ++i) values[i] = other.value(row, columns[i]);
  }
}

void DictionaryRows::append(DictionaryRows&& other) {
  if (m_values.isEmpty() && other.m_keys == m_keys) {
    m_values = std::move(other.m_values);
    // A moved-from list has no specified content; clearing it leaves `other` with its keys and
    // zero rows.
    other.m_values.clear();
    return;
  }
  // The cast selects the copying overload, so this one does not call itself.
  append(static_cast<const DictionaryRows&>(other));
}

QVariantMap DictionaryRows::dictionary(qsizetype row) const {
  QVariantMap dictionary;
  for (qsizetype i = 0; i < m_keys.size(); ++i) {
    const QVariant& found = value(row, i);
    if (found.isValid()) dictionary.insert(m_keys[i], found);
  }
  return dictionary;
}

QList<QVariantMap> DictionaryRows::dictionaries() const {
  QList<QVariantMap> all;
  all.reserve(size());
  for (qsizetype row = 0; row < size(); ++row) all.append(dictionary(row));
  return all;
}

}  // namespace kvp
