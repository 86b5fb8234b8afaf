/*
 * Replaces the account with value 202 by a fixed number and sends the others through the method
 * path.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

QString KvIBANCreationManager::IBANforSparkasseFreiburgBLZAndKTOAndCountryWithError(
    const QString& blz, const QString& kto, unsigned, KvErrorPtr* error) {
  if (KvIBANCreationSteps::valueOfKTO(kto) == 202)
    return KvIBANCreationSteps::standardIBAN(blz, QStringLiteral("2282022"));
  return KvIBANCreationSteps::methodPath(blz, kto, blz, error);
}
