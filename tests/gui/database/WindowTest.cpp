// The database window: its size for the screen, its minimum, its remembered frame, the
// migration window and closing.
#include <QtWidgets/QLayout>
#include <cstdlib>

#include "DatabaseWindowTestSupport.h"
#include "KvButton.h"
#include "KvColorableBar.h"
#include "KvContentSelectionBottomBar.h"
#include "KvOpenDatabaseMainView.h"
#include "CommandChain.h"
#include "KvOsxDBWindow.h"
#include "ManagedObjectContext.h"
#include "UndoManager.h"

namespace {

using dbwintest::DatabaseWindowFixture;
using Frames = KvOpenDatabaseGuiCtrl::ScreenFrames;

TEST(DatabaseWindowSize, FollowsTheScreen) {
  const struct {
    QRectF visible, full;
    QSizeF expected;
  } rows[] = {
      // 16:9 with room for the large window.
      {QRectF(0, 25, 1920, 1055), QRectF(0, 0, 1920, 1080), QSizeF(1280, 900)},
      // 16:10: the standard size.
      {QRectF(0, 25, 1440, 875), QRectF(0, 0, 1440, 900), QSizeF(1024, 768)},
      // 16:9 but the visible frame is not taller than 900.
      {QRectF(0, 0, 1600, 900), QRectF(0, 0, 1600, 900), QSizeF(1024, 768)},
      // Narrower than the chosen size: the visible frame's size.
      {QRectF(0, 0, 1000, 700), QRectF(0, 0, 1000, 720), QSizeF(1000, 700)},
  };
  for (const auto& row : rows)
    EXPECT_EQ(KvOpenDatabaseGuiCtrl::contentSizeForScreen(Frames{row.visible, row.full}),
              row.expected)
        << row.full.width() << "x" << row.full.height();
  EXPECT_EQ(KvOpenDatabaseGuiCtrl::contentSizeForScreen(std::nullopt), QSizeF(0, 0));
}

TEST_F(DatabaseWindowFixture, WindowHasTheComputedContentSizeAndAMinimum) {
  KvOpenDatabaseGuiCtrl* controller = showWindow();
  KvOsxDBWindow* window = controller->mainWindow();
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), db->databasePresentationName());
  KvOpenDatabaseMainView* view = controller->mainContentView();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->size(), QSize(1280, 900));
  // The window holds the content's minimum, with the menu bar above the content.
  const QWidget* bar = window->layout() ? window->layout()->menuBar() : nullptr;
  const int menuHeight = bar ? bar->sizeHint().height() : 0;
  EXPECT_EQ(window->minimumSize(), QSize(900, 600 + menuHeight));
  window->resize(300, 200);
  QApplication::processEvents();
  EXPECT_GE(view->width(), 900);
  EXPECT_GE(view->height(), 600);
}

// A window shrunk below the content's minimum after it was fitted (the screen keeper on a smaller
// screen, or once the window manager's decoration is drawn) keeps its content inside: the content
// follows the window, nothing of it lies past the window's right or bottom edge.
TEST_F(DatabaseWindowFixture, TheContentFollowsAWindowShrunkBelowItsMinimum) {
  KvOpenDatabaseGuiCtrl* controller = showWindow();
  KvOsxDBWindow* window = controller->mainWindow();
  ASSERT_TRUE(window);
  KvOpenDatabaseMainView* view = controller->mainContentView();
  ASSERT_TRUE(view);
  window->setMinimumSize(640, 400);
  window->resize(640, 400);
  QApplication::processEvents();
  ASSERT_EQ(window->size(), QSize(640, 400));
  const QRect content(view->mapTo(window, QPoint(0, 0)), view->size());
  EXPECT_TRUE(window->rect().contains(content))
      << content.x() << "," << content.y() << " " << content.width() << "x" << content.height();
  EXPECT_EQ(content.width(), window->width());
  KvContentSelectionBottomBar* bottom = view->bottomBar();
  ASSERT_TRUE(bottom);
  const QRect barInWindow(bottom->mapTo(window, QPoint(0, 0)), bottom->size());
  EXPECT_TRUE(window->rect().contains(barInWindow))
      << barInWindow.y() << "+" << barInWindow.height() << " in " << window->height();
}

TEST_F(DatabaseWindowFixture, TheSavedFrameComesBackAndAnOffScreenOneIsMovedOnScreen) {
  KvOpenDatabaseGuiCtrl* controller = showWindow();
  controller->mainWindow()->setGeometry(QRect(100, 120, 1000, 700));
  controller->closeOpenDatabaseMainGUI();
  closeDatabase(db);
  ASSERT_TRUE(kvp::UserDefaults::standardUserDefaults().objectForKey("KavaroMainWindow").isValid());

  openDatabase(QStringLiteral("0A1B - Household.kvdb"), &db);
  controller = showWindow();
  EXPECT_EQ(controller->mainWindow()->geometry().size(), QSize(1000, 700));
  controller->closeOpenDatabaseMainGUI();
  closeDatabase(db);

  // The screen the frame was saved on is gone: the frame comes back onto the main screen.
  KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(
      Frames{QRectF(5000, 5000, 1440, 875), QRectF(5000, 5000, 1440, 900)});
  openDatabase(QStringLiteral("0A1B - Household.kvdb"), &db);
  controller = showWindow();
  EXPECT_TRUE(QRect(5000, 5000, 1440, 875).intersects(controller->mainWindow()->geometry()))
      << controller->mainWindow()->geometry().x();
}

// A 1920 × 1080 screen at a scale factor of 2 is 960 × 540 points, less its panel: a new window
// and one restored from a larger screen fit the visible frame, with the section bar at the
// bottom of the content in sight.
TEST_F(DatabaseWindowFixture, ANewOrRestoredWindowFitsASmallScreen) {
  const QRect visible(0, 25, 960, 515);
  const auto expectFits = [&](KvOpenDatabaseGuiCtrl* controller) {
    QWidget* window = controller->mainWindow();
    ASSERT_TRUE(window);
    QApplication::processEvents();
    EXPECT_TRUE(visible.contains(window->frameGeometry()))
        << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
        << window->frameGeometry().width() << "x" << window->frameGeometry().height();
    KvContentSelectionBottomBar* bar = controller->mainContentView()->bottomBar();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isVisible());
    const QRect inWindow(bar->mapTo(window, QPoint(0, 0)), bar->size());
    EXPECT_TRUE(window->rect().contains(inWindow))
        << inWindow.y() << "+" << inWindow.height() << " in " << window->height();
  };
  {
    SCOPED_TRACE("new");
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(
        Frames{QRectF(visible), QRectF(0, 0, 960, 540)});
    expectFits(showWindow());
  }
  // Saved on a large screen.
  KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(
      Frames{QRectF(0, 25, 1920, 1055), QRectF(0, 0, 1920, 1080)});
  KvOpenDatabaseGuiCtrl* controller = showWindow();
  controller->mainWindow()->setGeometry(QRect(300, 100, 1280, 900));
  controller->closeOpenDatabaseMainGUI();
  closeDatabase(db);
  {
    SCOPED_TRACE("restored");
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(
        Frames{QRectF(visible), QRectF(0, 0, 960, 540)});
    openDatabase(QStringLiteral("0A1B - Household.kvdb"), &db);
    expectFits(showWindow());
  }
}

// Two databases share the remembered frame: the second window opens down and to the right of
// the first, not over it, and inside the visible frame; on a smaller screen too, and where a frame
// was remembered (the shown window's corner is its frame's, the new one's its inside's).
TEST_F(DatabaseWindowFixture, ASecondDatabaseWindowOpensBesideTheFirstInsideTheScreen) {
  for (const bool remembered : {false, true})
    for (const QRect& visible : {QRect(0, 25, 1920, 1055), QRect(0, 25, 1440, 875)}) {
      SCOPED_TRACE(visible.width());
      SCOPED_TRACE(remembered ? "remembered" : "new");
      kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
          QStringLiteral("KavaroMainWindow"));
      KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(
          Frames{QRectF(visible), QRectF(0, 0, visible.width(), visible.height() + 25)});
      KvOpenDatabaseGuiCtrl* first = showWindow();
      if (remembered) {
        first->mainWindow()->setGeometry(QRect(visible.x() + 290, visible.y() + 146, 1000, 700));
        QApplication::processEvents();
        first->closeOpenDatabaseMainGUI();
        first = showWindow();
      }
      std::unique_ptr<KvCOpenDatabaseManager> other;
      openDatabase(QStringLiteral("0C2D - Savings.kvdb"), &other);
      ASSERT_TRUE(other);
      other->setLastRunningSetupVersion(2);
      KvOpenDatabaseGuiCtrl* second = showWindow(other.get());
      QApplication::processEvents();
      const QRect a = first->mainWindow()->frameGeometry();
      const QRect b = second->mainWindow()->frameGeometry();
      EXPECT_GE(std::abs(b.x() - a.x()) + std::abs(b.y() - a.y()), 20)
          << a.x() << "," << a.y() << " and " << b.x() << "," << b.y();
      EXPECT_TRUE(visible.contains(b))
          << b.x() << "," << b.y() << " " << b.width() << "x" << b.height();
      second->closeOpenDatabaseMainGUI();
      closeDatabase(other);
      first->closeOpenDatabaseMainGUI();
    }
}

TEST_F(DatabaseWindowFixture, MigrationWindowShowsTheProgressViewUntilClosed) {
  KvOpenDatabaseGuiCtrl* controller = showWindow();
  controller->closeDatabaseMigrationGui();  // none yet: nothing happens
  controller->showDatabaseMigrationGUI();
  QPointer<QWidget> migration = controller->migrationWindow();
  ASSERT_TRUE(migration);
  EXPECT_TRUE(migration->isVisible());
  EXPECT_EQ(migration->size(), QSize(300, 300));
  EXPECT_TRUE(migration->windowFlags() & Qt::FramelessWindowHint);
  controller->closeDatabaseMigrationGui();
  EXPECT_FALSE(migration);
}

TEST_F(DatabaseWindowFixture, TheCloseButtonAsksTheDatabaseAndARefusalKeepsWindowAndSection) {
  class Refusing : public KvCObjectToCloseOnDatabaseCloseProtocol {
   public:
    bool canBeCancelClosed(KvErrorPtr* error) override {
      KvError::chainError(error, KvError::errorWithTitleDescription("Busy", "import runs"));
      return false;
    }
    bool shouldBeCancelClosed(KvErrorPtr*) override { return false; }
    bool performCancelClose(void*) override { return false; }
    void openDatabaseManagerWillDeallocate(KvCOpenDatabaseManager*) override {}
  } refusing;
  KvOpenDatabaseGuiCtrl* controller = showWindow();
  db->addObjectToCloseOnDatabaseClose(&refusing);
  db->waitForCryptAndSyncThread();
  controller->mainWindow()->close();  // the window manager's close button
  EXPECT_TRUE(controller->mainWindow()->isVisible());
  EXPECT_EQ(controller->currentSection(), KvOpenDatabaseGuiCtrl::Section::Finances);
  EXPECT_TRUE(db->isManagedObjectContextAvailable());
  db->removeObjectToCloseOnDatabaseClose(&refusing);
  QPointer<KvOsxDBWindow> window = controller->mainWindow();
  controller->mainWindow()->close();
  EXPECT_FALSE(window && window->isVisible());
  EXPECT_FALSE(db->isManagedObjectContextAvailable());
  EXPECT_EQ(controller->currentSection(), KvOpenDatabaseGuiCtrl::Section::None);
}

TEST_F(DatabaseWindowFixture, UndoAndRedoOfTheWindowGoToTheDatabasesUndoManager) {
  KvOpenDatabaseGuiCtrl* controller = showWindow();
  QWidget* window = controller->mainWindow();
  kvp::UndoManager* undo = db->managedObjectContext()->undoManager();
  ASSERT_TRUE(undo);
  EXPECT_EQ(controller->windowWillReturnUndoManager(window), undo);
  QWidget other;
  EXPECT_EQ(controller->windowWillReturnUndoManager(&other), nullptr);
  // On the command walk of its window, right after the window itself.
  EXPECT_EQ(kvp::CommandChain::targetForCommand(QStringLiteral("undo:"), window), controller);
  EXPECT_EQ(kvp::CommandChain::targetForCommand(QStringLiteral("performClose:"), window),
            controller);
  undo->removeAllActions();
  EXPECT_FALSE(controller->validateCommand(QStringLiteral("undo:")));
  undo->setGroupsByEvent(false);
  undo->beginUndoGrouping();
  db->setMainCurrency(QStringLiteral("CHF"));
  undo->endUndoGrouping();
  db->managedObjectContext()->processPendingChanges();
  ASSERT_TRUE(undo->canUndo());
  EXPECT_TRUE(controller->validateCommand(QStringLiteral("undo:")));
  controller->performCommand(QStringLiteral("undo:"), nullptr);
  EXPECT_NE(db->mainCurrency(), QStringLiteral("CHF"));
  EXPECT_TRUE(controller->validateCommand(QStringLiteral("redo:")));
  controller->performCommand(QStringLiteral("redo:"), nullptr);
  EXPECT_EQ(db->mainCurrency(), QStringLiteral("CHF"));
}

}  // namespace
