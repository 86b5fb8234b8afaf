/*
 * Judges a TAN by its number of characters alone and words the warning for one that does not fit.
 */
#include "KvHbciTanLengthRule.h"

#include "Localization.h"
#include "LocalizedCount.h"

bool KvHbciTanLengthRule::acceptsTan(const std::optional<QString>& tan,
                                     std::optional<quint64> maxLength) {
  if (!tan) return false;
  // A maximum of 0 counts as none; with 6, seven characters are refused.
  if (maxLength && *maxLength > 0 && quint64(tan->size()) > *maxLength) return false;
  return tan->size() >= kMinimumLength;
}

QString KvHbciTanLengthRule::lengthDescription(qsizetype length, std::optional<quint64> maxLength) {
  // A maximum below the minimum is not mentioned.
  if (maxLength && *maxLength >= quint64(kMinimumLength))
    return kvp::trCount("_HBCI_CHECK_TAN_LENGTH_DESC", length)
        .arg(length)
        .arg(kMinimumLength)
        .arg(*maxLength);
  return kvp::trCount("_HBCI_CHECK_TAN_LENGTH_MIN_DESC", length).arg(length).arg(kMinimumLength);
}
