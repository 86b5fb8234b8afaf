#include "BRChartAxisCtrl.h"
#include "BRChartBarObject.h"
#include "BRChartBarsCtrl.h"
#include "BRChartDataSource.h"
#include "BRChartMainLayer.h"
#include "BRChartNSView.h"
#include "BRChartStringObject.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

namespace {

std::shared_ptr<BRChartDataSource> barData() {
  auto data = std::make_shared<BRChartDataSource>(1, 2, 1);
  data->setDoubleValueForRowColumn(80, 0, 0);
  data->setDoubleValueForRowColumn(40, 0, 1);
  data->setMinValueToDisplay(0);
  data->setMaxValueToDisplay(100);
  data->setRowLabelStringAtIndex(QStringLiteral("Income"), 0);
  return data;
}

double expectedScale() {
  bool ok = false;
  const double scale = qEnvironmentVariable("KV_EXPECTED_SCALE").toDouble(&ok);
  return ok ? scale : 1.0;
}

}  // namespace

TEST(BRChartNSViewTest, ShowsTheLayersAtTheDeviceScale) {
  BRChartNSView view;
  view.resize(400, 300);
  int typeChanges = 0;
  QObject::connect(&view, &BRChartNSView::chartTypeChanged, [&typeChanges] { ++typeChanges; });
  view.setChartType(3);
  view.setChartType(3);
  EXPECT_EQ(typeChanges, 1);
  view.setDataSource(barData());
  view.setClockTime(0.0);
  view.show();
  QApplication::processEvents();
  const QPixmap shot = view.grab();
  EXPECT_DOUBLE_EQ(view.layer()->contentsScale(), expectedScale());
  auto* ctrl = dynamic_cast<BRChartBarsCtrl*>(view.layer()->chartCtrl());
  ASSERT_NE(ctrl, nullptr);
  ASSERT_FALSE(ctrl->valueLabels().empty());
  EXPECT_DOUBLE_EQ(ctrl->valueLabels().front()->contentsScale(), expectedScale());
  ASSERT_EQ(ctrl->barObjects().size(), 1u);
  // The first bar's middle shows the row colour in the grabbed picture.
  const QImage image = shot.toImage();
  const QRectF bar = ctrl->barObjects()[0][0]->frame();
  const double dpr = shot.devicePixelRatio();
  const QColor seen = image.pixelColor(static_cast<int>(bar.center().x() * dpr),
                                       static_cast<int>((300 - bar.center().y()) * dpr));
  const QColor want = view.dataSource()->colorForRow(0);
  EXPECT_LE(std::abs(seen.red() - want.red()) + std::abs(seen.green() - want.green()), 60)
      << seen.name().toStdString();
  view.setZoomfactor(0);
  EXPECT_EQ(view.zoomfactor(), 1.0);
  view.setMinLabelDistance(-1);
  EXPECT_EQ(view.minLabelDistance(), 8.0);
}

TEST(BRChartNSViewTest, PrintsIntoAPdf) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("chart.pdf"));
  BRChartNSView view;
  view.resize(400, 300);
  view.setChartType(4);
  view.setDataSource(barData());
  {
    QPdfWriter writer(path);
    writer.setResolution(72);
    QPainter painter(&writer);
    view.drawForPrintingIntoCGContext(painter, QSizeF(400, 300));
  }
  const QString rendered = dir.filePath(QStringLiteral("rendered.pdf"));
  {
    QPdfWriter writer(rendered);
    writer.setResolution(72);
    QPainter painter(&writer);
    view.render(&painter);  // the widget's own painting takes the printing sequence
  }
  EXPECT_GT(QFileInfo(rendered).size(), 1000);
  EXPECT_FALSE(view.layer()->isInPDFOrPrintingMode());
  QFile pdf(path);
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  EXPECT_TRUE(pdf.read(5).startsWith("%PDF"));
  EXPECT_GT(pdf.size(), 1000);
  EXPECT_FALSE(view.layer()->isInPDFOrPrintingMode());
}
