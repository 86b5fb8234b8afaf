#pragma once

#include "Decimal.h"
#include "KeyedArchivable.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>

namespace kvp {
class KeyedUnarchiver;
}
class KvOFXBankAccount;
class KvOFXCreditCardAccount;
class KvOFXPayee;

// One STMTTRN of a bank or credit-card statement: type, dates, signed amount, the bank's IDs,
// payee (name or aggregate), the account it went to, memo, currencies and the raw STMTTRN text.
// Values are kept as received; nothing is judged. Read-only after reading; archivable;
// not thread-safe.
class KvOFXStatementTransaction : public kvp::KeyedArchivable {
 public:
  KvOFXStatementTransaction();
  // `initWithParserDict:` (one STMTTRN dictionary of the parser).
  explicit KvOFXStatementTransaction(const QVariantMap& parseDict);
  ~KvOFXStatementTransaction() override;

  // Equal amounts where both have one; then equal FITIDs decide when both have one; else every
  // value both sides have must agree (dates, texts, payee, accounts). The raw text never counts.
  bool isEqualOFXStatementTransaction(const KvOFXStatementTransaction* other) const;
  // "KvOFXStatementTransaction:\n" and the type, amount, payee name, payee and date posted that are
  // set.
  QString description() const;

  const QString& transactionType() const { return transactionType_; }
  const QDateTime& datePosted() const { return datePosted_; }
  const QDateTime& dateUserInit() const { return dateUserInit_; }
  const QDateTime& dateFundsAvailable() const { return dateFundsAvailable_; }
  const std::optional<kvp::Decimal>& amount() const { return amount_; }
  const QString& fiTransactionID() const { return fiTransactionID_; }
  const QString& correctionFITID() const { return correctionFITID_; }
  const QString& correctionAction() const { return correctionAction_; }
  const QString& serverTransactionID() const { return serverTransactionID_; }
  const QString& checkOrReferenceNumber() const { return checkOrReferenceNumber_; }
  const QString& referenceNumber() const { return referenceNumber_; }
  const QString& standardIndustrialCode() const { return standardIndustrialCode_; }
  const QString& payeeID() const { return payeeID_; }
  const QString& payeeName() const { return payeeName_; }
  const std::shared_ptr<KvOFXPayee>& payee() const { return payee_; }
  const std::shared_ptr<KvOFXBankAccount>& bankAccountTo() const { return bankAccountTo_; }
  const std::shared_ptr<KvOFXCreditCardAccount>& creditCardAccountTo() const {
    return creditCardAccountTo_;
  }
  const QString& memo() const { return memo_; }
  const QString& currency() const { return currency_; }
  const QString& origCurrency() const { return origCurrency_; }
  const QString& originalDataString() const { return originalDataString_; }

  // Every value that is set under its short key ("type", "dP", "at", "pObj", "oDS", …).
  QStringList archiveClassChain() const override;
  void encodeWithCoder(kvp::KeyedArchiver& coder) const override;
  // Lets `coder` make transactions, and the payees and accounts inside them, of archives it reads.
  static void registerArchiveClasses(kvp::KeyedUnarchiver& coder);

 private:
  // The text values: element, archive key and member.
  struct TextField {
    const char* element;
    const char* key;
    QString KvOFXStatementTransaction::*member;
  };
  static const TextField textFields[14];

  void initWithDict(const QVariantMap& dict);

  QString transactionType_;
  QDateTime datePosted_;
  QDateTime dateUserInit_;
  QDateTime dateFundsAvailable_;
  std::optional<kvp::Decimal> amount_;
  QString fiTransactionID_;
  QString correctionFITID_;
  QString correctionAction_;
  QString serverTransactionID_;
  QString checkOrReferenceNumber_;
  QString referenceNumber_;
  QString standardIndustrialCode_;
  QString payeeID_;
  QString payeeName_;
  std::shared_ptr<KvOFXPayee> payee_;
  std::shared_ptr<KvOFXBankAccount> bankAccountTo_;
  std::shared_ptr<KvOFXCreditCardAccount> creditCardAccountTo_;
  QString memo_;
  QString currency_;
  QString origCurrency_;
  QString originalDataString_;
};
