#pragma once

#include "KvCImportOFXAccount.h"
#include "KvOFXAggregate.h"

namespace kvp {
class KeyedUnarchiver;
}

// A credit-card account aggregate (CCACCTFROM, CCACCTTO): account ID and account key. Keeps its
// parse dictionary, which is also its OFX text. Archivable; equality ignores values missing on
// either side.
class KvOFXCreditCardAccount : public KvOFXAggregate, public KvCImportOFXAccount {
 public:
  KvOFXCreditCardAccount() = default;
  // `initWithAccountID:`: only the account ID, no parse dictionary.
  explicit KvOFXCreditCardAccount(const QString& accountID) : accountID_(accountID) {}
  // `initWithParseDict:`: keeps the dictionary; ACCTID and ACCTKEY when they are texts.
  explicit KvOFXCreditCardAccount(const QVariantMap& parseDict);

  QString className() const override { return QStringLiteral("KvOFXCreditCardAccount"); }

  // No when `other` is none; then account key and account ID must agree where both have them.
  bool isEqualToOFXCreditCardAccount(const KvOFXCreditCardAccount* other) const;

  const QString& accountID() const override { return accountID_; }
  // A card has no bank identifier: always empty.
  const QString& bankID() const override;
  const QString& acctKeyChecksum() const { return acctKeyChecksum_; }

  // The parse dictionary ("originalPD"), then "aID" and "aKC" when set.
  QStringList archiveClassChain() const override;
  void encodeWithCoder(kvp::KeyedArchiver& coder) const override;
  static void registerArchiveClass(kvp::KeyedUnarchiver& coder);

 private:
  QString accountID_;
  QString acctKeyChecksum_;
};
