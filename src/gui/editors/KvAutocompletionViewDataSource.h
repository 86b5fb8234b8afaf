#pragma once

#include <QtCore/QVariant>

class KvAutocompletionView;
class QWidget;

// Tells a completion list how to show its entries. Entries are any values (texts, records,
// managed objects); the data source knows how to show each.
class KvAutocompletionViewDataSource {
 public:
  virtual ~KvAutocompletionViewDataSource() = default;
  // The row's view for an entry (reuse list.tableView()->osxTableView()->makeViewWithIdentifier),
  // or null for the list's standard row. The table owns what it gets.
  virtual QWidget* autocompletionViewWantsViewForObject(KvAutocompletionView& list,
                                                        const QVariant& object) = 0;
  virtual double rowHeightForObject(const QVariant& object) = 0;
};
