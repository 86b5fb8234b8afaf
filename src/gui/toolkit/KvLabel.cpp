/*
 * Keeps the text and its style in a drawing object; the setters pass values on and ask for a
 * repaint. The theme's colour is applied until setTextColor raises a flag that makes later theme
 * changes pass by.
 */
#include "KvLabel.h"

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>

#include "KvColor.h"
#include "NotificationCenter.h"

KvLabel::KvLabel(const QRectF& frame, QWidget* parent) : kvp::View<QWidget>(parent) {
  applyFrame(frame);
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { colorThemeDidChange(); }, this);
}

KvLabel::~KvLabel() = default;

void KvLabel::setText(const QString& text) {
  // An unchanged text causes no repaint.
  if (drawing_.setText(text)) update();
}

void KvLabel::setTextColor(const KvColor& color) {
  drawing_.setTextColor(color);
  preventSettingColorFromTheme_ = true;
  update();
}

void KvLabel::setFont(const QFont& font) {
  drawing_.setFont(font);
  update();
}

void KvLabel::setLineBreakMode(int mode) {
  drawing_.setLineBreakMode(mode);
  update();
}

void KvLabel::setAlignment(Qt::Alignment alignment) {
  drawing_.setAlignment(alignment);
  update();
}

void KvLabel::setBackgroundColor(const std::optional<KvColor>& color) {
  backgroundColor_ = color;
  update();
}

void KvLabel::colorThemeDidChange() {
  if (preventSettingColorFromTheme_) return;
  // Goes to the drawing object directly, as setTextColor would raise the flag and end the
  // following of the theme.
  drawing_.setTextColor(KvColor::kavaroNormalTextColor());
  update();
}

void KvLabel::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  if (backgroundColor_) painter.fillRect(event->rect(), backgroundColor_->systemColor());
  // The text is placed by the full frame size, even when only part of the label is repainted.
  drawing_.drawInSize(painter, frame().size());
}
