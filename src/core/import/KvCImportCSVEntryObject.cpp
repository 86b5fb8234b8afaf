/*
 * Turns one row read from a CSV file into a transaction of the ledger. Fields are filled in first;
 * prepareImportData may then run on the import thread to build the import data and archive in
 * advance, and createEntryWithTransactionManagerForAccount later books the entry through the
 * manager and uses that archive if the stored values turned out the same. The import identifier,
 * built from day and amount, is made by a static method with caches per thread, so both threads
 * can call it. A category path is walked level by level from the root categories, and from the
 * first missing level on, new categories are added.
 */
#include "KvCImportCSVEntryObject.h"

#include "KvCAccountsManager.h"
#include "KvCCategoryManager.h"
#include "KvCDAccount.h"
#include "KvCDCategory.h"
#include "KvCDEntry.h"
#include "KvCDateFormatter.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"

#include "Calendar.h"
#include "FetchRequest.h"
#include "ManagedObjectContext.h"
#include "Predicate.h"
#include "KvCNumberFormatter.h"

#include <QtCore/QHash>

#include <limits>

namespace {

// The amount as the US number formatter writes it ("-1,234.50"), made without the formatter for
// amounts held in whole cents; a null text for any other amount (more fraction digits to round,
// zero with its sign, beyond 64 bits), which the formatter then writes.
QString plainUSAmount(const kvp::Decimal& amount) {
  // NaN and zero go to the formatter, as the digit loop below has no notion of either.
  if (amount.isNaN() || amount.isZero()) return QString();
  const int exponent = amount.exponent();
  // With at most 64 bits of mantissa and at most 16 multiplications by ten, the product stays
  // below 2^128, so the loop below cannot overflow.
  if (exponent < -2 || exponent > 14) return QString();
  if (amount.mantissa() > std::numeric_limits<quint64>::max()) return QString();
  unsigned __int128 cents = amount.mantissa();
  // Scales to cents: -1234.5 has mantissa 12345 and exponent -1, so one step gives 123450.
  for (int i = exponent; i > -2; --i) cents *= 10;
  if (cents > std::numeric_limits<quint64>::max() / 10) return QString();
  // Digits from the last; a group separator after every three whole digits.
  char16_t text[48];
  // Filled from the end towards the front: 123450 gives "0", "5", ".", "4", "3", "2", ",", "1",
  // then "-", which reads "-1,234.50". The limit on the cents leaves at most 19 digits, which fit
  // with separators and sign.
  int at = 48;
  quint64 rest = quint64(cents);
  text[--at] = char16_t(u'0' + rest % 10);
  rest /= 10;
  text[--at] = char16_t(u'0' + rest % 10);
  rest /= 10;
  text[--at] = u'.';
  int whole = 0;
  // A do loop, so that amounts below one still get a whole digit: 5 cents become "0.05".
  do {
    if (whole > 0 && whole % 3 == 0) text[--at] = u',';
    text[--at] = char16_t(u'0' + rest % 10);
    rest /= 10;
    ++whole;
  } while (rest != 0);
  if (amount.isNegative()) text[--at] = u'-';
  return QString(reinterpret_cast<const QChar*>(text + at), 48 - at);
}

const QString kCSVDataSource = QStringLiteral("csv_transaction");

// Equal import data, written alike: decimals by their digits and exponent (1.5 and 1.50 are
// archived differently), other values by type and value.
bool sameImportData(const QVariantMap& a, const QVariantMap& b) {
  if (a.size() != b.size()) return false;
  // Both maps are sorted by key and equally long, so one step in each keeps the pairs aligned and
  // j cannot run past its end.
  for (auto i = a.cbegin(), j = b.cbegin(); i != a.cend(); ++i, ++j) {
    // The type is compared first because QVariant may convert between numeric types, so values of
    // different types could count as equal.
    if (i.key() != j.key() || i.value().metaType() != j.value().metaType()) return false;
    if (i.value().metaType() == QMetaType::fromType<kvp::Decimal>()) {
      const kvp::Decimal x = i.value().value<kvp::Decimal>();
      const kvp::Decimal y = j.value().value<kvp::Decimal>();
      if (x.isNaN() != y.isNaN() || x.isNegative() != y.isNegative() ||
          x.exponent() != y.exponent() || x.mantissa() != y.mantissa())
        return false;
    } else if (i.value() != j.value()) {
      return false;
    }
  }
  return true;
}

}  // namespace

QString KvCImportCSVEntryObject::importIdentifierForDateAmount(
    const std::optional<QDateTime>& date, const std::optional<kvp::Decimal>& amount) {
  if (!date || !date->isValid() || !amount || amount->isNaN()) return QString();
  // Formatters of this thread only: the import thread and the main thread both build
  // identifiers, and making formatters for every row would dominate an import.
  struct Formatters {
    std::unique_ptr<KvCDateFormatter> day = KvCDateFormatter::createStandard_US_Formatter();
    std::unique_ptr<KvCNumberFormatter> number = [] {
      auto f = KvCNumberFormatter::standard_US_Formatter();
      // Grouping by thousands whatever the process locale: identifiers are compared across
      // machines and files.
      f->setLocale(QStringLiteral("en_US"));
      f->setDecimalSeparator(QStringLiteral("."));
      f->setGroupingSeparator(QStringLiteral(","));
      f->setUsesGroupingSeparator(true);
      f->setGroupingSize(3);
      return f;
    }();
    // The days written so far for the time zone they were written in: a file's rows share a
    // few thousand days, and the date formatter is the slower half of an identifier.
    QHash<qint64, QString> days;
    QString daysZone;
  };
  thread_local Formatters formatters;
  const QString zone = formatters.day->timeZone();
  // The same instant can fall on another day in another time zone, so a change of zone empties the
  // cache. The size limit keeps a thread that lives long from collecting days without end.
  if (zone != formatters.daysZone || formatters.days.size() > 20000) {
    formatters.days.clear();
    formatters.daysZone = zone;
  }
  // The key is the exact instant, not the day: two times on one day take two places in the cache
  // with the same text.
  const qint64 instant = date->toMSecsSinceEpoch();
  auto known = formatters.days.constFind(instant);
  if (known == formatters.days.cend())
    known = formatters.days.insert(instant, formatters.day->stringFromDate(*date));
  // A reference into the cache; nothing may be inserted into it or removed from it before the
  // return below has used the text.
  const QString& day = *known;
  QString number = plainUSAmount(*amount);
  if (number.isNull()) number = formatters.number->stringFromNumber(*amount);
  // Half an identifier such as "#5.00" would match unrelated entries, so a missing part gives a
  // null text.
  if (day.isEmpty() || number.isEmpty()) return QString();
  return day + QLatin1Char('#') + number;
}

QString KvCImportCSVEntryObject::transferText() const {
  if (!remitteeDonor_) return QString();
  const QString iban = remitteeDonorIBANKTO_.value_or(QString());
  const QString bic = remitteeDonorBICBLZ_.value_or(QString());
  if (iban.isEmpty() && bic.isEmpty()) return *remitteeDonor_;
  QString text = *remitteeDonor_ + QStringLiteral(" (");
  if (!iban.isEmpty()) text += iban;
  // The comma is written only after an IBAN: partner "Shop" with just the BIC "B1" gives "Shop
  // (B1)", with IBAN "A1" as well "Shop (A1, B1)".
  if (!bic.isEmpty()) text += iban.isEmpty() ? bic : QStringLiteral(", ") + bic;
  return text + QLatin1Char(')');
}

namespace {

// Follows the chain from the transactions manager to the open database; null as soon as a link is
// missing or the category manager is of another class.
KvCCategoryManager* categoryManagerOf(KvCTransactionsManager* manager) {
  if (!manager || !manager->accountsManager() || !manager->accountsManager()->openDatabaseManager())
    return nullptr;
  return dynamic_cast<KvCCategoryManager*>(
      manager->accountsManager()->openDatabaseManager()->categoryManager());
}

}  // namespace

KvCDEntry* KvCImportCSVEntryObject::createEntryWithTransactionManagerForAccount(
    KvCTransactionsManager* manager, KvCDAccount* account, QList<KvCDBasisEntry*>* toCategorise) {
  // Set before the category is looked up, since findCategoryForCategoryString reaches the
  // categories and the context through this member.
  transactionManager_ = manager;
  if (!manager || !account || !entryDate_ || !amount_) return nullptr;
  KvCDEntry* entry =
      manager->addNewTransactionWithDateAmountToAccount(*entryDate_, *amount_, account);
  if (!entry) return nullptr;
  // Built from the values of the row, not from what the entry holds after booking, so a later
  // import of the same row arrives at the same text.
  entry->setImport_data_identifier(importIdentifierForDateAmount(entryDate_, amount_));
  if (comment_) manager->changeCommentForTransaction(*comment_, entry);
  if (name_) manager->setTitleForTransaction(*name_, entry);
  if (remitteeDonor_) manager->changeTransferTextForEntry(transferText(), entry);
  if (tags_) manager->changeTagsForTransaction(*tags_, entry);
  if (marked_ && *marked_) manager->setFlagColorToForTransaction(1, entry);
  if (transactionType_) manager->changeKindForTransaction(*transactionType_, entry);
  if (valutaDate_ && valutaDate_->isValid())
    manager->changeValutaDateToForTransaction(*valutaDate_, entry);
  if (checkNumber_) manager->changeCheckNumberForTransaction(*checkNumber_, entry);
  manager->setFlagNewImportToForTransaction(true, entry);
  bool categorySet = false;
  if (category_)
    if (KvCDCategory* category = findCategoryForCategoryString(*category_))
      categorySet = manager->changeCategoryToForTransaction(category, entry);
  // Key words are tried only where the path of the row gave no category or the change to it did
  // not succeed.
  if (!categorySet && autoCategory_ && *autoCategory_) {
    if (toCategorise)
      toCategorise->append(entry);
    else if (KvCCategoryManager* categories = categoryManagerOf(manager))
      categories->autoCategoryForTransactions({entry});
  }
  // Read after the changes above, because amount, date and title are taken from the entry as it
  // now stands.
  const QVariantMap info = importInfoDictForEntry(entry);
  if (!preparedArchive_.isEmpty() && sameImportData(info, preparedImportData_))
    entry->setImportDataArchiveForDataSource(preparedArchive_, info, kCSVDataSource);
  else
    entry->setImportDataDictionaryForDataSource(info, kCSVDataSource);
  return entry;
}

// Without an entry, importInfoDictForEntry gives just the values of the row; amount, booking date
// and title are then added under the keys it would use for an entry.
void KvCImportCSVEntryObject::prepareImportData() {
  QVariantMap info = importInfoDictForEntry(nullptr);
  // As the ledger is expected to store them; a difference makes creation archive anew.
  if (amount_ && !amount_->isNaN())
    info.insert(QStringLiteral("amount"), QVariant::fromValue(*amount_));
  if (entryDate_ && entryDate_->isValid()) {
    // The ledger books at midday of the day, in the process's calendar; a calendar of this
    // thread, as calendars are not shared between threads.
    thread_local kvp::Calendar calendar;
    const kvp::DateComponents day = calendar.components(*entryDate_);
    kvp::DateComponents midday;
    midday.year = day.year;
    midday.month = day.month;
    midday.day = day.day;
    // A row dated 7 March 2014, 18:30 is expected as 7 March 2014, 12:00.
    midday.hour = 12;
    info.insert(QStringLiteral("booking_date"), calendar.dateFromComponents(midday));
  }
  if (name_ && !name_->isNull()) info.insert(QStringLiteral("booking_desc"), *name_);
  // The archive has to be made before the map is moved away in the next step.
  preparedArchive_ = KvCDBasisEntry::importDataArchiveForDataSource(info, kCSVDataSource);
  preparedImportData_ = std::move(info);
}

QVariantMap KvCImportCSVEntryObject::importInfoDictForEntry(const KvCDEntry* entry) const {
  QVariantMap info;
  if (originalDataString_) info.insert(QStringLiteral("originalDataString"), *originalDataString_);
  if (entry) {
    if (!entry->amount().isNaN())
      info.insert(QStringLiteral("amount"), QVariant::fromValue(entry->amount()));
    if (entry->date().isValid()) info.insert(QStringLiteral("booking_date"), entry->date());
    if (!entry->title().isNull()) info.insert(QStringLiteral("booking_desc"), entry->title());
  }
  if (valutaDate_ && valutaDate_->isValid())
    info.insert(QStringLiteral("valuta_date"), *valutaDate_);
  if (remitteeDonor_) info.insert(QStringLiteral("transfer_partner_desc"), *remitteeDonor_);
  if (remitteeDonorBICBLZ_)
    info.insert(QStringLiteral("bank_id_of_transfer_partner"), *remitteeDonorBICBLZ_);
  if (remitteeDonorIBANKTO_)
    info.insert(QStringLiteral("account_id_of_transfer_partner"), *remitteeDonorIBANKTO_);
  return info;
}

KvCDCategory* KvCImportCSVEntryObject::findCategoryForCategoryString(const QString& path) const {
  if (path.isEmpty()) return nullptr;
  KvCCategoryManager* categories = categoryManagerOf(transactionManager_);
  kvp::ManagedObjectContext* context =
      transactionManager_ ? transactionManager_->managedObjectContext() : nullptr;
  if (!categories || !context) return nullptr;
  // "Food:Fruit" gives "Food" and "Fruit". Splitting a text that is not empty gives at least one
  // level, so first() below is valid.
  const QStringList levels = path.split(u':');
  // Levels are compared as literal text: a level "*" must not pick an arbitrary category.
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("Category"));
  request.setPredicate(kvp::Predicate::format(QStringLiteral("super_category == nil")));
  QList<KvCDCategory*> roots;
  for (kvp::ManagedObject* object :
       context->executeFetchRequest(request).value_or(QList<kvp::ManagedObject*>()))
    if (auto* category = dynamic_cast<KvCDCategory*>(object)) roots.append(category);
  if (KvCDCategory* start = subCategoryWithNameInArray(levels.first(), roots))
    return categoryHasSubCategories(start, levels.mid(1));
  KvCDCategory* top = categories->addNewCategoryWithNameSuperCategory(levels.first(), nullptr);
  if (!top) return nullptr;
  // A path of one level is answered here, as addSubCategoriesToCategory returns null for an empty
  // list.
  return levels.size() == 1 ? top : addSubCategoriesToCategory(levels.mid(1), top);
}

KvCDCategory* KvCImportCSVEntryObject::categoryHasSubCategories(KvCDCategory* category,
                                                                const QStringList& levels) const {
  KvCDCategory* current = category;
  // Goes down as far as names match. For "Food:Fruit:Apples" the levels are "Fruit" and "Apples";
  // if "Fruit" exists and "Apples" does not, the chain from index 1 on is added below "Fruit".
  // With no levels the category itself is returned.
  for (qsizetype i = 0; i < levels.size() && current; ++i) {
    KvCDCategory* next = subCategoryWithNameInArray(
        levels[i], current->relatedObjectsAs<KvCDCategory>(QStringLiteral("sub_categories")));
    if (!next) return addSubCategoriesToCategory(levels.mid(i), current);
    current = next;
  }
  return current;
}

KvCDCategory* KvCImportCSVEntryObject::subCategoryWithNameInArray(
    const QString& name, const QList<KvCDCategory*>& categories) {
  // Deleted categories may still be in the list and are passed over, so that an entry is not put
  // into one.
  for (KvCDCategory* category : categories)
    if (category && !category->isDeleted() &&
        category->name().compare(name, Qt::CaseInsensitive) == 0)
      return category;
  return nullptr;
}

KvCDCategory* KvCImportCSVEntryObject::addSubCategoriesToCategory(const QStringList& names,
                                                                  KvCDCategory* category) const {
  KvCCategoryManager* categories = categoryManagerOf(transactionManager_);
  if (!categories) return nullptr;
  KvCDCategory* current = category;
  for (const QString& name : names) {
    current = categories->addNewCategoryWithNameSuperCategory(name, current);
    // A failure midway gives null; the levels added before it stay.
    if (!current) return nullptr;
  }
  return names.isEmpty() ? nullptr : current;
}
