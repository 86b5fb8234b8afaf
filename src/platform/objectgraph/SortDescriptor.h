#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

namespace kvp {

// Orders fetch results by the value at a key path (one or two steps through to-one
// relationships). Values compare as the store's SQL does: nil first, then numbers (and
// booleans and dates by their numeric value), then text by code point (UTF-8 byte order),
// then binary data; objects by their object ID.
class SortDescriptor {
 public:
  SortDescriptor() = default;
  SortDescriptor(QString key, bool ascending = true)
      : m_key(std::move(key)), m_ascending(ascending) {}

  const QString& key() const { return m_key; }
  QStringList keyPathComponents() const { return m_key.split(QLatin1Char('.')); }
  bool ascending() const { return m_ascending; }

  // Three-way comparison of two values in the order above (ascending).
  static int compareValues(const QVariant& a, const QVariant& b);

 private:
  QString m_key;
  bool m_ascending = true;
};

}  // namespace kvp
