// The general pane on a user's database: the main currency, the days in advance (negative
// refused, capped at 999, fewer days asking before recurring entries go) and the inactive switch.
#include "SettingsTestSupport.h"

#include "KvCDEntry.h"
#include "KvCDRecurringRule.h"
#include "KvCDUser.h"
#include "KvCheckbox.h"
#include "KvGeneralPrefPane.h"
#include "KvGeneralPrefPaneView.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvTextField.h"
#include "QtPrinting.h"

using namespace settingstest;
using Kind = KvPreferencePaneInterface::Kind;

namespace {

class GeneralPaneTest : public SettingsFixture {
 protected:
  KvGeneralPrefPaneView* showPane() {
    for (int row = 0; row < list()->rowCount(); ++row)
      if (KvPreferencePane* pane = list()->paneAtRow(row); pane && pane->kind() == Kind::General)
        list()->selectRow(row);
    auto* pane = dynamic_cast<KvGeneralPrefPane*>(list()->currentPane());
    return pane ? pane->generalPrefView() : nullptr;
  }
  KvCDUser* user() const { return dynamic_cast<KvCDUser*>(db->currentUser()); }
  void enterDays(KvGeneralPrefPaneView* view, const QString& text) {
    view->futureDaysTextField()->setText(text);
    view->changeFutureDays();
  }
  // The live recurring entries of the rule.
  static int liveEntries(const KvCDRecurringRule* rule) {
    int count = 0;
    for (KvCDEntry* entry : rule->entries())
      if (!entry->isDeleted()) ++count;
    return count;
  }
};

}  // namespace

TEST_F(GeneralPaneTest, CurrencyPopUpStoresTheMainCurrency) {
  KvGeneralPrefPaneView* view = showPane();
  ASSERT_TRUE(view);
  ASSERT_TRUE(view->currencyPopUp()->isEnabled());
  ASSERT_TRUE(view->currencyPopUp()->selectItemWithTag(756));  // CHF
  view->currencyDidSelected();
  EXPECT_EQ(db->mainCurrency(), QStringLiteral("CHF"));
  ASSERT_TRUE(view->currencyPopUp()->selectItemWithTag(978));  // EUR
  view->currencyDidSelected();
  EXPECT_EQ(db->mainCurrency(), QStringLiteral("EUR"));
  EXPECT_EQ(view->currencyPopUp()->selectedItem()->tag(), 978);
}

// Recurring entries come ahead from the start: a new database has a number of days in
// advance, and the pane shows it rather than an empty field.
TEST_F(GeneralPaneTest, ANewDatabaseShowsItsDaysInAdvance) {
  EXPECT_EQ(user()->future_days(), 30);
  KvGeneralPrefPaneView* view = showPane();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->futureDaysTextField()->text(), QStringLiteral("30"));
}

TEST_F(GeneralPaneTest, DaysInAdvanceAsTyped) {
  KvGeneralPrefPaneView* view = showPane();
  ASSERT_TRUE(view);
  int asked = 0;
  view->setDeletionQuestion([&](int, std::function<void(bool)> answer) {
    ++asked;
    answer(true);
  });
  const struct {
    const char* typed;
    qint64 stored;
    const char* shown;
  } rows[] = {{"30", 30, "30"},    {"-5", 30, "30"}, {"1000", 999, "999"}, {"5000", 999, "999"},
              {"12abc", 12, "12"}, {"abc", 0, "0"},  {"7", 7, "7"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.typed);
    enterDays(view, QString::fromLatin1(row.typed));
    EXPECT_EQ(user()->future_days(), row.stored);
    EXPECT_EQ(view->futureDaysTextField()->text(), QString::fromLatin1(row.shown));
  }
  // Without recurring entries nothing needs asking.
  EXPECT_EQ(asked, 0);
  view->createInactiveRecEntriesCheckbox()->setCheckboxState(1);
  view->inactiveRecEnriesAction();
  EXPECT_TRUE(user()->boolValue(QStringLiteral("local_rec_entries_inactive")));
  view->createInactiveRecEntriesCheckbox()->setCheckboxState(0);
  view->inactiveRecEnriesAction();
  EXPECT_FALSE(user()->boolValue(QStringLiteral("local_rec_entries_inactive")));
}

TEST_F(GeneralPaneTest, FewerDaysAskBeforeDeletingRecurringEntries) {
  KvGeneralPrefPaneView* view = showPane();
  ASSERT_TRUE(view);
  int askedCount = -1;
  bool confirm = false;
  view->setDeletionQuestion([&](int count, std::function<void(bool)> answer) {
    askedCount = count;
    answer(confirm);
  });
  enterDays(view, QStringLiteral("30"));
  // A weekly rule from today (15 June 2026): entries up to 15 July.
  KvCDAccount* account = newAccount(QStringLiteral("A"), QStringLiteral("EUR"), "100");
  KvCDEntry* first = tm->addNewTransactionWithDateAmountToAccount(ledgertest::day(2026, 6, 15, 10),
                                                                  ledgertest::dec("-10"), account);
  KvCDRecurringRule* rule =
      tm->createRecurringTransactionRuleFromTransactionRepeatModusRepeatFactorError(first, 1, 1,
                                                                                    nullptr);
  ASSERT_TRUE(rule);
  const int before = liveEntries(rule);
  const int expected = KvGeneralPrefPaneView::recurringEntriesAfterHorizon(db.get(), 0);
  ASSERT_GT(expected, 0);
  ASSERT_LT(expected, before);

  // Cancel: nothing is stored or deleted, the field shows the stored number again.
  enterDays(view, QStringLiteral("0"));
  EXPECT_EQ(askedCount, expected);
  EXPECT_EQ(user()->future_days(), 30);
  EXPECT_EQ(liveEntries(rule), before);
  EXPECT_EQ(view->futureDaysTextField()->text(), QStringLiteral("30"));

  // OK: the entries after the new horizon go.
  confirm = true;
  askedCount = -1;
  enterDays(view, QStringLiteral("0"));
  EXPECT_EQ(askedCount, expected);
  EXPECT_EQ(user()->future_days(), 0);
  EXPECT_EQ(liveEntries(rule), before - expected);
  EXPECT_EQ(KvGeneralPrefPaneView::recurringEntriesAfterHorizon(db.get(), 0), 0);
}
