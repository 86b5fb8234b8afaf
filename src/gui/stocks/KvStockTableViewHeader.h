#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtGui/QFont>

#include <optional>

#include "KvColor.h"
#include "KvView.h"

class KvLabel;

// One row of the stock tables, header or data: equal-width text columns 10 pt apart, a hairline
// at the bottom (and optionally at the top), an optional fill and the organizer's selected-text
// colour while selected. Colours set per column come back when the row is deselected. Flipped;
// main thread only.
class KvStockTableViewHeader : public KvView {
 public:
  explicit KvStockTableViewHeader(const QRectF& frame = QRectF(0, 0, 200, 20),
                                  QWidget* parent = nullptr);
  ~KvStockTableViewHeader() override;

  bool isFlipped() const override { return true; }

  // Replaces every column (forgetting the column colours): one centred label per text.
  void setTitleArray(const QStringList& titles);
  // The same in `font` instead of the bold title font: a value row is laid out once instead of
  // once per font (each layout measures every label's text).
  void setTitleArray(const QStringList& titles, const QFont& font);
  // The label of a column; null out of range.
  KvLabel* labelAtIndex(qsizetype index) const;
  qsizetype columnCount() const { return titleLabels_.size(); }
  void setFont(const QFont& font);
  // Ignored out of range; the colour stays for the column until the titles are replaced.
  void setFontColorForTitleAtIndex(const KvColor& color, qsizetype index);
  void setLabelBackgroundColor(const std::optional<KvColor>& color);

  bool drawsBottomBorder() const { return drawsBottomBorder_; }
  void setDrawsBottomBorder(bool draws);
  bool drawsTopBorder() const { return drawsTopBorder_; }
  void setDrawsTopBorder(bool draws);
  const std::optional<KvColor>& rowBackgroundColor() const { return rowBackgroundColor_; }
  void setRowBackgroundColor(const std::optional<KvColor>& color);

  bool isSelected() const { return selected_; }
  void setSelected(bool selected);

  KvView* topBorder() const { return topBorder_; }
  KvView* bottomBorder() const { return bottomBorder_; }
  void layoutView();
  void layoutSubviews() override { layoutView(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  void updateSelectionStyle();

  std::optional<KvColor> rowBackgroundColor_;
  KvView* bottomBorder_ = nullptr;
  KvView* topBorder_ = nullptr;
  bool drawsBottomBorder_ = true;
  bool drawsTopBorder_ = false;
  QList<KvLabel*> titleLabels_;
  // The height each label's text last needed, with what it was measured for: a reused row filled
  // with the same values (a reload after the columns changed) is not measured again.
  struct Measured {
    QString text;
    QFont font;
    double width = -1;
    double height = 0;
  };
  QList<Measured> measured_;
  QHash<qsizetype, KvColor> labelColorsDict_;
  bool selected_ = false;
};
