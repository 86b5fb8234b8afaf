#pragma once

#include <QtCore/QPointer>

#include "KvLabel.h"
#include "KvView.h"

// A hint of the contact edit pane shaped as a speech bubble: an arrow at the top right and
// below it a rounded box with a bold hint text. Flipped; main thread only.
class KvContactEditHintView : public KvView {
 public:
  explicit KvContactEditHintView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

  void layoutSubviews() override;
  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override { setFrame(QRectF(frame().topLeft(), size)); }

  KvView* arrowImageView() const { return arrowImageView_; }
  KvView* labelBGView() const { return labelBGView_; }
  KvLabel* hintLabel() const { return hintLabel_; }

 private:
  QPointer<KvView> arrowImageView_, labelBGView_;
  QPointer<KvLabel> hintLabel_;
};
