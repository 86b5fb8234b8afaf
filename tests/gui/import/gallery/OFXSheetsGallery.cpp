// Pictures of the OFX import sheet: a file with a bank account and a credit card, the bank
// account selected, one of its amounts written with a decimal comma (so the cell carries the
// warning sign in the default number format), also with the Options popover open and the sheet
// made larger; in two themes at ratio 1 and 2, for a reviewer.
#include "../OFXImportSheetSupport.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <cmath>

#include "Bundle.h"
#include "GalleryThemes.h"
#include "KvColor.h"
#include "KvImportOFXAccountDataView.h"
#include "KvImportOFXAccountsView.h"
#include "KvImportOFXSettingsView.h"
#include "KvPopover.h"

using namespace importsheettest;

namespace {

// Same drawing as for the other import sheets: pixels are the logical size times the ratio, so the
// 900 x 640 sheet becomes 1800 x 1280 at ratio 2, with unpainted places left transparent.
QImage renderOFXPicture(QWidget& widget, double ratio) {
  QImage image(
      QSize(int(std::lround(widget.width() * ratio)), int(std::lround(widget.height() * ratio))),
      QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

class OFXSheetsGallery : public ImportSheetFixture {};

TEST_F(OFXSheetsGallery, WritesPicturesOfTheOFXSheet) {
  QTemporaryDir temporary;
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  QTemporaryDir resources;
  // Taken before the override, because the copies and links below need the real folder as their
  // source.
  const QString real = kvp::Bundle::resourcesFolder();
  ASSERT_TRUE(gallery::writeNightTheme(real + QStringLiteral("/themes/VerdaniTheme.theme"),
                                       resources.path()));
  QFile::copy(real + QStringLiteral("/themes/VerdaniTheme.theme"),
              resources.path() + QStringLiteral("/themes/VerdaniTheme.theme"));
  for (const char* folder : {"/svg", "/images", "/localization", "/model", "/icons"})
    QFile::link(real + QLatin1String(folder), resources.path() + QLatin1String(folder));
  kvp::Bundle::setResourcesFolderForTesting(resources.path());
  ScopedOFXReader reader;
  int count = 0;
  // An ASSERT that fails here ends the lambda but not the test; the count at the end reveals the
  // lost picture.
  const auto save = [&](QWidget* widget, const QString& name, const QString& theme) {
    ASSERT_TRUE(widget);
    for (double ratio : {1.0, 2.0}) {
      const QString file =
          QStringLiteral("%1/import_%2_%3_%4x.png").arg(out, name, theme).arg(int(ratio));
      ASSERT_TRUE(renderOFXPicture(*widget, ratio).save(file)) << file.toStdString();
      ++count;
    }
  };

  KvOpenDatabaseGuiCtrl* window = showWindow();
  QByteArray text = bankAndCardOFX();
  // Swaps the decimal point for a comma in one amount, which the default number format does not
  // accept, so that its row gets the warning sign.
  text.replace("<TRNAMT>2500.00", "<TRNAMT>2500,00");
  // A long memo shows how the table deals with text wider than its column.
  text.replace("<MEMO>Rent January", "<MEMO>Rent January for the flat in the old town, paid early");
  const QUrl file = writeFile(QStringLiteral("two.ofx"), text);
  for (const QString& theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(theme, QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
    QApplication::processEvents();

    KvImportOFXGuiCtrl* ctrl = openOFXSheet(*db, window, file);
    ASSERT_NE(ctrl, nullptr);
    // The bank account has to be selected first, since the amounts checked next are those of the
    // selected account.
    ctrl->accountsView()->selectRow(0);
    // Index 1 is the amount changed to a comma above. Asserting it before saving makes sure the
    // picture really contains the sign.
    ASSERT_TRUE(ctrl->accountDataView()->amountWarningAt(1));
    QApplication::processEvents();
    save(ctrl->window(), QStringLiteral("ofx_sheet"), theme);
    // A toggle, so it opens the popover because the sheet is new in each turn and its popover is
    // still closed.
    ctrl->settingsView()->toggleImportOptionsPopover();
    ASSERT_NE(ctrl->settingsView()->optionsPopover(), nullptr);
    QApplication::processEvents();
    // The popover has a popup window of its own, so it is rendered from there and not as part of
    // the sheet.
    save(ctrl->settingsView()->optionsPopover()->popupWindow(), QStringLiteral("ofx_options"),
         theme);
    ctrl->settingsView()->closePopoverIfOpen();
    ctrl->window()->resize(900, 640);
    QApplication::processEvents();
    save(ctrl->window(), QStringLiteral("ofx_sheet_large"), theme);
    // Nothing is imported, so the same file can be opened again for the second theme under equal
    // conditions.
    ctrl->cancelImportSettings();
    // Opening the next sheet while this controller still exists could pick up the old one.
    ASSERT_TRUE(waitFor([&] { return ofxCtrlOf(window) == nullptr; }));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  // Three pictures at two ratios in two themes: 3 x 2 x 2 = 12.
  EXPECT_EQ(count, 12);
  // Undoes the process-wide settings, with the reload last so that it reads the restored folder
  // and theme.
  kvp::Bundle::setResourcesFolderForTesting(QString());
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ThemeKey"));
  KvColor::reloadKavaroColors();
}

}  // namespace
