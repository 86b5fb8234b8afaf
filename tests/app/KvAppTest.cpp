/*
 * Checks the desktop application from launch to quit, the handover between two starts of the
 * program, and the dialogs the delegate opens. The fixture cases launch a delegate inside the test
 * process, create databases through its manager, and then look at real widgets, menus and signals.
 * The single-instance cases pair objects on one folder, or start the built program as a child
 * process where a real quit or kill matters. User defaults, top-level widgets and environment
 * variables are shared by the whole process, so cases reset them or compare against what they
 * find. A database must finish its encryption thread before it can close.
 */
#include "KvAlert.h"
#include "KvDatabasesView.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOsxDBWindow.h"
#include "KvAppSingleInstance.h"
#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvCObjectToCloseOnDatabaseCloseProtocol.h"
#include "KvCOpenDatabaseManager.h"
#include "KvOsxAboutWindowCtrl.h"
#include "KvOsxAppDelegate.h"
#include "TestEnvironment.h"

#include "Localization.h"
#include "UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListWidget>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>

namespace {

// Each case builds its own delegate as a local variable, so the delegate is already destroyed when
// TearDown looks at the windows that are left.
class AppTest : public testing::Test {
 protected:
  // Clearing happens before a case and not after it, so what an aborted earlier run left on disk
  // or in the defaults cannot reach this one.
  void SetUp() override {
    QDir(KvCMainAppManager::basisFolderURL().toLocalFile()).removeRecursively();
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvCDatabaseManager::kOpenLastDatabaseKey);
  }
  void TearDown() override {
    // Alerts left open go with their Cancel or OK button, as the user would close them.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String("KvAlertWindow") && w->isVisible()) w->close();
    // No event loop runs between cases, so deleteLater() requests would stay pending. Delivering
    // them here keeps closed windows from turning up in the next case's walk over the top-level
    // widgets.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Launches and waits for the database-manager window.
  void launch(KvOsxAppDelegate& delegate) {
    delegate.applicationDidFinishLaunching();
    // A failed ASSERT returns from this helper only, not from the calling case, which goes on with
    // its next line.
    ASSERT_TRUE(
        kvtest::waitUntil([this] { return databaseWindow() && databaseWindow()->isVisible(); }));
  }
  // The window is looked up by object name at each call, so callers hold no pointer from an
  // earlier launch. The result is null while no such window exists.
  QWidget* databaseWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "KvDatabaseManagerWindow") return w;
    return nullptr;
  }
  // The database tiles the window shows (the add tile not counted).
  qsizetype databaseTiles() {
    // Needs an existing database window. An array of two entries, one database and the add tile,
    // gives 1; -1 means there is no grid at all, which differs from 0 for a grid without
    // databases.
    auto* grid = databaseWindow()->findChild<KvDatabasesView*>();
    return grid ? grid->localDatabaseViewsArray().size() - 1 : -1;
  }
  // Creates and opens a database, protected by `password` when it is not empty.
  static QUrl createDatabase(KvOsxAppDelegate& delegate, const QString& name,
                             const QString& password) {
    // The URL comes back even when opening failed, so a non-empty result proves only that the
    // database was created; callers check separately that it is open. The password is set after
    // opening because it goes through the open database's manager, and the old password is empty
    // because a new database has none.
    KvCDatabaseManager* databases = delegate.mainAppManager()->theDatabaseManager();
    const QUrl url = databases->createNewDatabaseWithName(name);
    if (url.isEmpty() || !databases->openDatabaseAtURL(url)) return url;
    if (!password.isEmpty()) {
      KvErrorPtr error;
      EXPECT_TRUE(databases->openDatabaseManagerForURL(url)->setNewPasswordWithOldPasswordError(
          password, QString(), &error));
    }
    return url;
  }
};

TEST_F(AppTest, SmokeStartCreateProtectedDatabaseAndQuit) {
  KvOsxAppDelegate delegate;
  bool quit = false;
  // The flag is read directly after terminate() with no event loop in between, so the signal has
  // to be emitted within that call.
  QObject::connect(&delegate, &KvOsxAppDelegate::quitGranted, [&] { quit = true; });
  launch(delegate);
  QWidget* window = databaseWindow();
  ASSERT_TRUE(window);
  const QImage empty = window->grab().toImage();
  EXPECT_FALSE(empty.isNull());
  EXPECT_EQ(window->findChild<QMenuBar*>("MainMenu")->actions().size(), 5);

  const QUrl url = createDatabase(delegate, "Household", "secret");
  ASSERT_FALSE(url.isEmpty());
  KvCDatabaseManager* databases = delegate.mainAppManager()->theDatabaseManager();
  ASSERT_TRUE(databases->isDatabaseOpenAtURL(url));
  EXPECT_TRUE(databases->openDatabaseManagerForURL(url)->isPasswordProtected());
  // This only feeds the failure message. Which window is active depends on the platform, so the
  // check itself scans the visible top-level windows.
  auto* opened = dynamic_cast<KvOsxDBWindow*>(QApplication::activeWindow());
  bool shown = false;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (dynamic_cast<KvOsxDBWindow*>(w) && w->isVisible()) shown = true;
  EXPECT_TRUE(shown) << (opened != nullptr);
  EXPECT_EQ(databaseTiles(), 1);
  // Pictures are written only on request, and the folder must already exist because saving an
  // image does not create it.
  if (const QString out = qEnvironmentVariable("KV_SCREENSHOT_DIR"); !out.isEmpty()) {
    window->grab().save(QDir(out).filePath("database-window.png"));
    for (QWidget* w : QApplication::topLevelWidgets())
      if (dynamic_cast<KvOsxDBWindow*>(w) && w->isVisible())
        w->grab().save(QDir(out).filePath("open-database.png"));
  }

  // Closing is refused while the encryption thread of the last save runs.
  databases->openDatabaseManagerForURL(url)->waitForCryptAndSyncThread();
  delegate.terminate();
  EXPECT_TRUE(quit);
  // A granted quit has closed the database, yet its store file must still be on disk: closing is
  // not deleting.
  EXPECT_EQ(databases->countOfOpenDatabases(), 0u);
  EXPECT_TRUE(QFileInfo::exists(
      KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(url).toLocalFile()));
}

// A menu shortcut of a letter with Shift alone would take the capital letter from every field.
TEST_F(AppTest, EveryMenuShortcutOfAPrintableKeyNeedsControlAltOrMeta) {
  KvOsxAppDelegate delegate;
  launch(delegate);
  auto* bar = databaseWindow()->findChild<QMenuBar*>("MainMenu");
  ASSERT_TRUE(bar);
  QList<QAction*> actions = bar->actions();
  int checked = 0;
  QStringList pageSetup;
  // The list works as a queue: the entries of a submenu go to its end, so nested menus are visited
  // without recursion and the loop ends when no action is left.
  while (!actions.isEmpty()) {
    QAction* action = actions.takeFirst();
    if (QMenu* menu = action->menu()) actions << menu->actions();
    const QKeySequence shortcut = action->shortcut();
    if (shortcut.isEmpty()) continue;
    ++checked;
    const QKeyCombination first = shortcut[0];
    // Qt gives printable ASCII keys their character code, 0x20 to 0x7E, and puts function and
    // navigation keys far above. Shift+P has key 0x50 and no accepted modifier, so it fails;
    // Ctrl+Shift+P passes through its modifier, and F5 passes because it is not printable.
    const bool printable = first.key() >= Qt::Key_Space && first.key() <= Qt::Key_AsciiTilde;
    const bool modified =
        first.keyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    EXPECT_TRUE(!printable || modified)
        << action->text().toStdString() << ": " << shortcut.toString().toStdString();
    // The title is looked up through the translation, so the item is found in whatever language
    // the test runs. The portable text form keeps the expected shortcut the same on every platform
    // and locale.
    if (action->text().contains(kvp::tr("_PAGE_SETUP", "KvMenuLocalizable").remove('&')))
      pageSetup << shortcut.toString(QKeySequence::PortableText);
  }
  // Without a lower bound, a menu walk that found no shortcuts would pass with nothing checked.
  EXPECT_GT(checked, 10);
  EXPECT_EQ(pageSetup, QStringList{QStringLiteral("Ctrl+Shift+P")});
}

TEST_F(AppTest, TheDatabaseWindowSavesWithItsKeyEquivalentAndClosingClosesTheDatabase) {
  KvOsxAppDelegate delegate;
  launch(delegate);
  const QUrl url = createDatabase(delegate, "Household", QString());
  ASSERT_FALSE(url.isEmpty());
  KvCDatabaseManager* databases = delegate.mainAppManager()->theDatabaseManager();
  KvCOpenDatabaseManager* database = databases->openDatabaseManagerForURL(url);
  ASSERT_TRUE(database);
  auto* controller = dynamic_cast<KvOpenDatabaseGuiCtrl*>(database->openDatabaseGuiCtrl());
  ASSERT_TRUE(controller);
  KvOsxDBWindow* window = controller->mainWindow();
  ASSERT_TRUE(window && window->isVisible());
  database->waitForCryptAndSyncThread();
  // Qt matches a window's shortcuts only while that window is active, so the Ctrl+S click further
  // down would go nowhere without this step.
  QApplication::setActiveWindow(window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(window, 2000));

  // The menu bar validates Save before it shows and leaves its key equivalent to the window.
  auto* bar = window->findChild<QMenuBar*>("MainMenu");
  ASSERT_TRUE(bar);
  QAction* save = nullptr;
  QMenu* file = nullptr;
  // findChildren searches the whole tree, so submenus are covered too. The owning menu is kept
  // with the action because its aboutToShow signal is what triggers the validation.
  for (QMenu* menu : bar->findChildren<QMenu*>())
    for (QAction* action : menu->actions())
      if (action->property("kvMenuCommand").toString() == "saveDocument:") {
        save = action;
        file = menu;
      }
  ASSERT_TRUE(save && file);
  // If the menu item and the window action both held the same key, Qt would treat it as ambiguous
  // and trigger neither.
  EXPECT_TRUE(save->shortcut().isEmpty());
  // The key a menu item names is the one its window command answers to.
  int named = 0;
  for (QMenu* menu : bar->findChildren<QMenu*>()) {
    for (QAction* action : menu->actions()) {
      const QString command = action->property("kvMenuCommand").toString();
      // Qt menus show the text after a tab in the shortcut column without binding the key. For
      // "Save\tCtrl+S" the tab is at 4 and mid(5) yields "Ctrl+S", which must equal the native
      // text of the window's own shortcut.
      const qsizetype tab = action->text().indexOf(QLatin1Char('\t'));
      if (!KvOsxDBWindow::windowCommands().contains(command) || tab < 0) continue;
      ++named;
      EXPECT_EQ(action->text().mid(tab + 1),
                window->actionForCommand(command)->shortcut().toString(QKeySequence::NativeText))
          << command.toStdString();
    }
  }
  // The loop skips items without a tab and commands the window does not handle, so this bound
  // makes sure that enough of them were really compared.
  EXPECT_GE(named, 8);
  // Emitting the signal by hand runs the validation without opening a popup. Each aboutToShow is
  // paired with an aboutToHide, as in real use.
  QMetaObject::invokeMethod(file, "aboutToShow");
  EXPECT_FALSE(save->isEnabled()) << "nothing to save";
  QMetaObject::invokeMethod(file, "aboutToHide");
  // Any unsaved change would do here; it has to come before the second aboutToShow, since the
  // enabled state is worked out when the menu is about to show.
  database->setMainCurrency(QStringLiteral("CHF"));
  ASSERT_TRUE(database->hasChangesToSave());
  QMetaObject::invokeMethod(file, "aboutToShow");
  EXPECT_TRUE(save->isEnabled());
  QMetaObject::invokeMethod(file, "aboutToHide");

  QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(database->hasChangesToSave());
  // The save just made may still be encrypting, and the close that follows would be refused until
  // that thread ends.
  database->waitForCryptAndSyncThread();

  window->close();  // the close button asks the database to close
  EXPECT_FALSE(databases->isDatabaseOpenAtURL(url));
}

TEST_F(AppTest, QuitIsRefusedWhileADatabaseRefusesToClose) {
  // Refuses every request to close and adds its reason to the caller's error chain; the remaining
  // hooks do nothing.
  class Refusing : public KvCObjectToCloseOnDatabaseCloseProtocol {
   public:
    bool canBeCancelClosed(KvErrorPtr* error) override {
      KvError::chainError(error, KvError::errorWithTitleDescription("Busy", "unsaved input"));
      return false;
    }
    bool shouldBeCancelClosed(KvErrorPtr*) override { return false; }
    bool performCancelClose(void*) override { return false; }
    void openDatabaseManagerWillDeallocate(KvCOpenDatabaseManager*) override {}
  } refusing;
  // Declared after `refusing` and therefore destroyed before it, so the delegate's databases never
  // outlive the object they were given a pointer to.
  KvOsxAppDelegate delegate;
  bool quit = false;
  QObject::connect(&delegate, &KvOsxAppDelegate::quitGranted, [&] { quit = true; });
  launch(delegate);
  const QUrl one = createDatabase(delegate, "One", QString());
  const QUrl two = createDatabase(delegate, "Two", QString());
  KvCDatabaseManager* databases = delegate.mainAppManager()->theDatabaseManager();
  databases->openDatabaseManagerForURL(one)->waitForCryptAndSyncThread();
  databases->openDatabaseManagerForURL(two)->waitForCryptAndSyncThread();
  // Only the second database gets the refusing object, so one quit attempt shows both outcomes: a
  // database that closes and one that stops the quit.
  databases->openDatabaseManagerForURL(two)->addObjectToCloseOnDatabaseClose(&refusing);
  delegate.terminate();
  EXPECT_FALSE(quit);
  // A refused quit must clear the terminating state, or the second terminate() below could not
  // start afresh. The database that had already closed stays closed; the refusal does not reopen
  // it.
  EXPECT_FALSE(delegate.isTerminating());
  EXPECT_FALSE(databases->isDatabaseOpenAtURL(one));
  EXPECT_TRUE(databases->isDatabaseOpenAtURL(two));
  databases->openDatabaseManagerForURL(two)->removeObjectToCloseOnDatabaseClose(&refusing);
  delegate.terminate();
  EXPECT_TRUE(quit);
}

TEST_F(AppTest, WidgetCallsAreParsedAndRememberedUntilLaunch) {
  KvOsxAppDelegate delegate;
  // The rows fix the parsing order: the path is split at slashes first and decoded afterwards.
  // "A%2FB%25" therefore stays one part and becomes "A/B%"; decoding first would have cut it in
  // two. The scheme is matched without regard to case, and a single part is the account, leaving
  // the database empty.
  const struct {
    const char* url;
    const char* database;
    const char* account;
  } cases[] = {{"kavaroWidgetCall:/DB%20ONE/ACC%201", "DB ONE", "ACC 1"},
               {"kavaroWidgetCall:/My%20DB/A%2FB%25", "My DB", "A/B%"},
               {"KAVAROWIDGETCALL:/DB/ACC", "DB", "ACC"},
               {"kavaroWidgetCall:/DBONE", "", "DBONE"}};
  for (const auto& row : cases) {
    // The delegate has not been launched, so nothing consumes the request. Each call replaces the
    // values of the one before, and the last row's "DBONE" is what the foreign URL below must
    // leave untouched.
    delegate.handleGetURL(row.url);
    EXPECT_EQ(delegate.databaseIdentifierToOpenOnce(), row.database) << row.url;
    EXPECT_EQ(delegate.accountToSelectOnce(), row.account) << row.url;
  }
  delegate.handleGetURL("https://example.org/DB/ACC");
  EXPECT_EQ(delegate.accountToSelectOnce(), "DBONE");  // ignored
  // The file name's ending decides, regardless of case, and the files need not exist.
  EXPECT_TRUE(KvOsxAppDelegate::fileAtFilePathIsKavaro3Database("/x/old.KAVARO3"));
  EXPECT_TRUE(KvOsxAppDelegate::fileAtFilePathIsKavaro3Database("/x/old.kvo3a"));
  EXPECT_FALSE(KvOsxAppDelegate::fileAtFilePathIsKavaro3Database("/x/list.csv"));
  // A document before launch waits in place.
  delegate.applicationOpenFile("/x/list.csv");
  EXPECT_EQ(delegate.filePathToOpen(), "/x/list.csv");
}

TEST_F(AppTest, LaunchDefaultsKeepTheUsersValuesButResetTheTheme) {
  kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  // Three starting states are prepared: a theme that must be overwritten, a number the user chose
  // that must survive, and a missing key that must receive its default. The key is removed
  // explicitly because an earlier launch in this process may have stored it.
  defaults.setObjectForKey("SomeOtherTheme", "ThemeKey");
  defaults.setIntegerForKey(60, "AccountRefreshIntervalKey");
  defaults.removeObjectForKey("StartSectionKey");
  KvOsxAppDelegate delegate;
  delegate.setStandardPrefValues();
  EXPECT_EQ(defaults.stringForKey("ThemeKey"), "VerdaniTheme");
  EXPECT_EQ(defaults.integerForKey("AccountRefreshIntervalKey"), 60);
  EXPECT_EQ(defaults.integerForKey("StartSectionKey"), 1);
  EXPECT_EQ(defaults.dataForKey("PositiveColorValueKey").size(), 16);
}

TEST(SingleInstance, ASecondStartHandsItsArgumentsToTheFirst) {
  QTemporaryDir dir;
  // The folder is what ties instances together: objects built on the same path compete for one
  // primary role, even within a single process.
  KvAppSingleInstance first(dir.path());
  ASSERT_EQ(first.acquireOrHandOver({}), KvAppSingleInstance::Role::Primary);
  QList<QStringList> received;
  QObject::connect(&first, &KvAppSingleInstance::argumentsReceived,
                   [&](const QStringList& a) { received << a; });
  KvAppSingleInstance second(dir.path());
  // A path, a URL and non-ASCII text travel together, so the comparison covers the order of the
  // arguments as well as their encoding.
  const QStringList arguments = {"/home/user/statement.csv", "kavaroWidgetCall:/DB/ACC",
                                 QString::fromUtf8("Ünï €")};
  QString reason;
  ASSERT_EQ(second.acquireOrHandOver(arguments, &reason), KvAppSingleInstance::Role::HandedOver)
      << reason.toStdString();
  // A return value of HandedOver does not promise that the first instance has emitted its signal
  // yet, so the arrival is waited for with a time limit.
  ASSERT_TRUE(kvtest::waitUntil([&] { return !received.isEmpty(); }));
  EXPECT_EQ(received[0], arguments);
  // Started again without arguments: an empty list arrives.
  KvAppSingleInstance third(dir.path());
  ASSERT_EQ(third.acquireOrHandOver({}), KvAppSingleInstance::Role::HandedOver);
  ASSERT_TRUE(kvtest::waitUntil([&] { return received.size() == 2; }));
  EXPECT_TRUE(received[1].isEmpty());
}

TEST(SingleInstance, WithoutARuntimeFolderTheDoorIsInTheUsersCacheFolder) {
  // The variable belongs to the whole process, so its value is kept here and put back at the end
  // for the cases that follow.
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  qunsetenv("XDG_RUNTIME_DIR");
  KvAppSingleInstance instance;
  const QString folder = QFileInfo(instance.socketPath()).path();
  EXPECT_TRUE(folder.startsWith(
      QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/"))
      << folder.toStdString();
  EXPECT_EQ(instance.acquireOrHandOver({}), KvAppSingleInstance::Role::Primary);
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
  // The mask drops the file type and special bits: a folder with st_mode 040700 leaves 0700, which
  // gives access to the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  qputenv("XDG_RUNTIME_DIR", runtime);
}

// Another user's door: a folder they made first, or a socket their process listens on. The
// documents named at the start never reach it.
TEST(SingleInstance, AnotherUsersFolderOrInstanceGetsNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "a second user is needed: run as root";
  QTemporaryDir dir;
  // A temporary folder is created for its owner only. Read and enter rights for others let the
  // second user's process get as far as the folders inside.
  ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                    QFileDevice::ExeOther));
  const QString shared = dir.filePath("shared");
  ASSERT_EQ(::mkdir(QFile::encodeName(shared).constData(), 01777), 0);
  // mkdir() applies the umask, so with 022 the requested 01777 would become 01755. chmod() ignores
  // the umask and sets the world-writable sticky mode in full.
  ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
  const QString own = dir.filePath("own");
  ASSERT_EQ(::mkdir(QFile::encodeName(own).constData(), 0700), 0);
  const QStringList documents{"/home/victim/Statements/salary-2026.csv"};
  for (const auto& [mode, folder] :
       {std::pair{"folder", shared + "/kavaro-0"}, std::pair{"socket", own}}) {
    SCOPED_TRACE(mode);
    // The door's lock is held: by the other user's process, or here by this one.
    QLockFile held(own + "/kavaro.lock");
    // With the lock taken, the instance cannot become primary and has to deal with the socket it
    // finds. The lock object lives inside the loop, so it is released at the end of the round.
    if (QLatin1String(mode) == QLatin1String("socket")) ASSERT_TRUE(held.tryLock(0));
    QProcess other;
    other.start("/usr/bin/python3", {"tests/app/other_user_instance.py", folder, mode});
    // The short read slices let the wait also notice a helper that ended early. peek() leaves the
    // line in the buffer for the readLine() that follows.
    ASSERT_TRUE(kvtest::waitUntil([&] {
      other.waitForReadyRead(50);
      return other.peek(6) == "ready\n" || other.state() == QProcess::NotRunning;
    }));
    ASSERT_EQ(other.readLine(), "ready\n") << other.readAllStandardError().toStdString();
    KvAppSingleInstance instance(folder);
    QString reason;
    EXPECT_EQ(instance.acquireOrHandOver(documents, &reason), KvAppSingleInstance::Role::Failed);
    EXPECT_FALSE(reason.isEmpty());
    ASSERT_TRUE(other.waitForFinished(15000));
    // The whole output is compared, so a single byte of the documents after the prefix would fail
    // the case.
    EXPECT_EQ(other.readAllStandardOutput(), "got:");
  }
}

namespace {

// A folder of the user's own, mode 0700, whose path is `length` characters long: too long for a
// socket address ("kavaro.socket" in it would not fit in 108 bytes).
QString longPrivateFolder(const QTemporaryDir& dir, int length) {
  // Adds parts of at most 40 characters, well below the usual limit for one file name, until the
  // length is met exactly. From a 20-character base to 200, four parts of 41 with their slash give
  // 184, and the last adds a slash and min(40, 200 - 184 - 1) = 15 characters.
  QString path = dir.path();
  while (path.size() < length)
    path += QStringLiteral("/") + QString(std::min<qsizetype>(40, length - path.size() - 1), u'r');
  EXPECT_TRUE(QDir().mkpath(path));
  // mkpath() creates folders with rights that depend on the umask, so each level is set to 0700
  // from the deepest one upwards. The loop stops before the temporary folder itself.
  for (QString at = path; at.size() > dir.path().size(); at = QFileInfo(at).path())
    ::chmod(QFile::encodeName(at).constData(), 0700);
  return path;
}

// The program's environment in the home `home`, with `runtime` as its runtime folder.
QProcessEnvironment programEnvironment(const QTemporaryDir& home, const QString& runtime) {
  // Home and the XDG folders all point below the temporary home, so a started program neither
  // reads nor changes the data of the user who runs the tests. The offscreen platform lets it
  // start without a display.
  QProcessEnvironment environment = kvtest::childTestEnvironment();
  environment.insert("HOME", home.path());
  for (const auto& [variable, sub] :
       {std::pair{"XDG_CONFIG_HOME", ".config"}, std::pair{"XDG_DATA_HOME", ".local/share"},
        std::pair{"XDG_CACHE_HOME", ".cache"}, std::pair{"XDG_STATE_HOME", ".local/state"}}) {
    QDir().mkpath(home.filePath(sub));
    environment.insert(variable, home.filePath(sub));
  }
  environment.insert("XDG_RUNTIME_DIR", runtime);
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.insert("KAVARO_KEYCHAIN", "file");
  return environment;
}

// The short folder the runtime folder `runtime` names for the socket; empty when none.
QString namedShortFolder(const QString& runtime) {
  // The file holds the socket's full path as raw file-name bytes, and the folder is what remains
  // without the last part. An absent file gives an empty string, which pollers take as "not
  // listening yet".
  QFile place(QDir(runtime).filePath("kavaro.socket-place"));
  if (!place.open(QIODevice::ReadOnly)) return QString();
  return QFileInfo(QFile::decodeName(place.readAll())).path();
}

}  // namespace

// A runtime folder with a long path (a deep home, a container's runtime folder): the socket goes
// into a short owner-only folder of the run's own, a second start finds it through the folder
// and hands its documents over, and the short folder goes with the instance.
TEST(SingleInstance, ALongRuntimeFolderPutsTheSocketInAShortPrivateFolder) {
  QTemporaryDir dir;
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  const QString folder = longPrivateFolder(dir, 200);
  // Set before either instance is constructed, since both are built without a folder argument and
  // take theirs from the environment.
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
  QString shortFolder;
  {
    // The inner scope destroys both instances before the check that the short folder has gone with
    // them.
    KvAppSingleInstance first;
    QString reason;
    ASSERT_EQ(first.acquireOrHandOver({}, &reason), KvAppSingleInstance::Role::Primary)
        << reason.toStdString();
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath("kavaro.lock")));
    const QString socket = first.socketPath();
    // A Unix socket address on Linux has 108 bytes for the path including its closing zero, so at
    // most 107 encoded bytes fit. The size is taken after encoding because one character can need
    // several bytes.
    EXPECT_LT(QFile::encodeName(socket).size(), 108) << socket.toStdString();
    shortFolder = QFileInfo(socket).path();
    struct stat info {};
    // lstat() does not follow links, so a symbolic link to some other folder would fail the
    // directory check.
    ASSERT_EQ(::lstat(QFile::encodeName(shortFolder).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    QList<QStringList> received;
    QObject::connect(&first, &KvAppSingleInstance::argumentsReceived,
                     [&](const QStringList& a) { received << a; });
    KvAppSingleInstance second;
    // Read before the second instance acquires anything, so the path must come from what the first
    // one left in the runtime folder.
    EXPECT_EQ(second.socketPath(), socket);
    const QStringList arguments{"/home/user/statement.csv"};
    ASSERT_EQ(second.acquireOrHandOver(arguments, &reason), KvAppSingleInstance::Role::HandedOver)
        << reason.toStdString();
    ASSERT_TRUE(kvtest::waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received.first(), arguments);
  }
  EXPECT_FALSE(QFileInfo::exists(shortFolder)) << shortFolder.toStdString();
  qputenv("XDG_RUNTIME_DIR", runtime);
}

// The program itself with such a runtime folder starts and shows its window instead of ending
// with "Name error"; a second start hands over to it and ends at once.
TEST(SingleInstance, TheProgramStartsWithALongRuntimeFolder) {
  const QString program = QStringLiteral(KV_KAVARO_PROGRAM);
  ASSERT_TRUE(QFileInfo::exists(program)) << program.toStdString();
  QTemporaryDir home;
  QTemporaryDir runtimeRoot;
  const QString runtime = longPrivateFolder(runtimeRoot, 180);
  const QProcessEnvironment environment = programEnvironment(home, runtime);
  QProcess first;
  first.setProcessEnvironment(environment);
  first.setProcessChannelMode(QProcess::MergedChannels);
  first.start(program, {});
  ASSERT_TRUE(first.waitForStarted(30000));
  // Listening once the folder says where.
  const QString place = QDir(runtime).filePath("kavaro.socket-place");
  // Waiting also ends when the process dies, so a failed start is reported at once with its output
  // and not after the full two minutes.
  EXPECT_TRUE(kvtest::waitUntil(
      [&] { return QFileInfo::exists(place) || first.state() == QProcess::NotRunning; },
      std::chrono::seconds(120)));
  ASSERT_EQ(first.state(), QProcess::Running) << first.readAll().toStdString();
  QProcess second;
  second.setProcessEnvironment(environment);
  second.setProcessChannelMode(QProcess::MergedChannels);
  second.start(program, {});
  ASSERT_TRUE(second.waitForFinished(60000));
  EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
  EXPECT_EQ(first.state(), QProcess::Running);
  // The place has to be read while the first program still runs; after its quit the short folder's
  // name is needed to check that it is gone.
  QFile placeFile(place);
  ASSERT_TRUE(placeFile.open(QIODevice::ReadOnly));
  const QString shortFolder = QFileInfo(QFile::decodeName(placeFile.readAll())).path();
  EXPECT_TRUE(QFileInfo(shortFolder).isDir()) << shortFolder.toStdString();
  // A quit the system asks for takes the short folder away.
  first.terminate();
  // The kill is a fallback so that no child outlives the test. A killed program cannot tidy up, so
  // the check below would then be likely to fail as well.
  if (!first.waitForFinished(60000)) {
    first.kill();
    first.waitForFinished(30000);
  }
  EXPECT_FALSE(QFileInfo::exists(shortFolder)) << shortFolder.toStdString();
}

// A run killed outright cannot take its short folder away: the next start does, and takes only
// that one (a folder of the same form no run of this runtime folder named stays).
TEST(SingleInstance, AStartRemovesTheShortFolderAKilledRunLeft) {
  const QString program = QStringLiteral(KV_KAVARO_PROGRAM);
  ASSERT_TRUE(QFileInfo::exists(program)) << program.toStdString();
  QTemporaryDir home;
  QTemporaryDir runtimeRoot;
  const QString runtime = longPrivateFolder(runtimeRoot, 180);
  const QProcessEnvironment environment = programEnvironment(home, runtime);
  // mkdtemp() overwrites the six X characters in place, so it needs a writable buffer, and the
  // final name is read back from that buffer.
  QByteArray unnamed = QFile::encodeName(QDir(QDir::tempPath()).filePath("kavaro-XXXXXX"));
  ASSERT_TRUE(::mkdtemp(unnamed.data()));
  const QString other = QFile::decodeName(unnamed);
  // Starts the program and returns the short folder it names. `before` is the name left by an
  // earlier run: the old place file is still there, so a non-empty name alone does not show that
  // the new run is listening, only a different one does.
  const auto startedRun = [&](QProcess& run, const QString& before) {
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(program, {});
    EXPECT_TRUE(run.waitForStarted(30000));
    EXPECT_TRUE(kvtest::waitUntil(
        [&] {
          const QString named = namedShortFolder(runtime);
          return (!named.isEmpty() && named != before) || run.state() == QProcess::NotRunning;
        },
        std::chrono::seconds(120)));
    EXPECT_EQ(run.state(), QProcess::Running) << run.readAll().toStdString();
    return namedShortFolder(runtime);
  };
  QProcess killed;
  const QString left = startedRun(killed, QString());
  ASSERT_TRUE(QFileInfo(left).isDir()) << left.toStdString();
  killed.kill();
  ASSERT_TRUE(killed.waitForFinished(30000));
  // Shows that the kill really left the folder behind; otherwise its absence after the next start
  // would prove nothing.
  ASSERT_TRUE(QFileInfo(left).isDir());
  QProcess next;
  const QString own = startedRun(next, left);
  EXPECT_NE(own, left);
  EXPECT_FALSE(QFileInfo::exists(left)) << left.toStdString();
  EXPECT_TRUE(QFileInfo(own).isDir()) << own.toStdString();
  EXPECT_TRUE(QFileInfo(other).isDir()) << other.toStdString();
  next.terminate();
  if (!next.waitForFinished(60000)) {
    next.kill();
    next.waitForFinished(30000);
  }
  // This folder was made outside the temporary directories, so nothing else would remove it.
  QDir(other).removeRecursively();
}

TEST(SingleInstance, HandedArgumentsReachTheDelegate) {
  // The second start's document goes to the running application as a document opened from outside.
  KvOsxAppDelegate delegate;
  // A relative path is resolved against the current working directory. The delegate has not been
  // launched, so the document stays in filePathToOpen() and can be read there.
  delegate.handleArguments({"relative.csv"}, true);
  EXPECT_EQ(delegate.filePathToOpen(), QFileInfo("relative.csv").absoluteFilePath());
}

TEST(Alert, SubErrorsAppearAsRowsOfTheAlert) {
  auto error = KvError::errorWithTitleDescription("Title", "What happened");
  auto sub = KvError::errorWithTitleDescription("Cause", "deeper");
  sub->addSubError(KvError::errorWithTitleDescription("Root", ""));
  error->addSubError(sub);
  KvAlert alert(error);
  alert.myLayout();
  // Nested errors count too: "Title", its sub-error "Cause" and that one's sub-error "Root" make
  // three rows, even though "Root" has an empty description.
  EXPECT_EQ(alert.singleErrorViews().size(), 3);
}

TEST(DelegateDialogs, WlanAlertsStandFreeAndCloseByTheirIdentifier) {
  KvOsxAppDelegate delegate;
  // Without an error there is nothing to show, and the empty identifier tells the caller that no
  // alert was opened.
  EXPECT_TRUE(delegate.presentWLANSyncAlertWithErrorContextInfo(nullptr, {}).isEmpty());
  // Counted against what earlier cases of this program left open (a finished bank job's window).
  const auto visibleAlerts = [] {
    QList<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->objectName() == QLatin1String("KvAlertWindow")) shown.append(w);
    return shown;
  };
  const QList<QWidget*> before = visibleAlerts();
  const QString id = delegate.presentWLANSyncAlertWithErrorContextInfo(
      KvError::errorWithTitleDescription("WLAN sync", "The peer went away."), {});
  EXPECT_EQ(id.size(), 36);
  QList<QWidget*> added;
  // Comparing with the earlier list, and not just counting, yields the very window that was added,
  // so the checks below look at that one.
  for (QWidget* w : visibleAlerts())
    if (!before.contains(w)) added.append(w);
  ASSERT_EQ(added.size(), 1);
  EXPECT_EQ(added.first()->windowModality(), Qt::NonModal) << "the windows stay usable";
  // An unknown identifier must leave open alerts alone.
  delegate.closeWLANSyncAlertWithAlertIdentifier("no such alert");
  EXPECT_TRUE(added.first()->isVisible());
  delegate.closeWLANSyncAlertWithAlertIdentifier(id);
  EXPECT_EQ(visibleAlerts().size(), before.size());
  QCoreApplication::processEvents();
}

TEST(DelegateDialogs, EntryComparisonAnswersFromItsWindow) {
  KvOsxAppDelegate delegate;
  // An empty entry must give 0 without opening a window. The timer that closes windows does not
  // exist yet, so a modal window here would block the test.
  EXPECT_EQ(delegate.askUserIfEntriesAreEqualEntryB(QString(), "<p>B</p>"), 0);
  // The window runs modally: a polling timer closes it from inside, as the window manager would.
  QTimer poll;
  poll.setInterval(5);
  bool shown = false;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      shown = true;
      // Stopped before closing, so a later timeout cannot close another modal window. Closing
      // without a choice must give the same 0 as an empty entry, and `shown` tells the two apart.
      poll.stop();
      modal->close();
    }
  });
  poll.start();
  EXPECT_EQ(delegate.askUserIfEntriesAreEqualEntryB("<p>A</p>", "<p>B</p>"), 0);
  EXPECT_TRUE(shown);
  QCoreApplication::processEvents();
}

TEST(DelegateDialogs, TheAboutCommandOpensOneAboutWindow) {
  KvOsxAppDelegate delegate;
  ASSERT_TRUE(delegate.respondsToCommand("showAbout:"));
  delegate.performCommand("showAbout:", nullptr);
  const auto about = KvOsxAboutWindowCtrl::sharedController();
  ASSERT_TRUE(about);
  EXPECT_TRUE(about->window()->isVisible());
  // Repeating the command while the window is open must keep the same controller; after the close
  // the shared controller is empty, so a later command starts with a new one.
  delegate.performCommand("showAbout:", nullptr);
  EXPECT_EQ(KvOsxAboutWindowCtrl::sharedController(), about);
  about->window()->close();
  EXPECT_FALSE(KvOsxAboutWindowCtrl::sharedController());
  QCoreApplication::processEvents();
}

}  // namespace
