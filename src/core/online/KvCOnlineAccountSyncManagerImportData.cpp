/*
 * Brings bank transactions of three kinds (MT940, DKKKU and OFX) into an account, without
 * importing a booking twice. The three public-style entry functions at the end read the day and
 * amount and hand over to importSingle, which drops unreadable ones, looks for an earlier import
 * by day-and-amount identifier, then for a matching entry of the same day, and makes a new entry
 * last. The dictionary builders decide what is stored on an entry, and the comparison functions
 * read those same keys back on a later import, so both sides must change together. A run shares
 * the set of used entries, the settings map and the identifier index; an entry in that set is not
 * matched a second time.
 */
#include "KvCDAccount.h"
#include "KvCDBasisEntry.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCDateFormatter.h"
#include "KvCNumberFormatter.h"
#include "KvCOnlineAccountSyncManager.h"
#include "KvCTransactionsManager.h"
#include "KvHelper.h"

#include "KvHBCIDKKKUTransaction.h"
#include "KvHBCIKeys.h"
#include "KvMT940Transaction.h"
#include "KvOFXStatementTransaction.h"

#include "Decimal.h"
#include "FetchRequest.h"
#include "ManagedObjectContext.h"
#include "Predicate.h"

#include <QtCore/QDebug>
#include <QtCore/QHash>

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QVariant>

namespace {

// Reads an amount back from stored import data, either as a decimal or as text that parses as one.
// Missing, null and unparsable values all give nullopt, but a stored NaN passes through, so
// callers test for it themselves.
std::optional<kvp::Decimal> importDataDecimal(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  if (value.metaType() == QMetaType::fromType<kvp::Decimal>()) return value.value<kvp::Decimal>();
  bool ok = false;
  const kvp::Decimal read = kvp::Decimal::fromString(value.toString(), &ok);
  if (!ok) return std::nullopt;
  return read;
}

}  // namespace

bool KvCOnlineAccountSyncManager::sameMT940ImportDataDictsDictB(
    const std::optional<QVariantMap>& optionalA, const std::optional<QVariantMap>& optionalB) {
  if (!optionalA || !optionalB) return false;
  const QVariantMap& dictA = *optionalA;
  const QVariantMap& dictB = *optionalB;
  const QString line61 = QStringLiteral("61");
  const QString line86 = QStringLiteral("86");
  if (dictA.contains(line61) != dictB.contains(line61)) return false;
  if (dictA.contains(line61) &&
      dictA.value(line61).toByteArray() != dictB.value(line61).toByteArray())
    return false;
  if (dictA.contains(line86) != dictB.contains(line86)) return false;
  if (!dictA.contains(line86)) return true;
  const QByteArray a = dictA.value(line86).toByteArray();
  const QByteArray b = dictB.value(line86).toByteArray();
  if (a == b) return true;
  // A structured field 86 starts with the business-transaction code, which banks have been
  // seen to change between two deliveries of one booking.
  return a.size() == b.size() && a.size() >= 4 && a.mid(3) == b.mid(3);
}

// Equality rests on the raw bytes alone. If either side lacks them there is no proof of sameness,
// so the answer is false.
bool KvCOnlineAccountSyncManager::sameDKKKUImportDataDictsDictB(
    const std::optional<QVariantMap>& optionalA, const std::optional<QVariantMap>& optionalB) {
  if (!optionalA || !optionalB) return false;
  const QVariantMap& dictA = *optionalA;
  const QVariantMap& dictB = *optionalB;
  const QString key = QStringLiteral("original_data");
  if (!dictA.contains(key) || !dictB.contains(key)) return false;
  return dictA.value(key).toByteArray() == dictB.value(key).toByteArray();
}

// Identical original text settles the question at once. Otherwise the text may have changed
// between two downloads, and the transactions still count as the same if transaction ID, day and
// rounded amount all agree.
bool KvCOnlineAccountSyncManager::sameOFXImportDataDictsDictB(
    const std::optional<QVariantMap>& optionalA, const std::optional<QVariantMap>& optionalB) {
  if (!optionalA || !optionalB) return false;
  const QVariantMap& dictA = *optionalA;
  const QVariantMap& dictB = *optionalB;
  const QString original = QStringLiteral("originalDataString");
  // Both sides must hold the original text even for the second test below, so a dictionary without
  // that key never matches.
  if (!dictA.contains(original) || !dictB.contains(original)) return false;
  if (dictA.value(original).toString() == dictB.value(original).toString()) return true;

  const QString fitid = QStringLiteral("fiTransactionID");
  const QString posted = QStringLiteral("datePosted");
  const QString amount = QStringLiteral("amount");
  // Without an ID on both sides the second test stops here: day and amount alone would also fit
  // two separate bookings, such as two equal purchases on one day.
  if (!dictA.contains(fitid) || !dictB.contains(fitid)) return false;
  if (dictA.value(fitid).toString() != dictB.value(fitid).toString()) return false;
  const QDateTime dateA = dictA.value(posted).toDateTime();
  const QDateTime dateB = dictB.value(posted).toDateTime();
  if (!dateA.isValid() || !dateB.isValid()) return false;
  // Compares the calendar day and not the time, so a changed posting time does not turn a known
  // booking into a new one.
  if (!KvHelper::helper()->sameDateDate2(dateA, dateB)) return false;
  const std::optional<kvp::Decimal> amountA = importDataDecimal(dictA.value(amount));
  const std::optional<kvp::Decimal> amountB = importDataDecimal(dictB.value(amount));
  if (!amountA || !amountB || amountA->isNaN() || amountB->isNaN()) return false;
  // The builder stores the amount unrounded, so both sides are rounded with the same handler
  // before they are compared.
  const kvp::DecimalHandler& handler = KvCNumberFormatter::standardKavaroNumberHandler();
  return amountA->roundingAccordingToBehavior(handler) ==
         amountB->roundingAccordingToBehavior(handler);
}

// ---- The three import-data dictionaries and the identifier.

namespace {

// These names are the keys under which import data is stored on entries and looked up again. With
// a changed value, entries already in a database would no longer be recognised as imported.
const QString kSourceMT940 = QStringLiteral("hbci_mt940");
const QString kSourceDKKKU = QStringLiteral("hbci_dkkku");
const QString kSourceOFX = QStringLiteral("ofx_transaction");

// Keeps the amount as a typed decimal in the variant. importDataDecimal then gets it back without
// a detour through text.
QVariant decimalVariant(const kvp::Decimal& value) { return QVariant::fromValue(value); }

// A null string leaves the key out, whereas an empty but non-null one is stored. The duplicate
// test for MT940 relies on this difference, because it skips keys the stored dictionary does not
// contain.
void putText(QVariantMap& dict, const char* key, const QString& value) {
  if (!value.isNull()) dict.insert(QString::fromLatin1(key), value);
}

kvp::Decimal roundedAmount(const kvp::Decimal& value) {
  return value.roundingAccordingToBehavior(KvCNumberFormatter::standardKavaroNumberHandler());
}

// Tells whether an older dictionary states a value that can be compared. Anything that is not a
// string, a missing key included, counts as not stated.
bool isNonEmptyText(const QVariant& value) {
  return value.metaType() == QMetaType::fromType<QString>() && !value.toString().isEmpty();
}

// An amount dictionary of the previous version: "Betrag_Wert" with a decimal comma, negated for
// a debit ("D").
std::optional<kvp::Decimal> kavaro3Amount(const QVariant& value) {
  // For example "12,50" with the mark "D" gives -12.50, and with another mark or none it stays
  // 12.50. A value that is not a dictionary, or has no readable text amount, gives nullopt.
  if (value.metaType() != QMetaType::fromType<QVariantMap>()) return std::nullopt;
  const QVariantMap dict = value.toMap();
  const QVariant text = dict.value(KV_HBCI_KEY(Betrag_Wert));
  if (text.metaType() != QMetaType::fromType<QString>()) return std::nullopt;
  bool ok = false;
  kvp::Decimal amount = kvp::Decimal::fromString(text.toString().trimmed(), &ok, u',');
  if (!ok || amount.isNaN()) return std::nullopt;
  if (dict.value(KV_HBCI_KEY(Betrag_SollHabenKennzeichen)).toString() == QLatin1String("D"))
    amount =
        amount.multiplyingBy(kvp::Decimal(-1), KvCNumberFormatter::standardKavaroNumberHandler());
  return amount;
}

// The identifier of a transaction's day and amount, written with fixed formats (never the
// user's locale): identifiers are stored and compared across databases.
QString identifierWith(const QDateTime& date, const std::optional<kvp::Decimal>& amount,
                       KvCDateFormatter& usDate, KvCNumberFormatter& usNumber) {
  // The null string returned here means "no identifier"; importSingle tests a prepared identifier
  // with isNull() for this reason.
  if (!date.isValid() || !amount || amount->isNaN()) return {};
  // Both parts go into one arg() call, so a percent sign in the first text cannot be taken for the
  // second placeholder.
  return QStringLiteral("%1#%2").arg(usDate.stringFromDate(date),
                                     usNumber.stringFromNumber(*amount));
}

bool sameRoundedAmount(const std::optional<kvp::Decimal>& a, const std::optional<kvp::Decimal>& b) {
  // Two missing amounts are not equal here. An unknown amount must not make two bookings look the
  // same.
  if (!a || !b || a->isNaN() || b->isNaN()) return false;
  return roundedAmount(*a) == roundedAmount(*b);
}

}  // namespace

// Builds the dictionary that is stored on the entry and compared on the next import. Optional
// values are left out when the bank sent none, so a later comparison can tell "not delivered" from
// "different".
QVariantMap KvCOnlineAccountSyncManager::importDataDictFromMT940Transaction(
    const KvMT940Transaction& transaction) const {
  QVariantMap dict;
  QVariantMap raw;
  if (const auto lines = transaction.mt940_data_dict())
    for (auto it = lines->cbegin(); it != lines->cend(); ++it) raw.insert(it.key(), it.value());
  // Inserted even when the transaction has no raw lines; the key then holds an empty map.
  // sameMT940ImportDataDictsDictB later receives this map as one side of its comparison.
  dict.insert(QStringLiteral("mt940DataDict"), raw);
  putText(dict, "opening_saldo_date", transaction.opening_saldo_date());
  putText(dict, "closing_saldo_date", transaction.closing_saldo_date());
  putText(dict, "valuta_date", transaction.valuta_date());
  putText(dict, "booking_date", transaction.booking_date());
  if (transaction.amount() && !transaction.amount()->isNaN())
    dict.insert(QStringLiteral("amount"), decimalVariant(*transaction.amount()));
  putText(dict, "bank_id", transaction.bank_id());
  putText(dict, "account_id", transaction.account_id());
  putText(dict, "bank_id_of_transfer_partner", transaction.bank_id_of_transfer_partner());
  putText(dict, "account_id_of_transfer_partner", transaction.account_id_of_transfer_partner());
  if (const auto names = transaction.names_of_transfer_partner())
    dict.insert(QStringLiteral("names_of_transfer_partner"), *names);
  // A negative position stands for no known order within the day and is not stored.
  if (transaction.indexPositionAtDay() >= 0)
    dict.insert(QStringLiteral("sort_index"), qint64(transaction.indexPositionAtDay()));
  return dict;
}

// The raw bytes under "original_data" are what sameDKKKUImportDataDictsDictB compares, and without
// them a later delivery cannot be recognised by that function. The other keys play no part in that
// comparison.
QVariantMap KvCOnlineAccountSyncManager::importDataDictFromDKKKUTransaction(
    const KvHBCIDKKKUTransaction& transaction) const {
  QVariantMap dict;
  if (!transaction.data().isNull())
    dict.insert(QStringLiteral("original_data"), transaction.data());
  if (transaction.buchungsBetrag() && !transaction.buchungsBetrag()->isNaN())
    dict.insert(QStringLiteral("amount"), decimalVariant(*transaction.buchungsBetrag()));
  putText(dict, "booking_date", transaction.buchungsdatum());
  if (transaction.transaktionsbeschreibungen())
    dict.insert(QStringLiteral("booking_desc"), *transaction.transaktionsbeschreibungen());
  putText(dict, "transfer_partner_desc", transaction.umsatzGetaetigtVon());
  return dict;
}

// The original text serves the quick comparison in sameOFXImportDataDictsDictB; transaction ID,
// date and amount serve its second test. The amount is stored as delivered and rounded only when
// compared.
QVariantMap KvCOnlineAccountSyncManager::importDataDictFromOFXTransaction(
    const KvOFXStatementTransaction& transaction) const {
  QVariantMap dict;
  dict.insert(QStringLiteral("originalDataString"), transaction.originalDataString());
  if (transaction.datePosted().isValid())
    dict.insert(QStringLiteral("datePosted"), transaction.datePosted());
  if (transaction.amount() && !transaction.amount()->isNaN())
    dict.insert(QStringLiteral("amount"), decimalVariant(*transaction.amount()));
  putText(dict, "fiTransactionID", transaction.fiTransactionID());
  putText(dict, "checkOrReferenceNumber", transaction.checkOrReferenceNumber());
  putText(dict, "referenceNumber", transaction.referenceNumber());
  putText(dict, "payeeName", transaction.payeeName());
  putText(dict, "memo", transaction.memo());
  return dict;
}

// Makes source name, dictionary and archive ahead of the import, so importSingle need not build
// them. It uses the formatters passed in and not the members created on demand, which lets it stay
// const. Those formatters must write the same text as the US formatters in
// importDataIdentifierForDateAmount, or identifiers made here would not match stored ones.
KvCOnlineAccountSyncManager::PreparedImportData KvCOnlineAccountSyncManager::prepareImportData(
    const std::any& value, KvCDateFormatter& usDate, KvCNumberFormatter& usNumber) const {
  PreparedImportData prepared;
  // any_cast matches the exact type only: the value must hold a shared_ptr to the non-const
  // transaction. A null pointer or another type falls through all three branches and returns an
  // empty result without an archive.
  if (const auto* t = std::any_cast<std::shared_ptr<KvMT940Transaction>>(&value); t && *t) {
    prepared.source = kSourceMT940;
    prepared.dict = importDataDictFromMT940Transaction(**t);
  } else if (const auto* t = std::any_cast<std::shared_ptr<KvHBCIDKKKUTransaction>>(&value);
             t && *t) {
    prepared.source = kSourceDKKKU;
    prepared.dict = importDataDictFromDKKKUTransaction(**t);
  } else if (const auto* t = std::any_cast<std::shared_ptr<KvOFXStatementTransaction>>(&value);
             t && *t) {
    prepared.source = kSourceOFX;
    prepared.dict = importDataDictFromOFXTransaction(**t);
    // The day and amount its import reads (the amount rounded to cents).
    const auto& amount = (*t)->amount();
    // Rounds exactly as the OFX entry function does before it calls importSingle. Both ways to the
    // identifier therefore start from the same amount.
    prepared.identifier = identifierWith(
        (*t)->datePosted(),
        amount && !amount->isNaN() ? std::optional(roundedAmount(*amount)) : std::nullopt, usDate,
        usNumber);
  } else {
    return prepared;
  }
  prepared.archive = KvCDBasisEntry::importDataArchiveForDataSource(prepared.dict, prepared.source);
  return prepared;
}

// Created on first use and kept by the member, so the caller must not delete the returned pointer.
// The format reads two digits each for year, month and day: "240131" is year 24, month 01, day 31.
KvCDateFormatter* KvCOnlineAccountSyncManager::mt940DateFormatter() {
  if (!mt940DateFormatter_) {
    mt940DateFormatter_ = std::make_unique<KvCDateFormatter>();
    mt940DateFormatter_->setLocale(QStringLiteral("de_DE"));
    mt940DateFormatter_->setDateFormat(QStringLiteral("yyMMdd"));
  }
  return mt940DateFormatter_.get();
}

// Gives the text under which an import is found again, day and amount joined by "#". It is not
// unique, since two bookings of the same day and amount share it; importSingle therefore compares
// the import data as well. Bad input returns a null string before any formatter is created.
QString KvCOnlineAccountSyncManager::importDataIdentifierForDateAmount(
    const QDateTime& date, const std::optional<kvp::Decimal>& amount) {
  if (!date.isValid() || !amount || amount->isNaN()) return {};
  if (!usDateFormatter_) usDateFormatter_ = KvCDateFormatter::createStandard_US_Formatter();
  if (!usNumberFormatter_) usNumberFormatter_ = KvCNumberFormatter::standard_US_Formatter();
  return identifierWith(date, amount, *usDateFormatter_, *usNumberFormatter_);
}

// Makes texts comparable whatever their line breaks, spaces and case. {"Miete ", "Juni 24"} and
// {"MIETE JU", "NI 24"} both become "mietejuni24". An empty or missing list gives nullopt, and two
// of those compare equal, so callers check for empty lists first.
std::optional<QString> KvCOnlineAccountSyncManager::makeCompareableStringFromStringsArray(
    const std::optional<QStringList>& texts) {
  if (!texts || texts->isEmpty()) return std::nullopt;
  QString joined = texts->join(QString());
  joined.remove(QLatin1Char(' '));
  joined.remove(QLatin1Char('\n'));
  joined.remove(QLatin1Char('\r'));
  return joined.toLower();
}

// Compares a dictionary of the older form with a new delivery. Amount and date must be present and
// equal. Partner account, bank, names and purpose count only where the old dictionary states them,
// since a gap there says nothing against a match.
bool KvCOnlineAccountSyncManager::isKavaro3ImportDataDictEqualToMT940Transaction(
    const std::optional<QVariantMap>& optionalDict, const KvMT940Transaction* transaction) {
  if (!optionalDict || !transaction) return false;
  const QVariantMap& dict = *optionalDict;
  const QVariant amount = dict.value(QStringLiteral("amount"));
  // The amount must be a typed decimal here; an amount kept as text makes the dictionary unequal.
  if (amount.metaType() != QMetaType::fromType<kvp::Decimal>()) return false;
  if (!sameRoundedAmount(amount.value<kvp::Decimal>(), transaction->amount())) return false;
  const QVariant date = dict.value(QStringLiteral("date"));
  if (date.metaType() != QMetaType::fromType<QString>() ||
      date.toString() != KvMT940Transaction::completeBookingDateFromMT940Transaction(*transaction))
    return false;
  const QVariant remoteAccount = dict.value(QStringLiteral("remoteAccountID"));
  if (isNonEmptyText(remoteAccount) &&
      remoteAccount.toString() != transaction->account_id_of_transfer_partner())
    return false;
  const QVariant remoteBank = dict.value(QStringLiteral("remoteBank"));
  if (isNonEmptyText(remoteBank) &&
      remoteBank.toString() != transaction->bank_id_of_transfer_partner())
    return false;
  const QStringList remoteNames = dict.value(QStringLiteral("remoteNames")).toStringList();
  if (!remoteNames.isEmpty()) {
    const auto names = transaction->names_of_transfer_partner();
    // The old data names a partner and the new delivery names none, which counts as a difference.
    if (!names || names->isEmpty()) return false;
    if (makeCompareableStringFromStringsArray(remoteNames) !=
        makeCompareableStringFromStringsArray(names))
      return false;
  }
  const QStringList purpose = dict.value(QStringLiteral("purpose")).toStringList();
  // With no purpose stored, the fields checked so far decide, and they all agreed.
  if (purpose.isEmpty()) return true;
  const auto usage = transaction->usage_texts();
  if (!usage || usage->isEmpty()) return false;
  return makeCompareableStringFromStringsArray(purpose) ==
         makeCompareableStringFromStringsArray(usage);
}

// The same rule for the older DKKKU form: booked amount and booking date are required, and each
// further field is compared only if the old dictionary holds it. Where it does, the new
// transaction must have the value too.
bool KvCOnlineAccountSyncManager::isKavaro3DKKKUImportDataDictEqualToKv4DKKKUTransaction(
    const std::optional<QVariantMap>& optionalDict,
    const KvHBCIDKKKUTransaction* transaction) const {
  if (!optionalDict || !transaction) return false;
  const QVariantMap& dict = *optionalDict;
  const QVariant booked = dict.value(KV_HBCI_KEY(DIKKU_Umsatz_BuchungsbetragDict));
  if (!sameRoundedAmount(kavaro3Amount(booked), transaction->buchungsBetrag())) return false;
  const QVariant bookingDate = dict.value(KV_HBCI_KEY(DIKKU_Umsatz_Buchungsdatum));
  // Both dates are compared as text without parsing, so they must be written in the same format.
  if (bookingDate.metaType() != QMetaType::fromType<QString>() ||
      bookingDate.toString() != transaction->buchungsdatum())
    return false;
  const QVariant receiptDate = dict.value(KV_HBCI_KEY(DIKKU_Umsatz_Belegdatum));
  if (isNonEmptyText(receiptDate) &&
      (transaction->belegdatum().isNull() || receiptDate.toString() != transaction->belegdatum()))
    return false;
  const QVariant usedAt = dict.value(KV_HBCI_KEY(DIKKU_Umsatz_GetaetigtVon));
  if (isNonEmptyText(usedAt) && (transaction->umsatzGetaetigtVon().isNull() ||
                                 usedAt.toString() != transaction->umsatzGetaetigtVon()))
    return false;
  const QVariant original = dict.value(KV_HBCI_KEY(DIKKU_Umsatz_OriginalBetragDict));
  if (original.metaType() == QMetaType::fromType<QVariantMap>()) {
    const QString currency = original.toMap().value(KV_HBCI_KEY(Betrag_Waehrung)).toString();
    if (!currency.isEmpty() && (transaction->originalBetragWaehrung().isNull() ||
                                currency != transaction->originalBetragWaehrung()))
      return false;
    // An original amount that cannot be read is skipped and does not speak against a match. The
    // currency has been compared before this, independently of the amount.
    if (const auto amount = kavaro3Amount(original))
      if (!sameRoundedAmount(amount, transaction->originalBetrag())) return false;
  }
  QStringList lines;
  // Rebuilds the description lines from numbered base and addition fields, counting from 1 up to
  // and including the last. Base "Hotel" with addition "Berlin" gives "Hotel Berlin", and a line
  // with both parts empty is dropped.
  for (int i = 1; i <= KvHBCIKey::DIKKU_DescriptionLines; ++i) {
    const QString basic = dict.value(KvHBCIKey::DIKKU_DescriptionBaseText(i)).toString();
    const QString addition = dict.value(KvHBCIKey::DIKKU_DescriptionAddition(i)).toString();
    if (!basic.isEmpty() && !addition.isEmpty())
      lines << basic + QLatin1Char(' ') + addition;
    else if (!basic.isEmpty())
      lines << basic;
    else if (!addition.isEmpty())
      lines << addition;
  }
  // The stored lines are known to be non-empty, so the left side has a value. A transaction
  // without descriptions gives nullopt on the right and counts as different.
  if (!lines.isEmpty() &&
      makeCompareableStringFromStringsArray(lines) !=
          makeCompareableStringFromStringsArray(transaction->transaktionsbeschreibungen()))
    return false;
  return true;
}

// ---- Importing one bank transaction.

// The import identifiers of the database's entries, read once per import job.
struct KvCOnlineAccountSyncManager::IdentifierIndex {
  // Used only as an address to tell one job from the next; it is never dereferenced.
  const void* job = nullptr;
  const kvp::ManagedObjectContext* context = nullptr;
  // A list for each identifier, because several entries can share day and amount. The pointers do
  // not own the entries, so the index has to go whenever entries may have been deleted behind its
  // back.
  QHash<QString, QList<kvp::ManagedObject*>> entries;
};

// One bank transaction on its way into the account: its kind, the key values of step 1 and the
// import data it leaves on the entry.
struct KvCOnlineAccountSyncManager::SingleImport {
  // Exactly one of these three pointers must be set. importSingle asks for mt940, then dkkku, and
  // otherwise uses ofx without a null check.
  const KvMT940Transaction* mt940 = nullptr;
  const KvHBCIDKKKUTransaction* dkkku = nullptr;
  const KvOFXStatementTransaction* ofx = nullptr;
  // An invalid date or a NaN amount is how the entry functions report an unreadable value; step 1
  // then rejects the item.
  QDateTime date;
  kvp::Decimal amount;
  QString identifier;
  QString source;
  QVariantMap dict;
  // The archive of `dict`, made ahead; empty when the dictionary was made here.
  QByteArray archive;
};

namespace {

QList<kvp::ManagedObject*> fetchLogged(kvp::ManagedObjectContext* context, const QString& entity,
                                       const kvp::PredicatePtr& predicate) {
  kvp::FetchRequest request;
  request.setEntityName(entity);
  request.setPredicate(predicate);
  kvp::StoreError error;
  // A failed fetch is logged and looks to the caller like a search without results.
  const auto found = context->executeFetchRequest(request, &error);
  if (!found) {
    qWarning().noquote() << QStringLiteral("Error: %1").arg(error.description());
    return {};
  }
  return *found;
}

bool settingsSwitch(const QVariantMap& settings, const char* key) {
  // A key missing from the settings reads as false, so a switch is off until it is set.
  return settings.value(QString::fromLatin1(key)).toBool();
}

}  // namespace

// Takes one transaction through four steps and returns an entry only when it made a new one. Null
// covers several outcomes: rejected, imported before, attached to an existing entry, or aborted.
// The caller tells an abort by importAborted_. If `prepared` is given it must come from this same
// transaction, because its contents are used unchecked.
KvCDEntry* KvCOnlineAccountSyncManager::importSingle(SingleImport& item, KvCDAccount* account,
                                                     Doubles& doubles,
                                                     QList<KvCDEntry*>* newEntries,
                                                     QVariantMap& importSettings,
                                                     const PreparedImportData* prepared) {
  // The fetches below run in the account's context, so an account that has none cannot be imported
  // into.
  if (!account || !account->managedObjectContext()) return nullptr;
  const KvHelper* helper = KvHelper::helper();
  // Step 1: a transaction without a readable date or amount, or before the connection's first
  // day, is not imported.
  if (!item.date.isValid() || item.amount.isNaN()) return nullptr;
  const QVariant ignoreDate = importSettings.value(QStringLiteral("ignoreDate"));
  // Without a valid "ignoreDate" there is no lower limit and transactions of any day go on.
  if (ignoreDate.isValid() && helper->date1SmallerDate2Date2(item.date, ignoreDate.toDateTime()))
    return nullptr;
  // An OFX transaction's identifier was made ahead with the day and amount read here.
  item.identifier = prepared && item.ofx && !prepared->identifier.isNull()
                        ? prepared->identifier
                        : importDataIdentifierForDateAmount(item.date, item.amount);
  if (prepared) {
    item.source = prepared->source;
    item.dict = prepared->dict;
    item.archive = prepared->archive;
  } else if (item.mt940) {
    item.source = kSourceMT940;
    item.dict = importDataDictFromMT940Transaction(*item.mt940);
  } else if (item.dkkku) {
    item.source = kSourceDKKKU;
    item.dict = importDataDictFromDKKKUTransaction(*item.dkkku);
  } else {
    item.source = kSourceOFX;
    item.dict = importDataDictFromOFXTransaction(*item.ofx);
  }
  kvp::ManagedObjectContext* context = account->managedObjectContext();

  // Step 2: imported before.
  QList<kvp::ManagedObject*> sameIdentifier;
  if (currentImportJob_) {
    // Within a run the identifiers are read once: every entry the run makes or attaches later is
    // in `doubles` and so never matched, and a question to the user drops the index.
    if (!identifierIndex_ || identifierIndex_->job != currentImportJob_.get() ||
        identifierIndex_->context != context) {
      // Built anew for another job or context, since its entries would belong to the wrong one.
      // The fetch covers all entries with an identifier, not just this account's, which is why the
      // loop below checks the account.
      identifierIndex_ = std::make_shared<IdentifierIndex>();
      identifierIndex_->job = currentImportJob_.get();
      identifierIndex_->context = context;
      for (kvp::ManagedObject* object :
           fetchLogged(context, QStringLiteral("BasisEntry"),
                       kvp::Predicate::format(QStringLiteral("import_data_identifier != nil"))))
        if (auto* stored = dynamic_cast<KvCDBasisEntry*>(object))
          identifierIndex_->entries[stored->import_data_identifier()].append(object);
    }
    sameIdentifier = identifierIndex_->entries.value(item.identifier);
  } else {
    // Outside a run there is no index to rely on, so the store is asked for this one identifier.
    sameIdentifier = fetchLogged(
        context, QStringLiteral("BasisEntry"),
        kvp::Predicate::format(QStringLiteral("import_data_identifier == %@"), item.identifier));
  }
  for (kvp::ManagedObject* object : sameIdentifier) {
    auto* found = dynamic_cast<KvCDBasisEntry*>(object);
    // The identifier says nothing of the account, and a stored entry may stand for one transaction
    // only. With two equal bookings stored and three delivered, the first two each use up one
    // entry and the third goes on to step 3.
    if (!found || found->isDeleted() || doubles.contains(found) || found->account() != account)
      continue;
    bool duplicate = false;
    if (item.mt940) {
      // Data of the current form is preferred. Only an entry without it is compared through the
      // older form further down.
      if (const auto stored = found->importDataDictionaryForDataSource(kSourceMT940)) {
        const QVariant lines = stored->value(QStringLiteral("mt940DataDict"));
        // Stored data without raw lines is passed as nullopt, which the comparison answers with
        // false; an empty map in its place could match another empty one.
        duplicate = sameMT940ImportDataDictsDictB(
            lines.isValid() ? std::optional<QVariantMap>(lines.toMap()) : std::nullopt,
            item.dict.value(QStringLiteral("mt940DataDict")).toMap());
        // Equal raw lines are not enough; the dates and the own account must agree too. A key the
        // stored data lacks is skipped, but one it has must match, so a value missing from the new
        // delivery counts as empty text.
        for (const char* key : {"valuta_date", "booking_date", "bank_id", "account_id"}) {
          const QString name = QString::fromLatin1(key);
          if (duplicate && stored->contains(name))
            duplicate = stored->value(name).toString() == item.dict.value(name).toString();
        }
        if (duplicate && stored->contains(QStringLiteral("amount"))) {
          const auto storedAmount = importDataDecimal(stored->value(QStringLiteral("amount")));
          // Compared without rounding, and a stored amount that is unreadable or NaN rules out the
          // match.
          duplicate = storedAmount && item.mt940->amount() && !storedAmount->isNaN() &&
                      *storedAmount == *item.mt940->amount();
        }
      } else {
        duplicate = isKavaro3ImportDataDictEqualToMT940Transaction(
            found->importDataDictionaryForDataSource(QStringLiteral("hbci_mt940_kavaro3")),
            item.mt940);
      }
    } else if (item.dkkku) {
      if (const auto stored = found->importDataDictionaryForDataSource(kSourceDKKKU))
        duplicate = sameDKKKUImportDataDictsDictB(stored, item.dict);
      else
        duplicate = isKavaro3DKKKUImportDataDictEqualToKv4DKKKUTransaction(
            found->importDataDictionaryForDataSource(QStringLiteral("hbci_dkkku_kavaro3")),
            item.dkkku);
    } else {
      duplicate = sameOFXImportDataDictsDictB(found->importDataDictionaryForDataSource(kSourceOFX),
                                              item.dict);
    }
    if (duplicate) {
      // Marks the entry as used, so that a second equal transaction in this run must find an entry
      // of its own.
      doubles.insert(found);
      return nullptr;
    }
  }

  // Step 3: an entry the user typed for the same day and amount.
  // The entries of the account's day balance of the transaction's day: the transactions
  // manager finds it through its day index during a batch, instead of a walk over all the
  // account's days for every transaction.
  QList<KvCDEntry*> candidates;
  // Gathers the day's entries with exactly the same amount. item.amount has to be in its final,
  // rounded or unrounded, form by now, as no rounding happens in this comparison.
  const auto addCandidates = [&candidates, &item](KvCDDayBalance* day) {
    if (!day || day->isDeleted()) return;
    for (KvCDEntry* entry : day->entries())
      if (entry && !entry->isDeleted() && !entry->amount().isNaN() &&
          entry->amount() == item.amount)
        candidates.append(entry);
  };
  if (KvCTransactionsManager* transactions = transactionsManager()) {
    addCandidates(transactions->dayBalanaceForDateAccount(item.date, account));
  } else {
    // Without the transactions manager the day's balances are found by walking the account, with
    // both ends of the day included.
    const QDateTime dayStart = helper->getFirstDayTimeOfDay(item.date);
    const QDateTime dayEnd = helper->getLastDayTimeOfDay(item.date);
    for (KvCDDayBalance* day : account->day_balances())
      if (day && day->date() >= dayStart && day->date() <= dayEnd) addCandidates(day);
  }
  bool autoMerge = settingsSwitch(importSettings, "autoMerge");
  // Counts all entries of that day and amount, also those the loop then skips. Automatic merging
  // below applies only when this number is 1.
  const qsizetype count = candidates.size();
  qsizetype index = 0;
  while (index < count) {
    KvCDEntry* candidate = candidates.at(index);
    // An entry already used in this run, or one that holds import data of this source, stands for
    // another bank transaction. An entry that holds data of a different source stays a candidate.
    if (doubles.contains(candidate) ||
        candidate->importDataDictionaryForDataSource(item.source).has_value()) {
      ++index;
      continue;
    }
    // 1 means "the same booking" and is the answer when nobody is asked: a single candidate with
    // automatic merging on. With two or more the choice is not clear, so the user is asked in
    // spite of the setting.
    int answer = 1;
    if (count != 1 || !autoMerge) {
      const QString html = item.mt940   ? localizedHTMLDescriptionFromMT940Transaction(item.mt940)
                           : item.dkkku ? localizedHTMLDescriptionFromDKKKUTransaction(item.dkkku)
                                        : localizedHTMLDescriptionFromOFXTransaction(item.ofx);
      answer = askUserIfEntriesAreEqualEntryB(candidate->localizedHTMLdescription(), html);
      // The user can change or delete entries while the question is open, which could leave
      // dangling pointers in the index. The next transaction of the run reads it afresh.
      identifierIndex_.reset();
      // The question ran the event loop: the import may have been cancelled, or the entry or
      // account deleted meanwhile.
      if (!isCurrentImportAlive(account) || candidate->isDeleted() ||
          !candidate->managedObjectContext()) {
        // Tells the two cases apart: a dead import ends here and leaves the flag for the caller,
        // while a candidate that vanished only moves the search to the next one.
        importAborted_ = !isCurrentImportAlive(account);
        if (importAborted_) return nullptr;
        ++index;
        continue;
      }
    }
    if (answer == 1) {
      attachToHandMadeEntry(item, candidate, doubles, importSettings);
      return nullptr;
    }
    // The first answer 3 turns on automatic merging, also for later transactions given the same
    // settings map, and repeats the candidate. A single candidate is then attached without a
    // question; with several the user is asked again, and another 3 ends the search and leads to
    // step 4. Without that break, repeated answers of 3 would keep the loop on one candidate.
    if (answer == 3) {
      if (autoMerge) break;
      autoMerge = true;
      importSettings.insert(QStringLiteral("autoMerge"), true);
      continue;  // the same candidate once more
    }
    // Any other answer refuses this candidate. Once all are refused or skipped, step 4 makes a new
    // entry.
    ++index;
  }

  // Step 4: a new entry.
  KvCTransactionsManager* transactions = transactionsManager();
  if (!transactions) return nullptr;
  KvCDEntry* entry =
      transactions->addNewTransactionWithDateAmountToAccount(item.date, item.amount, account);
  if (!entry) return nullptr;
  const bool kill = settingsSwitch(importSettings, "killUselessSpaces");
  const bool format = settingsSwitch(importSettings, "formatWords");
  // Keeps the next equal transaction from being matched to this entry: two purchases of 3.50 on
  // one day become two entries.
  doubles.insert(entry);
  if (newEntries) newEntries->append(entry);
  entry->setImport_data_identifier(item.identifier);
  // The index is gone if the user was asked in step 3. It is then read again from the store for
  // the next transaction, so nothing needs adding here.
  if (identifierIndex_) identifierIndex_->entries[item.identifier].append(entry);
  // Receives both forms, since the archive is empty unless the import data was prepared ahead.
  entry->setImportDataArchiveForDataSource(item.archive, item.dict, item.source);
  const QString title =
      item.mt940   ? titleFromMT940TransactionKillUselessSpacesFormatWords(item.mt940, kill, format)
      : item.dkkku ? titleFromDKKKUTransactionKillUselessSpacesFormatWords(item.dkkku, kill, format)
                   : titleFromOFXTransactionKillUselessSpacesFormatWords(item.ofx, kill, format);
  // Texts are set only if the bank gave one; otherwise the new entry keeps what it was created
  // with.
  if (!title.isEmpty()) transactions->setTitleForTransaction(title, entry);
  if (settingsSwitch(importSettings, "markAsNew"))
    transactions->setFlagNewImportToForTransaction(true, entry);
  if (settingsSwitch(importSettings, "markNewTransactionsRed"))
    transactions->setFlagColorToForTransaction(1, entry);
  const QString transfer =
      item.mt940
          ? transferTextFromMT940TransactionKillUselessSpacesFormatWords(item.mt940, kill, format)
      : item.dkkku
          ? transferTextFromDKKKUTransactionKillUselessSpacesFormatWords(item.dkkku, kill, format)
          : transferTextFromOFXTransactionKillUselessSpacesFormatWords(item.ofx, kill, format);
  if (!transfer.isEmpty()) transactions->changeTransferTextForEntry(transfer, entry);
  if (item.mt940) {
    // A contact is looked for only when both bank and account of the partner are known.
    if (settingsSwitch(importSettings, "autoAssignContact") &&
        !item.mt940->bank_id_of_transfer_partner().isEmpty() &&
        !item.mt940->account_id_of_transfer_partner().isEmpty())
      assignContactToEntryAutoCreateContact(entry,
                                            settingsSwitch(importSettings, "autoCreateContact"));
    if (!item.mt940->booking_text().isEmpty())
      transactions->changeKindForTransaction(item.mt940->booking_text(), entry);
  } else if (item.ofx && !item.ofx->transactionType().isEmpty()) {
    // The sign is passed along because the wording of a kind may depend on it. If no wording is
    // found, the bank's own transaction type is used below, so the kind is not left empty.
    QString kind = ofxTransactionKindWithOriginalKindIsNegativAmount(item.ofx->transactionType(),
                                                                     item.amount.isNegative())
                       .value_or(QString());
    if (kind.isEmpty()) kind = item.ofx->transactionType();
    transactions->changeKindForTransaction(kind, entry);
  }
  const QString counter = QStringLiteral("countOfImportedTransactions");
  // Only new entries are counted; duplicates and attached entries return earlier. A missing
  // counter reads as 0 and becomes 1.
  importSettings.insert(counter, importSettings.value(counter).toLongLong() + 1);
  return entry;
}

// Ties the bank transaction to an entry that already exists and fills its gaps. Without a
// transactions manager it returns false before touching the entry or `doubles`. The identifier and
// dictionary set here are what step 2 finds on a later import, so the user is not asked about the
// same booking again.
bool KvCOnlineAccountSyncManager::attachToHandMadeEntry(SingleImport& item, KvCDEntry* entry,
                                                        Doubles& doubles,
                                                        QVariantMap& importSettings) {
  KvCTransactionsManager* transactions = transactionsManager();
  if (!transactions) return false;
  const bool kill = settingsSwitch(importSettings, "killUselessSpaces");
  const bool format = settingsSwitch(importSettings, "formatWords");
  doubles.insert(entry);
  entry->setImport_data_identifier(item.identifier);
  if (identifierIndex_) identifierIndex_->entries[item.identifier].append(entry);
  entry->setImportDataDictionaryForDataSource(item.dict, item.source);
  // Becomes true when a title, a transfer text or a contact was added, and then raises the
  // new-import flag at the end. Filling in the kind does not count.
  bool changed = false;
  // What the user typed stays; only empty texts are filled from the bank.
  if (entry->title().isEmpty()) {
    const QString title =
        item.mt940 ? titleFromMT940TransactionKillUselessSpacesFormatWords(item.mt940, kill, format)
        : item.dkkku
            ? titleFromDKKKUTransactionKillUselessSpacesFormatWords(item.dkkku, kill, format)
            : titleFromOFXTransactionKillUselessSpacesFormatWords(item.ofx, kill, format);
    if (!title.isEmpty()) {
      transactions->setTitleForTransaction(title, entry);
      changed = true;
    }
  }
  if (entry->transfer_text().isEmpty()) {
    const QString transfer =
        item.mt940
            ? transferTextFromMT940TransactionKillUselessSpacesFormatWords(item.mt940, kill, format)
        : item.dkkku
            ? transferTextFromDKKKUTransactionKillUselessSpacesFormatWords(item.dkkku, kill, format)
            : transferTextFromOFXTransactionKillUselessSpacesFormatWords(item.ofx, kill, format);
    if (!transfer.isEmpty()) {
      transactions->changeTransferTextForEntry(transfer, entry);
      changed = true;
    }
  }
  if (item.mt940) {
    if (!item.mt940->booking_text().isEmpty() && entry->kind().isEmpty())
      transactions->changeKindForTransaction(item.mt940->booking_text(), entry);
    // The order of the conditions matters: assigning a contact changes the entry, so it runs last,
    // after the setting and the absence of a contact have been checked.
    if (settingsSwitch(importSettings, "autoAssignContact") && !entry->transfer_contact() &&
        assignContactToEntryAutoCreateContact(entry,
                                              settingsSwitch(importSettings, "autoCreateContact")))
      changed = true;
  }
  if (changed) transactions->setFlagNewImportToForTransaction(true, entry);
  return true;
}

// Turns an MT940 transaction into an item for importSingle. The complete booking date comes as
// text and is read with the formatter for two-digit years; if there is none, the transaction is
// not imported.
KvCDEntry*
KvCOnlineAccountSyncManager::importSingleMT940TransactionToAccountDoublesNewEntriesImportSettings(
    const KvMT940Transaction* transaction, KvCDAccount* account, Doubles& doubles,
    QList<KvCDEntry*>* newEntries, QVariantMap& importSettings,
    const PreparedImportData* prepared) {
  if (!transaction) return nullptr;
  const QString booked = KvMT940Transaction::completeBookingDateFromMT940Transaction(*transaction);
  if (booked.isEmpty()) return nullptr;
  SingleImport item;
  item.mt940 = transaction;
  item.date = mt940DateFormatter()->dateFromString(booked);
  // A missing amount becomes NaN, which step 1 of importSingle rejects.
  item.amount = transaction->amount().value_or(kvp::Decimal::notANumber());
  return importSingle(item, account, doubles, newEntries, importSettings, prepared);
}

// Prepares a DKKKU transaction for importSingle. With an empty booking date item.date stays
// invalid, and step 1 drops the transaction.
KvCDEntry*
KvCOnlineAccountSyncManager::importSingleDKKKUTransactionToAccountDoublesNewEntriesImportSettings(
    const KvHBCIDKKKUTransaction* transaction, KvCDAccount* account, Doubles& doubles,
    QList<KvCDEntry*>* newEntries, QVariantMap& importSettings,
    const PreparedImportData* prepared) {
  if (!transaction) return nullptr;
  SingleImport item;
  item.dkkku = transaction;
  if (!transaction->buchungsdatum().isEmpty())
    item.date =
        KvCDateFormatter::standardHBCIDateFormatter()->dateFromString(transaction->buchungsdatum());
  const auto& amount = transaction->buchungsBetrag();
  // Rounding must come before importSingle, because both the identifier and the search for entries
  // of equal amount use this value as it is.
  item.amount = amount && !amount->isNaN() ? roundedAmount(*amount) : kvp::Decimal::notANumber();
  return importSingle(item, account, doubles, newEntries, importSettings, prepared);
}

// Prepares an OFX transaction for importSingle. Its date is already a QDateTime and needs no
// parsing; an invalid one is rejected in step 1.
KvCDEntry*
KvCOnlineAccountSyncManager::importSingleOFXTransactionToAccountDoublesNewEntriesImportSettings(
    const KvOFXStatementTransaction* transaction, KvCDAccount* account, Doubles& doubles,
    QList<KvCDEntry*>* newEntries, QVariantMap& importSettings,
    const PreparedImportData* prepared) {
  if (!transaction) return nullptr;
  SingleImport item;
  item.ofx = transaction;
  item.date = transaction->datePosted();
  const auto& amount = transaction->amount();
  // Must round as prepareImportData does. Otherwise an identifier made ahead could differ from one
  // made during the import, and the same booking would be searched for under another text.
  item.amount = amount && !amount->isNaN() ? roundedAmount(*amount) : kvp::Decimal::notANumber();
  return importSingle(item, account, doubles, newEntries, importSettings, prepared);
}
