#pragma once

#include "KvPrintableView.h"

// A printable view with its origin at the top left.
class KvPrintableViewFlipped : public KvPrintableView {
 public:
  using KvPrintableView::KvPrintableView;
  bool isFlipped() const override { return true; }
};
