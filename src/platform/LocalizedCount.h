#pragma once

#include "Localization.h"

#include <QtCore/QString>

namespace kvp {

// The text of `key` in `table` for `count` things: the table's "<key>_ONE" for a count of 1
// where the table has one (the singular form), otherwise the text of `key` (the plural form,
// also for 0). The caller puts the count in with arg().
inline QString trCount(const char* key, qint64 count, const char* table = "KvCoreLocalizable") {
  const QString name = QString::fromUtf8(key);
  const QString tableName = QString::fromUtf8(table);
  if (count == 1) {
    const QString singular =
        Localization::localizedStringOrEmpty(name + QStringLiteral("_ONE"), tableName);
    if (!singular.isEmpty()) return singular;
  }
  return Localization::localizedString(name, tableName);
}

}  // namespace kvp
