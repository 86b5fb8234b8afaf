#pragma once

#include "KvView.h"

// A view filled with the theme's inspector background; follows theme changes.
class KvInspectorBackgroundView : public KvView {
 public:
  explicit KvInspectorBackgroundView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  void colorThemeDidChange();
};
