#pragma once

#include <QtGui/QFont>
#include <QtWidgets/QWidget>

#include <optional>

#include "KvColor.h"
#include "KvDrawnLabel.h"
#include "View.h"

// A one-line or wrapping text label that follows the theme's normal text colour until a caller
// sets a colour. The text is centred vertically in the bounds (inset 2 pt at the sides) and
// drawn with the label's font, alignment and line-break mode. A one-line label keeps the laid-out
// line of its text between paints, so a repaint with the same text, font and width shapes
// nothing. Main thread only.
class KvLabel : public kvp::View<QWidget> {
 public:
  // Line-break modes: 0 wrap at words, 1 wrap at characters, 2 clip, 3 truncate the head,
  // 4 truncate the tail, 5 truncate the middle.
  explicit KvLabel(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvLabel() override;

  const QString& text() const { return drawing_.text(); }
  void setText(const QString& text);  // a null text is stored as ""
  const KvColor& textColor() const { return drawing_.textColor(); }
  // Sets the colour and keeps it across theme changes.
  void setTextColor(const KvColor& color);
  bool preventSettingColorFromTheme() const { return preventSettingColorFromTheme_; }
  const QFont& font() const { return drawing_.font(); }
  void setFont(const QFont& font);
  int lineBreakMode() const { return drawing_.lineBreakMode(); }
  void setLineBreakMode(int mode);
  Qt::Alignment alignment() const { return drawing_.alignment(); }
  void setAlignment(Qt::Alignment alignment);
  std::optional<KvColor> backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const std::optional<KvColor>& color);
  bool isFlipped() const override { return flipped_; }
  void setFlipped(bool flipped) { flipped_ = flipped; }
  bool accessibilityIsIgnored() const { return accessibilityIsIgnored_; }
  void setAccessibilityIsIgnored(bool on) { accessibilityIsIgnored_ = on; }

  // The size the text needs when wrapped at words at `width`, rounded up; (0, 0) without text.
  QSizeF currentNeededSizeForWidth(double width) const {
    return drawing_.currentNeededSizeForWidth(width);
  }
  // Where the text is drawn in the bounds (y down): vertically centred, y never below 0.
  QRectF titleRectForBounds(const QRectF& bounds) const {
    return drawing_.titleRectForBounds(bounds);
  }
  void colorThemeDidChange();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  KvDrawnLabel drawing_;
  std::optional<KvColor> backgroundColor_;
  bool preventSettingColorFromTheme_ = false;
  bool flipped_ = false;
  bool accessibilityIsIgnored_ = false;
};
