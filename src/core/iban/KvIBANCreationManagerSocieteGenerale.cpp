#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

QString KvIBANCreationManager::IBANforSocieteGeneraleBLZAndKTOAndCountryWithError(
    const QString& blz, const QString& kto, unsigned, KvErrorPtr* error) {
  const QString ten = standardKTOWith10DigitsFromKTO(kto);
  const qint64 value = KvIBANCreationSteps::valueOfKTO(kto);
  // A ten-digit number with 0 in the fourth place loses it; the first three digits move right.
  const QString number = value >= 1000000000 && ten.at(3) == u'0'
                             ? QStringLiteral("0") + ten.left(3) + ten.mid(4)
                             : ten;
  return KvIBANCreationSteps::methodPath(blz, number, blz, error);
}
