#pragma once

#include <QtCore/QString>

#include <memory>
#include <optional>

// What account relationships and addresses need of the IBAN and BIC checks, the country registry
// and the account-number comparison of the banking library, all built after the model. Start-up
// installs one implementation; until then the least default knows nothing: the plausibility
// checks confirm nothing (they answer NO for any non-empty text, without a warning) and addresses
// show their stored country text.
//
// Implementations must be safe to call from any thread; installing is atomic.
class KvCDBankDetailServices {
 public:
  struct Country {
    QString name;
    qint64 hbci_code = 0;
  };

  KvCDBankDetailServices() = default;
  virtual ~KvCDBankDetailServices() = default;
  KvCDBankDetailServices(const KvCDBankDetailServices&) = delete;
  KvCDBankDetailServices& operator=(const KvCDBankDetailServices&) = delete;

  // False for the least default: an account relationship's checks then confirm nothing and warn
  // about nothing.
  virtual bool checksBankDetails() const { return false; }
  virtual bool isValidIBAN(const QString& /*iban*/) const { return false; }
  virtual QString ibanCountryStringFromIBAN(const QString& /*iban*/) const { return {}; }
  virtual QString bankIDFromIBAN(const QString& /*iban*/) const { return {}; }
  virtual QString accountIDFromIBAN(const QString& /*iban*/) const { return {}; }
  virtual bool isValidBIC(const QString& /*bic*/) const { return false; }
  virtual QString countryCodeFromBIC(const QString& /*bic*/) const { return {}; }
  virtual std::optional<Country> countryForIsoCode(const QString& /*isoCode*/) const {
    return std::nullopt;
  }
  virtual std::optional<Country> countryForHBCICode(qint64 /*hbciCode*/) const {
    return std::nullopt;
  }
  // `sameAccountID:ID2:` of the banking library; the least default compares the texts.
  virtual bool sameAccountIDID2(const QString& first, const QString& second) const {
    return first == second;
  }

  // The installed services, or the least default (never null).
  static std::shared_ptr<const KvCDBankDetailServices> installed();
  // Replaces the installed services; null brings back the least default.
  static void install(std::shared_ptr<const KvCDBankDetailServices> services);
};
