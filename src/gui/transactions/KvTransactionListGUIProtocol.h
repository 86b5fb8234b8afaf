#pragma once

#include <QtCore/QList>

class KvCDAccount;
class KvCDBasisEntry;
class KvCDEntry;
class KvCDSplitEntry;
class KvTransactionListFunctionBar;
class QMouseEvent;
class QWidget;

#include <memory>

#include "KvMenu.h"

// The list view controller as the list model, the rows and the printer see it. Each call does
// nothing (or answers nothing) unless overridden. Main thread only.
class KvTransactionListGUIProtocol {
 public:
  virtual ~KvTransactionListGUIProtocol() = default;
  // The bar the model fills with its buttons; none: the model builds no bar.
  virtual KvTransactionListFunctionBar* functionBar() { return nullptr; }
  // The entries and splits of the current selection, in row order.
  virtual QList<KvCDBasisEntry*> selectedEntries() const { return {}; }
  // The objects a command applies to: the row under the event when it is not selected, else the
  // selection.
  virtual QList<KvCDBasisEntry*> selectedEntriesForEvent(QMouseEvent* /*event*/) {
    return selectedEntries();
  }
  // Every entry and split the list shows, in row order.
  virtual QList<KvCDBasisEntry*> allShownEntries() const { return {}; }
  virtual void entryAdded(KvCDEntry* /*entry*/) {}
  virtual void selectSplitInGui(KvCDSplitEntry* /*split*/) {}
  virtual void selectEntriesFromArray(const QList<KvCDBasisEntry*>& /*objects*/) {}
  // Re-read the model's header objects and redraw the list.
  virtual void updateTransactionListVisualization() {}
  // Listed entries have new dates, and the list is about to be rebuilt: the one the user works on
  // may have left the period shown.
  virtual void listedEntriesGotNewDates(const QList<KvCDBasisEntry*>& /*entries*/) {}
  // Amounts of shown entries changed where their rows stay (the list is not sorted by amount).
  virtual void shownAmountsChanged() {}
  virtual void splitAdded(KvCDSplitEntry* /*split*/) {}
  virtual void splitsAdded(const QList<KvCDSplitEntry*>& /*splits*/) {}
  // The online-banking menu of an account (the caller owns it); none without jobs.
  virtual std::unique_ptr<KvMenu> hbciMethodsMenuForAccount(KvCDAccount* /*account*/) {
    return nullptr;
  }
  virtual void displayHBCIMethodsMenuForAccount(QWidget* /*view*/, KvCDAccount* /*account*/) {}
  virtual void toggleReconcileAction() {}
  virtual void selectNearestEntryToToday() {}
  // The sort mode or direction changed: the table's column sort marks follow.
  virtual void updateTableViewSortDescriptors() {}
  virtual void functionBarUpdated() {}
  virtual void reloadTransactionTableViewColumns() {}
};
