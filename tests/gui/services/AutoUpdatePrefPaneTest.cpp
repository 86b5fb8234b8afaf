/*
 * Checks the update preferences pane against the shared user defaults and the current services
 * configuration. Each test starts with the relevant keys removed and an update address set, then
 * loads the pane. Data is followed both ways: changed defaults reach the controls after update(),
 * and clicks on the controls reach the defaults. The remaining tests cover the layout after the
 * profile controls are removed and the state without an address.
 */
#include "BRAutoUpdatePrefPane.h"
#include "BRXPCAutoUpdate.h"
#include "KvCheckbox.h"
#include "KvLabel.h"
#include "KvMakerServicesConfig.h"
#include "KvView.h"

#include "Localization.h"
#include "UserDefaults.h"

#include <QtCore/QDateTime>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

// Expected texts come from the same table as the pane's, so the tests hold in whichever language
// is active.
QString prefText(const char* key) { return kvp::tr(key, "BRPreferences"); }

class AutoUpdatePrefPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KvMakerServicesConfig config;
    config.setUpdateURL(QUrl("https://127.0.0.1:9"));
    KvMakerServicesConfig::setCurrent(config);
    // Stored values outlive a test, so they are removed before the pane reads them. With nothing
    // stored, checks are on, betas are off and the last check reads as never.
    for (const QString& key :
         {BRXPCAutoUpdate::dontCheckForUpdatesKey(), BRXPCAutoUpdate::acceptBetaUpdatesKey(),
          BRXPCAutoUpdate::lastUpdateCheckDateKey(), BRAutoUpdatePrefPane::profileTimeKey(),
          BRAutoUpdatePrefPane::sendAnonymousSystemProfileKey()})
      defaults().removeObjectForKey(key);
    pane.loadNib();
    pane.update();
  }
  // The configuration is global; resetting it keeps this address out of other tests.
  void TearDown() override { KvMakerServicesConfig::resetCurrent(); }
  static kvp::UserDefaults& defaults() { return kvp::UserDefaults::standardUserDefaults(); }

  BRAutoUpdatePrefPane pane;
};

TEST_F(AutoUpdatePrefPaneTest, TheLastCheckTextAndTheBoxesFollowTheDefaults) {
  EXPECT_EQ(pane.paneName(), prefText("_AUTO_UP_UPDATE"));
  EXPECT_FALSE(pane.icon().isNull());
  EXPECT_EQ(pane.lastUpdateCheckTextField()->text(),
            prefText("_AUTO_UP_LAST_CHECK") + " " + prefText("_AUTO_UP_NEVER"));
  EXPECT_TRUE(pane.checkForUpdatesCheckBox()->isON());
  EXPECT_FALSE(pane.accpetsBetasCheckBox()->isON());

  // Only the year is compared below, because the rest of the text may depend on locale and time
  // zone. No zone shifts 14 March out of 2026.
  defaults().setObjectForKey(QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53), Qt::UTC),
                             BRXPCAutoUpdate::lastUpdateCheckDateKey());
  // The stored flag is the opposite of the box: true here means that the box for checking is off.
  defaults().setBoolForKey(true, BRXPCAutoUpdate::dontCheckForUpdatesKey());
  defaults().setBoolForKey(true, BRXPCAutoUpdate::acceptBetaUpdatesKey());
  pane.update();
  const QString text = pane.lastUpdateCheckTextField()->text();
  EXPECT_TRUE(text.startsWith(prefText("_AUTO_UP_LAST_CHECK") + " ")) << text.toStdString();
  EXPECT_TRUE(text.contains("2026")) << text.toStdString();
  EXPECT_FALSE(pane.checkForUpdatesCheckBox()->isON());
  EXPECT_TRUE(pane.accpetsBetasCheckBox()->isON());
}

TEST_F(AutoUpdatePrefPaneTest, ClicksStoreTheSettingsTheCheckReads) {
  pane.contentView()->show();
  // Clicks the middle of the widget with real mouse events, so the box's own toggling and its
  // handler both take part.
  const auto click = [](QWidget* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
  };
  click(pane.checkForUpdatesCheckBox());
  EXPECT_TRUE(defaults().boolForKey(BRXPCAutoUpdate::dontCheckForUpdatesKey()));
  click(pane.accpetsBetasCheckBox());
  EXPECT_TRUE(defaults().boolForKey(BRXPCAutoUpdate::acceptBetaUpdatesKey()));
  // The call is static and gets no pane, so the accepted betas can reach it only through shared
  // state.
  EXPECT_EQ(BRXPCAutoUpdate::releaseType(), 30);

  // The profile box: turning it on stores only its state, turning it off pauses 182 days.
  pane.sendAnonymousSystemProfileCheckBox()->setIsON(true);
  // The handler acts on the box's present state, so setIsON() has to come first; the handler is
  // called directly, without a click.
  pane.sendAnonymousSystemProfileClicked();
  EXPECT_TRUE(defaults().boolForKey(BRAutoUpdatePrefPane::sendAnonymousSystemProfileKey()));
  EXPECT_FALSE(defaults().hasStoredValueForKey(BRAutoUpdatePrefPane::profileTimeKey()));
  pane.sendAnonymousSystemProfileCheckBox()->setIsON(false);
  pane.sendAnonymousSystemProfileClicked();
  // Positive when the stored time lies in the future. A missing value converts to an invalid date,
  // for which secsTo() gives 0, and the check below fails.
  const qint64 ahead = QDateTime::currentDateTimeUtc().secsTo(
      defaults().objectForKey(BRAutoUpdatePrefPane::profileTimeKey()).toDateTime());
  // 182 days times 86400 seconds is 15724800. The tolerance of 5 seconds covers the time between
  // storing and reading.
  EXPECT_NEAR(double(ahead), 15724800.0, 5.0);
}

// The space to lose is the distance from the top of the profile box to the top of the info box.
// With tops at 120 and 180, for example, the pane gets 60 lower and the info box moves up to 120
// with its size unchanged.
TEST_F(AutoUpdatePrefPaneTest, RemovingTheProfileControlsShrinksThePane) {
  const int height = pane.contentView()->height();
  const int profileTop = pane.sendAnonymousSystemProfileCheckBox()->y();
  const QSize box = pane.infoBox()->size();
  const int lost = pane.infoBox()->y() - profileTop;
  ASSERT_GT(lost, 0);
  pane.removeSendProfileGuiElements();
  pane.removeSendProfileGuiElements();  // once only
  EXPECT_FALSE(pane.sendProfileGUIAvailable());
  EXPECT_TRUE(pane.sendAnonymousSystemProfileCheckBox()->isHidden());
  EXPECT_TRUE(pane.systemProfileInfoTextField()->isHidden());
  // One loss is subtracted although the removal was called twice; a second shift would show here.
  EXPECT_EQ(pane.contentView()->height(), height - lost);
  EXPECT_EQ(pane.infoBox()->y(), profileTop);
  EXPECT_EQ(pane.infoBox()->size(), box);
}

// isHidden() reports the widget's own flag, so the checks work although the pane is never put on
// the screen.
TEST_F(AutoUpdatePrefPaneTest, WithoutAnUpdateAddressTheBoxesAreDisabledWithAReason) {
  EXPECT_TRUE(pane.checkForUpdatesCheckBox()->isEnabled());
  EXPECT_TRUE(pane.noUpdateAddressTextField()->isHidden());
  // A default configuration carries no update address. The pane notices the change when update()
  // runs.
  KvMakerServicesConfig::setCurrent(KvMakerServicesConfig());
  pane.update();
  EXPECT_FALSE(pane.checkForUpdatesCheckBox()->isEnabled());
  EXPECT_FALSE(pane.accpetsBetasCheckBox()->isEnabled());
  EXPECT_FALSE(pane.noUpdateAddressTextField()->isHidden());
  EXPECT_EQ(pane.noUpdateAddressTextField()->text(), prefText("_AUTO_UP_NO_ADDRESS"));
}

}  // namespace
