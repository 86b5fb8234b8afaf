/*
 * Fills text fields of a result object, passing each given string through KvDTAUSDisplayConversion
 * before it is stored.
 */
#include "KvHBCI_ResultObject_HITUB.h"

#include "KvDTAUSDisplayConversion.h"

void KvHBCI_ResultObject_HITUB::setVerwendungszweck(const std::optional<QStringList>& lines) {
  // No list leaves the stored lines as they are, while an empty list replaces them with none.
  if (!lines) return;
  QStringList converted;
  for (const QString& line : *lines) converted.append(KvDTAUSDisplayConversion::dtausToString(line));
  verwendungszweck_ = converted;
}

void KvHBCI_ResultObject_HITUB::setNameEmpfaenger1(const std::optional<QString>& name) {
  if (name) nameEmpfaenger1_ = KvDTAUSDisplayConversion::dtausToString(*name);
}

void KvHBCI_ResultObject_HITUB::setNameEmpfaenger2(const std::optional<QString>& name) {
  if (name) nameEmpfaenger2_ = KvDTAUSDisplayConversion::dtausToString(*name);
}
