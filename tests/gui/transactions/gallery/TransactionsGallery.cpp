// Pictures of the transaction filter bar at three widths and of group header rows of every sort
// mode, in two themes at ratio 1 and 2, for a reviewer.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <cmath>

#include "Bundle.h"
#include "GalleryThemes.h"
#include "KvColor.h"
#include "KvSortButton.h"
#include "KvStdHeaderObject.h"
#include "KvStdHeaderObjectCellView.h"
#include "KvTransactionFilterBarView.h"
#include "KvTransactionListCtrl.h"
#include "KvView.h"
#include "Localization.h"
#include "SVGData.h"
#include "UserDefaults.h"

namespace {

// Renders at the logical size times the ratio, with the device pixel ratio set so that fonts and
// lines scale too. The header scene of 400 by 330 becomes 800 by 660 pixels at ratio 2.
QImage txGalleryRender(QWidget& widget, double ratio) {
  QImage image(
      QSize(int(std::lround(widget.width() * ratio)), int(std::lround(widget.height() * ratio))),
      QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// Looks the key up in the core text table, so the header titles follow the language of the run.
// This is one reason why the night theme's folder needs the localization link.
QString txGalleryText(const char* key) {
  return kvp::Localization::localizedString(QString::fromLatin1(key),
                                            QStringLiteral("KvCoreLocalizable"));
}

// Colours a copy of the icon, so that the object returned by svgNamed() keeps its own colours and
// another row or theme can start from it again. The border colour is changed only when one is
// given.
std::shared_ptr<SVGData> txGalleryIcon(const char* name, const KvColor& main,
                                       std::optional<KvColor> border = std::nullopt) {
  auto icon = SVGData::svgNamed(QStringLiteral("svg/") + QString::fromLatin1(name))->copyWithZone();
  icon->setMainColor(main.cgColor());
  if (border) icon->setBorderColor(border->cgColor());
  return icon;
}

// Places the bars at y = 10, 55 and 100. The last one ends at 131, inside the scene's height of
// 140, so another bar would need a taller scene.
void buildFilterBars(KvView& root) {
  double y = 10;
  for (double width : {800.0, 450.0, 300.0}) {
    auto* bar = new KvTransactionFilterBarView(QRectF(0, y, width, 31));
    bar->sortButton()->setSortName(KvTransactionListCtrl::sortModeTitle(4));
    // False for the bar of 800 and true for those of 450 and 300, so both directions of the sort
    // button are shown.
    bar->sortButton()->setSortAscending(width < 500);
    root.addSubview(bar);
    y += 45;
  }
}

// Builds a header for each row of the table below, with or without a symbol and an account name.
// The theme's colours are read while the table is filled, so this must run after they have been
// loaded.
void buildHeaderRows(KvView& root) {
  const KvColor giro(0.2, 0.5, 0.9, 1);
  const KvColor savings(0.9, 0.4, 0.1, 1);
  QImage category(QSize(16, 16), QImage::Format_ARGB32_Premultiplied);
  category.fill(Qt::transparent);
  {
    QPainter painter(&category);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(60, 170, 90));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(2, 2, 12, 12));
  }
  struct Row {
    QString title;
    // Holds an icon, a plain image or, as std::monostate, no symbol at all.
    KvStdHeaderObject::ImageObject symbol;
    // Whether the header also shows an account name in that account's colour.
    bool account;
  };
  const QList<Row> rows = {
      {QString(), std::monostate(), true},  // date mode with a search: one day of one account
      {txGalleryText("_FLAG_NEW"), txGalleryIcon("star.svg", KvColor(0.4588, 0.5333, 1, 1)), true},
      {txGalleryText("_FLAG_RED"), txGalleryIcon("flag_single.svg", KvColor::redColor()), true},
      {txGalleryText("_FLAG_NONE"), std::monostate(), false},
      {QStringLiteral("Groceries"), category, true},
      {txGalleryText("_NO_CATEGORY"), std::monostate(), false},
      {txGalleryText("_AMOUNT"), std::monostate(), true},
      {QStringLiteral("Müller GmbH"),
       txGalleryIcon("contact_company.svg", KvColor::kavaroNormalTextColor()), true},
      {txGalleryText("_TRANSACTION_WITHOUT_CONTACT"), std::monostate(), false},
      {QStringLiteral("A"), std::monostate(), false},
      {txGalleryText("_SPACE_CHARACTER_NAME"), std::monostate(), true},
      {txGalleryText("_RECONCILE_STATE_RESOLVED"),
       txGalleryIcon("reconcile_reconciled.svg", KvColor::kavaroPositiveColor(),
                     KvColor::kavaroPositiveColor().shadow2WithLevel(0.2)),
       true},
      {txGalleryText("_RECONCILE_STATE_PENDING"),
       txGalleryIcon("reconcile_pending.svg", KvColor::kavaroWarningColor(),
                     KvColor::kavaroWarningColor().shadow2WithLevel(0.2)),
       false},
      {txGalleryText("_RECONCILE_STATE_UNRESOLVED"),
       txGalleryIcon("reconcile_open.svg", KvColor::kavaroNegativeColor(),
                     KvColor::kavaroNegativeColor().shadow2WithLevel(0.2)),
       true},
      {txGalleryText("_CHECK_NUMBER"), std::monostate(), true},
  };
  double y = 0;
  int i = 0;
  // 15 rows at steps of 22 fill exactly the scene's height of 330, so a new row also needs a
  // taller scene.
  for (const Row& row : rows) {
    auto header = std::make_shared<KvStdHeaderObject>(row.title);
    header->setImageObject(row.symbol);
    if (row.account) {
      // Accounts alternate by the row's position, counting also the rows without one: row 0 gets
      // Giro, row 1 gets Savings, row 3 gets none and row 4 gets Giro again.
      header->setAdditionalInformation(i % 2 ? QStringLiteral("Savings") : QStringLiteral("Giro"));
      header->setColorForAdditionalInformation(i % 2 ? savings : giro);
    }
    auto* view = new KvStdHeaderObjectCellView(QRectF(0, y, 400, 20));
    view->setHeaderObject(header);
    view->setDrawInspectorBorder(true);
    root.addSubview(view);
    view->setFrame(QRectF(0, y, 400, 20));
    // Each row is 20 high, which leaves a gap of 2 between them.
    y += 22;
    ++i;
  }
}

}  // namespace

// There is no fixture here, so the test itself removes the theme key and resets the folder at its
// end.
TEST(TransactionsGallery, WritesPicturesOfTheFilterBarAndTheHeaderRows) {
  QTemporaryDir temporary;
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  QTemporaryDir themeFolder;
  ASSERT_TRUE(gallery::writeNightTheme(
      kvp::Bundle::pathForResource(QStringLiteral("VerdaniTheme"), QStringLiteral("theme"),
                                   QStringLiteral("themes")),
      themeFolder.path()));
  for (QString theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    if (theme == QStringLiteral("NightTheme")) {
      for (const char* folder : {"/svg", "/images", "/localization"})
        QFile::link(kvp::Bundle::resourcesFolder() + QLatin1String(folder),
                    themeFolder.path() + QLatin1String(folder));
      kvp::Bundle::setResourcesFolderForTesting(themeFolder.path());
    }
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(theme, QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
    // Each scene joins the name used in the file, the function that fills the root view and the
    // size that function needs. The bars' scene is 800 wide to hold the widest bar.
    const struct {
      const char* name;
      void (*build)(KvView&);
      QSizeF size;
    } scenes[] = {{"filter_bars", buildFilterBars, QSizeF(800, 140)},
                  {"header_rows", buildHeaderRows, QSizeF(400, 330)}};
    for (const auto& scene : scenes) {
      // A new root for each scene and theme, so no view keeps colours from the theme before.
      KvView root(QRectF(QPointF(0, 0), scene.size));
      root.setBackgroundColor(KvColor::kavaroBackgroundColor());
      scene.build(root);
      root.show();
      QApplication::processEvents();
      // No control has keyboard focus in the pictures.
      if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
      for (double ratio : {1.0, 2.0}) {
        const QImage image = txGalleryRender(root, ratio);
        // Two themes, two scenes and two ratios give eight files, such as
        // transactions_header_rows_NightTheme_2x.png.
        const QString file = QStringLiteral("%1/transactions_%2_%3_%4x.png")
                                 .arg(out, QString::fromLatin1(scene.name), theme)
                                 .arg(int(ratio));
        ASSERT_TRUE(image.save(file)) << file.toStdString();
      }
    }
  }
  // The key is removed before the colours are loaded again, because defaults and colours are
  // shared with the tests that run later in the same process.
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ThemeKey"));
  kvp::Bundle::setResourcesFolderForTesting(QString());
  KvColor::reloadKavaroColors();
}
