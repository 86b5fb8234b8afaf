// Pictures of the QIF import sheet: two file accounts (one going into an existing account, one
// new), changed field assignments, the Options popover open, and the sheet made larger, in two
// themes at ratio 1 and 2, for a reviewer.
#include "../ImportSheetTestSupport.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <cmath>

#include "Bundle.h"
#include "GalleryThemes.h"
#include "KvColor.h"
#include "KvCImportMT940Manager.h"
#include "KvHBCIFormats.h"
#include "KvImportMT940GuiCtrl.h"
#include "KvImportQIFAdvancedAssignmentsView.h"
#include "KvImportQIFGuiCtrl.h"
#include "KvImportQIFOptionsView.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvPopover.h"

using namespace importsheettest;

namespace {

// The ratio is set before rendering, so the painter scales the widget up to the larger pixel area.
// Without it the picture at ratio 2 would fill just the upper left quarter.
QImage renderQIFPicture(QWidget& widget, double ratio) {
  QImage image(
      QSize(int(std::lround(widget.width() * ratio)), int(std::lround(widget.height() * ratio))),
      QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// Null while no QIF sheet exists, which the test uses as the sign that a cancelled sheet has gone.
KvImportQIFGuiCtrl* qifGalleryCtrlOf(KvOpenDatabaseGuiCtrl* window) {
  for (QObject* child : window->children())
    if (auto* ctrl = dynamic_cast<KvImportQIFGuiCtrl*>(child)) return ctrl;
  return nullptr;
}

// The same search for the MT940 controller. The two sheets follow each other on one window, so
// each is looked up by its own type.
KvImportMT940GuiCtrl* mt940GalleryCtrlOf(KvOpenDatabaseGuiCtrl* window) {
  for (QObject* child : window->children())
    if (auto* ctrl = dynamic_cast<KvImportMT940GuiCtrl*>(child)) return ctrl;
  return nullptr;
}

class QIFSheetsGallery : public ImportSheetFixture {};

TEST_F(QIFSheetsGallery, WritesPicturesOfTheQIFSheet) {
  QTemporaryDir temporary;
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  QTemporaryDir resources;
  const QString real = kvp::Bundle::resourcesFolder();
  ASSERT_TRUE(gallery::writeNightTheme(real + QStringLiteral("/themes/VerdaniTheme.theme"),
                                       resources.path()));
  QFile::copy(real + QStringLiteral("/themes/VerdaniTheme.theme"),
              resources.path() + QStringLiteral("/themes/VerdaniTheme.theme"));
  for (const char* folder : {"/svg", "/images", "/localization", "/model", "/icons"})
    QFile::link(real + QLatin1String(folder), resources.path() + QLatin1String(folder));
  kvp::Bundle::setResourcesFolderForTesting(resources.path());
  int count = 0;
  // Counts after the save succeeded, so a failure in here, which ends the lambda alone, is noticed
  // in the total too.
  const auto save = [&](QWidget* widget, const QString& name, const QString& theme) {
    ASSERT_TRUE(widget);
    for (double ratio : {1.0, 2.0}) {
      const QString file =
          QStringLiteral("%1/import_%2_%3_%4x.png").arg(out, name, theme).arg(int(ratio));
      ASSERT_TRUE(renderQIFPicture(*widget, ratio).save(file)) << file.toStdString();
      ++count;
    }
  };

  KvOpenDatabaseGuiCtrl* window = showWindow();
  // Two accounts with one transaction each. The long account name tests how the sheet shortens or
  // wraps it, and the bold tag in the payee has to show as plain characters.
  const QUrl file = writeFile(
      QStringLiteral("two.qif"),
      "!Account\nNGIRO\nTBank\n^\n!Type:Bank\nD1/5/2026\nT-50.00\nPShop\n^\n"
      "!Account\nNHoliday savings account with a very long name from the bank's export\nTCash\n"
      "^\n!Type:Cash\nD1/7/2026\nT-20.00\nP<b>Ice</b>\n^\n");
  // One statement with two lines: a debit of 12,50 and a credit of 100,00. The second carries a
  // long reference and a name with markup, which is why the pictures are taken of that one.
  const QUrl statement =
      writeFile(QStringLiteral("three.sta"),
                ":20:STARTUMS\r\n:25:10020030/1234567\r\n:28C:1/1\r\n:60F:C260101EUR0,\r\n"
                ":61:2601050105D12,50NMSCNONREF\r\n:86:166?20Rent?21January?32Landlord\r\n"
                ":61:2601060106C100,00NMSCNONREF\r\n:86:166?20Salary for January 2026 with a long "
                "reference?32<b>Employer</b>\r\n:62F:C260131EUR0,\r\n-\r\n");
  for (const QString& theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(theme, QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
    QApplication::processEvents();

    // Adding the file only queues it; the sheet comes up once the queue is processed, and then
    // through the event loop, hence the wait.
    db->addImportFileToQueue(KvCImportQueue::QIF, QVariant(file));
    db->processImportQueue(KvCImportQueue::QIF);
    ASSERT_TRUE(
        waitFor([&] { return qifGalleryCtrlOf(window) && qifGalleryCtrlOf(window)->window(); }));
    KvImportQIFGuiCtrl* ctrl = qifGalleryCtrlOf(window);
    KvImportQIFAdvancedAssignmentsView* assignments = ctrl->advancedAssignmentsView();
    // Triggers the menu items themselves, so the controls react as they do to a choice by the
    // user.
    assignments->popUpButton(0)->menu()->items()[1]->trigger();
    assignments->popUpButton(2)->menu()->items()[3]->trigger();
    QApplication::processEvents();
    save(ctrl->window(), QStringLiteral("qif_sheet"), theme);
    ctrl->showImportOptionsPopover();
    // Checked here because the next save goes through this pointer.
    ASSERT_NE(ctrl->importSettingsPopover(), nullptr);
    QApplication::processEvents();
    save(ctrl->importSettingsPopover()->popupWindow(), QStringLiteral("qif_options"), theme);
    // Closed before the sheet is resized, so the large picture is taken of the sheet alone.
    ctrl->closePopover();
    ctrl->window()->resize(860, 760);
    QApplication::processEvents();
    save(ctrl->window(), QStringLiteral("qif_sheet_large"), theme);
    ctrl->cancelImportSettings();
    // The MT940 part starts on the same window, so the QIF sheet has to be gone first.
    ASSERT_TRUE(waitFor([&] { return qifGalleryCtrlOf(window) == nullptr; }));

    // The MT940 sheet in both modes, on its second statement line.
    KvHBCIFormats::install();
    // Unlike the QIF file, this one is started for a given account and does not go through the
    // queue calls above.
    ASSERT_TRUE(db->startImportFromURLForAccount(KvCImportQueue::MT940, statement, giro));
    ASSERT_TRUE(waitFor(
        [&] { return mt940GalleryCtrlOf(window) && mt940GalleryCtrlOf(window)->window(); }));
    KvImportMT940GuiCtrl* mt940 = mt940GalleryCtrlOf(window);
    // Moves from the first statement line, the rent, to the second, the salary with the long
    // texts.
    mt940->showNextEntry();
    QApplication::processEvents();
    save(mt940->window(), QStringLiteral("mt940_one_field"), theme);
    // Turns the remittance text from one block into its separate subfields, such as ?20 and ?32 in
    // this line. The two type changes after it address fields by index and belong to this split
    // form.
    mt940->mt940ImportManager()->setRead86FieldAsOneField(false);
    mt940->changeFieldValueType(0, 2);
    mt940->changeFieldValueType(2, 3);
    QApplication::processEvents();
    save(mt940->window(), QStringLiteral("mt940_split"), theme);
    mt940->cancelImportSettings();
    ASSERT_TRUE(waitFor([&] { return mt940GalleryCtrlOf(window) == nullptr; }));
    // Gives work still queued by the closed sheets a chance to run before the theme changes.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  // Five pictures at two ratios in two themes: 5 x 2 x 2 = 20.
  EXPECT_EQ(count, 20);
  kvp::Bundle::setResourcesFolderForTesting(QString());
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ThemeKey"));
  KvColor::reloadKavaroColors();
}

}  // namespace
