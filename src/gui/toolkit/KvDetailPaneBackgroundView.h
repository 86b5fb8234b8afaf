#pragma once

#include "KvView.h"

// A view filled with the theme's inspector background (the detail pane beside lists); follows
// theme changes.
class KvDetailPaneBackgroundView : public KvView {
 public:
  explicit KvDetailPaneBackgroundView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  void colorThemeDidChange();
};

// The name the detail panes of later windows know it by.
using KvInspectorBackgroundView = KvDetailPaneBackgroundView;
