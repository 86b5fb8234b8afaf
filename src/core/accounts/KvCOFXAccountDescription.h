#pragma once

#include <QtCore/QString>

// An account of an OFX account list (read-only); a new account can be made from it. An empty
// text means the value is absent.
class KvCOFXAccountDescription {
 public:
  virtual ~KvCOFXAccountDescription() = default;
  virtual QString bankingBankID() const = 0;
  virtual QString bankingAccountID() const = 0;
  virtual QString accountDescription() const = 0;
  virtual QString country() const = 0;  // ISO 3166
};
