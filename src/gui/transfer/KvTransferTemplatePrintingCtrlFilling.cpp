// The filling of a transfer form from transactions: each field receives the value of its type
// from the transaction of its index.
#include <QtCore/QDate>
#include <QtCore/QLocale>
#include <QtCore/QSet>

#include <unicode/locid.h>
#include <unicode/rbnf.h>
#include <unicode/unistr.h>

#include <memory>

#include "KvCDAccount.h"
#include "KvCDAccountRelationship.h"
#include "KvCDCategory.h"
#include "KvCDContact.h"
#include "KvCDEntry.h"
#include "KvCDateFormatter.h"
#include "KvCNumberFormatter.h"
#include "KvTransferPrintingTextField.h"
#include "KvTransferTemplatePrintingCtrl.h"
#include "KvUnsentFormGuard.h"
#include "ManagedObjectContext.h"

namespace {

// Field type codes of the template.
enum Type : qint64 {
  Date = 1,
  Amount = 2,
  CurrencyCode = 3,
  Category = 4,
  // The payer and remittee codes come in pairs. For an incoming amount the payer code takes the
  // partner's value and the remittee code the own account's; for an outgoing amount it is the
  // other way round.
  RemitteeAccountNumber = 10,
  RemitteeBankCode = 11,
  RemitteeName = 12,
  RemitteeIban = 13,
  RemitteeBic = 14,
  PayerAccountNumber = 20,
  PayerBankCode = 21,
  PayerName = 23,
  PayerIban = 24,
  PayerBic = 25,
  Title = 100,
  TitleCopy = 101,
  RemitteeBankName = 200,
  PayerBankName = 300,
  Year = 1000,
  Month = 1001,
  Day = 1002,
  YearTwoDigits = 1003,
  AmountCents = 1010,
  AmountWholeUnits = 1011,
  AmountSpelledOut = 1012,
};

// Pads to two digits: 7 gives "07", 12 stays "12". The value must not be negative, which holds for
// months, days and the cents of an absolute amount.
QString twoDigits(int value) {
  return value <= 9 ? QStringLiteral("0%1").arg(value) : QString::number(value);
}

// One partner source's bank details; a value counts only when set and not empty.
struct Details {
  QString iban, bic, accountNumber, bankCode, bankName;
};

// Without an account the strings stay null, so fillPartner() and firstSet() pass over this source.
// The braces fill the struct by position: the values must keep the order in which Details declares
// its members.
Details detailsOf(const KvCDAccount* account) {
  if (!account) return {};
  return {account->iban(), account->bic(), account->account_id(), account->bank_id(),
          account->bank_name()};
}

Details detailsOf(const KvCDAccountRelationship* relation) {
  if (!relation) return {};
  return {relation->iban(), relation->bic(), relation->account_id(), relation->bank_id(),
          relation->bank_name()};
}

// The fields of one transaction index and the types filled for it in this run.
class Filler {
 public:
  // The list is held by reference, not copied, so it has to outlive the Filler; fillFromEntry()
  // meets this with a local object over the controller's own list.
  Filler(const QList<KvTransferPrintingTextField*>& fields, qint64 index)
      : fields_(fields), index_(index) {}
  // Every field of the type and index receives the value.
  void fill(qint64 type, const QString& value) {
    // Null means "nothing known" and leaves both the field and the record of filled types alone.
    // An empty string that is not null is written and counts as filled.
    if (value.isNull()) return;
    for (KvTransferPrintingTextField* field : fields_) {
      if (field->transactionIndex() != index_ || field->textFieldType() != type) continue;
      field->setStringValue(value);
      // Recorded only when a matching field was found. A type without a field on the form stays
      // "not filled" however often a value is offered for it.
      filled_.insert(type);
    }
  }
  bool filled(qint64 type) const { return filled_.contains(type); }
  // A partner's value: P1 into the partner side; P2 and P3 into a side not yet filled.
  void fillPartner(bool fixedSide, bool incoming, qint64 payerType, qint64 remitteeType,
                   const QString& value) {
    if (value.isEmpty()) return;
    // The fixed side follows from the sign of the amount alone and overwrites. The other sources
    // only fill gaps: an incoming value tries the payer side first and goes to the remittee side
    // when the payer's type is already filled, while an outgoing value tries the remittee side
    // alone.
    if (fixedSide) {
      fill(incoming ? payerType : remitteeType, value);
    } else if (incoming && !filled(payerType)) {
      fill(payerType, value);
    } else if (!filled(remitteeType)) {
      fill(remitteeType, value);
    }
  }
  // Title: the text runs over the fields of the type in field order; a field takes what fits.
  void runTitle(qint64 type, const QString& title) {
    QString rest = title;
    bool usedUp = false;
    for (KvTransferPrintingTextField* field : fields_) {
      if (usedUp) break;
      if (field->transactionIndex() != index_ || field->textFieldType() != type) continue;
      const qsizetype limit = qsizetype(field->maxChars());
      // A limit of 0 means no limit, so such a field takes the whole rest. With two fields of 27
      // characters, a title of 40 plain letters gives 27 to the first and 13 to the second; a
      // title of exactly 27 ends in the first and the second is not touched.
      if (limit == 0 || KvTransferPrintingTextField::characterCount(rest) <= limit) {
        field->setStringValue(rest);
        usedUp = true;
      } else {
        const QString head = KvTransferPrintingTextField::leadingCharacters(rest, limit);
        field->setStringValue(head);
        // The cut goes by the length of the head, not by the limit: mid() counts UTF-16 units,
        // while the limit is in the units of characterCount().
        rest = rest.mid(head.size());
      }
    }
  }
  // Bank names: the same run, ending at a field without limit.
  void runBankName(qint64 type, const QString& name) {
    if (name.isNull()) return;
    QString rest = name;
    for (KvTransferPrintingTextField* field : fields_) {
      if (field->transactionIndex() != index_ || field->textFieldType() != type) continue;
      const qsizetype limit = qsizetype(field->maxChars());
      if (limit != 0 && limit < KvTransferPrintingTextField::characterCount(rest)) {
        const QString head = KvTransferPrintingTextField::leadingCharacters(rest, limit);
        field->setStringValue(head);
        rest = rest.mid(head.size());
        continue;
      }
      // The rest fits or the field has no limit, so the run ends here and later fields of the type
      // keep what they hold.
      field->setStringValue(rest);
      return;
    }
  }

 private:
  const QList<KvTransferPrintingTextField*>& fields_;
  qint64 index_;
  QSet<qint64> filled_;
};

// Only null is passed over, so the order of the arguments is the order of preference. If no value
// is set, the result is null and runBankName() then writes nothing.
QString firstSet(std::initializer_list<QString> values) {
  for (const QString& value : values)
    if (!value.isNull()) return value;
  return QString();
}

}  // namespace

QString KvTransferTemplatePrintingCtrl::spelledOutAmount(const kvp::Decimal& amount,
                                                         const QLocale& locale) {
  // Rounding comes before the split, so a carry reaches the whole units. For -123.455 the absolute
  // value rounds half-even to 123.46, giving 123 whole units and 46 hundredths; 1.999 becomes
  // 2.00, not 1 and 100 hundredths.
  const kvp::Decimal cents = amount.abs().rounded(2, kvp::RoundingMode::Bankers);
  const kvp::Decimal whole = cents.rounded(0, kvp::RoundingMode::Down);
  const long long wholeUnits = whole.toLongLong();
  const long long hundredths = (cents - whole).multiplyingByPowerOf10(2).toLongLong();
  UErrorCode status = U_ZERO_ERROR;
  // The pointer from constData() is good only for this statement, as the Latin-1 copy is a
  // temporary; the ICU locale keeps its own copy of the name.
  const icu::Locale icuLocale(locale.name().toLatin1().constData());
  icu::RuleBasedNumberFormat speller(icu::URBNF_SPELLOUT, icuLocale, status);
  if (U_FAILURE(status)) return QString();
  const auto spell = [&speller](long long value) {
    icu::UnicodeString out;
    speller.format(int64_t(value), out);
    // The length is passed along because the buffer of a UnicodeString need not end with a zero.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(out.getBuffer()), out.length());
  };
  // Whole units and cents are spelled separately ("one hundred twenty-three 45/100" reads as
  // on a cheque: the words, then the cents as a fraction of a hundred), so no speller rule for
  // fractions is needed.
  QString words = spell(wholeUnits);
  // The fraction is left out for whole amounts; 5 cents add " 05/100".
  if (hundredths != 0) words += QStringLiteral(" %1/100").arg(twoDigits(int(hundredths)));
  return words;
}

void KvTransferTemplatePrintingCtrl::setDataEntries(const QList<KvCDBasisEntry*>& entries) {
  dataEntriesArray_.clear();
  // A null entry is kept as a null place rather than dropped, because the position in this list is
  // the transaction index the fields refer to.
  for (KvCDBasisEntry* entry : entries)
    dataEntriesArray_.append({entry ? entry->managedObjectContext() : nullptr, entry});
  updateDataFromEntry();
}

QList<KvCDBasisEntry*> KvTransferTemplatePrintingCtrl::dataEntries() const {
  QList<KvCDBasisEntry*> entries;
  // The context is tested before the entry is touched, since the entry's pointer means nothing
  // once its context is gone. The result has one element per held entry, null for those that drop
  // out, so the indexes do not shift.
  for (const HeldEntry& held : dataEntriesArray_) {
    // An object lives as long as its context; one deleted since is no longer filled from.
    KvCDBasisEntry* entry =
        held.context && held.entry && !held.entry->isDeleted() &&
                held.context->objectRegisteredForID(held.entry->objectID()) == held.entry
            ? held.entry
            : nullptr;
    entries.append(entry);
  }
  return entries;
}

void KvTransferTemplatePrintingCtrl::updateDataFromEntry() {
  const QList<KvCDBasisEntry*> entries = dataEntries();
  if (entries.isEmpty()) return;
  qint64 last = 0;
  for (const KvTransferPrintingTextField* field : textFieldsArray_)
    last = std::max(last, field->transactionIndex());
  // Limits the run to indexes that have both a field and a transaction. With fields up to index 2
  // and two transactions, 2 becomes 1 and the third set of fields stays as it is; with fields of
  // index 0 only, further transactions are ignored.
  if (last >= entries.size()) last = entries.size() - 1;
  for (qint64 i = 0; i <= last; ++i) fillFromEntry(entries[i], i);
  // Filled in from the transactions: nothing the user typed yet.
  if (unsent_) unsent_->markAtRest();
}

void KvTransferTemplatePrintingCtrl::fillFromEntry(KvCDBasisEntry* basis, qint64 index) {
  auto* entry = dynamic_cast<KvCDEntry*>(basis);
  if (!entry) return;  // a split or a transaction deleted meanwhile fills nothing
  // A new Filler per transaction: what was filled for one index must not block the partner values
  // of the next.
  Filler filler(textFieldsArray_, index);

  const QDateTime dateTime = entry->date();
  if (dateTime.isValid()) {
    // The day parts are read in UTC. A date held as midnight UTC would otherwise show the day
    // before on a computer set to a zone west of Greenwich.
    const QDate day = dateTime.toUTC().date();
    filler.fill(Date, KvCDateFormatter::standardDateFormatter()->stringFromDate(dateTime));
    filler.fill(Year, QString::number(day.year()));
    const QString year = QString::number(day.year());
    filler.fill(YearTwoDigits, year.size() > 2 ? year.right(2) : year);
    filler.fill(Month, twoDigits(day.month()));
    filler.fill(Day, twoDigits(day.day()));
  }

  // A missing amount reads as zero through the accessor: ask for the stored value itself.
  std::optional<kvp::Decimal> amount;
  if (entry->valueForKey(QStringLiteral("amount")).isValid()) amount = entry->amount();
  // A transaction without an amount counts as incoming: the partner is then the payer and the own
  // account the remittee.
  const bool incoming = !amount || !amount->isNegative();
  if (amount && !amount->isNaN()) {
    // Foreign amounts with more fraction digits are rounded half-even to cents first, so that
    // the whole units and the cents add up to the printed amount.
    const kvp::Decimal absolute = amount->abs().rounded(2, kvp::RoundingMode::Bankers);
    // Rounding down keeps the whole units from taking the cents along: 12.345 is 12.34 after
    // half-even rounding, which gives 12 and "34".
    const kvp::Decimal whole = absolute.rounded(0, kvp::RoundingMode::Down);
    filler.fill(Amount, amountFormatter().stringFromNumber(absolute));
    filler.fill(AmountWholeUnits, whole.toString());
    filler.fill(AmountCents,
                twoDigits(int((absolute - whole).multiplyingByPowerOf10(2).toLongLong())));
    if (hasFieldOfType(AmountSpelledOut, index)) {
      const QString words = spelledOutAmount(absolute, QLocale());
      // Empty words mean that the speller could not be set up; the field is then left alone
      // instead of showing bare dashes.
      if (!words.isEmpty()) filler.fill(AmountSpelledOut, QStringLiteral("--- %1 ---").arg(words));
    }
  }

  if (const KvCDCategory* category = entry->category(); category && !category->name().isNull())
    filler.fill(Category, category->name());

  const KvCDBasisEntry* partnerEntry = entry->transfer_entry();
  const KvCDAccount* partnerAccount = partnerEntry ? partnerEntry->account() : nullptr;
  const KvCDAccountRelationship* relation = entry->transfer_account_relation();
  const KvCDContact* contact = entry->transfer_contact();
  const KvCDAccountRelationship* contactAccount = nullptr;
  if (contact) {
    const auto accounts = contact->account_relationship();
    // Only a contact with exactly one account is used; with several there is no telling which one
    // was meant.
    if (accounts.size() == 1) contactAccount = *accounts.begin();
  }
  const Details p1 = detailsOf(partnerAccount);
  const Details p2 = detailsOf(relation);
  const Details p3 = detailsOf(contactAccount);
  const KvCDAccount* own = entry->account();

  // The order of these calls decides who wins: first the partner account, then the relation, then
  // the contact's account, each later one only filling gaps. IBAN and BIC are decided separately,
  // so the IBAN may come from one source and the BIC from the next.
  filler.fillPartner(true, incoming, PayerIban, RemitteeIban, p1.iban);
  filler.fillPartner(true, incoming, PayerBic, RemitteeBic, p1.bic);
  filler.fillPartner(false, incoming, PayerIban, RemitteeIban, p2.iban);
  filler.fillPartner(false, incoming, PayerBic, RemitteeBic, p2.bic);
  filler.fillPartner(false, incoming, PayerIban, RemitteeIban, p3.iban);
  filler.fillPartner(false, incoming, PayerBic, RemitteeBic, p3.bic);
  // The own account comes after the partner sources and overwrites, so a partner value that
  // slipped to the own side gives way wherever the own account has a value that is not null.
  if (own) {
    filler.fill(incoming ? RemitteeIban : PayerIban, own->iban());
    filler.fill(incoming ? RemitteeBic : PayerBic, own->bic());
  }
  filler.fillPartner(true, incoming, PayerAccountNumber, RemitteeAccountNumber, p1.accountNumber);
  filler.fillPartner(true, incoming, PayerBankCode, RemitteeBankCode, p1.bankCode);
  filler.fillPartner(false, incoming, PayerAccountNumber, RemitteeAccountNumber, p2.accountNumber);
  filler.fillPartner(false, incoming, PayerBankCode, RemitteeBankCode, p2.bankCode);
  filler.fillPartner(false, incoming, PayerAccountNumber, RemitteeAccountNumber, p3.accountNumber);
  filler.fillPartner(false, incoming, PayerBankCode, RemitteeBankCode, p3.bankCode);
  if (own) {
    filler.fill(incoming ? RemitteeAccountNumber : PayerAccountNumber, own->account_id());
    filler.fill(incoming ? RemitteeName : PayerName, own->holder_name());
  }

  // The first name that is not empty wins: the partner account's holder, then the contact, then
  // the text stored with the transaction.
  QString partnerName;
  for (const QString& candidate :
       {partnerAccount ? partnerAccount->holder_name() : QString(),
        contact ? contact->representation_name_no_nickname_with_other_name() : QString(),
        entry->transfer_text()}) {
    if (!candidate.isEmpty()) {
      partnerName = candidate;
      break;
    }
  }
  if (!partnerName.isEmpty()) filler.fill(incoming ? PayerName : RemitteeName, partnerName);

  if (own && !own->currency().isNull()) filler.fill(CurrencyCode, own->currency());

  const QString title = entry->title();
  if (!title.isNull()) {
    // Two separate runs, each starting at the beginning of the title, so the copy repeats the text
    // instead of continuing it.
    filler.runTitle(Title, title);
    filler.runTitle(TitleCopy, title);
  }

  const QString partnerBank = firstSet({p1.bankName, p2.bankName, p3.bankName});
  const QString ownBank = own ? own->bank_name() : QString();
  filler.runBankName(incoming ? RemitteeBankName : PayerBankName, ownBank);
  filler.runBankName(incoming ? PayerBankName : RemitteeBankName, partnerBank);
}

bool KvTransferTemplatePrintingCtrl::hasFieldOfType(qint64 type, qint64 index) const {
  return std::any_of(textFieldsArray_.begin(), textFieldsArray_.end(), [&](const auto* field) {
    return field->textFieldType() == type && field->transactionIndex() == index;
  });
}

// Built once on first use and shared by later calls; callers get it const, so its settings stay
// fixed. With two fraction digits as both minimum and maximum, 5 is printed with two zeros as
// decimals.
const KvCNumberFormatter& KvTransferTemplatePrintingCtrl::amountFormatter() {
  // The standard amount formatter's settings, without grouping separators.
  static const std::unique_ptr<KvCNumberFormatter> formatter = [] {
    auto f = std::make_unique<KvCNumberFormatter>();
    f->setFormatterBehavior(kvp::NumberFormatter::Behavior::Behavior10_4);
    f->setNumberStyle(kvp::NumberFormatter::Style::Decimal);
    f->setGeneratesDecimalNumbers(true);
    f->setMinimumFractionDigits(2);
    f->setMaximumFractionDigits(2);
    f->setMinimumIntegerDigits(1);
    f->setMaximumIntegerDigits(309);
    f->setUsesGroupingSeparator(false);
    return f;
  }();
  return *formatter;
}
