#pragma once

#include <QtCore/QList>

class KvCDSplitEntry;

// The list view controller as the list model sees it. Each call does nothing unless overridden.
// Main thread only.
class KvTransactionListGUIProtocol {
 public:
  virtual ~KvTransactionListGUIProtocol() = default;
  // Re-read the model's header objects and redraw the list.
  virtual void updateTransactionListVisualization() {}
  virtual void splitAdded(KvCDSplitEntry* /*split*/) {}
  virtual void splitsAdded(const QList<KvCDSplitEntry*>& /*splits*/) {}
  virtual void selectNearestEntryToToday() {}
  // The sort mode or direction changed: the table's column sort marks follow.
  virtual void updateTableViewSortDescriptors() {}
};
