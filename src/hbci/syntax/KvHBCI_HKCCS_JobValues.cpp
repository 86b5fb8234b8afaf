/*
 * Checks a single transfer before it is sent. Missing or refused parameters end the check at once;
 * after that each field is tested and its errors gathered in one collector, so that the caller
 * gets them together through handOn. Subclasses that do not override validValues run the same
 * check.
 */
#include "KvHBCI_HKCCS_JobValues.h"

#include "KavaroHBCIController.h"
#include "KvHBCIError.h"
#include "KvHBCIHelper.h"
#include "NumberFormatter.h"

bool KvHBCI_HKCCS_JobValues::validValues(KvHBCIErrorPtr* errorSlot) const {
  if (!validParameters(errorSlot)) return false;
  const KvHBCIErrorPtr collector = makeCollector();
  const QString name = localized("_HBCI_NAME_OF_PAYEE");
  const QString amountField = localized("_AMOUNT");
  const QString purpose = localized("_REASON_FOR_TRANSFER");

  isNullOrEmpty(creditorName, name, *collector);
  isNullOrEmpty(creditorAccIBAN, localized("_IBAN"), *collector);
  isNullOrEmpty(creditorAgentBIC, localized("_BIC"), *collector);
  isNullOrEmpty(amount, amountField, *collector);

  const KvHBCIHelper& helper = KvHBCIHelper::helper();
  // An empty amount has already been reported above, so it is not tested a second time.
  if (amount && !amount->isEmpty()) {
    const std::optional<kvp::Decimal> number =
        helper.sepaAmountNumberFormatter().numberFromString(*amount);
    // The bound is 1 x 10^-2: "0.01" passes, "0.00" and negative amounts are refused.
    if (number && !number->isNaN() && *number < kvp::Decimal(1ULL, -2, false))
      collector->addSubError(KvHBCIError::errorWithTitleDescription(
          QStringLiteral("%1 %2").arg(amountField, localized("_VALUE_HAS_INVALID_VALUE")),
          QString()));
  }

  isNullOrEmpty(currency, localized("_CURRENCY"), *collector);

  // Exactly 140 passes, 141 is refused; an absent purpose is allowed.
  if (remittanceInformation && remittanceInformation->size() > 140)
    collector->addSubError(KvHBCIError::errorWithTitleDescription(
        QStringLiteral("%1 %2").arg(purpose, invalidLengthErrorMsg()), QString()));

  // Asked for without a BIC, so creditorAgentBIC has no influence on the set.
  const QString characters = KavaroHBCIController::sepaCharacterSetForBankWithBIC(std::nullopt);
  if (!helper.stringContainsOnlyCharactersFromSet(creditorName, characters))
    collector->addSubError(KvHBCIError::errorWithTitleDescription(
        QStringLiteral("%1 %2").arg(name, invalidCharactersErrorMsg()), QString()));
  if (!helper.stringContainsOnlyCharactersFromSet(remittanceInformation, characters))
    collector->addSubError(KvHBCIError::errorWithTitleDescription(
        QStringLiteral("%1 %2").arg(purpose, invalidCharactersErrorMsg()), QString()));
  return handOn(collector, errorSlot);
}
