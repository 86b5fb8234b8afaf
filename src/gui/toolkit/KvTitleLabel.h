#pragma once

#include <QtGui/QFont>
#include <QtWidgets/QWidget>

#include <optional>

#include "KvColor.h"
#include "View.h"

// A view that draws a title (headings, bar titles) with a light or dark shadow, a colour that
// follows its window's focus, and optional shrinking of the font to fit. Unflipped; the text is
// drawn upright from its rectangle's visual top. Main thread only.
class KvTitleLabel : public kvp::View<QWidget> {
 public:
  explicit KvTitleLabel(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvTitleLabel() override;

  bool isFlipped() const override { return false; }
  bool mouseDownCanMoveWindow() const override;
  bool acceptsFirstMouse() const override { return acceptFirstMouse_; }
  void setAcceptFirstMouse(bool on) { acceptFirstMouse_ = on; }

  const QString& text() const { return text_; }
  void setText(const QString& text);
  const QFont& font() const { return font_; }
  void setFont(const QFont& font);  // also records its size as originalFontSize
  const std::optional<KvColor>& textColor() const { return textColor_; }
  void setTextColor(const std::optional<KvColor>& color);
  void setInactiveWindowTextColor(const std::optional<KvColor>& color) { inactiveColor_ = color; }
  bool drawShadow() const { return drawShadow_; }
  void setDrawShadow(bool on);
  double textYOffset() const { return textYOffset_; }
  void setTextYOffset(double offset);
  bool adjustsFontSizeToFitWidth() const { return adjustsFont_; }
  void setAdjustsFontSizeToFitWidth(bool on);
  double originalFontSize() const { return originalFontSize_; }
  double minFontSize() const { return minFontSize_; }
  void setMinFontSize(double size);
  Qt::Alignment textAlignment() const { return alignment_; }
  void setTextAlignment(Qt::Alignment alignment);
  int textAlignmentVertical() const { return verticalAlignment_; }
  void setTextAlignmentVertical(int alignment);  // 0 centre, 1 top, 2 bottom
  bool windowIsFocused() const { return windowIsFocused_; }
  void setWindowIsFocused(bool focused);
  // Follows the window's activation from now on (call once the label is in its window).
  void listenToWindowKeyStatus();

  // The one-line size of the text in a font.
  QSizeF sizeForFont(const QFont& font) const;
  // The font to draw with when shrinking is on: the largest size from originalFontSize − 1
  // downwards (not below minFontSize) whose text fits; none without text.
  std::optional<QFont> searchFontSizeThatFits() const;
  // The colour the text is drawn in now, and its shadow colour.
  KvColor currentTextColor() const;
  static KvColor shadowColorFor(const KvColor& textColor);
  // The rectangle the text is drawn into (view coordinates, y up) with a font.
  QRectF textRectForFont(const QFont& font) const;
  // Whether the text, wrapped at its words in a font, fits a rectangle whole.
  bool wrapsWithin(const QFont& font, const QRectF& rect) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString text_;
  QFont font_;
  std::optional<KvColor> textColor_;
  std::optional<KvColor> inactiveColor_;
  Qt::Alignment alignment_ = Qt::AlignHCenter;
  double textYOffset_ = 0;
  double originalFontSize_ = 18;
  double minFontSize_ = 6;
  int verticalAlignment_ = 0;
  bool drawShadow_ = true;
  bool adjustsFont_ = false;
  bool windowIsFocused_ = true;
  bool acceptFirstMouse_ = false;
};
