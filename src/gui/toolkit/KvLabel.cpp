#include "KvLabel.h"

#include "KvColor.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

#include "FontTable.h"
#include "NotificationCenter.h"

namespace {

constexpr double kTextInset = 2.0;  // the cell's padding at the left and right
constexpr double kUnbounded = 3.4028234663852886e38;

}  // namespace

KvLabel::KvLabel(const QRectF& frame, QWidget* parent)
    : kvp::View<QWidget>(parent),
      textColor_(KvColor::kavaroNormalTextColor()),
      font_(kvp::FontTable::systemFont(13)) {
  applyFrame(frame);
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { colorThemeDidChange(); }, this);
}

KvLabel::~KvLabel() = default;

void KvLabel::setText(const QString& text) {
  const QString stored = text.isNull() ? QStringLiteral("") : text;
  if (stored == text_) return;
  text_ = stored;
  update();
}

void KvLabel::setTextColor(const KvColor& color) {
  textColor_ = color;
  preventSettingColorFromTheme_ = true;
  update();
}

void KvLabel::setFont(const QFont& font) {
  font_ = font;
  update();
}

void KvLabel::setLineBreakMode(int mode) {
  lineBreakMode_ = mode;
  update();
}

void KvLabel::setAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  update();
}

void KvLabel::setBackgroundColor(const std::optional<KvColor>& color) {
  backgroundColor_ = color;
  update();
}

void KvLabel::colorThemeDidChange() {
  if (preventSettingColorFromTheme_) return;
  textColor_ = KvColor::kavaroNormalTextColor();
  update();
}

QSizeF KvLabel::currentNeededSizeForWidth(double width) const {
  if (text_.isEmpty()) return QSizeF(0, 0);
  const QFontMetricsF metrics(font_);
  const QRectF measured =
      metrics.boundingRect(QRectF(0, 0, width, kUnbounded), Qt::TextWordWrap, text_);
  return QSizeF(std::ceil(measured.width()), std::ceil(measured.height()));
}

int KvLabel::textFlags() const {
  int flags = int(alignment_ & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
  if (lineBreakMode_ == 0) flags |= Qt::TextWordWrap;
  if (lineBreakMode_ == 1) flags |= Qt::TextWrapAnywhere;
  return flags;
}

QRectF KvLabel::titleRectForBounds(const QRectF& b) const {
  const QRectF title = b.adjusted(kTextInset, 0, -kTextInset, 0);
  double h = 0;
  if (!text_.isEmpty()) {
    const QFontMetricsF metrics(font_);
    if (lineBreakMode_ <= 1) {
      h = metrics.boundingRect(QRectF(0, 0, title.width(), title.height()), textFlags(), text_)
              .height();
    } else {
      h = metrics.height();
    }
  }
  const double y = std::max(0.0, (b.height() - h) * 0.5 + b.y() - 0.5);
  return QRectF(title.x(), y, title.width(), h);
}

void KvLabel::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  if (backgroundColor_) painter.fillRect(event->rect(), backgroundColor_->systemColor());
  if (text_.isEmpty()) return;
  const QRectF rect = titleRectForBounds(QRectF(QPointF(0, 0), frame().size()));
  QString shown = text_;
  const QFontMetricsF metrics(font_);
  if (lineBreakMode_ >= 3 && lineBreakMode_ <= 5) {
    const Qt::TextElideMode mode = lineBreakMode_ == 3   ? Qt::ElideLeft
                                   : lineBreakMode_ == 4 ? Qt::ElideRight
                                                         : Qt::ElideMiddle;
    shown = metrics.elidedText(text_, mode, rect.width());
  }
  painter.setFont(font_);
  painter.setPen(textColor_.systemColor());
  painter.setClipRect(QRectF(QPointF(0, 0), frame().size()));
  painter.drawText(rect, textFlags(), shown);
}
