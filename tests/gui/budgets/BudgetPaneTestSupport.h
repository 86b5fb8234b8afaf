/*
 * Puts a budget pane into a visible window on top of the database of the base fixture, so tests
 * can feed it budgets and read its views. SetUp can build the pane only after the base has run,
 * and TearDown removes the pane before the base cleans up. Budgets are computed once and then
 * given the figures a test wants.
 */
#pragma once

#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include "FilterTestSupport.h"
#include "KvBudgetGuiCtrl.h"
#include "KvCDBudgetList.h"

namespace budgetpanetest {

// A null widget ends only this helper; the calling test runs on with the failure noted.
inline void click(QWidget* widget) {
  ASSERT_NE(widget, nullptr);
  QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

using budgettest::dec;

// A database with budgets, categories and contacts, and the budget pane in a shown window.
class BudgetPaneFixture : public budgettest::BudgetFixture {
 protected:
  void SetUp() override {
    password = QStringLiteral("Budget-Pane 7");
    budgettest::BudgetFixture::SetUp();
    window.resize(800, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    pane = std::make_unique<KvBudgetGuiCtrl>(db.get());
    pane->addAsSubViewToContainerView(&window);
    categories = dynamic_cast<KvCCategoryManager*>(db->categoryManager());
    contacts = dynamic_cast<KvCContactManager*>(db->contactManager());
  }
  void TearDown() override {
    if (pane) pane->unloadGuiElements();
    pane.reset();
    budgettest::BudgetFixture::TearDown();
  }
  std::shared_ptr<KvCEntityManagerFactory> newFactory() override {
    return std::make_shared<filtertest::FilterFactory>(services, analysers);
  }
  // A budget computed once, then given the figures of a test.
  KvCDBudget* computedBudget(const QString& name, qint64 type, const char* amount,
                             const char* remaining, qint64 status,
                             KvCDBudgetList* folder = nullptr) {
    KvCDBudget* budget = bm->addNewBudgetToBudgetList(folder);
    budget->setName(name);
    budget->setBudget_type(type);
    budget->setBudget_amount(dec(amount));
    budget->setCurrency(QStringLiteral("EUR"));
    budget->setIs_auto_active_accounts(true);
    // The computation has to finish before the figures are planted, or a late result would
    // overwrite them.
    bm->updateBudget(budget);
    EXPECT_TRUE(settle());
    budget->current_remaining_amount = QVariant::fromValue(dec(remaining));
    budget->current_budget_status = QVariant::fromValue(status);
    return budget;
  }
  void feed(const QList<kvp::ManagedObject*>& elements, KvCDBudgetList* folder = nullptr) {
    pane->setBudgetsAndBurrentBudgetList(elements, folder);
  }
  void resize(int width, int height) {
    window.resize(width, height);
    // The content is sized directly as well, so the layout does not wait for the window's resize
    // event.
    static_cast<KvView*>(pane->contentView())->setFrame(QRectF(0, 0, width, height));
  }

  QWidget window;
  std::unique_ptr<KvBudgetGuiCtrl> pane;
  KvCCategoryManager* categories = nullptr;
  KvCContactManager* contacts = nullptr;
};

}  // namespace budgetpanetest
