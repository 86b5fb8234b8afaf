#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include "FilterTestSupport.h"
#include "KvAnalyserObjectGuiDelegateProtocol.h"
#include "KvAnalyserSettingsPopoverCtrl.h"
#include "KvCChartsManager.h"
#include "KvCDChart.h"
#include "KvCDReport.h"
#include "KvCReportsManager.h"
#include "KvPopover.h"
#include "KvView.h"

namespace {

using budgettest::dec;

// A settings popover with one name field that stores the name when its editing ends, counting
// its builds and refreshes and recording the name each refresh read.
class NamePopoverCtrl : public KvAnalyserSettingsPopoverCtrl {
 public:
  ~NamePopoverCtrl() override { closeSettings(); }

  int loads = 0;
  int unloads = 0;
  QStringList refreshedNames;
  QLineEdit* nameField = nullptr;
  int layouts = 0;

  // A name field's end of editing, as a handler reached from any sender.
  void nameEdited(QObject* sender) {
    if (sender != nameField) return;
    applyChange([text = nameField->text()](KvCAnalyserObjectManagerProtocol& manager,
                                           KvCDAnalyserObject* object) {
      return manager.changeNameForAnalyserObject(text, object);
    });
  }

 protected:
  std::unique_ptr<KvView> loadGui() override {
    ++loads;
    auto view = std::make_unique<KvView>(QRectF(0, 0, 300, 80));
    nameField = new QLineEdit(view.get());
    nameField->setGeometry(20, 20, 260, 22);
    QObject::connect(nameField, &QLineEdit::editingFinished, this,
                     [this] { nameEdited(nameField); });
    return view;
  }
  void unloadGui() override {
    ++unloads;
    nameField = nullptr;
  }
  void updateFromCurrentAnalyserObject() override {
    refreshedNames << currentAnalyserObject()->name();
    if (nameField && !nameField->hasFocus()) nameField->setText(currentAnalyserObject()->name());
  }
  void layoutContent(const QRectF&) override { ++layouts; }
};

using FilterPopoverFixture = filtertest::FilterPopoverFixtureOf<NamePopoverCtrl>;
using filtertest::RecordingDelegate;

// Only an object with the manager of its kind opens a popover; nothing else is told anything.
TEST_F(FilterPopoverFixture, ShowsOnlyForAnObjectWithTheManagerOfItsKind) {
  makeAnalysesManagers();
  KvCDBudget* budget = newBudget(QStringLiteral("Food"), 0);
  KvCDChart* chart = newChart();
  KvCDReport* report = newReport();
  KvCDBudget* deleted = newBudget(QStringLiteral("Gone"), 0);
  context()->deleteObject(deleted);
  context()->processPendingChanges();
  struct Case {
    const char* name;
    KvCDAnalyserObject* object;
    KvCAnalyserObjectManagerProtocol* manager;
    bool opens;
  };
  const Case cases[] = {
      {"budget, budget manager", budget, bm, true},
      {"chart, charts manager", chart, charts.get(), true},
      {"report, reports manager", report, reports.get(), true},
      {"chart, budget manager", chart, bm, false},
      {"budget, charts manager", budget, charts.get(), false},
      {"budget, reports manager", budget, reports.get(), false},
      {"report, charts manager", report, charts.get(), false},
      {"no object", nullptr, bm, false},
      {"no manager", budget, nullptr, false},
      {"deleted budget", deleted, bm, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ctrl.closeSettings();
    delegate.notices.clear();
    const int loads = ctrl.loads;
    ctrl.showSettingsForViewForAnalyserObjectWithAnalyserManager(anchor, c.object, c.manager);
    EXPECT_EQ(ctrl.isShowing(), c.opens);
    EXPECT_EQ(ctrl.loads, loads + (c.opens ? 1 : 0));
    // The close before showing tells the delegate once, also when nothing was shown.
    EXPECT_EQ(delegate.notices, c.opens ? QStringList{QStringLiteral("closed")} : QStringList());
    if (c.opens) {
      ASSERT_NE(ctrl.popover(), nullptr);
      EXPECT_TRUE(ctrl.popover()->isOpen());
      EXPECT_EQ(ctrl.popover()->positionView(), anchor);
      EXPECT_EQ(ctrl.popover()->lastArrowDirection(), 3);
      EXPECT_EQ(ctrl.currentAnalyserObject(), c.object);
      ASSERT_NE(ctrl.contentView(), nullptr);
      EXPECT_EQ(ctrl.contentView()->palette().color(QPalette::Text), QColor(Qt::black));
    }
  }
  // A mismatched show leaves an open popover open.
  ctrl.showSettingsForViewForAnalyserObjectWithAnalyserManager(anchor, budget, bm);
  delegate.notices.clear();
  ctrl.showSettingsForViewForAnalyserObjectWithAnalyserManager(anchor, chart, bm);
  EXPECT_TRUE(ctrl.isShowing());
  EXPECT_EQ(ctrl.currentAnalyserObject(), budget);
  EXPECT_TRUE(delegate.notices.isEmpty());
}

TEST_F(FilterPopoverFixture, ClosingTellsTheDelegateOnceAfterShowingEnds) {
  KvCDBudget* food = newBudget(QStringLiteral("Food"), 0);
  KvCDBudget* rent = newBudget(QStringLiteral("Rent"), 0);
  ctrl.showSettingsForViewForAnalyserObjectWithAnalyserManager(anchor, food, bm);
  ASSERT_TRUE(ctrl.isShowing());
  delegate.notices.clear();

  // Showing while showing: one close notice, already not showing inside it.
  ctrl.showSettingsForViewForAnalyserObjectWithAnalyserManager(anchor, rent, bm);
  EXPECT_EQ(delegate.notices, QStringList{QStringLiteral("closed")});
  EXPECT_EQ(ctrl.currentAnalyserObject(), rent);
  EXPECT_EQ(ctrl.unloads, ctrl.loads - 1);

  // The platform closing the popup (an outside click): one close, views and manager gone.
  delegate.notices.clear();
  const std::weak_ptr<KvPopover> watch = ctrl.popover()->shared_from_this();
  QPointer<KvView> content = ctrl.contentView();
  ctrl.popover()->popupWindow()->close();
  EXPECT_EQ(delegate.notices, QStringList{QStringLiteral("closed")});
  EXPECT_FALSE(ctrl.isShowing());
  EXPECT_EQ(ctrl.popover(), nullptr);
  EXPECT_EQ(ctrl.currentAnalyserObject(), nullptr);
  EXPECT_EQ(ctrl.analyserObjectMgr(), nullptr);
  EXPECT_EQ(ctrl.unloads, ctrl.loads);
  EXPECT_TRUE(kvtest::waitUntil([&] { return watch.expired() && content.isNull(); }));
  // Closing again (the owner unloading) is safe and tells once more, as every close does.
  ctrl.closeSettings();
  EXPECT_EQ(delegate.notices.size(), 2);

  // Destroying a shown controller closes it and tells the delegate.
  RecordingDelegate other;
  {
    NamePopoverCtrl shortLived;
    shortLived.showSettingsForViewForAnalyserObjectWithAnalyserManager(anchor, food, bm);
    shortLived.setDelegate(&other);
  }
  EXPECT_EQ(other.notices, QStringList{QStringLiteral("closed")});
}

// A name typed and left by closing the popover is stored once, before the views go; a manager
// notice refreshes to the same value; after the manager is gone changes are dropped.
TEST_F(FilterPopoverFixture, ChangesAreStoredAtOnceThroughTheManager) {
  KvCDBudget* food = newBudget(QStringLiteral("Food"), 0);
  budgettest::RecordingBudgetGui notices;
  bm->addBudgetGuiController(&notices);
  ctrl.showSettingsForViewForAnalyserObjectWithAnalyserManager(anchor, food, bm);
  ASSERT_NE(ctrl.nameField, nullptr);
  QWidget* popup = ctrl.popover()->popupWindow();
  popup->activateWindow();
  ctrl.nameField->setFocus();
  ASSERT_TRUE(kvtest::waitUntil([&] { return ctrl.nameField->hasFocus(); }));
  ctrl.nameField->setText(QStringLiteral("Groceries"));
  ctrl.refreshedNames.clear();
  popup->close();
  EXPECT_EQ(food->name(), QStringLiteral("Groceries"));
  EXPECT_EQ(notices.calls.count(QStringLiteral("Groceries:name")), 1);
  // The refresh after storing and the manager's notice read the same name.
  EXPECT_GE(ctrl.refreshedNames.size(), 2);
  for (const QString& name : ctrl.refreshedNames) EXPECT_EQ(name, QStringLiteral("Groceries"));
  EXPECT_FALSE(ctrl.isShowing());
  bm->removeBudgetGuiController(&notices);

  // Handlers ignore foreign senders and do nothing without a manager.
  ctrl.showSettingsForViewForAnalyserObjectWithAnalyserManager(anchor, food, bm);
  ctrl.nameField->setText(QStringLiteral("Other"));
  QObject stranger;
  ctrl.nameEdited(&stranger);
  EXPECT_EQ(food->name(), QStringLiteral("Groceries"));
  ctrl.budgetManagerWillDeallocate(bm);
  EXPECT_EQ(ctrl.analyserObjectMgr(), nullptr);
  ctrl.nameEdited(ctrl.nameField);
  EXPECT_EQ(food->name(), QStringLiteral("Groceries"));
}

// A budget manager that refuses every name.
class NameRefusingManager : public KvCBudgetManager {
 public:
  using KvCBudgetManager::KvCBudgetManager;
  int asked = 0;
  bool changeNameForAnalyserObject(const QString&, KvCDAnalyserObject*) override {
    ++asked;
    return false;
  }
};

// A refused change shows the stored value again at once; a budget deleted while shown closes
// the popover at the next notice.
TEST_F(FilterPopoverFixture, RefusedChangesRefillAndGoneBudgetsClose) {
  KvCDBudget* food = newBudget(QStringLiteral("Food"), 0);
  NameRefusingManager refusing(db.get());
  ctrl.showSettingsForViewForAnalyserObjectWithAnalyserManager(anchor, food, &refusing);
  ASSERT_TRUE(ctrl.isShowing());
  ctrl.nameField->setText(QStringLiteral("Groceries"));
  ctrl.nameEdited(ctrl.nameField);
  EXPECT_EQ(refusing.asked, 1);
  EXPECT_EQ(food->name(), QStringLiteral("Food"));
  EXPECT_EQ(ctrl.nameField->text(), QStringLiteral("Food"));
  ctrl.closeSettings();

  delegate.notices.clear();
  KvCDBudget* rent = newBudget(QStringLiteral("Rent"), 0);
  ctrl.showSettingsForViewForAnalyserObjectWithAnalyserManager(anchor, rent, bm);
  context()->deleteObject(rent);
  context()->processPendingChanges();
  bm->guiUpdateBudgetLists();
  EXPECT_FALSE(ctrl.isShowing());
  EXPECT_EQ(delegate.notices.size(), 2);  // the show's own close, then the drop
  EXPECT_EQ(ctrl.currentAnalyserObject(), nullptr);
  // A handler of the closed popover changes nothing.
  EXPECT_EQ(ctrl.nameField, nullptr);
}

}  // namespace
