#pragma once

#include "KvView.h"

class KvCDCategory;
class KvCDEntry;
class KvCDSplitEntry;

// The category symbol of a transaction or split row: the category's own image, or else a disc
// in the category's colour with its first letter. The category panes replace this with the full
// symbol (with the budget pie); until then the rows show this. Main thread only; the objects
// are not owned.
class KvCategorySymbolView : public KvView {
 public:
  explicit KvCategorySymbolView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

  void setTransaction(KvCDEntry* entry);
  void setSplit(KvCDSplitEntry* split);
  void setCategory(KvCDCategory* category);
  // The symbol of `category` as an image of width × height points at `scale` pixels per point
  // (transparent for no category); what menus show as category icons.
  static QImage categoryImageWithWidthHeightScaleFactorForIOSForCategory(double width,
                                                                         double height,
                                                                         double scale,
                                                                         KvCDCategory* category);
  KvCDCategory* category() const { return category_; }
  double opacity() const { return opacity_; }
  void setOpacity(double opacity);
  void drawRect(QPainter& painter, const QRectF& dirty) override;
  // Draws the symbol of `category` in `bounds` as the view draws itself (nothing without one),
  // for a row that draws its parts itself.
  static void drawSymbol(QPainter& painter, const QRectF& bounds, KvCDCategory* category,
                         double opacity);

 private:
  KvCDCategory* category_ = nullptr;
  double opacity_ = 1.0;
};
