/*
 * Answers the model's questions about IBANs, BICs and countries by handing each one to a static
 * checker or to the country registry. Both country lookups pass through one helper that copies a
 * registry entry's name and HBCI code into the interface's own type. The only state is the
 * comparison function stored by the constructor.
 */
#include "KvIBANBankDetailServices.h"

#include "KvBICChecker.h"
#include "KvCCountry.h"
#include "KvCCountryManager.h"
#include "KvIBANChecker.h"

namespace {

std::optional<KvCDBankDetailServices::Country> described(
    const std::shared_ptr<KvCCountry>& country) {
  // A null registry entry becomes an empty optional, so callers never handle the registry's
  // pointer.
  if (!country) return std::nullopt;
  return KvCDBankDetailServices::Country{country->name(), country->hbci_code()};
}

}  // namespace

KvIBANBankDetailServices::KvIBANBankDetailServices(SameAccountID sameAccountID)
    : sameAccountID_(std::move(sameAccountID)) {}

bool KvIBANBankDetailServices::isValidIBAN(const QString& iban) const {
  return KvIBANChecker::isValidIBAN(iban);
}

QString KvIBANBankDetailServices::ibanCountryStringFromIBAN(const QString& iban) const {
  return KvIBANChecker::ibanCountryStringFromIBAN(iban);
}

QString KvIBANBankDetailServices::bankIDFromIBAN(const QString& iban) const {
  return KvIBANChecker::bankIDFromIBAN(iban);
}

QString KvIBANBankDetailServices::accountIDFromIBAN(const QString& iban) const {
  return KvIBANChecker::accountIDFromIBAN(iban);
}

bool KvIBANBankDetailServices::isValidBIC(const QString& bic) const {
  return KvBICChecker::isValidBIC(bic);
}

QString KvIBANBankDetailServices::countryCodeFromBIC(const QString& bic) const {
  return KvBICChecker::countryCodeFromBIC(bic);
}

std::optional<KvCDBankDetailServices::Country> KvIBANBankDetailServices::countryForIsoCode(
    const QString& isoCode) const {
  // An empty code is answered here without asking the registry.
  if (isoCode.isEmpty()) return std::nullopt;
  return described(KvCCountryManager::sharedCountryForIsoCode(isoCode));
}

std::optional<KvCDBankDetailServices::Country> KvIBANBankDetailServices::countryForHBCICode(
    qint64 hbciCode) const {
  return described(KvCCountryManager::sharedManager().countryForHBCICode(hbciCode));
}

bool KvIBANBankDetailServices::sameAccountIDID2(const QString& first, const QString& second) const {
  // The first operand guards the call: invoking an empty std::function would throw
  // std::bad_function_call.
  return sameAccountID_ && sameAccountID_(first, second);
}
