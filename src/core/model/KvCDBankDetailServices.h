#pragma once

#include <QtCore/QString>

#include <memory>
#include <optional>

// What account relationships and addresses need of the IBAN and BIC checks, the country registry
// and the account-number comparison of the banking library, all built after the model. Start-up
// installs one implementation; without one the plausibility checks confirm nothing (they answer
// NO for any non-empty text, without a warning) and addresses show their stored country text.
//
// Implementations must be safe to call from any thread; installing is atomic.
class KvCDBankDetailServices {
 public:
  struct Country {
    QString name;
    qint64 hbci_code = 0;
  };

  virtual ~KvCDBankDetailServices() = default;

  virtual bool isValidIBAN(const QString& iban) const = 0;
  virtual QString ibanCountryStringFromIBAN(const QString& iban) const = 0;
  virtual QString bankIDFromIBAN(const QString& iban) const = 0;
  virtual QString accountIDFromIBAN(const QString& iban) const = 0;
  virtual bool isValidBIC(const QString& bic) const = 0;
  virtual QString countryCodeFromBIC(const QString& bic) const = 0;
  virtual std::optional<Country> countryForIsoCode(const QString& isoCode) const = 0;
  virtual std::optional<Country> countryForHBCICode(qint64 hbciCode) const = 0;
  // `sameAccountID:ID2:` of the banking library.
  virtual bool sameAccountIDID2(const QString& first, const QString& second) const = 0;

  // The installed services (null when none); installing null removes them.
  static std::shared_ptr<const KvCDBankDetailServices> installed();
  static void install(std::shared_ptr<const KvCDBankDetailServices> services);
};
