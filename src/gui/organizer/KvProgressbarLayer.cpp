/*
 * Draws a progress bar from three layers: this one paints the bordered track, and two sublayers
 * made on demand paint the bar and the caption by calling back into drawBar and drawCaption.
 * setProgressValue adds or removes the bar; updateText does the same for the caption and composes
 * its string. layoutSublayersAnimated gives both their frames. Scale and theme changes reach only
 * the sublayers that exist, so a new one is given the current scale when it is made.
 */
#include "KvProgressbarLayer.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

#include "FontTable.h"
#include "NotificationCenter.h"
#include "Transaction.h"

namespace {

// The bar and the caption draw through their progress layer (which owns them and outlives them).
class ProgressPartLayer : public kvp::Layer {
 public:
  ProgressPartLayer(const KvProgressbarLayer* owner, bool caption)
      : owner_(owner), caption_(caption) {}
  void drawInContext(QPainter& painter) override {
    if (caption_)
      owner_->drawCaption(*this, painter);
    else
      owner_->drawBar(*this, painter);
    Layer::drawInContext(painter);
  }

 private:
  const KvProgressbarLayer* owner_;
  bool caption_;
};

}  // namespace

KvProgressbarLayer::KvProgressbarLayer() {
  setNeedsDisplayOnBoundsChange(true);
  reloadTheme();
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { reloadTheme(); }, &observerContext_);
}

KvProgressbarLayer::~KvProgressbarLayer() {
  // The parts hold a plain pointer to this layer, so they leave the layer tree before it goes.
  if (barLayer_) barLayer_->removeFromSuperlayer();
  if (textLayer_) textLayer_->removeFromSuperlayer();
}

void KvProgressbarLayer::setProgressValue(double value) {
  // An import that divides by a zero total hands over not-a-number: no progress yet.
  if (std::isnan(value)) value = 0;
  // Not-a-number has to be gone by now: it equals nothing, so it would pass this test on each call
  // and end up in the percentage.
  if (value == progressValue_) return;
  progressValue_ = value > 1 ? 1 : value;
  if (progressValue_ > 0) {
    if (!barLayer_) {
      barLayer_ = std::make_shared<ProgressPartLayer>(this, false);
      barLayer_->setContentsScale(contentsScale());
      barLayer_->setNeedsDisplayOnBoundsChange(true);
      addSublayer(barLayer_);
      if (textLayer_) addSublayer(textLayer_);  // keeps the caption above the bar
    }
    if (showPercent_) updateText();
    layoutSublayersAnimated(false);
    setNeedsLayout();
  } else {
    if (barLayer_) {
      barLayer_->removeFromSuperlayer();
      barLayer_.reset();
    }
    if (showPercent_) updateText();
  }
}

void KvProgressbarLayer::setShowText(bool show) {
  if (show == showText_) return;
  showText_ = show;
  updateText();
}

void KvProgressbarLayer::setShowPercent(bool show) {
  if (show == showPercent_) return;
  showPercent_ = show;
  updateText();
}

void KvProgressbarLayer::setText(const QString& text) {
  // QString treats null and empty as equal, but here they differ: with the percentage off, a null
  // text removes the caption layer while an empty one can keep it.
  if (text == text_ && text.isNull() == text_.isNull()) return;
  text_ = text;
  updateText();
}

// The caption layer is needed for a percentage or for a non-null text that is switched on. The
// text Import at 0.5 reads "Import 50.0%" with both on, "Import" without the percentage and
// "50.0%" without the text.
void KvProgressbarLayer::updateText() {
  if (!showPercent_ && (!showText_ || text_.isNull())) {
    if (textLayer_) {
      textLayer_->removeFromSuperlayer();
      textLayer_.reset();
    }
    displayText_ = QString();
    return;
  }
  if (!textLayer_) {
    textLayer_ = std::make_shared<ProgressPartLayer>(this, true);
    textLayer_->setContentsScale(contentsScale());
    textLayer_->setNeedsDisplayOnBoundsChange(true);
    addSublayer(textLayer_);
    layoutSublayersAnimated(false);
    setNeedsLayout();
  }
  QString percent;
  if (showPercent_) percent = QString::asprintf("%.1f%%", progressValue_ * 100);
  QString next;
  if (showText_ && !text_.isEmpty())
    next = percent.isNull() ? text_ : text_ + QLatin1Char(' ') + percent;
  else if (!percent.isNull())
    next = percent;
  if (next != displayText_ || displayText_.isNull() != next.isNull()) {
    displayText_ = next;
    textLayer_->setNeedsDisplay();
  }
}

void KvProgressbarLayer::setFrame(const QRectF& frame) {
  kvp::Layer::setFrame(frame);
  layoutSublayersAnimated(false);
}

void KvProgressbarLayer::setContentsScale(double scale) {
  KvLayer::setContentsScale(scale);
  if (barLayer_) barLayer_->setContentsScale(scale);
  if (textLayer_) textLayer_->setContentsScale(scale);
}

void KvProgressbarLayer::reloadTheme() {
  // The border colour is kept in a member and must be read again here; the bar and the caption
  // fetch theirs while drawing, so a redraw is enough for them.
  borderColor_ = KvColor::kavaroOrganizerSelectionColor().shadowWithLevel(0.6);
  updateText();
  if (barLayer_) barLayer_->setNeedsDisplay();
  if (textLayer_) textLayer_->setNeedsDisplay();
  setNeedsDisplay();
}

void KvProgressbarLayer::layoutSublayers() { layoutSublayersAnimated(true); }

void KvProgressbarLayer::layoutSublayersAnimated(bool animated) {
  // Also stays without animation when an enclosing transaction has switched actions off.
  const kvp::Transaction scope(!animated || kvp::Transaction::disableActions());
  const QRectF inner = bounds().adjusted(1, 1, -1, -1);
  if (barLayer_) {
    // A small progress still shows: in an inner area of 100 by 10, 0.02 would give a width of 2
    // and is raised to 4, while 0.5 gives 50. In an area only 3 high the minimum falls to 3.
    const double width = std::max(inner.width() * progressValue_, std::min(4.0, inner.height()));
    barLayer_->setFrame(QRectF(inner.x(), inner.y(), width, inner.height()));
  }
  if (textLayer_) textLayer_->setFrame(inner);
}

void KvProgressbarLayer::addRoundedRectWithCornerRadiusToPath(const QRectF& rect, double radius,
                                                              QPainterPath* path) {
  if (!path) return;
  // At most half of the shorter side, so that the corners do not overlap: a 4 by 3 bar gets 1.5
  // rather than 2. The lower limit of 0 catches areas that the insets have turned negative.
  const double r = std::max(0.0, std::min({radius, rect.height() / 2, rect.width() / 2}));
  path->addRoundedRect(rect, r, r);
}

void KvProgressbarLayer::drawInContext(QPainter& painter) {
  QPainterPath path;
  // Insetting by half of the pen's width of 1 keeps the whole border line within the bounds.
  addRoundedRectWithCornerRadiusToPath(bounds().adjusted(0.5, 0.5, -0.5, -0.5), 2, &path);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.fillPath(path, borderColor_.highlightWithLevel(0.15).systemColor());
  QPen pen(borderColor_.systemColor());
  pen.setWidthF(1);
  painter.strokePath(path, pen);
  painter.restore();
  KvLayer::drawInContext(painter);
}

void KvProgressbarLayer::drawBar(kvp::Layer& layer, QPainter& painter) const {
  QPainterPath path;
  addRoundedRectWithCornerRadiusToPath(layer.bounds(), 2, &path);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  // The clip rounds the filled rectangle; without the restore it would also cut what is drawn
  // afterwards.
  painter.setClipPath(path);
  painter.fillRect(layer.bounds(),
                   KvColor::kavaroOrganizerSelectionColor().highlightWithLevel(0.2).systemColor());
  painter.restore();
}

QFont KvProgressbarLayer::captionFont() const { return kvp::FontTable::systemFont(9); }

void KvProgressbarLayer::drawCaption(kvp::Layer& layer, QPainter& painter) const {
  if (displayText_.isNull()) return;
  const QFont font = captionFont();
  const QFontMetricsF metrics(font);
  const QRectF b = layer.bounds();
  const double textHeight = metrics.height();
  // The painter runs y-up: turn it so the text stands upright, centred vertically.
  painter.save();
  // Together with the flip this maps y to b.y() + b.bottom() - y, so the bounds fall on
  // themselves: with a height of 10 from 0, y 2 lands at 8.
  painter.translate(0, b.y() + b.bottom());
  painter.scale(1, -1);
  const QRectF rect(b.x(), b.y() + (b.height() - textHeight) / 2, b.width(), textHeight);
  // Shortened at the front, so the percentage at the end stays readable.
  const QString shown = metrics.elidedText(displayText_, Qt::ElideLeft, rect.width());
  painter.setFont(font);
  painter.setPen(KvColor::kavaroNormalTextColor().systemColor());
  painter.drawText(rect, Qt::AlignHCenter | Qt::AlignVCenter, shown);
  painter.restore();
}
