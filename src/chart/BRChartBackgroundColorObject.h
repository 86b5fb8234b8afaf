#pragma once

#include "BRChartBaseObject.h"

// A background: its colour (white at 0.75 alpha at first) is the layer's background on screen and
// fills the bounds in print.
class BRChartBackgroundColorObject : public BRChartBaseObject {
 public:
  BRChartBackgroundColorObject();
  QColor backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const QColor& color);
  void drawContentWithModeAndZoomFactorInContext(int mode, float zoom, QPainter& context) override;
  // The base's print drawing when there is a colour; nothing otherwise.
  void drawForPDFOrPrintingInContext(QPainter& context);

 private:
  QColor backgroundColor_;
};
