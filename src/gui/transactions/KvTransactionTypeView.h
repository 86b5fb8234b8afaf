#pragma once

#include <QtGui/QFont>

#include <optional>

#include "KvColor.h"
#include "KvView.h"

// The small framed text stamp of a row: an entry's kind text or an import source ("HBCI",
// "CSV"…). Draws in its own colour, or in the organizer's selected font colour while selected.
// Follows theme changes. Main thread only.
class KvTransactionTypeView : public KvView {
 public:
  explicit KvTransactionTypeView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvTransactionTypeView() override;

  const QString& kindString() const { return kindString_; }
  void setKindString(const QString& text);  // also the accessibility title
  QFont font() const;                       // bold system font of 9 points when unset
  void setFont(const std::optional<QFont>& font);
  KvColor color() const;  // kavaroSimpleCheckBoxColor when unset
  void setColor(const std::optional<KvColor>& color);
  bool selected() const { return selected_; }
  void setSelected(bool selected);
  // The text's size; zero for an empty text.
  QSizeF neededTextSize() const;
  double neededWidth() const { return neededTextSize().width() + 8; }
  void drawRect(QPainter& painter, const QRectF& dirty) override;
  // The stamp's drawing and width for a row that draws its stamps itself: `text` in `color`
  // and the stamp's default font, framed in `bounds` (y down).
  static QFont defaultFont();
  static double neededWidthForText(const QString& text, const QFont& font);
  static void drawStamp(QPainter& painter, const QRectF& bounds, const QString& text,
                        const QFont& font, const QColor& color);

 private:
  QString kindString_;
  std::optional<QFont> font_;
  std::optional<KvColor> color_;
  bool selected_ = false;
};
