// Creating transactions from CSV entries, category paths and the duplicate rule, against a
// real database.
#include "ImportTestSupport.h"

#include "KvCImportCSVDataInterpreter.h"
#include "KvCImportCSVEntryObject.h"

using namespace importtest;

namespace {

// Builds entries by hand instead of parsing a file, and lets them create transactions through the
// fixture's transaction manager and account.
class CSVEntryCreation : public ImportFixture {
 protected:
  // Takes the entry by reference because creating changes it: afterwards it holds the transaction
  // manager.
  KvCDEntry* create(KvCImportCSVEntryObject& entry) {
    return entry.createEntryWithTransactionManagerForAccount(tm, account);
  }
  // Sets date, amount and raw row text; the tests add the fields they are about.
  static KvCImportCSVEntryObject entryOf(const QDateTime& date, const char* amount) {
    KvCImportCSVEntryObject entry;
    entry.setEntryDate(date);
    entry.setAmount(dec(amount));
    entry.setOriginalDataString(QStringLiteral("row"));
    return entry;
  }
  // Looking up a path needs nothing but the transaction manager, so no transaction is created
  // here.
  KvCDCategory* category(const QString& path) {
    KvCImportCSVEntryObject entry;
    entry.setTransactionManager(tm);
    return entry.findCategoryForCategoryString(path);
  }
  // Climbs from the category to its top level and puts each name in front, so Diesel below Fuel
  // below Car gives "Car:Fuel:Diesel".
  QString pathOf(const KvCDCategory* c) const {
    QStringList levels;
    for (; c; c = c->super_category()) levels.prepend(c->name());
    return levels.join(':');
  }
};

TEST_F(CSVEntryCreation, TransactionCarriesEveryFieldTheIdentifierAndTheImportData) {
  KvCImportCSVEntryObject entry = entryOf(day(2014, 3, 7), "-1234.5");
  entry.setName(QStringLiteral("Rent"));
  entry.setRemitteeDonor(QStringLiteral("Landlord"));
  entry.setRemitteeDonorIBANKTO(QStringLiteral("DE02120300000000202051"));
  entry.setRemitteeDonorBICBLZ(QStringLiteral("BYLADEM1001"));
  entry.setComment(QStringLiteral("March"));
  entry.setTags(QStringLiteral("home"));
  entry.setCheckNumber(QStringLiteral("42"));
  entry.setTransactionType(QStringLiteral("Dauerauftrag"));
  entry.setValutaDate(day(2014, 3, 8));
  entry.setMarked(true);
  KvCDEntry* created = create(entry);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(entry.transactionManager(), tm);
  // Month, day and year without leading zeros, "#", then the amount with grouping and two
  // decimals: -1234.5 becomes "-1,234.50". Earlier imports are found by comparing this text, so
  // another format would no longer match the entries already stored.
  EXPECT_EQ(created->import_data_identifier(), QStringLiteral("3/7/2014#-1,234.50"));
  EXPECT_EQ(created->amount(), dec("-1234.5"));
  EXPECT_EQ(created->title(), QStringLiteral("Rent"));
  // Account and bank of the partner go in brackets behind the name.
  EXPECT_EQ(created->transfer_text(),
            QStringLiteral("Landlord (DE02120300000000202051, BYLADEM1001)"));
  EXPECT_EQ(created->comment(), QStringLiteral("March"));
  EXPECT_EQ(created->check_number(), QStringLiteral("42"));
  // The flag holds two things: its last digit is 1 for a marked entry, and the tens show that it
  // is newly imported.
  EXPECT_EQ(created->flag() % 10, 1);
  EXPECT_GE(created->flag(), 10);  // newly imported
  const std::optional<QVariantMap> data =
      created->importDataDictionaryForDataSource(QStringLiteral("csv_transaction"));
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(data->value("originalDataString").toString(), QStringLiteral("row"));
  EXPECT_EQ(data->value("booking_desc").toString(), QStringLiteral("Rent"));
  EXPECT_EQ(data->value("transfer_partner_desc").toString(), QStringLiteral("Landlord"));
  EXPECT_EQ(data->value("account_id_of_transfer_partner").toString(),
            QStringLiteral("DE02120300000000202051"));
  EXPECT_EQ(data->value("bank_id_of_transfer_partner").toString(), QStringLiteral("BYLADEM1001"));
  EXPECT_EQ(data->value("booking_date").toDateTime().date(), QDate(2014, 3, 7));
  EXPECT_EQ(data->value("valuta_date").toDateTime().date(), QDate(2014, 3, 8));
  // The import data keep the amount as a decimal, not in the rounded and grouped form of the
  // identifier.
  EXPECT_EQ(data->value("amount").value<kvp::Decimal>(), dec("-1234.5"));
  // Stored data survives a save and the archive of the entry.
  KvErrorPtr error;
  EXPECT_TRUE(db->saveChanges(&error));
  EXPECT_TRUE(created->hasCSVImportData());

  // The counterpart without a mark: the last digit is not 1, yet the entry still counts as newly
  // imported.
  KvCImportCSVEntryObject plain = entryOf(day(2014, 3, 7), "12");
  KvCDEntry* second = create(plain);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->import_data_identifier(), QStringLiteral("3/7/2014#12.00"));
  EXPECT_NE(second->flag() % 10, 1);
  EXPECT_GE(second->flag(), 10);

  // Without a date no transaction comes about, and the same goes for a missing account or
  // transaction manager; the answer is null.
  KvCImportCSVEntryObject undated;
  undated.setAmount(dec("1"));
  EXPECT_EQ(create(undated), nullptr);
  KvCImportCSVEntryObject any = entryOf(day(2014, 1, 1), "1");
  EXPECT_EQ(any.createEntryWithTransactionManagerForAccount(tm, nullptr), nullptr);
  EXPECT_EQ(any.createEntryWithTransactionManagerForAccount(nullptr, account), nullptr);
}

TEST_F(CSVEntryCreation, CategoryPathsAreFoundCaseInsensitivelyOrCreated) {
  KvCDCategory* fuel = category("Car:Fuel");
  ASSERT_NE(fuel, nullptr);
  EXPECT_EQ(pathOf(fuel), QStringLiteral("Car:Fuel"));
  // Counted before the second lookup, so that a copy made because of the different case would
  // show.
  const qsizetype count = cm->allCategories()->size();
  EXPECT_EQ(category("car:fuel"), fuel);
  EXPECT_EQ(cm->allCategories()->size(), count);
  // Car and Fuel exist, so the new level hangs below the very category found before.
  KvCDCategory* diesel = category("Car:Fuel:Diesel");
  EXPECT_EQ(pathOf(diesel), QStringLiteral("Car:Fuel:Diesel"));
  EXPECT_EQ(diesel->super_category(), fuel);
  // A wholly empty path gives no category, whereas an empty level between two others, as tested
  // last, is kept.
  EXPECT_EQ(category(""), nullptr);

  // A "Car" below another category is no top-level "Car".
  KvCDCategory* vehicles =
      cm->addNewCategoryWithNameSuperCategory(QStringLiteral("Vehicles"), nullptr);
  KvCDCategory* nested = cm->addNewCategoryWithNameSuperCategory(QStringLiteral("Bike"), vehicles);
  // The first level is sought among the top-level categories, so the Bike below Vehicles does not
  // match and a second one is made.
  KvCDCategory* bike = category("Bike");
  EXPECT_NE(bike, nested);
  EXPECT_EQ(bike->super_category(), nullptr);

  // Levels are literal text: wildcards match only themselves.
  KvCDCategory* star = category("*");
  EXPECT_EQ(star->name(), QStringLiteral("*"));
  EXPECT_NE(star, fuel->super_category());
  KvCDCategory* question = category("C?r");
  EXPECT_EQ(question->name(), QStringLiteral("C?r"));
  KvCDCategory* wild = category("Car:F*");
  EXPECT_EQ(pathOf(wild), QStringLiteral("Car:F*"));
  EXPECT_NE(wild, fuel);
  // The literal "F*" is still compared without regard to case.
  EXPECT_EQ(category("car:f*"), wild);
  // An empty level stays an empty name.
  EXPECT_EQ(pathOf(category("Car::Oil")), QStringLiteral("Car::Oil"));
}

// Three entries share the name "bakery", a key word of Groceries; they differ in category text and
// in the automatic switch.
TEST_F(CSVEntryCreation, AutomaticCategoryOnlyWithoutCategoryText) {
  KvCDCategory* groceries =
      cm->addNewCategoryWithNameSuperCategory(QStringLiteral("Groceries"), nullptr);
  groceries->setKey_words(QStringLiteral("bakery"));
  KvCImportCSVEntryObject named = entryOf(day(2014, 1, 2), "-3");
  named.setName(QStringLiteral("bakery"));
  named.setCategory(QStringLiteral("Food"));
  // The switch is on and the key word fits, but the path "Food" wins and is created.
  named.setAutoCategory(true);
  KvCDEntry* withPath = create(named);
  ASSERT_NE(withPath->category(), nullptr);
  EXPECT_EQ(withPath->category()->name(), QStringLiteral("Food"));

  KvCImportCSVEntryObject unnamed = entryOf(day(2014, 1, 2), "-3");
  unnamed.setName(QStringLiteral("bakery"));
  unnamed.setCategory(QString());
  unnamed.setAutoCategory(true);
  KvCDEntry* byKeyWords = create(unnamed);
  EXPECT_EQ(byKeyWords->category(), groceries);

  // The switch is not touched here, so it is off by default and the matching key word has no
  // effect.
  KvCImportCSVEntryObject off = entryOf(day(2014, 1, 2), "-3");
  off.setName(QStringLiteral("bakery"));
  EXPECT_EQ(create(off)->category(), nullptr);
}

// The duplicate rule on given entries: the k-th occurrence of a row text counts as imported
// before when at least k candidates carry it.
TEST_F(CSVEntryCreation, DuplicateRuleCountsOccurrences) {
  // Three transactions with the same day and amount, hence the same identifier, which differ in
  // row text alone.
  QList<KvCDBasisEntry*> stored;
  for (const char* text : {"a", "a", "b"}) {
    KvCImportCSVEntryObject entry = entryOf(day(2014, 3, 7), "-1234.5");
    entry.setOriginalDataString(QString::fromLatin1(text));
    stored << create(entry);
  }
  // Traced against two stored "a" and one "b": the first two "a" and the first "b" are covered and
  // give false, the third "a" and the second "b" exceed the stored number and give true. "c" has
  // no candidate and stays true however often it comes.
  struct Case {
    const char* text;
    bool notImportedBefore;
  } order[] = {{"a", false}, {"b", false}, {"a", false}, {"a", true},
               {"b", true},  {"c", true},  {"c", true}};
  // Lives across the whole loop, because the rule depends on how many equal rows came before; a
  // fresh hash per row would make each one the first occurrence.
  QHash<QString, int> counts;
  for (const Case& c : order)
    EXPECT_EQ(KvCImportCSVDataSource::isMultipleEntryCorrectWithIdentifierAndEntries(
                  QString::fromLatin1(c.text), stored, &counts),
              c.notImportedBefore)
        << c.text;
  EXPECT_FALSE(counts.contains("c"));  // no candidate: the count is left alone

  // The lookup goes by identifier and account and leaves the row text aside, so it finds all
  // three; telling the texts apart is the job of the counting rule above.
  const QList<KvCDBasisEntry*> found =
      KvCImportCSVDataSource::entriesWithImportIdentifierForAccount(context(), "3/7/2014#-1,234.50",
                                                                    account);
  EXPECT_EQ(found.size(), 3);
  KvCDAccount* other = accounts->addNewAccountToAccountList(nullptr);
  EXPECT_TRUE(KvCImportCSVDataSource::entriesWithImportIdentifierForAccount(
                  context(), "3/7/2014#-1,234.50", other)
                  .isEmpty());
  EXPECT_TRUE(KvCImportCSVDataSource::entriesWithImportIdentifierForAccount(
                  context(), "3/8/2014#-1,234.50", account)
                  .isEmpty());
}

}  // namespace

namespace {

// Import data archived ahead on the import thread are stored exactly as those archived at
// creation: with every field, with a time of day the ledger moves to midday, with an amount
// the ledger keeps in other digits, and without a title.
TEST_F(CSVEntryCreation, ImportDataPreparedAheadStoreTheSameBytes) {
  struct Case {
    QDateTime date;
    const char* amount;
    bool name;
  };
  const Case cases[] = {
      {day(2014, 3, 7), "-1234.5", true},
      {QDateTime(QDate(2016, 2, 29), QTime(23, 59, 59), Qt::UTC), "0.10", true},
      {day(2019, 12, 31), "7", false},
  };
  for (const Case& c : cases) {
    KvCImportCSVEntryObject prepared = entryOf(c.date, c.amount);
    KvCImportCSVEntryObject plain = entryOf(c.date, c.amount);
    // Both entries get identical fields, so a difference in the result can come only from
    // preparing ahead.
    for (KvCImportCSVEntryObject* e : {&prepared, &plain}) {
      if (c.name) e->setName(QString::fromUtf8("Caf\xc3\xa9 \"Zur Post\""));
      e->setRemitteeDonor(QStringLiteral("Landlord"));
      e->setValutaDate(c.date.addDays(1));
    }
    // Called after the last setter, since the data are archived from the fields as they stand.
    prepared.prepareImportData();
    KvCDEntry* a = create(prepared);
    KvCDEntry* b = create(plain);
    ASSERT_TRUE(a && b);
    // Compares the stored form as a whole, which is stricter than the comparison of the decoded
    // dictionaries below.
    EXPECT_EQ(a->info_dict(), b->info_dict()) << c.amount;
    EXPECT_TRUE(a->hasCSVImportData());
    EXPECT_EQ(a->importDataDictionaryForDataSource(QStringLiteral("csv_transaction")),
              b->importDataDictionaryForDataSource(QStringLiteral("csv_transaction")));
  }
}

}  // namespace
