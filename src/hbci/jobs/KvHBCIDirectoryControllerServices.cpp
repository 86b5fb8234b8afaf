/*
 * Answers a bank's name from the directory's main-office record, and gives none when the
 * directory, the bank code, the country or the record is missing or the recorded name is empty.
 */
#include "KvHBCIDirectoryControllerServices.h"

#include "KvBankInfoBank.h"
#include "KvBankInfoManager.h"

#include <utility>

KvHBCIDirectoryControllerServices::KvHBCIDirectoryControllerServices(
    std::shared_ptr<KvBankInfoManager> directory)
    : directory_(std::move(directory)) {}

std::optional<QString> KvHBCIDirectoryControllerServices::getMainNameForBankIDAndCountry(
    const std::optional<QString>& bankID, std::optional<qint64> country) const {
  if (!directory_ || !bankID || !country) return std::nullopt;
  const auto bank = directory_->mainBankForBankIDCountry(*bankID, country);
  if (!bank || bank->name().isEmpty()) return std::nullopt;
  return bank->name();
}
