/*
 * Turns the bank's DTAUS text into display text at the moment of storing, so readers need no
 * conversion.
 */
#include "KvHBCI_ResultObject_HITUB.h"

#include "KvDTAUSConversion.h"

void KvHBCI_ResultObject_HITUB::setVerwendungszweck(const std::optional<QStringList>& lines) {
  if (!lines) return;
  // A present but empty list replaces the stored lines with an empty list.
  QStringList converted;
  for (const QString& line : *lines) converted.append(KvDTAUSConversion::dtausToString(line));
  verwendungszweck_ = converted;
}

void KvHBCI_ResultObject_HITUB::setNameEmpfaenger1(const std::optional<QString>& name) {
  if (name) nameEmpfaenger1_ = KvDTAUSConversion::dtausToString(*name);
}

void KvHBCI_ResultObject_HITUB::setNameEmpfaenger2(const std::optional<QString>& name) {
  if (name) nameEmpfaenger2_ = KvDTAUSConversion::dtausToString(*name);
}
