#include "KvTransactionListRowView.h"

#include "KvAutocompletionViewTableCell.h"

KvTransactionListRowView::KvTransactionListRowView(QWidget* parent) : KvTableRowView(parent) {}

void KvTransactionListRowView::setSelected(bool selected) {
  KvTableRowView::setSelected(selected);
  for (QObject* child : children()) {
    if (auto* cell = dynamic_cast<KvAutocompletionViewTableCell*>(child))
      cell->setBackgroundStyle(selected ? 1 : 0);
  }
}
