#pragma once

#include "KvCDAccountRelationshipBase.h"

#include <memory>
#include <optional>

class KvError;
using KvErrorPtr = std::shared_ptr<KvError>;

// A bank account of a contact.
class KvCDAccountRelationship : public KvCDAccountRelationshipBase {
 public:
  using KvCDAccountRelationshipBase::KvCDAccountRelationshipBase;

  // The display text of the label (`account_relationship_type`).
  QString account_relationship_type_for_gui() const;
  // Bank code, account number, BIC, IBAN, bank name and country, the present ones one a line.
  QString shortDescription() const;

  // Plausibility of an IBAN or BIC typed for this account: YES for an empty text; NO for one
  // that is invalid or contradicts the account's country, bank code or account number, with a
  // warning chained into `error` when given. They use the installed KvCDBankDetailServices;
  // without them any non-empty text answers NO without a warning.
  // With `countryFollowsIBAN` the account is taken to lie in the IBAN's country (its country
  // is about to become the IBAN's), so only the other contradictions count.
  bool isIBANValidForThisAccountRelationError(const QString& iban, KvErrorPtr* error,
                                              bool countryFollowsIBAN = false) const;
  // The country an IBAN names, when the IBAN is valid and the country known; none otherwise.
  static std::optional<qint64> hbciCountryOfIBAN(const QString& iban);
  bool isIBANValid() const;
  bool isBICValidForThisAccountRelationError(const QString& bic, KvErrorPtr* error) const;
  bool isBICValid() const;

 protected:
  // Writes the delete log of kind "AccountRelationship".
  void prepareForDeletion() override;
};
