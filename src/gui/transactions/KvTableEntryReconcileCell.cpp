/*
 * Shows a transaction's reconcile state as a coloured symbol and changes the state through a menu.
 * The chosen tag goes to the transactions manager, and the symbol follows when the change comes
 * back under the key path "reconcile_state". From construction to destruction the cell also
 * listens for changes of the application's colours.
 */
#include "KvTableEntryReconcileCell.h"

#include "BreloraStats.h"
#include "KvButton.h"
#include "KvCDEntry.h"
#include "KvCTransactionsManager.h"
#include "KvEntryPaneGuiCtrl.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "NotificationCenter.h"

KvTableEntryReconcileCell::KvTableEntryReconcileCell(const QRectF& frame, QWidget* parent)
    : KvTableEntryIconCell(frame, parent) {
  // The base cell keeps the colour it was last given, so a plain redraw would show the old one;
  // updateDataFromEntry fetches the colours anew.
  colorsObserver_ = kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::colorsChangedNotification(), nullptr, [this](const auto&) { updateDataFromEntry(); },
      this);
}

KvTableEntryReconcileCell::~KvTableEntryReconcileCell() {
  // The callback captures this cell, so it must not stay registered beyond it.
  kvp::NotificationCenter::defaultCenter().removeObserver(colorsObserver_);
}

void KvTableEntryReconcileCell::updateDataFromEntry() {
  const KvCDEntry* entry = transaction();
  if (!entry) {
    showSymbol(QString(), KvColor());
    return;
  }
  // Reconciled is the starting value: state 2, and any other than 0 and 1, keeps it.
  KvColor colour = KvColor::kavaroPositiveColor();
  QString name = QStringLiteral("reconcile_reconciled.svg");
  if (entry->reconcile_state() == 0) {
    colour = KvColor::kavaroNegativeColor();
    name = QStringLiteral("reconcile_open.svg");
  } else if (entry->reconcile_state() == 1) {
    colour = KvColor::kavaroWarningColor();
    name = QStringLiteral("reconcile_pending.svg");
  }
  // The border is derived from the fill colour, so it changes with the state and with the colour
  // scheme.
  showSymbol(name, colour, colour.shadow2WithLevel(0.2));
}

void KvTableEntryReconcileCell::updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries,
                                                     const QString& keyPath) {
  if (changesConcernEntry(entries, keyPath, QStringLiteral("reconcile_state")))
    updateDataFromEntry();
  KvTableBasisEntryCell::updateEntriesKeyPath(entries, keyPath);
}

std::unique_ptr<KvMenu> KvTableEntryReconcileCell::reconcileMenu() {
  const KvCDEntry* entry = transaction();
  if (!entry) return nullptr;
  std::unique_ptr<KvMenu> menu =
      KvEntryInspectorGuiCtrl::createReconcileMenuWithDifferentValuesTargetAction(
          false, this, [this](KvMenuItem& item) { changeReconileState(item.tag()); });
  if (menu) menu->selectItemWithTag(entry->reconcile_state());
  return menu;
}

void KvTableEntryReconcileCell::buttonAction() {
  std::unique_ptr<KvMenu> menu = reconcileMenu();
  // A menu exists only with a transaction, so transaction() is followed below without a check.
  if (!menu || !button()) return;
  menu->exec(button()->mapToGlobal(QPoint(0, 0)),
             menu->itemWithTag(transaction()->reconcile_state()));
}

void KvTableEntryReconcileCell::changeReconileState(qint64 tag) {
  KvCDEntry* entry = transaction();
  if (!entry || !transactionsManager()) return;
  // Checked before the counter and the manager: a tag of 3 or -1 is neither counted nor stored.
  if (tag < 0 || tag > 2) {
    updateDataFromEntry();
    return;
  }
  BreloraStats::sharedStats().incrementCounterForStatsKey(
      QStringLiteral("reconcile_state_change_cell"));
  transactionsManager()->changeReconcileStateToForTransaction(tag, entry);
}
