/*
 * Holds one statement transaction, filled from a parsed dictionary or a keyed archive, compares it
 * with another and writes it to an archive. One table ties each text element to its archive key
 * and member and drives parsing, encoding and decoding alike, while dates, amount, payee and
 * accounts are handled separately beside it. A null string, invalid date, empty optional or null
 * pointer means that a value is absent. Absent values are left out of the archive and never make
 * two transactions differ.
 */
#include "KvOFXStatementTransaction.h"

#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "KvOFXBankAccount.h"
#include "KvOFXCreditCardAccount.h"
#include "KvOFXHelper.h"
#include "KvOFXPayee.h"
#include "KvOFXSignOnResponse.h"

#include <array>

// Each row gives the element name in the dictionary, the key in the archive and the member for
// both. The keys are part of the archive format: after renaming one, texts stored under the old
// key are no longer found. A new text needs a row here, a larger array size and, if it should
// count in comparisons, an entry in the list in isEqualOFXStatementTransaction().
const KvOFXStatementTransaction::TextField KvOFXStatementTransaction::textFields[14] = {
    {"TRNTYPE", "type", &KvOFXStatementTransaction::transactionType_},
    {"FITID", "fiTID", &KvOFXStatementTransaction::fiTransactionID_},
    {"CORRECTFITID", "cFITID", &KvOFXStatementTransaction::correctionFITID_},
    {"CORRECTACTION", "cA", &KvOFXStatementTransaction::correctionAction_},
    {"SRVRTID", "sTID", &KvOFXStatementTransaction::serverTransactionID_},
    {"CHECKNUM", "cORN", &KvOFXStatementTransaction::checkOrReferenceNumber_},
    {"REFNUM", "rN", &KvOFXStatementTransaction::referenceNumber_},
    {"SIC", "sIC", &KvOFXStatementTransaction::standardIndustrialCode_},
    {"PAYEEID", "pID", &KvOFXStatementTransaction::payeeID_},
    {"NAME", "pN", &KvOFXStatementTransaction::payeeName_},
    {"MEMO", "memo", &KvOFXStatementTransaction::memo_},
    {"CURRENCY", "cur", &KvOFXStatementTransaction::currency_},
    {"ORIGCURRENCY", "oCur", &KvOFXStatementTransaction::origCurrency_},
    {"KVOFX_ORIGINAL_STRING", "oDS", &KvOFXStatementTransaction::originalDataString_},
};

KvOFXStatementTransaction::KvOFXStatementTransaction() = default;
KvOFXStatementTransaction::~KvOFXStatementTransaction() = default;

KvOFXStatementTransaction::KvOFXStatementTransaction(const QVariantMap& parseDict) {
  initWithDict(parseDict);
}

void KvOFXStatementTransaction::initWithDict(const QVariantMap& dict) {
  const KvOFXHelper& helper = KvOFXHelper::instance();
  for (auto it = dict.cbegin(); it != dict.cend(); ++it) {
    const QString& key = it.key();
    const QVariant& value = it.value();
    // The kind of value is decided before the name: a dictionary under any other key is passed
    // over and never reaches the text table.
    if (value.typeId() == QMetaType::QVariantMap) {
      if (key == u"PAYEE")
        payee_ = std::make_shared<KvOFXPayee>(value.toMap());
      else if (key == u"BANKACCTTO")
        bankAccountTo_ = std::make_shared<KvOFXBankAccount>(value.toMap());
      else if (key == u"CCACCTTO")
        creditCardAccountTo_ = std::make_shared<KvOFXCreditCardAccount>(value.toMap());
      continue;
    }
    // Lists and other kinds are passed over, leaving the member absent.
    if (value.typeId() != QMetaType::QString) continue;
    const QString text = value.toString();
    if (key == u"DTPOSTED")
      datePosted_ = helper.dateFromOFXDateString(text);
    else if (key == u"DTUSER")
      dateUserInit_ = helper.dateFromOFXDateString(text);
    else if (key == u"DTAVAIL")
      dateFundsAvailable_ = helper.dateFromOFXDateString(text);
    else if (key == u"TRNAMT")
      amount_ = helper.decimalNumberFromOFXAmountString(text);
    else
      for (const TextField& f : textFields)
        if (key == QLatin1String(f.element)) {
          // Element names are unique in the table, so the first match is the only one. An element
          // without a row matches nothing and is dropped.
          this->*f.member = text;
          break;
        }
  }
}

// Tells whether two records can be the same transaction, with an absent value matching anything.
// Amounts are compared first, then the FITIDs if both sides have one, and only without such a pair
// the remaining fields. This is not transitive: without FITIDs, a record with no memo equals one
// with memo "x" and one with memo "y", though those two differ. It therefore cannot serve as the
// equality of a set or a hash key.
bool KvOFXStatementTransaction::isEqualOFXStatementTransaction(
    const KvOFXStatementTransaction* other) const {
  if (!other) return false;
  // Comes before the ID check, so the same FITID with amounts 10 and 12 is not equal.
  if (amount_ && other->amount_ && *amount_ != *other->amount_) return false;
  // Two IDs settle the result in both directions: with equal IDs, differing memos or dates no
  // longer matter. An empty but non-null ID takes part as a value.
  if (!fiTransactionID_.isNull() && !other->fiTransactionID_.isNull())
    return fiTransactionID_ == other->fiTransactionID_;
  auto dateDiffers = [](const QDateTime& a, const QDateTime& b) {
    return a.isValid() && b.isValid() && a != b;
  };
  auto textDiffers = [](const QString& a, const QString& b) {
    return !a.isNull() && !b.isNull() && a != b;
  };
  if (dateDiffers(datePosted_, other->datePosted_) ||
      dateDiffers(dateUserInit_, other->dateUserInit_) ||
      dateDiffers(dateFundsAvailable_, other->dateFundsAvailable_))
    return false;
  // Twelve of the table's fourteen texts: the FITID was dealt with above, and originalDataString_
  // takes no part, so records that differ only in it are equal.
  const std::array<QString KvOFXStatementTransaction::*, 12> texts{
      &KvOFXStatementTransaction::transactionType_,
      &KvOFXStatementTransaction::serverTransactionID_,
      &KvOFXStatementTransaction::correctionFITID_,
      &KvOFXStatementTransaction::correctionAction_,
      &KvOFXStatementTransaction::checkOrReferenceNumber_,
      &KvOFXStatementTransaction::referenceNumber_,
      &KvOFXStatementTransaction::standardIndustrialCode_,
      &KvOFXStatementTransaction::payeeID_,
      &KvOFXStatementTransaction::payeeName_,
      &KvOFXStatementTransaction::memo_,
      &KvOFXStatementTransaction::currency_,
      &KvOFXStatementTransaction::origCurrency_};
  for (const auto member : texts)
    if (textDiffers(this->*member, other->*member)) return false;
  // Nested objects are compared by their own equality, and only when both sides have one.
  if (payee_ && other->payee_ && !payee_->isEqualToOFXPayee(other->payee_.get())) return false;
  if (bankAccountTo_ && other->bankAccountTo_ &&
      !bankAccountTo_->isEqualToOFXBankAccount(other->bankAccountTo_.get()))
    return false;
  if (creditCardAccountTo_ && other->creditCardAccountTo_ &&
      !creditCardAccountTo_->isEqualToOFXCreditCardAccount(other->creditCardAccountTo_.get()))
    return false;
  return true;
}

// Writes only the values that are present. The payee name and the payee object are independent, so
// "payee" appears twice when both are set.
QString KvOFXStatementTransaction::description() const {
  QString text = QStringLiteral("KvOFXStatementTransaction:\n");
  if (!transactionType_.isNull()) text += QStringLiteral("  type: ") + transactionType_;
  if (amount_) text += QStringLiteral("  amount: ") + amount_->toString();
  if (!payeeName_.isNull()) text += QStringLiteral("  payee: ") + payeeName_;
  if (payee_) text += QStringLiteral("  payee: ") + payee_->description();
  if (datePosted_.isValid())
    text += QStringLiteral("  date posted: ") + KvOFXSignOnResponse::dateText(datePosted_);
  return text;
}

// Lists the class itself first and then its root class, as Foundation keyed archives do. The first
// name is also the one registered for decoding below.
QStringList KvOFXStatementTransaction::archiveClassChain() const {
  return {QStringLiteral("KvOFXStatementTransaction"), QStringLiteral("NSObject")};
}

// An absent value gets no key at all, so decoding finds nothing there and leaves it absent again.
// An empty but non-null text is still encoded. The keys of the values outside the table are
// repeated by hand in registerArchiveClasses() and must stay the same in both places.
void KvOFXStatementTransaction::encodeWithCoder(kvp::KeyedArchiver& coder) const {
  for (const TextField& f : textFields)
    if (!(this->*f.member).isNull()) coder.encodeObject(this->*f.member, QLatin1String(f.key));
  if (datePosted_.isValid()) coder.encodeObject(datePosted_, QStringLiteral("dP"));
  if (dateUserInit_.isValid()) coder.encodeObject(dateUserInit_, QStringLiteral("dUI"));
  if (dateFundsAvailable_.isValid()) coder.encodeObject(dateFundsAvailable_, QStringLiteral("dFA"));
  if (amount_) coder.encodeObject(QVariant::fromValue(*amount_), QStringLiteral("at"));
  // Wrapped as the general ArchivableObject, the same type the decoder takes out of the variant
  // before casting it back.
  if (payee_)
    coder.encodeObject(QVariant::fromValue<kvp::ArchivableObject>(payee_), QStringLiteral("pObj"));
  if (bankAccountTo_)
    coder.encodeObject(QVariant::fromValue<kvp::ArchivableObject>(bankAccountTo_),
                       QStringLiteral("bAObj"));
  if (creditCardAccountTo_)
    coder.encodeObject(QVariant::fromValue<kvp::ArchivableObject>(creditCardAccountTo_),
                       QStringLiteral("cCAObj"));
}

// Registers the payee and account classes as well, because their objects are nested in an archived
// transaction; the caller needs no separate calls for them.
void KvOFXStatementTransaction::registerArchiveClasses(kvp::KeyedUnarchiver& coder) {
  KvOFXPayee::registerArchiveClass(coder);
  KvOFXBankAccount::registerArchiveClass(coder);
  KvOFXCreditCardAccount::registerArchiveClass(coder);
  coder.registerClass(
      QStringLiteral("KvOFXStatementTransaction"),
      [](kvp::KeyedUnarchiver& c) -> kvp::ArchivableObject {
        static const QStringList kText{QStringLiteral("NSString")};
        static const QStringList kDate{QStringLiteral("NSDate")};
        // Starts with every value absent and fills in what the archive holds. The lambda stands
        // inside a member function and may therefore set private members directly.
        auto t = std::make_shared<KvOFXStatementTransaction>();
        for (const TextField& f : textFields) {
          // Passes the class name expected under the key; the type check then leaves the member
          // null if no string came back.
          const QVariant v = c.decodeObjectForKey(QLatin1String(f.key), kText);
          if (v.typeId() == QMetaType::QString) (*t).*f.member = v.toString();
        }
        auto date = [&c](const char* key) {
          const QVariant v = c.decodeObjectForKey(QLatin1String(key), kDate);
          return v.typeId() == QMetaType::QDateTime ? v.toDateTime() : QDateTime();
        };
        t->datePosted_ = date("dP");
        t->dateUserInit_ = date("dUI");
        t->dateFundsAvailable_ = date("dFA");
        const QVariant amount =
            c.decodeObjectForKey(QStringLiteral("at"), {QStringLiteral("NSDecimalNumber")});
        // Without a stored amount the optional stays empty, which is different from an amount of
        // 0.
        if (amount.isValid() && amount.canConvert<kvp::Decimal>())
          t->amount_ = amount.value<kvp::Decimal>();
        auto object = [&c](const char* key, const char* className) {
          const QVariant v = c.decodeObjectForKey(QLatin1String(key), {QLatin1String(className)});
          return v.isValid() ? v.value<kvp::ArchivableObject>() : kvp::ArchivableObject();
        };
        // The cast gives null for an object of another class, so the field then counts as absent.
        t->payee_ = std::dynamic_pointer_cast<KvOFXPayee>(object("pObj", "KvOFXPayee"));
        t->bankAccountTo_ =
            std::dynamic_pointer_cast<KvOFXBankAccount>(object("bAObj", "KvOFXBankAccount"));
        t->creditCardAccountTo_ = std::dynamic_pointer_cast<KvOFXCreditCardAccount>(
            object("cCAObj", "KvOFXCreditCardAccount"));
        // Asked once, after all keys were read: a failure at any of them drops the whole
        // transaction instead of handing out a partly filled one.
        if (c.hasFailed()) return nullptr;
        return t;
      });
}
