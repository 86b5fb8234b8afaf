// A window the program brings forward by itself while a question waits for the user shows behind
// the question and never takes the keys from it, whether the question belongs to another window
// or to the window itself, and whether the window was shown already or not.
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

#include <memory>

#include "KvWorkWindow.h"
#include "TestEnvironment.h"

namespace {

// Counts the activations of one window that leave it with the keys. The offscreen window system
// activates every window it shows, whatever the program asked; the question's activation follows
// in the same pass over its events, so an activation counts only if it lasts past that pass.
class LastingActivations : public QObject {
 public:
  explicit LastingActivations(QWidget* window) : window_(window) {
    window->installEventFilter(this);
  }
  int count = 0;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (object == window_ && event->type() == QEvent::WindowActivate)
      QTimer::singleShot(0, this, [this] {
        if (window_ && QApplication::activeWindow() == window_) ++count;
      });
    return false;
  }

 private:
  QPointer<QWidget> window_;
};

struct Case {
  const char* name;
  bool questionOfTheWindow;
  bool windowShownBefore;
};

}  // namespace

TEST(KvWorkWindowBringForward, AWaitingQuestionKeepsTheKeys) {
  const Case cases[] = {
      {"another window's question, window hidden", false, false},
      {"another window's question, window shown", false, true},
      {"the window's own question, window hidden", true, false},
      {"the window's own question, window shown", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget owner;
    owner.setGeometry(40, 40, 300, 200);
    auto window = std::make_unique<QWidget>();
    window->setGeometry(380, 40, 300, 200);
    if (c.windowShownBefore) {
      window->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    auto* question = new QWidget(c.questionOfTheWindow ? window.get() : &owner, Qt::Dialog);
    KvWorkWindow::markAsPrompt(question);
    question->setWindowModality(c.questionOfTheWindow ? Qt::WindowModal : Qt::ApplicationModal);
    question->setGeometry(100, 100, 200, 80);
    auto* field = new QLineEdit(question);
    field->setFocus();
    question->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(question));

    LastingActivations activations(window.get());
    KvWorkWindow::bringForward(window.get());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(kvtest::waitUntil([&] { return QApplication::activeWindow() == question; }));
    QTest::qWait(50);
    EXPECT_EQ(activations.count, 0);
    EXPECT_EQ(QApplication::activeWindow(), question);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("secret"));
    EXPECT_EQ(field->text(), QStringLiteral("secret"));
  }
}

TEST(KvWorkWindowBringForward, WithoutAQuestionTheWindowTakesTheKeys) {
  QWidget other;
  other.setGeometry(40, 40, 300, 200);
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  QWidget window;
  window.setGeometry(380, 40, 300, 200);
  KvWorkWindow::bringForward(&window);
  EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
}
