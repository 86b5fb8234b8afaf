// Pictures of each step of the set-up wizard, of the summary while testing, after a failed and
// after a passed test, and of a slide mid-way, in two themes at ratio 1 and 2, for a reviewer.
#include <QtCore/QScopeGuard>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <cmath>

#include "Bundle.h"
#include "ChipcardTestSupport.h"
#include "KvAlert.h"
#include "KvButton.h"
#include "GalleryThemes.h"
#include "KvCCountryManager.h"
#include "KvColor.h"
#include "KvTextField.h"
#include "KvWizardCountryView.h"
#include "KvWizardCtrl.h"
#include "KvWizardHBCIAccessMedium.h"
#include "KvWizardHBCIBankNumberView.h"
#include "KvWizardHBCIChipcardBankRecordSelection.h"
#include "KvWizardHBCIServerURLView.h"
#include "KvWizardHBCIUserIDView.h"
#include "KvWizardInformations.h"
#include "KvWizardOFXBankSearchView.h"
#include "KvWizardOFXBankSettingsView.h"
#include "KvWizardProtocol.h"
#include "KvWizardSummary.h"
#include "KvWizardView.h"
#include "Localization.h"
#include "UserDefaults.h"

namespace {

using Step = KvWizardCtrl::Step;

// Renders a widget tree into an image of its own, without a screen grab. The pixel size is the
// widget's size times the ratio, rounded, so 900 x 560 at ratio 2 gives 1800 x 1120.
QImage renderWidget(QWidget& widget, double ratio) {
  QImage image(
      QSize(int(std::lround(widget.width() * ratio)), int(std::lround(widget.height() * ratio))),
      QImage::Format_ARGB32_Premultiplied);
  // With the ratio set on the image, render still paints in widget coordinates and the picture is
  // filled at both ratios. Without it the ratio 2 picture would hold the window in its top left
  // quarter only.
  image.setDevicePixelRatio(ratio);
  // A new QImage has undefined pixels, so what the widgets leave unpainted must be cleared first.
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);
  return image;
}

// Stands in for the window that owns the wizard: it takes the controller's view in as a child at a
// fixed frame, the size both tests give their window. The two end-of-wizard callbacks do nothing,
// since the tests go through the steps themselves.
class Host : public KvWizardProtocol {
 public:
  void showWizardView(QWidget* view) override {
    view->setParent(window);
    if (auto* v = dynamic_cast<kvp::ViewInterface*>(view)) v->setFrame(QRectF(0, 0, 900, 560));
    view->show();
  }
  void wizardDidFinishWithObject(kvp::ManagedObject*) override {}
  void wizardWasCanceled() override {}
  // Not owned. It has to be set before a controller gets this host, because a null parent would
  // turn the wizard view into a window of its own.
  QWidget* window = nullptr;
};

}  // namespace

// Goes through two wizards for each theme, one from the country step and one from the OFX bank
// search. The steps have to be taken in this order, since each one is reached by nextView from the
// one before it.
TEST(WizardGallery, WritesAPictureOfEachStep) {
  QTemporaryDir temporary;
  // With KV_GALLERY_DIR set the pictures stay there; otherwise they go to a temporary folder that
  // disappears with the test.
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  QTemporaryDir resources;
  // Read before the folder is switched below, as the copy and the links need the real one as their
  // source.
  const QString real = kvp::Bundle::resourcesFolder();
  ASSERT_TRUE(gallery::writeNightTheme(real + QStringLiteral("/themes/VerdaniTheme.theme"),
                                       resources.path()));
  QFile::copy(real + QStringLiteral("/themes/VerdaniTheme.theme"),
              resources.path() + QStringLiteral("/themes/VerdaniTheme.theme"));
  // These folders are the same for both themes, so links do. Removing the temporary folder removes
  // the links and not what they point to.
  for (const char* folder : {"/svg", "/images", "/localization"})
    QFile::link(real + QLatin1String(folder), resources.path() + QLatin1String(folder));
  kvp::Bundle::setResourcesFolderForTesting(resources.path());
  // The folder goes with this test: the next one of the program starts from the real one.
  const auto restore = qScopeGuard([] { kvp::Bundle::setResourcesFolderForTesting(QString()); });

  for (const QString& theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    // The order matters: the theme is stored first, then the colours are reloaded from it, and
    // only then does the palette below ask for its background colour.
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(theme, QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
    // Declared before the host and the controllers, so it outlives them in each pass of the loop.
    QWidget window;
    window.resize(900, 560);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, KvColor::kavaroOrganizerBackgroundColor().systemColor());
    window.setPalette(palette);
    window.show();
    Host host;
    host.window = &window;
    // Time for the slides, moved by hand, so that a picture doesn't depend on how fast the machine
    // is. The controllers' clocks refer to this variable, which therefore has to outlive them.
    double now = 0;
    // Writes one file for each ratio, for example wizard_country_VerdaniTheme_2x.png. A failed
    // ASSERT leaves only this lambda, which is why the callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to end the test as well.
    auto save = [&](const QString& name) {
      // Lets pending layout and show events run before the picture is taken.
      QApplication::processEvents();
      for (double ratio : {1.0, 2.0}) {
        const QImage image = renderWidget(window, ratio);
        const QString file =
            QStringLiteral("%1/wizard_%2_%3_%4x.png").arg(out, name, theme).arg(int(ratio));
        ASSERT_TRUE(image.save(file)) << file.toStdString();
      }
    };
    // Ends the slide and shows the step.
    auto settle = [&](KvWizardCtrl& ctrl) {
      // Far beyond the end of a slide, of which 0.15 is half the time.
      now += 1;
      ctrl.wizardMainView()->advanceAnimation();
      // Deferred deletes are asked for by type, because processEvents leaves them waiting while no
      // event loop runs. Otherwise widgets released with deleteLater could pile up from step to
      // step.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    {
      KvWizardCtrl ctrl(nullptr, 0, &host);
      ctrl.wizardMainView()->setClock([&now] { return now; });
      // A directory without lookups knows no server address and no HBCI version, so the wizard has
      // to ask for both. That is why the table below has a ServerURL and an HBCIVersion row.
      KvWizardCtrl::Directory none;
      ctrl.setDirectory(none);
      // Errors given to the presenter are dropped, so that none gets in the way of the pictures.
      ctrl.setErrorPresenter([](const KvErrorPtr&) {});
      ASSERT_NO_FATAL_FAILURE(save(QStringLiteral("country")));
      dynamic_cast<KvWizardCountryView*>(ctrl.currentView())->changeCountryAction(280);
      ctrl.nextView();
      // Half-way through the slide from the country to the bank code.
      now += 0.15;
      ctrl.wizardMainView()->advanceAnimation();
      // The clock stands still while save handles events, so both ratios show the same moment of
      // the slide.
      ASSERT_NO_FATAL_FAILURE(save(QStringLiteral("slide")));
      settle(ctrl);
      auto* bank = dynamic_cast<KvWizardHBCIBankNumberView*>(ctrl.currentView());
      ASSERT_TRUE(bank);
      bank->bankNumberTextField()->setText(QStringLiteral("12030000"));
      // Called by hand after setText, so that the view has dealt with the new bank code before the
      // picture and before nextView.
      bank->textFieldStringDidChange();
      ASSERT_NO_FATAL_FAILURE(save(QStringLiteral("bankcode")));
      // The steps after the bank code, in the order in which nextView reaches them. A fill
      // function looks up the current view only when it is called, since the view of its step
      // doesn't exist yet when the table is built. A null one leaves the step as it opens.
      const struct {
        Step expected;
        const char* name;
        std::function<void()> fill;
      } ways[] = {
          {Step::AccessMedium, "medium", nullptr},
          {Step::UserID, "userid",
           [&] {
             dynamic_cast<KvWizardHBCIUserIDView*>(ctrl.currentView())
                 ->firstTextField()
                 ->setText(QStringLiteral("user1"));
           }},
          {Step::ServerURL, "serverurl",
           [&] {
             dynamic_cast<KvWizardHBCIServerURLView*>(ctrl.currentView())
                 ->serverURLField()
                 ->setText(QStringLiteral("https://fints.example.de/pintan"));
           }},
          {Step::HBCIVersion, "hbciversion", nullptr},
          {Step::ImportSettings, "importsettings", nullptr},
          {Step::Summary, "summary_testing", nullptr},
      };
      for (const auto& way : ways) {
        ctrl.nextView();
        settle(ctrl);
        // Checked before the fill function runs, because its cast relies on the expected step
        // being shown.
        ASSERT_EQ(ctrl.currentStep(), way.expected) << way.name;
        if (way.fill) way.fill();
        if (way.expected == Step::Summary) {
          auto* summary = dynamic_cast<KvWizardSummary*>(ctrl.currentView());
          // Stopped first, so that the timer can't fire while save handles events and change the
          // staged state.
          summary->startTimer()->stop();
          ctrl.wizardInformations().serverByUser = true;
          // The testing state is put together by hand: the bar at 40 per cent is shown and the
          // label for a passed test is hidden.
          summary->setProgress(0.4);
          summary->progressBar()->show();
          summary->testSuccessLabel()->hide();
        }
        ASSERT_NO_FATAL_FAILURE(save(QString::fromLatin1(way.name)));
      }
      // Still the view of the last table row, as no nextView has been called since. Both results
      // are handed to this one view, the failure first.
      auto* summary = dynamic_cast<KvWizardSummary*>(ctrl.currentView());
      summary->testFinishedSuccessfully(
          false, KvError::errorWithTitleDescription(QStringLiteral("9942"),
                                                    QStringLiteral("PIN falsch.")));
      // Lets whatever the result has queued run before the bar is hidden, so that it can't change
      // the view afterwards.
      QCoreApplication::processEvents();
      summary->progressBar()->hide();
      // Hiding the bar changes what the step shows, so the layout is done again before the
      // picture.
      ctrl.wizardMainView()->layoutSubviews();
      ASSERT_NO_FATAL_FAILURE(save(QStringLiteral("summary_failed")));
      summary->testFinishedSuccessfully(true, nullptr);
      summary->progressBar()->hide();
      ctrl.wizardMainView()->layoutSubviews();
      ASSERT_NO_FATAL_FAILURE(save(QStringLiteral("summary_passed")));
      ctrl.nextView();
      settle(ctrl);
      // The passed result was handed in by hand and no bank was asked, so there are no accounts to
      // list.
      ASSERT_NO_FATAL_FAILURE(save(QStringLiteral("accountselection_empty")));
    }
    {
      // The start value 2 opens the wizard at the OFX bank search. The first controller is gone by
      // now, as its block has ended, so the window holds one wizard at a time.
      KvWizardCtrl ctrl(nullptr, 2, &host);
      ctrl.wizardMainView()->setClock([&now] { return now; });
      ctrl.setErrorPresenter([](const KvErrorPtr&) {});
      auto* search = dynamic_cast<KvWizardOFXBankSearchView*>(ctrl.currentView());
      search->textField()->setText(QStringLiteral("First Example Bank"));
      ASSERT_NO_FATAL_FAILURE(save(QStringLiteral("ofx_banksearch")));
      ctrl.nextView();
      settle(ctrl);
      auto* settings = dynamic_cast<KvWizardOFXBankSettingsView*>(ctrl.currentView());
      ASSERT_TRUE(settings);
      settings->fidTextField()->setText(QStringLiteral("1001"));
      settings->orgTextField()->setText(QStringLiteral("FEB"));
      settings->versionPopUpButton()->selectItemWithTag(102);
      ASSERT_NO_FATAL_FAILURE(save(QStringLiteral("ofx_banksettings")));
      ctrl.nextView();
      settle(ctrl);
      // Taken before an address is typed, so the picture shows the step as it opens. The user ID
      // step below is taken with its text.
      ASSERT_NO_FATAL_FAILURE(save(QStringLiteral("ofx_serverurl")));
      // The server address and the user ID step share this base class, so the same cast serves
      // both.
      dynamic_cast<KvWizardTextFieldStep*>(ctrl.currentView())
          ->textField()
          ->setText(QStringLiteral("https://ofx.example.com/ofx"));
      ctrl.nextView();
      settle(ctrl);
      dynamic_cast<KvWizardTextFieldStep*>(ctrl.currentView())
          ->textField()
          ->setText(QStringLiteral("jdoe"));
      ASSERT_NO_FATAL_FAILURE(save(QStringLiteral("ofx_userid")));
      ctrl.nextView();
      settle(ctrl);
      // The step between the user ID and the summary is passed without a picture of its own.
      ctrl.nextView();
      settle(ctrl);
      dynamic_cast<KvWizardSummary*>(ctrl.currentView())->startTimer()->stop();
      ASSERT_NO_FATAL_FAILURE(save(QStringLiteral("ofx_summary")));
    }
    // The second controller has just been destroyed. What it left to deleteLater goes now, while
    // the window still exists and before the next theme is loaded.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The chip-card steps: the reader step without and with readers, the bank-record step, and the
// question which record of a full card to replace, over the summary.
TEST(WizardGallery, WritesAPictureOfEachChipcardStep) {
  QTemporaryDir temporary;
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  QTemporaryDir resources;
  // This is the real folder again, because the guard of the test above has put it back.
  const QString real = kvp::Bundle::resourcesFolder();
  ASSERT_TRUE(gallery::writeNightTheme(real + QStringLiteral("/themes/VerdaniTheme.theme"),
                                       resources.path()));
  QFile::copy(real + QStringLiteral("/themes/VerdaniTheme.theme"),
              resources.path() + QStringLiteral("/themes/VerdaniTheme.theme"));
  for (const char* folder : {"/svg", "/images", "/localization"})
    QFile::link(real + QLatin1String(folder), resources.path() + QLatin1String(folder));
  kvp::Bundle::setResourcesFolderForTesting(resources.path());
  // The folder goes with this test: the next one of the program starts from the real one.
  const auto restore = qScopeGuard([] { kvp::Bundle::setResourcesFolderForTesting(QString()); });

  // Shared by both passes of the theme loop, so each pass has to undo its changes to readers and
  // cards.
  chipcardtest::FakeChipcardWorld world;
  chipcardtest::CardSpec spec;
  // Gives user1 with 12030000 up to user5 with 12030004. These five fill the card, which is what
  // brings up the question about overwriting at the end.
  for (int i = 0; i < 5; ++i)
    spec.records << chipcardtest::bankRecord(QStringLiteral("user%1").arg(i + 1),
                                             QStringLiteral("1203000%1").arg(i));
  for (const QString& theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(theme, QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
    world.setReaders({});
    QWidget window;
    window.resize(900, 560);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, KvColor::kavaroOrganizerBackgroundColor().systemColor());
    window.setPalette(palette);
    window.show();
    Host host;
    host.window = &window;
    double now = 0;
    // Takes the widget as an argument, unlike the one above, since the question at the end has a
    // window of its own.
    auto save = [&](QWidget& widget, const QString& name) {
      QApplication::processEvents();
      for (double ratio : {1.0, 2.0}) {
        const QImage image = renderWidget(widget, ratio);
        const QString file =
            QStringLiteral("%1/wizard_%2_%3_%4x.png").arg(out, name, theme).arg(int(ratio));
        ASSERT_TRUE(image.save(file)) << file.toStdString();
      }
    };
    auto settle = [&](KvWizardCtrl& ctrl) {
      now += 1;
      ctrl.wizardMainView()->advanceAnimation();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // The start value 1 opens the wizard at the bank code, without the country step.
    KvWizardCtrl ctrl(nullptr, 1, &host);
    ctrl.wizardMainView()->setClock([&now] { return now; });
    KvWizardCtrl::Directory directory;
    // Both lookups answer for whatever bank they are asked about, so the wizard has no need to ask
    // for the address and the version. From the user ID two nextView calls reach the summary,
    // where the empty directory of the test above needs four.
    directory.serverURL = [](const QString&, std::optional<qint64>, std::optional<qint64>) {
      return QStringLiteral("https://fints.example.de/ddv");
    };
    directory.hbciVersion = [](const QString&, std::optional<qint64>,
                               std::optional<qint64>) -> std::optional<qint64> { return 300; };
    ctrl.setDirectory(directory);
    ctrl.setErrorPresenter([](const KvErrorPtr&) {});
    auto* bank = dynamic_cast<KvWizardHBCIBankNumberView*>(ctrl.currentView());
    bank->bankNumberTextField()->setText(QStringLiteral("12030000"));
    bank->textFieldStringDidChange();
    ctrl.nextView();
    settle(ctrl);
    // This choice sends the next step to the card reader. Left as it opens, the medium step leads
    // to the user ID, as in the test above.
    dynamic_cast<KvWizardHBCIAccessMedium*>(ctrl.currentView())
        ->mediumPopUp()
        ->selectItemWithTag(1);
    ASSERT_NO_FATAL_FAILURE(save(window, QStringLiteral("medium_chipcard")));
    ctrl.nextView();
    settle(ctrl);
    ASSERT_EQ(ctrl.currentStep(), Step::Chipcard);
    ASSERT_NO_FATAL_FAILURE(save(window, QStringLiteral("chipcard_noreader")));
    world.setReaders({QStringLiteral("REINER SCT cyberJack RFID komfort 00 00"),
                      QStringLiteral("Virtual PCD 00 01")});
    world.insertCard(spec);
    // The readers changed while the step was open, so it is laid out again before the picture.
    ctrl.wizardMainView()->layoutSubviews();
    ASSERT_NO_FATAL_FAILURE(save(window, QStringLiteral("chipcard_readers")));
    // Removed under the old reader name before the name in spec changes. The card then goes into a
    // reader that is on the list above, and the two names have to match exactly.
    world.removeCard(spec.reader);
    spec.reader = QStringLiteral("REINER SCT cyberJack RFID komfort 00 00");
    world.insertCard(spec);
    ctrl.nextView();
    settle(ctrl);
    ASSERT_EQ(ctrl.currentStep(), Step::BankRecordSelection);
    ASSERT_NO_FATAL_FAILURE(save(window, QStringLiteral("chipcard_bankrecords")));
    auto* records = dynamic_cast<KvWizardHBCIChipcardBankRecordSelection*>(ctrl.currentView());
    // Asks for a new record instead of one of the five on the card, which is why the user ID step
    // comes next.
    records->createNewBankRecordButton()->click();
    ASSERT_NO_FATAL_FAILURE(save(window, QStringLiteral("chipcard_bankrecords_new")));
    ctrl.nextView();
    settle(ctrl);
    dynamic_cast<KvWizardHBCIUserIDView*>(ctrl.currentView())
        ->firstTextField()
        ->setText(QStringLiteral("newuser"));
    ctrl.nextView();
    settle(ctrl);
    ctrl.nextView();
    settle(ctrl);
    ASSERT_EQ(ctrl.currentStep(), Step::Summary);
    auto* summary = dynamic_cast<KvWizardSummary*>(ctrl.currentView());
    summary->startTimer()->stop();
    summary->testFinishedSuccessfully(true, nullptr);
    summary->progressBar()->hide();
    ctrl.wizardMainView()->layoutSubviews();
    ASSERT_NO_FATAL_FAILURE(save(window, QStringLiteral("chipcard_summary")));
    // No settle here: the wizard stays on the summary and puts the question over it.
    ctrl.nextView();
    KvAlert* question = ctrl.selectBankRecordToOverwriteAlert();
    ASSERT_TRUE(question);
    ASSERT_TRUE(question->window());
    ASSERT_NO_FATAL_FAILURE(save(*question->window(), QStringLiteral("chipcard_overwrite")));
    // Answers the question before the controller is destroyed at the end of this pass.
    question->cancelButtonAction();
    world.removeCard(spec.reader);
    // Gives spec its earlier reader name back, so that the second theme doesn't start with the
    // card in the cyberJack reader.
    spec.reader = QStringLiteral("Reader 1");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}
