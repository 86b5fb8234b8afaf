// The about and licences windows: one window per command, their layout and texts, and what they
// show when a resource is missing.
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QTextDocument>
#include <QtWidgets/QApplication>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cmath>

#include "Bundle.h"
#include "KvButton.h"
#include "KvCMainAppManager.h"
#include "KvHtmlTextView.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvLicenceCtrl.h"
#include "KvWindowCloseKeys.h"
#include "KvOsxAboutWindowCtrl.h"
#include "KvOsxAboutWindowTextView.h"
#include "Localization.h"
#include "KvOsxLicenseTextView.h"
#include "TestEnvironment.h"
#include "ViewInterface.h"

namespace {

// The frame is read through the widget's ViewInterface, and the result of viewOf is used without a
// check. The argument must therefore be a widget that has such a view; the layout case asserts
// each part before it calls this.
QRectF aboutFrameOf(const QWidget* widget) { return kvp::ViewInterface::viewOf(widget)->frame(); }

// Counts by object name and skips hidden widgets, so a window that is closed but not yet deleted
// no longer counts. A result of 1 proves there is no second window on screen, which comparing
// controllers alone would not show.
int visibleTopLevels(const char* objectName) {
  int count = 0;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->isVisible() && widget->objectName() == QLatin1String(objectName)) ++count;
  return count;
}

// Closes whatever a case left open and waits until the controllers have gone.
void closeAboutAndLicences() {
  // sharedController() is empty when no about window is open, hence the test. The pointer held by
  // the if statement keeps the controller alive while its window closes.
  if (const auto about = KvOsxAboutWindowCtrl::sharedController()) about->window()->close();
  KvLicenceCtrl::closeLicence();
  QCoreApplication::processEvents();
}

class AboutWindows : public testing::Test {
 protected:
  // Runs after a failed ASSERT too. The controllers are shared by the whole process, so a window
  // left by an aborted case would otherwise be found by the next one.
  void TearDown() override { closeAboutAndLicences(); }
};

TEST_F(AboutWindows, OneWindowPerCommandRebuiltAfterClosing) {
  KvOsxAboutWindowCtrl::showAbout();
  // Held weakly so that the case does not keep the controller alive itself; with a shared pointer
  // here, the wait for expired() below could never succeed.
  const std::weak_ptr<KvOsxAboutWindowCtrl> first = KvOsxAboutWindowCtrl::sharedController();
  ASSERT_FALSE(first.expired());
  KvOsxAboutWindowCtrl::showAbout();
  EXPECT_EQ(KvOsxAboutWindowCtrl::sharedController(), first.lock());
  EXPECT_EQ(visibleTopLevels("KvOsxAboutWindow"), 1);

  first.lock()->window()->close();
  // The shared pointer is dropped within close(), before the controller is necessarily destroyed.
  // That is why this is checked at once, and the destruction is waited for.
  EXPECT_FALSE(KvOsxAboutWindowCtrl::sharedController());
  // The controller and its window go once the close has unwound.
  ASSERT_TRUE(kvtest::waitUntil([&] { return first.expired(); }));
  EXPECT_EQ(visibleTopLevels("KvOsxAboutWindow"), 0);

  KvOsxAboutWindowCtrl::showAbout();
  const auto second = KvOsxAboutWindowCtrl::sharedController();
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->window()->isVisible());
  EXPECT_EQ(visibleTopLevels("KvOsxAboutWindow"), 1);
}

TEST_F(AboutWindows, TheAboutWindowStacksItsPartsAndNamesTheVersion) {
  // The application version is global to the process, so it is kept here and put back once the
  // texts have been checked.
  const QString oldVersion = QCoreApplication::applicationVersion();
  QCoreApplication::setApplicationVersion(QStringLiteral("4.0"));
  // The bundle number joins the version in one label: "4.0" and "17" give "Version 4.0 (17)". All
  // these values are set before the window is shown.
  qApp->setProperty("CFBundleVersion", QStringLiteral("17"));
  qApp->setProperty("NSHumanReadableCopyright", QStringLiteral("© 2026 The Kavaro authors"));
  KvOsxAboutWindowCtrl::showAbout();
  const auto about = KvOsxAboutWindowCtrl::sharedController();
  ASSERT_TRUE(about);
  EXPECT_EQ(about->window()->size(), QSize(300, 335));
  const struct {
    const QWidget* part;
    QRectF frame;
  } rows[] = {
      {about->appIconView(), QRectF(110, 5, 80, 80)},
      {about->appNameLabel(), QRectF(0, 85, 300, 22)},
      {about->appVersionLabel(), QRectF(0, 110, 300, 22)},
      {about->creditsTextView(), QRectF(0, 135, 300, 120)},
      {about->copyRightLabel(), QRectF(0, 258, 300, 44)},
      {about->breloraLogoView(), QRectF(214, 293, 80, 38)},
      {about->licensButton(), QRectF(4, 305, 150, 22)},
  };
  for (const auto& row : rows) {
    ASSERT_TRUE(row.part);
    EXPECT_EQ(aboutFrameOf(row.part), row.frame) << row.part->metaObject()->className();
  }
  EXPECT_EQ(about->appVersionLabel()->text(), "Version 4.0 (17)");
  EXPECT_EQ(about->copyRightLabel()->text(), "© 2026 The Kavaro authors");
  EXPECT_EQ(about->appNameLabel()->text(), KvCMainAppManager::applicationNameString());
  EXPECT_FALSE(about->creditsTextView()->isEditable());
  EXPECT_FALSE(about->creditsTextView()->isSelectable());
  EXPECT_TRUE(about->creditsTextView()->textStorage()->toPlainText().contains("Kavaro"));
  EXPECT_TRUE(about->appIconView()->svgData()) << "the program's icon";
  qApp->setProperty("NSHumanReadableCopyright", QVariant());
  QCoreApplication::setApplicationVersion(oldVersion);
  // The program sets no copyright of the bundle: the label shows the program's own, and the
  // space above the licences button holds text.
  about->window()->close();
  QCoreApplication::processEvents();
  KvOsxAboutWindowCtrl::showAbout();
  const auto plain = KvOsxAboutWindowCtrl::sharedController();
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->copyRightLabel()->text(), kvp::tr("_ABOUT_COPYRIGHT"));
  // Needed beside the comparison above, which would also pass if the label and the translation
  // were both empty.
  EXPECT_FALSE(plain->copyRightLabel()->text().trimmed().isEmpty());
}

TEST_F(AboutWindows, TheLicencesWindowKeepsItsMinimumAndCentresItsCloseButton) {
  KvOsxAboutWindowCtrl::showAbout();
  const auto about = KvOsxAboutWindowCtrl::sharedController();
  ASSERT_TRUE(about);
  about->licensButton()->click();
  // This shared pointer is held to the end of the case, so the window can still be asked whether
  // it is visible after the close button has been clicked.
  const std::shared_ptr<KvLicenceCtrl> licences = KvLicenceCtrl::sharedController();
  ASSERT_TRUE(licences);
  EXPECT_TRUE(licences->window()->isVisible());
  EXPECT_EQ(licences->window()->windowTitle(), "Licences");
  // Pressed again: the same window comes to the front.
  about->licensButton()->click();
  EXPECT_EQ(KvLicenceCtrl::sharedController(), licences);
  EXPECT_EQ(visibleTopLevels("KvLicenceWindow"), 1);

  // The first row asks for less than the minimum and gets 400 × 400, the second sits exactly on
  // it, and the third has an odd width to exercise the rounding of the button's position.
  const struct {
    QSize asked, got;
  } rows[] = {
      {QSize(300, 250), QSize(400, 400)},
      {QSize(400, 400), QSize(400, 400)},
      {QSize(701, 620), QSize(701, 620)},
  };
  for (const auto& row : rows) {
    licences->window()->resize(row.asked);
    QCoreApplication::processEvents();
    const QSize size = licences->window()->size();
    EXPECT_EQ(size, row.got);
    EXPECT_EQ(aboutFrameOf(licences->licenceTextView()),
              QRectF(0, 0, size.width(), size.height() - 45));
    // For a width of 701 the left edge is (701 - 150) / 2 = 275.5, rounded to 276; for 400 it is
    // 125. At a height of 620 the text ends at 575 and the button covers 590 to 615.
    EXPECT_EQ(aboutFrameOf(licences->closeButton()),
              QRectF(std::round((size.width() - 150) / 2.0), size.height() - 30, 150, 25));
  }
  EXPECT_TRUE(licences->licenceTextView()->textStorage()->toPlainText().contains("Licences"));

  // Closing the about window leaves the licences open; the close button closes them.
  about->window()->close();
  QCoreApplication::processEvents();
  EXPECT_TRUE(licences->window()->isVisible());
  licences->closeButton()->click();
  EXPECT_FALSE(licences->window()->isVisible());
  EXPECT_FALSE(KvLicenceCtrl::sharedController());
}

// Escape and Ctrl+W close the licences and the about window as they close every other window,
// and the click that follows at once acts: the about window's licences button opens them again.
TEST_F(AboutWindows, EscapeAndCtrlWCloseTheWindowsAndTheNextClickActs) {
  const KvWindowCloseKeys closeKeys;  // as the program installs them at launch
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } keys[] = {{Qt::Key_Escape, Qt::NoModifier}, {Qt::Key_W, Qt::ControlModifier}};
  KvOsxAboutWindowCtrl::showAbout();
  auto about = KvOsxAboutWindowCtrl::sharedController();
  ASSERT_TRUE(about);
  for (const auto& key : keys) {
    SCOPED_TRACE(QKeySequence(key.key | key.modifiers).toString().toStdString());
    QTest::mouseClick(about->licensButton(), Qt::LeftButton);
    const std::weak_ptr<KvLicenceCtrl> licences = KvLicenceCtrl::sharedController();
    ASSERT_FALSE(licences.expired());
    QWidget* window = licences.lock()->window();
    // The key is sent once the window is active, since showing a window and its activation need
    // not happen in the same step.
    ASSERT_TRUE(kvtest::waitUntil([&] { return QApplication::activeWindow() == window; }));
    QTest::keyClick(window, key.key, key.modifiers);
    EXPECT_FALSE(KvLicenceCtrl::sharedController()) << "the licences window stays open";
    ASSERT_TRUE(kvtest::waitUntil([&] { return licences.expired(); }));
    EXPECT_EQ(visibleTopLevels("KvLicenceWindow"), 0);

    // At once, no wait for the about window to come back to the front.
    QTest::mouseClick(about->licensButton(), Qt::LeftButton);
    const auto again = KvLicenceCtrl::sharedController();
    ASSERT_TRUE(again) << "the click after the close did nothing";
    EXPECT_TRUE(again->window()->isVisible());
    again->close();
    // Waits for the window to vanish, not for the controller to expire: "again" still holds the
    // controller until the end of this pass.
    ASSERT_TRUE(kvtest::waitUntil([] { return visibleTopLevels("KvLicenceWindow") == 0; }));
  }
  about->window()->close();
  // Gives up this case's own share of the closed controller, so that it can be destroyed before
  // the next loop opens new about windows.
  about.reset();
  for (const auto& key : keys) {
    SCOPED_TRACE(QKeySequence(key.key | key.modifiers).toString().toStdString());
    KvOsxAboutWindowCtrl::showAbout();
    const std::weak_ptr<KvOsxAboutWindowCtrl> shown = KvOsxAboutWindowCtrl::sharedController();
    ASSERT_FALSE(shown.expired());
    QWidget* window = shown.lock()->window();
    ASSERT_TRUE(kvtest::waitUntil([&] { return QApplication::activeWindow() == window; }));
    QTest::keyClick(window, key.key, key.modifiers);
    ASSERT_TRUE(kvtest::waitUntil([&] { return shown.expired(); }))
        << "the about window stays open";
    EXPECT_EQ(visibleTopLevels("KvOsxAboutWindow"), 0);
  }
}

TEST_F(AboutWindows, MissingResourcesLeaveEmptyTextsAndTheWindowsOpen) {
  QTemporaryDir empty;
  // The resources folder is set for the whole process, and before anything is loaded, so both the
  // direct calls and the two windows look in the empty folder.
  kvp::Bundle::setResourcesFolderForTesting(empty.path());
  EXPECT_TRUE(KvOsxAboutWindowCtrl::getCreditsString().isEmpty());
  EXPECT_TRUE(KvLicenceCtrl::getLicenceString().isEmpty());
  KvOsxAboutWindowCtrl::showAbout();
  KvLicenceCtrl::showLicences();
  const auto about = KvOsxAboutWindowCtrl::sharedController();
  const auto licences = KvLicenceCtrl::sharedController();
  ASSERT_TRUE(about && licences);
  EXPECT_TRUE(about->window()->isVisible());
  EXPECT_TRUE(licences->window()->isVisible());
  EXPECT_TRUE(about->creditsTextView()->textStorage()->isEmpty());
  EXPECT_TRUE(licences->licenceTextView()->textStorage()->isEmpty());
  kvp::Bundle::setResourcesFolderForTesting(QString());
}

TEST_F(AboutWindows, TheRichTextLoadsNothingItNames) {
  QTemporaryDir folder;
  QFile credits(folder.filePath(QStringLiteral("Credits.html")));
  ASSERT_TRUE(credits.open(QIODevice::WriteOnly));
  // Two images, one over the network and one from the disk, and a script. Each names something the
  // view must not fetch or run, while the plain paragraph must still appear.
  credits.write(
      "<p>Hello</p><img src=\"http://127.0.0.1:9/a.png\"><img src=\"file:///etc/hostname\">"
      "<script>document.write('ran')</script>");
  credits.close();
  kvp::Bundle::setResourcesFolderForTesting(folder.path());
  KvOsxAboutWindowCtrl::showAbout();
  const auto about = KvOsxAboutWindowCtrl::sharedController();
  ASSERT_TRUE(about);
  QCoreApplication::processEvents();
  const QString shown = about->creditsTextView()->textStorage()->toPlainText();
  EXPECT_TRUE(shown.contains("Hello"));
  // The word is in the script's source as well as in its output, so this fails both if the script
  // runs and if its source is shown as text.
  EXPECT_FALSE(shown.contains("ran"));
  // A lower bound, because a document may ask for the same image more than once; each of the two
  // must have been refused.
  EXPECT_GE(about->creditsTextView()->richTextView()->refusedResources(), 2);
  kvp::Bundle::setResourcesFolderForTesting(QString());
}

}  // namespace
