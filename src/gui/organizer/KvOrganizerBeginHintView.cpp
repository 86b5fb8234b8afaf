/*
 * Keeps a word-wrapped label standing on an arrow image at the bottom of the view. New text and a
 * changed size both lead to layoutSubviews, which measures the text to find the label's height.
 * setText switches visibility before it lays out, because the layout skips a hidden label.
 */
#include "KvOrganizerBeginHintView.h"

#include <QtGui/QFontMetricsF>

#include <algorithm>

#include "FontTable.h"
#include "KvImage.h"
#include "KvImageView.h"
#include "KvLabel.h"

KvOrganizerBeginHintView::KvOrganizerBeginHintView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent),
      imageView_(new KvImageView(QRectF(0, 0, 32, 63), this)),
      textLabel_(new KvLabel(
          QRectF(0, 63, frame.width(), frame.height() - 63).adjusted(2, 2, -2, -2), this)) {
  imageView_->setImage(KvImage::imageNamed(QStringLiteral("hint_arrow")));
  textLabel_->setFont(kvp::FontTable::fontWithNameOrSystem(QStringLiteral("Helvetica-Bold"), 14));
  textLabel_->setLineBreakMode(0);
  layoutSubviews();
}

KvOrganizerBeginHintView::~KvOrganizerBeginHintView() = default;

void KvOrganizerBeginHintView::setFrame(const QRectF& frame) {
  const QSizeF old = this->frame().size();
  KvView::setFrame(frame);
  // The subviews are placed relative to the bounds, so a mere move needs no new layout.
  if (frame.size() != old) layoutSubviews();
}

QString KvOrganizerBeginHintView::text() const {
  return textLabel_ ? textLabel_->text() : QString();
}

void KvOrganizerBeginHintView::setText(const QString& text) {
  const bool shown = !text.isEmpty();
  imageView_->setVisible(shown);
  textLabel_->setVisible(shown);
  textLabel_->setText(shown ? text : QString());
  layoutSubviews();
}

void KvOrganizerBeginHintView::layoutSubviews() {
  const QRectF b = bounds();
  imageView_->setFrame(QRectF(b.x(), b.bottom() - 63, 32, 63));
  if (!textLabel_ || textLabel_->isHidden()) return;
  const double width = b.width() - 4;
  const double maxHeight = b.height() - 4 - 63;
  const QFontMetricsF metrics(textLabel_->font());
  // The height of 1e6 is practically unlimited, so only the width makes the text wrap.
  const QRectF needed = metrics.boundingRect(QRectF(0, 0, std::max(0.0, width), 1e6),
                                             Qt::TextWordWrap, textLabel_->text());
  // Rounded up so the last line is not cut, then limited to the room above the arrow. In bounds
  // 200 high that room is 133; a text of 33.2 gets 34 and starts at 200 - 63 - 2 - 34 = 101.
  const double height = std::max(0.0, std::min(maxHeight, std::ceil(needed.height())));
  textLabel_->setFrame(QRectF(b.x() + 2, b.bottom() - 63 - 2 - height, width, height));
}
