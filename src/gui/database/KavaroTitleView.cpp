/*
 * Draws a lettering that writes itself, one shape layer per glyph. The outlines are built once,
 * flipped into the layers' space and measured; startAnimations gives each glyph a begin time, and
 * a 16 ms timer calls advanceAnimations, which turns the elapsed time into a drawn share and that
 * share into a dash pattern. A finished glyph keeps its share in strokeEnds_, and the timer stops
 * when no glyph is running. Painting computes the shares again, so a repaint between two ticks
 * shows the current time.
 */
#include "KavaroTitleView.h"

#include "KvColor.h"
#include "NotificationCenter.h"
#include "ShapeLayer.h"
#include "Transaction.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QPainterPath>

namespace {

constexpr double kTitleHeight = 66;
constexpr double kFirstDelay = 0.3;
constexpr double kStepDelay = 0.1;
constexpr double kStrokeDuration = 1.0;

// One closed ellipse as four cubic curves.
void addTitleEllipse(QPainterPath& path, double cx, double cy, double rx, double ry) {
  // Control points at 0.5523 of the radius let one cubic follow a quarter ellipse closely; the
  // last of the four ends where the first began.
  constexpr double k = 0.5523;
  path.moveTo(cx + rx, cy);
  path.cubicTo(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
  path.cubicTo(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
  path.cubicTo(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
  path.cubicTo(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
}

// The lettering "Kavaro" in the view's y-down points, one path of open strokes per glyph, within
// x 12.6 … 289.6 and y 7.7 … 57.9 (the outer edges of the 1.5-point strokes). The lower-case
// letters share one x-height (29.9 … 57.9), the capital reaches the top, and every gap between
// two letters is the same 20.2 points.
QList<QPainterPath> titleGlyphOutlines() {
  constexpr double half = 0.75;  // half the stroke width
  // Centre lines lie half a stroke inside the outer edges: top 8.45, xTop 30.65, base 57.15, and
  // so middle 43.9.
  constexpr double top = 7.7 + half, xTop = 29.9 + half, base = 57.9 - half;
  constexpr double middle = (xTop + base) / 2;
  constexpr double gap = 20.2;
  const auto a = [&](double x) {
    QPainterPath p;
    // The glyph is 30 wide: the bowl's outer edge is at x + 14.25 − 13.5 − 0.75 = x, the stem's at
    // x + 29.25 + 0.75 = x + 30.
    addTitleEllipse(p, x + 14.25, middle, 13.5, (base - xTop) / 2);
    // Flat caps add no length, so upright stems run to the outer edges themselves, 29.9 to 57.9.
    p.moveTo(x + 29.25, xTop - half);
    p.lineTo(x + 29.25, base + half);
    return p;
  };
  double x = 12.6;
  QPainterPath k;
  k.moveTo(x + half, top - half);
  k.lineTo(x + half, base + half);
  k.moveTo(x + 33.25, top);
  k.lineTo(x + half, 40);
  k.moveTo(x + 12, 30.5);
  k.lineTo(x + 33.25, base);
  // x moves on by the glyph's outer width plus the gap: 12.6, 66.8, 117, 167.2, 217.4 and 259.6;
  // the last glyph, 30 wide, ends at 289.6.
  x += 34 + gap;
  const QPainterPath a1 = a(x);
  x += 30 + gap;
  QPainterPath v;
  v.moveTo(x + half, xTop);
  v.lineTo(x + 15, base);
  v.lineTo(x + 29.25, xTop);
  x += 30 + gap;
  const QPainterPath a2 = a(x);
  x += 30 + gap;
  QPainterPath r;
  r.moveTo(x + half, xTop - half);
  r.lineTo(x + half, base + half);
  r.moveTo(x + half, 44);
  r.cubicTo(x + 2, 35, x + 10, xTop, x + 21.25, xTop + 1);
  x += 22 + gap;
  QPainterPath o;
  addTitleEllipse(o, x + 15, middle, 14.25, (base - xTop) / 2);
  return {k, a1, v, a2, r, o};
}

// Thin grey line-art: grey 0.3 on a light theme's background, its mirror 0.7 on a dark one.
QColor titleStrokeColor() {
  const QColor ground = KvColor::kavaroBackgroundColor().systemColor();
  return ground.lightnessF() >= 0.5 ? QColor::fromRgbF(0.3f, 0.3f, 0.3f, 1.0f)
                                    : QColor::fromRgbF(0.7f, 0.7f, 0.7f, 1.0f);
}

}  // namespace

KavaroTitleView::KavaroTitleView(QWidget* parent) : kvp::LayerHostWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  clock_.start();
  ticker_ = new QTimer(this);
  ticker_->setInterval(16);
  connect(ticker_, &QTimer::timeout, this, [this] { advanceAnimations(); });
  loadLayers();
  // The parent was set before this class's event() could be reached, so the first run starts here.
  if (parent) startAnimations();
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) {
        const kvp::Transaction noActions(true);
        for (const auto& glyph : glyphs_) glyph->setStrokeColor(titleStrokeColor());
        update();
      },
      this);
}

KavaroTitleView::~KavaroTitleView() = default;

void KavaroTitleView::loadLayers() {
  auto root = std::make_shared<kvp::Layer>();
  const kvp::Transaction noActions(true);
  // The layers count y upwards: the outlines are flipped into that space.
  const QTransform flip(1, 0, 0, -1, 0, kTitleHeight);
  for (const QPainterPath& outline : titleGlyphOutlines()) {
    auto glyph = std::make_shared<kvp::ShapeLayer>();
    glyph->setFrame(QRectF(0, 0, 300, kTitleHeight));
    // A point at y 7.7 goes to 66 − 7.7 = 58.3. The layers share one frame, so the glyphs keep
    // their distances.
    glyph->setPath(flip.map(outline));
    glyph->setLineWidth(1.5);
    glyph->setStrokeColor(titleStrokeColor());
    glyph->setFillColor(QColor());
    glyph->setLineCap(Qt::FlatCap);
    root->addSublayer(glyph);
    // The four lists grow together and share one index, which is the glyph's number from 0.
    glyphs_.append(glyph);
    lengths_.append(outline.length());
    strokeEnds_.append(0);
    strokes_.append(Stroke());
  }
  setRootLayer(root);
  for (qsizetype i = 0; i < glyphs_.size(); ++i) applyStrokeEnd(i, 0);
}

// Shows a share of a glyph through its dash pattern. With length 100 and end 0.25 the dash is 25
// and the gap 101; the gap is longer than the whole outline, so no second dash appears.
void KavaroTitleView::applyStrokeEnd(qsizetype index, double end) {
  const kvp::Transaction noActions(true);
  kvp::ShapeLayer& glyph = *glyphs_[index];
  const double length = lengths_[index];
  if (end <= 0) {
    // Nothing drawn yet is shown by width 0 rather than by a dash of length 0.
    glyph.setLineWidth(0);
  } else {
    glyph.setLineWidth(1.5);
    if (end >= 1)
      glyph.setLineDashPattern({});
    else
      glyph.setLineDashPattern({end * length, length + 1});
  }
  glyph.setNeedsDisplay();
}

double KavaroTitleView::strokeEndOfGlyph(qsizetype index) const {
  if (index < 0 || index >= glyphs_.size()) return 0;
  const Stroke& s = strokes_[index];
  // Not running means either not started, with share 0, or finished, with share 1; the time is not
  // asked.
  if (!s.running) return strokeEnds_[index];
  // Fill mode both: undrawn before the start, complete after the end.
  return std::clamp((layerTime() - s.begin) / kStrokeDuration, 0.0, 1.0);
}

bool KavaroTitleView::hasStrokeAnimation(qsizetype index) const {
  return index >= 0 && index < strokes_.size() && strokes_[index].running;
}

// The planned time: with six glyphs it is 0.3 + 0.6 + 1.0 = 1.9 s after the start.
double KavaroTitleView::endTimeOfLastGlyph() const {
  return strokes_.isEmpty() ? 0 : strokes_.constLast().begin + kStrokeDuration;
}

void KavaroTitleView::startAnimations() {
  const double t0 = layerTime() + kFirstDelay;
  for (qsizetype k = 1; k <= strokes_.size(); ++k) {
    // The begins are 0.3, 0.5, 0.6, 0.7, 0.8 and 0.9 s from now: the second glyph waits two steps
    // after the first, the others one. Calling this during a run starts the writing over.
    strokes_[k - 1] = Stroke{k == 1 ? t0 : t0 + kStepDelay * double(k), true};
    applyStrokeEnd(k - 1, 0);
  }
  if (!manualTime_) ticker_->start();
  update();
}

// Once running is false, strokeEndOfGlyph reads strokeEnds_, so both must change together.
void KavaroTitleView::animationDidStop(qsizetype index) {
  strokes_[index].running = false;
  strokeEnds_[index] = 1;
  applyStrokeEnd(index, 1);
}

void KavaroTitleView::advanceAnimations() {
  const double now = layerTime();
  bool running = false;
  for (qsizetype i = 0; i < strokes_.size(); ++i) {
    if (!strokes_[i].running) continue;
    if (now >= strokes_[i].begin + kStrokeDuration) {
      animationDidStop(i);
    } else {
      applyStrokeEnd(i, strokeEndOfGlyph(i));
      running = true;
    }
  }
  if (!running) ticker_->stop();
  update();
}

void KavaroTitleView::stopAnimations() {
  // Glyphs that were not running are left as they are; before a first start they stay undrawn.
  for (qsizetype i = 0; i < strokes_.size(); ++i)
    if (strokes_[i].running) animationDidStop(i);
  ticker_->stop();
  update();
}

double KavaroTitleView::layerTime() const {
  return manualTime_ ? *manualTime_ : double(clock_.nsecsElapsed()) / 1.0e9;
}

void KavaroTitleView::setClockTime(std::optional<double> time) {
  manualTime_ = time;
  if (manualTime_) ticker_->stop();
  // Brings the glyphs to the new time at once, as the timer is stopped under a fixed clock.
  advanceAnimations();
}

bool KavaroTitleView::event(QEvent* event) {
  // Put into a superview: the lettering writes itself again.
  if (event->type() == QEvent::ParentChange && parentWidget()) startAnimations();
  return kvp::LayerHostWidget::event(event);
}

void KavaroTitleView::paintEvent(QPaintEvent* event) {
  for (qsizetype i = 0; i < strokes_.size(); ++i)
    if (strokes_[i].running) applyStrokeEnd(i, strokeEndOfGlyph(i));
  kvp::LayerHostWidget::paintEvent(event);
}
