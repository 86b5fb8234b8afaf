/*
 * Checks the pane that lists the orders a bank holds for its accounts, from the cached lists down
 * to the job that deletes an order. A test fills an account's `cached_HBCI_…` lists, calls show()
 * and reads the rows, cells and buttons, or what `online`, `services` and `shown` recorded. A list
 * that is absent counts as not loaded and may start a load, while an empty one counts as loaded
 * with nothing in it. Answers for PIN requests are queued in `online->pinAnswers` before the call
 * that will ask for them. Expected texts are built from the same localized strings and formatters
 * the pane uses, so they don't depend on the language.
 */
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "KvAmountView.h"
#include "KvCDateFormatter.h"
#include "KvFunctionBarButton.h"
#include "KvHBCI_HKCDL_JobValues.h"
#include "KvHBCI_HKCSL_JobValues.h"
#include "KvHBCI_HKDAL_JobValues.h"
#include "KvHBCI_HKTUL_JobValues.h"
#include "KvHelper.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvMultiPopUpAlert.h"
#include "KvOsxTableView.h"
#include "KvPopUpButton.h"
#include "KvStdHeaderObject.h"
#include "KvTableView.h"
#include "KvTableViewCellHidab.h"
#include "KvTableViewCellHitub.h"
#include "Localization.h"
#include "OrdersTestSupport.h"

namespace orderstest {
namespace {

using Pane = OrdersFixture;

// Uses 12:00 UTC, so that a formatter working in local time still shows the same day for zones up
// to eleven hours either side.
QString shortDate(int y, int m, int d) {
  return KvCDateFormatter::standardDateFormatter()->stringFromDate(
      QDateTime(QDate(y, m, d), QTime(12, 0), Qt::UTC));
}

// ---- Groups, placeholders and loading ----------------------------------------------------------

TEST_F(Pane, GroupsComeInKindOrderAndNameTheirAccountOnlyWithSeveral) {
  // The lists are filled in another order than the one expected below, so the order of the groups
  // has to come from the pane.
  giro->cached_HBCI_DateBasedTransactions =
      QVariantList{held(hitub("T1", "Rent", "700,00", "20260701"))};
  giro->cached_HBCI_RecurringTransactions = QVariantList{held(hidab("D1", "Club", "12,50"))};
  giro->cached_HBCI_SepaRecurringTransactions = QVariantList{
      held(hicdb("C1", pain("Stadtwerke", "DE02120300000000202051", "45.00", "Power")))};
  giro->cached_HBCI_SepaDateBasedTransactions = QVariantList{};  // loaded, none held
  show({giro});
  const QList<KvAccountOrdersStockGuiCtrl::Row>& rows = pane->rows();
  // Headers and orders share one list of rows: three groups with one order each give 3 × 2 = 6,
  // with headers at 0, 2 and 4. The empty fourth list adds no header.
  ASSERT_EQ(rows.size(), 6);
  EXPECT_EQ(rows[0].header->title(), kvp::tr("_HBCI_STANDING_ORDERS"));
  EXPECT_EQ(rows[2].header->title(), kvp::tr("_HBCI_SEPA_STANDING_ORDERS"));
  EXPECT_EQ(rows[4].header->title(), kvp::tr("_HBCI_SCHEDULED_TRANSFER_ORDERS"));
  // With a single account its name would tell nothing new, so the headers leave it out. The second
  // show() below, with two accounts, expects it.
  EXPECT_TRUE(rows[0].header->additionalInformation().isEmpty());
  EXPECT_EQ(online->pinRequests.size(), 0);  // every list is there: nothing loads
  savings->cached_HBCI_RecurringTransactions = QVariantList{held(hidab("D2", "Gym", "30,00"))};
  show({giro, savings});
  // The savings account adds a header and an order, 6 + 2 = 8. Its standing order comes at row 7,
  // after the scheduled transfer of the first account, so rows are grouped by account first and by
  // kind within it.
  ASSERT_EQ(pane->rows().size(), 8);
  EXPECT_EQ(pane->rows()[0].header->additionalInformation(), QStringLiteral("Giro"));
  EXPECT_EQ(pane->rows()[6].header->additionalInformation(), QStringLiteral("Savings"));
  EXPECT_EQ(pane->rows()[7].account, savings);
  EXPECT_EQ(pane->accountForObject(pane->rows()[7].order), savings);
}

TEST_F(Pane, EmptyAndAbsentListsShowTheirPlaceholders) {
  online->supported.clear();  // nothing loadable: no load, no "not loaded" hint
  // An empty list, not a missing one: the account counts as loaded and has no standing orders.
  for (auto* cache : {&giro->cached_HBCI_RecurringTransactions}) *cache = QVariantList{};
  show({giro});
  ASSERT_TRUE(pane->noEntriesLabel());
  EXPECT_EQ(pane->noEntriesLabel()->text(), kvp::tr("_NO_ORDERS_FOUND"));
  EXPECT_FALSE(pane->noOnlineProviderLabel());
  // Now a loadable job stands against lists that were never loaded, which is what adds the second
  // sentence to the placeholder.
  online->supported = {"HKDAB", "HKCDB"};
  show({giro});  // three lists absent, one job loadable: maybe not loaded
  EXPECT_EQ(pane->noEntriesLabel()->text(),
            kvp::tr("_NO_ORDERS_FOUND") + "\n\n" + kvp::tr("_MAYBE_STOCK_ORDERS_NOT_LOADED"));
  EXPECT_TRUE(online->pinRequests.isEmpty());  // one list is there: no automatic load
  // An account without a FinTS access is named instead.
  KvCDAccount* cash = newAccount(QStringLiteral("Cash"), QStringLiteral("EUR"));
  show({cash});
  ASSERT_TRUE(pane->noOnlineProviderLabel());
  EXPECT_EQ(pane->noOnlineProviderLabel()->text(),
            kvp::tr("_NO_ACCOUNT_HBCI_PROVIDER_INFO").replace("%@", "Cash"));
  EXPECT_FALSE(pane->noEntriesLabel());
  // One order is enough to take both labels away again.
  giro->cached_HBCI_RecurringTransactions = QVariantList{held(hidab("D1", "Club", "12,50"))};
  show({giro});
  EXPECT_FALSE(pane->noEntriesLabel());
  EXPECT_FALSE(pane->noOnlineProviderLabel());
}

TEST_F(Pane, LoadingAsksOnePinPerAccountAndStopsAtACancel) {
  // One answer is used for each PIN request, in order; std::nullopt stands for a cancelled
  // request. The first account gets its PIN and is synced, the second request is cancelled, and
  // the third account is not asked for at all: two requests, one sync.
  online->pinAnswers = {QStringLiteral("1234"), std::nullopt};
  KvCDAccount* third = connectedAccount(QStringLiteral("Third"), QStringLiteral("333"));
  show({giro, savings, third});
  ASSERT_EQ(online->syncs.size(), 1);
  EXPECT_EQ(online->syncs[0].first, giro);
  EXPECT_EQ(online->syncs[0].second, QStringLiteral("1234"));
  EXPECT_EQ(online->pinRequests.size(), 2);  // the cancel of the second ends the chain
  // Once loaded nothing loads again automatically; the sync button loads all.
  giro->cached_HBCI_RecurringTransactions = QVariantList{};
  // One list for each account is enough to stop the automatic load, whichever list it is.
  savings->cached_HBCI_RecurringTransactions = QVariantList{};
  third->cached_HBCI_DateBasedTransactions = QVariantList{};
  // Just the requests are cleared. The syncs go on counting, so the numbers below include the one
  // from above.
  online->pinRequests.clear();
  show({giro, savings, third});
  EXPECT_TRUE(online->pinRequests.isEmpty());
  online->pinAnswers = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("")};
  pane->syncButtonAction();
  // The button asks for all three accounts: the first two PINs start a sync each, so 1 + 2 = 3 and
  // the savings account is at index 2.
  ASSERT_EQ(online->syncs.size(), 3);  // the empty PIN of the third starts nothing
  EXPECT_EQ(online->syncs[2].first, savings);
  // An empty PIN first: nothing.
  online->pinAnswers = {QStringLiteral("")};
  pane->syncButtonAction();
  EXPECT_EQ(online->syncs.size(), 3);
}

TEST_F(Pane, AddButtonFollowsTheCreatingJobs) {
  giro->cached_HBCI_RecurringTransactions = QVariantList{};
  show({giro});
  EXPECT_TRUE(pane->addButton()->isVisibleTo(pane->mainView()));
  // The supported jobs are read again by show(), so taking one away has no effect on the button
  // until then. isVisibleTo() asks whether the button would be seen with the main view shown, so
  // the pane need not be on screen.
  online->supported.remove("HKCDE");
  show({giro});
  EXPECT_FALSE(pane->addButton()->isVisibleTo(pane->mainView()));
}

// ---- Rows and cells ----------------------------------------------------------------------------

TEST_F(Pane, CellsShowTheirKindsTexts) {
  // The domestic orders write amounts with a decimal comma, "1234,5", and dates as eight digits;
  // the SEPA order below uses a point and hyphens. Both must end up as the same number and the
  // same form of date.
  auto standing = hidab("D1", "Club fee", "1234,5");
  // Every month on day 99, which the expected text below reads as the last day of the month rather
  // than as a number. The two dates are the first and the last execution.
  standing->setDauerauftragdetails(rule("M", 1, 99, "20260115", "20271231"));
  // The purpose is left empty to bring up the replacement title and its disabled colour.
  auto scheduled = hitub("T1", "", "250,00", "20150315");
  auto sepa = hicsb("S1", pain("", "DE02120300000000202051", "1234.50", "Invoice 7", "2015-03-15"));
  giro->cached_HBCI_RecurringTransactions = QVariantList{held(standing)};
  giro->cached_HBCI_DateBasedTransactions = QVariantList{held(scheduled)};
  giro->cached_HBCI_SepaDateBasedTransactions = QVariantList{held(sepa)};
  show({giro});
  KvOsxTableView* table = pane->tableView()->osxTableView();
  // rowOf() finds the row by the order's identification, which keeps the test free of row numbers.
  // The cast gives null if the pane made another class of cell for this kind.
  auto* first = dynamic_cast<KvTableViewCellHidab*>(table->viewAtRow(rowOf("D1")));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->objectName(), QStringLiteral("HIDABCellView"));
  EXPECT_EQ(first->titleLabel()->text(), QStringLiteral("Club fee"));
  EXPECT_EQ(first->empfaengerLabel()->text(),
            QStringLiteral("Erika Mustermann (1234567, 12030000)"));
  EXPECT_EQ(first->timePeriodLabel()->text(),
            kvp::tr("_HBCI_RECURRENCE_CYCLE_STEP_MONTHLY") + ", " +
                kvp::tr("_HBCI_RECURRENCE_CYCLE_STEP_ULTIMO") + ", (" +
                kvp::tr("_HBCI_FIRST_TIME_DESC").replace("%@", shortDate(2026, 1, 15)) + ", " +
                kvp::tr("_HBCI_LAST_TIME_DESC").replace("%@", shortDate(2027, 12, 31)) + ")");
  EXPECT_EQ(first->amountView()->numValue(), dec("1234.5"));
  EXPECT_FALSE(first->showSeperatorAbove());  // right under its header
  auto* transfer = dynamic_cast<KvTableViewCellHitub*>(table->viewAtRow(rowOf("T1")));
  ASSERT_NE(transfer, nullptr);
  EXPECT_EQ(transfer->titleLabel()->text(), kvp::tr("_NO_TITLE"));
  EXPECT_EQ(transfer->titleLabel()->textColor().systemColor(),
            KvColor::kavaroTransactionListDisabledFontColor().systemColor());
  EXPECT_EQ(transfer->dateLabel()->text(), shortDate(2015, 3, 15));
  EXPECT_EQ(transfer->amountView()->numValue(), dec("250"));
  auto* sepaCell = dynamic_cast<KvTableViewCellHitub*>(table->viewAtRow(rowOf("S1")));
  ASSERT_NE(sepaCell, nullptr);
  // Scheduled transfers of both kinds use the same cell class, so the object name is what tells
  // the SEPA one apart.
  EXPECT_EQ(sepaCell->objectName(), QStringLiteral("HICSBCellView"));
  EXPECT_EQ(sepaCell->dateLabel()->text(), shortDate(2015, 3, 15));
  EXPECT_EQ(sepaCell->amountView()->numValue(), dec("1234.5"));
  EXPECT_TRUE(sepaCell->empfaengerLabel()->text().isEmpty());  // no creditor name: no line
}

// The pane makes each row's date line once per rebuild, from texts shared by the rows: a text
// two readers take differently, or two rules alike in their digits, keep their own lines, and a
// new list at the same rows shows its own dates.
TEST_F(Pane, RowLinesMadeOncePerRebuildStayTheOrdersOwn) {
  // Holds the texts the rows share. It is given to kindLine() as a second argument; without it the
  // line is made afresh, which gives the value to compare with.
  KvHeldOrder::RowTexts texts;
  auto early = hidab("D1", "", "1,00");
  // Interval 1 with day 15 and, in the next order, interval 11 with day 5: written one after the
  // other both read "M115". A shared text found by such a key would give one order the other's
  // rule.
  early->setDauerauftragdetails(rule("M", 1, 15, "20260115", ""));
  auto late = hidab("D2", "", "1,00");
  late->setDauerauftragdetails(rule("M", 11, 5, "20260115", "20271231"));
  // The same text "20150315" is a date for the domestic transfer and none for the SEPA order, and
  // "2015-03-15" is the reverse. A text shared by its characters alone would thus be wrong for one
  // of the two readers.
  const KvTransactionListHeldOrder orders[] = {
      Hidab(early),
      Hidab(late),
      Hitub(hitub("T1", "", "1,00", "20150315")),
      Hicsb(hicsb("S1", pain("", "DE1", "1.00", "", "20150315"))),  // not a SEPA date
      Hicsb(hicsb("S2", pain("", "DE1", "1.00", "", "2015-03-15"))),
      Hitub(hitub("T2", "", "1,00", "2015-03-15")),  // not a banking date
  };
  // The first round fills the shared texts and the second finds them filled; both must give the
  // line made without them.
  for (int round = 0; round < 2; ++round)
    for (const KvTransactionListHeldOrder& order : orders)
      EXPECT_EQ(KvHeldOrder::kindLine(order, &texts), KvHeldOrder::kindLine(order))
          << KvHeldOrder::identification(order).toStdString() << " round " << round;
  // The comparison above would also hold if both ways were wrong alike, so two lines are checked
  // against fixed results: no date for the SEPA order with the wrong form, the right day for the
  // other.
  EXPECT_TRUE(KvHeldOrder::kindLine(orders[3], &texts).isEmpty());
  EXPECT_EQ(KvHeldOrder::kindLine(orders[4], &texts), shortDate(2015, 3, 15));

  giro->cached_HBCI_DateBasedTransactions =
      QVariantList{held(hitub("T1", "", "250,00", "20150315"))};
  show({giro});
  KvOsxTableView* table = pane->tableView()->osxTableView();
  auto* cell = dynamic_cast<KvTableViewCellHitub*>(table->viewAtRow(rowOf("T1")));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->dateLabel()->text(), shortDate(2015, 3, 15));
  // The new order takes exactly this row, so a line kept by row number would still show the date
  // of the old one.
  const int row = rowOf("T1");
  giro->cached_HBCI_DateBasedTransactions =
      QVariantList{held(hitub("T9", "", "250,00", "20160420"))};
  pane->recreateDataObjects();
  ASSERT_EQ(rowOf("T9"), row);
  // The cell is fetched again, since the one from before the rebuild need not belong to the row
  // any more.
  cell = dynamic_cast<KvTableViewCellHitub*>(table->viewAtRow(row));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->dateLabel()->text(), shortDate(2016, 4, 20));
}

// The contact of a SEPA order is the one with a bank account of exactly its creditor IBAN: not
// the owner of a longer number that contains it.
TEST_F(Pane, SepaOrdersShowTheContactOfTheirExactIBAN) {
  // This number starts with the whole IBAN looked for and goes on with 999, so a search for a part
  // of the text would find it, and it is added before the right contact.
  KvCDContact* longer = contactWithIBAN("Longer", "DE02120300000000202051999");
  // Written in groups of four, while the order has the IBAN without spaces: the comparison must
  // not depend on them.
  KvCDContact* works = contactWithIBAN("Stadtwerke", "DE02 1203 0000 0000 2020 51");
  giro->cached_HBCI_SepaRecurringTransactions = QVariantList{
      held(hicdb("C1", pain("Stadtwerke", "DE02120300000000202051", "45.00", "Power"))),
      held(hicdb("C2", pain("Nobody", "DE89370400440532013000", "5.00", "Other")))};
  giro->cached_HBCI_RecurringTransactions = QVariantList{held(hidab("D1", "Club", "1,00"))};
  show({giro});
  (void)longer;
  EXPECT_EQ(pane->findMatchingContactForIBAN("DE02120300000000202051"), works);
  KvOsxTableView* table = pane->tableView()->osxTableView();
  auto* withContact = dynamic_cast<KvTableViewCellHidab*>(table->viewAtRow(rowOf("C1")));
  auto* without = dynamic_cast<KvTableViewCellHidab*>(table->viewAtRow(rowOf("C2")));
  auto* domestic = dynamic_cast<KvTableViewCellHidab*>(table->viewAtRow(rowOf("D1")));
  ASSERT_TRUE(withContact && without && domestic);
  EXPECT_EQ(withContact->contact(), works);
  ASSERT_NE(withContact->contactImageView(), nullptr);
  // The picture narrows the text column by 48 points.
  EXPECT_EQ(withContact->titleLabel()->frame().x() - without->titleLabel()->frame().x(), 48);
  EXPECT_EQ(without->contact(), nullptr);
  EXPECT_EQ(domestic->contact(), nullptr);     // domestic orders get none
  EXPECT_TRUE(without->showSeperatorAbove());  // below another order
}

TEST_F(Pane, RuleAndAmountTexts) {
  // The ordinals come from the helper because their form depends on the language.
  const QString ordinal15 = KvHelper::helper()->localizedOrdinalNumberString(15);
  const QString ordinal3 = KvHelper::helper()->localizedOrdinalNumberString(3);
  struct Case {
    const char* unit;
    qint64 interval, day;
    QString expected;
  };
  // Interval, then day. Three months have a text of their own, quarterly, while two months put the
  // number into the general text; weeks do the same with one and two. The unit "J" is not known to
  // periodDescription(), and then the whole text is empty and not just the part for the interval.
  const Case cases[] = {
      {"M", 2, 15,
       kvp::tr("_HBCI_RECURRENCE_CYCLE_STEP_EVERY_X_MONTHS").replace("%@", "2") + ", " +
           kvp::tr("_HBCI_RECURRENCE_CYCLE_STEP_EVERY_X_DAY_OF_MONTH").replace("%@", ordinal15)},
      {"M", 3, 15,
       kvp::tr("_HBCI_RECURRENCE_CYCLE_STEP_QUATERLY") + ", " +
           kvp::tr("_HBCI_RECURRENCE_CYCLE_STEP_EVERY_X_DAY_OF_MONTH").replace("%@", ordinal15)},
      {"W", 1, 3,
       kvp::tr("_HBCI_RECURRENCE_CYCLE_STEP_WEEKLY") + ", " +
           kvp::tr("_HBCI_RECURRENCE_CYCLE_STEP_EVERY_X_DAY_OF_WEEK").replace("%@", ordinal3)},
      {"W", 2, 3,
       kvp::tr("_HBCI_RECURRENCE_CYCLE_STEP_EVERY_X_WEEK").replace("%@", "2") + ", " +
           kvp::tr("_HBCI_RECURRENCE_CYCLE_STEP_EVERY_X_DAY_OF_WEEK").replace("%@", ordinal3)},
      {"J", 1, 3, QString()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KvHeldOrder::periodDescription(QString::fromLatin1(c.unit), c.interval, c.day),
              c.expected)
        << c.unit << c.interval;
  // Without an end date the text has just its first part, still in brackets.
  EXPECT_EQ(KvHeldOrder::dateDescriptions("20260115", ""),
            "(" + kvp::tr("_HBCI_FIRST_TIME_DESC").replace("%@", shortDate(2026, 1, 15)) + ")");
  EXPECT_TRUE(KvHeldOrder::dateDescriptions("2026-01-15", "x").isEmpty());  // unread: left out
  struct Amount {
    KvTransactionListHeldOrder order;
    std::optional<kvp::Decimal> amount;
  };
  // Each kind is read with its own decimal sign: "1234,5" is 1234.5 in a domestic order, but
  // "1234,50" in a SEPA order is not readable and gives no amount. It must not come out as 123450
  // or be cut to 1234.
  const Amount amounts[] = {
      {Hidab(hidab("a", "", "1234,5")), dec("1234.5")},
      {Hidab(hidab("b", "", "")), std::nullopt},
      {Hidab(hidab("c", "", "12x")), std::nullopt},  // unreadable: no amount, not zero
      {Hicsb(hicsb("d", pain("X", "DE1", "1234.50", ""))), dec("1234.5")},
      {Hicsb(hicsb("e", pain("X", "DE1", "1234,50", ""))), std::nullopt},
  };
  // Compares optionals, so a missing amount and an amount of zero are different results.
  for (const Amount& a : amounts)
    EXPECT_EQ(KvHeldOrder::amount(a.order), a.amount)
        << KvHeldOrder::identification(a.order).toStdString();
}

TEST_F(Pane, KindIsTheExactClass) {
  // A HIDAB result can be handed over as a pointer to HITUB, as the conversion below shows. The
  // kind therefore has to come from the object's real class and not from the type of the pointer
  // that carries it.
  const auto standing = hidab("D1", "Club", "1,00");
  // A domestic standing order handed in as a scheduled transfer stays a standing order.
  const QVariant asScheduled =
      QVariant::fromValue(std::shared_ptr<const KvHBCI_ResultObject_HITUB>(standing));
  EXPECT_EQ(KvHeldOrder::kindOf(KvHeldOrder::fromVariant(asScheduled)),
            KvHeldOrder::Kind::Standing);
  EXPECT_EQ(KvHeldOrder::kindOf(KvHeldOrder::fromVariant(held(hitub("T", "", "1", "")))),
            KvHeldOrder::Kind::Scheduled);
  // A value that holds no order at all gives the kind None instead of failing.
  EXPECT_EQ(KvHeldOrder::kindOf(KvHeldOrder::fromVariant(QVariant(5))), KvHeldOrder::Kind::None);
  // The same wrapped pointer goes through the whole pane: it gets a header and a row, and its
  // account is still found.
  giro->cached_HBCI_RecurringTransactions = QVariantList{asScheduled};
  show({giro});
  ASSERT_EQ(pane->rows().size(), 2);
  EXPECT_EQ(pane->accountForObject(pane->rows()[1].order), giro);
}

TEST_F(Pane, SelectionFollowsItsOrderAcrossANewList) {
  giro->cached_HBCI_RecurringTransactions =
      QVariantList{held(hidab("D1", "A", "1,00")), held(hidab("D2", "B", "2,00"))};
  show({giro});
  // Selected at row 2, below the header and D1. In the new list D2 stands at row 3, so a selection
  // kept by number would have moved on to D1.
  pane->selectRow(rowOf("D2"));
  EXPECT_TRUE(pane->deleteButton()->isVisibleTo(pane->mainView()));
  EXPECT_TRUE(pane->editButton()->isVisibleTo(pane->mainView()));
  // The bank's new list: a new order before it, D2 as a new object with the same identification.
  giro->cached_HBCI_RecurringTransactions =
      QVariantList{held(hidab("D0", "New", "3,00")), held(hidab("D1", "A", "1,00")),
                   held(hidab("D2", "B", "2,00"))};
  // Reports the change the way an account does, by the key path of the list that was replaced, so
  // that the pane rebuilds without a new show().
  pane->updateAccountKeyPath(giro, QStringLiteral("cached_HBCI_RecurringTransactions"));
  ASSERT_EQ(pane->selectedElements().size(), 1);
  // The selected object is a new one, so the match can come only from the identification.
  EXPECT_EQ(KvHeldOrder::identification(pane->selectedElements()[0].order), QStringLiteral("D2"));
  // Gone: no selection, no buttons (the row would be another order's).
  giro->cached_HBCI_RecurringTransactions =
      QVariantList{held(hidab("D0", "New", "3,00")), held(hidab("D1", "A", "1,00"))};
  pane->updateAccountKeyPath(giro, QStringLiteral("cached_HBCI_RecurringTransactions"));
  EXPECT_TRUE(pane->selectedElements().isEmpty());
  EXPECT_FALSE(pane->deleteButton()->isVisibleTo(pane->mainView()));
  // Another account's change does not rebuild the pane's list.
  const auto before = pane->rows()[1].order;
  KvCDAccount* other = newAccount(QStringLiteral("Other"), QStringLiteral("EUR"));
  pane->updateAccountKeyPath(other, QStringLiteral("title"));
  EXPECT_TRUE(pane->rows()[1].order == before);
}

// ---- Deleting ----------------------------------------------------------------------------------

TEST_F(Pane, TanChooserListsMethodsInCodeOrderWithTheRememberedOneAndTheOrder) {
  giro->cached_HBCI_RecurringTransactions = QVariantList{held(hidab("D1", "Club fee", "12,50"))};
  // Given out of order on purpose; the chooser is expected to sort them by code.
  online->methods =
      KvAccountOrdersOnline::TanMethods{{"942", "mobile TAN"}, {"900", "iTAN"}, {"921", "App TAN"}};
  // The method is remembered for each account, under a key made of bank code and account number.
  // The clean-up of a changed key would have to follow in the expectations below.
  kvp::UserDefaults::standardUserDefaults().setIntegerForKey(
      921, QStringLiteral("defaultTanMethod.12030000.1234567"));
  show({giro});
  // Row 0 is the group's header, so row 1 is the first order; the tests below use the same index.
  pane->deleteOrderElement(pane->rows()[1].order);
  KvMultiPopUpAlert* chooser = pane->selectTanMethodAlert();
  ASSERT_NE(chooser, nullptr);
  QStringList codes;
  for (KvMenuItem* item : chooser->popUpButtonAtIndex(0)->menu()->items())
    codes << item->data().toString();
  // The codes are read from the items' data, so the check doesn't depend on how an item's title is
  // put together.
  EXPECT_EQ(codes, (QStringList{"900", "921", "942"}));
  EXPECT_EQ(chooser->popUpButtonAtIndex(0)->selectedItem()->data().toString(), "921");
  EXPECT_EQ(chooser->popUpButtonAtIndex(1), nullptr);  // no media: one pop-up
  ASSERT_FALSE(chooser->labels().isEmpty());
  EXPECT_EQ(chooser->labels()[0]->text(),
            kvp::tr("_DELETE_STOCK_ORDER_QUEST").replace("%@", "Club fee"));
  // Cancelling leaves the remembered method and starts nothing.
  pane->alertDidCloseWithResult(*chooser, 1, QVariantList{"942"}, QVariant());
  EXPECT_EQ(kvp::UserDefaults::standardUserDefaults().integerForKey(
                QStringLiteral("defaultTanMethod.12030000.1234567")),
            921);
  EXPECT_TRUE(online->pinRequests.isEmpty());
  // With media a second pop-up lists them by description.
  auto medium = std::make_shared<KvHBCITanMedium>();
  medium->setBezeichnung_des_tan_mediums(QStringLiteral("My phone"));
  online->media = {medium};
  pane->deleteOrderElement(pane->rows()[1].order);
  // A new chooser is made for each attempt, so the pointer has to be fetched again.
  chooser = pane->selectTanMethodAlert();
  ASSERT_NE(chooser->popUpButtonAtIndex(1), nullptr);
  EXPECT_EQ(chooser->labels().value(1)->text(), kvp::tr("_HBCI_SPECIFY_TAN_MEDIUM"));
  EXPECT_EQ(chooser->popUpButtonAtIndex(1)->selectedItem()->text(), QStringLiteral("My phone"));
  // Has to be there before the chooser is closed, because confirming asks for the PIN within the
  // same call.
  online->pinAnswers = {QStringLiteral("98765")};
  // Button 0 confirms. The list has one value for each pop-up, in their order: the code of the
  // method, then the description of the medium. Now the method is remembered, and the start
  // carries method, medium, PIN and account number.
  pane->alertDidCloseWithResult(*chooser, 0, QVariantList{"942", "My phone"}, QVariant());
  EXPECT_EQ(kvp::UserDefaults::standardUserDefaults().integerForKey(
                QStringLiteral("defaultTanMethod.12030000.1234567")),
            942);
  ASSERT_EQ(online->starts.size(), 1);
  EXPECT_EQ(online->starts[0].method, 942);
  EXPECT_EQ(online->starts[0].medium, QStringLiteral("My phone"));
  EXPECT_EQ(online->starts[0].pin, QStringLiteral("98765"));
  EXPECT_EQ(online->starts[0].accountID, QStringLiteral("1234567"));
  EXPECT_EQ(services->sheets, 1);
  ASSERT_NE(pane->jobProgressSheet(), nullptr);
  EXPECT_EQ(pane->jobProgressSheet()->runningJob(), 1u);
  // The sheet's closing loads every account again.
  online->pinAnswers = {QStringLiteral("98765")};
  // Closing the sheet asks for a PIN again for the reload, which is why another answer was queued.
  // The pane must have let go of the sheet afterwards.
  pane->jobProgressSheet()->close();
  EXPECT_EQ(pane->jobProgressSheet(), nullptr);
  EXPECT_EQ(online->syncs.size(), 1);
}

TEST_F(Pane, DeleteJobValuesPerKind) {
  auto standing = hidab("D1", "Club fee", "12,50");
  auto scheduled = hitub("T1", "Rent", "700,00", "20260701");
  auto sepaStanding = hicdb("C1", pain("Stadtwerke", "DE02120300000000202051", "45.00", "Power"));
  auto sepaScheduled = hicsb("S1", pain("Amt", "DE02120300000000202051", "9.99", "Fee"));
  // The result comes back as the common base class, so the cast is itself a check: each of the
  // four kinds of order has to give its own class of delete job.
  const auto dal = std::dynamic_pointer_cast<KvHBCI_HKDAL_JobValues>(
      KvAccountOrdersStockGuiCtrl::deleteJobValuesForOrder(Hidab(standing), nullptr));
  ASSERT_TRUE(dal);
  EXPECT_EQ(dal->jobCode(), "HKDAL");
  EXPECT_EQ(dal->auftragsidentifikation, QStringLiteral("D1"));
  // QString compares an empty text and a null one as equal, so this accepts either.
  EXPECT_EQ(dal->ausfuehrungsdatum, QString(""));  // a standing order goes as a whole
  EXPECT_EQ(dal->empfaengerName1, QStringLiteral("Erika Mustermann"));
  EXPECT_EQ(dal->empfaengerKontonummer, QStringLiteral("1234567"));
  EXPECT_EQ(dal->empfaengerBLZ, QStringLiteral("12030000"));
  EXPECT_EQ(dal->empfaengerLandeskennung, 280);
  // The amount goes back to the bank as the text it came in, with its comma, and is not turned
  // into a number in between.
  EXPECT_EQ(dal->betrag, QStringLiteral("12,50"));
  EXPECT_EQ(dal->waehrung, QStringLiteral("EUR"));
  EXPECT_EQ(dal->textschluessel, QStringLiteral("52"));
  EXPECT_EQ(dal->verwendungszweckArray, QStringList{"Club fee"});
  EXPECT_EQ(dal->zeiteinheit, QStringLiteral("M"));
  // Unit, interval, day and first date are copied from the order's rule: here monthly, interval 1,
  // day 15.
  EXPECT_EQ(dal->turnus, 1);
  EXPECT_EQ(dal->ausfuehrungstag, 15);
  EXPECT_EQ(dal->erstmalsAusfuehrenAm, QStringLiteral("20260115"));
  const auto tul = std::dynamic_pointer_cast<KvHBCI_HKTUL_JobValues>(
      KvAccountOrdersStockGuiCtrl::deleteJobValuesForOrder(Hitub(scheduled), nullptr));
  ASSERT_TRUE(tul);
  // A scheduled transfer does carry its execution date, unlike the standing order above.
  EXPECT_EQ(tul->ausfuehrungsdatum, QStringLiteral("20260701"));
  EXPECT_EQ(tul->auftragsidentifikation, QStringLiteral("T1"));
  const auto cdl = std::dynamic_pointer_cast<KvHBCI_HKCDL_JobValues>(
      KvAccountOrdersStockGuiCtrl::deleteJobValuesForOrder(Hicdb(sepaStanding), nullptr));
  ASSERT_TRUE(cdl);
  // A SEPA order is sent back by its stored message, so recipient and amount are not listed one by
  // one. The standing one adds its rule.
  EXPECT_EQ(cdl->sepaPainMessage, sepaStanding->sepaPainMessage());
  EXPECT_EQ(cdl->ausfuehrungsdatum, QString(""));
  EXPECT_EQ(cdl->dauerauftragdetails, sepaStanding->dauerauftragdetails());
  const auto csl = std::dynamic_pointer_cast<KvHBCI_HKCSL_JobValues>(
      KvAccountOrdersStockGuiCtrl::deleteJobValuesForOrder(Hicsb(sepaScheduled), nullptr));
  ASSERT_TRUE(csl);
  EXPECT_EQ(csl->sepaPainMessage, sepaScheduled->sepaPainMessage());
  EXPECT_EQ(csl->auftragsidentifikation, QStringLiteral("S1"));
  // std::monostate is the state of holding no order; it gives no job values, and callers have to
  // expect that null.
  EXPECT_FALSE(KvAccountOrdersStockGuiCtrl::deleteJobValuesForOrder(std::monostate(), nullptr));
}

TEST_F(Pane, NoJobWithoutPinMethodOrOffer) {
  giro->cached_HBCI_RecurringTransactions = QVariantList{held(hidab("D1", "Club fee", "12,50"))};
  show({giro});
  // A copy and not a reference, as the rows are rebuilt later in this test.
  const KvTransactionListHeldOrder order = pane->rows()[1].order;
  struct Case {
    std::optional<qint64> method;
    QString pin;
  };
  // One thing is wrong in each case: the method -1, no method, and an empty PIN. The first two
  // come with a usable PIN, so it must be the method that stops them.
  for (const Case& c : {Case{-1, "1234"}, Case{std::nullopt, "1234"}, Case{942, ""}}) {
    online->pinAnswers = {c.pin};
    pane->deleteSelectedElementTanMethodTanMedium({order, c.method, std::nullopt});
  }
  EXPECT_TRUE(online->starts.isEmpty());
  EXPECT_EQ(services->sheets, 0);
  // The bank does not offer the delete job: an information, before any PIN.
  online->supported.remove("HKDAL");
  online->methods = KvAccountOrdersOnline::TanMethods{{"942", "mobile TAN"}};
  // The loop above may have asked for PINs already, so the number is noted here and compared after
  // the attempt.
  const qsizetype pins = online->pinRequests.size();
  pane->deleteOrderElement(order);
  EXPECT_EQ(online->pinRequests.size(), pins);
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0]->title(), kvp::tr("_HBCI_ORDER_DELETE_NOT_OFFERED_TITLE"));
  // No chooser either: the offer is looked up before the user is asked for anything.
  EXPECT_EQ(pane->selectTanMethodAlert(), nullptr);
  // Neither when the bank marks the standing order as not deletable.
  online->supported.insert("HKDAL");
  auto locked = hidab("D9", "Locked", "1,00");
  // The bank offers the delete job again, but this order is marked as not deletable. The outcome
  // is the same, a second information and no chooser.
  locked->setAuftragLoeschbar(false);
  giro->cached_HBCI_RecurringTransactions = QVariantList{held(locked)};
  pane->recreateDataObjects();
  pane->deleteOrderElement(pane->rows()[1].order);
  EXPECT_EQ(shown.size(), 2);
  EXPECT_EQ(pane->selectTanMethodAlert(), nullptr);
}

TEST_F(Pane, ChipCardQuestionNamesThePurposeAndSendsWithoutPin) {
  // Switches the access from PIN to chip card, so deleting leads to a plain question in place of
  // the TAN chooser.
  provider->setHbci_medium(1);
  // The last argument, the purpose, is empty, so the question has to name the replacement title.
  giro->cached_HBCI_SepaDateBasedTransactions =
      QVariantList{held(hicsb("S1", pain("Amt", "DE02120300000000202051", "9.99", "")))};
  show({giro});
  pane->deleteOrderElement(pane->rows()[1].order);
  ASSERT_NE(pane->questionAlert(), nullptr);
  EXPECT_EQ(KvAccountOrdersStockGuiCtrl::deleteQuestionText(pane->rows()[1].order),
            kvp::tr("_DELETE_STOCK_ORDER_QUEST").replace("%@", kvp::tr("_NO_TITLE")));
  EXPECT_EQ(pane->chipCardQuestion()->title(),
            KvAccountOrdersStockGuiCtrl::deleteQuestionText(pane->rows()[1].order));
  const auto buttons = pane->chipCardQuestion()->buttonDefinitions();
  // Stops the test before the first button is read from an empty list.
  ASSERT_GE(buttons.size(), 1);
  EXPECT_EQ(buttons[0]->name(), kvp::tr("_DELETE"));
  // Calls what the button would call, with the pane as its target and the parameter the button
  // carries.
  buttons[0]->action()(pane.get(), buttons[0]->parameterObject());
  ASSERT_EQ(online->starts.size(), 1);
  EXPECT_EQ(online->starts[0].method, -1);
  // No PIN at all, which is not the same as an empty one: in the test before, an empty PIN kept
  // the job from starting.
  EXPECT_FALSE(online->starts[0].pin);
  EXPECT_EQ(online->starts[0].values->jobCode(), "HKCSL");
}

// The PIN reaches the job start only: never a log line or a Qt message.
TEST_F(Pane, PinStaysOutOfMessages) {
  // Static because Qt takes the handler as a plain function pointer, so the lambda can't capture a
  // local list. It is cleared on the next line as it outlives a run of the test.
  static QStringList messages;
  messages.clear();
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& text) { messages << text; });
  giro->cached_HBCI_RecurringTransactions = QVariantList{held(hidab("D1", "Club fee", "12,50"))};
  online->methods = KvAccountOrdersOnline::TanMethods{{"942", "mobile TAN"}};
  show({giro});
  pane->deleteOrderElement(pane->rows()[1].order);
  online->pinAnswers = {QStringLiteral("SecretPin4711")};
  pane->alertDidCloseWithResult(*pane->selectTanMethodAlert(), 0, QVariantList{"942"}, QVariant());
  // Lets queued work run while the handler is still in place, so that messages written a little
  // later are caught too.
  QCoreApplication::processEvents();
  // Put back before the first ASSERT that follows, which could otherwise leave the test with the
  // handler still installed.
  qInstallMessageHandler(previous);
  // Proves that the PIN was really used. Without a started job the loop below could pass for the
  // wrong reason.
  ASSERT_EQ(online->starts.size(), 1);
  for (const QString& message : messages)
    EXPECT_FALSE(message.contains(QStringLiteral("SecretPin4711"))) << message.toStdString();
}

}  // namespace
}  // namespace orderstest
