/*
 * Carries a bank account between three forms: the parser's dictionary, the OFX text put into
 * requests, and the keyed archive. Throughout, a null text means "not set", which differs from an
 * empty one: it decides which optional elements are written, which keys are archived and which
 * fields take part in comparison.
 */
#include "KvOFXBankAccount.h"

#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "KvOFXHelper.h"

KvOFXBankAccount::KvOFXBankAccount(const QString& bankID, const QString& accountID, quint64 type)
    : bankID_(bankID), accountID_(accountID), accountType_(type) {}

KvOFXBankAccount::KvOFXBankAccount(const QVariantMap& parseDict) {
  for (auto it = parseDict.cbegin(); it != parseDict.cend(); ++it) {
    // All five fields are read from text, so other values are skipped and their fields stay null,
    // or Other for the type.
    if (it->typeId() != QMetaType::QString) continue;
    const QString& key = it.key();
    const QString value = it->toString();
    if (key == u"BANKID")
      bankID_ = value;
    else if (key == u"BRANCHID")
      branchID_ = value;
    else if (key == u"ACCTID")
      accountID_ = value;
    else if (key == u"ACCTKEY")
      acctKeyChecksum_ = value;
    else if (key == u"ACCTTYPE")
      accountType_ = accountTypeFromString(value);
  }
}

// Unknown texts fall back to Other, and the reverse function gives no text for Other, so an
// unknown type name does not survive a round trip.
quint64 KvOFXBankAccount::accountTypeFromString(const QString& text) {
  if (text == u"CHECKING") return Checking;
  if (text == u"SAVINGS") return Savings;
  if (text == u"MONEYMARKET") return MoneyMarket;
  if (text == u"CREDITLINE") return CreditLine;
  return Other;
}

QString KvOFXBankAccount::accountTypeStringFromAccountType(quint64 type) {
  switch (type) {
    case Checking:
      return QStringLiteral("CHECKING");
    case Savings:
      return QStringLiteral("SAVINGS");
    case MoneyMarket:
      return QStringLiteral("MONEYMARKET");
    case CreditLine:
      return QStringLiteral("CREDITLINE");
    default:
      return QString();
  }
}

QString KvOFXBankAccount::description() const {
  QString out = QStringLiteral("<BANKACCTFROM>\n");
  // Writes one element per line; the end tag depends on this object's OFX version, so set the
  // version before asking for the text.
  auto element = [&](const char* name, const QString& value) {
    const QString tag = QLatin1String(name);
    out += QLatin1Char('<') + tag + QLatin1Char('>') + KvOFXHelper::escapeOFXText(value) +
           close(tag) + QLatin1Char('\n');
  };
  element("BANKID", bankID_);
  // Branch and account key are left out only when null; an empty but non-null text would still be
  // written.
  if (!branchID_.isNull()) element("BRANCHID", branchID_);
  element("ACCTID", accountID_);
  element("ACCTTYPE", accountTypeStringFromAccountType(accountType_));
  if (!acctKeyChecksum_.isNull()) element("ACCTKEY", acctKeyChecksum_);
  return out + QStringLiteral("</BANKACCTFROM>\n");
}

// This is a tolerant match, not a strict equality: an account without an ID matches both account
// "1" and account "2", which do not match each other. Do not use it as a key for sorting or
// hashing.
bool KvOFXBankAccount::isEqualToOFXBankAccount(const KvOFXBankAccount* other) const {
  if (!other) return false;
  if (accountType_ != other->accountType_) return false;
  // Two texts differ only when both are set; an empty non-null text counts as set.
  auto differ = [](const QString& a, const QString& b) {
    return !a.isNull() && !b.isNull() && a != b;
  };
  if (differ(acctKeyChecksum_, other->acctKeyChecksum_)) return false;
  if (differ(accountID_, other->accountID_)) return false;
  if (differ(bankID_, other->bankID_)) return false;
  if (differ(branchID_, other->branchID_)) return false;
  return true;
}

QStringList KvOFXBankAccount::archiveClassChain() const {
  return {QStringLiteral("KvOFXBankAccount"), QStringLiteral("KvOFXAggregate"),
          QStringLiteral("NSObject")};
}

// The base version is not called, so neither the parse dictionary nor the OFX version is archived.
// A decoded account has version 0 and writes no end tags for its values until setOfxVersion is
// called.
void KvOFXBankAccount::encodeWithCoder(kvp::KeyedArchiver& coder) const {
  if (!bankID_.isNull()) coder.encodeObject(bankID_, QStringLiteral("bID"));
  if (!branchID_.isNull()) coder.encodeObject(branchID_, QStringLiteral("branchID"));
  if (!accountID_.isNull()) coder.encodeObject(accountID_, QStringLiteral("aID"));
  coder.encodeObject(QVariant::fromValue<qulonglong>(accountType_), QStringLiteral("aT"));
  if (!acctKeyChecksum_.isNull()) coder.encodeObject(acctKeyChecksum_, QStringLiteral("aKC"));
}

// The archive keys must stay the same as in encodeWithCoder, or stored accounts lose those fields.
void KvOFXBankAccount::registerArchiveClass(kvp::KeyedUnarchiver& coder) {
  coder.registerClass(
      QStringLiteral("KvOFXBankAccount"), [](kvp::KeyedUnarchiver& c) -> kvp::ArchivableObject {
        static const QStringList kText{QStringLiteral("NSString")};
        auto account = std::make_shared<KvOFXBankAccount>();
        auto text = [&c](const char* key) {
          const QVariant v = c.decodeObjectForKey(QLatin1String(key), kText);
          // A missing key gives a null text again, which keeps "not set" intact across the
          // archive.
          return v.typeId() == QMetaType::QString ? v.toString() : QString();
        };
        account->bankID_ = text("bID");
        account->branchID_ = text("branchID");
        account->accountID_ = text("aID");
        account->acctKeyChecksum_ = text("aKC");
        const QVariant type =
            c.decodeObjectForKey(QStringLiteral("aT"), {QStringLiteral("NSNumber")});
        if (type.isValid()) account->accountType_ = type.toULongLong();
        // Checked after all reads, so a failure in any of them yields no object instead of a
        // half-filled one.
        if (c.hasFailed()) return nullptr;
        return account;
      });
}
