/*
 * Fits, draws and scrolls one text. Fitting goes through neededSizeForStringWithFontSize, which
 * also stores the font it settles on, so asking for a size or a computed duration can change the
 * font. A scroll starts in setIsTicker and runs as a position animation added by addPass;
 * advanceToTime adds the next pass once the end is reached, and
 * restartAnimationFromCurrentPosition replaces a running one after a resize. They share
 * startingTime_ and passDuration_, while the layer's own frame waits at the end point of the pass.
 */
#include "KvInfoContextTextLayer.h"

#include <QtCore/QDateTime>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

#include "BasicAnimation.h"
#include "FontTable.h"
#include "KvInfoContextMessageLayer.h"
#include "Transaction.h"
#include "UprightDrawing.h"

namespace {

const QString kPosition = QStringLiteral("position");
// Stands for unlimited room when a text is measured.
constexpr double kHuge = 1e7;

KvColor themeFontColor() {
  return KvColor::colorWithName(QStringLiteral("kavaroInfoViewFontColor"));
}

}  // namespace

KvInfoContextTextLayer::KvInfoContextTextLayer(const QString& string)
    : string_(string), fontName_(QStringLiteral("Helvetica")), foregroundColor_(themeFontColor()) {
  setAnchorPoint(QPointF(0, 0.5));
  setNeedsDisplayOnBoundsChange(true);
  setCachesContents(true);
  editTickerString();
}

double KvInfoContextTextLayer::now() const {
  // Without a clock of its own the layer uses wall time in seconds. Times given to advanceToTime
  // must come from the same source, as they are compared with begin times taken here.
  return clock_ ? clock_() : double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

void KvInfoContextTextLayer::setString(const QString& string) {
  string_ = string;
  editTickerString();
  setNeedsDisplay();
}

void KvInfoContextTextLayer::editTickerString() {
  if (!isTicker_) return;
  QString edited;
  edited.reserve(string_.size());
  for (const QChar c : std::as_const(string_)) {
    const bool lineBreak = c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x0B) ||
                           c == QChar(0x0C) || c == QChar(0x85) || c == QChar(0x2028) ||
                           c == QChar(0x2029);
    // Replaces character by character, so the length stays the same and a CR LF pair gives two
    // blanks. The result overwrites string_, so leaving ticker mode does not bring the breaks
    // back.
    edited.append(lineBreak ? QLatin1Char(' ') : c);
  }
  string_ = edited;
}

QFont KvInfoContextTextLayer::font() const {
  return kvp::FontTable::fontWithNameOrSystem(fontName_, fontSize_);
}

void KvInfoContextTextLayer::setFont(const std::optional<QFont>& font) {
  if (font) {
    fontName_ = kvp::FontTable::fontName(*font);
    // Qt reports a point size of -1 for a font sized in pixels; such a font gets 13.
    fontSize_ = font->pointSizeF() > 0 ? font->pointSizeF() : 13;
  } else {
    fontName_ = QStringLiteral("Helvetica");
    fontSize_ = 13;
  }
  setNeedsDisplay();
}

void KvInfoContextTextLayer::setForegroundColor(const std::optional<KvColor>& color) {
  foregroundColor_ = color.value_or(themeFontColor());
  setNeedsDisplay();
}

void KvInfoContextTextLayer::setDisplayDuration(double seconds) {
  displayDuration_ = seconds == 0 ? 5 : seconds;
  shouldCalculateDuration_ = false;
}

void KvInfoContextTextLayer::setShouldCalculateDuration(bool on) {
  shouldCalculateDuration_ = on;
  if (!on) displayDuration_ = 5;
}

// ---- Fitting and drawing --------------------------------------------------------------------

QSizeF KvInfoContextTextLayer::measure(const QString& string, const QFont& font) const {
  const QFontMetricsF metrics(font);
  if (isTicker_)
    return metrics.boundingRect(QRectF(0, 0, kHuge, kHuge), Qt::AlignLeft, string).size();
  // The 8 points are the side margins of 4 each that centeredRectWithSizeInWidthInHeight leaves,
  // so wrapping is measured at the width used for drawing. Bounds narrower than 8 count as 0.
  const double width = std::max(0.0, bounds().width() - 8);
  return metrics.boundingRect(QRectF(0, 0, width, kHuge), Qt::AlignLeft | Qt::TextWordWrap, string)
      .size();
}

// Tries sizes one point apart against the height of the bounds and stores the name and size it
// ends with in fontName_ and fontSize_. If 13 and 12 are too tall and 11 fits, it stops at 11 and
// returns the size measured there.
QSizeF KvInfoContextTextLayer::neededSizeForStringWithFontSize(const QString& string, double size) {
  const QString name =
      fontName_.isEmpty() ? kvp::FontTable::fontName(kvp::FontTable::systemFont(13)) : fontName_;
  const double available = bounds().height();
  double p = size;
  for (;;) {
    const QSizeF needed = measure(string, kvp::FontTable::fontWithNameOrSystem(name, p));
    // The two flags keep the search going one way. Without them a text too tall at 12 and with
    // room to spare at 11 would switch between the two forever.
    if (needed.height() > available && !fontSizeIncreased_) {
      // The lower limit: the size returned here can still be taller than the bounds.
      if (p <= 6) {
        if (fontSize_ != p) fontSize_ = 6;
        fontName_ = name;
        return needed;
      }
      fontSizeDecreased_ = true;
      p -= 1;
      continue;
    }
    if (needed.height() < available && !fontSizeDecreased_) {
      // The upper limit: a text with room to spare at 13 stays at 13, so only a search begun below
      // 13 grows.
      if (p >= 13) {
        if (fontSize_ != p) fontSize_ = 13;
        fontName_ = name;
        return needed;
      }
      fontSizeIncreased_ = true;
      p += 1;
      continue;
    }
    fontName_ = name;
    fontSize_ = p;
    return needed;
  }
}

QRectF KvInfoContextTextLayer::centeredRectWithSizeInWidthInHeight(const QSizeF& size, bool inWidth,
                                                                   bool inHeight) const {
  const QRectF b(QPointF(0, 0), bounds().size());
  QRectF rect = b;
  if (!isTicker_) {
    // Wrapped text keeps 4 points free on each side, and its rectangle shrinks to the text height
    // so that it can be centred. A ticker line keeps the full bounds size and is only moved.
    rect = b.adjusted(4, 0, -4, 0);
    if (std::ceil(size.height()) < rect.height()) rect.setHeight(std::ceil(size.height()));
  }
  if (inWidth) rect.moveLeft(std::floor(b.x() + b.width() / 2 - size.width() / 2));
  if (inHeight) rect.moveTop(std::floor(b.y() + b.height() / 2 - size.height() / 2));
  return rect;
}

void KvInfoContextTextLayer::drawInContext(QPainter& painter) {
  kvp::Layer::drawInContext(painter);
  ++drawCount_;
  // Must run before font() below, because it stores the fitted size that font() reads.
  const QSizeF needed = neededSizeForStringWithFontSize(string_, 13);
  const QSizeF size(std::ceil(needed.width()), std::ceil(needed.height()));
  // Counted from the top, moved up by 1 point; the painter counts y upwards.
  const QRectF r = centeredRectWithSizeInWidthInHeight(size, false, true).translated(0, -1);
  const QRectF b = bounds();
  // Turns the distance from the top into a y counted from the bottom. With bounds 40 high and
  // wrapped text 15 high, the centred top is 12, or 11 after the shift, so the rectangle starts at
  // 40 - 11 - 15 = 14.
  const QRectF inPainter(b.x() + r.x(), b.y() + b.height() - r.y() - r.height(), r.width(),
                         r.height());
  const int flags =
      Qt::AlignTop | Qt::TextWordWrap | (isTicker_ ? Qt::AlignLeft : Qt::AlignHCenter);
  QFont drawn = font();
  drawn.setStyleStrategy(QFont::NoSubpixelAntialias);
  kvp::UprightDrawing::drawText(painter, inPainter, flags, string_, drawn,
                                foregroundColor_.systemColor());
}

// ---- Scrolling ------------------------------------------------------------------------------

double KvInfoContextTextLayer::superlayerWidth() const {
  return superlayer() ? superlayer()->bounds().width() : 0;
}

double KvInfoContextTextLayer::durationForMessage(const QString& string) {
  if (string.isEmpty()) return 5;
  const double w = std::ceil(neededSizeForStringWithFontSize(string, 13).width());
  if (w <= 0) return 5;
  // Equals the wider of text and superlayer divided by 100: a text of 250 in a superlayer of 400
  // takes 2.5 * 1.6 = 4 seconds, one of 800 takes 8. The early returns keep w from being 0 in the
  // division.
  return w / 100 * std::max(1.0, superlayerWidth() / w);
}

QPointF KvInfoContextTextLayer::startPointFromPoint(const QPointF& point) const {
  return QPointF(superlayerWidth(), point.y());
}

QPointF KvInfoContextTextLayer::endPointFromPoint(const QPointF& point) {
  // The anchor is at the left edge, so a position of minus the text width puts the right end of
  // the text exactly at the superlayer's left edge.
  return QPointF(-neededSizeForStringWithFontSize(string_, 13).width(), point.y());
}

void KvInfoContextTextLayer::addPass(double fromX, double toX, double duration, double begin) {
  // The scroll runs along the vertical middle of the superlayer; a layer without one keeps its own
  // height.
  const double middle = superlayer() ? superlayer()->bounds().center().y() : position().y();
  auto pass = std::make_unique<kvp::BasicAnimation>(kPosition, std::max(0.0, duration));
  pass->fromValue = QPointF(fromX, middle);
  pass->toValue = QPointF(toX, middle);
  pass->beginTime = begin;
  addAnimation(std::move(pass), kPosition);
  // 0 means that no pass is on record. A restart in mid-pass finds another value here, so the
  // record of the full pass is left alone.
  if (startingTime_ == 0) {
    // The pass begins: its start is what later resizes count from.
    startingTime_ = begin;
    passDuration_ = std::max(0.0, duration);
    if (messageDelegate_) messageDelegate_->setIsAnimating(true);
  }
}

void KvInfoContextTextLayer::startTickerAnimation() {
  const QPointF start = startPointFromPoint(frame().topLeft());
  const QPointF end = endPointFromPoint(start);
  const double duration = shouldCalculateDuration_ ? durationForMessage(string_) : displayDuration_;
  addPass(start.x(), end.x(), duration, now());
  // The model stays beyond the left edge: the text is out of sight once the scroll is removed.
  const kvp::Transaction noActions(true);
  setFrame(QRectF(QPointF(end.x(), frame().y()), frame().size()));
}

void KvInfoContextTextLayer::stopTickerAnimation() { removeAnimation(kPosition); }

void KvInfoContextTextLayer::setIsTicker(bool on) {
  // Set before the pass starts, because measure() takes the text as one unwrapped line only in
  // this mode, and the end point and computed duration depend on that width.
  isTicker_ = on;
  if (!on) {
    stopTickerAnimation();
    return;
  }
  const kvp::Transaction noActions(true);
  setFrame(QRectF(QPointF(superlayerWidth(), frame().y()), frame().size()));
  startTickerAnimation();
}

void KvInfoContextTextLayer::advanceToTime(double time) {
  const kvp::Animation* pass = animationForKey(kPosition);
  // Nothing to follow when no scroll is attached, or when it has not begun yet.
  if (!pass || !pass->hasBegun()) return;
  const double end = pass->beginTime + pass->duration;
  if (time < end) return;
  // The pass finished: the next one starts where it ended, so the speed never jumps.
  startingTime_ = 0;
  const QPointF start = startPointFromPoint(frame().topLeft());
  const double duration = shouldCalculateDuration_ ? durationForMessage(string_) : displayDuration_;
  // The next pass normally begins at the old end, not at the time of the call. If a whole pass was
  // missed, it begins now: after an end at 10 with a duration of 4, a call at 10.02 begins at 10,
  // a call at 20 begins at 20.
  addPass(start.x(), endPointFromPoint(start).x(), duration, end + duration > time ? end : time);
}

void KvInfoContextTextLayer::restartAnimationFromCurrentPosition() {
  const double time = now();
  // Read before the frame is changed and the animation replaced, since both bear on where the text
  // appears.
  const kvp::AnimationValue shown = presentationValue(kPosition, time);
  const QPointF* point = std::get_if<QPointF>(&shown);
  // Without a point value for the shown position, the scroll continues from the frame's own place.
  const double x = point ? point->x() : frame().x();
  const kvp::Transaction noActions(true);
  setFrame(QRectF(QPointF(x, frame().y()), frame().size()));
  // What is left of the running pass; a pass over 5 s or of a computed length counts too.
  const double remaining = startingTime_ > 0 ? std::max(0.0, startingTime_ + passDuration_ - time)
                           : shouldCalculateDuration_ ? durationForMessage(string_)
                                                      : displayDuration_;
  const QPointF end = endPointFromPoint(frame().topLeft());
  const double keptStart = startingTime_;
  const double keptDuration = passDuration_;
  addPass(x, end.x(), remaining, time);
  // The shortened pass keeps the start and length of the full one, so further resizes aim at the
  // same end: a pass begun at 10 with 8 seconds has 5 left when resized at 13 and 3 left at 15.
  if (keptStart > 0) {
    startingTime_ = keptStart;
    passDuration_ = keptDuration;
  }
  // Leaves the frame at the end point again, as startTickerAnimation does, so the text is out of
  // sight once this shorter pass is removed.
  setFrame(QRectF(QPointF(end.x(), frame().y()), frame().size()));
}
