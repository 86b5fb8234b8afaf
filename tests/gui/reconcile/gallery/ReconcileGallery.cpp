// Pictures of the reconciliation pane in two themes at ratio 1 and 2: a reconciled period, an
// open one with the search bar, and entries of different states selected.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "Bundle.h"
#include "GalleryThemes.h"
#include "KvReconcileObjectsListView.h"
#include "KvReconcileTransactionsListView.h"
#include "KvTransactionSearchBar.h"
#include "NotificationCenter.h"
#include "ReconcileTestSupport.h"
#include "UserDefaults.h"

namespace reconciletest {
namespace {

// Renders a widget over a plain colour. A 1100 by 760 widget at ratio 2 gives 2200 by 1520 pixels.
// DrawChildren without DrawWindowBackground keeps the widget's own window background from covering
// the fill.
QImage onBackground(QWidget& widget, double ratio, const QColor& background) {
  QImage image((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  // Has to precede render(), so that painting uses logical coordinates and fills the enlarged
  // image.
  image.setDevicePixelRatio(ratio);
  image.fill(background);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// The gallery's themes in a resources folder of its own.
class GalleryFixture : public ReconcileFixture {
 protected:
  // Builds the folder first and calls the base SetUp() last, so that the database, window and pane
  // come up with the replaced resources. The real path has to be read before the redirection.
  void SetUp() override {
    const QString real = kvp::Bundle::resourcesFolder();
    ASSERT_TRUE(gallery::writeNightTheme(real + QStringLiteral("/themes/VerdaniTheme.theme"),
                                         resources.path()));
    // QFile::copy creates no folders, so this runs after the night theme has been written into the
    // same tree.
    QFile::copy(real + QStringLiteral("/themes/VerdaniTheme.theme"),
                resources.path() + QStringLiteral("/themes/VerdaniTheme.theme"));
    for (const char* folder : {"/svg", "/images", "/localization", "/model"})
      QFile::link(real + QLatin1String(folder), resources.path() + QLatin1String(folder));
    kvp::Bundle::setResourcesFolderForTesting(resources.path());
    ReconcileFixture::SetUp();
  }
  void TearDown() override {
    ReconcileFixture::TearDown();
    // The theme choice is a shared default and would otherwise carry over to the next test.
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ThemeKey"));
  }
  QTemporaryDir resources;
};

// Writes four pictures for each of two themes and two ratios, 16 files in all.
TEST_F(GalleryFixture, WritesPicturesOfThePane) {
  QTemporaryDir temporary;
  // Without KV_GALLERY_DIR the pictures go into the temporary folder and disappear with it at the
  // end of the test.
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  const char* titles[] = {"Salary", "Rent", "Café Central", "Electricity", "Bakery", "Insurance"};
  const char* amounts[] = {"2450.00", "-820.00", "-12.40", "-64.00", "-7.85", "-39.90"};
  for (int i = 0; i < 6; ++i) {
    // The first four entries get state 2, the fifth 1 and the sixth 0. Those with state 2 add up
    // to 2450.00 - 820.00 - 12.40 - 64.00 = 1553.60, which takes March from its start balance of
    // 1000 to exactly 2553.60.
    KvCDEntry* e = entry(day(2026, 3, 2 + 4 * i), amounts[i], i < 4 ? 2 : (i == 4 ? 1 : 0));
    tm->setTitleForTransaction(QString::fromUtf8(titles[i]), e);
    // In April only the salary has state 2. 2553.60 + 2450.00 = 5003.60 misses the end balance of
    // 3500, so this period stays open.
    KvCDEntry* f = entry(day(2026, 4, 3 + 4 * i), amounts[i], i == 0 ? 2 : 0);
    tm->setTitleForTransaction(QString::fromUtf8(titles[i]), f);
  }
  KvCDReconcile* march = period(2026, 3, 1, 2026, 3, 31, 3, "1000", "2553.60");
  KvCDReconcile* april = period(2026, 4, 1, 2026, 4, 30, 3, "2553.60", "3500");
  period(2026, 2, 3, 2026, 2, 24, -1, "900", "1000");
  window.resize(1100, 760);
  for (const QString& theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    // The order matters: store the key, reload the colours, tell the listeners, and only then read
    // the background colour, which would otherwise belong to the previous theme.
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(theme, QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
    kvp::NotificationCenter::defaultCenter().post(KvColor::themeChangedNotification());
    const QColor background = KvColor::kavaroBackgroundColor().systemColor();
    for (double ratio : {1.0, 2.0}) {
      const QString suffix = QStringLiteral("_%1_%2x.png").arg(theme).arg(int(ratio));
      // Drops the old pane before the new one is built, so each ratio starts without the search
      // bar and the header size of the round before.
      pane.reset();
      openPane();
      auto shot = [&](const QString& name) {
        // Lets pending layout and repaint events run before the picture is taken.
        QCoreApplication::processEvents();
        onBackground(window, ratio, background).save(out + "/reconcile_" + name + suffix);
      };
      selectPeriod(march);
      shot(QStringLiteral("reconciled"));
      selectPeriod(april);
      // In date order these rows are the salary with state 2 and the insurance with state 0, so
      // the selection has no single state to show.
      pane->transactionListView()->selectRows({0, 5});
      shot(QStringLiteral("open_multiple_values"));
      pane->transactionListView()->searchButtonAction();
      // Keeps the event loop running for 400 ms so that the search bar can finish appearing.
      QTest::qWait(400);
      pane->transactionListView()->searchBar()->setSearchString(QStringLiteral("ca"));
      pane->transactionListView()->searchStringDidChange(QStringLiteral("ca"));
      shot(QStringLiteral("open_search"));
      pane->headerBar()->resize(600, 40);
      QTest::qWait(1000);  // the close button glows
      onBackground(*pane->headerBar(), ratio, background)
          .save(out + "/reconcile_header_bar" + suffix);
    }
  }
}

}  // namespace
}  // namespace reconciletest
