/*
 * Rewrites one account prefix, then checks under the caller's bank code and builds the IBAN with a
 * fixed one.
 */
#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

QString KvIBANCreationManager::IBANforSparkasseSchopfheimZellBLZAndKTOAndCountryWithError(
    const QString& blz, const QString& kto, unsigned, KvErrorPtr* error) {
  const QString ten = standardKTOWith10DigitsFromKTO(kto);
  // Only the first four of ten digits change: 1116123456 becomes 3047123456.
  const QString number =
      ten.startsWith(QLatin1StringView("1116")) ? QStringLiteral("3047") + ten.mid(4) : ten;
  return KvIBANCreationSteps::methodPathWithRuleTest(blz, number, QStringLiteral("68351557"),
                                                     error);
}
