#pragma once

#include "KvTableRowView.h"

// The row view of the transaction lists, as far as the completion lists use it: a background
// colour, the selection, and the dark background style it gives the cells it holds while
// selected.
class KvTransactionListRowView : public KvTableRowView {
 public:
  explicit KvTransactionListRowView(QWidget* parent = nullptr);

  void setKvBackgroundColor(const KvColor& color) { setBackgroundColor(color); }
  void setSelected(bool selected) override;
};
