// Managing databases as a new user would: what the windows show when something is refused.
#include "AppWindowTestSupport.h"
#include "KvAlert.h"
#include "KvButton.h"
#include "KvCheckbox.h"
#include "LogCapture.h"
#include "Localization.h"
#include "LocalizedCount.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvOsxSecureTextField.h"
#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvDatabaseGuiCtrl.h"
#include "KvImportDatabaseSelectionGuiCtrl.h"
#include "KvImportSelectionCellView.h"
#include "KvImportSelectionView.h"
#include "KvImportSheetWindow.h"
#include "KvTableView.h"
#include "KvDatabaseView.h"
#include "KvDatabasesView.h"
#include "KvAppSingleInstance.h"
#include "KvOsxDBWindow.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvAppOrganizer.h"
#include "KvAppServices.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvScrollView.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOrganizerGuiCtrl.h"
#include "KvOrganizerMacView.h"
#include "KvOrganizerTitleEditor.h"
#include "KvPopUpButton.h"
#include "KvQuickSelectionMenuCtrl.h"
#include "KvOsxQuickSelectionMenuContentWindow.h"
#include "KvCMainGuiPasswordCallerProtocol.h"
#include "KvKeychainController.h"
#include "KvOsxAppDelegate.h"
#include "TestEnvironment.h"

#include "UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QWindow>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace {

using kvtest::PasswordWindowAnswer;
using kvtest::visibleAlertWindows;

// Presses an alert's button by its title, as the user would.
inline void pressAlertButton(KvAlert* alert, const QString& title) {
  ASSERT_TRUE(alert);
  for (const auto& button : alert->buttons())
    if (button && button->text() == title) {
      button->click();
      return;
    }
  FAIL() << "no button " << title.toStdString();
}

template <typename T>
T* visibleWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* window = qobject_cast<T*>(w); window && window->isVisible()) return window;
  return nullptr;
}

// Saves the widget's picture when KV_SCREENSHOT_DIR names a folder (to look at the dialogs).
void screenshot(QWidget* widget, const QString& name) {
  if (const QString out = qEnvironmentVariable("KV_SCREENSHOT_DIR"); !out.isEmpty() && widget)
    widget->grab().save(QDir(out).filePath(name + ".png"));
}

// Every text an alert window shows, one per line.
QString alertText(QWidget* window) {
  QStringList texts;
  // Our views have no meta-object of their own: they are told apart by their C++ type.
  for (const QWidget* child : window->findChildren<QWidget*>())
    if (const auto* label = dynamic_cast<const KvLabel*>(child); label && !label->text().isEmpty())
      texts << label->text();
  return texts.join(QLatin1Char('\n'));
}

void pressWindowButton(QWidget* window, const QString& title) {
  for (QWidget* child : window->findChildren<QWidget*>())
    if (auto* button = dynamic_cast<KvButton*>(child); button && button->text() == title) {
      button->click();
      return;
    }
  FAIL() << "no button " << title.toStdString();
}

template <class T>
T* partOf(QWidget& window, const char* name) {
  return window.findChild<T*>(QString::fromLatin1(name));
}

// Every shown label of the window has the height its text needs at its width and lies inside
// the window: no text is cut off.
void expectNoTextCutOff(QWidget& window) {
  for (QWidget* child : window.findChildren<QWidget*>()) {
    const auto* label = dynamic_cast<const KvLabel*>(child);
    if (!label || !label->isVisibleTo(&window) || label->text().isEmpty()) continue;
    const QRectF frame = label->frame();
    EXPECT_LE(label->currentNeededSizeForWidth(frame.width()).height(), frame.height() + 0.5)
        << label->text().toStdString();
    const QRect inWindow(label->mapTo(&window, QPoint(0, 0)), label->size());
    EXPECT_TRUE(window.rect().contains(inWindow)) << label->text().toStdString();
  }
}

// The keys picture of a password prompt: shown, with an image.
void expectKeysPicture(QWidget& window) {
  bool shown = false;
  for (QWidget* child : window.findChildren<QWidget*>())
    if (const auto* picture = dynamic_cast<const KvImageView*>(child))
      shown = shown || (picture->isVisibleTo(&window) && !picture->image().isNull());
  EXPECT_TRUE(shown) << "no keys picture";
}

class DatabaseManagementTest : public testing::Test {
 protected:
  void SetUp() override {
    QDir(KvCMainAppManager::basisFolderURL().toLocalFile()).removeRecursively();
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvCDatabaseManager::kOpenLastDatabaseKey);
    start();
  }
  void start() {
    delegate = std::make_unique<KvOsxAppDelegate>();
    delegate->applicationDidFinishLaunching();
    ctrl = dynamic_cast<KvDatabaseGuiCtrl*>(delegate->databaseGuiCtrl().get());
    ASSERT_TRUE(ctrl);
    ASSERT_TRUE(kvtest::waitUntil([this] { return ctrl->isVisible(); }));
    window = ctrl->window();
    grid = ctrl->databasesView();
    databases = delegate->mainAppManager()->theDatabaseManager();
  }
  void quit() {
    for (QWidget* alert : visibleAlertWindows()) alert->close();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QDialog*>(w) && w->isVisible()) w->close();
    if (delegate) {
      for (const QUrl& url : databases->openDatabaseURLs())
        if (KvCOpenDatabaseManager* db = databases->openDatabaseManagerForURL(url))
          db->waitForCryptAndSyncThread();
      delegate->terminate();
    }
    delegate.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  void TearDown() override { quit(); }
  // A closed database named `name`, protected by `password` when given.
  QUrl makeClosedDatabase(const QString& name, const QString& password = QString()) {
    const QUrl url = databases->createNewDatabaseWithName(name);
    EXPECT_FALSE(url.isEmpty());
    if (!password.isEmpty()) {
      EXPECT_TRUE(databases->openDatabaseAtURL(url));
      KvErrorPtr error;
      EXPECT_TRUE(databases->openDatabaseManagerForURL(url)->setNewPasswordWithOldPasswordError(
          password, QString(), &error));
      databases->openDatabaseManagerForURL(url)->waitForCryptAndSyncThread();
      databases->closeDatabaseAtURL(url);
      EXPECT_TRUE(kvtest::waitUntil([&] { return !databases->isDatabaseOpenAtURL(url); }));
    }
    return url;
  }
  KvDatabaseView* tileFor(const QUrl& url) const {
    for (KvDatabaseView* tile : grid->localDatabaseViewsArray())
      if (tile->dataDict().value("url").toUrl() == url) return tile;
    return nullptr;
  }
  QStringList tileNames() const {
    QStringList names;
    for (KvDatabaseView* tile : grid->localDatabaseViewsArray())
      if (!tile->isAddNewDatabaseCell()) names << tile->dataDict().value("name").toString();
    return names;
  }
  static KvOsxDBWindow* visibleDatabaseWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* window = dynamic_cast<KvOsxDBWindow*>(w); window && w->isVisible()) return window;
    return nullptr;
  }

  std::unique_ptr<KvOsxAppDelegate> delegate;
  KvDatabaseGuiCtrl* ctrl = nullptr;
  QWidget* window = nullptr;
  KvDatabasesView* grid = nullptr;
  KvCDatabaseManager* databases = nullptr;
};

TEST_F(DatabaseManagementTest, TheWrongPasswordAlertStaysAboveTheDatabaseManager) {
  const QUrl url = makeClosedDatabase("Locked", "secret");
  window->show();
  window->activateWindow();
  PasswordWindowAnswer prompt;
  prompt.later([](QWidget& passwordWindow) {
    screenshot(&passwordWindow, "password-window");
    QTest::keyClicks(partOf<KvOsxSecureTextField>(passwordWindow, "secureField"), "wrong");
    partOf<KvButton>(passwordWindow, "okButton")->click();
  });
  grid->openDatabaseAtURL(url);
  // The manager comes to the front again 0.1 s later; the alert is window-modal to it.
  ASSERT_TRUE(kvtest::waitUntil([] { return !visibleAlertWindows().isEmpty(); }));
  EXPECT_TRUE(prompt.appeared);
  EXPECT_EQ(prompt.parent, window);
  QWidget* alert = visibleAlertWindows().constFirst();
  ASSERT_EQ(visibleAlertWindows().size(), 1);
  EXPECT_EQ(alert->parentWidget(), window);
  EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
  EXPECT_TRUE(alertText(alert).startsWith("Error")) << alertText(alert).toStdString();
  screenshot(alert, "wrong-password-alert");
  EXPECT_FALSE(databases->isDatabaseOpenAtURL(url));
}

// Opening a protected database derives its keys, which takes seconds on a loaded machine: a drawn
// message on the list's window, centred over it, says that the database is being opened while
// the password is tried, and goes once the opening is over, rightly or wrongly.
TEST_F(DatabaseManagementTest, AMessageShowsWhileAProtectedDatabaseOpens) {
  const QUrl url = makeClosedDatabase("Locked", "secret");
  // What the list's window shows as the database's window appears (inside the opening) and how
  // often the message was drawn by then.
  struct Watch : QObject {
    QWidget* list = nullptr;
    int paints = 0;
    int paintsWhenOpened = -1;
    QStringList textsWhenOpened;
    QPoint offCentre;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("KvBusySheet"))
        ++paints;
      if (event->type() == QEvent::Show && dynamic_cast<KvOsxDBWindow*>(watched) &&
          paintsWhenOpened < 0) {
        paintsWhenOpened = paints;
        for (QWidget* sheet : list->findChildren<QWidget*>(QStringLiteral("KvBusySheet"),
                                                           Qt::FindDirectChildrenOnly)) {
          if (!sheet->isVisible()) continue;
          for (const QWidget* child : sheet->findChildren<QWidget*>())
            if (const auto* label = dynamic_cast<const KvLabel*>(child))
              textsWhenOpened << label->text();
          offCentre = sheet->frameGeometry().center() - list->frameGeometry().center();
          screenshot(sheet, "opening-busy");
        }
      }
      return false;
    }
  };
  struct Case {
    const char* password;
    bool opens;
  };
  for (const Case row : {Case{"wrong", false}, Case{"secret", true}}) {
    SCOPED_TRACE(row.password);
    ctrl->showDatabaseManagerGui(databases);
    window = ctrl->window();
    window->activateWindow();
    ASSERT_TRUE(kvtest::waitUntil([this] { return QApplication::activeWindow() == window; }));
    Watch watch;
    watch.list = window;
    qApp->installEventFilter(&watch);
    PasswordWindowAnswer prompt;
    const QString password = QString::fromLatin1(row.password);
    prompt.later([&password](QWidget& passwordWindow) {
      QTest::keyClicks(partOf<KvOsxSecureTextField>(passwordWindow, "secureField"), password);
      partOf<KvButton>(passwordWindow, "okButton")->click();
    });
    grid->openDatabaseAtURL(url);
    if (row.opens) {
      ASSERT_TRUE(kvtest::waitUntil([&] { return databases->isDatabaseOpenAtURL(url); }));
      EXPECT_EQ(watch.textsWhenOpened, QStringList{kvp::tr("_OPEN_DATABASE", "KvCDatabaseMerge")});
      EXPECT_GE(watch.paintsWhenOpened, 1) << "drawn before the keys were derived";
      EXPECT_LE(watch.offCentre.manhattanLength(), 2)
          << watch.offCentre.x() << "," << watch.offCentre.y();
    } else {
      ASSERT_TRUE(kvtest::waitUntil([] { return !visibleAlertWindows().isEmpty(); }));
      EXPECT_GE(watch.paints, 1) << "the wrong password was tried with the message drawn";
      EXPECT_TRUE(alertText(visibleAlertWindows().constLast()).startsWith("Error"));
      pressWindowButton(visibleAlertWindows().constLast(), "OK");
    }
    qApp->removeEventFilter(&watch);
    EXPECT_TRUE(prompt.appeared);
    // Over: the message is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* w : QApplication::allWidgets())
      EXPECT_FALSE(w->objectName() == QLatin1String("KvBusySheet") && w->isVisible());
    if (row.opens) {
      databases->openDatabaseManagerForURL(url)->waitForCryptAndSyncThread();
      databases->closeDatabaseAtURL(url);
      ASSERT_TRUE(kvtest::waitUntil([&] { return !databases->isDatabaseOpenAtURL(url); }));
    }
  }
}

// From the third wrong password on, the prompt itself makes the next one wait: it stays open and
// takes keys, but OK (by click or Return) does nothing while a line counts the seconds down; when
// they are over OK works again with what was typed. No alert of its own tells of the wait.
TEST_F(DatabaseManagementTest, ThePasswordPromptWaitsAfterTheThirdWrongPassword) {
  const QUrl url = makeClosedDatabase("Locked", "secret");
  QDateTime now = QDateTime::currentDateTimeUtc();
  delegate->mainAppManager()->setCurrentDateForTesting([&now] { return now; });
  window->show();
  window->activateWindow();
  QStringList alerts;
  const auto typeAndReturn = [](QWidget& passwordWindow, const QString& text) {
    auto* field = partOf<KvOsxSecureTextField>(passwordWindow, "secureField");
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
  };
  const auto answerAlert = [&alerts] {
    ASSERT_TRUE(kvtest::waitUntil([] { return !visibleAlertWindows().isEmpty(); }));
    QWidget* alert = visibleAlertWindows().constLast();
    alerts << alertText(alert);
    pressWindowButton(alert, "OK");
    ASSERT_TRUE(kvtest::waitUntil([] { return visibleAlertWindows().isEmpty(); }));
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    PasswordWindowAnswer prompt;
    prompt.later([&](QWidget& passwordWindow) {
      EXPECT_FALSE(partOf<KvLabel>(passwordWindow, "waitLine"));
      typeAndReturn(passwordWindow, "wrong");
    });
    grid->openDatabaseAtURL(url);
    answerAlert();
    EXPECT_TRUE(prompt.appeared);
  }

  // The fourth prompt: typing works at once, OK waits 2 s.
  int step = 0;
  bool waited = false;
  PasswordWindowAnswer prompt;
  prompt.until([&](QWidget& passwordWindow) {
    auto* ok = partOf<KvButton>(passwordWindow, "okButton");
    auto* line = partOf<KvLabel>(passwordWindow, "waitLine");
    auto* field = partOf<KvOsxSecureTextField>(passwordWindow, "secureField");
    if (step == 0) {
      ++step;
      typeAndReturn(passwordWindow, "wrong");  // Return while waiting: nothing is tried
      EXPECT_EQ(field->text(), "wrong");
      EXPECT_FALSE(ok->isEnabled());
      EXPECT_TRUE(line && line->isVisibleTo(&passwordWindow));
      if (line) EXPECT_EQ(line->text(), kvp::tr("_DB_PASSWORD_WAIT").arg(2));
      expectNoTextCutOff(passwordWindow);
      screenshot(&passwordWindow, "password-window-waiting");
      ok->click();  // a click does nothing either
      return false;
    }
    if (step == 1) {
      // Still the same prompt, still waiting; then the clock moves on by one second.
      EXPECT_FALSE(ok->isEnabled());
      now = now.addSecs(1);
      ++step;
      return false;
    }
    if (step == 2) {
      if (!line || line->text() != kvp::trCount("_DB_PASSWORD_WAIT", 1).arg(1)) return false;
      EXPECT_FALSE(ok->isEnabled());
      now = now.addSecs(1);
      ++step;
      return false;
    }
    if (!ok->isEnabled()) return false;
    waited = true;
    EXPECT_FALSE(line->isVisibleTo(&passwordWindow));
    EXPECT_EQ(field->text(), "wrong");  // what was typed is kept
    QTest::keyClick(field, Qt::Key_Return);
    return true;
  });
  grid->openDatabaseAtURL(url);
  answerAlert();
  EXPECT_TRUE(waited);
  EXPECT_FALSE(databases->isDatabaseOpenAtURL(url));
  // Every alert was the wrong password's; the wait showed in the prompt alone.
  ASSERT_EQ(alerts.size(), 4);
  for (const QString& text : alerts) {
    EXPECT_TRUE(text.contains(kvp::tr("_DB_WRONG_PASSWORD"))) << text.toStdString();
    EXPECT_FALSE(text.contains(kvp::tr("_DB_PASSWORD_WAIT_TITLE"))) << text.toStdString();
  }
  // The fourth wrong password made the next wait longer.
  EXPECT_EQ(databases->secondsBeforeNextPasswordTry(url), 4);
}

// The quick menu of a tile: opened by a click, one of its buttons pressed. The window manager
// activates a window the user clicks into, the menu's as well: so does this before the press.
void pressQuickMenuButton(KvDatabasesView* grid, KvDatabaseView* tile, const QString& title) {
  ASSERT_TRUE(tile);
  QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(80, 50));
  ASSERT_TRUE(kvtest::waitUntil([grid] {
    const KvQuickSelectionMenuCtrl* menu = grid->lastQuickSelectionMenu();
    return menu && menu->contentWindow() && menu->contentWindow()->isVisible();
  }));
  QWidget* menu = grid->lastQuickSelectionMenu()->contentWindow();
  menu->activateWindow();
  ASSERT_TRUE(kvtest::waitUntil([menu] { return QApplication::activeWindow() == menu; }));
  for (QWidget* child : menu->findChildren<QWidget*>())
    if (auto* button = dynamic_cast<KvButton*>(child); button && button->text() == title) {
      button->click();
      return;
    }
  FAIL() << "no menu button " << title.toStdString();
}

// A protected database opens from its tile, by the menu's Open and by a double click: the prompt
// shows on the list's window (not on the menu, which closes), the right password opens the
// database, a wrong one shows the error there.
TEST_F(DatabaseManagementTest, AProtectedDatabaseOpensFromItsTileMenuAndByDoubleClick) {
  const QUrl url = makeClosedDatabase("Locked", "secret");
  struct Case {
    const char* how;
    bool byMenu;
    const char* password;
    bool opens;
  };
  const Case cases[] = {{"menu, wrong password", true, "wrong", false},
                        {"menu, right password", true, "secret", true},
                        {"double click, wrong password", false, "wrong", false},
                        {"double click, right password", false, "secret", true}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.how);
    ctrl->showDatabaseManagerGui(databases);
    window = ctrl->window();
    window->activateWindow();
    ASSERT_TRUE(kvtest::waitUntil([this] { return QApplication::activeWindow() == window; }));
    PasswordWindowAnswer prompt;
    const QString password = QString::fromLatin1(row.password);
    prompt.later([&password](QWidget& passwordWindow) {
      screenshot(&passwordWindow, "password-window-from-tile");
      QTest::keyClicks(partOf<KvOsxSecureTextField>(passwordWindow, "secureField"), password);
      partOf<KvButton>(passwordWindow, "okButton")->click();
    });
    if (row.byMenu) {
      pressQuickMenuButton(grid, tileFor(url), "Open");
    } else {
      QTest::mouseClick(tileFor(url), Qt::LeftButton, {}, QPoint(80, 50));
      QTest::mouseClick(tileFor(url), Qt::LeftButton, {}, QPoint(80, 50));
    }
    if (row.opens) {
      ASSERT_TRUE(kvtest::waitUntil([&] { return databases->isDatabaseOpenAtURL(url); }));
      EXPECT_TRUE(prompt.appeared);
      EXPECT_EQ(prompt.parent, window);
      databases->openDatabaseManagerForURL(url)->waitForCryptAndSyncThread();
      databases->closeDatabaseAtURL(url);
      ASSERT_TRUE(kvtest::waitUntil([&] { return !databases->isDatabaseOpenAtURL(url); }));
    } else {
      ASSERT_TRUE(kvtest::waitUntil([] { return !visibleAlertWindows().isEmpty(); }));
      EXPECT_TRUE(prompt.appeared);
      EXPECT_EQ(prompt.parent, window);
      QWidget* alert = visibleAlertWindows().constLast();
      EXPECT_EQ(alert->parentWidget(), window);
      EXPECT_TRUE(alertText(alert).startsWith("Error")) << alertText(alert).toStdString();
      pressWindowButton(alert, "OK");
      EXPECT_FALSE(databases->isDatabaseOpenAtURL(url));
    }
  }
}

// A double click on the tile menu's Open: its first click opens the database's window, which
// the window manager may put right under the pointer. The second click, as quick as a double
// click, does not act in the new window: no account of its sidebar is selected (or renamed) by a
// click the user aimed at the menu. The user's next click there acts as ever.
TEST_F(DatabaseManagementTest,
       TheSecondClickOfADoubleClickThatOpensADatabaseDoesNotActInItsWindow) {
  // The program's sections, its sidebar with them.
  KvAppServices::installServices();
  const QUrl url = makeClosedDatabase("Household");
  // Past the set-up pages: the window opens on its sidebar.
  ASSERT_TRUE(databases->openDatabaseAtURL(url));
  databases->openDatabaseManagerForURL(url)->setLastRunningSetupVersion(2);
  // Accounts enough to fill the sidebar and scroll it, wherever the window comes.
  auto* accounts = dynamic_cast<KvCAccountsManager*>(
      databases->openDatabaseManagerForURL(url)->accountsManager());
  ASSERT_TRUE(accounts);
  for (int i = 1; i <= 24; ++i)
    accounts->addNewAccountToAccountList(nullptr)->setTitle(QStringLiteral("Account %1").arg(i));
  ASSERT_TRUE(databases->openDatabaseManagerForURL(url)->saveChanges(nullptr));
  databases->openDatabaseManagerForURL(url)->waitForCryptAndSyncThread();
  databases->closeDatabaseAtURL(url);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !databases->isDatabaseOpenAtURL(url); }));
  ctrl->showDatabaseManagerGui(databases);
  window = ctrl->window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

  QTest::mouseClick(tileFor(url), Qt::LeftButton, {}, QPoint(80, 50));
  ASSERT_TRUE(kvtest::waitUntil([this] {
    const KvQuickSelectionMenuCtrl* menu = grid->lastQuickSelectionMenu();
    return menu && menu->contentWindow() && menu->contentWindow()->isVisible();
  }));
  QWidget* menu = grid->lastQuickSelectionMenu()->contentWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  KvButton* open = nullptr;
  for (QWidget* child : menu->findChildren<QWidget*>())
    if (auto* button = dynamic_cast<KvButton*>(child); button && button->text() == "Open")
      open = button;
  ASSERT_TRUE(open);
  const QPoint at = open->mapToGlobal(open->rect().center());
  const auto press = [&at](QWidget* top, bool down) {
    QWindow* handle = top->windowHandle();
    const QPoint local = handle->mapFromGlobal(at);
    if (down)
      QTest::mousePress(handle, Qt::LeftButton, {}, local);
    else
      QTest::mouseRelease(handle, Qt::LeftButton, {}, local);
  };
  press(menu, true);
  press(menu, false);
  ASSERT_TRUE(kvtest::waitUntil([&] { return databases->isDatabaseOpenAtURL(url); }));
  KvOsxDBWindow* dbWindow = nullptr;
  ASSERT_TRUE(kvtest::waitUntil([&] { return (dbWindow = visibleDatabaseWindow()) != nullptr; }));
  auto* gui = dynamic_cast<KvOpenDatabaseGuiCtrl*>(
      databases->openDatabaseManagerForURL(url)->openDatabaseGuiCtrl());
  ASSERT_TRUE(gui);
  // The window shows the finances section a moment after it opens.
  KvAccountsSectionGuiCtrl* section = nullptr;
  ASSERT_TRUE(kvtest::waitUntil([&] {
    section = dynamic_cast<KvAccountsSectionGuiCtrl*>(gui->currentSectionGuiController());
    return section != nullptr;
  }));
  auto* organizer = dynamic_cast<KvAppOrganizer*>(section->organizer());
  ASSERT_TRUE(organizer);
  KvOrganizerGuiCtrl* sidebar = organizer->organizerCtrl();
  KvOrganizerMacView* view = sidebar->organizerView();
  ASSERT_TRUE(view);
  // An account's row under the pointer: the window as high as the screen lets it go, the
  // sidebar scrolled to bring a row there.
  dbWindow->move(dbWindow->x(), 0);
  KvScrollView* scroller = nullptr;
  for (QWidget* up = view->parentWidget(); up && !scroller; up = up->parentWidget())
    scroller = dynamic_cast<KvScrollView*>(up);
  ASSERT_TRUE(scroller);
  kvp::ManagedObject* row = nullptr;
  ASSERT_TRUE(kvtest::waitUntil([&] {
    const QPoint inView = view->mapFromGlobal(at);
    row = view->rect().contains(inView) ? sidebar->elementAtPoint(inView) : nullptr;
    if (dynamic_cast<KvCDAccount*>(row)) return true;
    // The middle of the twelfth account's row to the pointer's height.
    int counted = 0;
    for (kvp::ManagedObject* element : sidebar->allRepresenetedElements())
      if (dynamic_cast<KvCDAccount*>(element) && ++counted == 12) {
        const QRectF visible = scroller->documentVisibleRect();
        scroller->scrollToPoint(QPointF(
            visible.x(), std::max(0.0, visible.y() + sidebar->frameOfElement(element).center().y() -
                                           inView.y())));
      }
    return false;
  })) << "at "
      << at.x() << "," << at.y() << " view " << view->mapToGlobal(QPoint()).x() << ","
      << view->mapToGlobal(QPoint()).y() << " " << view->width() << "x" << view->height()
      << " window " << dbWindow->x() << "," << dbWindow->y() << " " << dbWindow->width() << "x"
      << dbWindow->height() << " list " << window->x() << "," << window->y();
  ASSERT_TRUE(sidebar->selectedElements().isEmpty());

  // The second click of the double click: the test clock moved past the double-click time at the
  // release; a person's second click comes sooner.
  QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
  press(dbWindow, true);
  press(dbWindow, false);
  QCoreApplication::processEvents();
  EXPECT_TRUE(sidebar->selectedElements().isEmpty());
  EXPECT_FALSE(view->titleEditor());

  // The user's own click on the row selects it.
  press(dbWindow, true);
  press(dbWindow, false);
  EXPECT_TRUE(kvtest::waitUntil(
      [&] { return sidebar->selectedElements() == QList<kvp::ManagedObject*>{row}; }));
  EXPECT_FALSE(view->titleEditor());
  databases->openDatabaseManagerForURL(url)->waitForCryptAndSyncThread();
}

// A double click on a tile as the X server delivers it to the program: press, release, press
// (which the toolkit follows with a double click) and release, all to the databases window,
// whose tile opens the database at the second release. Nothing of the double click reaches the
// new window: its sidebar has no row selected and none renamed, and the tile's bar shown by the
// first click is gone.
TEST_F(DatabaseManagementTest, ADoubleClickOnATileInTheWindowSystemsOrderOpensItsWindowUntouched) {
  KvAppServices::installServices();
  const QUrl url = makeClosedDatabase("Household");
  // Past the set-up pages: the window opens on its sidebar, with a few accounts.
  ASSERT_TRUE(databases->openDatabaseAtURL(url));
  databases->openDatabaseManagerForURL(url)->setLastRunningSetupVersion(2);
  auto* accounts = dynamic_cast<KvCAccountsManager*>(
      databases->openDatabaseManagerForURL(url)->accountsManager());
  ASSERT_TRUE(accounts);
  for (int i = 1; i <= 6; ++i)
    accounts->addNewAccountToAccountList(nullptr)->setTitle(QStringLiteral("Account %1").arg(i));
  ASSERT_TRUE(databases->openDatabaseManagerForURL(url)->saveChanges(nullptr));
  databases->openDatabaseManagerForURL(url)->waitForCryptAndSyncThread();
  databases->closeDatabaseAtURL(url);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !databases->isDatabaseOpenAtURL(url); }));
  ctrl->showDatabaseManagerGui(databases);
  window = ctrl->window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

  KvDatabaseView* tile = tileFor(url);
  ASSERT_TRUE(tile);
  QWindow* handle = window->windowHandle();
  const QPoint at = handle->mapFromGlobal(tile->mapToGlobal(QPoint(80, 50)));
  // The events go to the window as the platform hands them over; the clock of the test's events
  // keeps the two clicks within the double-click time.
  QTest::mousePress(handle, Qt::LeftButton, {}, at);
  QTest::mouseRelease(handle, Qt::LeftButton, {}, at, 20);
  EXPECT_FALSE(databases->isDatabaseOpenAtURL(url)) << "the first click only chooses the tile";
  QTest::mousePress(handle, Qt::LeftButton, {}, at, 60);
  QTest::mouseRelease(handle, Qt::LeftButton, {}, at, 20);
  ASSERT_TRUE(kvtest::waitUntil([&] { return databases->isDatabaseOpenAtURL(url); }));
  KvOsxDBWindow* dbWindow = nullptr;
  ASSERT_TRUE(kvtest::waitUntil([&] { return (dbWindow = visibleDatabaseWindow()) != nullptr; }));
  auto* gui = dynamic_cast<KvOpenDatabaseGuiCtrl*>(
      databases->openDatabaseManagerForURL(url)->openDatabaseGuiCtrl());
  ASSERT_TRUE(gui);
  KvAccountsSectionGuiCtrl* section = nullptr;
  ASSERT_TRUE(kvtest::waitUntil([&] {
    section = dynamic_cast<KvAccountsSectionGuiCtrl*>(gui->currentSectionGuiController());
    return section != nullptr;
  }));
  auto* organizer = dynamic_cast<KvAppOrganizer*>(section->organizer());
  ASSERT_TRUE(organizer);
  KvOrganizerGuiCtrl* sidebar = organizer->organizerCtrl();
  ASSERT_TRUE(sidebar->organizerView());
  QCoreApplication::processEvents();
  EXPECT_TRUE(sidebar->selectedElements().isEmpty());
  EXPECT_FALSE(sidebar->organizerView()->titleEditor());
  const KvQuickSelectionMenuCtrl* menu = grid->lastQuickSelectionMenu();
  EXPECT_FALSE(menu && menu->contentWindow() && menu->contentWindow()->isVisible());
  databases->openDatabaseManagerForURL(url)->waitForCryptAndSyncThread();
}

// Deleting a database from its tile, by the menu's Delete and by the Delete or Backspace key on
// the selected tile: the question shows on the list's window; Cancel keeps the package, Delete
// removes it.
TEST_F(DatabaseManagementTest, DeletingFromTheTileMenuOrByKeyAsksFirst) {
  struct Case {
    const char* how;
    int key;  // 0: the menu
  };
  const Case cases[] = {
      {"menu", 0}, {"Delete key", Qt::Key_Delete}, {"Backspace key", Qt::Key_Backspace}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.how);
    const QUrl url = makeClosedDatabase(QStringLiteral("Old %1").arg(row.how));
    const QString package = url.toLocalFile();
    ASSERT_TRUE(QFileInfo(package).isDir());
    window->show();
    const auto ask = [&] {
      // The user works in the list's window (the window manager activates it again when a
      // sheet closes).
      window->activateWindow();
      ASSERT_TRUE(kvtest::waitUntil([this] { return QApplication::activeWindow() == window; }));
      if (row.key == 0) {
        pressQuickMenuButton(grid, tileFor(url), "Delete");
        return;
      }
      QTest::mouseClick(tileFor(url), Qt::LeftButton, {}, QPoint(80, 50));
      ASSERT_TRUE(kvtest::waitUntil([&] { return grid->lastQuickSelectionMenu() != nullptr; }));
      ASSERT_FALSE(grid->selectedDBURL().isEmpty());
      // Where the keyboard goes: the focus of the active window (the list's, or the menu's when
      // the window manager gave it the focus).
      QWidget* keys =
          QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
      ASSERT_TRUE(keys);
      QTest::keyClick(keys, Qt::Key(row.key));
    };
    ask();
    ASSERT_TRUE(kvtest::waitUntil([] { return !visibleAlertWindows().isEmpty(); }));
    QWidget* question = visibleAlertWindows().constLast();
    EXPECT_EQ(question->parentWidget(), window);
    EXPECT_TRUE(alertText(question).contains("Delete database"))
        << alertText(question).toStdString();
    screenshot(question, "delete-database-question");
    pressWindowButton(question, "Cancel");
    ASSERT_TRUE(kvtest::waitUntil([] { return visibleAlertWindows().isEmpty(); }));
    EXPECT_TRUE(QFileInfo(package).isDir());
    EXPECT_TRUE(tileFor(url));
    ask();
    ASSERT_TRUE(kvtest::waitUntil([] { return !visibleAlertWindows().isEmpty(); }));
    pressWindowButton(visibleAlertWindows().constLast(), "Delete");
    ASSERT_TRUE(kvtest::waitUntil([&] { return !QFileInfo::exists(package) && !tileFor(url); }));
  }
}

// A tile's Open/Edit/Delete bar showing, a click elsewhere in the window does at once what it
// was aimed at, and the bar goes: the add tile asks for a name, another tile shows its own bar.
// A click on the tile whose bar shows only takes the bar away. The clicks come through the
// window, as the window system delivers them.
TEST_F(DatabaseManagementTest, AClickWhileATileBarShowsActsAtOnce) {
  const QUrl home = makeClosedDatabase(QStringLiteral("Home"));
  const QUrl office = makeClosedDatabase(QStringLiteral("Office"));
  window->show();
  window->activateWindow();
  ASSERT_TRUE(kvtest::waitUntil([this] { return QApplication::activeWindow() == window; }));
  const auto clickOn = [this](QWidget* tile) {
    ASSERT_TRUE(tile);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      tile->mapTo(window, QPoint(80, 50)));
  };
  // The bar of `tile` shows (null: no bar at all).
  const auto barShowsFor = [this](const KvDatabaseView* tile) {
    const KvQuickSelectionMenuCtrl* menu = grid->lastQuickSelectionMenu();
    const bool shown = menu && menu->contentWindow() && menu->contentWindow()->isVisible();
    return tile ? shown && grid->selectedDBURL() == tile->databaseIdentifier() : !shown;
  };
  KvDatabaseView* add = grid->localDatabaseViewsArray().constLast();
  ASSERT_TRUE(add->isAddNewDatabaseCell());
  const struct {
    const char* what;
    KvDatabaseView* target;
    std::function<bool()> done;
  } cases[] = {
      {"the add tile", add, [&] { return grid->alert() != nullptr && barShowsFor(nullptr); }},
      {"another tile", tileFor(office), [&] { return barShowsFor(tileFor(office)); }},
      {"the same tile", tileFor(home),
       [&] { return grid->selectedDBURL().isEmpty() && barShowsFor(nullptr); }},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    clickOn(tileFor(home));
    ASSERT_TRUE(kvtest::waitUntil([&] { return barShowsFor(tileFor(home)); }));
    clickOn(row.target);
    EXPECT_TRUE(kvtest::waitUntil(row.done));
    if (grid->alert()) pressAlertButton(grid->alert(), QStringLiteral("Cancel"));
  }
}

// A new user's first steps: the add tile, a name, the set-up section; closing, reopening by a
// double click, quitting and starting again.
TEST_F(DatabaseManagementTest, FromTheAddTileToTheSetUpAndBackAfterARestart) {
  KvDatabaseView* add = grid->localDatabaseViewsArray().constLast();
  ASSERT_TRUE(add->isAddNewDatabaseCell());
  QTest::mouseClick(add, Qt::LeftButton, {}, QPoint(80, 50));
  ASSERT_TRUE(kvtest::waitUntil([this] { return grid->alert() != nullptr; }));
  ASSERT_EQ(grid->alert()->textFields().size(), 1);
  QTest::keyClicks(grid->alert()->textFields()[0], "Household");
  screenshot(grid->alert()->window(), "new-database-name");
  pressAlertButton(grid->alert(), "OK");
  ASSERT_TRUE(kvtest::waitUntil([] { return visibleDatabaseWindow() != nullptr; }));
  ASSERT_EQ(databases->availableDatabases().size(), 1);
  const QUrl url = databases->availableDatabases().constFirst();
  EXPECT_TRUE(databases->isDatabaseOpenAtURL(url));
  EXPECT_EQ(tileNames(), QStringList({"Household"}));
  // The set-up section is skipped by closing the database's window.
  KvOsxDBWindow* opened = visibleDatabaseWindow();
  databases->openDatabaseManagerForURL(url)->waitForCryptAndSyncThread();
  dynamic_cast<QWidget*>(opened)->close();
  ASSERT_TRUE(kvtest::waitUntil([&] { return !databases->isDatabaseOpenAtURL(url); }));
  ASSERT_TRUE(kvtest::waitUntil(
      [&] { return tileFor(url) && tileFor(url)->iconName() == "database.svg"; }));
  // A double click reopens it (the manager may have closed after the opening: back to it).
  ctrl->showDatabaseManagerGui(databases);
  KvDatabaseView* tile = tileFor(url);
  QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(80, 50));
  QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(80, 50));
  ASSERT_TRUE(kvtest::waitUntil([&] { return databases->isDatabaseOpenAtURL(url); }));
  quit();
  start();
  EXPECT_EQ(tileNames(), QStringList({"Household"}));
}

TEST_F(DatabaseManagementTest, RenamingFromTheQuickMenuKeepsThePackageAndShowsTheNewName) {
  const QUrl url = makeClosedDatabase("Household");
  grid->singleClickOnDBCell(*tileFor(url));
  grid->editSelectedDatabase();
  ASSERT_TRUE(grid->alert());
  EXPECT_EQ(grid->alert()->textForTextField(0), "Household");
  // Too long: the core says why; nothing changes.
  const QString tooLong(databases->maximumDatabaseNameBytes() + 10, QChar(0x20AC));
  grid->alert()->setTextForTextField(tooLong, 0);
  pressAlertButton(grid->alert(), "OK");
  ASSERT_TRUE(kvtest::waitUntil([] { return !visibleAlertWindows().isEmpty(); }));
  EXPECT_TRUE(alertText(visibleAlertWindows().constLast()).contains("The name is too long"));
  screenshot(visibleAlertWindows().constLast(), "rename-database-name-too-long");
  pressWindowButton(visibleAlertWindows().constLast(), "OK");
  EXPECT_EQ(tileNames(), QStringList({"Household"}));
  if (grid->selectedDBURL().isEmpty()) grid->singleClickOnDBCell(*tileFor(url));
  grid->editSelectedDatabase();
  ASSERT_TRUE(grid->alert());
  grid->alert()->setTextForTextField("Home", 0);
  pressAlertButton(grid->alert(), "OK");
  ASSERT_TRUE(kvtest::waitUntil([&] { return tileNames() == QStringList({"Home"}); }));
}

TEST_F(DatabaseManagementTest, DatabasesOfTheSameNameAreToldApartAndTheChosenOneIsTheTarget) {
  const QUrl first = makeClosedDatabase("Home budget");
  const QUrl second = makeClosedDatabase("Home budget");
  ASSERT_EQ(tileNames().size(), 2);
  const QString source = QDir(kvtest::temporaryHome()).filePath("statement.ofx");
  {
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("OFXHEADER:100\n");
  }
  delegate->applicationOpenFile(source);
  // The database selection sheet on the manager's window.
  KvImportDatabaseSelectionGuiCtrl* chooser = nullptr;
  ASSERT_TRUE(kvtest::waitUntil([&] {
    for (QObject* child : ctrl->window()->children())
      if (auto* found = dynamic_cast<KvImportDatabaseSelectionGuiCtrl*>(child))
        if (found->sheetWindow() && found->sheetWindow()->isVisible()) chooser = found;
    return chooser != nullptr;
  }));
  screenshot(chooser->sheetWindow(), "import-chooser-same-names");
  KvTableView* list = chooser->selectionView()->tableView();
  QStringList names;
  for (int row = 0; row < list->numberOfRows(); ++row) {
    std::unique_ptr<QWidget> cell(list->dataSource()->viewForRow(*list, row));
    names << dynamic_cast<KvImportSelectionCellView&>(*cell).name();
  }
  ASSERT_EQ(names.size(), 2);
  EXPECT_NE(names[0], names[1]);
  EXPECT_TRUE(names[0].startsWith("Home budget ("));
  // The user picks the second of the two.
  const int row = int(chooser->databasesToShow().indexOf(second));
  ASSERT_GE(row, 0);
  chooser->selectRow(row);
  QTest::mouseClick(chooser->selectionView()->okButton(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return databases->isDatabaseOpenAtURL(second); }));
  EXPECT_FALSE(databases->isDatabaseOpenAtURL(first));
  // Its import ended (the file is no readable OFX): the copy is gone.
  EXPECT_TRUE(kvtest::waitUntil([&] {
    return QDir(databases->tempFilesForImportFolderURL().toLocalFile()).isEmpty(QDir::Files);
  }));
}

// Started a second time without a document while a database window is open behind another
// program's window: the start hands over through the single-instance socket and the running
// program's database window comes to the front and takes the keyboard.
TEST_F(DatabaseManagementTest, ASecondStartBringsTheRunningDatabaseWindowForward) {
  const QUrl url = makeClosedDatabase(QStringLiteral("Household"), QStringLiteral("Sec0nd-Start"));
  ASSERT_TRUE(databases->openDatabaseAtURLWithPassword(url, QStringLiteral("Sec0nd-Start")));
  KvOsxDBWindow* front = nullptr;
  ASSERT_TRUE(kvtest::waitUntil([&] { return (front = visibleDatabaseWindow()) != nullptr; }));
  QTemporaryDir door;
  ASSERT_TRUE(door.isValid());
  KvAppSingleInstance running(door.path());
  ASSERT_EQ(running.acquireOrHandOver({}), KvAppSingleInstance::Role::Primary);
  QObject::connect(&running, &KvAppSingleInstance::argumentsReceived, delegate.get(),
                   [this](const QStringList& handed) { delegate->handleArguments(handed, true); });
  for (const bool minimised : {false, true}) {
    SCOPED_TRACE(minimised ? "minimised" : "behind another window");
    // Another program's window in front (a window of no part of this program).
    QWidget other;
    other.resize(300, 200);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    if (minimised) front->showMinimized();
    ASSERT_FALSE(front->isActiveWindow());
    other.hide();
    ASSERT_FALSE(front->isActiveWindow());
    KvAppSingleInstance second(door.path());
    QString reason;
    ASSERT_EQ(second.acquireOrHandOver({}, &reason), KvAppSingleInstance::Role::HandedOver)
        << reason.toStdString();
    EXPECT_TRUE(kvtest::waitUntil([&] { return front->isActiveWindow(); }));
    EXPECT_FALSE(front->isMinimized());
  }
}

// The database list opens on the screen's available area, and after each close comes back where
// the user dragged it, however quickly it is closed and shown again.
// "Close the database list once a database is open" shows ticked for a new user, and so it acts:
// the list goes after "New database" and after an opening with the password, and stays gone;
// unticked, it stays open.
TEST_F(DatabaseManagementTest, TheDatabaseListClosesOnceADatabaseOpensAsThePreferenceShows) {
  kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  defaults.removeObjectForKey(KvCDatabaseManager::kCloseManagerAfterOpenKey);
  const QUrl locked = makeClosedDatabase("Locked", "secret");
  const auto closeOpenDatabases = [&] {
    for (const QUrl& url : databases->openDatabaseURLs()) {
      databases->openDatabaseManagerForURL(url)->waitForCryptAndSyncThread();
      databases->closeDatabaseAtURL(url);
    }
    EXPECT_TRUE(kvtest::waitUntil([&] { return databases->openDatabaseURLs().isEmpty(); }));
    ctrl->showDatabaseManagerGui(databases);
    window->activateWindow();
    EXPECT_TRUE(kvtest::waitUntil([this] { return QApplication::activeWindow() == window; }));
  };
  const auto openWithPassword = [&] {
    PasswordWindowAnswer prompt;
    prompt.later([](QWidget& passwordWindow) {
      QTest::keyClicks(partOf<KvOsxSecureTextField>(passwordWindow, "secureField"), "secret");
      partOf<KvButton>(passwordWindow, "okButton")->click();
    });
    QTest::mouseClick(tileFor(locked), Qt::LeftButton, {}, QPoint(80, 50));
    QTest::mouseClick(tileFor(locked), Qt::LeftButton, {}, QPoint(80, 50));
    ASSERT_TRUE(kvtest::waitUntil([&] { return databases->isDatabaseOpenAtURL(locked); }));
  };
  const auto makeNew = [&](const char* name) {
    KvDatabaseView* add = grid->localDatabaseViewsArray().constLast();
    ASSERT_TRUE(add->isAddNewDatabaseCell());
    QTest::mouseClick(add, Qt::LeftButton, {}, QPoint(80, 50));
    ASSERT_TRUE(kvtest::waitUntil([this] { return grid->alert() != nullptr; }));
    QTest::keyClicks(grid->alert()->textFields()[0], name);
    pressAlertButton(grid->alert(), "OK");
    ASSERT_TRUE(kvtest::waitUntil([] { return visibleDatabaseWindow() != nullptr; }));
  };
  for (const bool ticked : {true, false}) {
    SCOPED_TRACE(ticked ? "ticked (as a new user has it)" : "unticked");
    if (!ticked) defaults.setObjectForKey(false, KvCDatabaseManager::kCloseManagerAfterOpenKey);
    ASSERT_NO_FATAL_FAILURE(makeNew(ticked ? "Household" : "Holidays"));
    // Late helpers of the opening (a list shown again a moment later) had their turn.
    QTest::qWait(400);
    EXPECT_EQ(window->isVisible(), !ticked) << "after New database";
    if (ticked) {
      // The last database closed (the list is to come back a moment later) and one opened at
      // once: the opening decides, the list stays closed.
      const QUrl household = databases->openDatabaseURLs().value(0);
      ASSERT_FALSE(household.isEmpty());
      databases->openDatabaseManagerForURL(household)->waitForCryptAndSyncThread();
      databases->closeDatabaseAtURL(household);
      ASSERT_TRUE(kvtest::waitUntil([&] { return !databases->isDatabaseOpenAtURL(household); }));
      ASSERT_TRUE(databases->openDatabaseAtURL(household));
      QTest::qWait(400);
      EXPECT_FALSE(window->isVisible()) << "after closing one database and opening another";
    }
    closeOpenDatabases();
    ASSERT_NO_FATAL_FAILURE(openWithPassword());
    QTest::qWait(400);
    EXPECT_EQ(window->isVisible(), !ticked) << "after an opening with the password";
    closeOpenDatabases();
  }
  defaults.removeObjectForKey(KvCDatabaseManager::kCloseManagerAfterOpenKey);
}

TEST_F(DatabaseManagementTest, TheDatabaseListComesBackWhereItWasLeft) {
  const QRect visible = window->screen()->availableGeometry();
  const QRect frame = window->frameGeometry();
  EXPECT_TRUE(visible.contains(frame)) << frame.x() << "," << frame.y();
  // Dragged to the left (as far as the screen has room beside it).
  const int slack = visible.width() - window->frameGeometry().width();
  ASSERT_GT(slack, 20);
  const QPoint dragged(visible.left() + slack / 4, window->pos().y());
  window->move(dragged);
  ASSERT_TRUE(kvtest::waitUntil([&] { return window->pos() == dragged; }));
  for (int round = 0; round < 9; ++round) {
    SCOPED_TRACE(round);
    window->close();  // as its title bar's close button does
    ASSERT_FALSE(window->isVisible());
    databases->showDatabaseManagerGui();
    ASSERT_TRUE(window->isVisible());
    EXPECT_LE(std::abs(window->pos().x() - dragged.x()), 1) << window->pos().x();
    EXPECT_LE(std::abs(window->pos().y() - dragged.y()), 1) << window->pos().y();
  }
}

// The database list closes with Escape and with Ctrl+W (its menu's Close), typed where the
// focus is, as with its close button, and comes back when asked for.
TEST_F(DatabaseManagementTest, EscapeAndCtrlWCloseTheDatabaseList) {
  for (const auto& [key, modifiers] :
       {std::pair{Qt::Key_Escape, Qt::KeyboardModifiers(Qt::NoModifier)},
        std::pair{Qt::Key_W, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
    SCOPED_TRACE(QKeySequence(key | modifiers).toString().toStdString());
    databases->showDatabaseManagerGui();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, key,
                    modifiers);
    EXPECT_TRUE(kvtest::waitUntil([&] { return !window->isVisible(); })) << "the list stays";
  }
  databases->showDatabaseManagerGui();
  EXPECT_TRUE(window->isVisible());
}

// The database list's first opening is the program's to place, not the window manager's (which,
// beside the widget's panel, put it against the screen's left edge): whole, in the middle of the
// screen's available area (at its top where it is too tall). A place the user gave it afterwards
// is where it comes back.
TEST_F(DatabaseManagementTest, TheDatabaseListOpensInTheMiddleOfTheScreenThenWhereItWasLeft) {
  const QRect visible = window->screen()->availableGeometry();
  const QRect frame = window->frameGeometry();
  EXPECT_TRUE(visible.contains(frame)) << frame.x() << "," << frame.y();
  ASSERT_GT(visible.width() - frame.width(), 20);
  // The room left and right of it (above and below) alike; the decoration, unknown before the
  // window manager drew it, may tip the balance by its size.
  const int slack = frame.width() - window->width() + 1;
  EXPECT_LE(std::abs((frame.left() - visible.left()) - (visible.right() - frame.right())), slack)
      << frame.x();
  if (frame.height() < visible.height())
    EXPECT_LE(std::abs((frame.top() - visible.top()) - (visible.bottom() - frame.bottom())),
              frame.height() - window->height() + 1)
        << frame.y();
  else
    EXPECT_EQ(frame.top(), visible.top());
  // Dragged right, then closed and shown again: there, not in the middle.
  const QPoint dragged(visible.right() - frame.width() + 1, window->pos().y());
  window->move(dragged);
  ASSERT_TRUE(kvtest::waitUntil([&] { return window->pos() == dragged; }));
  window->close();
  ASSERT_FALSE(window->isVisible());
  databases->showDatabaseManagerGui();
  ASSERT_TRUE(window->isVisible());
  EXPECT_EQ(window->pos(), dragged);
  EXPECT_TRUE(visible.contains(window->frameGeometry()));
}

TEST_F(DatabaseManagementTest, AFileArgumentThatDoesNotExistIsReported) {
  delegate->handleArguments({"/no/such/statement.csv"}, true);
  ASSERT_TRUE(kvtest::waitUntil([] { return !visibleAlertWindows().isEmpty(); }));
  QWidget* alert = visibleAlertWindows().constFirst();
  EXPECT_TRUE(alertText(alert).startsWith(
      QString::fromUtf8("The file “statement.csv” cannot be imported")));
  EXPECT_TRUE(alertText(alert).contains("/no/such/statement.csv"));
  EXPECT_EQ(alert->parentWidget(), window);
  screenshot(alert, "missing-file-alert");
}

TEST_F(DatabaseManagementTest, RememberingWithoutAKeychainServiceOffersThePasswordFile) {
  // No Secret Service on the test's bus, and the file store not chosen.
  const QByteArray saved = qgetenv("KAVARO_KEYCHAIN");
  qunsetenv("KAVARO_KEYCHAIN");
  kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  defaults.removeObjectForKey(KvKeychainController::kStoreSettingKey);
  const QString service = KvKeychainController::databasePasswordServiceName();
  QString answered;
  int cancels = 0;
  const auto ask = [&](const QString& account) {
    return delegate->askGUIForDatabasePasswordWithKeychainSaving(
        "Please enter the password.", nullptr, account, service,
        [&](const QString& password, const QVariant&) { answered = password; },
        [&](const QVariant&) { ++cancels; }, QVariant());
  };
  PasswordWindowAnswer prompt;
  bool typed = false;
  prompt.until([&typed](QWidget& passwordWindow) {
    if (!typed) {
      typed = true;
      QTest::keyClicks(partOf<KvOsxSecureTextField>(passwordWindow, "secureField"), "pw-1");
      partOf<KvCheckbox>(passwordWindow, "saveToKeychain")->setState(1);
      partOf<KvButton>(passwordWindow, "okButton")->click();
      return false;
    }
    // Not stored: the window stays, says so and offers the file.
    KvLabel* notice = partOf<KvLabel>(passwordWindow, "keychainNotice");
    if (!notice || !notice->isVisible()) return false;
    EXPECT_TRUE(notice->text().contains("Secret Service"));
    EXPECT_TRUE(notice->text().contains("password file"));
    expectNoTextCutOff(passwordWindow);
    expectKeysPicture(passwordWindow);
    // The notice's buttons lie below it.
    EXPECT_GE(partOf<KvButton>(passwordWindow, "useFileStoreButton")->y(),
              notice->geometry().bottom());
    screenshot(&passwordWindow, "password-prompt-no-keychain");
    partOf<KvButton>(passwordWindow, "useFileStoreButton")->click();
    return true;
  });
  ASSERT_TRUE(ask("ACCOUNT-1"));
  ASSERT_TRUE(kvtest::waitUntil([&] { return !answered.isEmpty(); }));
  EXPECT_TRUE(prompt.appeared);
  EXPECT_EQ(answered, "pw-1");
  EXPECT_EQ(cancels, 0);
  EXPECT_EQ(defaults.stringForKey(KvKeychainController::kStoreSettingKey), "file");
  EXPECT_EQ(KvKeychainController::getPasswordForServiceAccount(service, "ACCOUNT-1"), "pw-1");
  // Remembered: the next question is answered before it returns, without a window.
  answered.clear();
  ASSERT_TRUE(ask("ACCOUNT-1"));
  EXPECT_EQ(answered, "pw-1");
  EXPECT_EQ(delegate->pendingPasswordQuestions(), 0);

  // Going on without remembering answers with the password and stores nothing.
  defaults.removeObjectForKey(KvKeychainController::kStoreSettingKey);
  answered.clear();
  PasswordWindowAnswer second;
  bool typedSecond = false;
  second.until([&typedSecond](QWidget& passwordWindow) {
    if (!typedSecond) {
      typedSecond = true;
      QTest::keyClicks(partOf<KvOsxSecureTextField>(passwordWindow, "secureField"), "pw-2");
      partOf<KvCheckbox>(passwordWindow, "saveToKeychain")->setState(1);
      partOf<KvButton>(passwordWindow, "okButton")->click();
      return false;
    }
    KvButton* without = partOf<KvButton>(passwordWindow, "withoutRememberingButton");
    if (!without || !without->isVisible()) return false;
    without->click();
    return true;
  });
  ASSERT_TRUE(ask("ACCOUNT-2"));
  ASSERT_TRUE(kvtest::waitUntil([&] { return !answered.isEmpty(); }));
  EXPECT_EQ(answered, "pw-2");
  qputenv("KAVARO_KEYCHAIN", saved);
  EXPECT_TRUE(KvKeychainController::getPasswordForServiceAccount(service, "ACCOUNT-2").isEmpty());
  KvKeychainController::deletePasswordForServiceAccount(service, "ACCOUNT-1");
}

// Every end of the password window but OK answers Cancel, once; OK answers the password, once.
TEST_F(DatabaseManagementTest, EveryEndOfThePasswordWindowButOkAnswersCancelOnce) {
  const struct {
    const char* name;
    std::function<void(QWidget&)> end;
    bool delivers;
  } rows[] = {
      {"Cancel", [](QWidget& w) { partOf<KvButton>(w, "cancelButton")->click(); }, false},
      {"Escape", [](QWidget& w) { QTest::keyClick(&w, Qt::Key_Escape); }, false},
      {"window close", [](QWidget& w) { w.close(); }, false},
      {"OK",
       [](QWidget& w) {
         QTest::keyClicks(partOf<KvOsxSecureTextField>(w, "secureField"), "Zq7#mark");
         partOf<KvButton>(w, "okButton")->click();
       },
       true},
  };
  const QString service = KvKeychainController::databasePasswordServiceName();
  LogCapture log;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    QStringList results;
    int cancels = 0;
    PasswordWindowAnswer prompt;
    prompt.later(row.end);
    ASSERT_TRUE(delegate->askGUIForDatabasePasswordWithKeychainSaving(
        "Password?", nullptr, QStringLiteral("ACCOUNT-%1").arg(row.name), service,
        [&](const QString& password, const QVariant& info) {
          results << password;
          EXPECT_EQ(info, QVariant("info"));
        },
        [&](const QVariant& info) {
          ++cancels;
          EXPECT_EQ(info, QVariant("info"));
        },
        QVariant("info")));
    // The caller went on: the window opens on a turn of its own.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(delegate->pendingPasswordQuestions(), 1);
    ASSERT_TRUE(kvtest::waitUntil([&] { return delegate->pendingPasswordQuestions() == 0; }));
    EXPECT_TRUE(prompt.appeared);
    EXPECT_EQ(results, row.delivers ? QStringList{"Zq7#mark"} : QStringList{});
    EXPECT_EQ(cancels, row.delivers ? 0 : 1);
    // The window went at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* w : QApplication::allWidgets()) EXPECT_NE(w->objectName(), "KvPasswordWindow");
  }
}

TEST_F(DatabaseManagementTest, QuestionsStillOpenWhenTheProgramEndsAreCancelled) {
  int keychainCancels = 0, alertCancels = 0, results = 0;
  ASSERT_TRUE(delegate->askGUIForDatabasePasswordWithKeychainSaving(
      "Password?", nullptr, "ACCOUNT-END", KvKeychainController::databasePasswordServiceName(),
      [&](const QString&, const QVariant&) { ++results; },
      [&](const QVariant&) { ++keychainCancels; }, QVariant()));
  ASSERT_TRUE(delegate->askGUIForDatabasePassword(
      "Password?", nullptr, [&](const QString&, const QVariant&) { ++results; },
      [&](const QVariant&) { ++alertCancels; }, QVariant()));
  EXPECT_EQ(delegate->pendingPasswordQuestions(), 2);
  delegate->applicationWillTerminate();
  EXPECT_EQ(keychainCancels, 1);
  EXPECT_EQ(alertCancels, 1);
  EXPECT_EQ(delegate->pendingPasswordQuestions(), 0);
  // The window that had not opened yet never opens; a late answer of the alert is not passed on.
  QCoreApplication::processEvents();
  for (QWidget* w : QApplication::allWidgets()) EXPECT_NE(w->objectName(), "KvPasswordWindow");
  for (QWidget* alert : visibleAlertWindows()) pressWindowButton(alert, "Cancel");
  QCoreApplication::processEvents();
  EXPECT_EQ(alertCancels, 1);
  EXPECT_EQ(results, 0);
}

// The simple password alert and the asynchronous one are sheets of the window in front; their
// answer comes after the question returned.
TEST_F(DatabaseManagementTest, PasswordAlertsAnswerOnceAsSheets) {
  window->show();
  window->activateWindow();
  QStringList results;
  int cancels = 0;
  ASSERT_TRUE(delegate->askGUIForDatabasePassword(
      "Password?", nullptr, [&](const QString& password, const QVariant&) { results << password; },
      [&](const QVariant&) { ++cancels; }, QVariant()));
  ASSERT_TRUE(kvtest::waitUntil([] { return !visibleAlertWindows().isEmpty(); }));
  QWidget* sheet = visibleAlertWindows().constFirst();
  EXPECT_EQ(sheet->parentWidget(), window);
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  expectKeysPicture(*sheet);
  expectNoTextCutOff(*sheet);
  screenshot(sheet, "password-alert");
  auto* field = partOf<KvOsxSecureTextField>(*sheet, "secureField");
  ASSERT_TRUE(field);
  QTest::keyClicks(field, "Zq7#mark");
  pressWindowButton(sheet, "OK");
  ASSERT_TRUE(kvtest::waitUntil([&] { return !results.isEmpty(); }));
  EXPECT_EQ(results, QStringList{"Zq7#mark"});
  EXPECT_EQ(cancels, 0);
  EXPECT_TRUE(field->text().isEmpty()) << "the field is emptied after delivery";

  struct Sender : KvCMainGuiPasswordCallerProtocol {
    QStringList entered;
    int canceled = 0;
    void userEnteredPassword(const QString& password) override { entered << password; }
    void userCanceledPasswordDialog() override { ++canceled; }
  } sender;
  for (const bool ok : {true, false}) {
    delegate->askUserAsyncForPasswordSender("Password of the peer?", &sender);
    EXPECT_TRUE(visibleAlertWindows().isEmpty()) << "shown on a turn of its own";
    ASSERT_TRUE(kvtest::waitUntil([] { return !visibleAlertWindows().isEmpty(); }));
    QWidget* alert = visibleAlertWindows().constFirst();
    if (ok) {
      QTest::keyClicks(partOf<KvOsxSecureTextField>(*alert, "secureField"), "peer-pw");
      pressWindowButton(alert, "OK");
    } else {
      alert->close();  // the window manager's close counts as Cancel
    }
    ASSERT_TRUE(kvtest::waitUntil([&] { return delegate->pendingPasswordQuestions() == 0; }));
  }
  EXPECT_EQ(sender.entered, QStringList{"peer-pw"});
  EXPECT_EQ(sender.canceled, 1);
}

}  // namespace
