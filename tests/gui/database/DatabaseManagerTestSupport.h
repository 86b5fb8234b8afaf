/*
 * Gives tests of the database grid a real manager on a temporary folder, a grid view built on it,
 * and cloud and WLAN services whose answers are plain fields. A test derives from GridFixture,
 * makes databases through it and finds their tiles by name. After useFakeServices the grid owns
 * the fake, and the test keeps a reference to set answers and read back recorded calls. Errors the
 * grid presents collect in a list.
 */
#pragma once

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <memory>

#include "KvAlert.h"
#include "KvButton.h"
#include "KvCDatabaseManager.h"
#include "KvDatabasesView.h"
#include "KvDatabasesViewServices.h"
#include "KvOsxQuickSelectionMenuContentWindow.h"
#include "KvQuickSelectionMenu.h"
#include "KvQuickSelectionMenuCtrl.h"
#include "KvQuickSelectionMenuView.h"
#include "TestEnvironment.h"

namespace dbmgrtest {

// Presses an alert's button by its title, as the user would.
inline void pressAlertButton(KvAlert* alert, const QString& title) {
  // ASSERT_TRUE and FAIL leave only this helper; the calling test goes on after the failure is
  // recorded.
  ASSERT_TRUE(alert);
  for (const auto& button : alert->buttons())
    if (button && button->text() == title) {
      // Only the first button with the title is pressed, and returning here keeps FAIL for the
      // case that none matched.
      button->click();
      return;
    }
  FAIL() << "no button " << title.toStdString();
}

// WLAN and iCloud answers a test sets.
class FakeCloudServices : public KvDatabasesViewServices {
 public:
  QUrl wifiURL;
  QList<QUrl> wifiSynced;
  QList<QVariantMap> cloud;
  QList<QUrl> marked;
  QHash<QUrl, QUrl> ubiquity;
  QList<QVariantMap> conversions;
  bool querySucceeded = true;
  KvErrorPtr removeError;
  QList<QUrl> removed, imported;

  QUrl urlForDatabaseInWiFiSync() override { return wifiURL; }
  bool isDatabaseAtURLSyncedOverWiFi(const QUrl& url) override { return wifiSynced.contains(url); }
  QList<QVariantMap> availableDatabasesOniCloud() override { return cloud; }
  bool firstiCloudQuerySucceeded() override { return querySucceeded; }
  bool isDatabaseMarkedToSyncWithiCloud(const QUrl& url) override { return marked.contains(url); }
  QUrl urlToUbiquityDatabaseFor(const QUrl& url) override { return ubiquity.value(url); }
  KvErrorPtr removeDatabaseAtCloudURLFromiCloud(const QUrl& url) override {
    // Noted before answering, so the attempt shows even when a test has set removeError.
    removed << url;
    return removeError;
  }
  void importiCloudDatabaseAtiCloudURL(const QUrl& url) override { imported << url; }
  QList<QVariantMap> databaseInfosOfCurrentlyImportingDatabases() override { return conversions; }
};

inline QVariantMap cloudEntry(const QString& path) {
  return {{"isiCloudDB", true}, {"filePathOfiCloudDatabase", path}};
}

// A database manager on a temporary folder and a grid of 600 × 406 for it; errors and
// questions are collected instead of shown.
class GridFixture : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    manager = std::make_unique<KvCDatabaseManager>(folder.path(), nullptr);
    grid = std::make_unique<KvDatabasesView>(QRectF(0, 0, 600, 406), manager.get());
    grid->setErrorPresenter([this](const KvErrorPtr& error) { errors << error; });
    grid->resize(600, 406);
    grid->layoutSubviews();
  }
  void TearDown() override {
    // The grid was given a raw pointer to the manager, so it goes first; open databases are closed
    // while the manager still exists.
    grid.reset();
    for (const QUrl& url : manager->openDatabaseURLs()) manager->closeDatabaseAtURL(url);
    manager.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  FakeCloudServices& useFakeServices() {
    auto fake = std::make_unique<FakeCloudServices>();
    // Taken before the move, which empties the local pointer; it stays valid as long as the grid
    // keeps these services.
    FakeCloudServices& ref = *fake;
    grid->setServices(std::move(fake));
    return ref;
  }
  QUrl makeDatabase(const QString& name) {
    const QUrl url = manager->createNewDatabaseWithName(name);
    // EXPECT, because ASSERT can't be used in a function that returns a value; a failed creation
    // hands back the empty URL.
    EXPECT_FALSE(url.isEmpty()) << name.toStdString();
    grid->rebuildDatabaseArray();
    return url;
  }
  KvDatabaseView* tileNamed(const QString& name) const {
    // Local tiles are searched first, so a name present in both lists yields the local one.
    for (KvDatabaseView* tile : grid->localDatabaseViewsArray() + grid->cloudDatabaseViewsArray())
      if (tile->dataDict().value("name").toString() == name) return tile;
    return nullptr;
  }
  KvDatabaseView* addTile() const { return grid->localDatabaseViewsArray().constLast(); }
  QStringList quickMenuTitles() const {
    QStringList titles;
    KvQuickSelectionMenuCtrl* menu = grid->lastQuickSelectionMenu();
    if (!menu) return titles;
    for (const auto& button :
         menu->quickSelectionMainView()->quickSelectionMenu()->quickSelectionButtons())
      if (button) titles << button->text();
    return titles;
  }

  // Declared first and so destroyed last, after the manager working in it.
  QTemporaryDir folder;
  std::unique_ptr<KvCDatabaseManager> manager;
  std::unique_ptr<KvDatabasesView> grid;
  QList<KvErrorPtr> errors;
};

}  // namespace dbmgrtest
