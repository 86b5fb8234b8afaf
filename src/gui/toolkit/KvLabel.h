#pragma once

#include <QtGui/QFont>
#include <QtWidgets/QWidget>

#include <memory>

#include "KvColor.h"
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

  const QString& text() const { return text_; }
  void setText(const QString& text);  // a null text is stored as ""
  const KvColor& textColor() const { return textColor_; }
  // Sets the colour and keeps it across theme changes.
  void setTextColor(const KvColor& color);
  bool preventSettingColorFromTheme() const { return preventSettingColorFromTheme_; }
  const QFont& font() const { return font_; }
  void setFont(const QFont& font);
  int lineBreakMode() const { return lineBreakMode_; }
  void setLineBreakMode(int mode);
  Qt::Alignment alignment() const { return alignment_; }
  void setAlignment(Qt::Alignment alignment);
  std::optional<KvColor> backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const std::optional<KvColor>& color);
  bool isFlipped() const override { return flipped_; }
  void setFlipped(bool flipped) { flipped_ = flipped; }
  bool accessibilityIsIgnored() const { return accessibilityIsIgnored_; }
  void setAccessibilityIsIgnored(bool on) { accessibilityIsIgnored_ = on; }

  // The size the text needs when wrapped at words at `width`, rounded up; (0, 0) without text.
  QSizeF currentNeededSizeForWidth(double width) const;
  // Where the text is drawn in the bounds (y down): vertically centred, y never below 0.
  QRectF titleRectForBounds(const QRectF& bounds) const;
  void colorThemeDidChange();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct LaidOutLine;
  int textFlags() const;
  // Draws a one-line text from the kept layout (made again when what it shows changed). False
  // when the text needs Qt's general text drawing: wrapping modes, line breaks, tabs, length
  // variants, decorations, right-to-left painters or a device with another resolution.
  bool drawLaidOutLine(QPainter& painter, const QRectF& rect);

  std::unique_ptr<LaidOutLine> line_;
  QString text_;
  KvColor textColor_;
  QFont font_;
  std::optional<KvColor> backgroundColor_;
  Qt::Alignment alignment_ = Qt::AlignLeft;
  int lineBreakMode_ = 4;
  bool preventSettingColorFromTheme_ = false;
  bool flipped_ = false;
  bool accessibilityIsIgnored_ = false;
};
