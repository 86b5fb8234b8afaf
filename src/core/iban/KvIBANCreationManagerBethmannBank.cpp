/*
 * Pads the account number to ten digits and checks it under the caller's bank code, while the IBAN
 * carries one fixed bank code.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

QString KvIBANCreationManager::IBANforBethmannBankBLZAndKTOAndCountryWithError(const QString& blz,
                                                                               const QString& kto,
                                                                               unsigned,
                                                                               KvErrorPtr* error) {
  return KvIBANCreationSteps::methodPath(blz, standardKTOWith10DigitsFromKTO(kto),
                                         QStringLiteral("50120383"), error);
}
