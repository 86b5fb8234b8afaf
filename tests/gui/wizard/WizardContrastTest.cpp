// The step panel veils the wizard's dark ground; its texts take the theme's text colour, so in the
// day and the night theme, at ratio 1 and 2, the panel as drawn must leave that colour readable:
// at least 3 : 1 (WCAG's measure for large text; the day theme's panel gives some 4 : 1).
#include <QtCore/QFile>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <cmath>

#include "Bundle.h"
#include "GalleryThemes.h"
#include "KvColor.h"
#include "KvWizardContextView.h"
#include "KvWizardCtrl.h"
#include "KvWizardProtocol.h"
#include "KvWizardView.h"
#include "UserDefaults.h"

namespace {

// WCAG 2's relative luminance and contrast ratio: an independent measure of readability.
double luminance(const QColor& color) {
  const auto linear = [](double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
         0.0722 * linear(color.blueF());
}

double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

class Host : public KvWizardProtocol {
 public:
  void showWizardView(QWidget* view) override {
    view->setParent(&window);
    if (auto* v = dynamic_cast<kvp::ViewInterface*>(view)) v->setFrame(QRectF(0, 0, 900, 560));
    view->show();
  }
  void wizardDidFinishWithObject(kvp::ManagedObject*) override {}
  void wizardWasCanceled() override {}
  QWidget window;
};

TEST(WizardContrast, TheStepPanelKeepsTheThemesTextReadable) {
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
  for (const QString& theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    SCOPED_TRACE(theme.toStdString());
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(theme, QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
    Host host;
    host.window.resize(900, 560);
    host.window.show();
    KvWizardCtrl ctrl(nullptr, 1, &host);
    KvWizardView* view = ctrl.wizardMainView();
    ASSERT_TRUE(view);
    QApplication::processEvents();
    KvWizardContextView* panel = view->currentContextView();
    ASSERT_TRUE(panel);
    const QColor text = KvColor::kavaroNormalTextColor().systemColor();
    // A point of the panel's own ground: its bottom left corner, clear of its fields.
    const QPoint corner = panel->mapTo(view, QPoint(4, panel->height() - 5));
    for (double ratio : {1.0, 2.0}) {
      QImage image((QSizeF(view->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(ratio);
      image.fill(Qt::transparent);
      view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
      const QColor ground = image.pixelColor((QPointF(corner) * ratio).toPoint());
      EXPECT_GE(contrast(ground, text), 3.0)
          << "ratio " << ratio << ": text " << text.name().toStdString() << " on "
          << ground.name().toStdString();
    }
  }
}

}  // namespace
