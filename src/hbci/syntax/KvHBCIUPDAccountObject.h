#pragma once

#include "KeyedArchivable.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>

#include <memory>
#include <optional>

namespace kvp {
class KeyedUnarchiver;
}

// One account of a user's parameter data (an HIUPD account connection, completed by the SEPA
// data of HISPA): number, sub-account feature, bank, IBAN and BIC, holders, limit and the jobs
// the bank allows for it. The order segments read it; the user parameter data archive it.
// A plain value (absent fields are none); not thread-safe.
class KvHBCIUPDAccountObject : public kvp::KeyedArchivable {
 public:
  KvHBCIUPDAccountObject() = default;
  KvHBCIUPDAccountObject(const KvHBCIUPDAccountObject&) = default;
  KvHBCIUPDAccountObject& operator=(const KvHBCIUPDAccountObject&) = default;

  // A new account with only its number; null for an absent or empty number.
  static std::shared_ptr<KvHBCIUPDAccountObject> initWithAccountID(
      const std::optional<QString>& accountID);
  // A new account known by its IBAN alone (blanks dropped, letters upper case). A German IBAN
  // gives the national account number (its last ten digits without leading zeros), the bank code
  // and the country 280; any other IBAN is the account number itself. Null for an absent or
  // empty IBAN.
  static std::shared_ptr<KvHBCIUPDAccountObject> initWithIBAN(const std::optional<QString>& iban);

  std::optional<QString> accountID;
  std::optional<QString> subaccount_mark;
  std::optional<QString> country_code;  // numeric text, "280"
  std::optional<QString> bank_id;
  std::optional<QString> iban;
  std::optional<QString> bic;
  std::optional<QString> customer_id;
  std::optional<QString> account_holder_name;
  std::optional<qint64> account_kind;
  std::optional<QString> currency;
  std::optional<QString> account_holder_name2;
  std::optional<QString> account_name;
  std::optional<QString> limit_amount;  // as on the wire, "1000,"
  std::optional<QString> limit_currency;
  std::optional<QString> limit_kind;
  std::optional<qint64> limit_days;
  bool sepa_allowed = false;

  // The allowed-job dictionaries as parsed (job code under
  // KvHBCIKey::ErlaubteGeschaeftsvorfaelle_Kennung); none until the first job is added.
  const std::optional<QVariantList>& allowed_jobs() const { return allowedJobs_; }
  // Appends each dictionary not already equal to one in the list; nothing for none or empty.
  void addJobsFromArray(const std::optional<QVariantList>& jobs);
  bool isJobAllowed(const QString& jobCode) const;
  // The job codes of the allowed jobs in order (empty when there are none).
  QStringList allowedJobCodes() const;

  // Every field equal (the allowed jobs included).
  bool isEqualTo(const KvHBCIUPDAccountObject& other) const;
  // A text for logs; "Account is not valid" without an account number.
  QString description() const;

  QStringList archiveClassChain() const override;
  void encodeWithCoder(kvp::KeyedArchiver& coder) const override;
  // Lets `coder` make accounts of archives it reads (class "KvHBCIUPDAccountObject").
  static void registerArchiveClass(kvp::KeyedUnarchiver& coder);

 private:
  std::optional<QVariantList> allowedJobs_;
};
