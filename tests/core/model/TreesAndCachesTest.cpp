/*
 * Exercises model values that are derived from relations, cached, or kept outside the stored
 * attributes: ancestry and tree counts, images and share numbers, interim budget results, resource
 * files and change stamps. Each test builds a small object graph in the fixture's context, changes
 * it through setters and reads the outcome from the object, from the recorder's file registrations
 * or from the delete logs. Several checks pin what must not happen, such as a cache refreshing
 * itself or a setter touching the change stamp, so the order of reads, clock changes and clear
 * calls is part of each test.
 */
#include "ModelFixture.h"

#include "KvCDAnalysesList.h"
#include "KvCDBudget.h"
#include "KvCDBudgetList.h"
#include "KvCDCategory.h"
#include "KvCDChart.h"
#include "KvCDMediaObject.h"
#include "KvCDRecurringRule.h"
#include "KvCDRecurringSplit.h"
#include "KvCDReport.h"
#include "KvCDStock.h"
#include "KvCDStockBuy.h"
#include "KvCDStockList.h"
#include "KvCDSyncDeleteLog.h"

#include "UserDefaults.h"
#include "TestDecimal.h"

namespace {

// The two instants lie 86,400 seconds, one day, apart, so a stamp tells which clock was active
// when it was written.
const QDateTime kEarly = QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC);
const QDateTime kLate = QDateTime::fromSecsSinceEpoch(1'600'086'400, Qt::UTC);

using kvtest::dec;

}  // namespace

class TreesAndCachesTest : public ModelFixture {
 protected:
  // Sorted because the fetch asks for no order. Duplicates are kept, so comparing the whole list
  // also checks how many logs were written.
  QStringList logKinds() {
    QStringList kinds;
    for (const KvCDSyncDeleteLog* log :
         fetchAllAs<KvCDSyncDeleteLog>(QStringLiteral("SyncDeleteLog")))
      kinds.append(log->object_kind());
    kinds.sort();
    return kinds;
  }
};

TEST_F(TreesAndCachesTest, CategoryBorderColourAncestryAndOpenState) {
  auto* a = KvCDCategory::insertNewObjectInContext(context.get());
  auto* b = KvCDCategory::insertNewObjectInContext(context.get());
  auto* c = KvCDCategory::insertNewObjectInContext(context.get());
  b->setSuper_category(a);
  c->setSuper_category(b);
  // A null argument asks whether the category is at the top level: a has no parent, b has one.
  EXPECT_TRUE(a->hasSupercategory(nullptr));
  EXPECT_FALSE(b->hasSupercategory(nullptr));
  EXPECT_TRUE(c->hasSupercategory(a));
  EXPECT_TRUE(c->hasSupercategory(b));
  // Direct parent and grandparent both count as ancestors, the category itself does not.
  EXPECT_FALSE(c->hasSupercategory(c));
  a->setSuper_category(c);  // a loop from damaged data ends
  // The parents now run b, a, c and back to b. The category asked for is new and outside that
  // ring, so no step can match and the call returns only if the walk notices the loop.
  EXPECT_FALSE(b->hasSupercategory(KvCDCategory::insertNewObjectInContext(context.get())));

  const KvColor light = KvColor::colorWithRedGreenBlueAlpha(0.8, 0.9, 0.95, 1);
  a->setColorObject(light);
  EXPECT_EQ(a->borderColorObject()->data(), light.avgColorWithColor(KvColor::blackColor()).data());
  // Only blue drops, from 0.95 to 0.5, yet the border switches from a mix with black to plain
  // white. The two colours pin one case on each side of that switch.
  a->setColorObject(KvColor::colorWithRedGreenBlueAlpha(0.8, 0.9, 0.5, 1));
  EXPECT_EQ(a->borderColorObject()->data(), KvColor::whiteColor().data());
  setClock(kEarly);
  a->updateLastChangeDate();
  // The clock moves on before the colour is cleared, so a stamp still at kEarly shows that
  // setColorObject() does not restamp the category.
  setClock(kLate);
  a->setColorObject(std::nullopt);
  EXPECT_TRUE(a->valueForKey(QStringLiteral("color")).isNull());
  EXPECT_EQ(a->sync_last_change_date(), kEarly);
  EXPECT_FALSE(a->borderColorObject().has_value());

  QImage rep(4, 4, QImage::Format_ARGB32);
  // The scale is part of the cache key: 32 by 32 at 2.0 is found, the same size at 1.0 is not. The
  // pixels are never looked at.
  a->setCachedImageWithWidthHeightScaleFactor(rep, 32, 32, 2.0);
  EXPECT_FALSE(a->cachedImageForWidthHeightScaleFactor(32, 32, 2.0).isNull());
  EXPECT_TRUE(a->cachedImageForWidthHeightScaleFactor(32, 32, 1.0).isNull());
  // A new image name must drop the cached picture, or the old one would go on being shown.
  a->setImage_name(QStringLiteral("#house"));
  EXPECT_TRUE(a->cachedImageForWidthHeightScaleFactor(32, 32, 2.0).isNull());

  // The open state lives in the user defaults and comes back after a fetch.
  a->setShows_subcategories(true);
  // Taken before the reopen, because afterwards the key is the only way to recognise this category
  // among the fetched ones.
  const QString key = a->open_state_key();
  ASSERT_TRUE(key.startsWith(QStringLiteral("open_state_")));
  EXPECT_TRUE(kvp::UserDefaults::standardUserDefaults().boolForKey(key));
  saveAndReopen();
  // The flag is restored when a fetched category reads its values.
  for (KvCDCategory* category : fetchAllAs<KvCDCategory>(QStringLiteral("Category"))) {
    (void)category->name();
    // Four categories come back, and the comparison covers both directions: the one with the key
    // is open, the other three are closed.
    EXPECT_EQ(category->shows_subcategories(), category->open_state_key() == key);
  }
  for (KvCDCategory* category : fetchAllAs<KvCDCategory>(QStringLiteral("Category")))
    if (category->open_state_key() == key) context->deleteObject(category);
  context->processPendingChanges();
  EXPECT_FALSE(kvp::UserDefaults::standardUserDefaults().objectForKey(key).isValid());
  // Exactly one entry: the other categories of the ring were not deleted along with this one.
  EXPECT_EQ(logKinds(), QStringList{"Category"});
}

TEST_F(TreesAndCachesTest, CategoryPictureReplacesASymbol) {
  // Set before any image is handled, since the recorder gives empty folder URLs without it.
  database.folder = m_folder.filePath(QStringLiteral("package"));
  auto* category = KvCDCategory::insertNewObjectInContext(context.get());
  category->setImage_name(QStringLiteral("#house"));
  // A name starting with "#" stands for a symbol and has no file behind it, so there is nothing to
  // delete and the name is kept.
  category->deleteImageFile();
  EXPECT_EQ(category->image_name(), QStringLiteral("#house"));  // a symbol stays
  QImage picture(64, 64, QImage::Format_ARGB32);
  picture.fill(Qt::blue);
  category->setImage(picture);
  // Replacing the symbol registers no deletion either, for the same reason.
  EXPECT_TRUE(database.registeredDeletions.isEmpty());
  EXPECT_TRUE(category->image_name().endsWith(QStringLiteral(".png")));
  EXPECT_EQ(category->image().size(), QSize(64, 64));
  // Built while the name is still set; the next call empties it.
  const QString file =
      database.folder + QStringLiteral("/CategoryImages/") + category->image_name();
  // A null image removes the picture: its file is registered for deletion after the save and the
  // name is cleared.
  category->setImage(QImage());
  EXPECT_EQ(database.registeredDeletions, QStringList{file});
  EXPECT_TRUE(category->image_name().isEmpty());
}

TEST_F(TreesAndCachesTest, AnalyserTreesAndStampingFilterSets) {
  auto* root = KvCDAnalysesList::insertNewObjectInContext(context.get());
  auto* sub = KvCDAnalysesList::insertNewObjectInContext(context.get());
  auto* other = KvCDAnalysesList::insertNewObjectInContext(context.get());
  for (int i = 0; i < 2; ++i)
    root->addList_objectsObject(KvCDChart::insertNewObjectInContext(context.get()));
  root->addList_objectsObject(KvCDReport::insertNewObjectInContext(context.get()));
  root->addList_objectsObject(sub);
  auto* chart = KvCDChart::insertNewObjectInContext(context.get());
  sub->addList_objectsObject(chart);
  // Two charts directly in root plus one in sub make 3. The report and the nested list themselves
  // are not counted.
  EXPECT_EQ(root->countOfIncludedCharts(), 3);
  EXPECT_EQ(root->countOfIncludedReports(), 1);
  EXPECT_TRUE(chart->isIncludedInAnalyserList(sub));
  // Membership is looked up through the parents: the chart is in sub, and sub is in root.
  EXPECT_TRUE(chart->isIncludedInAnalyserList(root));
  EXPECT_FALSE(chart->isIncludedInAnalyserList(other));
  EXPECT_FALSE(chart->isIncludedInAnalyserList(nullptr));
  // A list does not count as included in itself.
  EXPECT_FALSE(root->isIncludedInAnalyserList(root));

  EXPECT_FALSE(chart->merge_values());
  chart->setChart_merge_values(true);
  EXPECT_TRUE(chart->merge_values());

  auto* budget = KvCDBudget::insertNewObjectInContext(context.get());
  auto* category = KvCDCategory::insertNewObjectInContext(context.get());
  auto* budgets = KvCDBudgetList::insertNewObjectInContext(context.get());
  setClock(kEarly);
  budget->updateLastChangeDate();
  budgets->updateLastChangeDate();
  setClock(kLate);
  budgets->addList_objectsObject(budget);
  // The list keeps kEarly although a budget joined it at kLate, whereas the budget reads kLate
  // once a category is added.
  EXPECT_EQ(budgets->sync_last_change_date(), kEarly);
  budget->addCategoriesObject(category);
  EXPECT_EQ(budget->sync_last_change_date(), kLate);
  EXPECT_EQ(budget->countOfCategories(), 1);
  budget->setCategories({});
  EXPECT_EQ(budget->countOfCategories(), 0);

  EXPECT_FALSE(budget->gui_settings_dict().has_value());
  budget->setGui_settings_dict(QVariantMap{{QStringLiteral("zoom"), 2}});
  EXPECT_EQ(budget->gui_settings_dict()->value(QStringLiteral("zoom")).toInt(), 2);
  // Clearing writes null to the stored attribute, not an empty map, so "no settings" stays
  // distinct from "settings without entries".
  budget->setGui_settings_dict(std::nullopt);
  EXPECT_FALSE(budget->gui_settings_dict().has_value());
  EXPECT_TRUE(budget->valueForKey(QStringLiteral("gui_settings")).isNull());
}

TEST_F(TreesAndCachesTest, BudgetValuesDuringAndAfterAComputation) {
  auto* budget = KvCDBudget::insertNewObjectInContext(context.get());
  budget->setBudget_remaining_amount(dec("5"));
  budget->setBudget_status(1);
  // Starting a computation wipes the earlier 5 and status 1, so an old result cannot pass for a
  // new one. The amount then reads as NaN, the other two as invalid variants.
  budget->setValuesToComputationStart();
  EXPECT_TRUE(budget->budgetAnalyseStillInProgress());
  EXPECT_TRUE(budget->budget_remaining_amount().isNaN());
  EXPECT_FALSE(budget->budget_status().isValid());
  EXPECT_FALSE(budget->budget_is_circa_remaining_amount().isValid());
  EXPECT_TRUE(budget->valueForKey(QStringLiteral("budget_remaining_amount")).isNull());

  budget->current_remaining_amount = QVariant::fromValue(dec("42.5"));
  budget->current_is_circa_remaining_amount = true;
  // Computation has ended but nothing is transferred yet: the getters already answer from the
  // current_ fields, including the status set after this call.
  budget->setBudgetAnalyseStillInProgress(false);
  budget->current_budget_status = 2;
  EXPECT_EQ(budget->budget_remaining_amount(), dec("42.5"));
  EXPECT_EQ(budget->budget_status().toInt(), 2);

  // Moves the interim values into the stored attributes and empties the current_ fields. The
  // getters must give the same answers before and after.
  budget->transferCurrentBudgetValuesToDatabase();
  EXPECT_FALSE(budget->current_remaining_amount.isValid());
  EXPECT_EQ(budget->budget_remaining_amount(), dec("42.5"));
  EXPECT_TRUE(budget->budget_is_circa_remaining_amount().toBool());
  EXPECT_EQ(budget->budget_status().toInt(), 2);
}

TEST_F(TreesAndCachesTest, SharesAndStockFolders) {
  auto* stock = KvCDStock::insertNewObjectInContext(context.get());
  auto buy = [&](double quantity, bool sale) {
    auto* b = KvCDStockBuy::insertNewObjectInContext(context.get());
    b->setQuantity(quantity);
    b->setIs_sale(sale);
    b->setStock(stock);
    return b;
  };
  // With just a sale of 3 the number reads 0, not -3. That read also fills the cache, which is why
  // the buys added next do not show at first.
  auto* sale = buy(3, true);
  EXPECT_EQ(stock->numberOfShares(), kvp::Decimal());
  auto* first = buy(10, false);
  buy(5, false);
  KvCDStockBuy::insertNewObjectInContext(context.get())->setStock(stock);  // empty quantity
  EXPECT_EQ(stock->numberOfShares(), kvp::Decimal());                      // still cached
  stock->clearCachedNumberOfShares();
  // 10 + 5 - 3 = 12; the buy without a quantity adds nothing.
  EXPECT_EQ(stock->numberOfShares(), dec("12"));
  first->setQuantity(11);
  // Changing a quantity does not clear the cache either. After clearCachedProperties() the sum is
  // 11 + 5 - 3 = 13.
  EXPECT_EQ(stock->numberOfShares(), dec("12"));
  stock->clearCachedProperties();
  EXPECT_EQ(stock->numberOfShares(), dec("13"));
  (void)sale;

  auto* root = KvCDStockList::insertNewObjectInContext(context.get());
  auto* sub = KvCDStockList::insertNewObjectInContext(context.get());
  root->addList_objectsObject(stock);
  root->addList_objectsObject(KvCDStock::insertNewObjectInContext(context.get()));
  root->addList_objectsObject(sub);
  sub->addList_objectsObject(KvCDStock::insertNewObjectInContext(context.get()));
  sub->addList_objectsObject(KvCDStockList::insertNewObjectInContext(context.get()));
  // Two stocks directly in root and one in sub; the empty inner list adds none.
  EXPECT_EQ(root->countOfIncludedStocks(), 3);
  save();
  context->deleteObject(stock);
  context->processPendingChanges();
  EXPECT_TRUE(logKinds().contains(QStringLiteral("Stock")));
}

TEST_F(TreesAndCachesTest, AttachmentsAndRecurringRules) {
  database.folder = m_folder.filePath(QStringLiteral("package"));
  auto* scan = KvCDMediaObject::insertNewObjectInContext(context.get());
  scan->setFile_name(QStringLiteral("scan.pdf"));
  EXPECT_EQ(scan->previewItemURL().toLocalFile(),
            database.folder + QStringLiteral("/MediaFiles/scan.pdf"));
  EXPECT_TRUE(scan->previewItemTitle().isNull());
  auto* unnamed = KvCDMediaObject::insertNewObjectInContext(context.get());
  auto* hostile = KvCDMediaObject::insertNewObjectInContext(context.get());
  hostile->setFile_name(QStringLiteral("../../etc/passwd"));
  // The name climbs out of the media folder, and no URL is given for it.
  EXPECT_TRUE(hostile->previewItemURL().isEmpty());
  scan->setCachedFallbackSVGName(QStringLiteral("pdf.svg"));
  EXPECT_EQ(scan->cachedFallbackSVGName(), QStringLiteral("pdf.svg"));

  auto* rule = KvCDRecurringRule::insertNewObjectInContext(context.get());
  auto* split = KvCDRecurringSplit::insertNewObjectInContext(context.get());
  rule->setCalendarEventSettings(QVariantMap{{QStringLiteral("hasAlarm"), true}});
  EXPECT_TRUE(rule->calendarEventSettings()->value(QStringLiteral("hasAlarm")).toBool());
  setClock(kLate);
  rule->setCalendarEventSettings(std::nullopt);
  EXPECT_FALSE(rule->calendarEventSettings().has_value());
  // Unlike clearing a category's colour, clearing these settings does stamp the object.
  EXPECT_EQ(rule->sync_last_change_date(), kLate);
  save();

  for (kvp::ManagedObject* object : QList<kvp::ManagedObject*>{scan, unnamed, hostile, split})
    context->deleteObject(object);
  context->processPendingChanges();
  // Only scan has a usable file name, so only its two files are registered. The thumbnail keeps
  // the base name with another ending: scan.pdf gives scan.png.
  EXPECT_EQ(database.registeredDeletions,
            (QStringList{database.folder + QStringLiteral("/MediaFiles/scan.pdf"),
                         database.folder + QStringLiteral("/Thumbnails/scan.png")}));
  // All three media objects are logged, with or without a usable file. The rule was not deleted
  // and so does not appear.
  EXPECT_EQ(logKinds(),
            (QStringList{"MediaObject", "MediaObject", "MediaObject", "RecurringSplit"}));
}
