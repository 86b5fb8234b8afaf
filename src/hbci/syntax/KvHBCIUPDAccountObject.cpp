/*
 * Holds one bank account as optional fields plus its allowed jobs, and moves it in and out of
 * keyed archives. The init functions start an account from a number or an IBAN, addJobsFromArray()
 * collects job dictionaries, and the job queries search these by code. encodeWithCoder() and
 * registerArchiveClass() are a pair that must use the same keys and value types; a new field
 * belongs in both and in isEqualTo().
 */
#include "KvHBCIUPDAccountObject.h"

#include <algorithm>

#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "KvHBCIKeys.h"

#include <QtCore/QVariantMap>

namespace {

const QString kJobCode = KV_HBCI_KEY(ErlaubteGeschaeftsvorfaelle_Kennung);

}  // namespace

std::shared_ptr<KvHBCIUPDAccountObject> KvHBCIUPDAccountObject::initWithAccountID(
    const std::optional<QString>& accountID) {
  if (!accountID || accountID->isEmpty()) return nullptr;
  auto account = std::make_shared<KvHBCIUPDAccountObject>();
  account->accountID = accountID;
  return account;
}

std::shared_ptr<KvHBCIUPDAccountObject> KvHBCIUPDAccountObject::initWithIBAN(
    const std::optional<QString>& iban) {
  if (!iban) return nullptr;
  QString compact = iban->toUpper();
  compact.remove(QLatin1Char(' '));
  // Tested after the blanks are gone, so an IBAN of blanks alone counts as empty.
  if (compact.isEmpty()) return nullptr;
  auto account = std::make_shared<KvHBCIUPDAccountObject>();
  account->accountID = compact;
  // DE, two check digits, the eight-digit bank code and the ten-digit account number.
  const bool german = compact.size() == 22 && compact.startsWith(QLatin1String("DE")) &&
                      std::all_of(compact.cbegin() + 2, compact.cend(), [](QChar c) {
                        // Only ASCII digits pass; QChar::isDigit() would also accept digits of
                        // other scripts. The check digits are not verified.
                        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
                      });
  if (german) {
    // "DE12 1234 5678 0000 0123 45" gives bank code "12345678" and number "0000012345", shortened
    // to "12345". The size test in the loop keeps one digit, so ten zeros become "0".
    QString number = compact.mid(12);
    while (number.size() > 1 && number.startsWith(QLatin1Char('0'))) number.remove(0, 1);
    account->accountID = number;
    account->bank_id = compact.mid(4, 8);
    account->country_code = QStringLiteral("280");
  }
  return account;
}

void KvHBCIUPDAccountObject::addJobsFromArray(const std::optional<QVariantList>& jobs) {
  if (!jobs || jobs->isEmpty()) return;
  // The list comes into being only when there is something to add, so "none" stays distinct from a
  // list in isEqualTo() and in the archive.
  if (!allowedJobs_) allowedJobs_.emplace();
  for (const QVariant& job : *jobs) {
    // Whole dictionaries are compared, so two entries with the same job code but other differences
    // both stay. Repeats within the added array are dropped too, because the list grows during the
    // loop.
    if (!allowedJobs_->contains(job)) allowedJobs_->append(job);
  }
}

bool KvHBCIUPDAccountObject::isJobAllowed(const QString& jobCode) const {
  // Without a list no job counts as allowed.
  if (!allowedJobs_) return false;
  for (const QVariant& job : *allowedJobs_) {
    if (job.toMap().value(kJobCode).toString() == jobCode) return true;
  }
  return false;
}

QStringList KvHBCIUPDAccountObject::allowedJobCodes() const {
  QStringList codes;
  if (!allowedJobs_) return codes;
  for (const QVariant& job : *allowedJobs_) {
    const QVariant code = job.toMap().value(kJobCode);
    // An entry without a code is left out, so the result can be shorter than the job list; a code
    // held by two entries appears twice.
    if (code.isValid()) codes.append(code.toString());
  }
  return codes;
}

// An absent field equals only another absent one, not an empty string or zero. The allowed jobs
// must also stand in the same order.
bool KvHBCIUPDAccountObject::isEqualTo(const KvHBCIUPDAccountObject& o) const {
  return accountID == o.accountID && subaccount_mark == o.subaccount_mark &&
         country_code == o.country_code && bank_id == o.bank_id && iban == o.iban && bic == o.bic &&
         customer_id == o.customer_id && account_holder_name == o.account_holder_name &&
         account_kind == o.account_kind && currency == o.currency &&
         account_holder_name2 == o.account_holder_name2 && account_name == o.account_name &&
         limit_amount == o.limit_amount && limit_currency == o.limit_currency &&
         limit_kind == o.limit_kind && limit_days == o.limit_days &&
         sepa_allowed == o.sepa_allowed && allowedJobs_ == o.allowedJobs_;
}

QString KvHBCIUPDAccountObject::description() const {
  if (!accountID) return QStringLiteral("Account is not valid");
  auto v = [](const std::optional<QString>& s) { return s.value_or(QStringLiteral("(null)")); };
  // All four values go into one arg() call, so a "%1" inside a value is not taken for a place
  // marker, as it could be with chained calls.
  QString text = QStringLiteral("Account %1 (%2) %3 / %4")
                     .arg(*accountID, v(subaccount_mark), v(bank_id), v(country_code));
  auto line = [&text](const char* label, const std::optional<QString>& value) {
    if (value) text += QStringLiteral("\n    %1: %2").arg(QString::fromLatin1(label), *value);
  };
  // Keeps an absent number absent, so that line() leaves the row out instead of showing 0.
  auto num = [](const std::optional<qint64>& n) {
    return n ? std::optional<QString>(QString::number(*n)) : std::nullopt;
  };
  line("Name", account_name);
  line("Holder", account_holder_name);
  line("Holder 2", account_holder_name2);
  line("IBAN", iban);
  line("BIC", bic);
  line("Customer ID", customer_id);
  line("Currency", currency);
  line("Kind", num(account_kind));
  // The amount decides whether the row appears: "1000," with "EUR" gives "1000, EUR", and a
  // currency without an amount is not shown.
  line("Limit", limit_amount ? std::optional<QString>(*limit_amount + QLatin1Char(' ') +
                                                      limit_currency.value_or(QString()))
                             : std::nullopt);
  line("Limit kind", limit_kind);
  line("Limit days", num(limit_days));
  const QStringList jobs = allowedJobCodes();
  text += jobs.isEmpty()
              ? QStringLiteral("\n    Allowed Jobs: unknown or none")
              : QStringLiteral("\n    Allowed Jobs: %1").arg(jobs.join(QStringLiteral(", ")));
  text += sepa_allowed ? QStringLiteral("\n    SEPA: YES") : QStringLiteral("\n    SEPA: NO");
  return text;
}

QStringList KvHBCIUPDAccountObject::archiveClassChain() const {
  // The first name is also the one registerArchiveClass() registers; the two must change together,
  // and archives already written carry the present name.
  return {QStringLiteral("KvHBCIUPDAccountObject"), QStringLiteral("NSObject")};
}

void KvHBCIUPDAccountObject::encodeWithCoder(kvp::KeyedArchiver& coder) const {
  // Absent fields are not written at all. The reader turns a missing key back into none, so the
  // difference between absent and empty survives.
  auto put = [&coder](const auto& value, const char* key) {
    if (value) coder.encodeObject(QVariant::fromValue(*value), QString::fromLatin1(key));
  };
  put(accountID, "UPD_accountID");
  put(bank_id, "UPD_bankID");
  put(subaccount_mark, "UPD_subaccountMark");
  put(country_code, "UPD_country");
  put(iban, "UPD_iban");
  put(bic, "UPD_bic");
  put(customer_id, "UPD_customerID");
  put(account_kind, "UPD_accountKind");
  put(currency, "UPD_currency");
  // The keys are part of the archive format and are read back with exactly this spelling; changing
  // it would lose these names from archives already written.
  put(account_holder_name, "UPD_accountHoldeName");
  put(account_holder_name2, "UPD_accountHoldeName2");
  put(account_name, "UPD_accountName");
  put(limit_amount, "UPD_limitAmount");
  put(limit_currency, "UPD_limitCurrency");
  put(limit_kind, "UPD_limitKind");
  put(limit_days, "UPD_limitDays");
  put(allowedJobs_, "UPD_allowedJobs");
  // A boolean number object, not a plain boolean value.
  coder.encodeObject(QVariant(sepa_allowed), QStringLiteral("UPD_sepa_allowed"));
}

void KvHBCIUPDAccountObject::registerArchiveClass(kvp::KeyedUnarchiver& coder) {
  coder.registerClass(
      QStringLiteral("KvHBCIUPDAccountObject"),
      [](kvp::KeyedUnarchiver& c) -> kvp::ArchivableObject {
        auto a = std::make_shared<KvHBCIUPDAccountObject>();
        const QStringList text{QStringLiteral("NSString")};
        const QStringList number{QStringLiteral("NSNumber")};
        // An invalid variant means the archive has no value under the key and becomes none, the
        // counterpart of put() in encodeWithCoder().
        auto str = [&](const char* key) -> std::optional<QString> {
          const QVariant v = c.decodeObjectForKey(QString::fromLatin1(key), text);
          return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
        };
        auto num = [&](const char* key) -> std::optional<qint64> {
          const QVariant v = c.decodeObjectForKey(QString::fromLatin1(key), number);
          return v.isValid() ? std::optional<qint64>(v.toLongLong()) : std::nullopt;
        };
        a->accountID = str("UPD_accountID");
        a->bank_id = str("UPD_bankID");
        a->subaccount_mark = str("UPD_subaccountMark");
        a->country_code = str("UPD_country");
        a->iban = str("UPD_iban");
        a->bic = str("UPD_bic");
        a->customer_id = str("UPD_customerID");
        a->account_kind = num("UPD_accountKind");
        a->currency = str("UPD_currency");
        a->account_holder_name = str("UPD_accountHoldeName");
        a->account_holder_name2 = str("UPD_accountHoldeName2");
        a->account_name = str("UPD_accountName");
        a->limit_amount = str("UPD_limitAmount");
        a->limit_currency = str("UPD_limitCurrency");
        a->limit_kind = str("UPD_limitKind");
        a->limit_days = num("UPD_limitDays");
        // The class list has to cover the array, the job dictionaries in it and the values these
        // hold.
        const QVariant jobs = c.decodeObjectForKey(
            QStringLiteral("UPD_allowedJobs"),
            {QStringLiteral("NSArray"), QStringLiteral("NSDictionary"), QStringLiteral("NSString"),
             QStringLiteral("NSNumber"), QStringLiteral("NSData")});
        if (jobs.isValid()) {
          // The class list also admits a dictionary or a string as the outer object, so the list
          // type needs its own check.
          if (jobs.metaType().id() != QMetaType::QVariantList) {
            c.failWithReason(QStringLiteral("\"UPD_allowedJobs\" is no array"));
            return nullptr;
          }
          a->allowedJobs_ = jobs.toList();
        }
        // Written before the SEPA flag existed: not allowed.
        const QVariant sepa = c.decodeObjectForKey(QStringLiteral("UPD_sepa_allowed"), number);
        a->sepa_allowed = sepa.isValid() && sepa.toBool();
        // Decoding errors from all the reads above are checked once here; a partly filled account
        // is then dropped.
        if (c.hasFailed()) return nullptr;
        return a;
      });
}
