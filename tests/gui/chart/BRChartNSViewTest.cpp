#include "BRChartAxisCtrl.h"
#include "BRChartBarObject.h"
#include "BRChartBarsCtrl.h"
#include "BRChartDataSource.h"
#include "BRChartMainLayer.h"
#include "BRChartNSView.h"
#include "BRChartStringObject.h"
#include "Layer.h"
#include "LayerHostWidget.h"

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

// The chart rendered into images at ratio 1 and 2 (kept in KV_GALLERY_DIR when set, for a
// reviewer): the first bar's middle shows the row colour at both ratios.
TEST(BRChartNSViewTest, RendersAtRatioOneAndTwo) {
  QTemporaryDir temporary;
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  BRChartNSView view;
  view.resize(400, 300);
  view.setChartType(3);
  view.setDataSource(barData());
  view.setClockTime(0.0);
  view.show();
  QApplication::processEvents();
  auto* ctrl = dynamic_cast<BRChartBarsCtrl*>(view.layer()->chartCtrl());
  ASSERT_NE(ctrl, nullptr);
  for (const double ratio : {1.0, 2.0}) {
    QImage image(QSize(int(400 * ratio), int(300 * ratio)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    view.render(&image);
    ASSERT_TRUE(image.save(QStringLiteral("%1/chart_bars_%2x.png").arg(out).arg(int(ratio))));
    const QRectF bar = ctrl->barObjects()[0][0]->frame();
    const QColor seen =
        image.pixelColor(int(bar.center().x() * ratio), int((300 - bar.center().y()) * ratio));
    const QColor want = view.dataSource()->colorForRow(0);
    EXPECT_LE(std::abs(seen.red() - want.red()) + std::abs(seen.green() - want.green()) +
                  std::abs(seen.blue() - want.blue()),
              60)
        << seen.name().toStdString() << " at ratio " << ratio;
    // The layers cover the whole view: no transparent corner.
    EXPECT_EQ(image.pixelColor(int(2 * ratio), int(2 * ratio)).alpha(), 255);
  }
}

// The view is a layer host whose root is the chart's main layer: it hit-tests through the tree
// and the root follows a resize at once, without animation.
TEST(BRChartNSViewTest, HostsTheMainLayerAsItsRoot) {
  BRChartNSView view;
  view.resize(400, 300);
  view.setChartType(3);
  view.setDataSource(barData());
  view.setClockTime(0.0);
  view.show();
  QApplication::processEvents();
  kvp::LayerHostWidget& host = view;
  EXPECT_EQ(host.rootLayer().get(), view.layer());
  auto* ctrl = dynamic_cast<BRChartBarsCtrl*>(view.layer()->chartCtrl());
  ASSERT_NE(ctrl, nullptr);
  const QRectF bar = ctrl->barObjects()[0][0]->frame();
  // The bar's frame counts y up from the bottom; widget points count down from the top.
  const QPointF widgetPoint = host.widgetPointFromLayerPoint(bar.center());
  EXPECT_EQ(widgetPoint, QPointF(bar.center().x(), 300 - bar.center().y()));
  EXPECT_NE(host.hitTestWidgetPoint(widgetPoint), nullptr);
  EXPECT_EQ(host.hitTestWidgetPoint(QPointF(-5, -5)), nullptr);
  view.resize(500, 320);
  QApplication::processEvents();
  EXPECT_EQ(view.layer()->frame(), QRectF(0, 0, 500, 320));
  EXPECT_TRUE(view.layer()->animations().empty());
}

// A line chart rendered before it was ever painted (a picture, a chart a pane made a moment ago)
// shows its line at once; once shown, a change of the data animates again.
TEST(BRChartNSViewTest, TheFirstPictureShowsTheLineAndLaterChangesAnimate) {
  auto data = std::make_shared<BRChartDataSource>(1, 4, 1);
  for (uint64_t column = 0; column < 4; ++column)
    data->setDoubleValueForRowColumn(double(column) * 30, 0, column);
  data->setMinValueToDisplay(0);
  data->setMaxValueToDisplay(100);
  // As a pane makes its chart inside a shown window: small first, then placed.
  QWidget window;
  window.resize(420, 320);
  window.show();
  auto* view = new BRChartNSView(&window);
  view->setGeometry(0, 0, 150, 150);
  view->setChartType(2);
  view->setDataSource(data);
  view->setMinLabelDistance(20);
  view->setSmoothLines(true);
  view->show();
  view->update();
  view->setGeometry(10, 10, 400, 300);
  view->setClockTime(5.0);
  QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  window.render(&image);
  const QColor want = data->colorForRow(0);
  int linePixels = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor seen = image.pixelColor(x, y);
      if (std::abs(seen.red() - want.red()) + std::abs(seen.green() - want.green()) +
              std::abs(seen.blue() - want.blue()) <=
          40)
        ++linePixels;
    }
  // A line across the plot has at least one pixel per column of the plot's width.
  auto* axes = dynamic_cast<BRChartAxisCtrl*>(view->layer()->chartCtrl());
  ASSERT_NE(axes, nullptr);
  EXPECT_GE(linePixels, int(axes->plotArea().width())) << "line pixels in the first picture";

  data->setDoubleValueForRowColumn(100, 0, 0);
  view->update();
  EXPECT_TRUE(view->layer()->hasRunningAnimations(view->clockTime()))
      << "a shown chart animates its change";
}
