/*
 * Holds a card account read from a parsed OFX dictionary or from a keyed archive, compares two of
 * them, and writes them back. A null string stands for a value that was never given, and parsing,
 * comparing, encoding and decoding all rely on telling it from a present one.
 */
#include "KvOFXCreditCardAccount.h"

#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"

KvOFXCreditCardAccount::KvOFXCreditCardAccount(const QVariantMap& parseDict)
    : KvOFXAggregate(parseDict) {
  if (const auto id = textValue(parseDict, QStringLiteral("ACCTID"))) accountID_ = *id;
  if (const auto key = textValue(parseDict, QStringLiteral("ACCTKEY"))) acctKeyChecksum_ = *key;
}

bool KvOFXCreditCardAccount::isEqualToOFXCreditCardAccount(
    const KvOFXCreditCardAccount* other) const {
  if (!other) return false;
  // Two values differ only when both are present, so an ID "1" matches a missing ID, and that one
  // matches "2", although "1" and "2" do not match. Equality is therefore not transitive and unfit
  // as a key for grouping.
  auto differ = [](const QString& a, const QString& b) {
    return !a.isNull() && !b.isNull() && a != b;
  };
  if (differ(acctKeyChecksum_, other->acctKeyChecksum_)) return false;
  if (differ(accountID_, other->accountID_)) return false;
  return true;
}

QStringList KvOFXCreditCardAccount::archiveClassChain() const {
  return {QStringLiteral("KvOFXCreditCardAccount"), QStringLiteral("KvOFXAggregate"),
          QStringLiteral("NSObject")};
}

void KvOFXCreditCardAccount::encodeWithCoder(kvp::KeyedArchiver& coder) const {
  KvOFXAggregate::encodeWithCoder(coder);
  // Null values are left out, so decoding finds no string under the key and the member stays null.
  if (!accountID_.isNull()) coder.encodeObject(accountID_, QStringLiteral("aID"));
  if (!acctKeyChecksum_.isNull()) coder.encodeObject(acctKeyChecksum_, QStringLiteral("aKC"));
}

void KvOFXCreditCardAccount::registerArchiveClass(kvp::KeyedUnarchiver& coder) {
  coder.registerClass(QStringLiteral("KvOFXCreditCardAccount"),
                      [](kvp::KeyedUnarchiver& c) -> kvp::ArchivableObject {
                        static const QStringList kText{QStringLiteral("NSString")};
                        auto account = std::make_shared<KvOFXCreditCardAccount>();
                        account->decodeBase(c);
                        const QVariant id = c.decodeObjectForKey(QStringLiteral("aID"), kText);
                        if (id.typeId() == QMetaType::QString) account->accountID_ = id.toString();
                        const QVariant key = c.decodeObjectForKey(QStringLiteral("aKC"), kText);
                        if (key.typeId() == QMetaType::QString)
                          account->acctKeyChecksum_ = key.toString();
                        // Checked after the last read, so a failure in the base part or in either
                        // string discards the whole account.
                        if (c.hasFailed()) return nullptr;
                        return account;
                      });
}

// Returns a reference, so the empty string has to be static to outlive the call.
const QString& KvOFXCreditCardAccount::bankID() const {
  static const QString none;
  return none;
}
