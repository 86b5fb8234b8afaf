#pragma once

#include "KvView.h"

// A background view with its origin at the bottom left.
class KvOsxBackgroundView : public KvView {
 public:
  using KvView::KvView;
  bool isFlipped() const override { return false; }
};
