// The analyses section of the application, end to end: the application's services, a database
// made by the database list and opened with a password, the window switched to Analyses by its
// command. A folder, a chart and a report added through the add menu, the chart dragged into the
// folder by the mouse, the folder renamed in its settings popover; leaving and entering the
// section again selects the object selected last, and a reopened database keeps the tree, the
// names and the order.
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QDrag>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <memory>

#include "KvAnalysesFolderContentGuiCtrl.h"
#include "KvAnalysesFolderSettingsGuiCtrl.h"
#include "KvAnalysesListDatasource.h"
#include "KvChartContentGuiCtrl.h"
#include "KvAnalysesSectionGuiCtrl.h"
#include "KvAppEntityManagerFactory.h"
#include "KvAppServices.h"
#include "KvCChartsManager.h"
#include "KvCDAnalysesList.h"
#include "KvCDChart.h"
#include "KvCDReport.h"
#include "KvCDatabaseManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvMenu.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOsxFieldEditor.h"
#include "KvOsxTableView.h"
#include "KvPopover.h"
#include "KvTableView.h"
#include "KvTextField.h"
#include "KvView.h"
#include "Localization.h"
#include "TestEnvironment.h"

namespace {

const QString kPassword = QStringLiteral("Auswertung 2026!");

class AppAnalysesTest : public testing::Test {
 protected:
  void SetUp() override {
    KvAppServices::installServices();
    databases = std::make_unique<KvCDatabaseManager>(folder.path(),
                                                     std::make_shared<KvAppEntityManagerFactory>());
    url = databases->createNewDatabaseWithName(QStringLiteral("Analyses"));
    ASSERT_FALSE(url.isEmpty());
    open();
    ASSERT_FALSE(HasFatalFailure());
    KvErrorPtr error;
    ASSERT_TRUE(db->setNewPasswordWithOldPasswordError(kPassword, QString(), &error));
    db->waitForCryptAndSyncThread();
  }
  void TearDown() override {
    close(false);
    databases.reset();
  }
  void open() {
    db = std::make_unique<KvCOpenDatabaseManager>(url,
                                                  std::make_shared<KvAppEntityManagerFactory>());
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(kPassword, &wrong));
    db->setLastRunningSetupVersion(2);
    charts = dynamic_cast<KvCChartsManager*>(db->chartsManager());
    ASSERT_TRUE(charts);
  }
  void close(bool save) {
    controller.reset();
    if (!db) return;
    db->waitForCryptAndSyncThread();
    db->closeDatabaseWithSaveingWithCloudSync(save, false);
    db.reset();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  KvAnalysesSectionGuiCtrl* showWindowAndOpenAnalyses() {
    controller = std::make_shared<KvOpenDatabaseGuiCtrl>();
    db->setOpenDatabaseGuiCtrl(controller);
    controller->showOpenDatabaseMainGUI(db.get());
    controller->openAnalysesGui(nullptr);
    return dynamic_cast<KvAnalysesSectionGuiCtrl*>(controller->currentSectionGuiController());
  }
  static QAction* menuItem(KvMenu& menu, const char* key) {
    for (QAction* action : menu.actions())
      if (action->text() == kvp::tr(key)) return action;
    return nullptr;
  }
  static QStringList namesIn(const KvCDAnalysesList* list) {
    QStringList names;
    for (KvCDAnalyserListObject* object : list->list_objects()) names << object->name();
    return names;
  }

  QTemporaryDir folder;
  std::unique_ptr<KvCDatabaseManager> databases;
  QUrl url;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  std::shared_ptr<KvOpenDatabaseGuiCtrl> controller;
  KvCChartsManager* charts = nullptr;
};

TEST_F(AppAnalysesTest, TheSectionBuildsATreeThatTheDatabaseKeeps) {
  KvAnalysesSectionGuiCtrl* section = showWindowAndOpenAnalyses();
  ASSERT_TRUE(section) << "the application makes the analyses section, not its stand-in";
  KvAnalysesListDatasource* list = section->analysesListDatasource();
  KvCDAnalysesList* root = charts->mainAnalysesList();
  ASSERT_TRUE(root);
  const qsizetype standard = root->countOfList_objects();
  QWidget* window = section->analysesTableView()->window();
  window->show();
  QApplication::setActiveWindow(window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(window, 2000));

  // The add menu: a folder (its settings open one pass later), a chart and a report.
  {
    std::unique_ptr<KvMenu> menu = section->buildMenuForAddAnalysesObjects();
    ASSERT_TRUE(menuItem(*menu, "_ANALYSES_NEW_FOLDER"));
    menuItem(*menu, "_ANALYSES_NEW_FOLDER")->trigger();
  }
  auto* folderPane =
      dynamic_cast<KvAnalysesFolderContentGuiCtrl*>(section->currentContentGuiCtrl());
  ASSERT_TRUE(folderPane);
  KvCDAnalysesList* trips = folderPane->list();
  ASSERT_TRUE(kvtest::waitUntil([&] {
    return folderPane->folderSettingsCtrl() && folderPane->folderSettingsCtrl()->isShowing();
  }));
  KvAnalysesFolderSettingsGuiCtrl* settings = folderPane->folderSettingsCtrl();
  // Renaming in the popover: typed, then the popover closed from outside.
  settings->popover()->popupWindow()->activateWindow();
  KvTextField* field = settings->titleTextField();
  ASSERT_TRUE(field->becomeFirstResponder());
  ASSERT_TRUE(kvtest::waitUntil([&] { return field->currentEditor() != nullptr; }));
  QTest::keyClicks(field->currentEditor(), QStringLiteral("Trips"));
  settings->popover()->popupWindow()->close();
  EXPECT_FALSE(settings->isShowing());
  EXPECT_EQ(trips->name(), QStringLiteral("Trips"));

  for (const char* key : {"_ANALYSES_NEW_CHART", "_ANALYSES_NEW_REPORT"}) {
    std::unique_ptr<KvMenu> menu = section->buildMenuForAddAnalysesObjects();
    menuItem(*menu, key)->trigger();
    QCoreApplication::processEvents();
  }
  ASSERT_EQ(root->countOfList_objects(), standard + 3);
  auto* fuel = dynamic_cast<KvCDChart*>(root->list_objects().at(standard + 1));
  auto* hotels = dynamic_cast<KvCDReport*>(root->list_objects().at(standard + 2));
  ASSERT_TRUE(fuel && hotels);
  charts->changeNameForAnalyserObject(QStringLiteral("Fuel"), fuel);
  EXPECT_EQ(list->selectedObjects(), QList<KvCDAnalyserListObject*>{hotels});

  // The chart dragged by the mouse onto the folder's row.
  KvOsxTableView* table = section->analysesTableView()->tableViewImplementation();
  const auto rowCentre = [&](KvCDAnalyserListObject* object) {
    const int row = int(list->visibleObjects().indexOf(object));
    table->scrollRowToVisible(row);
    const QRectF rect = table->rectOfRow(row);
    return QPointF(rect.center().x(), rect.center().y() - table->scrollOffset());
  };
  const auto mouse = [&](QEvent::Type type, const QPointF& at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, table->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(table, &event);
  };
  int drags = 0;
  list->setDragBeginHandler([&](QDrag& drag) {
    ++drags;
    EXPECT_EQ(list->dragAndDropObjects(), QList<KvCDAnalyserListObject*>{fuel});
    const QPointF at = rowCentre(trips);
    QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, drag.mimeData(), Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(table, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::MoveAction, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(table, &drop);
    EXPECT_TRUE(drop.isAccepted());
  });
  const QPointF start = rowCentre(fuel);
  mouse(QEvent::MouseButtonPress, start, Qt::LeftButton);
  mouse(QEvent::MouseMove, start + QPointF(0, QApplication::startDragDistance() + 2),
        Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, start, Qt::NoButton);
  list->setDragBeginHandler(nullptr);
  EXPECT_EQ(drags, 1);
  EXPECT_EQ(fuel->list(), trips);
  EXPECT_EQ(namesIn(trips), QStringList{"Fuel"});

  // Leaving the section and entering it again selects the chart selected last.
  if (!trips->is_open()) charts->changeIsOpenForAnalysesList(true, trips);
  list->selectObject(fuel);
  ASSERT_TRUE(dynamic_cast<KvChartContentGuiCtrl*>(section->currentContentGuiCtrl()));
  controller->openOverviewGui(nullptr);
  EXPECT_FALSE(dynamic_cast<KvAnalysesSectionGuiCtrl*>(controller->currentSectionGuiController()));
  controller->openAnalysesGui(nullptr);
  section = dynamic_cast<KvAnalysesSectionGuiCtrl*>(controller->currentSectionGuiController());
  ASSERT_TRUE(section);
  EXPECT_EQ(section->analysesListDatasource()->selectedObjects(),
            QList<KvCDAnalyserListObject*>{fuel});
  auto* pane = dynamic_cast<KvChartContentGuiCtrl*>(section->currentContentGuiCtrl());
  ASSERT_TRUE(pane);
  EXPECT_EQ(pane->chart(), fuel);

  // Closed and opened again: the tree, names and order are stored.
  QStringList rootNames = namesIn(root);
  close(true);
  open();
  ASSERT_FALSE(HasFatalFailure());
  KvCDAnalysesList* stored = charts->mainAnalysesList();
  ASSERT_TRUE(stored);
  EXPECT_EQ(namesIn(stored), rootNames);
  ASSERT_EQ(stored->countOfList_objects(), standard + 2);
  auto* storedTrips = dynamic_cast<KvCDAnalysesList*>(stored->list_objects().at(standard));
  ASSERT_TRUE(storedTrips);
  EXPECT_EQ(storedTrips->name(), QStringLiteral("Trips"));
  EXPECT_EQ(namesIn(storedTrips), QStringList{"Fuel"});
  EXPECT_TRUE(dynamic_cast<KvCDChart*>(storedTrips->list_objects().first()));
  EXPECT_TRUE(dynamic_cast<KvCDReport*>(stored->list_objects().at(standard + 1)));
  // The window shows the stored tree too.
  section = showWindowAndOpenAnalyses();
  ASSERT_TRUE(section);
  EXPECT_TRUE(section->analysesListDatasource()->visibleObjects().contains(storedTrips));
}

}  // namespace
