#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace kvp {

// Localised texts: tables by name ("KvCoreLocalizable", …) in the resources folder
// "localization/<language>/<table>.strings". The format is one entry a line,
//     "KEY" = "text";
// with C escapes (\n, \t, \", \\) inside the quotes; lines starting with "//" or "#" and blank
// lines are ignored. The user's preferred languages are tried first, English last. A key found
// in no table answers `defaultValue`, or the key itself when no default is given.
// Thread-safe: tables are loaded once and then only read.
class Localization {
 public:
  static QString localizedString(const QString& key, const QString& table,
                                 const QString& defaultValue = QString());

  // A key with an explicit empty default answers "" when missing (the month names need this).
  static QString localizedStringOrEmpty(const QString& key, const QString& table);

  // Forgets loaded tables (after tests change the resources folder or language).
  static void reset();
};

// Fills the "%@" placeholders of a localised format with `values` in their order; a value that
// itself holds "%@" stays as it is, and placeholders without a value stay.
QString filledInOrder(QString format, const QStringList& values);

// Shorthand used across the core: the text of `key` in `table`.
inline QString tr(const char* key, const char* table = "KvCoreLocalizable") {
  return Localization::localizedString(QString::fromUtf8(key), QString::fromUtf8(table));
}

}  // namespace kvp
