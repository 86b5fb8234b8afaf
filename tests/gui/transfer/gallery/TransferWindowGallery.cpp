// Pictures of the transfer-form printing window in both themes at ratio 1 and 2: entry mode
// with a filled SEPA form, edit mode with a selected element, the print panel with the
// paper-position accessory, and the printed page as pdftoppm draws it.
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPageSize>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <cmath>

#include "Bundle.h"
#include "GalleryThemes.h"
#include "KvColor.h"
#include "KvPrintController.h"
#include "KvPrintOperation.h"
#include "KvPrintPanel.h"
#include "KvTransferPrintingTextField.h"
#include "KvTransferTemplatePrintingCtrl.h"
#include "KvTransferTemplateStore.h"
#include "UserDefaults.h"

namespace {

// The image grows with the ratio while painting stays in logical coordinates: a window 1000 wide
// gives 2000 pixels at ratio 2. The fill supplies the background that DrawChildren alone doesn't
// draw.
QImage renderWindow(QWidget& widget, double ratio) {
  QImage image(
      QSize(int(std::lround(widget.width() * ratio)), int(std::lround(widget.height() * ratio))),
      QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(KvColor::kavaroBackgroundColor().systemColor());
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// Processes events until the condition holds or the time is up. It doesn't tell which of the two
// happened, so a caller that needs to know has to test the condition itself.
void drive(const std::function<bool()>& done, int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < milliseconds)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class TransferWindowGallery : public testing::TestWithParam<const char*> {
 protected:
  void save(QWidget& widget, const QString& name) {
    // The condition never holds, so this is a plain 50 ms of event handling for the window to
    // settle.
    drive([] { return false; }, 50);
    for (double ratio : {1.0, 2.0}) {
      const QString file =
          QStringLiteral("%1/transfer_%2_%3_%4x.png").arg(out, name, theme).arg(int(ratio));
      ASSERT_TRUE(renderWindow(widget, ratio).save(file)) << file.toStdString();
    }
  }
  QString out, theme;
};

TEST_P(TransferWindowGallery, WritesPicturesOfThePrintingWindow) {
  QTemporaryDir temporary;
  out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  QTemporaryDir themeFolder;
  ASSERT_TRUE(gallery::writeNightTheme(
      kvp::Bundle::pathForResource(QStringLiteral("VerdaniTheme"), QStringLiteral("theme"),
                                   QStringLiteral("themes")),
      themeFolder.path()));
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  const QString resources = QDir(kvp::Bundle::resourcesFolder()).absolutePath();
  theme = QLatin1String(GetParam());
  if (theme == QStringLiteral("NightTheme")) {
    // Links the real resources beside the night theme, all but "themes", so that the redirected
    // folder is complete and still supplies its own theme.
    for (const QString& entry : QDir(resources).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
      if (entry != QLatin1String("themes"))
        QFile::link(resources + QLatin1Char('/') + entry,
                    themeFolder.path() + QLatin1Char('/') + entry);
    kvp::Bundle::setResourcesFolderForTesting(themeFolder.path());
  }
  defaults.setObjectForKey(theme, QStringLiteral("ThemeKey"));
  KvColor::reloadKavaroColors();
  QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
  // A template path left by an earlier test must not decide which form the window opens.
  defaults.removeObjectForKey(KvTransferTemplateStore::lastUsedTemplatePathKey());
  // Makes a print controller only if no shared one exists, and owns it until the test ends. The
  // shared pointer is fetched again afterwards, so constructing one has to register it.
  std::unique_ptr<KvPrintController> ownPrintCtrl;
  if (!KvPrintController::getSharedPrintCtrl())
    ownPrintCtrl = std::make_unique<KvPrintController>();
  KvPrintController* printCtrl = KvPrintController::getSharedPrintCtrl();

  // A QPointer turns null if the controller is deleted elsewhere, which makes the delete near the
  // end harmless in that case.
  QPointer<KvTransferTemplatePrintingCtrl> ctrl = new KvTransferTemplatePrintingCtrl();
  ctrl->show();
  const QStringList values = {"Erika Mustermann", "DE02100100100006820101", "PBNKDEFFXXX",
                              "1234,56",          "Rechnung 2026-0042",     "Kundennr. 77",
                              "Max Mustermann",   "DE89370400440532013000", "15.12.26"};
  // Values go to the fields by position, so their order must match the form's; the shorter of the
  // two lists ends the loop.
  for (qsizetype i = 0; i < ctrl->textFieldsArray().size() && i < values.size(); ++i)
    ctrl->textFieldsArray()[i]->setStringValue(values[i]);
  save(*ctrl->window(), QStringLiteral("window_entry"));

  ctrl->templateEditButtonClicked();
  const auto& elements = ctrl->templateDictionary()->textElements;
  if (elements.size() > 3) ctrl->guiElementWasSelectedInEditView(elements[3]);
  save(*ctrl->window(), QStringLiteral("window_edit"));
  ctrl->cancelTemplateEditingButtonClicked();
  // Filled in again so that the printed page shows the same values whatever edit mode did to the
  // fields.
  for (qsizetype i = 0; i < ctrl->textFieldsArray().size() && i < values.size(); ++i)
    ctrl->textFieldsArray()[i]->setStringValue(values[i]);

  // This first print serves the panel's picture alone: the panel is shown, drawn and rejected. The
  // operation must have ended before the next print starts.
  ctrl->print(nullptr);
  ASSERT_TRUE(printCtrl->isPrinting());
  KvPrintPanel* panel = printCtrl->runningOperation()->printPanel();
  ASSERT_NE(panel, nullptr);
  panel->show();
  save(*panel, QStringLiteral("print_panel"));
  panel->reject();
  drive([&] { return !printCtrl->isPrinting(); }, 10000);

  const QString pdf = QDir(temporary.path()).filePath(QStringLiteral("form.pdf"));
  // The second print goes to a file, which pdftoppm then draws.
  printCtrl->setPrintsToPDFFileForTesting(pdf, QPageSize(QPageSize::A4));
  ctrl->transferTemplatePaperAlignment(0);
  ctrl->print(nullptr);
  drive([&] { return !printCtrl->isPrinting(); }, 10000);
  printCtrl->setPrintsToPDFFileForTesting(QString());
  for (int ratio : {1, 2}) {
    QProcess render;
    // At 72 dots per inch one point is one pixel, so an A4 page of about 595 x 842 points doubles
    // to about 1190 x 1684 at ratio 2. With -singlefile the tool adds ".png" but no page number to
    // the name.
    render.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QString::number(72 * ratio), QStringLiteral("-png"),
                  QStringLiteral("-singlefile"), pdf,
                  QStringLiteral("%1/transfer_printed_page_%2_%3x").arg(out, theme).arg(ratio)});
    // Also false when pdftoppm can't be started, so the test needs it installed.
    ASSERT_TRUE(render.waitForFinished(60000));
    EXPECT_EQ(render.exitCode(), 0);
  }
  // The controller goes first, before locale, resources folder and colours change back beneath it.
  delete ctrl.data();

  QLocale::setDefault(QLocale::c());
  kvp::Bundle::setResourcesFolderForTesting(QString());
  defaults.removeObjectForKey(QStringLiteral("ThemeKey"));
  KvColor::reloadKavaroColors();
}

INSTANTIATE_TEST_SUITE_P(Themes, TransferWindowGallery,
                         testing::Values("VerdaniTheme", "NightTheme"));

}  // namespace
