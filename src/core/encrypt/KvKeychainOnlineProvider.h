#pragma once

#include <QtCore/QString>

// What the keychain needs of an online provider (FinTS or OFX access) to find its stored PIN or
// password. The provider entities implement it.
class KvKeychainOnlineProvider {
 public:
  enum class Kind { HBCI, OFX, Other };

  virtual ~KvKeychainOnlineProvider() = default;
  virtual Kind keychainProviderKind() const = 0;
  virtual QString user_id() const = 0;
  // The FinTS provider's bank_id, or the OFX provider's bankIDIdentifier.
  virtual QString keychainBankID() const = 0;
  virtual qint32 country_id() const = 0;
};
