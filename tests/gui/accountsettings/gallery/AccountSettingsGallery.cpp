// Pictures of the account and folder settings for a reviewer: the three segments of a German, a
// French and an OFX account, the IBAN warning with its reason open, the folder settings and the
// printed data sheet, in two themes at ratio 1 and 2.
#include "AccountSettingsTestSupport.h"

#include "Bundle.h"
#include "GalleryThemes.h"
#include "KvAccountFolderSettings.h"
#include "KvAccountSettingsPaneCtrl.h"
#include "KvButton.h"
#include "KvCDOFXProvider.h"
#include "KvCOnlineManager.h"
#include "KvColor.h"
#include "KvPrintController.h"
#include "KvTextField.h"
#include "KvTextFieldDelegate.h"
#include "UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtGui/QImage>
#include <QtGui/QPageSize>
#include <QtWidgets/QApplication>

#include <cmath>

using namespace accountsettingstest;

namespace {

// Draws a widget at a chosen pixel ratio, whatever the screen's own ratio is. A widget of 400 by
// 300 at ratio 2 gives an image of 800 by 600 pixels.
QImage renderWidget(QWidget& widget, double ratio) {
  QImage image(
      QSize(int(std::lround(widget.width() * ratio)), int(std::lround(widget.height() * ratio))),
      QImage::Format_ARGB32_Premultiplied);
  // Set before rendering, so that the painter scales the widget's logical coordinates. Without it
  // a picture at ratio 2 would fill only the upper left quarter of the image.
  image.setDevicePixelRatio(ratio);
  // A new QImage holds uninitialised pixels, so it is cleared before the widget is drawn over it.
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);
  return image;
}

// Runs the settings on a resources folder of its own that holds both themes, and files each
// picture under the segment, theme and ratio it shows.
class AccountSettingsGallery : public AccountSettingsFixture {
 protected:
  void SetUp() override {
    // Read before the override below, after which the bundle would name the temporary folder
    // instead.
    const QString real = kvp::Bundle::resourcesFolder();
    ASSERT_TRUE(gallery::writeNightTheme(real + QStringLiteral("/themes/VerdaniTheme.theme"),
                                         resources.path()));
    // QFile::copy creates no missing folders, so the themes folder must already be in place here.
    QFile::copy(real + QStringLiteral("/themes/VerdaniTheme.theme"),
                resources.path() + QStringLiteral("/themes/VerdaniTheme.theme"));
    // Everything but the themes is linked to the real resources. The themes entry is left out
    // because this folder has its own, with the two theme files.
    for (const QString& entry :
         QDir(real).entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot))
      if (entry != QLatin1String("themes"))
        QFile::link(real + QLatin1Char('/') + entry, resources.path() + QLatin1Char('/') + entry);
    // Comes before the base setup, so that whatever it loads already comes from the temporary
    // folder.
    kvp::Bundle::setResourcesFolderForTesting(resources.path());
    ASSERT_NO_FATAL_FAILURE(AccountSettingsFixture::SetUp());
    printController = std::make_unique<KvPrintController>();
    // Makes the window paint its palette's Window colour, which the test sets anew for each theme.
    window.setAutoFillBackground(true);
  }
  void TearDown() override {
    // Normally empty by now, but a failed save in the test returns early and leaves it set. It
    // goes before the database it was built on.
    folderSettings.reset();
    AccountSettingsFixture::TearDown();
    // The test ends with the view that printed still in settings, so the controller is kept until
    // the base teardown is over.
    printController.reset();
    // The defaults and colours are shared by the whole process; without this, later tests would
    // start with the last theme of the gallery.
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
  }
  void save(const QString& name) {
    // Pending layout and update events run first, so that the picture shows the settled state.
    QApplication::processEvents();
    for (double ratio : {1.0, 2.0}) {
      const QImage image = renderWidget(window, ratio);
      // For example, the data segment of the German account at ratio 2 becomes
      // accountsettings_german_data_NightTheme_2x.png.
      const QString file =
          QStringLiteral("%1/accountsettings_%2_%3_%4x.png").arg(out, name, theme).arg(int(ratio));
      ASSERT_TRUE(image.save(file)) << file.toStdString();
    }
  }
  void segments(KvCDAccount* account, const QString& name) {
    KvAccountSettings* view = show(account);
    // A failed ASSERT in save returns only from save; the wrapper passes the stop on to this
    // method, and the callers do the same for the test.
    ASSERT_NO_FATAL_FAILURE(save(name + QStringLiteral("_general")));
    view->loadAccountSettings();
    ASSERT_NO_FATAL_FAILURE(save(name + QStringLiteral("_data")));
    view->loadHBCISettings();
    ASSERT_NO_FATAL_FAILURE(save(name + QStringLiteral("_online")));
    settings.reset();
    nextTurn();
  }

  QTemporaryDir resources;
  QTemporaryDir temporary;
  // Set at the start of the test; save needs both this and theme to build its file names.
  QString out;
  QString theme;
  std::unique_ptr<KvPrintController> printController;
  std::unique_ptr<KvAccountFolderSettings> folderSettings;
};

}  // namespace

TEST_F(AccountSettingsGallery, WritesPicturesOfTheSettings) {
  // Without the variable the pictures go to the temporary folder and vanish with the fixture, so
  // the run then only checks that they can be made.
  out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  KvCDOFXProvider* card = online->addNewOFXProvider();
  ASSERT_TRUE(card);
  online->changeUserIdForOFXProvider(QStringLiteral("jdoe"), card);
  online->changeFIDForOFXProvider(QStringLiteral("1001"), card);
  online->changeOrgForOFXProvider(QStringLiteral("Card Bank"), card);
  KvCDAccount* visa = accounts->addNewAccountToAccountList(folder);
  accounts->changeTitleForAccount(QStringLiteral("Visa card"), visa);
  accounts->changeCountryForAccount(840, visa);
  accounts->changeAccountIDForAccount(QStringLiteral("4111111111111111"), visa);

  for (const QString& name : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    theme = name;
    // The key is stored before the colours are reloaded, and the palette is filled only after
    // that, so that it gets the new theme's background.
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(theme, QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, KvColor::kavaroOrganizerBackgroundColor().systemColor());
    window.setPalette(palette);
    ASSERT_NO_FATAL_FAILURE(segments(giro, QStringLiteral("german")));
    ASSERT_NO_FATAL_FAILURE(segments(courant, QStringLiteral("french")));
    ASSERT_NO_FATAL_FAILURE(segments(visa, QStringLiteral("ofx")));

    // The IBAN warning with its reason open.
    KvAccountSettings* view = show(giro);
    view->loadAccountSettings();
    auto* pane = dynamic_cast<KvAccountSettingsPaneCtrl*>(view->currentPane());
    ASSERT_TRUE(pane);
    // The IBAN of this account with its check digits changed from 02 to 03. The remainder modulo
    // 97 is then 2 instead of the required 1.
    pane->ibanTextField()->setText(QStringLiteral("DE03120300000000202051"));
    // The delegate is told of the change explicitly, as for an edit by the user, before the
    // warning sign is looked up.
    pane->ibanTextField()->delegate()->controlTextDidChange(*pane->ibanTextField());
    if (pane->ibanWarningSign()) pane->ibanWarningSign()->click();
    ASSERT_NO_FATAL_FAILURE(save(QStringLiteral("iban_warning")));
    // A second click closes the reason again before the pane is destroyed.
    if (pane->ibanWarningSign()) pane->ibanWarningSign()->click();
    settings.reset();
    nextTurn();

    // Uses the same container as the account settings, which is why those were released just
    // before.
    folderSettings = std::make_unique<KvAccountFolderSettings>(db.get(), folder);
    folderSettings->loadGuiElements();
    folderSettings->addAsSubViewToContainerView(container);
    ASSERT_NO_FATAL_FAILURE(save(QStringLiteral("folder")));
    folderSettings.reset();
    nextTurn();
  }

  // The printed sheet of the French account, as an image.
  if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) return;
  KvAccountSettings* view = show(courant);
  view->loadAccountSettings();
  const QString pdf = temporary.filePath(QStringLiteral("sheet.pdf"));
  printController->setPrintsToPDFFileForTesting(pdf, QPageSize(QPageSize::A4));
  view->printAction(nullptr);
  QElapsedTimer timer;
  timer.start();
  while (printController->isPrinting() && timer.elapsed() < 20000)
    QCoreApplication::processEvents();
  // -singlefile writes one page and adds no page number to the name. At 96 dpi an A4 sheet comes
  // out at about 794 by 1123 pixels.
  QProcess::execute(
      QStringLiteral("pdftoppm"),
      {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("96"),
       QStringLiteral("-singlefile"), pdf, out + QStringLiteral("/accountsettings_printed_sheet")});
}
