// The single-line field: maximum and counter, command routing, focus notifications and the end
// of editing.
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include "EditorsTestSupport.h"
#include "KvAutocompletionTriggerProtocol.h"
#include "KvLabel.h"
#include "KvOsxFieldEditor.h"
#include "KvTextField.h"
#include "KvTextFieldDelegate.h"
#include "KvTextFieldEscapeDelegate.h"
#include "KvView.h"
#include "NotificationCenter.h"

namespace {

const QString kClef = QString::fromUtf8("\xF0\x9D\x84\x9E");  // U+1D11E, two UTF-16 units

struct Recorder : KvTextFieldDelegate, KvTextFieldEscapeDelegate, KvAutocompletionTriggerProtocol {
  QStringList calls;
  void controlTextDidBeginEditing(KvTextField&) override { calls << "begin"; }
  void controlTextDidChange(KvTextField& field) override { calls << "change:" + field.text(); }
  void controlTextDidEndEditing(KvTextField& field) override { calls << "end:" + field.text(); }
  void escapeKeyPressed(KvTextField&) override { calls << "escape"; }
  void autocompletionShouldShowForTextField(KvTextField&) override { calls << "trigger"; }
};

TEST(KvTextFields, CutsToTheMaximumWithoutSplittingASurrogatePair) {
  struct Case {
    int maximum;
    QString set;
    QString kept;
    QString counter;
  };
  const Case cases[] = {
      {70, "", "", "70"},
      {5, "abcdefgh", "abcde", "0"},
      {5, "abc", "abc", "2"},
      {4, "abc" + kClef, "abc", "1"},          // the pair would cross the limit: one unit back
      {5, "abc" + kClef, "abc" + kClef, "0"},  // it fits exactly
      {1, kClef, "", "1"},
  };
  for (const Case& c : cases) {
    KvTextField field(QRectF(0, 0, 200, 22));
    field.setMaximumCharacters(c.maximum);
    field.setText(c.set);
    EXPECT_EQ(field.text(), c.kept) << c.maximum << " " << c.set.toStdString();
    ASSERT_NE(field.counterLabel(), nullptr);
    EXPECT_EQ(field.counterLabel()->text(), c.counter) << c.maximum << " " << c.set.toStdString();
  }
  KvTextField field(QRectF(0, 0, 200, 22));
  field.setText(QString());
  EXPECT_EQ(field.text(), QString(""));
  field.setMaximumCharacters(3);
  ASSERT_NE(field.counterLabel(), nullptr);
  field.setMaximumCharacters(std::nullopt);
  QApplication::processEvents();
  EXPECT_EQ(field.counterLabel(), nullptr);
}

TEST(KvTextFields, CountsDownWhileTypingAndCutsTypedOverflow) {
  KvView window(QRectF(0, 0, 300, 100));
  auto* field = new KvTextField(QRectF(10, 10, 200, 22));
  window.addSubview(field);
  field->setMaximumCharacters(70);
  activate(window);
  field->setFocus();
  ASSERT_NE(field->currentEditor(), nullptr);
  EXPECT_EQ(field->counterLabel()->text(), "70");
  QTest::keyClicks(field->currentEditor(), "abc");
  EXPECT_EQ(field->counterLabel()->text(), "67");
  EXPECT_EQ(field->text(), "abc");

  // A pair typed into the last free unit is dropped whole.
  field->setMaximumCharacters(4);
  field->currentEditor()->setCursorPosition(3);
  QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, kClef);
  QCoreApplication::sendEvent(field->currentEditor(), &typed);
  EXPECT_EQ(field->text(), "abc");
  EXPECT_EQ(field->counterLabel()->text(), "1");
}

TEST(KvTextFields, RoutesCommandsToTriggerEscapeDelegateAndAction) {
  KvView window(QRectF(0, 0, 300, 100));
  auto* field = new KvTextField(QRectF(10, 10, 200, 22));
  window.addSubview(field);
  Recorder recorder;
  int actions = 0;
  QObject target;
  field->setTargetAction(&target, [&](KvTextField&) { ++actions; });
  activate(window);
  field->setFocus();
  ASSERT_NE(field->currentEditor(), nullptr);

  // Without trigger or escape delegate the commands take their standard way.
  EXPECT_FALSE(field->textViewDoCommandBySelector("cancelOperation:"));
  EXPECT_FALSE(field->textViewDoCommandBySelector("complete:"));
  EXPECT_FALSE(field->textViewDoCommandBySelector("insertNewline:"));

  field->setAutocompletionTrigger(&recorder);
  field->setEscapeDelegate(&recorder);
  QTest::keyClick(field->currentEditor(), Qt::Key_Space, Qt::ControlModifier);
  QTest::keyClick(field->currentEditor(), Qt::Key_Escape);
  EXPECT_EQ(recorder.calls, QStringList({"trigger", "escape"}));
  EXPECT_EQ(field->text(), "");  // Ctrl+Space typed nothing

  // Return commits: the action once, the field keeps editing with everything selected.
  QTest::keyClicks(field->currentEditor(), "xy");
  QTest::keyClick(field->currentEditor(), Qt::Key_Return);
  EXPECT_EQ(actions, 1);
  ASSERT_NE(field->currentEditor(), nullptr);
  EXPECT_EQ(field->currentEditor()->selectedText(), "xy");
}

TEST(KvTextFields, PostsEachFocusNotificationOncePerFocusChangeAndActsAtTheEnd) {
  KvView window(QRectF(0, 0, 300, 100));
  auto* first = new KvTextField(QRectF(10, 10, 200, 22));
  auto* second = new KvTextField(QRectF(10, 40, 200, 22));
  window.addSubview(first);
  window.addSubview(second);
  Recorder recorder;
  first->setDelegate(&recorder);
  QStringList posts;
  auto& center = kvp::NotificationCenter::defaultCenter();
  const auto become = center.addObserver(
      KvTextField::becomeFirstResponderNotification(), nullptr, [&](const kvp::Notification& n) {
        posts << (n.sender == first ? "become:first" : "become:second");
      });
  const auto resign = center.addObserver(
      KvTextField::didResignFirstResponderNotification(), nullptr, [&](const kvp::Notification& n) {
        posts << (n.sender == first ? "resign:first" : "resign:second");
      });
  QStringList actions;
  QObject target;
  first->setTargetAction(&target, [&](KvTextField& f) { actions << f.text(); });
  activate(window);

  first->setFocus();
  QTest::keyClicks(first->currentEditor(), "ab");
  second->setFocus();
  QTest::keyClick(second->currentEditor(), Qt::Key_Backtab);  // back into the first field
  EXPECT_TRUE(first->isEditing());
  second->setFocus();
  center.removeObserver(become);
  center.removeObserver(resign);

  EXPECT_EQ(posts, QStringList({"become:first", "resign:first", "become:second", "resign:second",
                                "become:first", "resign:first", "become:second"}));
  EXPECT_EQ(recorder.calls, QStringList({"begin", "change:a", "change:ab", "end:ab", "end:ab"}));
  // The second visit leaves the text as the first end took it: nothing is handed on.
  EXPECT_EQ(actions, QStringList({"ab"}));
  EXPECT_EQ(first->text(), "ab");

  // The program's text starts no change message.
  first->setText("program");
  EXPECT_EQ(recorder.calls.size(), 5);
}

// Leaving a field whose text the user did not change changes nothing: the text the program set
// (also one its reader would refuse) is neither handed on nor marked; typing and going back to
// the same text is no change either. A change is handed on, also one put in during the edit, and
// Return, the user's own command, hands on the text as it stands.
TEST(KvTextFields, LeavingATextAsItWasSetHandsNothingOn) {
  KvView window(QRectF(0, 0, 300, 100));
  auto* field = new KvTextField(QRectF(10, 10, 200, 22));
  auto* other = new KvTextField(QRectF(10, 40, 200, 22));
  window.addSubview(field);
  window.addSubview(other);
  Recorder recorder;
  field->setDelegate(&recorder);
  QStringList actions;
  QObject target;
  field->setTargetAction(&target, [&](KvTextField& f) { actions << f.text(); });
  field->setTextReader([](const QString& text) { return text != "?"; },
                       KvTextField::TextKind::Date);
  activate(window);
  other->setFocus();  // the window gave the first field the keys
  for (const QString& shown : {QStringLiteral("1/1/54"), QStringLiteral("?")}) {
    SCOPED_TRACE(shown.toStdString());
    field->setText(shown);
    field->setFocus();
    ASSERT_TRUE(field->isEditing());
    other->setFocus();
    EXPECT_FALSE(field->isEditing());
    EXPECT_TRUE(actions.isEmpty());
    EXPECT_FALSE(field->holdsRefusedText());
    EXPECT_EQ(field->text(), shown);
  }
  field->setText("1/1/54");
  field->setFocus();
  QTest::keyClick(field->currentEditor(), Qt::Key_End);
  QTest::keyClick(field->currentEditor(), Qt::Key_5);
  QTest::keyClick(field->currentEditor(), Qt::Key_Backspace);
  other->setFocus();
  EXPECT_TRUE(actions.isEmpty());
  // The delegate hears of each end (it closes what it opened for the edit).
  EXPECT_EQ(recorder.calls.count("end:1/1/54"), 2);
  field->setFocus();
  QTest::keyClick(field->currentEditor(), Qt::Key_Return);
  EXPECT_EQ(actions, QStringList({"1/1/54"}));
  QTest::keyClick(field->currentEditor(), Qt::Key_End);
  QTest::keyClick(field->currentEditor(), Qt::Key_5);
  other->setFocus();
  EXPECT_EQ(actions, QStringList({"1/1/54", "1/1/545"}));
  // A text put in during the edit (a completion picked) is a change of this edit: handed on.
  field->setFocus();
  field->setText("picked");
  other->setFocus();
  EXPECT_EQ(actions, QStringList({"1/1/54", "1/1/545", "picked"}));
}

}  // namespace
