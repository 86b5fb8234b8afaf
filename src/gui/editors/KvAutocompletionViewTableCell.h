#pragma once

#include <QtCore/QPointer>
#include <QtGui/QColor>

#include <optional>

#include "KvView.h"

class KvImageView;
class KvLabel;

// The standard two-line row of a completion list: an optional square icon at the left, the text
// and, under it, a smaller detail text, and a divider at the bottom unless it is the last row.
// While selected the texts and an SVG icon take the selected font colour; the icon gets its own
// colours back when deselected. Main thread only.
class KvAutocompletionViewTableCell : public KvView {
 public:
  explicit KvAutocompletionViewTableCell(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvAutocompletionViewTableCell() override;

  KvLabel* textLabel() const { return textLabel_; }
  KvLabel* detailTextLabel() const { return detailTextLabel_; }
  KvImageView* imageView() const { return imageView_; }
  bool isLastRow() const { return isLastRow_; }
  // The last row has no divider.
  void setIsLastRow(bool last);
  bool isSelected() const { return isSelected_; }
  void setIsSelected(bool selected);
  // 1 (dark) selects the cell, any other value deselects it.
  void setBackgroundStyle(int style) { setIsSelected(style == 1); }
  bool hasDivider() const { return divider_ != nullptr; }

  void layoutSubviews() override;
  void setFrameSize(const QSizeF& size) override;

 private:
  // Children: they live as long as the cell.
  KvLabel* textLabel_ = nullptr;
  KvLabel* detailTextLabel_ = nullptr;
  KvImageView* imageView_ = nullptr;
  QPointer<KvView> divider_;
  std::optional<QColor> rememberedMain_;
  std::optional<QColor> rememberedBorder_;
  bool isLastRow_ = false;
  bool isSelected_ = false;
};
