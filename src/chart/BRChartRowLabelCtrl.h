#pragma once

#include "BRChartBaseCtrl.h"

#include <QtCore/QSizeF>
#include <QtGui/QFont>

#include <memory>
#include <optional>
#include <vector>

class BRChartColorBlobObject;
class BRChartStringObject;

// The legend below every chart with content: per data row a colour mark and a text, laid out in
// centred lines along the bottom of the content rect, which then shrinks by the legend's height.
// Also holds the title block (title and subtitle) that the axis, pie and filled-bar controllers
// place, and the label-height measure the axis controller uses.
class BRChartRowLabelCtrl : public BRChartBaseCtrl {
 public:
  explicit BRChartRowLabelCtrl(BRChartMainLayer* mainLayer);
  ~BRChartRowLabelCtrl() override;

  // The rounded height of "0" in the font's face at its size × zoom; the system font of
  // 12 × zoom when there is no font.
  double calculateLabelHeightWithFont(const std::optional<QFont>& font) const;
  // Lays the legend out in `rect` with at most `maxLines` lines; returns the height it takes.
  // Rows that find no room end the last line as "and N more" (`moreLabel`).
  double layoutRowLabelsInRectMaxNumOfLines(const QRectF& rect, uint64_t maxLines);
  void updateLayout() override;
  void drawForPDFOrPrintingInContext(QPainter& context) override;
  void setContentsScale(double scale) override;

  // ---- Title block --------------------------------------------------------------------------
  QSizeF calculateChartTitleSizes();
  void updateChartTitles(const QRectF& rect);

  const std::vector<std::unique_ptr<BRChartStringObject>>& rowLabels() const { return rowLabels_; }
  const std::vector<std::unique_ptr<BRChartColorBlobObject>>& rowSymbols() const {
    return rowSymbols_;
  }
  // "and N more" while rows find no room in the legend's lines; null otherwise.
  BRChartStringObject* moreLabel() const { return moreLabel_.get(); }
  BRChartStringObject* chartTitleObject() const { return chartTitle_.get(); }
  BRChartStringObject* chartSubTitleObject() const { return chartSubTitle_.get(); }

 protected:
  // Creates a string object with the main layer's contents scale, its layer in the main layer.
  std::unique_ptr<BRChartStringObject> newStringObject() const;
  // Sets text, font, colour (when valid) and zoom where they differ; true when something changed.
  bool configureString(BRChartStringObject& object, const QString& text, const QFont& font,
                       const QColor& color) const;
  void drawTitlesForPrinting(QPainter& context);
  void setTitlesContentsScale(double scale);

  QSizeF titlesSize_;
  double titleHeight_ = 0;
  double subTitleHeight_ = 0;
  std::unique_ptr<BRChartStringObject> chartTitle_;
  std::unique_ptr<BRChartStringObject> chartSubTitle_;

 private:
  // One pass of the legend's layout, keeping `reserve` free at the end of the last line for
  // "and N more" (placed only then); `overflowed` tells whether rows found no room.
  double layoutRowLabels(const QRectF& rect, uint64_t maxLines, double reserve, bool* overflowed);

  std::unique_ptr<BRChartStringObject> moreLabel_;
  std::vector<std::unique_ptr<BRChartStringObject>> rowLabels_;
  std::vector<std::unique_ptr<BRChartColorBlobObject>> rowSymbols_;
};
