// The chained purpose-line fields: overflow, Backspace and arrows across borders, pasting.
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "EditorsTestSupport.h"
#include "KvMultiPartTextField.h"
#include "KvMultiPartTextFieldProtocol.h"
#include "KvOsxFieldEditor.h"
#include "KvView.h"

namespace {

// A payment form's purpose lines: fields of 5 characters, new lines added on demand up to
// `limit` lines, every message recorded.
class Chain : public testing::Test, public KvMultiPartTextFieldProtocol {
 protected:
  // Each test starts with two empty linked lines, so the default limit of 3 leaves room for one
  // more on demand. The window is activated after the fields exist, because an editor reports
  // focus only inside an active window.
  void SetUp() override {
    window = std::make_unique<KvView>(QRectF(0, 0, 300, 300));
    for (int i = 0; i < 2; ++i) addLine();
    activate(*window);
  }
  // Serves both the setup and the delegate's answer. The links are set in both directions before
  // the field joins the list, while the back of the list is still its predecessor; the first field
  // has none and skips the linking.
  KvMultiPartTextField* addLine() {
    auto* field = new KvMultiPartTextField(QRectF(10, 10 + 30 * double(lines.size()), 200, 22));
    field->setMaximumCharacters(5);
    field->setMultiPartDelegate(this);
    window->addSubview(field);
    field->show();
    if (!lines.empty()) {
      lines.back()->setNextTextField(field);
      field->setPreviousTextField(lines.back());
    }
    lines.push_back(field);
    return field;
  }
  // Records the request even when it is refused, so the calls list counts questions, not new
  // lines. With three lines already there and a limit of 3 the answer is null.
  KvMultiPartTextField* textFieldWantsNextTextField(KvMultiPartTextField&) override {
    calls << "wants";
    return int(lines.size()) < limit ? addLine() : nullptr;
  }
  void textDidChangeInTextField(KvMultiPartTextField&) override {}
  // Reads the text of the previous line at the moment of the call, which pins the order: the
  // message has to come before that line is shortened. The field must have a predecessor, since
  // the pointer is used unchecked.
  void lastCharacterWasDeletedFromTextField(KvMultiPartTextField& field) override {
    calls << "deleted:" + field.previousTextField()->text();  // the previous line still whole
  }
  void textFieldDidBecomeFirstResponder(KvMultiPartTextField&) override {}
  // Off unless a test sets the flag, so the other tests see their text arrive unchanged.
  bool respondsToReplacementString() const override { return upperCase; }
  QString replacementStringForTextFieldWhenSettingString(KvMultiPartTextField&,
                                                         const QString& piece) override {
    return piece.toUpper();
  }

  QStringList texts() const {
    QStringList all;
    for (auto* field : lines) all << field->text();
    return all;
  }
  // The focus sits in a field's editor, not in the field, and a field may have no editor, hence
  // the null check first. Null means that no line of the chain has the focus.
  KvMultiPartTextField* focused() const {
    for (auto* field : lines) {
      if (field->currentEditor() && field->currentEditor()->hasFocus()) return field;
    }
    return nullptr;
  }
  // Gives -1 when no line has the focus, a value no real caret position can equal.
  int caret() const { return focused() ? focused()->currentEditor()->cursorPosition() : -1; }
  void editAt(int line, int position) { lines[size_t(line)]->focusWithCaret(position); }
  KvOsxFieldEditor* editor(int line) const { return lines[size_t(line)]->currentEditor(); }

  std::unique_ptr<KvView> window;
  std::vector<KvMultiPartTextField*> lines;
  QStringList calls;
  int limit = 3;
  bool upperCase = false;
};

TEST_F(Chain, TypingAtTheEndOfAFullLineGoesOnInTheNextLine) {
  lines[0]->setText("abcde");
  editAt(0, 5);
  // Five characters fill the line, so the "f" typed at position 5 has no room there and opens the
  // second line, taking the focus along.
  QTest::keyClicks(editor(0), "f");
  ASSERT_EQ(focused(), lines[1]);
  QTest::keyClicks(editor(1), "g");  // the keys go where the focus went
  EXPECT_EQ(texts(), QStringList({"abcde", "fg"}));
  EXPECT_EQ(focused(), lines[1]);
  EXPECT_EQ(caret(), 2);
}

TEST_F(Chain, TypingInTheMiddlePushesTheRestAlongTheChain) {
  lines[0]->setText("abcde");
  lines[1]->setText("vwxyz");
  editAt(0, 2);
  // The first line would become "abXcde", six characters, so "e" moves to the front of the second.
  // That makes "evwxyz", again one too many, and "z" moves on to a new third line.
  QTest::keyClicks(editor(0), "X");
  // The overflow of the second line asks for a third.
  EXPECT_EQ(texts(), QStringList({"abXcd", "evwxy", "z"}));
  EXPECT_EQ(focused(), lines[0]);
  // The caret stays behind the typed character: position 2 plus one, still inside the first line,
  // so the focus does not follow the overflow.
  EXPECT_EQ(caret(), 3);
  // One request only: the overflow of the first line found its successor already in place.
  EXPECT_EQ(calls, QStringList({"wants"}));
}

TEST_F(Chain, BackspaceAtTheStartOfAnEmptyLineTellsTheDelegateFirst) {
  lines[0]->setText("abcde");
  editAt(1, 0);
  QTest::keyClick(editor(1), Qt::Key_Backspace);
  EXPECT_EQ(calls, QStringList({"deleted:abcde"}));
  EXPECT_EQ(texts(), QStringList({"abcd", ""}));
  // The key joins the borders: "e" is removed from the line above and the caret lands at that
  // line's new end, position 4.
  EXPECT_EQ(focused(), lines[0]);
  EXPECT_EQ(caret(), 4);
  // Not empty: the delegate hears nothing, the previous line still loses its last character.
  lines[1]->setText("xy");
  // The focus moved to the first line with the previous key, so it has to be put back before the
  // next one.
  editAt(1, 0);
  QTest::keyClick(editor(1), Qt::Key_Backspace);
  EXPECT_EQ(calls.size(), 1);
  EXPECT_EQ(texts(), QStringList({"abc", "xy"}));
}

TEST_F(Chain, ArrowsCrossTheBorders) {
  lines[0]->setText("abcde");
  lines[1]->setText("xy");
  struct Case {
    int line;
    int position;
    Qt::Key key;
    int toLine;
    int toCaret;
  };
  // No key here changes the text, so the cases don't depend on each other. Down from position 4
  // stops at 2, the length of "xy", while Up from 1 finds column 1 and keeps it. Left at 0 goes to
  // the end of the line above.
  const Case cases[] = {
      {1, 0, Qt::Key_Left, 0, 5}, {0, 5, Qt::Key_Right, 1, 0}, {0, 4, Qt::Key_Down, 1, 2},
      {1, 1, Qt::Key_Up, 0, 1},   {0, 2, Qt::Key_Left, 0, 1},  {1, 1, Qt::Key_Right, 1, 2},
      {1, 1, Qt::Key_Down, 1, 1},  // no line below: the caret stays (a line edit ignores Down)
  };
  for (const Case& c : cases) {
    editAt(c.line, c.position);
    QTest::keyClick(editor(c.line), c.key);
    EXPECT_EQ(focused(), lines[size_t(c.toLine)])
        << c.line << "," << c.position << " key " << c.key;
    EXPECT_EQ(caret(), c.toCaret) << c.line << "," << c.position << " key " << c.key;
  }
}

TEST_F(Chain, PasteInTheMiddleKeepsTheTailBehindThePastedText) {
  lines[0]->setText("abcde");
  lines[1]->setText("vw");
  editAt(0, 2);
  QGuiApplication::clipboard()->setText("123");
  QTest::keyClick(editor(0), Qt::Key_V, Qt::ControlModifier);
  // The paste makes "ab123cde". Five characters stay, and the tail "cde" goes in front of "vw",
  // which fills the second line exactly and needs no third.
  EXPECT_EQ(texts(), QStringList({"ab123", "cdevw"}));
  EXPECT_EQ(focused(), lines[0]);
  EXPECT_EQ(caret(), 5);
}

TEST_F(Chain, APasteLongerThanTheChainAddsLinesAndDropsTheRest) {
  editAt(0, 0);
  // Twenty characters for at most three lines of five: the first two take ten, the added third
  // takes "ABCDE", and "FGHIJ" is dropped once the delegate returns null.
  QGuiApplication::clipboard()->setText("0123456789ABCDEFGHIJ");
  QTest::keyClick(editor(0), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(texts(), QStringList({"01234", "56789", "ABCDE"}));
  EXPECT_EQ(calls, QStringList({"wants", "wants"}));  // the second answer was none
  EXPECT_EQ(focused(), lines[2]);
  EXPECT_EQ(caret(), 5);
}

TEST_F(Chain, ThePieceOfEachLinePassesTheReplacementHook) {
  // Upper case keeps the length, so the seven letters still split into five and two and only the
  // case shows that the hook ran.
  upperCase = true;
  editAt(0, 0);
  QGuiApplication::clipboard()->setText("abcdefg");
  QTest::keyClick(editor(0), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(texts(), QStringList({"ABCDE", "FG"}));
  EXPECT_EQ(focused(), lines[1]);
  EXPECT_EQ(caret(), 2);
}

TEST_F(Chain, EveryPasteRouteDealsTheTextOut) {
  struct Route {
    const char* name;
    std::function<void(KvOsxFieldEditor&)> paste;
  };
  const Route routes[] = {
      {"Ctrl+V", [](KvOsxFieldEditor& e) { QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier); }},
      {"Shift+Insert",
       [](KvOsxFieldEditor& e) { QTest::keyClick(&e, Qt::Key_Insert, Qt::ShiftModifier); }},
      {"menu",
       [](KvOsxFieldEditor& e) {
         // The entry is found by its object name, which does not depend on the language of the
         // menu text. Triggering it runs the same action a user's click would.
         const std::unique_ptr<QMenu> menu = e.createContextMenu();
         for (QAction* action : menu->actions()) {
           if (action->objectName() == QLatin1String("edit-paste")) action->trigger();
         }
       }},
      {"middle click", [](KvOsxFieldEditor& e) { QTest::mouseClick(&e, Qt::MiddleButton); }},
      {"drop",
       [](KvOsxFieldEditor& e) {
         QMimeData data;
         data.setText("XYZ");  // the dropped text, not the clipboard's
         QGuiApplication::clipboard()->setText("clipboard");
         // As a drag delivers it: entered and moved over before the drop, behind the text.
         QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         // Sent events are handled before the call returns, so the events and the mime data can
         // live on the stack.
         QApplication::sendEvent(&e, &enter);
         QDragMoveEvent move(QPoint(e.width() - 2, 5), Qt::CopyAction, &data, Qt::LeftButton,
                             Qt::NoModifier);
         QApplication::sendEvent(&e, &move);
         QDropEvent drop(QPointF(e.width() - 2, 5), Qt::CopyAction, &data, Qt::LeftButton,
                         Qt::NoModifier);
         QApplication::sendEvent(&e, &drop);
       }},
  };
  for (const Route& route : routes) {
    // Both lines are reset for each route. With one free place behind "abcd", "X" stays and "YZ"
    // moves on.
    lines[0]->setText("abcd");
    lines[1]->setText("");
    editAt(0, 4);
    QGuiApplication::clipboard()->setText("XYZ");
    route.paste(*editor(0));
    EXPECT_EQ(texts().mid(0, 2), QStringList({"abcdX", "YZ"})) << route.name;
  }
}

}  // namespace
