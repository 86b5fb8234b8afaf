/*
 * Shows the category of a transaction or split and changes it through a menu borrowed from the
 * entry inspector. A click on the button builds the menu, the chosen item comes back to
 * changeCategoryForEntry, and setCategory hands the result to the manager as a transaction or
 * split change. The symbol and label exist while an entry is shown and are removed together
 * otherwise, but the button lasts as long as the cell.
 */
#include "KvTableEntryCategoryCell.h"

#include "BreloraStats.h"
#include "KvButton.h"
#include "KvCAccountsManager.h"
#include "KvCCategoryManager.h"
#include "KvCDCategory.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvCategorySymbolView.h"
#include "KvEntryPaneGuiCtrl.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"

namespace {

void countCategoryCellUse(const char* key) {
  BreloraStats::sharedStats().incrementCounterForStatsKey(QString::fromLatin1(key));
}

}  // namespace

KvTableEntryCategoryCell::KvTableEntryCategoryCell(const QRectF& frame, QWidget* parent)
    : KvTableBasisEntryCell(frame, parent) {
  button_ = new KvButton(QRectF(0, 0, 20, bounds().height()), this);
  button_->setButtonStyle(1);
  button_->setAutoresizingMask(kvp::ViewHeightSizable);
  button_->setActionForTarget(QStringLiteral("showCategoryMenu:"), this,
                              [this](const QVariant&) { openMenu(); });
  button_->show();
}

KvEntryInspectorGuiCtrl* KvTableEntryCategoryCell::inspectorGuiCtrl() const { return inspector_; }
void KvTableEntryCategoryCell::setInspectorGuiCtrl(KvEntryInspectorGuiCtrl* inspector) {
  inspector_ = inspector;
}

void KvTableEntryCategoryCell::updateDataFromEntry() {
  setShowSplitLine(false);
  KvCDBasisEntry* item = entry();
  if (!item) {
    // The symbol and the label may not exist yet, so each is tested. Deletion is left to the event
    // loop and both pointers are cleared below, so a later refresh starts afresh.
    for (QWidget* view : {static_cast<QWidget*>(catView_), static_cast<QWidget*>(nameLabel_)})
      if (view) {
        view->hide();
        view->deleteLater();
      }
    catView_ = nullptr;
    nameLabel_ = nullptr;
    return;
  }
  // Symbol and label are made and dropped as a pair, so testing one is enough.
  if (!catView_) {
    catView_ = new KvCategorySymbolView(QRectF(), this);
    catView_->show();
    nameLabel_ = new KvLabel(QRectF(), this);
    nameLabel_->show();
    // Widgets created later are stacked above the button, and without this the symbol would cover
    // it and receive its clicks.
    button_->raise();
    place();
  }
  // The symbol view is given the whole transaction or split, not just its category.
  if (auto* transaction = dynamic_cast<KvCDEntry*>(item))
    catView_->setTransaction(transaction);
  else if (auto* split = dynamic_cast<KvCDSplitEntry*>(item))
    catView_->setSplit(split);
  nameLabel_->setText(item->category() ? item->category()->name_for_gui() : QString());
}

void KvTableEntryCategoryCell::place() {
  const QRectF b = bounds();
  // The 16 by 16 symbol sits inside the 20 wide button strip, and the name starts where the strip
  // ends: a cell 120 wide leaves 100 for the label.
  if (catView_) catView_->setFrame(QRectF(b.x() + 2, b.y() + 1 + 2, 16, 16));
  if (nameLabel_) nameLabel_->setFrame(QRectF(b.x() + 20, b.y(), b.width() - 20, b.height()));
}

void KvTableEntryCategoryCell::resizeEvent(QResizeEvent* event) {
  KvTableBasisEntryCell::resizeEvent(event);
  place();
}

void KvTableEntryCategoryCell::updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries,
                                                    const QString& keyPath) {
  bool refresh = changesConcernEntry(entries, keyPath, QStringLiteral("category"));
  // A transaction with splits shows the categories of its splits.
  if (const KvCDEntry* transaction = this->transaction(); !refresh && transaction)
    for (const KvCDBasisEntry* object : entries)
      if (const auto* split = dynamic_cast<const KvCDSplitEntry*>(object);
          split && split->entry() == transaction)
        refresh = true;
  // One refresh is enough however many of the changed entries concern this cell.
  if (refresh) updateDataFromEntry();
  KvTableBasisEntryCell::updateEntriesKeyPath(entries, keyPath);
}

// The menu covers this one entry and has its current category selected if the menu holds it. The
// caller owns the result.
std::unique_ptr<KvMenu> KvTableEntryCategoryCell::categoryMenu() {
  if (!entry() || !inspector_) return nullptr;
  // The same handler serves all three actions of the menu, as changeCategoryForEntry tells the
  // choices apart by the item itself.
  const auto action = [this](KvMenuItem& item) { changeCategoryForEntry(item); };
  std::unique_ptr<KvMenu> menu =
      inspector_->categoryMenuForEntries({entry()}, action, action, action, false, true, this);
  if (!menu) return nullptr;
  if (KvCDCategory* current = entry()->category())
    if (KvMenuItem* item = menu->itemWithRepresentedObject(current)) menu->selectItem(item);
  return menu;
}

void KvTableEntryCategoryCell::openMenu() {
  std::unique_ptr<KvMenu> menu = categoryMenu();
  if (!menu) return;
  // The inspector is known to exist here, because categoryMenu returns null without one. This
  // function owns the menu, which therefore lives until exec has returned.
  inspector_->loadCategoryImages();
  menu->exec(button_->mapToGlobal(QPoint(0, 0)));
}

// A represented object takes precedence and is the category to set. Without one the tag decides:
// -10 removes the category and -20 creates a new one, while another tag changes nothing.
void KvTableEntryCategoryCell::changeCategoryForEntry(KvMenuItem& item) {
  if (!transactionsManager() || !entry()) return;
  if (item.representedObject()) {
    countCategoryCellUse("change_or_add_cat_to_entry_cell");
    setCategory(const_cast<KvCDCategory*>(
        static_cast<const KvCDCategory*>(item.representedObject().get())));
  } else if (item.tag() == -10) {
    countCategoryCellUse("remove_cat_from_entry_cell");
    setCategory(nullptr);
  } else if (item.tag() == -20) {
    countCategoryCellUse("create_cat_from_multi_column_cell");
    changeToNewCat();
  }
}

// A null category removes the present one. The manager is used without a check, so callers must
// have made sure of it.
void KvTableEntryCategoryCell::setCategory(KvCDCategory* category) {
  if (KvCDEntry* transaction = this->transaction())
    transactionsManager()->changeCategoryToRespectingRecurringRuleForTransaction(category,
                                                                                 transaction);
  else if (auto* split = dynamic_cast<KvCDSplitEntry*>(entry()))
    transactionsManager()->changeCategoryToRespectingRecurringRuleForSplit(category, split);
}

// Requires a transactions manager. The path to the category manager is checked before anything is
// created, so a missing link leaves the entry and the database as they were.
void KvTableEntryCategoryCell::changeToNewCat() {
  KvCAccountsManager* accounts = transactionsManager()->accountsManager();
  KvCOpenDatabaseManager* database = accounts ? accounts->openDatabaseManager() : nullptr;
  auto* categories =
      database ? dynamic_cast<KvCCategoryManager*>(database->categoryManager()) : nullptr;
  if (!categories) return;
  // The new category starts with an empty name and no parent. It is assigned to the entry first
  // and then shown in the interface.
  KvCDCategory* made = categories->addNewCategoryWithNameSuperCategory(QString(), nullptr);
  if (!made) return;
  setCategory(made);
  database->showCategoryInGui(made);
}
