// The open-database window's sections with what the application installs: the overview's
// balance and top-categories charts and the database-settings placeholder.
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>

#include "KvAppDBSettingsNoSelectionView.h"
#include "KvAppDBSettingsPaneServices.h"
#include "KvAppEntityManagerFactory.h"
#include "KvAppSectionServices.h"
#include "KvCAccountsManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvColor.h"
#include "KvDBSettingsPaneServices.h"
#include "KvDBSettingsSectionGuiCtrl.h"
#include "KvDatabaseSettingsNoSelectionCtrl.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvChartView.h"
#include "KvOverviewAccountBalancesController.h"
#include "KvOverviewSectionGuiCtrl.h"
#include "KvOverviewTopCategoriesChart.h"
#include "KvSectionServices.h"
#include "KvView.h"
#include "NotificationCenter.h"
#include "TestEnvironment.h"

namespace {

class AppSectionServicesTest : public testing::Test {
 protected:
  void SetUp() override {
    KvSectionServices::installServices(std::make_shared<KvAppSectionServices>());
    KvDBSettingsPaneServices::installServices(std::make_shared<KvAppDBSettingsPaneServices>());
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(folder.filePath(QStringLiteral("0A1B - Sections.kvdb"))),
        std::make_shared<KvAppEntityManagerFactory>());
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
    db->setLastRunningSetupVersion(2);
    controller = std::make_shared<KvOpenDatabaseGuiCtrl>();
    db->setOpenDatabaseGuiCtrl(controller);
    controller->showOpenDatabaseMainGUI(db.get());
  }
  void TearDown() override {
    controller.reset();
    if (db) {
      db->waitForCryptAndSyncThread();
      db->closeDatabaseWithSaveingWithCloudSync(false, false);
    }
    db.reset();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    KvDBSettingsPaneServices::installServices(nullptr);
    KvSectionServices::installServices(nullptr);
  }

  QTemporaryDir folder;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  std::shared_ptr<KvOpenDatabaseGuiCtrl> controller;
};

TEST_F(AppSectionServicesTest, TheOverviewShowsTheTopCategoriesChartOfTheOpenDatabase) {
  controller->loadOverviewGui();
  auto* overview =
      dynamic_cast<KvOverviewSectionGuiCtrl*>(controller->currentSectionGuiController());
  ASSERT_TRUE(overview);
  auto* chart =
      dynamic_cast<KvOverviewTopCategoriesChart*>(overview->topCategoriesChartController());
  ASSERT_TRUE(chart) << "the overview shows the stand-in chart";
  ASSERT_TRUE(chart->view());
  EXPECT_TRUE(overview->organizerContainerView()->isAncestorOf(chart->view()));
  EXPECT_TRUE(chart->titleFont().has_value()) << "the overview hands its title font on";
  // A new database has no expenses: once the overview has refreshed, the no-data text shows.
  EXPECT_TRUE(QTest::qWaitFor([&] { return chart->noDataLabel() != nullptr; }, 5000));
  EXPECT_EQ(chart->chartView(), nullptr);
}

TEST_F(AppSectionServicesTest, TheOverviewShowsTheBalanceChartsOfTheActiveAccounts) {
  controller->loadOverviewGui();
  auto* overview =
      dynamic_cast<KvOverviewSectionGuiCtrl*>(controller->currentSectionGuiController());
  ASSERT_TRUE(overview);
  auto* balances =
      dynamic_cast<KvOverviewAccountBalancesController*>(overview->accountBalancesController());
  ASSERT_TRUE(balances);
  EXPECT_TRUE(overview->organizerContainerView()->isAncestorOf(balances->view()));
  // An account in euros: the application's analysers draw its balance.
  auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
  ASSERT_TRUE(accounts);
  accounts->changeCurrencyForAccount(QStringLiteral("EUR"),
                                     accounts->addNewAccountToAccountList(nullptr));
  balances->updateContent();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !balances->chartViews().empty(); }, 5000));
  ASSERT_EQ(balances->chartViews().size(), 1u);
  EXPECT_TRUE(balances->chartViews()[0]->dataSource());
  EXPECT_EQ(balances->noDataLabel(), nullptr);
}

TEST_F(AppSectionServicesTest, TheSettingsSectionShowsThePlaceholderWhileNoPaneIsChosen) {
  auto* section = dynamic_cast<KvDBSettingsSectionGuiCtrl*>(controller->loadDatabaseSettingsGui());
  ASSERT_TRUE(section);
  auto* placeholder = dynamic_cast<KvAppDBSettingsNoSelectionView*>(section->noSelectionView());
  ASSERT_TRUE(placeholder) << "the section shows the least placeholder";
  KvDatabaseSettingsNoSelectionCtrl* ctrl = placeholder->ctrl();
  ASSERT_TRUE(ctrl && ctrl->contentView());
  EXPECT_EQ(ctrl->contentView()->parentWidget(), placeholder);
  EXPECT_EQ(ctrl->contentView()->frame(), placeholder->bounds());

  // The picture and hint follow the section's size through the placeholder.
  placeholder->setFrame(QRectF(0, 0, 400, 600));
  EXPECT_EQ(ctrl->contentView()->frame(), QRectF(0, 0, 400, 600));
  EXPECT_EQ(ctrl->imageView()->frame(), QRectF(72, 64, 256, 256));
  kvp::NotificationCenter::defaultCenter().post(KvColor::themeChangedNotification());
  EXPECT_TRUE(ctrl->contentView()->backgroundColor().has_value());

  // Leaving the section deletes the placeholder with its controller (the sanitizer watches).
  QPointer<KvView> content = ctrl->contentView();
  controller->loadOverviewGui();
  EXPECT_TRUE(content.isNull());
  kvp::NotificationCenter::defaultCenter().post(KvColor::themeChangedNotification());
}

}  // namespace
