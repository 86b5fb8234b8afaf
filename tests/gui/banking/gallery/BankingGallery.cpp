// Pictures of the TAN prompts, the flicker code's steps, the job progress sheet in each state and
// the PIN change's dialogs in two themes at ratio 1 and 2, for a reviewer.
#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "BankingTestSupport.h"
#include "TransferFormTestSupport.h"
#include "NotificationCenter.h"
#include "Bundle.h"
#include "GalleryThemes.h"
#include "KvColor.h"
#include "KvHBCIAdministrationJobGuiCtrl.h"
#include "KvHBCI_HHD_UC_Challenge.h"
#include "KvHbciJobProgressSheet.h"
#include "KvHbciOpticalTANChallengeView.h"
#include "KvHbciProgressView.h"
#include "KvHbciTANChallengeView.h"
#include "KvTextField.h"
#include "Localization.h"
#include "KvLabel.h"
#include "KvMultiPopUpAlert.h"
#include "KvSheetQueueCtrl.h"
#include "UserDefaults.h"

namespace {

// Draws the widget into an image of its logical size times the ratio: 480 by 100 at ratio 2 gives
// 960 by 200 pixels. lround keeps a product just below a whole number from losing a pixel.
QImage renderWidget(QWidget& widget, double ratio) {
  QImage image(
      QSize(int(std::lround(widget.width() * ratio)), int(std::lround(widget.height() * ratio))),
      QImage::Format_ARGB32_Premultiplied);
  // Has to be set before render, which paints in logical coordinates: at ratio 2 the widget would
  // otherwise fill only the top left quarter of the image.
  image.setDevicePixelRatio(ratio);
  // A new QImage holds uninitialised pixels, so whatever the widget leaves unpainted would show
  // noise.
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);
  return image;
}

// A stand-alone PNG of 12 by 12 cells, 10 pixels each, the same on every run. The cell at x 1, y 2
// gives 7 + 6 + 2 = 15, divisible by 3, so it is black; x 1, y 0 gives 7 and stays white.
QByteArray photoPng() {
  QImage image(120, 120, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x)
      if ((x * 7 + y * 3 + x * y) % 3 == 0) painter.fillRect(x * 10, y * 10, 10, 10, Qt::black);
  painter.end();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  // Encodes through the buffer into png. The format must be named, as a buffer has no file suffix
  // to tell it from.
  image.save(&buffer, "PNG");
  return png;
}

const QByteArray kFlicker("0288ACF5F1579324046102238618425");

}  // namespace

// Builds every view anew for each theme. Ten views in two themes and two ratios make 40 files, and
// the six flicker steps, saved for one theme, add 12.
TEST(BankingGallery, WritesAPictureOfEachView) {
  QTemporaryDir temporary;
  // Without KV_GALLERY_DIR the pictures land in the temporary folder and vanish with it; the test
  // then only proves that the views can be shown and saved.
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  QTemporaryDir resources;
  // Read before the folder is overridden below, since the copies and links need the real path.
  const QString real = kvp::Bundle::resourcesFolder();
  ASSERT_TRUE(gallery::writeNightTheme(real + QStringLiteral("/themes/VerdaniTheme.theme"),
                                       resources.path()));
  // QFile::copy creates no folders, so this relies on a themes folder already being in the
  // temporary directory.
  QFile::copy(real + QStringLiteral("/themes/VerdaniTheme.theme"),
              resources.path() + QStringLiteral("/themes/VerdaniTheme.theme"));
  for (const char* folder : {"/svg", "/images", "/localization"})
    QFile::link(real + QLatin1String(folder), resources.path() + QLatin1String(folder));
  // The bundle serves one folder, so both themes and the linked resources had to be brought
  // together there first.
  kvp::Bundle::setResourcesFolderForTesting(resources.path());
  // Checks that the challenge parses before pictures depend on it, so a broken constant fails here
  // and not as an empty drawing.
  ASSERT_FALSE(KvHBCI_HHD_UC_Challenge(kFlicker).HHD_UC_data().isEmpty());

  // Handles pending events first, so outstanding layout work is in the picture. A failed ASSERT
  // leaves only this lambda, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the
  // test as well.
  auto save = [&](QWidget& widget, const QString& name, const QString& theme) {
    QApplication::processEvents();
    for (double ratio : {1.0, 2.0}) {
      const QImage image = renderWidget(widget, ratio);
      // The first arg call fills %1 to %3 and the second %4, as in
      // banking_prompt_text_VerdaniTheme_2x.png.
      const QString file =
          QStringLiteral("%1/banking_%2_%3_%4x.png").arg(out, name, theme).arg(int(ratio));
      ASSERT_TRUE(image.save(file)) << file.toStdString();
    }
  };

  for (const QString& theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    // The theme is stored and the colours reloaded before any view of this round exists, so no
    // open window has to be told of the change.
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(theme, QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
    // Declared ahead of the windows, so it outlives the views that are given its address.
    RecordingTanTarget target;
    // The prompts, each inside a progress view as the sheet shows them.
    const struct {
      const char* name;
      const char* text;
      // One parameter carries either kind of graphic, PNG bytes or the flicker challenge; nullopt
      // leaves a prompt of text alone.
      std::optional<QByteArray> data;
    } prompts[] = {
        {"prompt_text",
         "Bitte geben Sie die TAN ein, die Sie per SMS erhalten haben.<br>Betrag: "
         "<b>105,00 EUR</b>",
         std::nullopt},
        {"prompt_itan", "42", std::nullopt},
        {"prompt_photo", "Bitte scannen Sie die Grafik mit Ihrer App.", photoPng()},
        {"prompt_flicker", "Bitte halten Sie Ihren TAN-Generator an die Grafik.", kFlicker},
        {"prompt_tags", "<img src=file:///etc/passwd> <p>Text</p>", std::nullopt},
    };
    for (const auto& p : prompts) {
      QWidget window;
      window.resize(480, 100);
      auto* view = new KvHbciProgressView(QRectF(0, 0, 480, 100), &window);
      view->setParentTanPromptResultTarget(&target);
      view->presentTanChallengeGuiForChallengeHHD_UC_ChallengeDataTargetActionCancelActionJobID(
          QString::fromUtf8(p.text), p.data, {}, {}, 1);
      // The height of 100 is only a start: the prompt's content decides the real one, which view
      // and window both take before they are shown.
      const quint64 height = view->layoutComponents();
      view->setFrame(QRectF(0, 0, 480, double(height)));
      window.resize(480, int(height));
      window.setStyleSheet(QString());
      // The bare window has no background of its own in the theme's colour; the fill and the
      // palette below supply it, and renderWidget draws it along.
      window.setAutoFillBackground(true);
      QPalette palette = window.palette();
      palette.setColor(QPalette::Window, KvColor::kavaroOrganizerBackgroundColor().systemColor());
      window.setPalette(palette);
      window.show();
      // Uses the job ID the prompt was presented with.
      view->jobProgressUpdateJobID(0.4f, 1);
      ASSERT_NO_FATAL_FAILURE(save(window, QString::fromLatin1(p.name), theme));
    }
    // The flicker code's first steps on their own.
    if (theme == QStringLiteral("VerdaniTheme")) {
      KvHbciOpticalTANChallengeView flicker(QRectF(0, 0, 250, 140));
      flicker.resize(250, 140);
      flicker.setHHD_UC_Challenge(std::make_shared<KvHBCI_HHD_UC_Challenge>(kFlicker));
      flicker.show();
      // Saves before it steps, so step0 is the state before the first timerFired call here and
      // step5 the one after five; the sixth call is not pictured.
      for (int step = 0; step < 6; ++step) {
        ASSERT_NO_FATAL_FAILURE(save(flicker, QStringLiteral("flicker_step%1").arg(step), theme));
        flicker.timerFired();
      }
    }
    // The sheet: running, asking for a TAN, done.
    QWidget holder;
    // Parent for the sheet and both dialogs; it is declared outside their blocks so that it
    // outlives them.
    holder.resize(700, 500);
    holder.show();
    {
      auto sheet = std::make_shared<KvHbciJobProgressSheet>(nullptr, nullptr);
      KvSheetQueueCtrl::stdSheetCtrl().showWindowInParentWindow(sheet.get(), &holder);
      sheet->jobProgressUpdateJobID(0.3f, 1);
      ASSERT_NO_FATAL_FAILURE(save(*sheet->window(), QStringLiteral("sheet_running"), theme));
      sheet->presentTanChallengeGuiForChallengeHHD_UC_ChallengeDataTargetActionCancelActionJobID(
          QStringLiteral("Bitte geben Sie die TAN ein."), kFlicker, [](const QString&) {}, [] {},
          1);
      ASSERT_NO_FATAL_FAILURE(save(*sheet->window(), QStringLiteral("sheet_tan"), theme));
      sheet->progressView()->tanChallengeView()->tanTextField();
      // Hands over the TAN directly and reports the outcome by hand, so the success state needs no
      // bank. The job's result comes before the end of the communication.
      sheet->tanEntered(QStringLiteral("123456"));
      sheet->jobFinishedSuccessfullyWithResultJobID(nullptr, 1);
      sheet->communicationFinished();
      ASSERT_NO_FATAL_FAILURE(save(*sheet->window(), QStringLiteral("sheet_success"), theme));
      sheet->close();
    }
    // The PIN change's dialogs.
    {
      KvHBCIAdministrationJobGuiCtrl ctrl(nullptr, nullptr, nullptr);
      ctrl.setParentWindow(&holder);
      ctrl.startJobChangePIN();
      ASSERT_TRUE(ctrl.jobValuesAlert());
      ASSERT_TRUE(kvtest::waitUntil([&] { return ctrl.jobValuesAlert()->isShown(); }));
      ASSERT_NO_FATAL_FAILURE(
          save(*ctrl.jobValuesAlert()->window(), QStringLiteral("pin_dialog"), theme));
      // Closes this dialog before the next one opens on the same holder.
      ctrl.jobValuesAlert()->cancelButtonAction();
      // Each map fills one pop-up, and the titles match the maps by position. A QVariantMap is
      // ordered by key, so Smart-TAN plus comes before mobileTAN whatever the order here.
      auto methods = std::make_shared<KvMultiPopUpAlert>(
          kvp::tr("_HBCI_SPECIFY_TAN_METHOD"), QString(),
          QList<QVariantMap>{{{QStringLiteral("mobileTAN"), QStringLiteral("942")},
                              {QStringLiteral("Smart-TAN plus"), QStringLiteral("972")}},
                             {{QStringLiteral("Handy"), QStringLiteral("Handy")}}},
          QStringList{QString(), kvp::tr("_HBCI_SPECIFY_TAN_MEDIUM")}, nullptr, QVariant());
      methods->setSheetHolderWindow(&holder);
      methods->show();
      ASSERT_TRUE(kvtest::waitUntil([&] { return methods->isShown(); }));
      ASSERT_NO_FATAL_FAILURE(save(*methods->window(), QStringLiteral("tan_method_dialog"), theme));
      methods->close();
    }
  }
}

// The payment-order form for each job the bank offers, with warnings, the SEPA-character warning,
// the progress with the TAN prompt and the success alert.
class TransferFormGallery : public TransferFormJobsTest {
 protected:
  // The database opens with the real resources, whatever an earlier picture set.
  void SetUp() override {
    // Must come before the base SetUp, which already opens the database and the window.
    kvp::Bundle::setResourcesFolderForTesting(QString());
    TransferFormJobsTest::SetUp();
  }
};

// Takes one open window through both themes, so each round has to leave the form usable for the
// next. Eight views in two themes and two ratios make 32 files.
TEST_F(TransferFormGallery, WritesPicturesOfThePaymentOrderWindow) {
  QTemporaryDir temporary;
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  QTemporaryDir resources;
  const QString real = kvp::Bundle::resourcesFolder();
  ASSERT_TRUE(gallery::writeNightTheme(real + QStringLiteral("/themes/VerdaniTheme.theme"),
                                       resources.path()));
  QFile::copy(real + QStringLiteral("/themes/VerdaniTheme.theme"),
              resources.path() + QStringLiteral("/themes/VerdaniTheme.theme"));
  // The schemas check the order the pictures of sending show.
  for (const char* folder : {"/svg", "/images", "/localization", "/SEPA_XML_Schemata"})
    QFile::link(real + QLatin1String(folder), resources.path() + QLatin1String(folder));
  kvp::Bundle::setResourcesFolderForTesting(resources.path());
  auto save = [&](QWidget& widget, const QString& name, const QString& theme) {
    QApplication::processEvents();
    for (double ratio : {1.0, 2.0}) {
      const QImage image = renderWidget(widget, ratio);
      const QString file =
          QStringLiteral("%1/banking_transfer_%2_%3_%4x.png").arg(out, name, theme).arg(int(ratio));
      ASSERT_TRUE(image.save(file)) << file.toStdString();
    }
  };
  // Comes after SetUp, which deletes any stored PIN. With it saved, the wait after submitting can
  // be for the TAN prompt.
  ASSERT_NO_FATAL_FAILURE(savePin(kTransferPin));
  for (const QString& theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(theme, QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
    // The window was opened before the theme changed, so reloading the colours is not enough; it
    // has to be notified.
    kvp::NotificationCenter::defaultCenter().post(KvColor::themeChangedNotification(), nullptr);
    KvHbciTransferView* view = form();
    // The warning signs are drawn where their animation ends.
    double now = 0;
    // Time moves only when now is changed below, so the pictures do not depend on how fast the
    // test runs.
    view->setAnimationClock([&now] { return now; });
    view->setTextThroughRule(view->empfaengerTextField(), QStringLiteral("Erika Mustermann"));
    view->amountEditor()->setDecimalValue(kvp::Decimal::fromString(u"105"));
    view->setTextThroughRule(view->verwendungszweckTextFields().first(),
                             QStringLiteral("Rechnung 2026-0042"));
    for (const char* job : {"HKCCS", "HKUEB", "HKCSE", "HKCDE"}) {
      // The second condition accepts a job that is already the current layout, where selectJob may
      // return false.
      ASSERT_TRUE(view->selectJob(QLatin1String(job)) || view->layoutMode() == QLatin1String(job));
      if (view->layoutModeIsSEPA()) {
        view->ibanTextField()->setText(QStringLiteral("DE88100900001234567892"));
        view->bicTextField()->setText(QStringLiteral("BEVODEBBXXX"));
      } else {
        // The domestic form takes the same payee account in its old parts: DE88 10090000
        // 1234567892 holds the bank code 10090000 and the account 1234567892.
        view->empfKontoTextField()->setText(QStringLiteral("1234567892"));
        view->blzTextField()->setText(QStringLiteral("10090000"));
      }
      view->checkIfIbanAndBicAreValidAndToggleWarningSigns();
      ctrl->relayout();
      ASSERT_NO_FATAL_FAILURE(save(*ctrl->window(), QString::fromLatin1(job).toLower(), theme));
    }
    // A standing order's day the form refused shows in the warning colour.
    view->markExecutionDay(true);
    ASSERT_NO_FATAL_FAILURE(save(*ctrl->window(), QStringLiteral("hkcde_day_refused"), theme));
    // Cleared because the same form serves the later pictures and the next theme.
    view->markExecutionDay(false);
    // Invalid IBAN and BIC show their signs; a payee outside the bank's characters is red.
    ASSERT_TRUE(view->selectJob(QStringLiteral("HKCCS")));
    // Only the last digit differs from the IBAN used above, so the mod 97 check cannot hold for
    // both. The BIC has 4 characters where 8 or 11 are required.
    view->ibanTextField()->setText(QStringLiteral("DE88100900001234567893"));
    view->bicTextField()->setText(QStringLiteral("BEVO"));
    view->empfaengerTextField()->setText(QStringLiteral("Erika Mustermann & Söhne {Büro}"));
    // The text was set by code, so the handler for typed changes is called by hand.
    view->controlTextDidChange(*view->empfaengerTextField());
    view->checkIfIbanAndBicAreValidAndToggleWarningSigns();
    // The clock moves first, because the advance reads it to find how far the animation has come.
    now += 1;
    view->advanceWarningSignAnimations();
    ctrl->relayout();
    ASSERT_NO_FATAL_FAILURE(save(*ctrl->window(), QStringLiteral("warnings"), theme));
    // Puts valid values back, as this order is sent next; the second clock step brings the signs
    // to their new end state.
    view->ibanTextField()->setText(QStringLiteral("DE88100900001234567892"));
    view->bicTextField()->setText(QStringLiteral("BEVODEBBXXX"));
    view->checkIfIbanAndBicAreValidAndToggleWarningSigns();
    now += 1;
    view->advanceWarningSignAnimations();
    view->setTextThroughRule(view->empfaengerTextField(), QStringLiteral("Erika Mustermann"));

    // Sent: the progress with the TAN prompt, then the success alert, which names no TAN.
    view->submitButtonPressed();
    // Runs events until the bank's TAN request reaches the window. The alert's texts are gathered
    // only on failure, to show what came instead.
    ASSERT_TRUE(jobsRunUntil(
        [&] { return ctrl->progressView() && ctrl->progressView()->waitingForTanInput(); }, 5000))
        << alertTexts().toStdString();
    KvHbciTANChallengeView* prompt = ctrl->progressView()->tanChallengeView();
    // A partial entry for the picture, so the TAN the bank accepts is in no file.
    ASSERT_NO_FATAL_FAILURE(typeInto(prompt->tanTextField(), QStringLiteral("12")));
    ASSERT_NO_FATAL_FAILURE(save(*ctrl->window(), QStringLiteral("progress_tan"), theme));
    // typeInto sets the caret behind existing text, so without clearing, the field would hold
    // 12T+4'1.
    prompt->tanTextField()->setText(QString());
    ASSERT_NO_FATAL_FAILURE(typeInto(prompt->tanTextField(), kTransferTan));
    prompt->submitBtnClicked();
    ASSERT_TRUE(
        jobsRunUntil([&] { return ctrl->currentAlert() && ctrl->currentAlert()->isShown(); }));
    // Kept so that the wait after the click asks about this alert and not whichever is current by
    // then.
    KvAlert* alert = ctrl->currentAlert();
    // alertTexts leaves the alert open, so it can be read twice and still be pictured.
    ASSERT_TRUE(alertTexts().contains(kvp::tr("_HBCI_JOB_SUCCESSFUL")));
    ASSERT_FALSE(alertTexts().contains(kTransferTan));
    ASSERT_NO_FATAL_FAILURE(save(*alert->window(), QStringLiteral("success"), theme));
    // "Similar order" keeps the window for the next theme.
    buttonTitled(alert->window(), kvp::tr("_HBCI_SIMILAR_ORDER"))->click();
    ASSERT_TRUE(jobsRunUntil([&] { return !alert->isShown(); }));
  }
  // Theme and resources folder are process-wide, so both are put back for later tests, the folder
  // before its temporary directory is deleted on return.
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(QStringLiteral("VerdaniTheme"),
                                                            QStringLiteral("ThemeKey"));
  KvColor::reloadKavaroColors();
  kvp::Bundle::setResourcesFolderForTesting(QString());
}
