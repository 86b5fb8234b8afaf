#pragma once

#include <optional>

#include "KvButton.h"
#include "KvColor.h"

// The small framed button with the number of an entry's splits and an arrow that points down
// while the splits are expanded. Its clicks reach the targets set with setActionForTarget.
// Follows theme changes. Main thread only.
class KvSplitEntryButton : public KvButton {
 public:
  explicit KvSplitEntryButton(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

  unsigned countOfSplits() const { return countOfSplits_; }
  void setCountOfSplits(unsigned count);
  bool opened() const { return opened_; }
  void setOpened(bool opened);
  const KvColor& color() const { return color_; }
  // None restores kavaroSimpleCheckBoxColor.
  void setColor(const std::optional<KvColor>& color);
  void colorThemeDidChange() override;
  // Where the last drawing put the number (for tests of the truncation).
  const QRectF& lastNumberRect() const { return numberRect_; }
  const QString& lastNumberText() const { return numberText_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  unsigned countOfSplits_ = 0;
  bool opened_ = false;
  KvColor color_;
  QRectF numberRect_;
  QString numberText_;
};
