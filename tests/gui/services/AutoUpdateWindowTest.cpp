/*
 * Drives the update window without a server and without real time. Each test hands a ready-made
 * offer to the updater, which creates the window controller through the installed factory. Both of
 * the controller's clocks read the fixture's time, so a test moves that time and then calls
 * advanceAnimation() to play a swap of control views step by step. The tests cover swaps, button
 * layout, progress texts, and when Escape or closing the window may end the update.
 */
#include "BRXPCAutoUpdate.h"
#include "BRXPCAutoUpdateWindow.h"
#include "BRXPCAutoUpdateWindowController.h"
#include "KvHtmlTextView.h"
#include "KvMakerServicesConfig.h"

#include "Localization.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

using ControlView = BRXPCAutoUpdateUserInterface::ControlView;

namespace {

// The checksum only has the length of a SHA-256 in hexadecimal, 64 digits. The size is 2 MB, which
// the progress texts rely on, and the change log names a remote picture that the view has to
// refuse.
QVariantMap offer() {
  return {{"new_version_available", true},
          {"marketing_number", "4.1"},
          {"build_number", 41},
          {"changelog", "<p>Faster <img src='https://example.com/x.png'></p>"},
          {"url", "https://127.0.0.1:9/kavaro.tar.gz"},
          {"sha256", QString(64, 'a')},
          {"size", 2 * 1048576},
          {"archiveName", "kavaro.tar.gz"}};
}

class AutoUpdateWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KvMakerServicesConfig config;
    config.setUpdateURL(QUrl("https://127.0.0.1:9"));
    KvMakerServicesConfig::setCurrent(config);
    // Has to be installed before the updater needs a window. The updater receives ownership of the
    // controller; ui is only a borrowed pointer, null until the factory has run and valid no
    // longer than the controller.
    BRXPCAutoUpdate::setUserInterfaceFactory([this](BRXPCAutoUpdate* updater) {
      auto controller = std::make_unique<BRXPCAutoUpdateWindowController>(updater);
      controller->setClock([this] { return now; });
      controller->setProgressClock([this] { return now; });
      ui = controller.get();
      return controller;
    });
    updater = std::make_unique<BRXPCAutoUpdate>();
  }
  void TearDown() override {
    // The updater goes first, because its controller's clocks read a member of this fixture. The
    // factory also captures the fixture and is cleared afterwards.
    updater.reset();
    BRXPCAutoUpdate::setUserInterfaceFactory(nullptr);
    KvMakerServicesConfig::resetCurrent();
  }
  // Plays a swap to its end. A swap has three phases: fade out, resize and fade in. Steps of 10
  // seconds exceed any phase used here, so four steps are enough even if each completes just one
  // phase.
  void settle() {
    for (int phase = 0; phase < 4; ++phase) {
      now += 10;
      ui->advanceAnimation();
    }
  }
  // Gives null unless exactly one control view is in place, so a leftover from an unfinished swap
  // fails the comparison too. Only direct children count, since the views contain widgets of their
  // own.
  QWidget* shownControlView() const {
    const QList<QWidget*> views =
        ui->controlsView()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    return views.size() == 1 ? views[0] : nullptr;
  }

  // In seconds, and moved only by the tests.
  double now = 100;
  BRXPCAutoUpdateWindowController* ui = nullptr;
  std::unique_ptr<BRXPCAutoUpdate> updater;
};

TEST_F(AutoUpdateWindowTest, TheOfferShowsTheDownloadButtonsAndTheChangeLogLoadsNothing) {
  updater->handleUpdateInfoResult(offer());
  ASSERT_TRUE(ui->isLoaded());
  settle();
  EXPECT_EQ(shownControlView(), ui->controlView(ControlView::DownloadButtons));
  EXPECT_TRUE(ui->window()->isVisible());
  EXPECT_TRUE(ui->webView()->toPlainText().contains("Faster"));
  // The picture in the change log counts as refused, while the text around it is still shown.
  EXPECT_GE(ui->webView()->refusedResources(), 1);
  EXPECT_TRUE(ui->loadButton()->isVisible() && ui->skipVersionButton()->isVisible());
  EXPECT_EQ(ui->loadButton()->text(), kvp::tr("_DOWNLOAD", "BRAutoUpdate"));
  // Button widths: text plus 48, never under 96; the skip button keeps its distance.
  for (QPushButton* b : {ui->loadButton(), ui->cancelButton(), ui->skipVersionButton()})
    EXPECT_EQ(b->width(), std::max(96, b->fontMetrics().horizontalAdvance(b->text()) + 48));
  // QRect::right() is the last pixel inside, so a 560 wide area with a margin of 20 ends at 539.
  EXPECT_EQ(ui->loadButton()->geometry().right(), 560 - 20 - 1);
  // The same convention explains the 1 taken off here: the free pixels between both buttons are
  // 12.
  EXPECT_EQ(ui->loadButton()->x() - ui->skipVersionButton()->geometry().right() - 1, 12);
  QPushButton narrow("OK");
  // A text up to 48 pixels wide gives the minimum, since 48 + 48 = 96; a text of 100 would give
  // 148.
  EXPECT_EQ(BRXPCAutoUpdateWindowController::getButtonWidthForTitle(&narrow, "OK"), 96);
}

// Steps through one swap by hand and checks each phase. Whatever height the controls gain, the
// info box gives up, so their sum and the window size stay the same.
TEST_F(AutoUpdateWindowTest, SwapsFadeOutResizeAndFadeInKeepingTheWindowSize) {
  updater->handleUpdateInfoResult(offer());
  settle();
  const QSize window = ui->window()->size();
  const int together = ui->controlsView()->height() + ui->infoBox()->height();
  QWidget* download = ui->controlView(ControlView::DownloadButtons);
  QWidget* progress = ui->controlView(ControlView::DownloadProgress);
  ui->changeControllerViewTo(ControlView::DownloadProgress, 0.6);  // 0.2 s a phase
  // The new view counts as current from the start, while the old one is still fading out.
  EXPECT_EQ(ui->currentControlView(), ControlView::DownloadProgress);
  now += 0.1;
  ui->advanceAnimation();
  EXPECT_EQ(download->parentWidget(), ui->controlsView());  // fading out
  // 0.25 s have passed since the start, more than the 0.2 s of the first phase, so the old view
  // has left the controls area.
  now += 0.15;
  ui->advanceAnimation();
  EXPECT_NE(download->parentWidget(), ui->controlsView());
  now += 0.1;
  ui->advanceAnimation();  // halfway through the size change
  // Strictly between the height before the swap and that of the progress view, which shows that
  // the size moves gradually and does not jump.
  EXPECT_GT(ui->controlsView()->height(), 48);
  EXPECT_LT(ui->controlsView()->height(), progress->height());
  EXPECT_EQ(ui->controlsView()->height() + ui->infoBox()->height(), together);
  settle();
  EXPECT_EQ(shownControlView(), progress);
  EXPECT_TRUE(progress->isVisible());
  EXPECT_EQ(ui->controlsView()->height(), progress->height());
  EXPECT_EQ(ui->controlsView()->height() + ui->infoBox()->height(), together);
  EXPECT_EQ(ui->window()->size(), window);
  // The view already shown: nothing happens.
  ui->changeControllerViewTo(ControlView::DownloadProgress, 0.5);
  EXPECT_FALSE(ui->isAnimating());
  // A swap during a swap finishes the first at once.
  ui->changeControllerViewTo(ControlView::InstallButtons, 0.5);
  // Comes before any step of the first swap has run. The last request has to win, with one view in
  // place and no height lost.
  ui->changeControllerViewTo(ControlView::InstallProgress, 0.5);
  settle();
  EXPECT_EQ(shownControlView(), ui->controlView(ControlView::InstallProgress));
  EXPECT_EQ(ui->controlsView()->height() + ui->infoBox()->height(), together);
}

TEST_F(AutoUpdateWindowTest, EscapeActsOnTheVisibleCancelButtonOnly) {
  updater->handleUpdateInfoResult(offer());
  settle();
  ui->changeControllerViewTo(ControlView::InstallProgress, 0.5);
  settle();
  // While the installation progress is showing, Escape has nothing to act on and the window stays.
  QTest::keyClick(ui->window(), Qt::Key_Escape);
  EXPECT_TRUE(ui->isLoaded());
  ui->changeControllerViewTo(ControlView::DownloadButtons, 0.5);
  settle();
  QTest::keyClick(ui->window(), Qt::Key_Escape);
  // With the download buttons back, Escape cancels: the window unloads and the check is over. The
  // controller itself is still there to be asked.
  EXPECT_FALSE(ui->isLoaded());
  EXPECT_FALSE(updater->isCheckRunning());
}

TEST_F(AutoUpdateWindowTest, ForceInstallModeOffersNoCancelOrSkip) {
  // Set before the offer arrives, because the window is built while the offer is handled.
  updater->setForceInstallMode(true);
  updater->handleUpdateInfoResult(offer());
  settle();
  // Two of these buttons belong to views that are not on the screen. isHidden() shows that they
  // were hidden themselves, where a test for not being visible would pass anyway.
  for (QPushButton* b : {ui->cancelButton(), ui->skipVersionButton(), ui->cancelDownloadButton(),
                         ui->cancelInstallButton()})
    EXPECT_TRUE(b->isHidden()) << b->objectName().toStdString();
  QTest::keyClick(ui->window(), Qt::Key_Escape);
  EXPECT_TRUE(ui->isLoaded());
}

// The limits are uneven: 1024 bytes already count as 1 KB, but 1048576 bytes are still 1024 KB,
// and MB starts one byte later.
TEST_F(AutoUpdateWindowTest, ProgressTextsFollowTheUnitTable) {
  const struct {
    qint64 bytes;
    const char* unit;
    double scaled;
  } units[] = {{1023, "Bytes", 1023},
               {1024, "KB", 1.0},
               {1048576, "KB", 1024.0},
               {1048577, "MB", 1048577 / 1048576.0},
               {1073741825, "GB", 1073741825 / 1073741824.0}};
  for (const auto& u : units) {
    double scaled = 0;
    EXPECT_EQ(BRXPCAutoUpdateWindowController::unitForSize(u.bytes, &scaled), u.unit) << u.bytes;
    EXPECT_DOUBLE_EQ(scaled, u.scaled);
  }
  updater->handleUpdateInfoResult(offer());
  ui->resetDownloadProgress();
  // Shows the first text at once and so starts the 0.04 s interval during which further progress
  // is not displayed.
  ui->expectedFileSizeReceived(2 * 1048576);
  EXPECT_EQ(ui->progressTextField()->text(), "0.00 MB / 2.00 MB");
  now += 0.01;
  ui->takeProgress(0.5);  // within 0.04 s of the last display: not shown
  EXPECT_EQ(ui->progressTextField()->text(), "0.00 MB / 2.00 MB");
  // Now 0.06 s after the last display, so the same value gets through: half of 2 MB is 1.00 MB.
  now += 0.05;
  ui->takeProgress(0.5);
  EXPECT_EQ(ui->progressTextField()->text(), "1.00 MB / 2.00 MB");
  // The indicator counts in thousandths, so 0.5 becomes 500.
  EXPECT_EQ(ui->downloadIndicator()->value(), 500);
}

TEST_F(AutoUpdateWindowTest, WithoutAWritablePrefixTheInstallGivesWayToALine) {
  updater->handleUpdateInfoResult(offer());
  ui->changeControllerViewTo(ControlView::InstallButtons, 0.5);
  // Needed for the isVisible() check, which is true only once the view sits in the shown window
  // with all its parents visible.
  settle();
  EXPECT_TRUE(ui->installButton()->isHidden());
  EXPECT_TRUE(ui->packageManagedTextField()->isVisible());
  EXPECT_EQ(ui->packageManagedTextField()->text(),
            kvp::tr("_AutoUpdatePackageManaged", "BRAutoUpdate"));
}

}  // namespace

namespace {

TEST_F(AutoUpdateWindowTest, ClosingTheWindowCancelsUnlessTheInstallationRuns) {
  updater->handleUpdateInfoResult(offer());
  settle();
  ui->changeControllerViewTo(ControlView::InstallProgress, 0.5);
  settle();
  // close() returns false when the window refuses the close event, as it does while the
  // installation progress is up.
  EXPECT_FALSE(ui->window()->close());
  EXPECT_TRUE(ui->isLoaded());
  ui->changeControllerViewTo(ControlView::InstallButtons, 0.5);
  settle();
  // With the install buttons showing, the same close goes through and ends the check.
  ui->window()->close();
  EXPECT_FALSE(ui->isLoaded());
  EXPECT_FALSE(updater->isCheckRunning());  // later checks run again
  // Deletions queued with deleteLater() wait for an event loop, so they are delivered here by hand
  // while the fixture still exists.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
