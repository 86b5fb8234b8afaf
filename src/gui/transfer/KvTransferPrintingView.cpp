/*
 * Shows a heading and three alignment buttons on a rounded panel, and passes a click on as a paper
 * position. The buttons share one handler, which takes the position from the clicked button's tag.
 * Layout runs after the controls are made and again whenever a frame setter changes the size.
 */
#include "KvTransferPrintingView.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

#include "FontTable.h"
#include "KvAccessorizingAdditionalCtrl.h"
#include "KvButton.h"
#include "KvColor.h"
#include "KvLabel.h"
#include "KvTransferPrintingTemplateProtocol.h"
#include "Localization.h"

namespace {

QString text(const char* key) {
  return kvp::Localization::localizedStringOrEmpty(QString::fromUtf8(key),
                                                   QStringLiteral("KvCoreLocalizable"));
}

}  // namespace

KvTransferPrintingView::KvTransferPrintingView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  loadGuiElements();
  layoutSubviews();
}

KvTransferPrintingView::~KvTransferPrintingView() = default;

void KvTransferPrintingView::loadGuiElements() {
  // On the first call the pointers are null and delete does nothing; on a later one the old
  // controls must go, or they would remain beneath the new ones.
  for (QWidget* old :
       {static_cast<QWidget*>(pageOrientationLabel_), static_cast<QWidget*>(leftAlignmentButton_),
        static_cast<QWidget*>(centerAlignmentButton_),
        static_cast<QWidget*>(rightAlignmentButton_)})
    delete old;  // children of this view made by an earlier call
  pageOrientationLabel_ = new KvLabel(QRectF(), this);  // owned by the view tree
  pageOrientationLabel_->setFlipped(true);
  // The theme's text colour: black would vanish on the dark theme's panel.
  pageOrientationLabel_->setTextColor(KvColor::kavaroMainFontColor());
  pageOrientationLabel_->setText(QStringLiteral("%1:").arg(text("_TEMPLATE_PAPER_ALIGNMENT")));
  // The tag is the very value sent to the delegate, so changing one changes the alignment the
  // button stands for.
  const auto makeButton = [this](const char* key, qint64 tag) {
    auto* button = new KvButton(QRectF(), this);
    button->setControlType(0);
    button->setText(text(key));
    button->setTag(tag);
    button->setActionForTarget(
        QStringLiteral("alignmentButtonWasClicked:"), this,
        [this, button](const QVariant&) { alignmentButtonWasClicked(button); });
    return button;
  };
  leftAlignmentButton_ = makeButton("_TEMPLATE_PAPER_ALIGNMENT_LEFT", -1);
  centerAlignmentButton_ = makeButton("_TEMPLATE_PAPER_ALIGNMENT_CENTER", 0);
  rightAlignmentButton_ = makeButton("_TEMPLATE_PAPER_ALIGNMENT_RIGHT", 1);
}

void KvTransferPrintingView::layoutSubviews() {
  if (!leftAlignmentButton_) return;
  const double width = bounds().width();
  pageOrientationLabel_->setFrame(QRectF(0, 0, 150, 20));
  // The widest label sets the width of all three buttons, so a longer translation narrows the
  // gaps.
  const double m =
      std::max({leftAlignmentButton_->neededWidth(), centerAlignmentButton_->neededWidth(),
                rightAlignmentButton_->neededWidth()});
  // Rounding down leaves the remainder at the right. With width 300 and m 82, the spare 54 gives
  // 13.5 and so a gap of 13: the buttons start at 13, 108 and 203, and 15 points stay free after
  // the last.
  const double gap = std::floor(float((width - 3 * m) * 0.25f));
  leftAlignmentButton_->setFrame(QRectF(gap, 40, m, 20));
  centerAlignmentButton_->setFrame(QRectF(2 * gap + m, 40, m, 20));
  rightAlignmentButton_->setFrame(QRectF(3 * gap + 2 * m, 40, m, 20));
}

// The old size is read before the base class replaces it. A mere move skips the layout, since the
// children's frames are relative to this view.
void KvTransferPrintingView::setFrame(const QRectF& frame) {
  const QSizeF old = this->frame().size();
  KvView::setFrame(frame);
  if (old != frame.size()) layoutSubviews();
}

void KvTransferPrintingView::setFrameSize(const QSizeF& size) {
  const QSizeF old = frame().size();
  KvView::setFrameSize(size);
  if (old != size) layoutSubviews();
}

// The delegate hears of the position before the preview is asked to update, so that a redraw can
// already use it. Either receiver may be absent.
void KvTransferPrintingView::alignmentButtonWasClicked(KvButton* button) {
  if (!button) return;
  if (delegate_) delegate_->transferTemplatePaperAlignment(int(button->tag()));
  if (accessorizingCtrl_) accessorizingCtrl_->needsPreviewUpdate();
}

void KvTransferPrintingView::drawRect(QPainter& painter, const QRectF& /*dirty*/) {
  const QRectF b = bounds();
  // The panel starts 20 points down, leaving the heading's row outside: in a view 80 high it
  // covers y 20 to 80, with the buttons at 40 to 60.
  const QRectF area(b.x(), b.y() + 20, b.width(), b.height() - 20);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath fill;
  fill.addRoundedRect(area, 10, 10);
  painter.fillPath(fill, QColor::fromRgbF(0.8, 0.8, 0.8, 0.5));
  QPainterPath stroke;
  // A pen 1 wide reaches half a point to both sides of its path, so the inset of 0.5 keeps the
  // whole outline within the filled area.
  stroke.addRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  painter.setPen(QPen(QColor::fromRgbF(0.75, 0.75, 0.75, 1), 1));
  painter.drawPath(stroke);
  painter.restore();
}
