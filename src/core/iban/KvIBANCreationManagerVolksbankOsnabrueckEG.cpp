/*
 * Replaces account 700 by 1000700800, then runs the check-digit method on the result, so the
 * replacement has to pass too.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

QString KvIBANCreationManager::IBANforVolksbankOsnabrueckEGBLZAndKTOAndCountryWithError(
    const QString& blz, const QString& kto, unsigned, KvErrorPtr* error) {
  // Just these two spellings match.
  const QString account = kto == QLatin1StringView("700") || kto == QLatin1StringView("0000000700")
                              ? QStringLiteral("1000700800")
                              : kto;
  return KvIBANCreationSteps::methodPath(blz, account, blz, error);
}
