/*
 * Turns a transaction's flag value and new-import mark into a symbol and colour for the base icon
 * cell, and lets the user pick another flag from a menu. A click builds the menu and the chosen
 * tag goes to the transactions manager. The cell does not redraw on the choice itself: the symbol
 * follows when a change of the key path "flag" reaches updateEntriesKeyPath.
 */
#include "KvTableEntryFlagCell.h"

#include <QtCore/QPointer>

#include "BreloraStats.h"
#include "KvButton.h"
#include "KvCDEntry.h"
#include "KvCTransactionsManager.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvTransactionListGuiCtrl.h"

KvTableEntryFlagCell::KvTableEntryFlagCell(const QRectF& frame, QWidget* parent)
    : KvTableEntryIconCell(frame, parent) {}

KvColor KvTableEntryFlagCell::colorForFlagValue(qint64 value) {
  switch (value) {
    case 1:
      return KvColor::redColor();
    case 2:
      return KvColor(0, 0.5, 0, 1);
    case 3:
      return KvColor::blueColor();
    case 4:
      return KvColor::orangeColor();
    case 5:
      return KvColor(1, 0.84, 0, 1);
    case 6:
      return KvColor::purpleColor();
    case 7:
      return KvColor::cyanColor();
    case 8:
      return KvColor::magentaColor();
    case 9:
      return KvColor::grayColor();
    default:
      return KvColor(0.4588, 0.5333, 1.0, 1);
  }
}

void KvTableEntryFlagCell::updateDataFromEntry() {
  const KvCDEntry* entry = transaction();
  const qint64 colour = entry ? entry->flagColor() : 0;
  // The star wins over the flag but takes its colour: a new import with flag 3 shows a blue star.
  // Without the import mark, values outside 1 to 9 get a transparent flag, which drawSymbol turns
  // into an empty image, so the button stays there to be clicked.
  if (entry && entry->isNewImport())
    showSymbol(QStringLiteral("star.svg"), colorForFlagValue(colour));
  else if (entry && colour >= 1 && colour <= 9)
    showSymbol(QStringLiteral("flag_single.svg"), colorForFlagValue(colour));
  else if (entry)
    showSymbol(QStringLiteral("flag_single.svg"), KvColor(0, 0, 0, 0));  // a button, no flag
  else
    showSymbol(QString(), KvColor());
}

void KvTableEntryFlagCell::updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries,
                                                const QString& keyPath) {
  if (changesConcernEntry(entries, keyPath, QStringLiteral("flag"))) updateDataFromEntry();
  KvTableBasisEntryCell::updateEntriesKeyPath(entries, keyPath);
}

std::unique_ptr<KvMenu> KvTableEntryFlagCell::flagMenu() {
  const KvCDEntry* entry = transaction();
  if (!entry) return nullptr;
  std::unique_ptr<KvMenu> menu = KvTransactionListGuiCtrl::flagsMenuWithTargetAndAction(
      this, [this](int tag) { changeFlag(tag); });
  if (menu) menu->selectItemWithTag(entry->flagColor());
  return menu;
}

void KvTableEntryFlagCell::buttonAction() {
  std::unique_ptr<KvMenu> menu = flagMenu();
  if (!menu || !button()) return;
  // flagMenu returns null without a transaction, so a menu here means transaction() can be
  // followed.
  KvMenuItem* at = menu->itemWithTag(transaction()->flagColor());
  menu->exec(button()->mapToGlobal(QPoint(0, 0)), at);
}

void KvTableEntryFlagCell::changeFlag(qint64 tag) {
  // Looked up when the choice arrives, not kept from the building of the menu.
  KvCDEntry* entry = transaction();
  if (!entry || !transactionsManager()) return;
  BreloraStats::sharedStats().incrementCounterForStatsKey(
      tag == 0 ? QStringLiteral("flag_action_delete_cell")
               : QStringLiteral("flag_action_set_cell"));
  transactionsManager()->setFlagColorToForTransaction(tag, entry);
}
