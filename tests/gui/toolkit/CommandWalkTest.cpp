// The command walk: focus widget, ancestors, window, window delegate, application delegate;
// validation before menus show and before shortcuts perform.
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <gtest/gtest.h>

#include "CommandChain.h"
#include "CommandResponder.h"
#include "KvOsxDBWindow.h"
#include "KvOsxDatabaseWindowDelegateProtocol.h"
#include "KvView.h"

namespace {

// Responds to the commands it was given, enabled while `enabled` is set, and counts what it did.
struct WalkHandler : kvp::CommandResponder {
  // Names this object answers to. Tests fill the list after construction; while it is empty the
  // walk passes the object by.
  QStringList commands;
  bool enabled = true;
  QStringList performed;
  // Does not look at `enabled`, so a disabled handler is still found as the target. That keeps the
  // question of who gets a command apart from the question of whether it may run now.
  bool respondsToCommand(const QString& command) const override {
    return commands.contains(command);
  }
  // One flag answers for all commands, whichever name is asked about.
  bool validateCommand(const QString&) const override { return enabled; }
  // Records the name and ignores the sender, so tests may pass nullptr as the sender.
  void performCommand(const QString& command, QObject*) override { performed << command; }
};

// Joins a widget and a responder in one object: it can be an ancestor of the focus widget and also
// be asked for commands.
struct HandlingView : KvView, WalkHandler {
  using KvView::KvView;
};

// The same pairing on a plain Qt line edit, used where the first responder itself has to answer.
struct HandlingField : QLineEdit, WalkHandler {
  using QLineEdit::QLineEdit;
};

// A database window whose controller answers everything; only the performed calls matter here.
struct WalkController : KvOsxDatabaseWindowDelegateProtocol, WalkHandler {
  // Filled by the protocol methods, while the inherited `performed` is filled by performCommand.
  // The two lists tell by which route a command reached the controller.
  QStringList calls;
  bool isSearchAvailable() override { return true; }
  void search(QObject*) override { calls << QStringLiteral("search"); }
  bool isSaveAvailable() override { return true; }
  void save(QObject*) override {}
  bool isPrintAvailable() override { return true; }
  void kavaroPrint(QObject*) override {}
  void openOverviewGui(QObject*) override {}
  void openAccountGui(QObject*) override {}
  void openContactsGui(QObject*) override {}
  void openDatabaseSettingsGui(QObject*) override {}
  bool isDuplicateAvailable() override { return true; }
  void kavaroDuplicate(QObject*) override {}
  void openCategoriesGui(QObject*) override {}
  void openAnalysesGui(QObject*) override {}
  bool isInDBSetupMode() override { return false; }
  bool isCSVImportAvailable() override { return true; }
  void importCSVFile(QObject*) override {}
  bool isOFXImportAvailable() override { return true; }
  void importOFXFile(QObject*) override {}
  bool isQIFImportAvailable() override { return true; }
  // An entry here would break the later comparison of `calls` with just "search". So that
  // comparison also shows that importQIFFile: came in through performCommand and not through this
  // method.
  void importQIFFile(QObject*) override { calls << QStringLiteral("qif"); }
  bool isMT940ImportAvailable() override { return true; }
  void importMT940File(QObject*) override {}
  bool isCategoryFileImportAvailable() override { return true; }
  void importCategoryFile(QObject*) override {}
  bool isCSVExportAvailable() override { return true; }
  void exportCSVFile(QObject*) override {}
};

// Installs an application delegate for one test.
class CommandWalk : public ::testing::Test {
 protected:
  // The chain keeps the delegate in static state, so it must be set for each test anew.
  void SetUp() override { kvp::CommandChain::setApplicationDelegate(&application); }
  // The handler is a member of the fixture and dies with it; without this reset the chain would
  // keep a pointer to a destroyed object into the next test.
  void TearDown() override { kvp::CommandChain::setApplicationDelegate(nullptr); }
  // Focus needs an active window: QApplication::focusWidget() reports a widget only while its
  // window is active. Call this before setFocus(). The wait gives up after 2000 ms and fails the
  // test.
  void activate(QWidget& window) {
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 2000));
  }
  // As a member it outlives the windows and views that are local to a test body.
  WalkHandler application;
};

// Builds the chain field, pane, window, controller, application and gives neighbouring links
// overlapping commands, so that each expected target also shows who was passed by or not reached.
TEST_F(CommandWalk, FirstRespondingObjectAlongTheWalkIsTheTarget) {
  KvOsxDBWindow window;
  WalkController controller;
  window.setMenuActionDelegate(&controller);
  // The controller takes two roles. As menu action delegate it receives the window's own actions,
  // such as search(); as command delegate it is asked as a link of the walk behind the window.
  window.setWindowCommandDelegate(&controller);
  window.resize(300, 200);
  auto* pane = new HandlingView(QRectF(0, 0, 300, 200), &window);
  pane->show();
  // Parented to the pane and not to the window, so that the walk meets the pane as an ancestor of
  // the field.
  auto* field = new HandlingField(pane);
  field->show();
  activate(window);
  field->setFocus();
  // The walk starts at the focus widget, so all targets below depend on this.
  ASSERT_EQ(QApplication::focusWidget(), field);
  // copy: is known to both field and pane, delete: to both pane and application, and find: to the
  // controller although the window answers it itself. In each pair the nearer object has to win.
  field->commands = {QStringLiteral("copy:")};
  pane->commands = {QStringLiteral("copy:"), QStringLiteral("delete:")};
  controller.commands = {QStringLiteral("importQIFFile:"), QStringLiteral("find:")};
  application.commands = {QStringLiteral("showAbout:"), QStringLiteral("delete:")};
  struct Case {
    const char* command;
    kvp::CommandResponder* target;
  };
  // Traced for delete: the field does not list it, the pane does, so the walk ends there and the
  // application delegate, which lists it too, is not reached.
  const Case cases[] = {
      {"copy:", field},                 // the first responder itself
      {"delete:", pane},                // an ancestor, before the application delegate
      {"find:", &window},               // the window, before its delegate
      {"importQIFFile:", &controller},  // the window's delegate
      {"showAbout:", &application},     // the application delegate
      {"nobodysCommand:", nullptr},
  };
  // Compares addresses of the CommandResponder base, so it checks which object was found and not
  // merely that one was found.
  for (const Case& c : cases) {
    EXPECT_EQ(kvp::CommandChain::targetForCommand(QLatin1String(c.command)), c.target) << c.command;
  }
  // True means that a target was found and let the command run; the controller's own list then
  // proves where it ran.
  EXPECT_TRUE(kvp::CommandChain::sendCommand(QStringLiteral("importQIFFile:"), nullptr));
  EXPECT_EQ(controller.performed, QStringList{QStringLiteral("importQIFFile:")});
  EXPECT_TRUE(kvp::CommandChain::sendCommand(QStringLiteral("find:"), nullptr));
  // The controller lists find: as well, but the window comes first and turns the command into a
  // call of search().
  EXPECT_EQ(controller.calls, QStringList{QStringLiteral("search")});  // through the window
  EXPECT_FALSE(kvp::CommandChain::sendCommand(QStringLiteral("nobodysCommand:"), nullptr));
  // The target alone decides: a disabled target does not hand the command further up.
  field->enabled = false;
  // The pane also lists copy: and is still enabled. Had the walk gone on past the disabled field,
  // the answer here would be true.
  EXPECT_FALSE(kvp::CommandChain::validateCommand(QStringLiteral("copy:")));
  EXPECT_FALSE(kvp::CommandChain::sendCommand(QStringLiteral("copy:"), nullptr));
  // Both lists stay empty: the refused command ran neither on its target nor on the next object
  // that knows it.
  EXPECT_TRUE(field->performed.isEmpty());
  EXPECT_TRUE(pane->performed.isEmpty());
  // Without an application delegate its commands have no target.
  kvp::CommandChain::setApplicationDelegate(nullptr);
  // The same command had the application as its target above; focus and window are unchanged, so
  // the missing delegate alone makes the difference.
  EXPECT_EQ(kvp::CommandChain::targetForCommand(QStringLiteral("showAbout:")), nullptr);
}

// One print action is used by key and by menu while the pane's `enabled` flag changes in between,
// which separates the check at the key press from the state the menu leaves on the action.
TEST_F(CommandWalk, ShortcutsAreValidatedWhenPressedAndMenusBeforeShowing) {
  KvView window(QRectF(0, 0, 200, 100));
  auto* pane = new HandlingView(QRectF(0, 0, 200, 100));
  window.addSubview(pane);
  pane->setFocusPolicy(Qt::StrongFocus);
  pane->commands = {QStringLiteral("kavaroPrint:")};
  QAction* print = kvp::CommandChain::actionForCommand(QStringLiteral("kavaroPrint:"),
                                                       QKeySequence(Qt::CTRL | Qt::Key_P), &window);
  EXPECT_EQ(kvp::CommandChain::commandOfAction(print), QStringLiteral("kavaroPrint:"));
  application.commands = {QStringLiteral("showAbout:")};
  // An empty key sequence: this action can be reached through the menu or by trigger(), not by a
  // key.
  QAction* about =
      kvp::CommandChain::actionForCommand(QStringLiteral("showAbout:"), QKeySequence(), &window);
  QMenu menu;
  menu.addAction(print);
  menu.addAction(about);
  // Carries no command and is disabled beforehand, so a validation that touched it by mistake and
  // enabled it would be noticed.
  QAction* plain = menu.addAction(QStringLiteral("not a command"));
  plain->setEnabled(false);
  // Has to be in place before the popup further down, which relies on it for validating on show
  // and for resetting on hide.
  kvp::CommandChain::validateMenuBeforeShowing(&menu);
  activate(window);
  pane->setFocus();

  QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(pane->performed.size(), 1);
  // The action itself is not touched here; the count staying at 1 shows that the pane is asked
  // again at the second press.
  pane->enabled = false;
  QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier);  // judged at the press: refused
  EXPECT_EQ(pane->performed.size(), 1);

  // Validates at once, without showing the menu: print follows the disabled pane, about follows
  // the enabled application delegate.
  kvp::CommandChain::validateMenu(&menu);
  EXPECT_FALSE(print->isEnabled());
  EXPECT_TRUE(about->isEnabled());   // reached the application delegate
  EXPECT_FALSE(plain->isEnabled());  // other actions are left alone
  // After the menu hid, a key equivalent is judged afresh, not by the menu's stale answer.
  menu.popup(QPoint(0, 0));
  EXPECT_FALSE(print->isEnabled());
  menu.hide();
  // Enabled again although the pane still refuses. Qt does not fire the shortcut of a disabled
  // action, so an action left disabled would swallow the key press below before the pane could be
  // asked.
  EXPECT_TRUE(print->isEnabled());
  pane->enabled = true;
  // The popup came in between, so window and focus are put back before the next key press.
  activate(window);
  pane->setFocus();
  QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(pane->performed.size(), 2);
  // The pane has the focus but does not list showAbout:, so the command goes on to the application
  // delegate.
  about->trigger();
  EXPECT_EQ(application.performed, QStringList{QStringLiteral("showAbout:")});
}

TEST_F(CommandWalk, DatabaseWindowShortcutsReachAFocusedResponderFirst) {
  KvOsxDBWindow window;
  WalkController controller;
  window.setMenuActionDelegate(&controller);
  window.resize(300, 200);
  auto* field = new HandlingField(&window);
  field->commands = {QStringLiteral("find:")};
  field->show();
  // The returned action is not needed; creating it is what gives the window its key for find:, as
  // no key sequence is passed here.
  window.actionForCommand(QStringLiteral("find:"));
  activate(window);
  // Activating the window may have focused the field, which answers find: itself. The first press
  // must meet no focus widget.
  field->clearFocus();
  ASSERT_EQ(QApplication::focusWidget(), nullptr);
  QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(controller.calls,
            QStringList{QStringLiteral("search")});  // nothing focused: the window
  field->setFocus();
  QTest::keyClick(field, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(field->performed, QStringList{QStringLiteral("find:")});
  // Still the one search from before: the focused field took the second press and the window's
  // delegate was not called again.
  EXPECT_EQ(controller.calls.size(), 1);
}

}  // namespace
