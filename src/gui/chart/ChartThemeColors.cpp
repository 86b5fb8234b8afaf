#include "ChartThemeColors.h"

#include "BRChartDataSource.h"
#include "KvColor.h"

void applyThemeColors(BRChartDataSource& source) {
  const KvColor text = KvColor::kavaroMainFontColor();
  const QColor ground = KvColor::kavaroBackgroundColor().systemColor();
  source.setMainBackgroundCGColor(ground);
  source.setChartBackgroundCGColor(ground);
  source.setGridColorCG(text.colorWithNewAlpha(0.75).systemColor());
  source.setGridLineColorCG(text.colorWithNewAlpha(0.1).systemColor());
  source.setTitleColorCG(text.systemColor());
  source.setSubtitleColorCG(text.systemColor());
}
