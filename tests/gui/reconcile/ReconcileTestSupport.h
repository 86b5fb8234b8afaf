/*
 * Sets up the ground for tests of the reconciliation pane. The fixture takes the reconcile manager
 * from the ledger database, registers a recorder with it, creates the account and shows a window.
 * A test then makes entries and periods, calls openPane(), and drives the pane through the
 * selection and state helpers. The recorder and the pane both hang on the same manager, so
 * teardown takes them off it before the base fixture's own teardown runs.
 */
#pragma once

#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <memory>

#include "KvCReconcileGuiCtrlProtocol.h"
#include "KvCReconcileManager.h"
#include "KvCDReconcile.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvReconcileGuiCtrl.h"
#include "KvReconcileObjectsListView.h"
#include "LedgerTestSupport.h"

namespace reconciletest {

using ledgertest::day;
using ledgertest::dec;

// Counts what the reconcile manager reports, beside the pane.
class RecordingReconcileGui : public KvCReconcileGuiCtrlProtocol {
 public:
  // Key paths in the order they were reported, with repeats kept.
  QStringList keyPaths;
  int listUpdates = 0;
  void updateReconcilesForAccount(KvCDAccount*) override { ++listUpdates; }
  void updateReconcileForKeyPath(KvCDReconcile*, const QString& keyPath) override {
    keyPaths << keyPath;
  }
  void reconcileManagerWillDeallocate(KvCReconcileManager*) override {}
};

// A ledger database with one euro account "Giro" and the reconciliation pane in a shown window.
class ReconcileFixture : public ledgertest::LedgerFixture {
 protected:
  void SetUp() override {
    ledgertest::LedgerFixture::SetUp();
    // A manager of another type makes the cast null, and the assertion then ends SetUp() early.
    // TearDown() still runs in that case, hence its null check.
    reconciles = dynamic_cast<KvCReconcileManager*>(db->reconcileManager());
    ASSERT_NE(reconciles, nullptr);
    reconciles->addReconcileGuiCtrl(&recorder);
    giro = newAccount(QStringLiteral("Giro"), QStringLiteral("EUR"));
    window.resize(1100, 760);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  void TearDown() override {
    pane.reset();
    if (reconciles) reconciles->removeReconcileGuiCtrl(&recorder);
    ledgertest::LedgerFixture::TearDown();
  }
  void openPane() {
    // The new pane is constructed before the assignment destroys an old one. Call pane.reset()
    // first where two panes must not exist side by side.
    pane = std::make_unique<KvReconcileGuiCtrl>(reconciles);
    pane->contentView()->setParent(&window);
    pane->contentView()->setFrame(QRectF(0, 0, 1100, 760));
    pane->contentView()->show();
    pane->setCurrentAccount(giro);
  }
  // State 0 means no state change is requested, so the entry keeps the state it was created with.
  // A null account stands for giro.
  KvCDEntry* entry(const QDateTime& date, const char* amount, qint64 state = 0,
                   KvCDAccount* account = nullptr) {
    KvCDEntry* e =
        tm->addNewTransactionWithDateAmountToAccount(date, dec(amount), account ? account : giro);
    if (state) tm->changeReconcileStateToForTransaction(state, e);
    return e;
  }
  // Covers whole days in UTC, from 00:00:00 on the first to 23:59:59 on the last. A null start or
  // end leaves that balance untouched, while "0" does set it. The result is null if the manager
  // returns no period.
  KvCDReconcile* period(int y1, int m1, int d1, int y2, int m2, int d2, qint64 mode,
                        const char* start, const char* end) {
    KvCDReconcile* r = reconciles->addNewReconcileWithStartDateAndEndDateForTimePeriodToAccount(
        QDateTime(QDate(y1, m1, d1), QTime(0, 0), Qt::UTC),
        QDateTime(QDate(y2, m2, d2), QTime(23, 59, 59), Qt::UTC), mode, giro);
    if (r && start) reconciles->changeStartBalanceForReconcile(dec(start), r);
    if (r && end) reconciles->changeEndBalanceForReconcile(dec(end), r);
    return r;
  }
  // Selects a period in the periods list, as a click does.
  void selectPeriod(KvCDReconcile* reconcile) {
    // Needs an open pane. A failed assertion here leaves only this helper, and the calling test
    // goes on.
    KvReconcileObjectsListView* list = pane->reconcileObjectsView();
    list->selectRow(list->indexOfReconcileObjectForSelection(reconcile));
    ASSERT_EQ(pane->currentReconcile(), reconcile);
  }
  // Chooses a state of the pop-up's menu as the user would.
  void chooseState(qint64 tag) {
    // The item goes straight to the pane's handler, so no menu has to open on the screen.
    KvMenuItem* item = pane->reconcileStatePopUpButton()->menu()->itemWithTag(tag);
    ASSERT_NE(item, nullptr);
    pane->reconcileStateChanged(item);
  }

  KvCReconcileManager* reconciles = nullptr;
  RecordingReconcileGui recorder;
  KvCDAccount* giro = nullptr;
  QWidget window;
  // Empty until openPane() is called; the selection and state helpers dereference it unchecked.
  std::unique_ptr<KvReconcileGuiCtrl> pane;
};

}  // namespace reconciletest
