#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

QString KvIBANCreationManager::IBANforBausparkasseSchwaebischHallAGBLZAndKTOAndCountryWithError(
    const QString& blz, const QString& kto, unsigned, KvErrorPtr* error) {
  // Every account of this bank code is paid into one collecting account.
  if (blz == QLatin1StringView("62220000"))
    return KvIBANCreationSteps::standardIBAN(QStringLiteral("50060400"),
                                             QStringLiteral("0000011404"));
  return KvIBANCreationSteps::methodPath(blz, kto, blz, error);
}
