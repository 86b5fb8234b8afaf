// Pictures of the chip-card details pane for a reader without a card, a DDV card (with and
// without purse, with each fault count), an RSA card and a plain purse card, of the PIN window
// and of the insert-card window mid-slide, in two themes at ratio 1 and 2, for a reviewer.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <cmath>

#include "Bundle.h"
#include "ChipcardTestSupport.h"
#include "GalleryThemes.h"
#include "KvColor.h"
#include "KvOsxSmartCardDetailGuiCtrl.h"
#include "KvOsxSmartCardInsertCardWindow.h"
#include "KvOsxSmartCardPinAlertWindow.h"
#include "KvSmartCard.h"
#include "KvSmartCardReader.h"
#include "UserDefaults.h"
#include "ViewInterface.h"

namespace {

// Draws the details pane, the PIN window and the insert-card window into PNG files, one for each
// scene, theme and pixel ratio. It fails when a picture can't be written, but does not judge how
// one looks. The test first sets up a resources folder holding both themes, then for each theme
// reloads the colours before it builds any widget. Each widget goes through save, which renders it
// at both ratios with renderWidget.
QImage renderWidget(QWidget& widget, double ratio) {
  QImage image(
      QSize(int(std::lround(widget.width() * ratio)), int(std::lround(widget.height() * ratio))),
      QImage::Format_ARGB32_Premultiplied);
  // Lets the widget paint in its own coordinates while the image holds more pixels: 640 by 420 at
  // ratio 2 fills 1280 by 840.
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);
  return image;
}

}  // namespace

TEST(ChipcardGallery, WritesAPictureOfEachWindow) {
  QTemporaryDir temporary;
  // Without the variable the pictures land in a temporary folder and are deleted with it when the
  // test ends.
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  QTemporaryDir resources;
  // Has to be read before the folder is switched below, as the themes and links are taken from
  // here.
  const QString real = kvp::Bundle::resourcesFolder();
  ASSERT_TRUE(gallery::writeNightTheme(real + QStringLiteral("/themes/VerdaniTheme.theme"),
                                       resources.path()));
  // QFile::copy creates no folders, so the themes folder must be there by now; this runs after the
  // night theme was written.
  QFile::copy(real + QStringLiteral("/themes/VerdaniTheme.theme"),
              resources.path() + QStringLiteral("/themes/VerdaniTheme.theme"));
  for (const char* folder : {"/svg", "/images", "/localization"})
    QFile::link(real + QLatin1String(folder), resources.path() + QLatin1String(folder));
  kvp::Bundle::setResourcesFolderForTesting(resources.path());

  // The notice names the program as the user knows it.
  QCoreApplication::setApplicationName(QStringLiteral("Kavaro"));
  chipcardtest::FakeChipcardWorld world;
  world.setReaders({QStringLiteral("Reader 1")});
  for (const QString& theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(theme, QStringLiteral("ThemeKey"));
    // Storing the theme's name comes first, since the reload is what brings the new choice into
    // the colours.
    KvColor::reloadKavaroColors();
    // A failed ASSERT leaves only this lambda, not the test, so the calls are wrapped in
    // ASSERT_NO_FATAL_FAILURE to stop there.
    auto save = [&](QWidget& widget, const QString& name) {
      // Lets pending layout and update events run before the widget is drawn.
      QApplication::processEvents();
      for (double ratio : {1.0, 2.0}) {
        const QImage image = renderWidget(widget, ratio);
        // Gives names such as chipcard_pane_ddv3_VerdaniTheme_2x.png.
        const QString file =
            QStringLiteral("%1/chipcard_%2_%3_%4x.png").arg(out, name, theme).arg(int(ratio));
        ASSERT_TRUE(image.save(file)) << file.toStdString();
      }
    };
    const struct {
      const char* name;
      std::optional<QString> type;
      bool purse;
      // Plays no part in the row without a card; -1 stands for a count that is not known.
      int retries;
    } panes[] = {
        {"pane_nocard", std::nullopt, false, 3},
        {"pane_ddv3", QStringLiteral("KvSmartCardTypeHbciDDV"), false, 3},
        {"pane_ddv2_purse", QStringLiteral("KvSmartCardTypeHbciDDV"), true, 2},
        {"pane_ddv1", QStringLiteral("KvSmartCardTypeHbciDDV"), false, 1},
        {"pane_ddv0", QStringLiteral("KvSmartCardTypeHbciDDV"), false, 0},
        {"pane_ddv_unknown", QStringLiteral("KvSmartCardTypeHbciDDV"), false, -1},
        {"pane_rsa", QStringLiteral("KvSmartCardTypeHbciZKA"), false, 3},
        {"pane_purse", QStringLiteral("KvSmartCardTypeGeneric"), true, 3},
    };
    for (const auto& entry : panes) {
      if (entry.type) {
        chipcardtest::CardSpec spec;
        spec.type = *entry.type;
        spec.purse = entry.purse;
        spec.retries = entry.retries;
        world.insertCard(spec);
      }
      // Declared before the pane, so it is destroyed after it.
      QWidget window;
      window.resize(640, 420);
      window.setAutoFillBackground(true);
      QPalette palette = window.palette();
      palette.setColor(QPalette::Window,
                       KvColor::kavaroTransactionListBackgroundColor().systemColor());
      window.setPalette(palette);
      KvOsxSmartCardDetailGuiCtrl pane(
          world.controller->getReaderWithName(QStringLiteral("Reader 1")));
      pane.addAsSubViewToContainerView(&window);
      if (auto* view = kvp::ViewInterface::viewOf(pane.contentView()))
        view->setFrame(QRectF(0, 0, 640, 420));
      pane.updateLayout();
      window.show();
      ASSERT_NO_FATAL_FAILURE(save(window, QString::fromLatin1(entry.name)));
      // Empties the reader for the next row and, after the last one, for the next theme, whose
      // first picture needs a reader without a card.
      if (entry.type) world.removeCard(QStringLiteral("Reader 1"));
    }
    const auto card = world.controller->getReaderWithName(QStringLiteral("Reader 1"));
    auto pinCard = std::make_shared<KvSmartCard>();
    pinCard->setCardReader(card);
    double now = 0.5;
    {
      KvOsxSmartCardPinAlertWindow pin(pinCard.get(), [&now] { return now; });
      pin.show();
      now = 1.0;  // the keys fully lit
      ASSERT_NO_FATAL_FAILURE(save(pin, QStringLiteral("pinwindow")));
    }
    {
      // Set back before the window is built, so that its animation starts at 0. The window reads
      // the variable by reference, and the later change to 2.0 moves it to the middle of the
      // slide.
      now = 0;
      KvOsxSmartCardInsertCardWindow insert(QRect(100, 100, 260, 360), [&now] { return now; });
      insert.show();
      now = 2.0;  // half-way into the reader
      ASSERT_NO_FATAL_FAILURE(save(insert, QStringLiteral("insertcard_midslide")));
    }
  }
}
