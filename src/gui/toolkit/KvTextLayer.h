#pragma once

#include "KvColor.h"
#include "KvResponderLayer.h"

#include <QtGui/QFont>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>

// A one-line text layer: the text vertically centred, left, right or centred with a horizontal
// offset, over the layer's background colour; a text wider than the line is wrapped or truncated
// by the line-break mode and only its first line shows. A change of a visual property, of the
// bounds or of the scale redraws it; the cached content is redrawn only then. No property animates
// unless `canAnimate` is on, and then the content only while the text changes.
class KvTextLayer : public KvResponderLayer {
 public:
  KvTextLayer();
  ~KvTextLayer() override;

  bool canAnimate() const { return canAnimate_; }
  void setCanAnimate(bool can) { canAnimate_ = can; }
  bool drawFlipped() const { return drawFlipped_; }
  void setDrawFlipped(bool flipped) { drawFlipped_ = flipped; }
  const KvColor& textColor() const { return textColor_; }
  void setTextColor(const KvColor& color);
  const QString& text() const { return text_; }
  void setText(const QString& text);
  // Helvetica 16 (or the system font) until another is set.
  const QFont& font() const;
  void setFont(const QFont& font);
  double horizontalTextOffset() const { return horizontalTextOffset_; }
  void setHorizontalTextOffset(double offset);
  // 0 left, 1 right, 2 centre; other values draw nothing.
  int32_t alignment() const { return alignment_; }
  void setAlignment(int32_t alignment);
  int64_t lineBreakMode() const { return lineBreakMode_; }
  void setLineBreakMode(int64_t mode);

  void setContentsScale(double scale) override;
  void drawInContext(QPainter& painter) override;
  std::unique_ptr<kvp::Animation> actionForKey(const QString& key) const override;
  // The one-line rectangle the text is drawn into, in y-down coordinates of the bounds.
  QRectF textRect() const;
  // What the line shows of the text at the rectangle's width: the first line of the wrapped
  // text (0 at words, 1 at characters), the whole text cut at the edge (2), or the text with its
  // head, tail or middle replaced by an ellipsis (3, 4, 5).
  QString displayedText() const;

 private:
  struct TurnedTextImage;
  // The text into the one-line rectangle, straight through the painter.
  void drawTextStraight(QPainter& painter);
  // The text from an image of it made at the device's pixel size: under a projective transform
  // (a layer turning in perspective) glyphs are filled as outlines, many times slower than
  // painting an image of them. Redrawn only when what it shows changes.
  void drawTextThroughImage(QPainter& painter);

  std::unique_ptr<TurnedTextImage> turnedText_;
  bool canAnimate_ = false;
  bool drawFlipped_ = true;
  bool textIsChanging_ = false;
  KvColor textColor_;
  QString text_;
  mutable std::optional<QFont> font_;  // the default is looked up when first needed
  double horizontalTextOffset_ = 0;
  int32_t alignment_ = 2;
  int64_t lineBreakMode_ = 0;
};
