/*
 * Colours a chart source either from the application's theme or for paper. Both functions set the
 * same six colours, so calling one fully replaces what the other set.
 */
#include "ChartThemeColors.h"

#include "BRChartDataSource.h"
#include "KvColor.h"

void applyChartThemeColors(BRChartDataSource& source) {
  const KvColor text = KvColor::kavaroMainFontColor();
  const QColor ground = KvColor::kavaroBackgroundColor().systemColor();
  source.setMainBackgroundCGColor(ground);
  source.setChartBackgroundCGColor(ground);
  source.setGridColorCG(text.colorWithNewAlpha(0.75).systemColor());
  source.setGridLineColorCG(text.colorWithNewAlpha(0.1).systemColor());
  source.setTitleColorCG(text.systemColor());
  source.setSubtitleColorCG(text.systemColor());
}

void applyChartPaperColors(BRChartDataSource& source) {
  // A freshly constructed source supplies its default grid and title colours, so paper output
  // doesn't inherit theme colours already set on the passed source.
  const BRChartDataSource paper;
  source.setMainBackgroundCGColor(QColor(Qt::white));
  source.setChartBackgroundCGColor(QColor::fromRgbF(1, 1, 1, 0.75f));
  source.setGridColorCG(paper.gridCGColor());
  source.setGridLineColorCG(paper.gridLineCGColor());
  source.setTitleColorCG(paper.chartTitleColor());
  source.setSubtitleColorCG(paper.chartSubtitleColor());
}
