// Database window commands and closing, fields and their paste routes, containers.
#include <QtCore/QMimeData>
#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QDropEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <gtest/gtest.h>

#include "KvDividerView.h"
#include "KvDetailPaneContainerView.h"
#include "KvOsxDBWindow.h"
#include "KvOsxDatabaseWindowDelegateProtocol.h"
#include "KvOsxFieldEditor.h"
#include "KvOsxFieldEditorDelegate.h"
#include "KvOsxSecureTextField.h"
#include "KvScrollView.h"
#include "NotificationCenter.h"

namespace {

// Checks how a database window and the text fields hand commands, closing, pastes and focus
// changes on to delegates, callbacks and observers. A recording controller answers the window's
// availability questions and logs some of the commands it receives, so a test can tell a performed
// command from a blocked one. The paste tests use a delegate that counts pastes and can reject a
// key. Shortcut and focus checks need an active window and wait for it first. Clipboard and
// notification centre are shared by the whole process, so tests set the clipboard text they rely
// on.
struct FieldsWindowController : KvOsxDatabaseWindowDelegateProtocol {
  // One shared answer for the availability questions; only the OFX import ignores it and stays
  // unavailable.
  bool available = true;
  bool setup = false;
  // Names in the order of the calls. Methods with an empty body leave no trace here, so only the
  // logged commands can be checked.
  QStringList performed;
  bool isSearchAvailable() override { return available; }
  void search(QObject*) override { performed << QStringLiteral("search"); }
  bool isSaveAvailable() override { return available; }
  void save(QObject*) override { performed << QStringLiteral("save"); }
  bool isPrintAvailable() override { return available; }
  void kavaroPrint(QObject*) override { performed << QStringLiteral("print"); }
  void openOverviewGui(QObject*) override { performed << QStringLiteral("overview"); }
  void openAccountGui(QObject*) override { performed << QStringLiteral("account"); }
  void openContactsGui(QObject*) override {}
  void openDatabaseSettingsGui(QObject*) override {}
  bool isDuplicateAvailable() override { return available; }
  void kavaroDuplicate(QObject*) override { performed << QStringLiteral("duplicate"); }
  void openCategoriesGui(QObject*) override {}
  void openAnalysesGui(QObject*) override {}
  bool isInDBSetupMode() override { return setup; }
  bool isCSVImportAvailable() override { return available; }
  void importCSVFile(QObject*) override {}
  bool isOFXImportAvailable() override { return false; }
  void importOFXFile(QObject*) override {}
  bool isQIFImportAvailable() override { return available; }
  void importQIFFile(QObject*) override {}
  bool isMT940ImportAvailable() override { return available; }
  void importMT940File(QObject*) override {}
  bool isCategoryFileImportAvailable() override { return available; }
  void importCategoryFile(QObject*) override {}
  bool isCSVExportAvailable() override { return available; }
  void exportCSVFile(QObject*) override {}
};

TEST(KvOsxDBWindows, MenuValidationGuardsShortcutsAndSections) {
  KvOsxDBWindow window;
  FieldsWindowController controller;
  EXPECT_FALSE(window.validateMenuItem(QStringLiteral("find:")));  // no delegate: disabled
  // A command the window does not own is not blocked by it, even while no delegate is set.
  EXPECT_TRUE(window.validateMenuItem(QStringLiteral("copy:")));   // not the window's
  window.setMenuActionDelegate(&controller);
  // The returned actions are dropped; the calls are made for their effect on the window before any
  // shortcut is pressed.
  for (const QString& command : KvOsxDBWindow::windowCommands()) window.actionForCommand(command);
  window.resize(300, 200);
  window.show();
  QApplication::setActiveWindow(&window);
  // Window shortcuts fire only in the active window, and activation is asynchronous, so the test
  // waits up to two seconds and stops if it fails.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 2000));
  QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
  QTest::keyClick(&window, Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(controller.performed,
            (QStringList{QStringLiteral("search"), QStringLiteral("overview")}));
  controller.available = false;
  // Setup mode blocks the section command behind Ctrl+1, while the flag above blocks the search
  // behind Ctrl+F; the log therefore stays at two entries.
  controller.setup = true;
  QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);  // validated before performing
  QTest::keyClick(&window, Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(controller.performed.size(), 2);
  // Brings the enabled state of the actions up to date with the controller's current answers.
  window.validateActions();
  EXPECT_FALSE(window.actionForCommand(QStringLiteral("saveDocument:"))->isEnabled());
  EXPECT_FALSE(window.validateMenuItem(QStringLiteral("importOFXFile:")));
  controller.setup = false;
  // The availability flag is still false here, so section commands depend on setup mode and the
  // key window, not on that flag.
  EXPECT_TRUE(window.validateMenuItem(QStringLiteral("openAccountGui:")));
  QWidget other;
  other.show();
  QApplication::setActiveWindow(&other);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 2000));
  // Section commands need the key window, even when the delegate allows them.
  EXPECT_FALSE(window.validateMenuItem(QStringLiteral("openAccountGui:")));
  controller.available = true;
  // Unlike the section commands, an import is allowed while another window is active.
  EXPECT_TRUE(window.validateMenuItem(QStringLiteral("importQIFFile:")));
}

TEST(KvOsxDBWindows, ClosingOnlyAsksTheControllerUntilCloseWithoutQuit) {
  KvOsxDBWindow window;
  window.show();
  EXPECT_FALSE(window.close());  // no close action: stays open, nothing happens
  EXPECT_TRUE(window.isVisible());
  int asked = 0;
  QObject target;
  // From here on a close request only runs the callback. Both close() and performClose() go
  // through it, which makes the count 2, and the window stays visible.
  window.setCloseButtonActionForTarget([&asked] { ++asked; }, &target);
  window.close();
  window.performClose();
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(window.isVisible());
  // A null target drops the callback along with it, so the next close() leaves the count at 2.
  window.setCloseButtonActionForTarget([&asked] { ++asked; }, nullptr);  // clears both
  window.close();
  EXPECT_EQ(asked, 2);
  // The one call in this test that really closes the window, without asking the callback.
  window.closeWithoutQuit();
  EXPECT_FALSE(window.isVisible());
}

struct PasteTaker : KvOsxFieldEditorDelegate {
  int pastes = 0;
  bool vetoX = false;
  // True lets the editor handle the key, false swallows it; X is rejected only while the veto is
  // on.
  bool keyPressed(const QKeyEvent& event) override { return !(vetoX && event.key() == Qt::Key_X); }
  bool paste(QObject*) override {
    ++pastes;
    // True tells the editor that the paste has been dealt with, so it inserts nothing itself.
    return true;
  }
};

TEST(KvOsxFieldEditors, EveryPasteRouteReachesTheField) {
  QApplication::clipboard()->setText(QStringLiteral("clip"));
  KvOsxFieldEditor editor;
  PasteTaker field;
  editor.setDelegate(&field);
  editor.show();
  QTest::keyClick(&editor, Qt::Key_V, Qt::ControlModifier);
  // The second keyboard route for pasting. The count runs on through the test: 2 after the keys, 3
  // after the menu, 4 after the middle click, 5 after the drop.
  QTest::keyClick(&editor, Qt::Key_Insert, Qt::ShiftModifier);
  const std::unique_ptr<QMenu> menu = editor.createContextMenu();
  QAction* pasteEntry = menu->findChild<QAction*>(QStringLiteral("edit-paste"));
  ASSERT_NE(pasteEntry, nullptr);
  // QAction::trigger() does nothing on a disabled action, so the entry is enabled whatever state
  // the menu gave it.
  pasteEntry->setEnabled(true);
  pasteEntry->trigger();
  EXPECT_EQ(field.pastes, 3);
  QTest::mouseClick(&editor, Qt::MiddleButton);
  EXPECT_EQ(field.pastes, 4);
  QMimeData data;
  data.setText(QStringLiteral("dropped"));
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&editor, &enter);  // Qt delivers a drop only to the drag's target
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&editor, &drop);
  EXPECT_EQ(field.pastes, 5);
  EXPECT_EQ(editor.text(), QString());  // the field took every paste over
  field.vetoX = true;
  // Each key is offered to the delegate by itself: a and b pass, x is dropped, and the text
  // becomes "ab".
  QTest::keyClicks(&editor, QStringLiteral("axb"));
  EXPECT_EQ(editor.text(), QStringLiteral("ab"));
  // Without a delegate the editor pastes by itself, appending "clip" to "ab". This also detaches
  // the delegate, which is declared later and so destroyed before the editor.
  editor.setDelegate(nullptr);
  QTest::keyClick(&editor, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(editor.text(), QStringLiteral("abclip"));
}

TEST(KvOsxSecureTextFields, EchoesBulletsKeepsTheSecretAndAnnouncesFocus) {
  QWidget window;
  auto* field = new KvOsxSecureTextField(&window);
  int announced = 0;
  // The callback refers to a local counter while the centre outlives the test, so the token is
  // kept to remove the observer at the end.
  const auto token = kvp::NotificationCenter::defaultCenter().addObserver(
      KvOsxSecureTextField::becomeFirstResponderNotification(), field,
      [&announced](const kvp::Notification&) { ++announced; });
  field->setText(QString());
  EXPECT_EQ(field->text(), QStringLiteral(""));
  EXPECT_EQ(field->echoMode(), QLineEdit::Password);
  window.show();
  QApplication::setActiveWindow(&window);
  // Focus reaches a widget only in an active window; without this wait the announcement might not
  // have come by the time it is counted.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 2000));
  field->setFocus();
  EXPECT_EQ(announced, 1);
  QTest::keyClicks(field, QStringLiteral("1234"));
  // A marker text: if copying the selected secret worked, it would be replaced.
  QApplication::clipboard()->setText(QStringLiteral("before"));
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
  field->clearFocus();
  // Qt refuses the focus to a disabled widget. The focus was cleared first, so a wrongly accepted
  // setFocus() would raise the count to 2.
  field->setEnabled(false);
  field->setFocus();  // refused: no announcement
  EXPECT_EQ(announced, 1);
  kvp::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST(KvContainers, InspectorContainerAndDivider) {
  KvDetailPaneContainerView inspector(QRectF(0, 0, 200, 100));
  ASSERT_NE(inspector.scrollView(), nullptr);
  auto* row = new KvView(QRectF(0, 0, 200, 30));
  inspector.addSubview(row);
  // The row was added to the inspector but lands in the scroll view's document, so it scrolls with
  // the content.
  EXPECT_EQ(row->parentWidget(), inspector.scrollView()->documentView());
  inspector.setNeededInspectorHeight(400);
  EXPECT_EQ(inspector.neededHeight(), 400.0);
  EXPECT_EQ(inspector.scrollView()->contentSizeOfScrollableContent().height(), 400);
  // The bounds combine the visible width of 200 with the needed height of 400, not the frame's
  // height of 100.
  EXPECT_EQ(inspector.inspectorBounds(), QRectF(0, 0, 200, 400));
  inspector.setFrameSize(QSizeF(300, 150));
  EXPECT_EQ(inspector.scrollView()->frame(), QRectF(0, 0, 300, 150));
  // The typed null stands for an inspector without a scroll view; its subviews then become direct
  // children.
  KvDetailPaneContainerView bare(QRectF(0, 0, 50, 50), static_cast<KvScrollView*>(nullptr));
  auto* direct = new KvView(QRectF(0, 0, 5, 5));
  bare.addSubview(direct);
  EXPECT_EQ(direct->parentWidget(), &bare);

  KvDividerView divider(QRectF(0, 0, 100, 2), KvColor::redColor(), KvColor::blueColor());
  // Resizing stretches both lines to the new width of 160; each keeps its height of 1, at y 0 and
  // y 1.
  divider.setFrameSize(QSizeF(160, 2));
  EXPECT_EQ(divider.firstLine()->frame(), QRectF(0, 0, 160, 1));
  EXPECT_EQ(divider.secondLine()->frame(), QRectF(0, 1, 160, 1));
}

}  // namespace
