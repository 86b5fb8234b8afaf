// Views that follow something: the auto-responder scroll view follows the first responder, the
// embedded Qt widgets follow the theme's palette.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Bundle.h"
#include "KvOsxAutoResponderScrollView.h"
#include "KvOsxFieldEditor.h"
#include "KvOsxSecureTextField.h"
#include "KvScrollView.h"
#include "KvSearchField.h"
#include "KvView.h"
#include "NotificationCenter.h"
#include "ThemePalette.h"
#include "UserDefaults.h"

namespace {

// Must run before focus is checked: a widget in an inactive window is not reported by
// QApplication::focusWidget().
void activate(QWidget& window) {
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 2000));
}

TEST(KvOsxAutoResponderScrollViews, ScrollsTheNewFirstResponderInsideItsDocumentIntoSight) {
  KvView window(QRectF(0, 0, 400, 300));
  // First in the window's chain: the activation focuses it, not a field of the document (the
  // scroll view itself takes no focus).
  auto* outside = new QLineEdit(&window);
  outside->setGeometry(250, 10, 100, 24);
  auto* scroll = new KvOsxAutoResponderScrollView(QRectF(0, 0, 200, 100));
  EXPECT_FALSE(scroll->isObservingFirstResponder());  // in no window yet
  window.addSubview(scroll);
  EXPECT_TRUE(scroll->isObservingFirstResponder());
  // The document is 1000 points high in a scroll view of 100, and the field at 800 is out of sight
  // until something scrolls.
  auto* document = new KvView(QRectF(0, 0, 180, 1000));
  scroll->setDocumentView(document);
  auto* low = new QLineEdit(document);
  low->setGeometry(10, 800, 100, 24);
  activate(window);

  outside->setFocus();  // outside the document: no scrolling
  EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
  low->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), low);
  const int value = scroll->verticalScrollBar()->value();
  EXPECT_GT(value, 0);
  // The part of the document now in sight, in document coordinates: the scroll value is its top. A
  // field from 800 to 824 needs a value of at least 824 minus the viewport's height and at most
  // 800.
  const QRect visible(QPoint(0, value), scroll->viewport()->size());
  EXPECT_TRUE(visible.contains(QRect(10, 800, 100, 24)))
      << value << " " << scroll->viewport()->height() << " " << scroll->geometry().height();

  // Taken out of its window it stops watching; back in, it watches again.
  scroll->setParent(nullptr);
  EXPECT_FALSE(scroll->isObservingFirstResponder());
  window.addSubview(scroll);
  EXPECT_TRUE(scroll->isObservingFirstResponder());
}

// A field drawn around its inner editor, as the text views are: the editor takes the keys, the
// field's frame and ring lie 4 points around it.
class FramedField : public KvView {
 public:
  // The editor is a child of the field and is deleted with it. The frame starts empty; users set
  // it afterwards.
  explicit FramedField(QWidget* parent) : KvView(QRectF(), parent), editor(new QLineEdit(this)) {}
  // Names the inner editor as the widget that takes the keys, so focus lands there and not on the
  // field around it.
  QWidget* keyView() const override { return editor; }
  // A frame of 150 by 32 gives an editor of 142 by 24 at (4, 4). Showing just the editor would
  // therefore cut off up to 4 points of the field.
  void layoutSubviews() override {
    editor->setGeometry(4, 4, int(frame().width()) - 8, int(frame().height()) - 8);
  }
  QLineEdit* editor;
};

// Both scroll views show a focused field whole, frame and ring, not only its inner editor; and
// again when the field grows while it has the focus (a text view taking another line).
TEST(ScrollViewsRevealingTheFocus, TheWholeFieldAlsoAfterItGrew) {
  // One kind of scroll view to test. `make` puts it into the window, hands its document back
  // through the reference and returns the scroll view.
  struct Scrolled {
    const char* name;
    std::function<QWidget*(KvView& window, KvView*& document)> make;
  };
  const Scrolled kinds[] = {
      {"auto-responder",
       [](KvView& window, KvView*& document) {
         auto* scroll = new KvOsxAutoResponderScrollView(QRectF(0, 0, 200, 100));
         window.addSubview(scroll);
         document = new KvView(QRectF(0, 0, 180, 1000));
         scroll->setDocumentView(document);
         return static_cast<QWidget*>(scroll);
       }},
      {"pane",
       [](KvView& window, KvView*& document) {
         auto* scroll = new KvScrollView(QRectF(0, 0, 200, 100));
         window.addSubview(scroll);
         auto* filler = new KvView(QRectF(0, 0, 10, 10));
         scroll->addSubviewScrollable(filler);
         // Gives this kind the same content height of 1000 as the other, so one field position
         // serves both.
         scroll->setScrollableContentSize(QSizeF(200, 1000));
         document = scroll->documentView();
         return static_cast<QWidget*>(scroll);
       }},
  };
  for (const Scrolled& kind : kinds) {
    SCOPED_TRACE(kind.name);
    KvView window(QRectF(0, 0, 400, 300));
    auto* outside = new QLineEdit(&window);
    outside->setGeometry(250, 10, 100, 24);
    KvView* document = nullptr;
    // Both kinds are scroll areas; the common base gives access to the scroll bar and the
    // viewport.
    auto* scroll = static_cast<QAbstractScrollArea*>(kind.make(window, document));
    auto* field = new FramedField(document);
    field->setFrame(QRectF(10, 800, 150, 32));
    field->show();
    activate(window);
    // Puts the focus outside the document first, so that focusing the editor is a real change of
    // focus.
    outside->setFocus();
    // Reads scroll value and field size afresh on each call, so it can be asked again after the
    // field has grown. mapTo gives the field's place in the document, and its full size includes
    // the frame.
    const auto shownWhole = [&] {
      const QRect visible(QPoint(0, scroll->verticalScrollBar()->value()),
                          scroll->viewport()->size());
      return visible.contains(QRect(field->mapTo(document, QPoint(0, 0)), field->size()));
    };
    field->editor->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field->editor);
    EXPECT_TRUE(shownWhole());
    // The bottom edge moves from 832 to 860 while the focus stays where it is, so the scroll view
    // has to react to the new size alone.
    field->setFrame(QRectF(10, 800, 150, 60));
    // Lets queued events be handled before the position is checked again.
    QCoreApplication::processEvents();
    EXPECT_TRUE(shownWhole());
  }
}

class ThemePalettes : public ::testing::Test {
 protected:
  // The reload comes last, because it has to find the theme key and the resources folder already
  // reset. The temporary folder is a member and is deleted after this has run.
  void TearDown() override {
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ThemeKey"));
    kvp::Bundle::setResourcesFolderForTesting(QString());
    KvColor::reloadKavaroColors();
  }
  void switchToSecondTheme() {
    // Writes a theme file into the temporary folder, then makes it the current theme. The name
    // stored under the theme key is the file's name without its ending.
    ASSERT_TRUE(QDir(resources.path()).mkpath(QStringLiteral("themes")));
    QFile theme(resources.filePath(QStringLiteral("themes/Dusk.theme")));
    ASSERT_TRUE(theme.open(QIODevice::WriteOnly));
    theme.write(
        "<Dusk><kavaroTextFieldBackgroundColor Red=\"0.1\" Green=\"0.2\" Blue=\"0.3\" Alpha=\"1\"/>"
        "<kavaroTextFieldFontColor Red=\"0.9\" Green=\"0.9\" Blue=\"0.8\" Alpha=\"1\"/>"
        "<kavaroDisabledFontColor Red=\"0.4\" Green=\"0.4\" Blue=\"0.4\" Alpha=\"1\"/></Dusk>");
    // Closing writes the text out, so the reload below reads a complete file.
    theme.close();
    kvp::Bundle::setResourcesFolderForTesting(resources.path());
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(QStringLiteral("Dusk"),
                                                              QStringLiteral("ThemeKey"));
    // Has to follow the two settings above: it is the step that loads the colours from the new
    // folder and theme.
    KvColor::reloadKavaroColors();
  }
  QTemporaryDir resources;
};

TEST_F(ThemePalettes, EmbeddedWidgetsTakeTheThemeAndFollowItsChanges) {
  // Taken before the theme changes, as the reference for the widgets' first colours.
  const QPalette first = kvp::ThemePalette::currentPalette();
  EXPECT_EQ(first.color(QPalette::Base), KvColor::kavaroTextFieldBackgroundColor().systemColor());
  EXPECT_EQ(first.color(QPalette::Text), KvColor::kavaroTextFieldFontColor().systemColor());
  EXPECT_EQ(first.color(QPalette::Window), KvColor::kavaroBackgroundColor().systemColor());
  EXPECT_EQ(first.color(QPalette::Disabled, QPalette::Text),
            KvColor::kavaroDisabledFontColor().systemColor());
  // The three toolkit fields take the theme without a call by the test; the plain line edit needs
  // follow().
  KvOsxFieldEditor editor;
  KvOsxSecureTextField secure;
  KvSearchField search;
  QLineEdit plain;
  kvp::ThemePalette::follow(&plain);
  auto dies = std::make_unique<QLineEdit>();
  kvp::ThemePalette::follow(dies.get());
  // Counted after both line edits have been registered, so destroying one must lower the number by
  // exactly one.
  const int observers = kvp::NotificationCenter::defaultCenter().observerCount();
  dies.reset();  // its observer goes with it
  EXPECT_EQ(kvp::NotificationCenter::defaultCenter().observerCount(), observers - 1);
  // The list needs a single element type, hence the casts to QWidget.
  for (const QWidget* widget :
       {static_cast<const QWidget*>(&editor), static_cast<const QWidget*>(&secure),
        static_cast<const QWidget*>(&search), static_cast<const QWidget*>(&plain)}) {
    EXPECT_EQ(widget->palette().color(QPalette::Base), first.color(QPalette::Base));
  }
  switchToSecondTheme();
  // Comparing rgb() reduces both colours to 8 bits a channel, so tiny rounding differences between
  // the theme file's numbers and these floats do not matter.
  const QColor dusk = QColor::fromRgbF(0.1f, 0.2f, 0.3f);
  for (const QWidget* widget :
       {static_cast<const QWidget*>(&editor), static_cast<const QWidget*>(&secure),
        static_cast<const QWidget*>(&search), static_cast<const QWidget*>(&plain)}) {
    EXPECT_EQ(widget->palette().color(QPalette::Base).rgb(), dusk.rgb());
    EXPECT_EQ(widget->palette().color(QPalette::Disabled, QPalette::Text).rgb(),
              QColor::fromRgbF(0.4f, 0.4f, 0.4f).rgb());
  }
  // The field paints its background in the theme's colour.
  editor.resize(120, 24);
  // grab() renders the editor without showing it. It holds no text, so the pixel in the middle is
  // background.
  const QImage image = editor.grab().toImage();
  EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2).rgb(), dusk.rgb());
}

}  // namespace
