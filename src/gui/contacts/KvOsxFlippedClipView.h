#pragma once

#include <optional>

#include "KvColor.h"
#include "View.h"

#include <QtWidgets/QWidget>

// The clip view (viewport) of the property lists' scrolling area: it counts y downwards, so a
// document shorter than the visible area sits at its top, and it fills what the document leaves
// free with its background colour. Main thread only.
class KvOsxFlippedClipView : public kvp::View<QWidget> {
 public:
  explicit KvOsxFlippedClipView(QWidget* parent = nullptr);

  bool isFlipped() const override { return true; }
  const std::optional<KvColor>& backgroundColor() const { return backgroundColor_; }
  // None draws nothing; redraws.
  void setBackgroundColor(const std::optional<KvColor>& color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<KvColor> backgroundColor_;
};
