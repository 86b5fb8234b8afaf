#pragma once

#include "BRChartBaseObject.h"

#include <QtGui/QFont>

#include <memory>
#include <optional>

namespace kvp {
class Typesetter;
}

// The text element of the charts: lines break only at the text's own line feeds, each line is
// centred in the bounds and cut at its end with "…" when wider. `neededSize` tells the
// controllers the room the text needs; it and the text setting are cached and dropped only by
// the setters that change their inputs.
class BRChartStringObject : public BRChartBaseObject {
 public:
  BRChartStringObject();
  ~BRChartStringObject() override;

  QSizeF neededSize();
  QString text() const { return text_; }
  void setText(const QString& text);
  std::optional<QFont> font() const { return font_; }
  void setFont(const QFont& font);
  QColor color() const override { return color_; }
  void setColor(const QColor& color) override;
  void setZoomfactor(double zoom) override;
  void updateLayout() override;
  // The font used: the zoomed font, else the font, else the system font of 12 × zoom.
  QFont attributesFont() const;
  void resetAttributes();
  void updatedZoomedFont();
  // The cached typesetter of the text, or null without text.
  const kvp::Typesetter* typesetterRef();
  void drawContentWithModeAndZoomFactorInContext(int mode, float zoom, QPainter& context) override;

  // Size of the text broken for `width`, with a first-line indentation (positive) or a
  // later-lines indentation (negative).
  static QSizeF sizeOfAttributedStringForWidth(const kvp::Typesetter& typesetter, double width,
                                               double indentation);
  // The widest word and the whole line's width (plus a positive indentation).
  static void widthOfAttributedString(const kvp::Typesetter& typesetter, double indentation,
                                      double* longestWordWidth, double* completeWidth);
  void renderAttributedStringInRect(QPainter& context, const QRectF& rect);

 private:
  QString text_;
  std::optional<QFont> font_;
  std::optional<QFont> zoomedFont_;
  QColor color_;
  bool sizeComputed_ = false;
  QSizeF neededSize_;
  bool needsLayout_ = false;
  std::unique_ptr<kvp::Typesetter> typesetter_;
};
