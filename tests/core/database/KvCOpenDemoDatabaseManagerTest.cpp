// The demo database: its dates, its generated series, a missing category and its backup marker.
#include "DemoDatabaseTestSupport.h"

#include "KvCDAccount.h"
#include "KvCDCategory.h"
#include "KvCDEntry.h"

namespace {

using demotest::gmt;
using demotest::objectsOf;

QString demoText(const QString& key) {
  return kvp::Localization::localizedString(key, QStringLiteral("KvCDemoDatabase"));
}
QString categoryText(const QString& key) {
  return kvp::Localization::localizedString(key, QStringLiteral("KvCCategories"));
}

class DemoDatabaseTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  // Opens a made demo package again (no password).
  std::unique_ptr<KvCOpenDemoDatabaseManager> reopen(const QUrl& url) {
    auto handle = std::make_unique<KvCOpenDemoDatabaseManager>(
        url, std::make_shared<demotest::DemoFactory>());
    EXPECT_TRUE(handle->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr));
    return handle;
  }
  QTemporaryDir dir;
};

QDateTime entryDate(kvp::ManagedObject* entry) {
  kvp::ManagedObject* day = entry->valueForKey("day_balance").value<kvp::ManagedObject*>();
  return day ? day->valueForKey("date").toDateTime() : QDateTime();
}
QString categoryNameOf(kvp::ManagedObject* entry) {
  kvp::ManagedObject* category = entry->valueForKey("category").value<kvp::ManagedObject*>();
  return category ? category->valueForKey("name").toString() : QString();
}
QList<kvp::ManagedObject*> entriesTitled(kvp::ManagedObjectContext* context, const QString& title) {
  QList<kvp::ManagedObject*> found;
  for (kvp::ManagedObject* entry : objectsOf(context, "Entry"))
    if (entry->valueForKey("title").toString() == title) found << entry;
  std::sort(found.begin(), found.end(), [](kvp::ManagedObject* a, kvp::ManagedObject* b) {
    return entryDate(a) < entryDate(b);
  });
  return found;
}

TEST_F(DemoDatabaseTest, MadeOnTheFifteenthOfMarchItsMonthlyEntriesLieInSeptember) {
  const QUrl url = demotest::makeDemo(dir.path(), 7, gmt(2026, 3, 15));
  ASSERT_FALSE(url.isEmpty());
  EXPECT_TRUE(QFileInfo(url.toLocalFile()).fileName().startsWith("DEMODBKV4!"));
  EXPECT_TRUE(url.toLocalFile().endsWith(" - Demo.kvdb"));
  auto handle = reopen(url);
  kvp::ManagedObjectContext* context = handle->managedObjectContext();

  // 180 days before 15 March 2026 is 16 September 2025: the base month is September.
  const struct {
    QString title;
    QDate firstDate;
    int count;
  } monthly[] = {{categoryText("_SALARY"), QDate(2025, 9, 30), 2},
                 {categoryText("_RENT"), QDate(2025, 9, 1), 1},
                 {categoryText("_INSURANCE"), QDate(2025, 9, 1), 1},
                 {demoText("_DEMO_ACCOUNTS_SAVINGS_ACCOUNT"), QDate(2025, 9, 11), 1}};
  for (const auto& row : monthly) {
    const QList<kvp::ManagedObject*> entries = entriesTitled(context, row.title);
    // The recurring rules repeat them monthly: the first of each is the demo's own entry
    // (once per account that has it).
    ASSERT_GE(entries.size(), row.count) << row.title.toStdString();
    EXPECT_EQ(entryDate(entries.first()).date(), row.firstDate) << row.title.toStdString();
  }
  // The refuelling series starts 7 to 16 days after the first of September and runs past now.
  const QList<kvp::ManagedObject*> fuel =
      entriesTitled(context, demoText("_DEMO_TRANSACTIONS_REFUELING"));
  ASSERT_GE(fuel.size(), 10);
  const qint64 firstGap = QDate(2025, 9, 1).daysTo(entryDate(fuel.first()).date());
  EXPECT_GE(firstGap, 7);
  EXPECT_LE(firstGap, 16);
  EXPECT_GT(entryDate(fuel.last()), gmt(2026, 3, 15, 0));
  for (int i = 1; i < fuel.size(); ++i) {
    const qint64 gap = entryDate(fuel[i - 1]).daysTo(entryDate(fuel[i]));
    EXPECT_TRUE(gap >= 7 && gap <= 16) << gap;
  }
  EXPECT_EQ(objectsOf(context, "RecurringRule").size(), 5);
  EXPECT_EQ(objectsOf(context, "Contact").size(), 2);
  handle->closeDatabaseWithSaveingWithCloudSync(false, false);
}

TEST_F(DemoDatabaseTest, GroceriesAreWholeCentExpensesBetweenTenAndNinetyForEverySeed) {
  for (quint32 seed : {1u, 2u, 99u}) {
    const QUrl url = demotest::makeDemo(dir.path(), seed, gmt(2026, 6, 30));
    ASSERT_FALSE(url.isEmpty());
    auto handle = reopen(url);
    const QList<kvp::ManagedObject*> groceries =
        entriesTitled(handle->managedObjectContext(), categoryText("_GROCERY"));
    ASSERT_GE(groceries.size(), 20) << seed;
    for (kvp::ManagedObject* entry : groceries) {
      const kvp::Decimal amount = entry->valueForKey("amount").value<kvp::Decimal>();
      EXPECT_GE(amount, kvp::Decimal(-90)) << amount.toString().toStdString();
      EXPECT_LT(amount, kvp::Decimal(-10)) << amount.toString().toStdString();
      // Whole cents: a hundredfold amount has no fraction (the store keeps doubles).
      const double cents = amount.toDouble() * 100.0;
      EXPECT_NEAR(cents, std::round(cents), 1e-6) << amount.toString().toStdString();
      const QString category = categoryNameOf(entry);
      EXPECT_TRUE(category == categoryText("_GROCERY") || category == categoryText("_CLOTHING"))
          << category.toStdString();
    }
    handle->closeDatabaseWithSaveingWithCloudSync(false, false);
  }
}

TEST_F(DemoDatabaseTest, TheSameSeedAndClockMakeTheSameSeries) {
  QList<QString> runs;
  for (int run = 0; run < 2; ++run) {
    const QUrl url = demotest::makeDemo(dir.path(), 4242, gmt(2026, 1, 20));
    auto handle = reopen(url);
    QStringList series;
    for (kvp::ManagedObject* entry :
         entriesTitled(handle->managedObjectContext(), demoText("_DEMO_TRANSACTIONS_CAT_FOOD")))
      series << entryDate(entry).toString(Qt::ISODate) + " " +
                    entry->valueForKey("amount").value<kvp::Decimal>().toString();
    runs << series.join(",");
    handle->closeDatabaseWithSaveingWithCloudSync(false, false);
  }
  EXPECT_FALSE(runs[0].isEmpty());
  EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(DemoDatabaseTest, WithoutAPetsCategoryThereIsNoPetSeriesAndTheVetHasNoCategory) {
  const QUrl url = QUrl::fromLocalFile(dir.filePath("DEMODBKV4!X - Demo.kvdb"));
  auto handle =
      std::make_unique<KvCOpenDemoDatabaseManager>(url, std::make_shared<demotest::DemoFactory>());
  handle->setClock([] { return gmt(2026, 3, 15); });
  handle->setRandomSeed(3);
  ASSERT_TRUE(handle->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr));
  kvp::ManagedObjectContext* context = handle->managedObjectContext();
  for (kvp::ManagedObject* category : objectsOf(context, "Category"))
    if (category->valueForKey("name").toString() == categoryText("_PETS")) {
      category->setValueForKey("Animals", "name");
      category->setValueForKey(QString(), "key_words");
    }
  KvErrorPtr error;
  ASSERT_TRUE(handle->createDemoData(&error));
  const QList<kvp::ManagedObject*> vet = entriesTitled(context, demoText("_DEMO_CONTACTS_VET"));
  ASSERT_EQ(vet.size(), 1);
  EXPECT_TRUE(categoryNameOf(vet.first()).isEmpty());
  // Only the split of the restaurant bill carries the cat-food title; no series was made.
  EXPECT_TRUE(entriesTitled(context, demoText("_DEMO_TRANSACTIONS_CAT_FOOD")).isEmpty());
  EXPECT_FALSE(entriesTitled(context, demoText("_DEMO_TRANSACTIONS_REFUELING")).isEmpty());
  handle->closeDatabaseWithSaveingWithCloudSync(false, false);
}

TEST_F(DemoDatabaseTest, BackupsSkipTheDemoUntilItsFirstSave) {
  const QUrl url = demotest::makeDemo(dir.path(), 5, gmt(2026, 3, 15));
  ASSERT_FALSE(url.isEmpty());
  const QString tag = QDir(url.toLocalFile()).filePath("CACHEDIR.TAG");
  ASSERT_TRUE(QFileInfo::exists(tag));
  EXPECT_TRUE(dbtest::readFile(tag).startsWith("Signature: 8a477f597d28d172789f06886806bc55"));
  EXPECT_TRUE(KvCOpenDemoDatabaseManager::isExcludedFromBackupForDatabaseURL(url));

  auto handle = reopen(url);
  EXPECT_TRUE(QFileInfo::exists(tag));  // opening alone changes nothing
  KvErrorPtr error;
  EXPECT_TRUE(handle->saveChanges(&error));
  handle->waitForCryptAndSyncThread();
  EXPECT_FALSE(QFileInfo::exists(tag));
  EXPECT_FALSE(KvCOpenDemoDatabaseManager::isExcludedFromBackupForDatabaseURL(url));

  // A marker that cannot be removed does not turn a good save into a failure.
  ASSERT_TRUE(QDir().mkpath(tag + "/inside"));
  EXPECT_TRUE(handle->saveChanges(&error));
  handle->waitForCryptAndSyncThread();
  handle->closeDatabaseWithSaveingWithCloudSync(false, false);
}

TEST_F(DemoDatabaseTest, AFailedDemoLeavesNoPackageBehind) {
  // Without the entity managers the contents cannot be made at all, but the empty database
  // still opens; a folder that cannot be written refuses the package.
  QFile blocker(dir.filePath("blocked"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  KvErrorPtr error;
  const QUrl url = KvCOpenDemoDatabaseManager::createDemoDatabaseInFolder(
      QUrl::fromLocalFile(dir.filePath("blocked")), std::make_shared<demotest::DemoFactory>(),
      nullptr, &error);
  EXPECT_TRUE(url.isEmpty());
  EXPECT_TRUE(error);
}

}  // namespace

// The standard charts and report, the demo's chart and its budget all count the demo's accounts:
// none of them has accounts picked by hand, so without the automatic flag they would show nothing.
TEST_F(DemoDatabaseTest, EveryAnalysisCountsTheActiveAccounts) {
  const QUrl url = demotest::makeDemo(dir.path(), 3, gmt(2026, 3, 15));
  ASSERT_FALSE(url.isEmpty());
  auto handle = reopen(url);
  kvp::ManagedObjectContext* context = handle->managedObjectContext();
  int analyses = 0;
  for (const char* entity : {"Chart", "Report", "Budget"})
    for (kvp::ManagedObject* object : objectsOf(context, entity)) {
      ++analyses;
      EXPECT_TRUE(object->valueForKey("is_auto_active_accounts").toBool())
          << object->valueForKey("name").toString().toStdString();
    }
  EXPECT_EQ(analyses, 7);  // the standard budget and four analyses, the car chart, the fuel budget
  handle->closeDatabaseWithSaveingWithCloudSync(false, false);
}
