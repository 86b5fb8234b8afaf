// The reports manager (caches, view settings, kinds) and the report data by kind: the examples
// of each builder as tables, groups against the analyser's lines, and the ledger's clean-up.
#include "AnalysesTestSupport.h"

#include "KvCAccountBalanceAnalyser.h"
#include "KvCBalanceHolderObject.h"
#include "KvCContactsStatsHolderObject.h"
#include "KvCDReport.h"
#include "KvCIncomeAnalyser.h"
#include "KvCProfitLossAnalyser.h"
#include "KvCReportInfoBuilder.h"
#include "KvCReportsGuiProtocol.h"
#include "KvCTagStatsHolderObject.h"
#include "KvCategoryStatsHolderObject.h"

namespace analysestest {
namespace {

// Listens to the manager on behalf of the tests and writes each callback down as a short string.
// Comparing the list checks which callbacks came and also their order.
class ReportRecorder : public KvCReportsGuiProtocol {
 public:
  QStringList calls;
  void analysesListsUpdated() override { calls << "lists"; }
  void updateReportKeyPath(KvCDReport*, const QString& keyPath) override {
    calls << "report:" + keyPath;
  }
  void dataChangedForReport(KvCDReport*) override { calls << "data"; }
  // Hands over the recorded calls and leaves the list empty, so an expectation sees only what was
  // sent since the previous take().
  QStringList take() { return std::exchange(calls, {}); }
};

QString text(const kvp::Decimal& value) { return value.toString(); }
// A key that is not in the map does not fail here: QVariant yields a default-constructed Decimal.
// Tests that care whether a key exists ask contains() instead.
QString decOf(const QVariantMap& info, const char* key) {
  return info.value(key).value<kvp::Decimal>().toString();
}
// A missing key reads as 0, just like a stored 0, so an expected 0 does not prove that the key is
// there.
quint64 num(const QVariantMap& info, const char* key) { return info.value(key).value<quint64>(); }
float pct(const QVariantMap& info, const char* key) { return info.value(key).value<float>(); }

// Registers a recorder with the reports manager for the length of a test and offers helpers that
// build a report with a fixed period and turn category rows into comparable text.
class Reports : public ManagersFixture {
 protected:
  void SetUp() override {
    ManagersFixture::SetUp();
    reports = dynamic_cast<KvCReportsManager*>(db->reportsManager());
    // ASSERT leaves SetUp at once on a null pointer, but GoogleTest still runs TearDown, which is
    // why TearDown tests the pointer again.
    ASSERT_NE(reports, nullptr);
    reports->addReportGuiController(&recorder);
  }
  // The recorder is a member of the fixture and the manager was given its address, so it is
  // unregistered first, before the base class takes down its own part.
  void TearDown() override {
    if (reports) reports->removeReportGuiController(&recorder);
    ManagersFixture::TearDown();
  }
  // Builds a report in EUR over whole days, from the first moment of the start day to the last
  // moment of the end day, so bookings at any hour of either day fall inside. A test that
  // afterwards changes accounts or options through the setters calls updateReport() again, since
  // the setters alone are not relied on to drop cached results.
  KvCDReport* report(qint64 type, const QDateTime& start, const QDateTime& end) {
    KvCDReport* r = reports->addNewReportToAnalysesList(nullptr);
    r->setReport_type(type);
    r->setAuto_time_period(false);
    r->setCurrency(QStringLiteral("EUR"));
    r->setStart_date(KvHelper::helper()->getFirstDayTimeOfDay(start));
    r->setEnd_date(KvHelper::helper()->getLastDayTimeOfDay(end));
    reports->updateReport(r);
    // Drops the callbacks caused by the set-up, so a test starts with an empty recorder.
    recorder.take();
    return r;
  }
  // Turns each category row into name:sum:entries:percent, with one decimal for the percentage and
  // "-" for a row without a category. A category with 30 of 40 in one entry becomes "A:30:1:75.0".
  // The order of the rows is kept, so comparing the list also checks the sorting.
  static QStringList categoryRows(const QVariantMap& info, const char* key = "topCatsArray") {
    QStringList rows;
    for (const auto& row : info.value(key).value<KvCategoryStatsRows>())
      rows << QStringLiteral("%1:%2:%3:%4")
                  .arg(row->original_category ? row->original_category->name() : "-",
                       text(row->sum))
                  .arg(row->numberOfEntries)
                  .arg(double(row->percent), 0, 'f', 1);
    return rows;
  }
  // Null until SetUp has found the manager; the fixture does not own it.
  KvCReportsManager* reports = nullptr;
  ReportRecorder recorder;
};

TEST_F(Reports, ANewReportAndItsCaches) {
  KvCDReport* r = reports->addNewReportToAnalysesList(nullptr);
  // Adding a report announces the changed list first and the report's data second.
  EXPECT_EQ(recorder.take(), (QStringList{"lists", "data"}));
  EXPECT_EQ(r->report_type(), 6);
  const QVariantMap settings = r->gui_settings_dict().value_or(QVariantMap());
  EXPECT_EQ(settings.size(), 14);
  EXPECT_EQ(settings.value("top_cats_count").toInt(), 10);
  EXPECT_FALSE(settings.value("show_quarters").toBool());
  EXPECT_EQ(r->start_date(), day(2026, 6, 1, 0));
  // The analyser is built once and then handed out from the cache, so the second request must
  // return the very same object.
  const auto first = reports->analyserObjectForReport(r);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(reports->analyserObjectForReport(r), first);
  reports->updateReport(r);
  // The test still holds the old analyser in first, so a new one cannot land at the same address
  // and the pointer comparison really shows that updateReport() dropped the cache.
  EXPECT_NE(reports->analyserObjectForReport(r), first);
  // Profit to loss: the caches go, the analyser is again a profit-and-loss one.
  r->setReport_type(3);
  reports->updateReport(r);
  const auto profit = reports->analyserObjectForReport(r);
  // Types 3 and 4 share one analyser class, yet the change must still produce a new object.
  // Holding profit keeps the old address occupied, which makes the comparison in EXPECT_NE
  // reliable.
  EXPECT_TRUE(reports->changeReportTypeForReport(4, r));
  const auto loss = reports->analyserObjectForReport(r);
  EXPECT_NE(loss, profit);
  EXPECT_NE(dynamic_cast<KvCProfitLossAnalyser*>(loss.get()), nullptr);
  // Type 9 is accepted and stored although no analyser exists for it, so callers of
  // analyserObjectForReport() have to expect null. Asking for the type the report already has
  // returns false.
  EXPECT_TRUE(reports->changeReportTypeForReport(9, r));
  EXPECT_EQ(r->report_type(), 9);
  EXPECT_EQ(reports->analyserObjectForReport(r), nullptr);
  EXPECT_FALSE(reports->changeReportTypeForReport(9, r));
}

TEST_F(Reports, ViewSettingsAndFilterContents) {
  KvCDReport* r = report(0, day(2026, 6, 1), day(2026, 6, 30));
  // An empty key or a null report is refused with false.
  EXPECT_FALSE(reports->changeReportGuiViewSettingForKeyToValueForReport(QString(), 1, r));
  EXPECT_FALSE(
      reports->changeReportGuiViewSettingForKeyToValueForReport(QStringLiteral("x"), 1, nullptr));
  // An invalid QVariant means "remove this key". Removing a key that is not there succeeds but
  // changes nothing, so no callback may follow.
  EXPECT_TRUE(reports->changeReportGuiViewSettingForKeyToValueForReport(QStringLiteral("absent"),
                                                                        QVariant(), r));
  EXPECT_TRUE(recorder.take().isEmpty());
  // 10 is also the value a new report starts with. Writing it again is announced all the same:
  // first the data, then the key path of the settings.
  EXPECT_TRUE(reports->changeReportGuiViewSettingForKeyToValueForReport(
      QStringLiteral("top_cats_count"), 10, r));
  EXPECT_EQ(recorder.take(), (QStringList{"data", "report:gui_settings_dict"}));
  // The same removal on a key that is present: afterwards the settings no longer contain it.
  EXPECT_TRUE(reports->changeReportGuiViewSettingForKeyToValueForReport(QStringLiteral("show_tags"),
                                                                        QVariant(), r));
  EXPECT_FALSE(r->gui_settings_dict()->contains("show_tags"));
  KvCDAccount* a = newAccount("A", "EUR");
  KvCDAccount* b = newAccount("B", "EUR");
  // With the automatic choice of accounts switched off, the report uses its own list, and
  // accountsOfReport() must return it in the order given, B before A.
  r->setIs_auto_active_accounts(false);
  r->setAccounts({b, a});
  reports->updateReport(r);
  EXPECT_EQ(reports->accountsOfReport(r), (QList<KvCDAccount*>{b, a}));
  // Tags are separated by spaces, but quotes hold a phrase together: trip and "long walk" make two
  // tags, not three. Without any excluded tag the negative list is an empty optional rather than
  // an empty list.
  r->setTags(QStringLiteral("trip \"long walk\""));
  EXPECT_EQ(KvCReportsManager::positiveTagsOfReport(r)->size(), 2);
  EXPECT_FALSE(KvCReportsManager::negativeTagsOfReport(r).has_value());
  // Weekly reports stay where they are when the first weekday changes.
  r->setTime_period_modus(2);
  // 15 June 2026 is a Monday. The date is set directly on a report whose automatic period is off,
  // and the notification must leave it untouched.
  r->setStart_date(day(2026, 6, 15, 0));
  kvp::NotificationCenter::defaultCenter().post(QStringLiteral("FirstWeekdayChangedNotification"));
  EXPECT_EQ(r->start_date(), day(2026, 6, 15, 0));
}

TEST_F(Reports, CleanUpSendsNothingAndTheLedgerDropsTheCache) {
  KvCDAccount* a = newAccount("A", "EUR");
  KvCDEntry* e = entry(a, day(2026, 6, 3), "-40");
  KvCDReport* r = report(0, day(2026, 6, 1), day(2026, 6, 30));
  r->setIs_auto_active_accounts(true);
  reports->updateReport(r);
  // Removes the callback traffic of updateReport(), so that the later check for silence concerns
  // cleanUpManagedReports() alone.
  recorder.take();
  EXPECT_EQ(decOf(reports->reportInfoDictForReport(r), "sumOfAllEntries"), "40");
  // Kept alive across the clean-up, so that a rebuilt analyser must have a different address.
  const auto analyser = reports->analyserObjectForReport(r);
  reports->cleanUpManagedReports();
  EXPECT_TRUE(recorder.take().isEmpty());
  EXPECT_NE(reports->analyserObjectForReport(r), analyser);
  // A change through the ledger reaches the reports manager through the services.
  EXPECT_EQ(decOf(reports->reportInfoDictForReport(r), "sumOfAllEntries"), "40");
  // No updateReport() follows this change. The new sum of 55 can only appear if the ledger's
  // change made the manager discard the dictionary it had just built with 40.
  tm->changeAmountToForTransaction(dec("-55"), e);
  EXPECT_EQ(decOf(reports->reportInfoDictForReport(r), "sumOfAllEntries"), "55");
}

// Runs each example on an account of its own. Expenses are booked as negative amounts but reported
// as positive sums; the remainder fields gather the categories beyond the top count.
TEST_F(Reports, ExpensesAndIncomeExamples) {
  struct Booking {
    const char* category;
    const char* amount;
    const char* tags;
  };
  const struct {
    const char* name;
    qint64 type;
    // The limit for the category list. A positive number keeps that many, 0 keeps all, and an
    // invalid QVariant removes the setting, which gives a limit of 3. With 4, 3, 2 and 1 the first
    // three rows stay and the last becomes the remainder, 1 of 10 or 10 percent.
    QVariant topCats;
    QList<Booking> bookings;
    QString sum;
    QStringList rows;  // category:sum:entries:percent
    // What the limit cuts off. With 50, 30 and 20 and a limit of one, 30 + 20 = 50 remains from
    // two categories, which is 50 percent of the total of 100.
    QString remainderSum;
    quint64 remainderCats;
    float remainderPercent;
    quint64 differentCats;
  } cases[] = {
      {"two categories",
       0,
       10,
       {{"A", "-30", ""}, {"B", "-10", ""}},
       "40",
       {"A:30:1:75.0", "B:10:1:25.0"},
       "0",
       0,
       0,
       2},
      {"top one of three",
       0,
       1,
       {{"A", "-50", ""}, {"B", "-30", ""}, {"C", "-20", ""}},
       "100",
       {"A:50:1:50.0"},
       "50",
       2,
       50,
       3},
      {"top zero keeps all",
       0,
       0,
       {{"A", "-50", ""}, {"B", "-30", ""}, {"C", "-20", ""}},
       "100",
       {"A:50:1:50.0", "B:30:1:30.0", "C:20:1:20.0"},
       "0",
       0,
       0,
       3},
      {"absent top count is 3",
       0,
       QVariant(),
       {{"A", "-4", ""}, {"B", "-3", ""}, {"C", "-2", ""}, {"D", "-1", ""}},
       "10",
       {"A:4:1:40.0", "B:3:1:30.0", "C:2:1:20.0"},
       "1",
       1,
       10,
       4},
      {"income keeps its signs",
       1,
       10,
       {{"A", "70", ""}, {"A", "30", ""}},
       "100",
       {"A:100:2:100.0"},
       "0",
       0,
       0,
       1},
      {"nothing", 0, 10, {}, "0", {}, "0", 0, 0, 0},
  };
  int n = 0;
  for (const auto& row : cases) {
    KvCDAccount* account = newAccount(QStringLiteral("Acc%1").arg(n++), "EUR");
    // Holds the categories of one example by name, so two bookings on "A" share one category and
    // give a single row with two entries, "A:100:2:100.0".
    QHash<QString, KvCDCategory*> categories;
    for (const Booking& booking : row.bookings) {
      KvCDEntry* e = entry(account, day(2026, 6, 3), booking.amount);
      // A reference into the hash: operator[] inserts a null pointer for a new name, and the
      // assignment below then fills that same slot.
      KvCDCategory*& c = categories[booking.category];
      if (!c) c = category(QString::fromLatin1(booking.category));
      tm->changeCategoryToForTransaction(c, e);
    }
    KvCDReport* r = report(row.type, day(2026, 6, 1), day(2026, 6, 30));
    // All examples run within one test and so share its database. Limiting the report to the
    // account of this round keeps the bookings of earlier rounds out of its sums.
    r->setIs_auto_active_accounts(false);
    r->setAccounts({account});
    reports->changeReportGuiViewSettingForKeyToValueForReport(QStringLiteral("top_cats_count"),
                                                              row.topCats, r);
    save();
    const QVariantMap info = reports->reportInfoDictForReport(r);
    EXPECT_EQ(decOf(info, "sumOfAllEntries"), row.sum) << row.name;
    EXPECT_EQ(categoryRows(info), row.rows) << row.name;
    EXPECT_EQ(decOf(info, "sumOfRemainderCats"), row.remainderSum) << row.name;
    EXPECT_EQ(num(info, "numOfRemainderCats"), row.remainderCats) << row.name;
    // The share is a float, so it is compared with a tolerance of a few rounding steps; the sums
    // are decimals and must match exactly.
    EXPECT_FLOAT_EQ(pct(info, "percentOfRemainderEntries"), row.remainderPercent) << row.name;
    EXPECT_EQ(num(info, "numOfDifferentCats"), row.differentCats) << row.name;
    EXPECT_FALSE(info.contains("topRemitteesArray")) << row.name;  // no contact, account or text
    EXPECT_EQ(decOf(info, "sumOfEntriesWithoutRemittee"), row.sum) << row.name;
    // Period rows are numbered by share even without lines.
    const auto months = info.value("monthArray").value<KvCTimeStatsRows>();
    // The report covers June only, hence one month row. The assertion also guards the index access
    // that follows, including for the example without bookings.
    ASSERT_EQ(months.size(), 1) << row.name;
    EXPECT_EQ(months[0]->position, 1u);
  }
}

TEST_F(Reports, RemitteesTagsAndTheTwoSides) {
  KvCDAccount* a = newAccount("A", "EUR");
  KvCDAccount* b = newAccount("B", "EUR");
  KvErrorPtr error;
  // Income: 3 entries; expenses: 5, among them a transfer to B and two texts differing in case.
  for (const char* amount : {"100", "20", "5"}) entry(a, day(2026, 6, 2), amount);
  KvCDEntry* market1 = entry(a, day(2026, 6, 3), "-10");
  tm->changeTransferTextForEntry(QStringLiteral("Market"), market1);
  // The text holds two tags, and the full amount of the entry will count for both.
  tm->changeTagsForTransaction(QStringLiteral("food trip"), market1);
  KvCDEntry* market2 = entry(a, day(2026, 6, 4), "-5");
  tm->changeTransferTextForEntry(QStringLiteral("MARKET"), market2);
  tm->changeTagsForTransaction(QStringLiteral("food"), market2);
  KvCDEntry* moved = entry(a, day(2026, 6, 5), "-40");
  // Makes the entry a transfer to B, so the payee list later shows the account name B for these
  // 40.
  tm->transferEntryToAccountError(moved, b, &error);
  entry(a, day(2026, 6, 6), "-1");
  KvCDEntry* shop = entry(a, day(2026, 6, 7), "-4");
  tm->changeTransferContactForEntry(contact("Shop"), shop);
  KvCDReport* r = report(0, day(2026, 6, 1), day(2026, 6, 30));
  r->setIs_auto_active_accounts(false);
  r->setAccounts({a});
  // With option 0 the transfer stays among the expenses: 10 + 5 + 40 + 1 + 4 = 60 in five entries.
  r->setTransfer_entry_option(0);
  reports->updateReport(r);
  save();
  const QVariantMap info = reports->reportInfoDictForReport(r);
  EXPECT_EQ(num(info, "numOfAllEntries"), 5u);
  QStringList remittees;
  for (const auto& row : info.value("topRemitteesArray").value<KvCContactsStatsRows>())
    remittees << row->displayName() + ":" + text(row->sum) + ":" +
                     QString::number(row->numberOfEntries);
  // Sorted as text, so the comparison does not depend on the order in which the builder lists the
  // payees.
  std::sort(remittees.begin(), remittees.end());
  // The two spellings of Market are joined into one row, 10 + 5 = 15 from two entries, under the
  // spelling Market. The entry of 1 has no payee at all and is counted separately.
  EXPECT_EQ(remittees, (QStringList{"B:40:1", "Market:15:2", "Shop:4:1"}));
  EXPECT_EQ(decOf(info, "sumOfEntriesWithoutRemittee"), "1");
  QStringList tags;
  for (const auto& row : info.value("topTagsArray").value<KvCTagStatsRows>())
    tags << row->tag + ":" + text(row->sum);
  // Not sorted by the test, so the order is checked too. The entry of 10 carries both tags, so
  // food has 10 + 5 and trip has 10; tag sums may therefore add up to more than the tagged total.
  // The untagged rest is 40 + 1 + 4 = 45.
  EXPECT_EQ(tags, (QStringList{"food:15", "trip:10"}));
  EXPECT_EQ(decOf(info, "sumOfEntriesWithoutTag"), "45");
  // Income and expenses side by side.
  reports->changeReportTypeForReport(2, r);
  // The left side is income, 100 + 20 + 5, and the right side is expenses, 60. No entry has a
  // category here, yet the right category total is still 60, so it includes uncategorised entries.
  // Only the expenses have payees, hence no left payee list.
  const QVariantMap both = reports->reportInfoDictForReport(r);
  EXPECT_EQ(num(both, "numOfAllEntries"), 8u);
  EXPECT_EQ(decOf(both, "sumOfAllIncomeEntries"), "125");
  EXPECT_EQ(decOf(both, "sumOfAllExpensesEntries"), "60");
  EXPECT_EQ(decOf(both, "sumOfAllRightCats"), "60");
  EXPECT_FALSE(both.contains("topLeftRemitteesArray"));
  EXPECT_TRUE(both.contains("topRightRemitteesArray"));
  EXPECT_FALSE(both.contains("weekArray"));
}

// The parts of a split transaction without a payee of their own were paid to the transaction's
// payee, a contact or a text: the payee lists count them there, in the report as in both of the
// analyser's ways to the lines; a part with a payee of its own counts for that one.
TEST_F(Reports, TheUnnamedPartsOfASplitTransactionCountForItsPayee) {
  KvCDAccount* a = newAccount("A", "EUR");
  KvCDCategory* food = category("Food");
  KvCDEntry* shop = entry(a, day(2026, 6, 3), "-30");
  tm->changeTransferContactForEntry(contact("Shop"), shop);
  // Divides the 30 into a part of 10 and a rest of 20. Neither names a payee, so both belong to
  // Shop and its total stays 30.
  tm->changeCategoryToForSplit(food, split(shop, "10"));
  KvCDEntry* kiosk = entry(a, day(2026, 6, 4), "-12");
  tm->changeTransferTextForEntry(QStringLiteral("Kiosk"), kiosk);
  // Of the 12, this part of 5 and the rest of 3 have no payee and count for Kiosk, 8 together. The
  // part of 4 created next gets Bakery as its own payee.
  split(kiosk, "5");
  KvCDSplitEntry* named = split(kiosk, "4");
  tm->changeTransferTextForEntry(QStringLiteral("Bakery"), named);
  entry(a, day(2026, 6, 5), "-1");
  KvCDReport* r = report(0, day(2026, 6, 1), day(2026, 6, 30));
  save();
  const auto rows = [](const QVariantMap& info) {
    QStringList remittees;
    for (const auto& row : info.value("topRemitteesArray").value<KvCContactsStatsRows>())
      remittees << row->displayName() + ":" + text(row->sum);
    std::sort(remittees.begin(), remittees.end());
    return remittees;
  };
  const QStringList expected{"Bakery:4", "Kiosk:8", "Shop:30"};
  const QVariantMap info = reports->reportInfoDictForReport(r);
  EXPECT_EQ(rows(info), expected);
  EXPECT_EQ(decOf(info, "sumOfEntriesWithoutRemittee"), "1");
  auto analyser =
      std::dynamic_pointer_cast<KvCExpensesAnalyser>(reports->analyserObjectForReport(r));
  ASSERT_NE(analyser, nullptr);
  // Feeds the builder once with the analyser's grouped lines and once with its single lines. Both
  // must give the payees that the manager's dictionary gave.
  for (const auto& lines :
       {KvCReportInfoBuilder::linesOfGroups(analyser->lineGroups()),
        KvCReportInfoBuilder::linesOfEntryWrappers(analyser->relevantDataObjects())}) {
    const auto built = KvCReportInfoBuilder::createExpensesOrIncomeInfosDict(lines, r, true);
    ASSERT_TRUE(built);
    EXPECT_EQ(rows(*built), expected);
    EXPECT_EQ(decOf(*built, "sumOfEntriesWithoutRemittee"), "1");
  }
}

// Checks that building from groups, the condensed form of the lines, loses nothing compared with
// building from the single lines. A change to one path has to be matched in the other.
TEST_F(Reports, GroupsAndLinesGiveTheSameDictionary) {
  KvCDAccount* a = newAccount("A", "EUR");
  KvCDAccount* b = newAccount("B", "USD");
  KvCDCategory* food = category("Food");
  KvCDContact* shop = contact("Shop");
  // The divisors mix accounts, currencies, signs, categories, payees, tags and splits. Entry 9,
  // for example, is a USD expense of 12.34 with a category and a split part of 2. The days wrap
  // after 28, so entries 28 to 39 fall on days that already have one.
  for (int i = 0; i < 40; ++i) {
    KvCDEntry* e = entry(i % 3 ? a : b, day(2026, 6, 1 + i % 28), i % 4 ? "-12.34" : "7.5");
    if (i % 2) tm->changeCategoryToForTransaction(food, e);
    if (i % 5 == 0) tm->changeTransferContactForEntry(shop, e);
    if (i % 7 == 0) tm->changeTagsForTransaction(QStringLiteral("x y"), e);
    if (i % 6 == 0)
      tm->changeTransferTextForEntry(i % 12 ? QStringLiteral("Kiosk") : QStringLiteral("kiosk"), e);
    if (i % 9 == 0) split(e, "2");
  }
  // Type 0 reads the expenses and type 1 the income; the builder's last argument has to agree with
  // the type.
  for (qint64 type : {0, 1}) {
    KvCDReport* r = report(type, day(2026, 6, 1), day(2026, 6, 30));
    save();
    auto analyser =
        std::dynamic_pointer_cast<KvCExpensesAnalyser>(reports->analyserObjectForReport(r));
    ASSERT_NE(analyser, nullptr);
    const auto fromGroups = KvCReportInfoBuilder::createExpensesOrIncomeInfosDict(
        KvCReportInfoBuilder::linesOfGroups(analyser->lineGroups()), r, type == 0);
    const auto fromLines = KvCReportInfoBuilder::createExpensesOrIncomeInfosDict(
        KvCReportInfoBuilder::linesOfEntryWrappers(analyser->relevantDataObjects()), r, type == 0);
    ASSERT_TRUE(fromGroups && fromLines);
    // Comes before the values because the helpers read a missing key as a default: a key present
    // on one side only is caught here.
    EXPECT_EQ(fromGroups->keys(), fromLines->keys());
    for (const char* key :
         {"sumOfAllEntries", "sumOfRemainderCats", "sumOfEntriesWithoutCat",
          "sumOfEntriesWithoutTag", "sumOfEntriesWithoutRemittee", "sumOfRemainderRemittees"})
      EXPECT_EQ(decOf(*fromGroups, key), decOf(*fromLines, key)) << key;
    for (const char* key : {"numOfAllEntries", "numOfDifferentCats", "numOfDifferentTags",
                            "numberOfDifferentRemittees", "numOfEntriesWithoutRemittee"})
      EXPECT_EQ(num(*fromGroups, key), num(*fromLines, key)) << key;
    EXPECT_EQ(categoryRows(*fromGroups), categoryRows(*fromLines));
    // Compares the weeks by sum, number of entries and rank, in the order in which the builder
    // returned them.
    QStringList g, l;
    for (const auto& row : fromGroups->value("weekArray").value<KvCTimeStatsRows>())
      g << text(row->sum) + ":" + QString::number(row->numberOfEntries) + ":" +
               QString::number(row->position);
    for (const auto& row : fromLines->value("weekArray").value<KvCTimeStatsRows>())
      l << text(row->sum) + ":" + QString::number(row->numberOfEntries) + ":" +
               QString::number(row->position);
    EXPECT_EQ(g, l);
  }
}

TEST_F(Reports, ProfitAndLossSidesAndViews) {
  KvCDAccount* a = newAccount("A", "EUR");
  KvCDCategory* catA = category("A");
  KvCDCategory* catB = category("B");
  KvCDCategory* even = category("Even");
  // Weeks from Monday 1 June: net 50, -10, -80 and 0.
  const struct {
    int day;
    const char* amount;
    KvCDCategory* category;
  } bookings[] = {{1, "100", catA},  {2, "-50", nullptr}, {9, "-10", catB}, {16, "-60", catA},
                  {17, "-20", catB}, {23, "5", even},     {24, "-5", even}};
  // A null category leaves the booking uncategorised, as for the 50 on 2 June.
  for (const auto& b : bookings)
    tm->changeCategoryToForTransaction(b.category, entry(a, day(2026, 6, b.day), b.amount));
  // Ends on Sunday 28 June, so the period holds exactly four whole weeks.
  KvCDReport* r = report(5, day(2026, 6, 1), day(2026, 6, 28));
  r->setIs_auto_active_accounts(true);
  reports->updateReport(r);
  save();
  QVariantMap info = reports->reportInfoDictForReport(r);
  // Categories are sorted by their net result: A with 100 - 60 = 40 goes left as a gain, B with
  // -10 - 20 goes right as a loss of 30, and Even with 5 - 5 is neutral and appears on neither
  // side. B's share is 30 of the 80 on the right, 37.5 percent.
  EXPECT_EQ(categoryRows(info, "topLeftCatsArray"), QStringList{"A:40:2:100.0"});
  EXPECT_EQ(categoryRows(info, "topRightCatsArray"), QStringList{"B:30:2:37.5"});
  EXPECT_EQ(num(info, "numOfNeutralCats"), 1u);
  EXPECT_EQ(num(info, "numOfDifferentCats"), 3u);
  EXPECT_EQ(decOf(info, "sumOfAllLeftCats"), "40");
  EXPECT_EQ(decOf(info, "sumOfAllRightCats"), "80");  // B and the 50 without category
  EXPECT_EQ(decOf(info, "sumOfRightEntriesWithoutCat"), "50");
  EXPECT_FALSE(info.contains("sumOfLeftEntriesWithoutCat"));
  // The left total minus the right total, 40 - 80, which is also the plain sum of the seven
  // bookings.
  EXPECT_EQ(decOf(info, "sumOfAllEntries"), "-40");
  // Unlike the income and expenses report of type 2, this type carries the left payee list even
  // though no booking here has a payee.
  EXPECT_TRUE(info.contains("topLeftRemitteesArray"));
  // The loss view: the largest net loss is the first period.
  EXPECT_TRUE(reports->changeReportTypeForReport(4, r));
  info = reports->reportInfoDictForReport(r);
  EXPECT_EQ(decOf(info, "sumOfAllEntries"), "-40");
  EXPECT_EQ(categoryRows(info), QStringList{"B:30:2:37.5"});
  QStringList weeks;
  for (const auto& row : info.value("weekArray").value<KvCTimeStatsRows>())
    weeks << text(row->sum) + "@" + QString::number(row->position);
  // Losses are shown as positive sums and weeks without a loss as 0. The rank follows the real net
  // result, not the shown sum: -80, -10, 0, 50 give places 1 to 4, so the two weeks shown as 0
  // still differ in rank.
  EXPECT_EQ(weeks, (QStringList{"0@4", "10@2", "80@1", "0@3"}));
  EXPECT_TRUE(reports->changeReportTypeForReport(3, r));
  info = reports->reportInfoDictForReport(r);
  // The profit view does not go below zero: the overall net is -40, and only the first week, with
  // 50, shows a profit.
  EXPECT_EQ(decOf(info, "sumOfAllEntries"), "0");
  weeks.clear();
  for (const auto& row : info.value("weekArray").value<KvCTimeStatsRows>()) weeks << text(row->sum);
  EXPECT_EQ(weeks, (QStringList{"50", "0", "0", "0"}));
}

TEST_F(Reports, BalanceRowsAndConversion) {
  KvCDAccount* a = newAccount("A", "EUR", "100");
  entry(a, day(2026, 1, 2), "30");
  entry(a, day(2026, 1, 2), "20");
  entry(a, day(2026, 1, 5), "-20");
  KvCDReport* r = report(6, day(2026, 1, 1), day(2026, 1, 31));
  r->setIs_auto_active_accounts(false);
  r->setAccounts({a});
  reports->updateReport(r);
  save();
  QVariantMap info = reports->reportInfoDictForReport(r);
  const auto days = info.value("dayBalanceArray").value<KvCBalanceRows>();
  // The assertion protects the indexed reads below; index 0 is 1 January.
  ASSERT_EQ(days.size(), 31);
  QStringList ends;
  for (int i = 0; i < 6; ++i) ends << text(days[i]->end_balance);
  // Starts at the opening 100, rises by 30 + 20 on 2 January and falls by 20 on 5 January. Days
  // without entries carry the previous balance on.
  EXPECT_EQ(ends, (QStringList{"100", "150", "150", "150", "130", "130"}));
  EXPECT_EQ(days[1]->numberOfEntries, 2u);
  EXPECT_EQ(decOf(info, "startBalance"), "100");
  EXPECT_EQ(num(info, "numOfAllEntries"), 3u);
  EXPECT_EQ(decOf(info, "maxEndBalance"), "150");
  EXPECT_EQ(decOf(info, "minEndBalance"), "100");
  EXPECT_EQ(decOf(info, "endBalance"), "130");
  EXPECT_FALSE(info.value("hasCircaValues").toBool());
  // January 2026 begins on a Thursday, so it touches five weeks and the first is cut. The month is
  // covered in full, while the quarter and the year are covered only by their first month and
  // count as incomplete.
  const struct {
    const char* key;
    int rows;
    bool firstComplete;
  } lists[] = {{"weekBalanceArray", 5, false},
               {"monthBalanceArray", 1, true},
               {"quarterBalanceArray", 1, false},
               {"yearBalanceArray", 1, false}};
  for (const auto& list : lists) {
    const auto rows = info.value(list.key).value<KvCBalanceRows>();
    ASSERT_EQ(rows.size(), list.rows) << list.key;
    EXPECT_EQ(rows.first()->isCompleteIntervall, list.firstComplete) << list.key;
    EXPECT_EQ(rows.first()->start_date.date(), QDate(2026, 1, 1))
        << list.key;  // clipped to the range start
    EXPECT_EQ(text(rows.last()->end_balance), "130") << list.key;
  }
  // A foreign account: converted at 0.9, the total approximate and whole.
  KvCDAccount* usd = newAccount("U", "USD", "10");
  r->setAccounts({a, usd});
  reports->updateReport(r);
  save();
  info = reports->reportInfoDictForReport(r);
  // 100 plus 10 USD at 0.9 gives 109.
  EXPECT_EQ(decOf(info, "startBalance"), "109");
  EXPECT_TRUE(info.value("hasCircaValues").toBool());
  EXPECT_FALSE(info.contains("missingRateCurrencies"));
}

// A balance the report cannot convert never enters its figures as it is: the account is left out
// of every total and the report names the rate it lacks; once the rate is given, it counts.
TEST_F(Reports, ABalanceWithoutARateIsLeftOutAndNamed) {
  KvCDAccount* a = newAccount("A", "EUR", "100");
  entry(a, day(2026, 1, 5), "-20");
  KvCDAccount* pounds = newAccount("P", "GBP", "70");
  entry(pounds, day(2026, 1, 3), "30");
  KvCDAccount* usd = newAccount("U", "USD", "10");
  // A rate of zero is treated like no rate at all, so USD must be reported as missing together
  // with GBP.
  services->currentRates[{QStringLiteral("USD"), QStringLiteral("EUR")}] = kvp::Decimal::zero();
  KvCDReport* r = report(6, day(2026, 1, 1), day(2026, 1, 31));
  r->setIs_auto_active_accounts(false);
  r->setAccounts({a, pounds, usd});
  reports->updateReport(r);
  save();
  QVariantMap info = reports->reportInfoDictForReport(r);
  // Only the EUR account counts: 100 at the start, 80 after the booking of 20, with that one
  // entry. The entry on the GBP account is left out of the count as well.
  EXPECT_EQ(decOf(info, "startBalance"), "100");
  EXPECT_EQ(decOf(info, "endBalance"), "80");
  EXPECT_EQ(decOf(info, "maxEndBalance"), "100");
  EXPECT_EQ(num(info, "numOfAllEntries"), 1u);
  EXPECT_EQ(info.value("missingRateCurrencies").toStringList(), (QStringList{"GBP", "USD"}));
  for (const char* key : {"dayBalanceArray", "monthBalanceArray", "yearBalanceArray"})
    EXPECT_EQ(text(info.value(key).value<KvCBalanceRows>().last()->end_balance), "80") << key;

  services->currentRates[{QStringLiteral("GBP"), QStringLiteral("EUR")}] = dec("1.2");
  services->currentRates[{QStringLiteral("USD"), QStringLiteral("EUR")}] = dec("0.9");
  // The rates were written straight into the table, so the report is updated explicitly to drop
  // the figures built without them.
  reports->updateReport(r);
  info = reports->reportInfoDictForReport(r);
  // Start: 100 + 70 × 1.2 + 10 × 0.9 = 193. End: 80 + 100 × 1.2 + 9 = 209.
  EXPECT_EQ(decOf(info, "startBalance"), "193");
  EXPECT_EQ(decOf(info, "endBalance"), "209");
  EXPECT_FALSE(info.contains("missingRateCurrencies"));
}

TEST(ReportPeriods, ListsClipTheirTitlesNotTheirDates) {
  // The user defaults are one shared object, so the first weekday is set here instead of being
  // left to whatever another test stored.
  kvp::UserDefaults::standardUserDefaults().setIntegerForKey(2, QStringLiteral("first_weekday"));
  // Period 2 gives weeks and 3 gives months. The range from 10 to 20 June touches two weeks but
  // only one month, and cuts into each first row. The last example reaches from the start of 1
  // June to the final second of 30 June, which makes its month complete.
  const struct {
    qint64 period;
    QDateTime start, end;
    int rows;
    bool firstComplete;
  } cases[] = {
      {3, day(2026, 6, 10, 0), day(2026, 6, 20, 23), 1, false},
      {4, day(2026, 6, 10, 0), day(2026, 6, 20, 23), 1, false},
      {5, day(2026, 6, 10, 0), day(2026, 6, 20, 23), 1, false},
      {2, day(2026, 6, 10, 0), day(2026, 6, 20, 23), 2, false},
      {3, day(2026, 6, 1, 0), QDateTime(QDate(2026, 6, 30), QTime(23, 59, 59), Qt::UTC), 1, true},
  };
  for (const auto& row : cases) {
    const auto rows = KvCReportInfoBuilder::getInitialWeekTimeAnalyseObjectsForStartEndTimePeriod(
        row.start, row.end, row.period);
    ASSERT_TRUE(rows.has_value()) << row.period;
    EXPECT_EQ(rows->size(), row.rows) << row.period;
    EXPECT_EQ(rows->first()->isCompleteIntervall, row.firstComplete) << row.period;
    // A cut first row keeps the start of its own period, on or before the start of the range. The
    // balance lists differ here: their first row begins at the range start.
    EXPECT_LE(rows->first()->start_date, row.start);
  }
  // A range whose start equals its end yields no list, so callers must check the optional before
  // using it.
  EXPECT_FALSE(KvCReportInfoBuilder::getInitialWeekTimeAnalyseObjectsForStartEndTimePeriod(
      day(2026, 6, 1), day(2026, 6, 1), 3));
  const auto months = *KvCReportInfoBuilder::getInitialWeekTimeAnalyseObjectsForStartEndTimePeriod(
      day(2026, 5, 1), day(2026, 6, 20), 3);
  // The last second of 31 May still belongs to the May row. A date before the first row finds none
  // and returns null.
  EXPECT_EQ(KvCReportInfoBuilder::getTimeObjectFromForDate(
                months, QDateTime(QDate(2026, 5, 31), QTime(23, 59, 59), Qt::UTC)),
            months[0]);
  EXPECT_EQ(KvCReportInfoBuilder::getTimeObjectFromForDate(months, day(2026, 4, 30)), nullptr);
}

// Every kind of report over lines in a currency without a rate leaves them out of its sums and
// names the currency; with the rate given they count converted and the report is whole.
TEST_F(Reports, EveryReportWithoutARateLeavesTheLinesOutAndNamesTheCurrency) {
  KvCDAccount* euros = newAccount("E", "EUR", "0");
  entry(euros, day(2026, 2, 3), "-40");
  entry(euros, day(2026, 2, 4), "100");
  KvCDAccount* pounds = newAccount("P", "GBP", "0");
  entry(pounds, day(2026, 2, 5), "-30");
  entry(pounds, day(2026, 2, 6), "50");
  save();
  // The GBP account adds 30 × 1.2 = 36 to the expenses, 40 to 76, and 50 × 1.2 = 60 to the income,
  // 100 to 160.
  const struct {
    qint64 type;
    const char* sumKey;  // nullptr: the mark alone is checked
    const char* without;
    const char* with;
  } cases[] = {
      {0, "sumOfAllEntries", "40", "76"},
      {1, "sumOfAllEntries", "100", "160"},
      {2, "sumOfAllExpensesEntries", "40", "76"},
      {3, nullptr, nullptr, nullptr},
      {4, nullptr, nullptr, nullptr},
      {5, nullptr, nullptr, nullptr},
  };
  for (const auto& row : cases) {
    // The previous round put the GBP rate in place, so it is taken out again before each type;
    // otherwise only the first round would test the missing rate.
    services->currentRates.erase({QStringLiteral("GBP"), QStringLiteral("EUR")});
    KvCDReport* r = report(row.type, day(2026, 2, 1), day(2026, 2, 28));
    r->setIs_auto_active_accounts(false);
    r->setAccounts({euros, pounds});
    reports->updateReport(r);
    QVariantMap info = reports->reportInfoDictForReport(r);
    EXPECT_EQ(info.value("missingRateCurrencies").toStringList(), QStringList{"GBP"}) << row.type;
    if (row.sumKey) EXPECT_EQ(decOf(info, row.sumKey), row.without) << row.type;

    services->currentRates[{QStringLiteral("GBP"), QStringLiteral("EUR")}] = dec("1.2");
    // Needed after writing the rate directly, so the second dictionary is built anew and not taken
    // from the first result.
    reports->updateReport(r);
    info = reports->reportInfoDictForReport(r);
    EXPECT_FALSE(info.contains("missingRateCurrencies")) << row.type;
    if (row.sumKey) EXPECT_EQ(decOf(info, row.sumKey), row.with) << row.type;
  }
}

}  // namespace
}  // namespace analysestest
