/*
 * Shows a hint text in a rounded box beneath an arrow near the right edge. The constructor nests
 * the label in the box, and layoutSubviews then derives the frames in turn: the box from the
 * arrow's height, the label from the box's bounds.
 */
#include "KvContactEditHintView.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "FontTable.h"
#include "KvColor.h"
#include "KvImage.h"
#include "Localization.h"

namespace {

// The arrow, drawn turned by 180 degrees.
class KvContactEditHintArrowView : public KvView {
 public:
  explicit KvContactEditHintArrowView(const QRectF& frame)
      : KvView(frame), arrow_(KvImage::imageNamed(QStringLiteral("hint_arrow"))) {}
  void setFrame(const QRectF& frame) override {
    KvView::setFrame(frame);
    // The image is stretched to the bounds, so a new frame needs a repaint.
    update();
  }

 protected:
  void drawRect(QPainter& painter, const QRectF& /*dirty*/) override {
    if (arrow_.isNull()) return;
    painter.save();
    // Mirroring both axes about the origin throws the image outside the view; the shift brings it
    // back. At 20 by 40, the corner (0, 0) lands on (20, 40).
    painter.translate(bounds().width(), bounds().height());
    painter.scale(-1, -1);
    painter.drawImage(bounds(), arrow_);
    painter.restore();
  }

 private:
  QImage arrow_;
};

// The rounded box behind the text.
class KvContactEditHintBGView : public KvView {
 public:
  using KvView::KvView;

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override {
    KvView::drawRect(painter, dirty);
    const KvColor fill = KvColor::kavaroContactHintBackgroundColor();
    QPainterPath path;
    // The half-pixel inset keeps the 1 wide outline, which is centred on the path, inside the
    // bounds and on whole pixels.
    path.addRoundedRect(bounds().adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(path, fill.systemColor());
    painter.setPen(QPen(fill.shadowWithLevel(0.3).systemColor(), 1));
    painter.drawPath(path);
  }
};

}  // namespace

KvContactEditHintView::KvContactEditHintView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  auto* arrow = new KvContactEditHintArrowView(QRectF(0, 0, 32, 63));
  addSubview(arrow);
  arrowImageView_ = arrow;
  auto* box = new KvContactEditHintBGView(QRectF(0, 64, 150, 160));
  addSubview(box);
  labelBGView_ = box;
  auto* label = new KvLabel(QRectF(0, 0, 150, 160));
  label->setFont(kvp::FontTable::boldSystemFont(12));
  label->setLineBreakMode(0);
  label->setText(kvp::tr("_CONTACT_HINT"));
  box->addSubview(label);
  hintLabel_ = label;
  // Replaces the provisional frames above; setFrame would do so only on a later change of size.
  layoutSubviews();
}

void KvContactEditHintView::setFrame(const QRectF& frame) {
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized) layoutSubviews();
}

void KvContactEditHintView::layoutSubviews() {
  if (!arrowImageView_) return;
  const QRectF b = bounds();
  arrowImageView_->setFrame(QRectF(b.x() + b.width() - 32, b.y(), 20, 40));
  const double a = arrowImageView_->frame().height();
  // The box fills what the arrow and a gap of 3 leave: in a 200 high view it starts at 43 and is
  // 157 high.
  labelBGView_->setFrame(QRectF(b.x(), b.y() + a + 3, b.width(), b.height() - a - 3));
  hintLabel_->setFrame(labelBGView_->bounds().adjusted(5, 5, -5, -5));
}
