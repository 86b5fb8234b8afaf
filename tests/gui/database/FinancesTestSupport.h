/*
 * Gives tests a finances section that runs over a filled database with fake panes, so they can
 * watch which panes are requested and control what those panes answer. SetUp fills `elements` and
 * installs the fake pane services before finances() shows the window and opens the section. The
 * section then asks the services for panes; each request is noted in `created`, and all panes
 * count their bar requests in one shared counter. Tests pick data by key, pass it to the section
 * and inspect the result through pane().
 */
#pragma once

#include <QtCore/QMap>

#include "DatabaseWindowTestSupport.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvCAccountsManager.h"
#include "KvCBudgetManager.h"
#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCDBudget.h"
#include "KvCDBudgetList.h"
#include "KvCDStock.h"
#include "KvCDStockList.h"
#include "KvCStockManager.h"
#include "KvDatabaseSectionServices.h"
#include "KvFinancesPaneServices.h"
#include "KvFinancesPlaceholderPaneCtrl.h"
#include "KvOrganizerEditBarInterface.h"
#include "KvOrganizerGuiCtrlInterface.h"
#include "KvSmartCardReader.h"

namespace fintest {

// A placeholder pane whose command answers a test sets and which counts the content-bar
// requests of the window.
class FakeFinancesPane : public KvFinancesPlaceholderPaneCtrl {
 public:
  // The pane doesn't own barRequests; the pointer must be non-null and stay valid as long as the
  // pane can be asked for its bar.
  FakeFinancesPane(Kind kind, int* barRequests)
      : KvFinancesPlaceholderPaneCtrl(kind), barRequests_(barRequests) {}
  QWidget* contentHeaderBarView() override {
    ++*barRequests_;
    return nullptr;
  }
  bool isInReconcilingMode() const override { return reconciling; }
  bool isPrintAvailable() const override { return printAvailable; }
  bool isCSVExportAvailable() const override { return csvAvailable; }
  QList<kvp::ManagedObject*> selectedEntries() const override { return selected; }

  bool reconciling = false, printAvailable = false, csvAvailable = false;
  // Not owned: the objects must still exist when the window asks for the selection.
  QList<kvp::ManagedObject*> selected;

 private:
  int* barRequests_;
};

// Pane services making FakeFinancesPanes (least organizer and bar), noting each creation.
class FakeFinancesPaneServices : public KvFinancesPaneServices {
 public:
  QStringList created;
  int barRequests = 0;
  std::unique_ptr<KvFinancesContentCtrl> newContentCtrl(
      KvFinancesContentCtrl::Kind kind, KvCOpenDatabaseManager*, KvAccountsSectionGuiCtrl*,
      const KvOrganizerElement& element) override {
    created << KvFinancesPlaceholderPaneCtrl::nameOfKind(kind);
    // The pane gets the address of this object's counter, so the services object has to outlive
    // its panes.
    auto pane = std::make_unique<FakeFinancesPane>(kind, &barRequests);
    // Only the two settings kinds take something from the element; for the other kinds it is
    // ignored.
    if (kind == KvFinancesContentCtrl::Kind::AccountSettings)
      pane->setCurrentAccount(element.object);
    if (kind == KvFinancesContentCtrl::Kind::AccountFolderSettings)
      pane->setCurrentAccountList(element.object);
    return pane;
  }
};

// The window with the finances section of this folder, over a database holding accounts,
// folders, budgets, a depot with a stock and a card reader (by name in `elements`).
class FinancesFixture : public dbwintest::DatabaseWindowFixture {
 public:
  void SetUp() override {
    DatabaseWindowFixture::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // code below would go on to use `db` regardless.
    if (HasFatalFailure()) return;
    panes = std::make_shared<FakeFinancesPaneServices>();
    KvFinancesPaneServices::install(panes);
    // Installed after the base SetUp, because the latest install wins; finances() depends on the
    // window getting a KvAccountsSectionGuiCtrl.
    KvSectionServices::install(std::make_shared<KvDatabaseSectionServices>());
    auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    auto* budgets = dynamic_cast<KvCBudgetManager*>(db->budgetManager());
    auto* stocks = dynamic_cast<KvCStockManager*>(db->stockManager());
    // A failed cast gives null, and the lambdas below dereference these managers unchecked.
    ASSERT_TRUE(accounts && budgets && stocks);
    auto account = [&](const char* title, KvCDAccountList* folder) {
      KvCDAccount* a = accounts->addNewAccountToAccountList(folder);
      a->setTitle(QString::fromLatin1(title));
      return a;
    };
    auto folder = [&](const char* title) {
      KvCDAccountList* f = accounts->addNewAccountListToAccountList(nullptr);
      f->setTitle(QString::fromLatin1(title));
      return f;
    };
    elements["F1"] = folder("Bank");
    elements["F2"] = folder("Empty one");
    elements["F3"] = folder("Empty two");
    elements["A1"] = account("Giro", nullptr);
    elements["A2"] = account("Savings", nullptr);
    // The one account inside a folder; the other two have none. F1 must exist by now, and the cast
    // holds because F1 was stored from a KvCDAccountList.
    elements["A3"] = account("Card", static_cast<KvCDAccountList*>(elements["F1"].object));
    KvCDBudgetList* budgetFolder = budgets->addNewBudgetListToBudgetList(nullptr);
    budgetFolder->setName(QStringLiteral("Household"));
    elements["BF"] = budgetFolder;
    KvCDBudget* budget = budgets->addNewBudgetToBudgetList(nullptr);
    budget->setName(QStringLiteral("Food"));
    elements["B1"] = budget;
    KvCDStockList* depot = stocks->addNewStockListToStockList(nullptr);
    depot->setName(QStringLiteral("Depot"));
    elements["SL"] = depot;
    KvCDStock* stock = stocks->addNewStockToStockList(depot);
    stock->setName(QStringLiteral("Share"));
    elements["S1"] = stock;
    reader.setName(QStringLiteral("Reader"));
    elements["R"] = KvOrganizerElement::forReader(&reader);
    ASSERT_TRUE(elements["A1"].object && elements["B1"].object && elements["S1"].object);
  }
  void TearDown() override {
    // Uninstalled before the base tears down, so that these fakes don't carry over into the next
    // test.
    KvFinancesPaneServices::install(nullptr);
    DatabaseWindowFixture::TearDown();
  }
  // The window's finances section (the window shown on first use).
  KvAccountsSectionGuiCtrl* finances() {
    // Only the first call opens the finances section. A test that moves to another section is not
    // brought back by calling this again.
    if (!window) {
      window = showWindow();
      window->openAccountGui(nullptr);
    }
    return dynamic_cast<KvAccountsSectionGuiCtrl*>(window->accountsSectionGuiCtrl());
  }
  // Keys are separated by spaces and keep their order, so "A1 A3" gives those two elements. An
  // unknown key is not dropped but yields a default-constructed element.
  QList<KvOrganizerElement> pick(const QString& names) {
    QList<KvOrganizerElement> list;
    for (const QString& name : names.split(QLatin1Char(' '), Qt::SkipEmptyParts))
      list << elements.value(name);
    return list;
  }
  FakeFinancesPane* pane() {
    // Null when the current content is not one of the fake panes.
    return dynamic_cast<FakeFinancesPane*>(finances()->currentContentCtrl());
  }

  std::shared_ptr<FakeFinancesPaneServices> panes;
  QMap<QString, KvOrganizerElement> elements;
  // Element "R" is made from this member's address, so the reader lives as long as the fixture.
  KvSmartCardReader reader;
  KvOpenDatabaseGuiCtrl* window = nullptr;
};

}  // namespace fintest
