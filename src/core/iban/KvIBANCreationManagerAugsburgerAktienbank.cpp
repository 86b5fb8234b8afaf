#include "KvIBANCreationManager.h"

#include "KvIBANCreationSteps.h"

QString KvIBANCreationManager::IBANforAugsburgerAktienbankBLZAndKTOAndCountryWithError(
    const QString& blz, const QString& kto, unsigned, KvErrorPtr* error) {
  // Positions are those of the number as entered; a shorter number has no such position.
  const auto at = [&kto](qsizetype i) { return i < kto.size() ? kto.at(i) : QChar(); };
  if (at(7) == u'6' || (at(7) == u'8' && at(8) == u'6')) return KvIBANCreationSteps::refusal(error);
  return KvIBANCreationSteps::methodPathWithRuleTest(blz, kto, blz, error);
}
