#pragma once

#include "KvOFXAccountInfoFlags.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <memory>

class KvOFXCreditCardAccount;

// The CCACCTINFO of an account-list entry: the card account, download and transfer flags and
// the service status. Answers are never read into it; it exists as the bank part's counterpart.
class KvOFXCreditCardAccountInfo : public KvOFXAccountInfoFlags {
 public:
  KvOFXCreditCardAccountInfo();
  // `initWithParserDict:`.
  explicit KvOFXCreditCardAccountInfo(const QVariantMap& parseDict);
  ~KvOFXCreditCardAccountInfo();

  const std::shared_ptr<KvOFXCreditCardAccount>& creditCardAccountFrom() const {
    return creditCardAccountFrom_;
  }
  QString accountID() const;
  QString acctKeyChecksum() const;

 private:
  std::shared_ptr<KvOFXCreditCardAccount> creditCardAccountFrom_;
};
