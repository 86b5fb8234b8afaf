// Pictures of the orders pane in two themes at ratio 1 and 2: orders of all four kinds for two
// accounts (SEPA ones with and without a contact), the placeholders and the TAN-method chooser.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "Bundle.h"
#include "GalleryThemes.h"
#include "KvMultiPopUpAlert.h"
#include "NotificationCenter.h"
#include "OrdersTestSupport.h"

namespace orderstest {
namespace {

// Renders the orders pane into PNG files, one set for each pairing of two themes and two pixel
// ratios. The fixture first puts a temporary resources folder in place, with its own themes folder
// and links to the other assets, and only then runs the base set-up. The test fills the cached
// order lists of two accounts, then for each theme stores the key, reloads the colours and posts
// the change before it builds panes and photographs one state after another. Apart from a few
// assertions nothing is compared: the pictures are the result.
QImage onBackground(QWidget& widget, double ratio, const QColor& background) {
  QImage image((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(background);
  // DrawChildren alone leaves out the widget's own window background, so the theme colour filled
  // in above shows wherever no child paints.
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

class GalleryFixture : public OrdersFixture {
 protected:
  void SetUp() override {
    // Read before the folder is redirected, because the copy and the links below need the real one
    // as their source.
    const QString real = kvp::Bundle::resourcesFolder();
    ASSERT_TRUE(gallery::writeNightTheme(real + QStringLiteral("/themes/VerdaniTheme.theme"),
                                         resources.path()));
    // QFile::copy makes no directories, so the themes folder must already exist in the temporary
    // place at this point.
    QFile::copy(real + QStringLiteral("/themes/VerdaniTheme.theme"),
                resources.path() + QStringLiteral("/themes/VerdaniTheme.theme"));
    for (const char* folder : {"/svg", "/images", "/localization", "/model"})
      QFile::link(real + QLatin1String(folder), resources.path() + QLatin1String(folder));
    kvp::Bundle::setResourcesFolderForTesting(resources.path());
    OrdersFixture::SetUp();
  }
  void TearDown() override {
    OrdersFixture::TearDown();
    // The test stores this key in the shared defaults; left there, it would carry the last theme
    // into later tests.
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ThemeKey"));
  }
  QTemporaryDir resources;
};

TEST_F(GalleryFixture, WritesPicturesOfThePane) {
  QTemporaryDir temporary;
  // Without the variable the pictures land in a temporary folder that is deleted when the test
  // ends.
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  // The same IBAN as in order C1, so that one has a contact, while the IBAN of S1 gets none.
  contactWithIBAN("Stadtwerke Musterstadt", "DE02120300000000202051");
  auto club = hidab("D1", "Membership fee sports club", "12,50");
  club->setDauerauftragdetails(rule("M", 1, 99, "20260131", "20271231"));
  giro->cached_HBCI_RecurringTransactions =
      QVariantList{held(club), held(hidab("D2", "", "650,00"))};
  giro->cached_HBCI_SepaRecurringTransactions =
      QVariantList{held(hicdb("C1", pain("Stadtwerke Musterstadt", "DE02120300000000202051",
                                         "45.00", "Power and water, customer 4711")))};
  giro->cached_HBCI_DateBasedTransactions =
      QVariantList{held(hitub("T1", "Car repair invoice 2026-117", "1234,56", "20260702"))};
  savings->cached_HBCI_SepaDateBasedTransactions =
      QVariantList{held(hicsb("S1", pain("Erika Mustermann", "DE89370400440532013000", "300.00",
                                         "Birthday present", "2026-07-15")))};
  online->methods = KvAccountOrdersOnline::TanMethods{{"942", "mobile TAN"}, {"921", "App TAN"}};
  window.resize(760, 600);
  for (const QString& theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(theme, QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
    kvp::NotificationCenter::defaultCenter().post(KvColor::themeChangedNotification());
    const QColor background = KvColor::kavaroBackgroundColor().systemColor();
    for (double ratio : {1.0, 2.0}) {
      const QString suffix = QStringLiteral("_%1_%2x.png").arg(theme).arg(int(ratio));
      // Frees the old pane first; the assignment alone would build the new one while the old one
      // still existed.
      pane.reset();
      pane = std::make_unique<KvAccountOrdersStockGuiCtrl>(db.get(), online);
      pane->setPresentErrorHandler([](const KvErrorPtr&) {});
      pane->addAsSubViewToContainerView(&window);
      pane->mainView()->setFrame(QRectF(0, 0, 760, 600));
      auto shot = [&](const QString& name) {
        // Lets queued layout work finish before the picture; a name comes out like
        // orders_all_kinds_NightTheme_2x.png.
        QCoreApplication::processEvents();
        onBackground(window, ratio, background).save(out + "/orders_" + name + suffix);
      };
      show({giro, savings});
      pane->selectRow(rowOf("D1"));
      shot(QStringLiteral("all_kinds"));
      show({giro});
      shot(QStringLiteral("one_account"));
      KvCDAccount* cash = newAccount(QStringLiteral("Cash"), QStringLiteral("EUR"));
      show({cash});
      shot(QStringLiteral("no_provider"));
      KvCDAccount* fresh = connectedAccount(QStringLiteral("New"), QStringLiteral("999"));
      show({fresh});
      shot(QStringLiteral("not_loaded"));
      show({giro});
      // With two TAN methods on offer, deleting an order has to ask which to use, and that brings
      // up the chooser.
      pane->deleteOrderElement(pane->rows()[1].order);
      KvMultiPopUpAlert* chooser = pane->selectTanMethodAlert();
      ASSERT_TRUE(chooser);
      QCoreApplication::processEvents();
      if (QWidget* alertWindow = chooser->window()) {
        onBackground(*alertWindow, ratio, background).save(out + "/orders_tan_chooser" + suffix);
      }
      // Answers the chooser by hand, so it is closed before the next pass replaces the pane.
      pane->alertDidCloseWithResult(*chooser, 1, QVariant(), QVariant());
      QWidget* bar = pane->contentHeaderBarView();
      bar->resize(600, 40);
      onBackground(*bar, ratio, background).save(out + "/orders_header_bar" + suffix);
    }
  }
}

}  // namespace
}  // namespace orderstest
