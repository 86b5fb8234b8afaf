// What a user types in the database list right after a click goes where the click was headed,
// also on a fresh start: the name typed after a click on the add tile names the new database, the
// password typed after a double click on a database opens it. The keys come at once, queued for
// the list window as the window system sends them before the window manager has activated the
// dialog (which blocks the list window by then), and the dialog's field is ready later still (the
// delay hook, as on a slow machine).

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QWindow>
#include <qpa/qwindowsysteminterface.h>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "AppTestDatabase.h"
#include "AppWindowTestSupport.h"
#include "KvAlert.h"
#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvDatabaseGuiCtrl.h"
#include "KvDatabaseView.h"
#include "KvDatabasesView.h"
#include "KvNameTypeAhead.h"
#include "KvOsxQuickSelectionMenuContentWindow.h"
#include "KvOsxAppDelegate.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

namespace {

const QString kPassword = QStringLiteral("Schluessel 2026");

// The keys pressed and let go one after the other, queued for `window` as the window system sends
// them to the window that has the keyboard; they arrive when the event loop runs next.
void typeAtOnce(QWindow& window, const QString& text, bool thenReturn = true) {
  const auto click = [&window](int key, const QString& typed) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
      QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
          &window, type, key, Qt::NoModifier, typed);
  };
  for (const QChar letter : text) {
    const int key = letter.isLetter() ? QTest::asciiToKey(letter.toUpper().toLatin1())
                                      : QTest::asciiToKey(letter.toLatin1());
    click(key, QString(letter));
  }
  if (thenReturn) click(Qt::Key_Return, QStringLiteral("\r"));
}

class AppDatabaseListKeysTest : public testing::Test {
 protected:
  void SetUp() override {
    kvtest::forgetEarlierRuns();
    start();
  }
  void start() {
    delegate = kvtest::launchApplication();
    ctrl = dynamic_cast<KvDatabaseGuiCtrl*>(delegate->databaseGuiCtrl().get());
    ASSERT_TRUE(ctrl);
    window = ctrl->window();
    grid = ctrl->databasesView();
    databases = delegate->mainAppManager()->theDatabaseManager();
    ASSERT_TRUE(window && grid && databases);
    ASSERT_TRUE(kvtest::activateAndWait(window));
  }
  void TearDown() override {
    KvNameTypeAhead::setEditDelayForTesting(std::chrono::milliseconds(0));
    for (QWidget* alert : kvtest::visibleAlertWindows()) alert->close();
    kvtest::quitApplication(delegate);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
  // A click through the list's window where the user sees `tile`.
  void clickThroughWindow(KvDatabaseView* tile) {
    ASSERT_TRUE(tile);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      tile->mapTo(window, QPoint(80, 50)));
  }

  std::unique_ptr<KvOsxAppDelegate> delegate;
  KvDatabaseGuiCtrl* ctrl = nullptr;
  QWidget* window = nullptr;
  KvDatabasesView* grid = nullptr;
  KvCDatabaseManager* databases = nullptr;
};

}  // namespace

// A click on the add tile and the name typed at once with Return: the database has that name,
// with the name field ready at once and late (each time on a fresh start, the list's window the
// only one).
TEST_F(AppDatabaseListKeysTest, TheNameTypedRightAfterNewDatabaseNamesIt) {
  const struct {
    int delayMs;
    const char* name;
  } cases[] = {{0, "Haushalt"}, {300, "Urlaub"}};
  QStringList expected;
  const auto restart = [this] {
    kvtest::quitApplication(delegate);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    start();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.delayMs) + " ms until the field takes the keys");
    if (!expected.isEmpty()) ASSERT_NO_FATAL_FAILURE(restart());
    KvNameTypeAhead::setEditDelayForTesting(std::chrono::milliseconds(c.delayMs));
    KvDatabaseView* add = grid->localDatabaseViewsArray().constLast();
    ASSERT_TRUE(add && add->isAddNewDatabaseCell());
    ASSERT_NO_FATAL_FAILURE(clickThroughWindow(add));
    typeAtOnce(*window->windowHandle(), QString::fromLatin1(c.name));
    expected << QString::fromLatin1(c.name);
    EXPECT_TRUE(kvtest::waitUntil([&] {
      return databases->availableDatabases().size() == expected.size();
    })) << "no database made; alerts shown: "
        << kvtest::visibleAlertWindows().size() << " field '"
        << (grid->alert() && !grid->alert()->textFields().isEmpty()
                ? grid->alert()->textFields()[0]->text().toStdString()
                : std::string("-"))
        << "' holding " << KvNameTypeAhead::isHolding() << " focus " << kvtest::focusName();
    EXPECT_FALSE(KvNameTypeAhead::isHolding());
  }
  ASSERT_NO_FATAL_FAILURE(restart());
  QStringList names = tileNames();
  names.sort();
  expected.sort();
  EXPECT_EQ(names, expected) << names.join(u',').toStdString();
}

// On a fresh start, a double click on a protected database and its password typed at once: the
// database opens with it at the first try, with the password field ready at once and late. A
// password whose first half came at once and whose rest the user types later is not tried before
// it is whole.
TEST_F(AppDatabaseListKeysTest, ThePasswordTypedRightAfterADoubleClickOpensTheDatabase) {
  const QUrl url = kvtest::createProtectedDatabase(databases, QStringLiteral("Tresor"), kPassword);
  ASSERT_FALSE(url.isEmpty());
  const struct {
    int delayMs;
    int typedAtOnce;
  } cases[] = {{0, int(kPassword.size())}, {300, int(kPassword.size()) / 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.delayMs) + " ms until the field takes the keys, " +
                 std::to_string(c.typedAtOnce) + " letters at once");
    kvtest::quitApplication(delegate);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NO_FATAL_FAILURE(start());
    KvNameTypeAhead::setEditDelayForTesting(std::chrono::milliseconds(c.delayMs));
    const auto wrongTries = [] {
      return kvp::UserDefaults::standardUserDefaults()
          .arrayForKey(KvCDatabaseManager::kWrongPasswordsKey)
          .size();
    };
    // The rest of a half-typed password comes once the window has taken the first half; a
    // window left waiting (the keys lost) is closed after a while, as the user would give up:
    // the test does not hang in its event loop.
    QElapsedTimer since;
    since.start();
    bool restTyped = false;
    kvtest::PasswordWindowAnswer answer;
    answer.until([&](QWidget& passwordWindow) {
      if (!restTyped && !KvNameTypeAhead::isHolding() && QApplication::focusWidget() &&
          passwordWindow.isAncestorOf(QApplication::focusWidget())) {
        restTyped = true;
        if (c.typedAtOnce < kPassword.size()) {
          EXPECT_EQ(wrongTries(), 0) << "a half-typed password was tried";
          QTest::keyClicks(QApplication::focusWidget(), kPassword.mid(c.typedAtOnce));
          QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
      }
      if (since.elapsed() < 8000) return false;
      passwordWindow.close();
      return true;
    });
    ASSERT_NO_FATAL_FAILURE(clickThroughWindow(tileFor(url)));
    // The keys come with the first turn of the event loop after the double click (the click
    // returns only when the password window has gone).
    QTimer::singleShot(0, window, [&] {
      typeAtOnce(*window->windowHandle(), kPassword.left(c.typedAtOnce),
                 c.typedAtOnce == kPassword.size());
    });
    ASSERT_NO_FATAL_FAILURE(clickThroughWindow(tileFor(url)));
    EXPECT_TRUE(kvtest::waitUntil([&] { return databases->isDatabaseOpenAtURL(url); }))
        << "not opened; alerts shown: " << kvtest::visibleAlertWindows().size();
    EXPECT_EQ(databases->secondsBeforeNextPasswordTry(url), 0);
    EXPECT_EQ(wrongTries(), 0) << "a wrong try was counted";
    EXPECT_FALSE(KvNameTypeAhead::isHolding());
    // The tile's menu that the double click closed fades out before the program quits.
    EXPECT_TRUE(kvtest::waitUntil([] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (dynamic_cast<KvOsxQuickSelectionMenuContentWindow*>(top) && top->isVisible())
          return false;
      return true;
    }));
  }
}
