// The display pane's section switch stands on the pane's ground: in the night theme its segments
// must be drawn in that theme's ground and text colours, not as a white block, and a theme change
// while the pane is open must reach them too.
#include <QtCore/QFile>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

#include "Bundle.h"
#include "GalleryThemes.h"
#include "KvAppDisplayPreferencePane.h"
#include "KvButton.h"
#include "KvColor.h"
#include "KvSegmentedControl.h"
#include "UserDefaults.h"

namespace {

bool near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 &&
         std::abs(a.blue() - b.blue()) <= 6;
}

// The colour of the unselected middle segment as drawn, beside its title.
QColor segmentGround(KvSegmentedControl& control, double ratio) {
  KvButton* segment = control.buttonAtIndex(1);
  QImage image((QSizeF(segment->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  segment->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image.pixelColor((QPointF(3, segment->height() / 2.0) * ratio).toPoint());
}

void useTheme(const QString& theme) {
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(theme, QStringLiteral("ThemeKey"));
  KvColor::reloadKavaroColors();
}

TEST(SegmentedTheme, DisplayPaneSectionSwitchFollowsTheTheme) {
  QTemporaryDir resources;
  const QString real = kvp::Bundle::resourcesFolder();
  ASSERT_TRUE(gallery::writeNightTheme(real + QStringLiteral("/themes/VerdaniTheme.theme"),
                                       resources.path()));
  QFile::copy(real + QStringLiteral("/themes/VerdaniTheme.theme"),
              resources.path() + QStringLiteral("/themes/VerdaniTheme.theme"));
  for (const char* folder : {"/svg", "/images", "/localization"})
    QFile::link(real + QLatin1String(folder), resources.path() + QLatin1String(folder));
  kvp::Bundle::setResourcesFolderForTesting(resources.path());
  const auto restore = qScopeGuard([] {
    kvp::Bundle::setResourcesFolderForTesting(QString());
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
  });
  useTheme(QStringLiteral("NightTheme"));
  const QColor nightGround = KvColor::kavaroBackgroundColor().systemColor();
  ASSERT_LT(nightGround.lightness(), 128);
  KvAppDisplayPreferencePane pane;
  pane.loadNib();
  KvSegmentedControl* control = pane.segmentedControl();
  ASSERT_TRUE(control);
  QApplication::processEvents();
  for (double ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    const QColor drawn = segmentGround(*control, ratio);
    EXPECT_TRUE(near(drawn, nightGround))
        << drawn.name().toStdString() << " for " << nightGround.name().toStdString();
  }
  // The unselected titles read on that ground.
  EXPECT_GT(control->buttonAtIndex(1)->titleColor().systemColor().lightness(), 128);
  // Back to the day theme with the pane open.
  useTheme(QStringLiteral("VerdaniTheme"));
  QApplication::processEvents();
  const QColor dayGround = KvColor::kavaroBackgroundColor().systemColor();
  for (double ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    const QColor drawn = segmentGround(*control, ratio);
    EXPECT_TRUE(near(drawn, dayGround))
        << drawn.name().toStdString() << " for " << dayGround.name().toStdString();
  }
  EXPECT_LT(control->buttonAtIndex(1)->titleColor().systemColor().lightness(), 128);
}

}  // namespace
