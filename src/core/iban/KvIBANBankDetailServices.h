#pragma once

#include "KvCDBankDetailServices.h"

#include <functional>

// The IBAN and BIC checks and the country registry as the model's account relationships and
// addresses read them. The account-number comparison belongs to the banking library, which is
// built later: the program passes it in. Stateless apart from that function: safe from any
// thread.
class KvIBANBankDetailServices final : public KvCDBankDetailServices {
 public:
  using SameAccountID = std::function<bool(const QString&, const QString&)>;

  explicit KvIBANBankDetailServices(SameAccountID sameAccountID);

  bool checksBankDetails() const override { return true; }
  bool isValidIBAN(const QString& iban) const override;
  QString ibanCountryStringFromIBAN(const QString& iban) const override;
  QString bankIDFromIBAN(const QString& iban) const override;
  QString accountIDFromIBAN(const QString& iban) const override;
  bool isValidBIC(const QString& bic) const override;
  QString countryCodeFromBIC(const QString& bic) const override;
  std::optional<Country> countryForIsoCode(const QString& isoCode) const override;
  std::optional<Country> countryForHBCICode(qint64 hbciCode) const override;
  // False when no comparison was passed in.
  bool sameAccountIDID2(const QString& first, const QString& second) const override;

 private:
  SameAccountID sameAccountID_;
};
