/*
 * Checks which lines an analyser picks and what amount, category, contact and currency they carry,
 * mostly without going through a chart. A split transaction becomes one line for each split plus
 * one for the remainder, and the settings decide by account, transfer, tag, category and contact
 * which lines count. The tests write the settings, request an analyser and compare its
 * relevantDataObjects as sorted text, so the order of lines mostly plays no part. The last tests
 * cover temporary settings, which work out missing dates themselves.
 */
#include "AnalysesTestSupport.h"

#include "KvCIncomeAnalyser.h"
#include "KvCProfitLossAnalyser.h"
#include "KvCStoredAnalyserSettings.h"
#include "KvCTemporaryAnalyserSettingsObject.h"

#include <algorithm>

namespace analysestest {
namespace {

// Sorts a copy as text, so -20 comes before -30. Both sides of a comparison go through it, and
// duplicates stay, so an amount expected twice has to occur twice.
QStringList sorted(QStringList list) {
  std::sort(list.begin(), list.end());
  return list;
}

// Splits are entered without a sign and take that of their transaction: -100 with a split of 30
// gives -30 and a remainder of -70, while +100 gives 30 and 70. Splits that use up the whole
// amount leave no remainder line.
TEST_F(AnalysesFixture, SplitLinesTakeTheSignOfTheirTransactionAndTheRemainderFollows) {
  KvCDAccount* a = newAccount(QStringLiteral("A"), QStringLiteral("EUR"));
  KvCDEntry* expense = entry(a, day(2026, 3, 5), "-100");
  KvCDSplitEntry* s1 = split(expense, "30");
  KvCDEntry* income = entry(a, day(2026, 3, 6), "100");
  split(income, "30");
  KvCDEntry* whole = entry(a, day(2026, 3, 7), "-50");  // splits add up: no remainder
  split(whole, "20");
  split(whole, "30");
  KvCDChart* c = chart(day(2026, 3, 1), day(2026, 3, 31));
  const struct {
    const char* kind;
    // The expenses list -30 twice, once from the split of the 100 and once from the fully split
    // 50. Profit and loss is the union of the other two lists.
    QStringList amounts;
  } cases[] = {
      {"expenses", {"-20", "-30", "-30", "-70"}},
      {"income", {"30", "70"}},
      {"profit and loss", {"-20", "-30", "-30", "-70", "30", "70"}},
  };
  for (const auto& row : cases) {
    std::shared_ptr<KvCExpensesAnalyser> analyser;
    if (QByteArray(row.kind) == "expenses")
      analyser = manager->addExpensesAnalyserForAnalyserObject(c, &user);
    if (QByteArray(row.kind) == "income")
      analyser = manager->addIncomeAnalyserForAnalyserObject(c, &user);
    if (QByteArray(row.kind) == "profit and loss")
      analyser = manager->addProfitLossAnalyserForAnalyserObject(c, &user);
    ASSERT_TRUE(analyser) << row.kind;
    EXPECT_EQ(sorted(amounts(analyser->relevantDataObjects())), sorted(row.amounts)) << row.kind;
  }
  // The expense's lines: its split as a split, then the rest with the transaction itself.
  const auto lines = manager->addExpensesAnalyserForAnalyserObject(c, &user)->relevantDataObjects();
  int seen = 0;
  for (const KvCAnalyserEntryWrapper& line : lines) {
    // originalEntry points to the split for a split line and to the transaction for the remainder,
    // which is how the two are told apart here.
    if (line.originalEntry == s1) {
      EXPECT_EQ(line.amount, dec("-30"));
      EXPECT_FALSE(line.isPlainEntry);
      ++seen;
    }
    // The remainder, -100 + 30 = -70. It does not count as a plain entry either, because the
    // transaction has a split.
    if (line.originalEntry == expense) {
      EXPECT_EQ(line.amount, dec("-70"));
      EXPECT_FALSE(line.isPlainEntry);
      EXPECT_EQ(line.date, expense->date());
      EXPECT_EQ(line.account, a);
      ++seen;
    }
    // 20 + 30 uses up all of the 50, so the transaction itself must not appear with a line of 0.
    EXPECT_NE(line.originalEntry, whole);
  }
  // Without this count the loop would also pass when one of the two lines was absent.
  EXPECT_EQ(seen, 2);
}

// A wanted tag has to be present, either one of them or, with AND, all of them; one unwanted tag
// is enough to drop an entry. An empty list sets no condition, so an untagged entry passes unless
// some tag is wanted. Upper and lower case are treated alike.
TEST(AnalyserTags, PositiveNegativeAndCase) {
  const struct {
    const char* entryTags;
    QStringList positive;
    QStringList negative;
    // Concerns the wanted tags: with A and c against an entry tagged a and b, one match is enough
    // without AND, but the absent c fails it with AND.
    bool useAND;
    bool counted;
  } cases[] = {
      {"a b", {"A", "c"}, {}, false, true},
      {"a b", {"A", "c"}, {}, true, false},
      {"a b", {"A", "B"}, {}, true, true},
      {"a b", {}, {"B"}, false, false},
      {"", {}, {"B"}, false, true},
      {"", {"a"}, {}, false, false},
      {"", {}, {}, false, true},
      {"Rent", {"rent"}, {"other"}, false, true},
  };
  for (const auto& row : cases)
    EXPECT_EQ(KvCExpensesAnalyser::isEntryTagsCompatible(QString::fromUtf8(row.entryTags),
                                                         row.positive, row.negative, row.useAND),
              row.counted)
        << row.entryTags << " AND " << row.useAND;
}

// Quotes hold a tag with a space together, in the entries as well as in the settings. If the text
// were cut at each space, the filter summer would also catch the entry tagged "summer trip" and
// return -10 besides -20.
TEST_F(AnalysesFixture, TagFilterOfTheSettingsReadsQuotedTags) {
  KvCDAccount* a = newAccount(QStringLiteral("A"), QStringLiteral("EUR"));
  tm->changeTagsForTransaction(QStringLiteral("\"summer trip\" food"),
                               entry(a, day(2026, 3, 5), "-10"));
  tm->changeTagsForTransaction(QStringLiteral("summer"), entry(a, day(2026, 3, 6), "-20"));
  entry(a, day(2026, 3, 7), "-40");
  KvCDChart* c = chart(day(2026, 3, 1), day(2026, 3, 31));
  // Switches the tag filter on. With both tag texts empty it still lets all three entries through,
  // as the last case shows.
  c->setUse_tags(true);
  const struct {
    const char* positive;
    const char* negative;
    QStringList amounts;
  } cases[] = {
      {"\"Summer Trip\"", "", {"-10"}},
      {"summer", "", {"-20"}},
      {"", "food", {"-20", "-40"}},
      {"", "", {"-10", "-20", "-40"}},
  };
  for (const auto& row : cases) {
    // Both texts are written in each pass, so no filter of the case before stays behind.
    c->setTags(QString::fromUtf8(row.positive));
    c->setTags_negative(QString::fromUtf8(row.negative));
    EXPECT_EQ(sorted(amounts(
                  manager->addExpensesAnalyserForAnalyserObject(c, &user)->relevantDataObjects())),
              sorted(row.amounts))
        << row.positive << " / " << row.negative;
  }
}

// Two transfers leave A: 10 to B, which is analysed too, and 20 to C, which is not. Option 0
// counts both, 1 drops both, and 2 drops the one between analysed accounts, because that money has
// not left them. Option 7 gives the same result as 0.
TEST_F(AnalysesFixture, TransferOptions) {
  KvCDAccount* a = newAccount(QStringLiteral("A"), QStringLiteral("EUR"));
  KvCDAccount* b = newAccount(QStringLiteral("B"), QStringLiteral("EUR"));
  KvCDAccount* other = newAccount(QStringLiteral("C"), QStringLiteral("EUR"));
  KvErrorPtr error;
  // The transfer also books the opposite amount in the target account. That is where the income of
  // 10 in B comes from; the matching 20 in C stays out because C is not chosen.
  ASSERT_TRUE(tm->transferEntryToAccountError(entry(a, day(2026, 3, 5), "-10"), b, &error));
  ASSERT_TRUE(tm->transferEntryToAccountError(entry(a, day(2026, 3, 6), "-20"), other, &error));
  entry(a, day(2026, 3, 7), "-40");
  KvCDChart* c = chart(day(2026, 3, 1), day(2026, 3, 31));
  // With this on, C would join as an active account, and no transfer would lead out of the
  // analysed accounts.
  c->setIs_auto_active_accounts(false);
  c->setAccounts({a, b});
  const struct {
    qint64 option;
    QStringList expenses;
    QStringList income;
  } cases[] = {
      {0, {"-10", "-20", "-40"}, {"10"}},
      {1, {"-40"}, {}},
      {2, {"-20", "-40"}, {}},
      {7, {"-10", "-20", "-40"}, {"10"}},
  };
  for (const auto& row : cases) {
    c->setTransfer_entry_option(row.option);
    EXPECT_EQ(sorted(amounts(
                  manager->addExpensesAnalyserForAnalyserObject(c, &user)->relevantDataObjects())),
              sorted(row.expenses))
        << row.option;
    EXPECT_EQ(sorted(amounts(
                  manager->addIncomeAnalyserForAnalyserObject(c, &user)->relevantDataObjects())),
              sorted(row.income))
        << row.option;
  }
}

// Lunch lies two levels below Food. With merging, its line moves up to the chosen category, or to
// the top one when all are taken. Without merging, a chosen parent does not cover its children, so
// choosing Food finds nothing.
TEST_F(AnalysesFixture, CategoryFilterAndMerging) {
  KvCDAccount* a = newAccount(QStringLiteral("A"), QStringLiteral("EUR"));
  KvCDCategory* food = category(QStringLiteral("Food"));
  KvCDCategory* restaurants = category(QStringLiteral("Restaurants"), food);
  KvCDCategory* lunch = category(QStringLiteral("Lunch"), restaurants);
  KvCDCategory* rent = category(QStringLiteral("Rent"));
  tm->changeCategoryToForTransaction(lunch, entry(a, day(2026, 3, 5), "-10"));
  tm->changeCategoryToForTransaction(rent, entry(a, day(2026, 3, 6), "-20"));
  entry(a, day(2026, 3, 7), "-40");  // no category
  KvCDChart* c = chart(day(2026, 3, 1), day(2026, 3, 31));
  c->setUse_categories(true);
  const struct {
    QList<KvCDCategory*> chosen;
    bool all;
    bool merge;
    // Lets in entries without a category. It is separate from the flag for all categories, which
    // on its own leaves the -40 out.
    bool none;
    // category name of each counted line by amount, "-" for none
    QStringList lines;
  } cases[] = {
      {{food}, false, true, false, {"-10:Food"}},
      {{restaurants}, false, true, false, {"-10:Restaurants"}},
      {{food}, false, false, false, {}},
      {{lunch}, false, false, false, {"-10:Lunch"}},
      {{}, true, true, false, {"-10:Food", "-20:Rent"}},
      {{}, true, false, true, {"-10:Lunch", "-20:Rent", "-40:-"}},
      {{}, false, false, true, {"-40:-"}},
      {{}, false, false, false, {}},
  };
  for (const auto& row : cases) {
    // All four settings are written in each pass, because the cases share one settings object.
    c->setCategories(row.chosen);
    c->setIs_all_categories(row.all);
    c->setIs_merge_subcategories(row.merge);
    c->setIs_using_no_category_objects(row.none);
    QStringList lines;
    for (const KvCAnalyserEntryWrapper& line :
         manager->addExpensesAnalyserForAnalyserObject(c, &user)->relevantDataObjects())
      lines << line.amount.toString() + ":" +
                   (line.category ? line.category->name() : QStringLiteral("-"));
    EXPECT_EQ(sorted(lines), sorted(row.lines)) << "all " << row.all << " merge " << row.merge;
  }
}

// A split without a contact or category of its own takes over those of its transaction; a contact
// of its own comes before the inherited one. The filter looks at the resulting contact, line by
// line, so parts of one transaction can fall on different sides.
TEST_F(AnalysesFixture, ContactsAndSplitsInheritFromTheirTransaction) {
  KvCDAccount* a = newAccount(QStringLiteral("A"), QStringLiteral("EUR"));
  KvCDContact* shop = contact(QStringLiteral("Shop"));
  KvCDContact* bakery = contact(QStringLiteral("Bakery"));
  KvCDCategory* food = category(QStringLiteral("Food"));
  KvCDEntry* e = entry(a, day(2026, 3, 5), "-100");
  tm->changeTransferContactForEntry(shop, e);
  tm->changeCategoryToForTransaction(food, e);
  KvCDSplitEntry* plain = split(e, "30");  // inherits shop and food
  KvCDSplitEntry* own = split(e, "20");    // has its own contact
  tm->changeTransferContactForEntry(bakery, own);
  tm->changeTransferContactForEntry(bakery, entry(a, day(2026, 3, 6), "-5"));
  KvCDChart* c = chart(day(2026, 3, 1), day(2026, 3, 31));
  c->setUse_contacts(true);
  c->setContacts({shop});
  QStringList lines;
  for (const KvCAnalyserEntryWrapper& line :
       manager->addExpensesAnalyserForAnalyserObject(c, &user)->relevantDataObjects()) {
    lines << line.amount.toString() + ":" +
                 (line.transfer_contact ? line.transfer_contact->company_name() : "-") + ":" +
                 (line.category ? line.category->name() : "-");
    if (line.originalEntry == plain) {
      EXPECT_EQ(line.category, food);
    }
  }
  // The remainder is 100 - 30 - 20 = 50. The split of 20 belongs to Bakery and is filtered out,
  // yet it still reduces the remainder.
  EXPECT_EQ(sorted(lines), sorted({"-30:Shop:Food", "-50:Shop:Food"}));
  // Takes precedence over the chosen list, which still holds Shop. The four lines are -30, -20 and
  // -50 from the first entry and -5 from the second.
  c->setIs_all_contacts(true);
  EXPECT_EQ(manager->addExpensesAnalyserForAnalyserObject(c, &user)->relevantDataObjects().size(),
            4);
}

// A line without a rate into the analyser's currency (none, or a zero one) is left out and the
// analyser names the currency: added as it is, it would be a wrong figure drawn as exact.
TEST_F(AnalysesFixture, ConversionIsRoundedPerLineAndALineWithoutARateIsLeftOutAndNamed) {
  services->currentRates[{QStringLiteral("GBP"), QStringLiteral("EUR")}] = kvp::Decimal::zero();
  // -0.33 * 1.1 = -0.363 becomes -0.36, and -0.35 * 1.1 = -0.385 becomes -0.39, so the half cent
  // goes away from zero. A split and its remainder are converted separately: -3.3 and -7.7.
  services->currentRates[{QStringLiteral("USD"), QStringLiteral("EUR")}] = dec("1.1");
  const struct {
    const char* accountCurrency;
    const char* analyserCurrency;
    const char* amount;
    const char* splitAmount;  // nullptr: no split
    // Each text is the amount and a 1 if the line is marked as approximate. An analyser without a
    // currency leaves -10 as it is but still marks it; matching currencies give 0.
    QStringList lines;        // amount:circa
  } cases[] = {
      {"USD", "EUR", "-10", nullptr, {"-11:1"}},
      {"USD", "EUR", "-0.33", nullptr, {"-0.36:1"}},
      {"USD", "EUR", "-0.35", nullptr, {"-0.39:1"}},
      {"USD", "EUR", "-10", "3", {"-3.3:1", "-7.7:1"}},
      {"GBP", "EUR", "-10", nullptr, {}},
      {"GBP", "EUR", "-10", "3", {}},
      {"XQQ", "EUR", "-10", nullptr, {}},
      {"EUR", "", "-10", nullptr, {"-10:1"}},
      {"EUR", "EUR", "-10", nullptr, {"-10:0"}},
  };
  int n = 0;
  for (const auto& row : cases) {
    KvCDAccount* account =
        newAccount(QStringLiteral("Acc%1").arg(n++), QString::fromLatin1(row.accountCurrency));
    KvCDEntry* e = entry(account, day(2026, 3, 5), row.amount);
    if (row.splitAmount) split(e, row.splitAmount);
    KvCDChart* c = chart(day(2026, 3, 1), day(2026, 3, 31));
    // Accounts from earlier passes still exist and are active, so the analyser is limited to the
    // account of this pass.
    c->setIs_auto_active_accounts(false);
    c->setAccounts({account});
    c->setCurrency(QString::fromLatin1(row.analyserCurrency));
    QStringList lines;
    const auto analyser = manager->addExpensesAnalyserForAnalyserObject(c, &user);
    for (const KvCAnalyserEntryWrapper& line : analyser->relevantDataObjects()) {
      lines << QStringLiteral("%1:%2").arg(line.amount.toString()).arg(line.isCircaAmount ? 1 : 0);
      EXPECT_EQ(line.currency, QString::fromLatin1(row.analyserCurrency).isEmpty()
                                   ? QString()
                                   : row.analyserCurrency);
      if (line.isCircaAmount) {
        EXPECT_EQ(line.originalCurrency, QString::fromLatin1(row.accountCurrency));
      }
    }
    EXPECT_EQ(sorted(lines), sorted(row.lines))
        << row.accountCurrency << "→" << row.analyserCurrency << " " << row.amount;
    // In this table a case without lines is one without a usable rate, so the account's currency
    // is the one that has to be named.
    const QStringList missing =
        row.lines.isEmpty() ? QStringList{QString::fromLatin1(row.accountCurrency)} : QStringList();
    EXPECT_EQ(analyser->missingRateCurrencies(), missing) << row.accountCurrency;
    // The store path (grouped rows) leaves the same lines out and names the same currency.
    save();
    const auto grouped = manager->addExpensesAnalyserForAnalyserObject(c, &user);
    // A group stands for several lines, so the counts are added up; the number of groups alone
    // could be smaller.
    qsizetype groups = 0;
    for (const KvCAnalyserLineGroup& g : grouped->lineGroups()) groups += g.count;
    EXPECT_EQ(groups, row.lines.size()) << row.accountCurrency;
    EXPECT_EQ(grouped->missingRateCurrencies(), missing) << row.accountCurrency;
  }
}

// The flags bring in active, inactive and old accounts in that order, and chosen accounts not yet
// in the list follow. Inactive was created before Active 2 but comes after it. An account that a
// flag has already brought in is not added again.
TEST_F(AnalysesFixture, RelevantAccountsFollowTheFlagsInTreeOrder) {
  KvCDAccount* active1 = newAccount(QStringLiteral("Active 1"), QStringLiteral("EUR"));
  KvCDAccount* inactive = newAccount(QStringLiteral("Inactive"), QStringLiteral("EUR"));
  accounts->changeIncludedInFundsForAccount(false, inactive);
  KvCDAccount* old = newAccount(QStringLiteral("Old"), QStringLiteral("EUR"));
  accounts->changeOldAccountForAccount(true, old);
  KvCDAccount* active2 = newAccount(QStringLiteral("Active 2"), QStringLiteral("EUR"));
  // Guards the starting point: a new account counts as active until it is taken out of the funds.
  ASSERT_TRUE(active1->included_in_funds());
  auto* settings = context()->insertNewObject<KvCDChart>(QStringLiteral("Chart"));
  // Built directly instead of through the manager, since only its choice of accounts is needed.
  KvCExpensesAnalyser analyser(manager.get());
  // Wraps the settings object once; the changes made to it in the loop below still reach the
  // analyser.
  KvCStoredAnalyserSettings stored(settings);
  const struct {
    bool activeFlag, inactiveFlag, oldFlag;
    QList<KvCDAccount*> chosen;
    QList<KvCDAccount*> expected;
  } cases[] = {
      {true, true, true, {}, {active1, active2, inactive, old}},
      {true, false, false, {active2, old}, {active1, active2, old}},
      {false, false, false, {old}, {old}},
      {false, true, false, {active1}, {inactive, active1}},
  };
  for (const auto& row : cases) {
    settings->setIs_auto_active_accounts(row.activeFlag);
    settings->setIs_auto_inactive_accounts(row.inactiveFlag);
    settings->setIs_auto_old_accounts(row.oldFlag);
    settings->setAccounts(row.chosen);
    // Only this test's accounts: the database brings its own as well.
    QList<KvCDAccount*> mine;
    for (KvCDAccount* account :
         analyser.relevantAccountsFromAnalyserSettingsObject(&stored).value_or(
             QList<KvCDAccount*>()))
      if (QList<KvCDAccount*>{active1, active2, inactive, old}.contains(account)) mine << account;
    // Compared without sorting, because here the order is part of the result.
    EXPECT_EQ(mine, row.expected);
  }
  // Without settings there is no list at all, which differs from an empty list of accounts.
  EXPECT_FALSE(analyser.relevantAccountsFromAnalyserSettingsObject(nullptr));
}

// With neither date set, the period is the last seven days up to the end of today. With one date
// set, the other is placed seven days away: an end of 10 March gives a start of 3 March at 00:00,
// and a start of 10 March gives an end of 17 March at 23:59:59.
TEST_F(AnalysesFixture, TemporarySettingsStartWithTheirDefaultsAndDeriveTheirPeriodOnce) {
  KvCTemporaryAnalyserSettingsObject fresh;
  EXPECT_TRUE(fresh.is_auto_active_accounts());
  EXPECT_FALSE(fresh.is_auto_inactive_accounts() || fresh.is_auto_old_accounts() ||
               fresh.use_categories() || fresh.use_contacts() || fresh.use_tags() ||
               fresh.merge_values());
  // Transfers between the analysed accounts are left out by default, as the table in
  // TransferOptions shows for this value.
  EXPECT_EQ(fresh.transfer_entry_option(), 2);
  EXPECT_EQ(fresh.currency(), QStringLiteral("USD"));
  // Today is pinned to 15 June 2026 10:00.
  EXPECT_EQ(fresh.end_date(), QDateTime(QDate(2026, 6, 15), QTime(23, 59, 59), Qt::UTC));
  EXPECT_EQ(fresh.start_date(), QDateTime(QDate(2026, 6, 8), QTime(0, 0), Qt::UTC));
  const struct {
    QDateTime start;
    QDateTime end;
    QDateTime expectedStart;
    QDateTime expectedEnd;
  } cases[] = {
      {{}, day(2026, 3, 10), QDateTime(QDate(2026, 3, 3), QTime(0, 0), Qt::UTC), day(2026, 3, 10)},
      {day(2026, 3, 10),
       {},
       day(2026, 3, 10),
       QDateTime(QDate(2026, 3, 17), QTime(23, 59, 59), Qt::UTC)},
  };
  for (const auto& row : cases) {
    KvCTemporaryAnalyserSettingsObject settings;
    settings.setStart_date(row.start);
    settings.setEnd_date(row.end);
    // Reading a missing date works it out from the other one and keeps it, so the first read
    // decides the value.
    EXPECT_EQ(settings.start_date(), row.expectedStart);
    EXPECT_EQ(settings.end_date(), row.expectedEnd);
    // Stored: a later change of the other date moves nothing.
    settings.setEnd_date(day(2027, 1, 1));
    EXPECT_EQ(settings.start_date(), row.expectedStart);
  }
  KvCTemporaryAnalyserSettingsObject cleared;
  cleared.setEnd_date(day(2026, 3, 10));
  (void)cleared.start_date();
  // An empty date discards the 3 March worked out above. The next read starts again from the end
  // date then set, 10 April, and gives 3 April.
  cleared.setStart_date(QDateTime());
  cleared.setEnd_date(day(2026, 4, 10));
  EXPECT_EQ(cleared.start_date(), QDateTime(QDate(2026, 4, 3), QTime(0, 0), Qt::UTC));
}

// Uses the defaults alone: active accounts and the week from 8 to 15 June. The entry of 10 June
// falls inside, the one of 10 May does not. The account is in USD like the default currency, so
// -12.5 needs no conversion.
TEST_F(AnalysesFixture, TemporarySettingsAnalyseAllActiveAccounts) {
  KvCDAccount* a = newAccount(QStringLiteral("A"), QStringLiteral("USD"));
  entry(a, day(2026, 6, 10), "-12.5");
  entry(a, day(2026, 5, 10), "-99");  // outside the derived week
  auto settings = std::make_shared<KvCTemporaryAnalyserSettingsObject>();
  const auto analyser =
      manager->addExpensesAnalyserForTemporaryAnalyserSettingsObject(settings, &user);
  ASSERT_TRUE(analyser);
  EXPECT_EQ(amounts(analyser->relevantDataObjects()), QStringList{"-12.5"});
  EXPECT_EQ(analyser->periodMergeMode(), 0u);
  // Both the settings and the user are required; if either is null, no analyser is returned.
  EXPECT_FALSE(manager->addExpensesAnalyserForTemporaryAnalyserSettingsObject(nullptr, &user));
  EXPECT_FALSE(manager->addExpensesAnalyserForTemporaryAnalyserSettingsObject(settings, nullptr));
}

}  // namespace
}  // namespace analysestest
