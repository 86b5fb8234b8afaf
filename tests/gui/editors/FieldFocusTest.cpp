// A field that gets the focus as the user gives it: its hint stays, and Return in it reaches
// the window's default button.

#include "KvButton.h"
#include "KvTextField.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <functional>
#include <memory>

namespace {

struct Window {
  Window() {
    window = std::make_unique<QWidget>();
    window->resize(300, 120);
  }
  void show() {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(kvtest::waitUntil([&] { return window->isActiveWindow(); }));
  }
  std::unique_ptr<QWidget> window;
};

bool hasFocusIn(const QWidget* widget) {
  const QWidget* focus = QApplication::focusWidget();
  return focus && (focus == widget || widget->isAncestorOf(focus));
}

}  // namespace

TEST(FieldFocus, TheHintStaysWhileTheEmptyFieldHasTheFocus) {
  Window w;
  auto* first = new KvTextField(QRectF(10, 10, 200, 22), w.window.get());
  first->setPlaceholder(QStringLiteral("User ID"));
  auto* second = new KvTextField(QRectF(10, 40, 200, 22), w.window.get());
  second->setPlaceholder(QStringLiteral("Customer ID"));
  w.show();
  for (KvTextField* field : {first, second}) {
    field->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(kvtest::waitUntil([&] { return hasFocusIn(field); }));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->text().isEmpty());
    EXPECT_EQ(editor->placeholderText(),
              field == first ? QStringLiteral("User ID") : QStringLiteral("Customer ID"));
  }
}

TEST(FieldFocus, ReturnInAFieldPerformsTheWindowsDefaultButton) {
  Window w;
  auto* field = new KvTextField(QRectF(10, 10, 200, 22), w.window.get());
  auto* button = new KvButton(QRectF(10, 60, 80, 22), w.window.get());
  button->setText(QStringLiteral("Send"));
  int clicks = 0;
  QObject::connect(button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
  button->setKeyEquivalent(QStringLiteral("\r"));
  w.show();
  field->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(kvtest::waitUntil([&] { return hasFocusIn(field); }));
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("42"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(field->text(), QStringLiteral("42"));
  // A disabled or hidden default button is not pressed.
  button->setEnabled(false);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(clicks, 1);
}

// Code that gives the focus to a field the user already edits (once more after a menu closed,
// say) leaves the edit as it stands: the text selected on starting is still replaced by what the
// user types, a caret stays where it was.
TEST(FieldFocus, FocusGivenAgainToAnEditedFieldKeepsItsCaretAndSelection) {
  struct Case {
    const char* label;
    std::function<void(QLineEdit&)> place;  // what the user did in the edit before
    const char* typed;
    const char* expected;
  };
  const Case cases[] = {
      {"all selected on starting", [](QLineEdit&) {}, "Siemens", "Siemens"},
      {"caret inside", [](QLineEdit& editor) { editor.setCursorPosition(4); }, "X",
       "New Xsecurity"},
      {"selected backwards", [](QLineEdit& editor) { editor.setSelection(12, -8); }, "X", "New X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Window w;
    auto* field = new KvTextField(QRectF(10, 10, 200, 22), w.window.get());
    field->setText(QStringLiteral("New security"));
    w.show();
    field->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(kvtest::waitUntil([&] { return hasFocusIn(field); }));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(editor);
    c.place(*editor);
    const int cursor = editor->cursorPosition();
    const QString selected = editor->selectedText();
    field->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), editor);
    EXPECT_EQ(editor->cursorPosition(), cursor);
    EXPECT_EQ(editor->selectedText(), selected);
    QTest::keyClicks(editor, QString::fromLatin1(c.typed));
    EXPECT_EQ(field->text(), QString::fromLatin1(c.expected));
  }
}
