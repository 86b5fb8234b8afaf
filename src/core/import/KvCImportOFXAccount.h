#pragma once

#include <QtCore/QString>

// One account of an imported OFX file as the file import sees it: a bank account or a credit
// card. The file import identifies an account by the object itself (see KvCImportOFXMessage).
class KvCImportOFXAccount {
 public:
  virtual ~KvCImportOFXAccount() = default;
  // The account number.
  virtual const QString& accountID() const = 0;
  // The bank identifier; empty for a credit card.
  virtual const QString& bankID() const = 0;
};
