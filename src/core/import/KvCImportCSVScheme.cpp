/*
 * Builds the settings dictionary of a bank export from constants; scheme 0 is the one number
 * answered.
 */
#include "KvCImportCSVScheme.h"

#include "KvCImportEncodingObject.h"

#include "KeyedArchivable.h"

QVariantMap KvCImportCSVScheme::dkbBankScheme() {
  // Held as the base pointer type, so the variant carries a kvp::ArchivableObject and not a
  // pointer to the subclass.
  const kvp::ArchivableObject encoding = KvCImportEncodingObject::encodingObjectWithEncoding(4);
  return {
      {QStringLiteral("ColumnSelections"), QVariantList{0, 21, 20, 6, 5, 22, 23, 1}},
      {QStringLiteral("NumberFormat"), 1},
      {QStringLiteral("CharacterEncoding"), QVariant::fromValue(encoding)},
      {QStringLiteral("DateFormat"), 1},
      {QStringLiteral("ImportDataColumnsCount"), 8},
  };
}

std::optional<QVariantMap> KvCImportCSVScheme::importDefinitionsForBankScheme(qint64 scheme) {
  if (scheme == 0) return dkbBankScheme();
  return std::nullopt;
}
