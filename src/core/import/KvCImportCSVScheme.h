#pragma once

#include <QtCore/QVariantMap>

#include <optional>

// The predefined column layouts of bank exports, as settings dictionaries ("ColumnSelections",
// "NumberFormat", "CharacterEncoding", "DateFormat", "ImportDataColumnsCount").
class KvCImportCSVScheme {
 public:
  // A new settings dictionary of the scheme; none for an unknown number. Scheme 0: the bank
  // export of eight columns (booking and value date, kind, partner, title, IBAN, BIC, amount),
  // German numbers and dates, UTF-8.
  static std::optional<QVariantMap> importDefinitionsForBankScheme(qint64 scheme);
  static QVariantMap dkbBankScheme();
};
