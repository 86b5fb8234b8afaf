#pragma once

#include "KvAmountDrawingObject.h"
#include "View.h"

#include <QtWidgets/QWidget>

// A shown amount in a table cell (flipped): draws through its drawing object in the thin text
// style and keeps its size equal to what the text needs, growing to the left.
class KvAmountView : public kvp::View<QWidget> {
 public:
  explicit KvAmountView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvAmountView() override;

  const KvAmountDrawingObject& drawingObject() const { return drawing_; }
  const std::optional<kvp::Decimal>& numValue() const { return drawing_.numValue(); }
  void setNumValue(const std::optional<kvp::Decimal>& value);
  const QString& currencyCode() const { return currencyCode_; }
  void setCurrencyCode(const QString& code);
  const QString& currencySymbol() const { return drawing_.currencySymbol(); }
  void setCurrencySymbol(const QString& code);
  const std::optional<KvColor>& color() const { return drawing_.color(); }
  void setColor(const std::optional<KvColor>& color);
  bool showMultibelValues() const { return drawing_.showMultibelValues(); }
  void setShowMultibelValues(bool show);
  bool hideBackground() const { return drawing_.hideBackground(); }
  void setHideBackground(bool hide) { drawing_.setHideBackground(hide); }
  bool isCircaValue() const { return drawing_.isCircaValue(); }
  void setIsCircaValue(bool circa) { drawing_.setIsCircaValue(circa); }
  bool showWarning() const { return drawing_.showWarning(); }
  void setShowWarning(bool show);
  double staticFontSize() const { return drawing_.staticFontSize(); }
  void setStaticFontSize(double size) { drawing_.setStaticFontSize(size); }
  QSizeF neededSize() const { return drawing_.neededSize(); }
  // Keeps the right edge and y: the view grows or shrinks to the left.
  void setFrameFromNeededSize();
  // What assistive technologies read as the view's name: "Amount" and the amount spoken in the
  // currency. Built when they ask, not on every new value: rows of a scrolled list get new
  // amounts far more often than anyone reads them.
  QString accessibilityString() const;
  // Tells assistive technologies that the name changed.
  void updateAccessibilityString();
  bool isFlipped() const override { return true; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  KvAmountDrawingObject drawing_;
  QString currencyCode_;
};
