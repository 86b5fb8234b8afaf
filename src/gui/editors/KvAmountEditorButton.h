#pragma once

#include "KvCheckbox.h"

// The amount editor's sign button: a check box (on = plus) that draws a plus or a minus itself in
// its sign colour, or both signs side by side for multiple values.
class KvAmountEditorButton : public KvCheckbox {
 public:
  explicit KvAmountEditorButton(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

  bool isPositive() const { return isON(); }
  void setIsPositive(bool positive);
  bool isMultivalue() const { return isMultivalue_; }
  void setIsMultivalue(bool multivalue);
  // The fixed colour, else the user's positive or negative amount colour by the state.
  KvColor signColor() const;
  void setSignColor(const std::optional<KvColor>& color);
  const std::optional<KvColor>& fixedSignColor() const { return signColor_; }

  void drawPlusInRect(QPainter& painter, const QRectF& rect) const;
  void drawMinusInRect(QPainter& painter, const QRectF& rect) const;

 protected:
  void drawCheckboxAndText(QPainter& painter) override;

 private:
  bool isMultivalue_ = false;
  std::optional<KvColor> signColor_;
};
