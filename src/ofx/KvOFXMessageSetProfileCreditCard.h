/*
 * Adds one flag to the base profile, filled by the parsing constructor or the setter.
 * description() is inherited, so its text does not include the flag.
 */
#pragma once

#include "KvOFXMessageSetProfile.h"

// The credit-card message set of a profile (CREDITCARDMSGSETV1): the core and CLOSINGAVAIL.
class KvOFXMessageSetProfileCreditCard : public KvOFXMessageSetProfile {
 public:
  KvOFXMessageSetProfileCreditCard() = default;
  explicit KvOFXMessageSetProfileCreditCard(const QVariantMap& parseDict);
  QString className() const override { return QStringLiteral("KvOFXMessageSetProfileCreditCard"); }

  bool closingStatementInformationAvailable() const {
    return closingStatementInformationAvailable_;
  }
  void setClosingStatementInformationAvailable(bool v) {
    closingStatementInformationAvailable_ = v;
  }

 private:
  // Stays false unless CLOSINGAVAIL is present or the setter is called.
  bool closingStatementInformationAvailable_ = false;
};
