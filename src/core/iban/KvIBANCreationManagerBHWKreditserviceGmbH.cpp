/*
 * Handles accounts under one fixed bank code, whatever code the caller gives.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

QString KvIBANCreationManager::IBANforBHWKreditserviceGmbHBLZAndKTOAndCountryWithError(
    const QString&, const QString& kto, unsigned, KvErrorPtr* error) {
  // Passed in both bank code places, so the incoming code has no influence.
  const QString bankCode = QStringLiteral("25410200");
  return KvIBANCreationSteps::methodPath(bankCode, kto, bankCode, error);
}
