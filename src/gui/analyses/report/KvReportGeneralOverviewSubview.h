#pragma once

#include "KvReportGeneralSubview.h"
#include "KvReportTextStyle.h"

// The base of the overview blocks: one text style (light 12, right-aligned, cut in the middle)
// and the row distance shared by all of them.
class KvReportGeneralOverviewSubview : public KvReportGeneralSubview {
 public:
  KvReportGeneralOverviewSubview(const QRectF& frame, KvCDReport* report);
  ~KvReportGeneralOverviewSubview() override;

 protected:
  // Draws label–value rows meeting at the centre line: labels right-aligned 4 points left of it
  // and never across it, values from 4 points right of it.
  void drawLabelValueRows(QPainter& painter, const QList<QPair<QString, QString>>& rows) const;

  KvReportTextStyle normalAttributes;
  double lineDistance = 2.0;
};
