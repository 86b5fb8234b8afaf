#pragma once

#include "KvFunctionBar.h"

// The function bar under the transaction list: the toolkit's bar with the inspector border line
// at its right edge. Main thread only.
class KvTransactionListFunctionBar : public KvFunctionBar {
 public:
  using KvFunctionBar::KvFunctionBar;

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;
};
