// The banking jobs of the transaction list: the account menu, the header bar's buttons, the
// context menu's payment order and the function bar's banking button, with the installed
// services and with the default, which offers nothing.
#include <QtGui/QAction>

#include "KvCDAccountRelationship.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCDSplitEntry.h"
#include "KvFunctionBarButton.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvTransactionListContentBar.h"
#include "KvTransactionListCtrl.h"
#include "KvTransactionListDrawing.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvTransactionListOnlineServices.h"
#include "TransactionListTestSupport.h"
#include <gtest/gtest.h>

namespace {

// One log is shared by the fakes and the tests: the fixture owns it, while FakeBanking and the
// jobs it hands out write through references. Each test gets a fresh fixture, so lists start empty
// and counters at zero.
struct BankingRecord {
  QList<std::pair<KvCDAccount*, KvCDEntry*>> transfers;
  QList<KvCDAccount*> fastSyncs;
  QStringList pinsAsked, syncPins;
  QList<KvCDBasisEntry*> printed;
  int stockOrders = 0;
  int pinChanges = 0;
};

// The count goes to the fixture's log and not into the job, because the caller owns the job and
// may destroy it before the test looks.
class RecordingAdminJob : public KvTransactionListAdministrationJob {
 public:
  explicit RecordingAdminJob(BankingRecord& record) : record_(record) {}
  void startJobChangePIN() override { ++record_.pinChanges; }

 private:
  BankingRecord& record_;
};

// The answers are computed from the public switches at call time, so a test can flip them while
// the controller is alive. Calls that would start something only write to the log.
class FakeBanking : public KvTransactionListOnlineServices {
 public:
  explicit FakeBanking(BankingRecord& record) : record_(record) {}
  // The switches overlap: transfer also decides the HKCCS job, pin decides both HKPAE and the
  // administration jobs, and windows covers the transfer window, the stock order window and the
  // PIN change job.
  bool transfer = true, orders = true, windows = true, pin = true;
  bool transferJobsSupportedForAcount(KvCDAccount*) override { return transfer; }
  bool stockOrdersJobsSupportedForAcount(KvCDAccount*) override { return orders; }
  bool isHBCIJobSupportedForAccount(const QString& job, KvCDAccount*) override {
    return transfer && job == QLatin1String("HKCCS");
  }
  bool isHBCIJobSupportedForOnlineProvider(const QString& job, KvCDHBCIProvider*) override {
    return pin && job == QLatin1String("HKPAE");
  }
  bool administrationJobsSupportedForHBCIProvider(KvCDHBCIProvider*) override { return pin; }
  QString typedPin = QStringLiteral("1234");
  KvErrorPtr startOptimizedOnlineSyncForAccount(KvCDAccount* account) override {
    record_.fastSyncs << account;
    return nullptr;
  }
  KvErrorPtr startAccountSyncForAccountWithPIN(KvCDAccount*, const QString& pin) override {
    // A null QString compares equal to an empty one, so a sync without a PIN is logged under a
    // visible marker that the tests can tell from an empty PIN.
    record_.syncPins << (pin.isNull() ? QStringLiteral("<none>") : pin);
    return nullptr;
  }
  KvErrorPtr askForPINOfProvider(KvCDOnlineProvider*, QWidget*,
                                 std::function<void(const QString&)> done) override {
    record_.pinsAsked << typedPin;
    // The answer arrives before this call returns, so a test can check the resulting sync right
    // after starting it, without running an event loop.
    done(typedPin);
    return nullptr;
  }
  void showTransferTemplatePrinting(KvCDBasisEntry* entry) override { record_.printed << entry; }
  bool transferGuiAvailable() override { return windows; }
  void showTransferGui(KvCOpenDatabaseManager*, KvCDAccount* account, KvCDEntry* entry) override {
    record_.transfers << std::make_pair(account, entry);
  }
  bool stockOrdersGuiAvailable() override { return windows; }
  void showStockOrders(KvCOpenDatabaseManager*) override { ++record_.stockOrders; }
  std::unique_ptr<KvTransactionListAdministrationJob> newAdministrationJobGuiCtrl(
      KvCDHBCIProvider*, KvCDAccount*) override {
    return windows ? std::make_unique<RecordingAdminJob>(record_) : nullptr;
  }

 private:
  BankingRecord& record_;
};

class Banking : public txlisttest::ListFixture {
 protected:
  void SetUp() override {
    txlisttest::ListFixture::SetUp();
    auto* provider = context()->insertNewObject<KvCDHBCIProvider>("HBCIProvider");
    auto* relation =
        context()->insertNewObject<KvCDOnlineProviderRelation>("OnlineProviderRelation");
    // Two links lead from the account to its login: giro to the relation, and the relation to the
    // provider. This setup gives savings neither, which makes it the counterexample in the tests.
    relation->setRelatedObject("online_provider", provider);
    giro->setOnline_relation(relation);
    login = provider;
    auto services = std::make_unique<FakeBanking>(record);
    // The raw pointer must be taken before the move, which leaves the unique_ptr empty. The
    // installed services own the object; the tests use the pointer only to flip switches.
    fake = services.get();
    KvTransactionListOnlineServices::install(std::move(services));
    ctrl = std::make_unique<KvTransactionListGuiCtrl>(tm);
    ctrl->listView()->setFrame(QRectF(0, 0, 1000, 700));
    ctrl->transactionListCtrl()->timePeriodChangedToMinDateMaxDate(QDateTime(), QDateTime());
    ctrl->contentHeaderBarView();  // the header bar with its banking buttons
  }
  void TearDown() override {
    // The controller goes first, while the fake services and the base fixture's objects it was
    // built on are still there.
    ctrl.reset();
    KvTransactionListOnlineServices::install(nullptr);
    txlisttest::ListFixture::TearDown();
  }
  static QStringList titles(const QMenu& menu) {
    QStringList result;
    for (QAction* action : menu.actions())
      if (!action->isSeparator()) result << action->text();
    return result;
  }
  static QString core(const char* key) { return KvTransactionListDrawing::core(key); }
  // The menu depends on the selection, so the object needs a visible row first; a split gets one
  // through showSplitsForEntry(). No menu at all gives an empty list, which is enough for
  // contains() checks.
  QStringList contextMenuFor(KvCDBasisEntry* object) {
    ctrl->osx_selectRowsInIndexSet(ctrl->indexSetForEntries({object}));
    std::unique_ptr<QMenu> menu = ctrl->contextMenuForTableView(*ctrl->tableView(), nullptr);
    return menu ? titles(*menu) : QStringList();
  }
  BankingRecord record;
  FakeBanking* fake = nullptr;
  KvCDHBCIProvider* login = nullptr;
  std::unique_ptr<KvTransactionListGuiCtrl> ctrl;
};

}  // namespace

// Each row of the table is checked in three places that must agree with the switches: the account
// menu, the function bar's banking button and the header bar's transfer button.
TEST_F(Banking, AccountMenuByJobsAndWindows) {
  struct Case {
    bool transfer, orders, windows, pin;
    QStringList expected;  // empty: no menu
  };
  const QString order = core("_HBCI_NEW_ORDER"), held = core("_HBCI_ORDERS_ON_HAND"),
                change = core("_HBCI_JOB_CHANGE_PIN");
  const Case cases[] = {
      {true, true, true, true, {order, held, change}},
      {true, false, true, false, {order}},
      {false, true, true, false, {held}},
      {false, false, true, true, {}},  // a PIN change alone gives no menu
      {true, true, false, true, {}},   // no windows installed: nothing is offered
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.join(QLatin1Char(',')).toStdString());
    fake->transfer = c.transfer;
    fake->orders = c.orders;
    fake->windows = c.windows;
    fake->pin = c.pin;
    std::unique_ptr<KvMenu> menu = ctrl->hbciMethodsMenuForAccount(giro);
    // No menu is a null pointer; turning it into an empty list lets one comparison cover both
    // outcomes.
    EXPECT_EQ(menu ? titles(*menu) : QStringList(), c.expected);
    // The function bar's banking button follows the same offer.
    ctrl->setAccounts({giro});
    // The switches are plain members that notify nobody, so the bar has to be told to look again.
    ctrl->transactionListCtrl()->updateFunctionBar();
    EXPECT_EQ(ctrl->transactionListCtrl()->hbciButton()->isHiddenByOwner(), c.expected.isEmpty());
    // This button depends on transfer and windows alone. In the third row, with orders but no
    // transfer, it is hidden although the function bar's button is shown.
    EXPECT_EQ(!ctrl->contentHeaderBar()->transferButton()->isHidden(), c.transfer && c.windows);
  }
  // An account without a FinTS login has no menu, whatever the services say.
  EXPECT_EQ(ctrl->hbciMethodsMenuForAccount(savings), nullptr);
  // The items act: payment order with the account, held orders, PIN change.
  fake->transfer = fake->orders = fake->windows = fake->pin = true;
  // The menu is built again with all switches on, because the last row of the table left windows
  // off.
  std::unique_ptr<KvMenu> menu = ctrl->hbciMethodsMenuForAccount(giro);
  ASSERT_NE(menu, nullptr);
  // Every item is triggered once, so a count of exactly one per job below shows that no two items
  // start the same job.
  for (QAction* action : menu->actions())
    if (!action->isSeparator()) action->trigger();
  ASSERT_EQ(record.transfers.size(), 1);
  EXPECT_EQ(record.transfers.first().first, giro);
  EXPECT_EQ(record.stockOrders, 1);
  EXPECT_EQ(record.pinChanges, 1);
  // The header bar's transfer button takes the first shown account that offers one.
  ctrl->setAccounts({savings, giro});
  ctrl->contentHeaderBar()->transferButton()->click();
  ASSERT_EQ(record.transfers.size(), 2);
  // The cast gives make_pair the recorded pair type; a bare nullptr would deduce std::nullptr_t.
  // The entry is null because this order starts from the account, not from a transaction.
  EXPECT_EQ(record.transfers.last(), std::make_pair(giro, static_cast<KvCDEntry*>(nullptr)));
}

TEST_F(Banking, ContextMenuOffersAPaymentOrderToTheEntrysPartner) {
  KvCDEntry* plain = add(giro, 2026, 3, 5, "-5", QStringLiteral("Plain"));
  KvCDEntry* partner = add(giro, 2026, 3, 6, "-7", QStringLiteral("To Erika"));
  auto* relationship = context()->insertNewObject<KvCDAccountRelationship>("AccountRelationship");
  partner->setTransfer_account_relation(relationship);
  KvCDSplitEntry* split = tm->addNewSplitToTransaction(partner);
  // The split gets the same partner relation as its transaction, so the missing item below can
  // only come from its being a split.
  split->setTransfer_account_relation(relationship);
  ctrl->setAccounts({giro});
  ctrl->showSplitsForEntry(partner, false);
  const QString item = core("_HBCI_CREATE_TRANSFER_FROM_ENTRY");
  EXPECT_FALSE(contextMenuFor(plain).contains(item));
  EXPECT_FALSE(contextMenuFor(split).contains(item));  // a split has no payment order
  ASSERT_TRUE(contextMenuFor(partner).contains(item));
  // contextMenuFor() returns titles only and its menu is already destroyed, so selection and menu
  // are made again here to have live actions to trigger.
  ctrl->osx_selectRowsInIndexSet(ctrl->indexSetForEntries({partner}));
  std::unique_ptr<QMenu> menu = ctrl->contextMenuForTableView(*ctrl->tableView(), nullptr);
  for (QAction* action : menu->actions())
    if (action->text() == item) action->trigger();
  ASSERT_EQ(record.transfers.size(), 1);
  EXPECT_EQ(record.transfers.first(), std::make_pair(giro, partner));
  // Without the bank's HKCCS job, or without the window, the item is gone.
  fake->windows = false;
  EXPECT_FALSE(contextMenuFor(partner).contains(item));
}

TEST_F(Banking, UpdatesAskForThePINWhenTheLoginNeedsOne) {
  ctrl->setAccounts({giro, savings});
  KvTransactionListCtrl& model = *ctrl->transactionListCtrl();
  model.syncOnlineAccount();  // only accounts with an online relation
  EXPECT_EQ(record.fastSyncs, QList<KvCDAccount*>{giro});
  model.completeSyncOnlineAccount();  // two accounts: nothing
  EXPECT_TRUE(record.pinsAsked.isEmpty());
  ctrl->setAccounts({giro});
  struct Case {
    qint64 medium;
    const char* typed;
    QStringList asked, synced;
  };
  // With medium 0 the typed PIN goes through the dialog to the sync: "1234" is logged as asked and
  // then as synced. Medium 7, neither 0 nor 1, leads to no dialog and no sync.
  const Case cases[] = {{0, "1234", {"1234"}, {"1234"}},
                        {0, "", {""}, {}},        // an empty PIN starts nothing
                        {1, "", {}, {"<none>"}},  // chip card: no dialog
                        {7, "", {}, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.medium);
    // The log lives for the whole test, so it is emptied to leave only this row's calls for the
    // comparison.
    record.pinsAsked.clear();
    record.syncPins.clear();
    login->setHbci_medium(c.medium);
    fake->typedPin = QString::fromLatin1(c.typed);
    model.completeSyncOnlineAccount();
    EXPECT_EQ(record.pinsAsked, c.asked);
    EXPECT_EQ(record.syncPins, c.synced);
  }
  // The transfer-form printing gets the single selected entry; several give none.
  KvCDEntry* entry = add(giro, 2026, 3, 5, "-5", QStringLiteral("Form"));
  KvCDEntry* second = add(giro, 2026, 3, 6, "-6", QStringLiteral("Second"));
  // The entries were added after the accounts were set; the table is recalculated so that both
  // have rows to select.
  ctrl->recalculateTableViewContents();
  ctrl->osx_selectRowsInIndexSet(ctrl->indexSetForEntries({entry}));
  model.kavaroPrintTransfer();
  ctrl->osx_selectRowsInIndexSet(ctrl->indexSetForEntries({entry, second}));
  model.kavaroPrintTransfer();
  // Both calls reach the services, the second with a null entry. The extra parentheses keep the
  // macro from splitting its arguments at the comma inside the braces.
  EXPECT_EQ(record.printed, (QList<KvCDBasisEntry*>{entry, nullptr}));
}
