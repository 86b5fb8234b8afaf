// Pictures of the import sheets: the CSV sheet with imported, unreadable and unchecked rows, the
// same with a warning and with the separator's completion list open, the progress sheet and the
// account, database and file selection sheets, in two themes at ratio 1 and 2, for a reviewer.
#include "../ImportSheetTestSupport.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QTableView>

#include <cmath>

#include "Bundle.h"
#include "GalleryThemes.h"
#include "KvAutocompletionView.h"
#include "KvButton.h"
#include "KvCDatabaseManager.h"
#include "KvCImportCSVManager.h"
#include "KvColor.h"
#include "KvImportCSVDataView.h"
#include "KvImportCSVFormatEncodingSettingsView.h"
#include "KvImportCSVGuiCtrl.h"
#include "KvImportCSVInfoCancelAcceptView.h"
#include "KvImportDatabaseSelectionGuiCtrl.h"
#include "KvImportFileSelectionGuiCtrl.h"
#include "KvImportProgressView.h"
#include "KvImportSelectionView.h"
#include "KvImportSeparatorCharAutoCompletionCtrl.h"
#include "KvTextField.h"

using namespace importsheettest;

namespace {

// The image is sized in device pixels and then told its ratio, so the widget still paints in its
// own coordinates. A sheet of 900 x 820 gives 900 x 820 pixels at ratio 1 and 1800 x 1640 at ratio
// 2.
QImage renderPicture(QWidget& widget, double ratio) {
  QImage image(
      QSize(int(std::lround(widget.width() * ratio)), int(std::lround(widget.height() * ratio))),
      QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  // A new QImage holds undefined memory, and DrawChildren alone paints no window background, so
  // places that no widget covers would otherwise show random pixels.
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// Looks through the direct children of the window and gives null if none is a CSV controller. The
// test polls it both ways: non-null means the sheet was created, null again means it is gone.
KvImportCSVGuiCtrl* csvCtrlOf(KvOpenDatabaseGuiCtrl* window) {
  for (QObject* child : window->children())
    if (auto* ctrl = dynamic_cast<KvImportCSVGuiCtrl*>(child)) return ctrl;
  return nullptr;
}

class ImportSheetsGallery : public ImportSheetFixture {};

TEST_F(ImportSheetsGallery, WritesPicturesOfTheImportSheets) {
  QTemporaryDir temporary;
  // With the variable set the pictures stay in that folder. Without it they go into the temporary
  // folder and vanish with it, and the test still checks that they can be drawn and written.
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  QTemporaryDir resources;
  // Has to be read before the override below, which makes the bundle answer with the temporary
  // folder.
  const QString real = kvp::Bundle::resourcesFolder();
  ASSERT_TRUE(gallery::writeNightTheme(real + QStringLiteral("/themes/VerdaniTheme.theme"),
                                       resources.path()));
  // QFile::copy creates no folders, so this relies on the themes folder being there once the night
  // theme is written. Both themes then lie side by side under the names the loop selects.
  QFile::copy(real + QStringLiteral("/themes/VerdaniTheme.theme"),
              resources.path() + QStringLiteral("/themes/VerdaniTheme.theme"));
  for (const char* folder : {"/svg", "/images", "/localization", "/model", "/icons"})
    QFile::link(real + QLatin1String(folder), resources.path() + QLatin1String(folder));
  kvp::Bundle::setResourcesFolderForTesting(resources.path());
  int count = 0;
  // A failed ASSERT in here leaves just the lambda, not the test. The counter rises after a
  // successful save, so a picture that was skipped still shows up in the final count.
  const auto save = [&](QWidget* widget, const QString& name, const QString& theme) {
    ASSERT_TRUE(widget);
    for (double ratio : {1.0, 2.0}) {
      // For example csv_sheet in NightTheme at ratio 2 becomes import_csv_sheet_NightTheme_2x.png.
      const QString file =
          QStringLiteral("%1/import_%2_%3_%4x.png").arg(out, name, theme).arg(int(ratio));
      ASSERT_TRUE(renderPicture(*widget, ratio).save(file)) << file.toStdString();
      ++count;
    }
  };

  KvOpenDatabaseGuiCtrl* window = showWindow();
  QWidget* main = window->mainWindow();
  // Two rows imported before, so that the sheet shows them as already in the account.
  const QByteArray first =
      "Booked;Amount;Text;Note\n01.06.2026;-12,50;Bakery;one\n02.06.2026;1.250,00;Salary;two\n";
  // Six data rows: the two already imported, two plain new ones, one whose date cannot be read
  // ("yesterday") and one more. The img tag has to appear as text and not be rendered.
  const QByteArray second = first +
                            "03.06.2026;-3,20;Kiosk;three\n"
                            "04.06.2026;-45,99;Fuel;<img src=x> stays text\n"
                            "yesterday;-8,00;Cinema;five\n"
                            "06.06.2026;19,95;Refund;six\n";
  // Returns null instead of asserting, because ASSERT macros need a function without a return
  // value; the callers assert on the result. The controller's window can come later than the
  // controller, so the wait asks for both before the columns are assigned.
  const auto openSheet = [&](const QByteArray& bytes) -> KvImportCSVGuiCtrl* {
    const QUrl file = writeFile(QStringLiteral("bank.csv"), bytes);
    if (!db->startImportFromURLForAccount(KvCImportQueue::CSV, file, giro)) return nullptr;
    if (!waitFor([&] { return csvCtrlOf(window) && csvCtrlOf(window)->window(); })) return nullptr;
    KvImportCSVGuiCtrl* ctrl = csvCtrlOf(window);
    KvImportCSVDataView* data = ctrl->dataView();
    data->chooseColumnType(0, 0);
    data->chooseColumnType(1, 1);
    data->chooseColumnType(2, 5);
    data->chooseColumnType(3, 11);
    ctrl->importCSVManager()->numberFormatChanged(1);
    return ctrl;
  };
  KvImportCSVGuiCtrl* ctrl = openSheet(first);
  ASSERT_NE(ctrl, nullptr);
  ctrl->acceptImportSettings();
  ASSERT_TRUE(waitFor([&] { return entriesOf(giro).size() == 2 && !db->isAnyImportRunning(); }));
  // The old controller must be gone before the next sheet is opened, or openSheet would find it at
  // once and set up the wrong sheet.
  ASSERT_TRUE(waitFor([&] { return csvCtrlOf(window) == nullptr; }));

  for (const QString& theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    // The theme key is stored first and the colours are reloaded after it, so that the sheets
    // opened below are built with the new theme.
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(theme, QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
    QApplication::processEvents();

    ctrl = openSheet(second);
    ASSERT_NE(ctrl, nullptr);
    // The row is unticked in the manager, behind the table's back, so the table is reloaded before
    // the picture is taken.
    ctrl->importCSVManager()->rowsMarkedForImportAtIndexesChangedToState({3}, false);
    ctrl->dataView()->reloadData();
    QApplication::processEvents();
    save(ctrl->window(), QStringLiteral("csv_sheet"), theme);
    // The sheet made taller: only the preview grows.
    ctrl->window()->resize(900, 820);
    QApplication::processEvents();
    save(ctrl->window(), QStringLiteral("csv_sheet_large"), theme);
    // Back to the small size, so that the following pictures do not inherit the enlarged sheet.
    ctrl->window()->resize(700, ctrl->window()->minimumHeight());
    // Two date columns: the warning line, Accept disabled.
    ctrl->dataView()->chooseColumnType(3, 0);
    QApplication::processEvents();
    save(ctrl->window(), QStringLiteral("csv_sheet_warning"), theme);
    ctrl->dataView()->chooseColumnType(3, 11);
    // The separator's completion list.
    KvImportCSVFormatEncodingSettingsView* format = ctrl->formatEncodingSettingsView();
    format->autoCompletionCtrl()->doAutocompletionWithoutString();
    QApplication::processEvents();
    // If no list opened, nothing is saved here and the final count comes out too low.
    if (KvAutocompletionView* list = format->autoCompletionCtrl()->autocompletionView())
      save(list->window(), QStringLiteral("csv_separator_list"), theme);
    format->autoCompletionCtrl()->invalidateTimerAndClose();
    // The custom date pattern with its note.
    format->dateFormatDidChange(12);
    QApplication::processEvents();
    save(format, QStringLiteral("csv_format_custom_date"), theme);
    format->dateFormatDidChange(1);
    // The progress sheet's content.
    ctrl->progressView()->updateProgressWithInformation(
        {{"MaxEntries", 250}, {"EntriesImported", 105}, {"BarValue", 0.42}});
    save(ctrl->mainProgressContentView(), QStringLiteral("progress"), theme);
    // Cancelled and not accepted, so the second file adds no entries and the next theme starts
    // with the same two imported rows.
    ctrl->cancelImportSettings();
    ASSERT_TRUE(waitFor([&] { return csvCtrlOf(window) == nullptr && !db->isAnyImportRunning(); }));

    // The account selection of a CSV file.
    window->showAccountSelectionForFile(writeFile(QStringLiteral("other.csv"), second));
    ASSERT_TRUE(waitFor([&] { return shownContent<KvImportSelectionView>(main) != nullptr; }));
    save(shownSheets(main).last(), QStringLiteral("account_selection"), theme);
    QTest::keyClick(shownSheets(main).last(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return shownSheets(main).isEmpty(); }));

    // The waiting CSV files.
    db->saveFileForImportTemporary(writeFile(QStringLiteral("june.csv"), "a;b\n"));
    // The callback does nothing, since the selection is cancelled after the picture and no import
    // should follow from it.
    auto* files = new KvImportFileSelectionGuiCtrl(
        db.get(), 0, window, [](const QUrl&, const QVariant&) {}, QVariant(), window);
    files->setWindowToShowIn(main);
    files->show();
    files->selectRow(0);
    QApplication::processEvents();
    save(files->sheetWindow(), QStringLiteral("file_selection"), theme);
    files->userDidCancelSelection();

    // The database of a file opened from outside.
    QTemporaryDir folder;
    // Works on a folder of its own, apart from the fixture's database. The folder is declared
    // first and therefore outlives the manager.
    KvCDatabaseManager manager(folder.path(), nullptr);
    manager.createNewDatabaseWithName(QStringLiteral("Household"));
    manager.createNewDatabaseWithName(QStringLiteral("Club"));
    QWidget host;
    host.resize(600, 500);
    host.show();
    auto* databases = new KvImportDatabaseSelectionGuiCtrl(
        &manager, QUrl(), &host, [](const QUrl&, const QVariant&) {}, QVariant(), &host);
    databases->setWindowToShowIn(&host);
    databases->show();
    databases->selectRow(1);
    QApplication::processEvents();
    save(databases->sheetWindow(), QStringLiteral("database_selection"), theme);
    databases->userDidCancelSelection();
    // The host and the manager are destroyed at the end of this turn, so their sheet has to be
    // closed before that.
    ASSERT_TRUE(
        waitFor([&] { return shownSheets(main).isEmpty() && shownSheets(&host).isEmpty(); }));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  // Nine pictures, each at two ratios and in two themes: 9 x 2 x 2 = 36.
  EXPECT_EQ(count, 36);
  // The folder, the theme key and the colours are shared by the whole process. The first two are
  // put back before the reload, so that the colours come from the normal theme again.
  kvp::Bundle::setResourcesFolderForTesting(QString());
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ThemeKey"));
  KvColor::reloadKavaroColors();
}

}  // namespace
