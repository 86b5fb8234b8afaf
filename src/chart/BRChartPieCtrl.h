#pragma once

#include "BRChartRowLabelCtrl.h"

#include <QtGui/QColor>
#include <QtGui/QPainterPath>

#include <vector>

class BRChartBackgroundColorObject;
class BRChartBaseShapeObject;
class BRChartPiePartShapeObject;

// Chart type 4: one slice per data row sized by the magnitude of its value in column 0, clockwise
// from twelve o'clock, with separators, an outline around the filled part and a dashed outline
// around the part a larger target value leaves empty. Slices, separators and outlines move to
// new angles with 0.75 s keyframe animations (33 keyframes).
class BRChartPieCtrl : public BRChartRowLabelCtrl {
 public:
  explicit BRChartPieCtrl(BRChartMainLayer* mainLayer);
  ~BRChartPieCtrl() override;

  void updateLayout() override;
  double updatePieElementForRowAndSumStartAngelPieFrameExactAngle(uint64_t row, double sum,
                                                                  double start,
                                                                  const QRectF& pieFrame,
                                                                  bool exact);
  void updateBorderElementForRowWithAngelPieFrameHidden(size_t index, double angle,
                                                        const QRectF& pieFrame, bool hidden);
  static QPainterPath newBorderPathForStartAngleEndAnglePieFrame(double start, double end,
                                                                 const QRectF& pieFrame);
  static QPainterPath newMissingBorderPathForAnglePieFrame(double angle, const QRectF& pieFrame);
  void drawForPDFOrPrintingInContext(QPainter& context) override;
  void setContentsScale(double scale) override;

  BRChartBackgroundColorObject& chartBackground() const { return *chartBackground_; }
  const std::vector<std::unique_ptr<BRChartPiePartShapeObject>>& pieParts() const {
    return pieParts_;
  }
  const std::vector<std::unique_ptr<BRChartBaseShapeObject>>& borderLines() const {
    return borderLines_;
  }
  BRChartBaseShapeObject* borderObject() const { return borderObject_.get(); }
  BRChartBaseShapeObject* missingBorderObject() const { return missingBorderObject_.get(); }

 private:
  std::unique_ptr<BRChartBackgroundColorObject> chartBackground_;
  double oldBorderStartAngle_;
  double oldBorderEndAngle_;
  QColor borderColor_;
  std::vector<std::unique_ptr<BRChartPiePartShapeObject>> pieParts_;
  std::vector<std::unique_ptr<BRChartBaseShapeObject>> borderLines_;
  std::vector<double> oldBorderAngles_;
  std::unique_ptr<BRChartBaseShapeObject> borderObject_;
  std::unique_ptr<BRChartBaseShapeObject> missingBorderObject_;
};
