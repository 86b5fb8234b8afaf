/*
 * Draws the five chart types from one fixed data set and compares the pictures pixel by pixel,
 * once against stored PNGs and once between the layer tree and the print drawing. Both tests save
 * their images to a temporary folder, because the comparison is done by an external program that
 * takes file paths. A negative count means that the comparison itself failed, so the tests assert
 * on it before they apply the limit.
 */
#include "ChartTestSupport.h"

#include "Bundle.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace {

std::shared_ptr<BRChartDataSource> sampleData(int type) {
  // Types 4 and 5 get four rows of one column, the others three rows of six columns. The fourth
  // row is therefore used only by types 4 and 5, with its first value 80.
  const bool single = type == 4 || type == 5;
  auto data = std::make_shared<BRChartDataSource>(single ? 4 : 3, single ? 1 : 6, 1);
  const double values[4][6] = {{120, 340, -80, 560, 410, 300},
                               {60, 150, 220, 180, -140, 90},
                               {300, 250, 280, 120, 200, 260},
                               {80, 0, 0, 0, 0, 0}};
  for (uint64_t r = 0; r < data->rows(); ++r)
    for (uint64_t c = 0; c < data->columns(); ++c)
      data->setDoubleValueForRowColumn(values[r][c], r, c);
  const char* rows[] = {"Income", "Expenses", "Savings", "Other"};
  for (uint64_t r = 0; r < data->rows(); ++r)
    data->setRowLabelStringAtIndex(QString::fromLatin1(rows[r]), r);
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun"};
  for (uint64_t c = 0; c < data->columns(); ++c)
    data->setColumnLabelStringAtIndex(QString::fromLatin1(months[c]), c);
  data->setChartTitle(QStringLiteral("Monthly overview"));
  data->setChartSubtitle(QStringLiteral("First half year"));
  data->setValuesLineLabel(QStringLiteral("EUR"));
  data->setColumnsLineLabel(QStringLiteral("Month"));
  // The fixed range holds every value above, from -140 to 560, so the scale does not depend on the
  // data.
  data->setMinValueToDisplay(-200);
  data->setMaxValueToDisplay(600);
  data->setBorderLeft(8);
  data->setBorderRight(8);
  data->setBorderTop(6);
  data->setBorderBottom(6);
  if (type == 5) data->setTargetValue(400);
  return data;
}

QString goldenPath(int type) {
  return QStringLiteral(KV_TEST_DATA_DIR "/golden/chart_type%1.png").arg(type);
}

// Pixels differing by more than 10 % between two images, counted by ImageMagick.
long differingPixels(const QString& a, const QString& b) {
  QProcess compare;
  // The count arrives on standard error. The exit code is not checked, because ImageMagick also
  // returns nonzero when the images merely differ.
  compare.start(QStringLiteral("/usr/bin/compare"),
                {QStringLiteral("-metric"), QStringLiteral("AE"), QStringLiteral("-fuzz"),
                 QStringLiteral("10%"), a, b, QStringLiteral("null:")});
  // Also false when the program cannot be started, so a missing ImageMagick gives -1 and not a
  // count of 0.
  if (!compare.waitForFinished(30000)) return -1;
  bool ok = false;
  // Only the first word is parsed: "1440 (0.01)" gives 1440, while an error message gives -1.
  const long count = QString::fromUtf8(compare.readAllStandardError())
                         .trimmed()
                         .split(QLatin1Char(' '))
                         .first()
                         .toLong(&ok);
  return ok ? count : -1;
}

}  // namespace

// Each chart type with legend, titles and captions against a golden image reviewed by eye.
// KV_WRITE_GOLDEN=1 writes the goldens instead.
TEST(ChartGoldenTest, EachChartTypeMatchesItsGolden) {
  QTemporaryDir dir;
  for (int type = 1; type <= 5; ++type) {
    SCOPED_TRACE(type);
    auto layer = charttest::makeChart(type, sampleData(type), 480, 300);
    const QImage image = charttest::renderLayersAfter(*layer, 10.0);
    if (qEnvironmentVariableIsSet("KV_WRITE_GOLDEN")) {
      QDir().mkpath(QStringLiteral(KV_TEST_DATA_DIR "/golden"));
      ASSERT_TRUE(image.save(goldenPath(type)));
      continue;
    }
    const QString made = dir.filePath(QStringLiteral("made%1.png").arg(type));
    ASSERT_TRUE(image.save(made));
    const long differing = differingPixels(made, goldenPath(type));
    ASSERT_GE(differing, 0);
    // 480 * 300 / 100 allows 1440 pixels, 1 % of the image.
    EXPECT_LE(differing, 480 * 300 / 100);
  }
}

// One chart through the layer tree and through the print drawing, same size, on white, textures
// off: at most 1 % of the pixels differ.
TEST(ChartGoldenTest, LayerTreeAndPrintDrawingAgree) {
  QTemporaryDir dir;
  kvp::Bundle::setResourcesFolderForTesting(dir.path());  // no "tex1": no texture
  for (int type = 1; type <= 5; ++type) {
    SCOPED_TRACE(type);
    auto layer = charttest::makeChart(type, sampleData(type), 480, 300);
    const QImage screen = charttest::renderLayersAfter(*layer, 10.0);
    // renderPrint lays out the same layer again in print mode, so the screen image has to be taken
    // first.
    const QImage print = charttest::renderPrint(*layer);
    const QString a = dir.filePath(QStringLiteral("screen%1.png").arg(type));
    const QString b = dir.filePath(QStringLiteral("print%1.png").arg(type));
    ASSERT_TRUE(screen.save(a));
    ASSERT_TRUE(print.save(b));
    // Extra copies for looking at; their saving is not checked, so a missing folder does not fail
    // the test.
    if (qEnvironmentVariableIsSet("KV_CHART_PNG_DIR")) {
      screen.save(qEnvironmentVariable("KV_CHART_PNG_DIR") +
                  QStringLiteral("/screen%1.png").arg(type));
      print.save(qEnvironmentVariable("KV_CHART_PNG_DIR") +
                 QStringLiteral("/print%1.png").arg(type));
    }
    const long differing = differingPixels(a, b);
    ASSERT_GE(differing, 0);
    EXPECT_LE(differing, 480 * 300 / 100);
  }
  kvp::Bundle::setResourcesFolderForTesting(QString());
}
