/*
 * Draws a title that can shrink to fit, wrap or be truncated, in a colour that depends on its
 * window's focus. The setters here store a value and ask for a repaint; no measurement is cached,
 * so a paint picks the font, places the rectangle, cuts the text and chooses the colour afresh.
 * Focus changes arrive through an event filter on the window, which listenToWindowKeyStatus can
 * install only once the label is in one; until then the label counts as focused unless told
 * otherwise.
 */
#include "KvTitleLabel.h"

#include "KvColor.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

#include "FirstResponder.h"
#include "FontTable.h"
#include "KvLineBreakMode.h"
#include "KvOsxStandardWindow.h"
#include "NotificationCenter.h"
#include "UprightDrawing.h"

KvTitleLabel::KvTitleLabel(const QRectF& frame, QWidget* parent)
    : kvp::View<QWidget>(parent),
      font_(kvp::FontTable::fontWithNameOrSystem(QStringLiteral("HelveticaNeue-Medium"), 18)) {
  applyFrame(frame);
  // Theme colours are looked up while painting, so a repaint is enough to take on a new theme.
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr, [this](const kvp::Notification&) { update(); },
      this);
}

KvTitleLabel::~KvTitleLabel() = default;

bool KvTitleLabel::mouseDownCanMoveWindow() const {
  const auto* window =
      dynamic_cast<const KvOsxStandardWindow*>(kvp::FirstResponder::windowOf(this));
  return !(window && window->isInFullscreenMode());
}

void KvTitleLabel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  update();
}

void KvTitleLabel::setFont(const QFont& font) {
  originalFontSize_ = kvp::FontTable::fontSize(font);
  if (font == font_) return;
  font_ = font;
  update();
}

void KvTitleLabel::setTextColor(const std::optional<KvColor>& color) {
  textColor_ = color;
  update();
}

void KvTitleLabel::setDrawShadow(bool on) {
  drawShadow_ = on;
  update();
}

void KvTitleLabel::setTextYOffset(double offset) {
  textYOffset_ = offset;
  update();
}

void KvTitleLabel::setAdjustsFontSizeToFitWidth(bool on) {
  if (on == adjustsFont_) return;
  adjustsFont_ = on;
  update();
}

void KvTitleLabel::setMinFontSize(double size) {
  if (size == minFontSize_) return;
  minFontSize_ = size;
  update();
}

void KvTitleLabel::setTextAlignment(Qt::Alignment alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  update();
}

void KvTitleLabel::setTextAlignmentVertical(int alignment) {
  if (alignment == verticalAlignment_) return;
  verticalAlignment_ = alignment;
  update();
}

void KvTitleLabel::setLineBreakMode(int mode) {
  if (mode == lineBreakMode_) return;
  lineBreakMode_ = mode;
  update();
}

int KvTitleLabel::wrapFlags() const {
  if (lineBreakMode_ == 0) return Qt::TextWordWrap;
  if (lineBreakMode_ == 1) return Qt::TextWrapAnywhere;
  return Qt::TextSingleLine;
}

QString KvTitleLabel::shownText(const QFontMetricsF& metrics, double width) const {
  return KvLineBreakMode::truncatedText(metrics, text_, lineBreakMode_, width);
}

void KvTitleLabel::setWindowIsFocused(bool focused) {
  windowIsFocused_ = focused;
  update();
}

void KvTitleLabel::listenToWindowKeyStatus() {
  QWidget* window = kvp::FirstResponder::windowOf(this);
  if (!window) return;
  // A repeated call on the same window does not double the filter, as Qt only moves an installed
  // one to the front.
  window->installEventFilter(this);
}

bool KvTitleLabel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::WindowActivate) setWindowIsFocused(true);
  if (event->type() == QEvent::WindowDeactivate) setWindowIsFocused(false);
  return kvp::View<QWidget>::eventFilter(watched, event);
}

QSizeF KvTitleLabel::sizeForFont(const QFont& font) const {
  return QFontMetricsF(font).size(Qt::TextSingleLine, text_);
}

// Measures the text on one line, even in a wrapping mode. With the starting values it tries 18,
// then 17 down to 6 in steps of 1. When nothing fits, the smallest size tried comes back and the
// text still overflows; when the minimum leaves no size to try, font_ comes back unchanged.
std::optional<QFont> KvTitleLabel::searchFontSizeThatFits() const {
  if (text_.isEmpty()) return std::nullopt;
  const QSizeF bounds = frame().size();
  const auto fits = [&bounds](const QSizeF& size) {
    return size.width() <= bounds.width() && size.height() <= bounds.height();
  };
  if (fits(sizeForFont(font_))) return font_;
  std::optional<QFont> tried;
  for (double size = originalFontSize_ - 1; size >= minFontSize_; size -= 1) {
    tried = kvp::FontTable::fontWithSize(font_, size);
    if (fits(sizeForFont(*tried))) return tried;
  }
  return tried ? tried : std::optional<QFont>(font_);
}

KvColor KvTitleLabel::currentTextColor() const {
  if (windowIsFocused_) return textColor_.value_or(KvColor::kavaroWinTitleBarFontColor());
  // textColor_ plays no part here: without an inactive colour of its own the label falls back to
  // the theme's.
  return inactiveColor_.value_or(KvColor::kavaroWinTitleBarInactiveFontColor());
}

KvColor KvTitleLabel::shadowColorFor(const KvColor& textColor) {
  // The weakest channel decides: (0.9, 0.8, 0.7) gives 0.7 and a dark shadow, pure yellow (1, 1,
  // 0) gives 0 and a light one.
  const double darkest = std::min({textColor.red(), textColor.green(), textColor.blue()});
  return darkest >= 0.65 ? KvColor(0, 0, 0, 0.5) : KvColor(1, 1, 1, 0.75);
}

QRectF KvTitleLabel::textRectForFont(const QFont& font) const {
  const QRectF b = bounds();
  const QFontMetricsF metrics(font);
  const double h = metrics.boundingRect(b, wrapFlags() | int(alignment_), text_).height();
  double y = b.y();
  // y grows upwards, so a lower rectangle moves the text down. With bounds 22 high and text 16
  // high, centring gives y = -3 and a visual top at 19, leaving 3 above and below; bottom
  // alignment gives -6. Text as high as the bounds or higher ignores both alignment and offset.
  if (h < b.height()) {
    if (verticalAlignment_ == 0) y = y - std::floor((b.height() - h) * 0.5) + textYOffset_;
    if (verticalAlignment_ == 1) y = y + textYOffset_;
    if (verticalAlignment_ == 2) y = y - std::floor(b.height() - h) + textYOffset_;
  }
  return QRectF(b.x(), y, b.width(), b.height());
}

void KvTitleLabel::paintEvent(QPaintEvent* /*event*/) {
  if (text_.isEmpty()) return;
  QFont font = font_;
  if (adjustsFont_) {
    if (auto fitting = searchFontSizeThatFits()) font = *fitting;
  }
  QPainter painter(this);
  applyViewTransform(painter);
  const QRectF rect = textRectForFont(font);
  const QFontMetricsF metrics(font);
  const QString shown = shownText(metrics, rect.width());
  // Vertical bits of alignment_ are masked off because textRectForFont has already settled the
  // height; applying them too would shift the text twice.
  const int flags = int(alignment_ & Qt::AlignHorizontal_Mask) | Qt::AlignTop | wrapFlags();
  const KvColor color = currentTextColor();
  if (drawShadow_) {
    // One unit below the text, as y grows upwards, and painted first so that the text covers it.
    kvp::UprightDrawing::drawText(painter, rect.translated(0, -1), flags, shown, font,
                                  shadowColorFor(color).systemColor());
  }
  kvp::UprightDrawing::drawText(painter, rect, flags, shown, font, color.systemColor());
}
