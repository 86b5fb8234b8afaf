// Pictures of the categories section in two themes at ratio 1 and 2.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include "CategoriesGuiTestSupport.h"
#include "GalleryThemes.h"
#include "KvCategoriesSectionGuiCtrl.h"
#include "KvCategoryDataSource.h"
#include "KvCategoryEditView.h"
#include "KvCategorySymbolView.h"
#include "KvSymbolSelectorView.h"
#include "KvView.h"
#include "NotificationCenter.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

namespace {

using namespace categoriesgui;

// Renders the categories section, the symbol chooser and a strip of symbol views into PNG files,
// for both themes at both pixel ratios. The bundle is first pointed at a temporary resources
// folder made of a generated night theme, a copy of the standard theme and links to the real
// folders. Categories, entries and the section are built once, while the chooser and the strip are
// made anew for each picture set. The pictures are meant to be looked at: the assertions cover the
// output folder, the night theme and the delivery of the icons, not pixels.
class CategoriesGallery : public CategoriesFixture {};

// The image gets size times ratio device pixels while painting stays in logical units: a 900 by
// 460 window at ratio 2 gives 1800 by 920 pixels. DrawChildren without DrawWindowBackground leaves
// out the widget's own background, so the fill colour shows where nothing is painted.
QImage onBackground(QWidget& widget, double ratio, const QColor& background) {
  QImage image((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(background);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

TEST_F(CategoriesGallery, WritesPicturesOfTheSection) {
  QTemporaryDir temporary;
  // With the variable set the pictures outlive the test; otherwise they go into the temporary
  // folder, which is deleted on return.
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  QTemporaryDir resources;
  // Read before the override below, because the copies and links need the real folder.
  const QString real = kvp::Bundle::resourcesFolder();
  ASSERT_TRUE(gallery::writeNightTheme(real + QStringLiteral("/themes/VerdaniTheme.theme"),
                                       resources.path()));
  // QFile::copy creates no folders, so the themes folder must already exist in the temporary one
  // at this point.
  QFile::copy(real + QStringLiteral("/themes/VerdaniTheme.theme"),
              resources.path() + QStringLiteral("/themes/VerdaniTheme.theme"));
  for (const char* folder : {"/svg", "/images", "/localization", "/model"})
    QFile::link(real + QLatin1String(folder), resources.path() + QLatin1String(folder));
  // Must be in place before the loop reloads the colours, because the night theme was written to
  // this folder.
  kvp::Bundle::setResourcesFolderForTesting(resources.path());

  // A tree: Household (open: Groceries with key words, Rent, Energy (open: Power, Water)),
  // Leisure (closed), Travel with a picture, Car.
  KvCDCategory* household = colored(QStringLiteral("Household"), KvColor(0.2, 0.45, 0.8, 1));
  household->setImage_name(QStringLiteral("#rent"));
  KvCDCategory* groceries =
      colored(QStringLiteral("Groceries"), KvColor(0.3, 0.65, 0.3, 1), household);
  cm->changeSymbolToFileNameForCategory(QStringLiteral("shopping.svg"), groceries);
  cm->changeKeywordsForCategory(QStringLiteral("market\nbakery"), groceries);
  colored(QStringLiteral("Rent"), KvColor(0.85, 0.8, 0.7, 1), household)
      ->setImage_name(QStringLiteral("#couch"));
  KvCDCategory* energy = colored(QStringLiteral("Energy"), KvColor(0.95, 0.7, 0.1, 1), household);
  energy->setImage_name(QStringLiteral("#thunder"));
  colored(QStringLiteral("Power"), KvColor(0.9, 0.5, 0.1, 1), energy);
  colored(QStringLiteral("Water"), KvColor(0.1, 0.6, 0.9, 1), energy)
      ->setImage_name(QStringLiteral("#water"));
  KvCDCategory* leisure = colored(QStringLiteral("Leisure"), KvColor(0.6, 0.3, 0.7, 1));
  colored(QStringLiteral("Cinema"), KvColor(0.5, 0.2, 0.6, 1), leisure);
  KvCDCategory* travel = colored(QStringLiteral("Travel"), KvColor(0.1, 0.5, 0.5, 1));
  QImage picture(64, 64, QImage::Format_ARGB32);
  // Red runs from 40 to 229 across and blue from 240 down to 51, so each channel stays within 0 to
  // 255 and a flipped or turned picture would be noticed.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) picture.setPixelColor(x, y, QColor(40 + x * 3, 120, 240 - y * 3));
  cm->setImageForCategory(picture, travel);
  colored(QStringLiteral("Car"), KvColor(0.8, 0.15, 0.15, 1));
  household->setShows_subcategories(true);
  energy->setShows_subcategories(true);
  // The parts add up to 60 of the 80, so 20 are left over, and Household is both the entry's own
  // category and one of its parts.
  KvCDEntry* pieEntry =
      splitEntry("80", household, {{"30", groceries}, {"20", energy}, {"10", household}});
  // Here 30 and 20 use up the whole 50, and the entry has no category of its own.
  KvCDEntry* plainPie = splitEntry("50", nullptr, {{"30", travel}, {"20", leisure}});

  // One section across both themes: it follows the theme change.
  KvCategoriesSectionGuiCtrl section(nullptr);
  section.setOpenDatabaseManager(db.get());
  section.loadOrganizerGuiElements();
  section.loadContentGuiElements();
  QWidget window;
  window.resize(900, 460);
  // The window becomes the parent of both views and therefore deletes them; it is declared after
  // the section, so it is destroyed first.
  section.currentOrganizerView()->setParent(&window);
  section.currentOrganizerView()->setGeometry(0, 0, 300, 460);
  section.currentContentView()->setParent(&window);
  section.currentContentView()->setGeometry(300, 0, 600, 460);
  window.show();
  for (const QString& theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    // The order matters: the reload has to find the new key, and views reacting to the
    // notification have to find the new colours.
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(theme, QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
    kvp::NotificationCenter::defaultCenter().post(KvColor::themeChangedNotification());
    const QColor background =
        KvColor::colorWithName(QStringLiteral("kavaroCategoryContentColor")).systemColor();
    for (double ratio : {1.0, 2.0}) {
      // Gives for example _NightTheme_2x.png, so no picture overwrites another.
      const QString suffix = QStringLiteral("_%1_%2x.png").arg(theme).arg(int(ratio));
      // The previous ratio left the window at its narrow size with nothing selected, so size and
      // selection are set again for each pass.
      window.resize(900, 460);
      section.currentContentView()->setGeometry(300, 0, 600, 460);
      section.selectCategory(groceries);
      QCoreApplication::processEvents();
      onBackground(window, ratio, background)
          .save(out + QStringLiteral("/categories_section_wide") + suffix);
      // Only the content view shrinks, from 600 to 440; the organizer keeps its 300.
      window.resize(740, 460);
      section.currentContentView()->setGeometry(300, 0, 440, 460);
      QCoreApplication::processEvents();
      onBackground(window, ratio, background)
          .save(out + QStringLiteral("/categories_section_narrow") + suffix);
      // Taken at the narrow size, which is still in force.
      section.selectCategory(nullptr);
      QCoreApplication::processEvents();
      onBackground(window, ratio, background)
          .save(out + QStringLiteral("/categories_no_selection") + suffix);

      // The symbol chooser with the drawn symbols in the category's colours.
      KvSymbolSelectorView chooser(QRectF(0, 0, 300, 300));
      chooser.setShowingSymbols(1);
      chooser.setSymbolColorWithBorderColor(KvColor(0.2, 0.45, 0.8, 1), KvColor::whiteColor());
      chooser.loadGui();
      chooser.resize(300, 300);
      chooser.show();
      // Eighty symbols drawn on a low-priority thread of a sanitized build: with the whole suite
      // running beside it that takes longer than the usual bound.
      ASSERT_TRUE(kvtest::waitUntil([&] { return chooser.deliveredIcons() == 80; },
                                    std::chrono::seconds(90)))
          << chooser.deliveredIcons();
      // The last icons may have left events queued, which are handled before the picture is taken.
      QCoreApplication::processEvents();
      onBackground(chooser, ratio, background)
          .save(out + QStringLiteral("/categories_symbol_chooser") + suffix);

      // Symbols and pies side by side.
      KvView strip(QRectF(0, 0, 8 * 44 + 4, 48));
      // Left edge of the next symbol: 4, 48, 92 and so on, each 36 wide with a gap of 8. The
      // seventh ends at 304 of the strip's 356.
      int x = 4;
      auto addSymbol = [&](auto set) {
        // The strip is the parent and deletes the symbol views at the end of each pass.
        auto* view = new KvCategorySymbolView(QRectF(x, 6, 36, 36), &strip);
        set(*view);
        x += 44;
      };
      addSymbol([&](KvCategorySymbolView& v) { v.setTransaction(pieEntry); });
      addSymbol([&](KvCategorySymbolView& v) { v.setTransaction(plainPie); });
      addSymbol([&](KvCategorySymbolView& v) { v.setCategory(groceries); });
      addSymbol([&](KvCategorySymbolView& v) { v.setCategory(travel); });
      addSymbol([&](KvCategorySymbolView& v) { v.setCategory(leisure); });
      addSymbol([&](KvCategorySymbolView& v) { v.setCategory(energy); });
      // Shows what the view draws without a category.
      addSymbol([&](KvCategorySymbolView& v) { v.setCategory(nullptr); });
      strip.resize(int(strip.frame().width()), 48);
      strip.show();
      QCoreApplication::processEvents();
      onBackground(strip, ratio, background)
          .save(out + QStringLiteral("/categories_symbols_and_pies") + suffix);
    }
  }
  // The key is removed before the reload so that the theme chosen by the loop no longer applies.
  // The reload still runs with the temporary folder set.
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ThemeKey"));
  KvColor::reloadKavaroColors();
  // The temporary folder is deleted when the test returns, so the process-wide setting must not go
  // on naming it.
  kvp::Bundle::setResourcesFolderForTesting(QString());
}

}  // namespace
