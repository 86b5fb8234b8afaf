/*
 * Presents the wrapped UPD account object through plain strings. Its fields are optional, and an
 * absent one is returned as a null QString, so callers can test with isEmpty() but cannot tell an
 * absent field from an empty one.
 */
#include "KvCUPDAccountDescription.h"

#include "KvHBCIUPDAccountObject.h"

QString KvCUPDAccountDescription::bank_id() const { return account_.bank_id.value_or(QString()); }
QString KvCUPDAccountDescription::accountID() const {
  return account_.accountID.value_or(QString());
}
QString KvCUPDAccountDescription::iban() const { return account_.iban.value_or(QString()); }
QString KvCUPDAccountDescription::account_name() const {
  return account_.account_name.value_or(QString());
}
QString KvCUPDAccountDescription::account_holder_name() const {
  return account_.account_holder_name.value_or(QString());
}
QString KvCUPDAccountDescription::account_holder_name2() const {
  return account_.account_holder_name2.value_or(QString());
}
QString KvCUPDAccountDescription::currency() const { return account_.currency.value_or(QString()); }
QString KvCUPDAccountDescription::country_code() const {
  return account_.country_code.value_or(QString());
}
// Passed through directly, with no optional to unwrap.
QStringList KvCUPDAccountDescription::allowedJobCodes() const { return account_.allowedJobCodes(); }
