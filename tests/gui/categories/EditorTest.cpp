// The category editor: wide and narrow layouts, the no-selection view, edits landing on the
// category being edited, the colour button, the symbol chooser and refused pictures.
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QColorDialog>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <vector>
#include <string>

#include "CategoriesGuiTestSupport.h"
#include "KvButton.h"
#include "KvCategoryEditView.h"
#include "KvCategoryEditViewCtrl.h"
#include "KvCategoryNoSelectionView.h"
#include "KvCategorySymbolView.h"
#include "KvColorChooserButton.h"
#include "KvImagePicker.h"
#include "KvImageView.h"
#include "KvSymbolSelectorPopOver.h"
#include "KvSymbolSelectorView.h"
#include "KvOsxFieldEditor.h"
#include "KvTextField.h"
#include "KvTextView.h"
#include "TestEnvironment.h"

namespace {

using namespace categoriesgui;

class CategoryEditor : public CategoriesFixture {
 protected:
  void SetUp() override {
    CategoriesFixture::SetUp();
    ctrl = std::make_unique<KvCategoryEditViewCtrl>();
    ctrl->setLoadGuiForSimpleModus(false);
    ctrl->setOpenDatabaseManager(db.get());
  }
  void TearDown() override {
    window.reset();
    ctrl.reset();
    CategoriesFixture::TearDown();
  }
  // The edit view shown in a window of its own.
  KvCategoryEditView* shown(double width = 600, double height = 500) {
    KvCategoryEditView* view = ctrl->editView();
    window = std::make_unique<QWidget>();
    window->resize(int(width), int(height));
    view->setParent(window.get());
    view->setFrame(QRectF(0, 0, width, height));
    window->show();
    QApplication::setActiveWindow(window.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get(), 2000));
    return view;
  }
  std::unique_ptr<KvCategoryEditViewCtrl> ctrl;
  std::unique_ptr<QWidget> window;
};

TEST_F(CategoryEditor, WideAndNarrowLayouts) {
  KvCDCategory* category = add(QStringLiteral("Food"));
  ctrl->setCategory(category);
  struct Case {
    double width;
    bool wide;
    QRectF symbol, color, title;
  };
  const Case cases[] = {
      {600, true, {20, 20, 126, 126}, {454, 20, 126, 126}, {154, 46, 292, 22}},
      {440, false, {20, 154, 196, 196}, {224, 154, 196, 196}, {20, 46, 400, 22}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    KvCategoryEditView* view = ctrl->editView();
    view->setFrame(QRectF(0, 0, c.width, 500));
    EXPECT_EQ(view->isWideLayout(), c.wide);
    EXPECT_EQ(view->imageView()->frame(), c.symbol);
    EXPECT_EQ(view->imageButton()->frame(), c.symbol);
    EXPECT_EQ(view->colorButton()->frame(), c.color);
    EXPECT_EQ(view->titleTextField()->frame(), c.title);
    EXPECT_EQ(view->keywordsTextView()->frame().height(), 44);
  }
}

TEST_F(CategoryEditor, NoSelectionViewShrinksWithLowViews) {
  struct Case {
    double height, side;
  };
  for (const Case& c : {Case{300, 130}, Case{552, 256}, Case{700, 256}, Case{400, 180}}) {
    KvCategoryNoSelectionView view(QRectF(0, 0, 400, c.height));
    EXPECT_EQ(view.imageView()->frame().size(), QSizeF(c.side, c.side)) << c.height;
    EXPECT_EQ(view.imageView()->frame().bottom(), c.height / 2 + 20);
  }
  KvCategoryEditView* view = ctrl->editView();
  EXPECT_TRUE(view->showNoSelection());
  ctrl->setCategory(add(QStringLiteral("Shown")));
  EXPECT_FALSE(view->showNoSelection());
  EXPECT_EQ(view->titleTextField()->text(), QStringLiteral("Shown"));
  ctrl->setCategory(nullptr);
  EXPECT_TRUE(view->showNoSelection());
}

// Tab walks the editor column by column as drawn, from the title to its key words, and comes
// round; key words typed there and left with Tab are stored.
TEST_F(CategoryEditor, TabReachesTheKeyWordsAndKeepsWhatIsTypedThere) {
  KvCDCategory* category = add(QStringLiteral("Food"));
  KvCategoryEditView* view = shown();
  ctrl->setCategory(category);
  // Column by column as drawn: wide, the symbol stands left of the title and key words and the
  // colour right of them; narrow, symbol and colour stand side by side below.
  const bool wide = view->imageButton()->x() < view->titleTextField()->x();
  const std::vector<std::pair<std::string, QWidget*>> order = {
      {"title", view->titleTextField()},
      {"colour", view->colorButton()},
      {"symbol", view->imageButton()},
      {"key words", view->keywordsTextView()}};
  const std::vector<std::string> walk =
      wide ? std::vector<std::string>{"title", "key words", "colour", "symbol", "title"}
           : std::vector<std::string>{"title", "key words", "symbol", "colour", "title"};
  const auto focused = [&]() -> std::string {
    QWidget* focus = QApplication::focusWidget();
    for (const auto& [name, widget] : order)
      if (focus && (widget == focus || widget->isAncestorOf(focus))) return name;
    return focus ? std::string("other: ") + focus->metaObject()->className() : "nothing";
  };
  ASSERT_TRUE(view->titleTextField()->becomeFirstResponder());
  ASSERT_TRUE(kvtest::waitUntil([&] { return focused() == "title"; })) << focused();
  std::vector<std::string> walked{focused()};
  for (int i = 0; i < 4; ++i) {
    QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
    walked.push_back(focused());
  }
  EXPECT_EQ(walked, walk);
  // From the title to the key words with Tab, type, and leave with Tab.
  QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
  ASSERT_EQ(focused(), "key words");
  for (const QChar c : QStringLiteral("bread"))
    QTest::keyClick(window->windowHandle(), Qt::Key(Qt::Key_A + (c.unicode() - 'a')));
  QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
  EXPECT_EQ(category->key_words(), QStringLiteral("bread"));
}

// Key words reached with Tab or Shift+Tab take what is typed after the ones there, as a word of
// its own: the caret goes to the end whichever way the keyboard came.
TEST_F(CategoryEditor, AKeyWordTypedAfterTabOrShiftTabIsAddedAsAWordOfItsOwn) {
  KvCDCategory* category = add(QStringLiteral("DIY"));
  KvCategoryEditView* view = shown();
  ctrl->setCategory(category);
  category->setKey_words(QStringLiteral("bauhaus"));
  ctrl->setCategory(nullptr);
  ctrl->setCategory(category);
  QWidget* keyWords = view->keywordsTextView()->keyView();
  ASSERT_EQ(view->keywordsTextView()->text(), QStringLiteral("bauhaus"));
  const auto typeWord = [&](const QString& word) {
    for (const QChar c : word)
      QTest::keyClick(window->windowHandle(), Qt::Key(Qt::Key_A + (c.unicode() - 'a')));
  };
  // Shift+Tab from the control after the key words.
  ASSERT_TRUE(view->titleTextField()->becomeFirstResponder());
  QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), keyWords);
  QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
  ASSERT_NE(QApplication::focusWidget(), keyWords);
  QTest::keyClick(window->windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_EQ(QApplication::focusWidget(), keyWords);
  typeWord(QStringLiteral("obi"));
  QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
  EXPECT_EQ(category->key_words(), QStringLiteral("bauhaus obi"));
  // Tab from the title.
  ASSERT_TRUE(view->titleTextField()->becomeFirstResponder());
  QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), keyWords);
  typeWord(QStringLiteral("hornbach"));
  QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
  EXPECT_EQ(category->key_words(), QStringLiteral("bauhaus obi hornbach"));
}

// The colour button reached with Tab shows the focus ring within its swatch, and Space opens the
// colour panel as a click does: connected to this button, showing its colour, nothing picked.
TEST_F(CategoryEditor, TheColourButtonReachedWithTabShowsItsRingAndOpensThePanelWithSpace) {
  KvCDCategory* category = add(QStringLiteral("Food"));
  KvCategoryEditView* view = shown();
  ctrl->setCategory(category);
  KvColorChooserButton* colour = view->colorButton();
  const std::optional<KvColor> stored = category->colorObject();
  QCoreApplication::processEvents();
  const QImage unfocused = colour->grab().toImage();
  ASSERT_TRUE(view->titleTextField()->becomeFirstResponder());
  for (int i = 0; i < 4 && QApplication::focusWidget() != colour; ++i)
    QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), colour);
  const QImage focused = colour->grab().toImage();
  ASSERT_EQ(focused.size(), unfocused.size());
  // Pixels the ring changed clearly, whatever the swatch's colour.
  int ringPixels = 0;
  for (int y = 0; y < focused.height(); ++y)
    for (int x = 0; x < focused.width(); ++x) {
      const QColor was = unfocused.pixelColor(x, y), is = focused.pixelColor(x, y);
      const int distance = std::abs(is.red() - was.red()) + std::abs(is.green() - was.green()) +
                           std::abs(is.blue() - was.blue());
      if (distance > 60) ++ringPixels;
    }
  EXPECT_GT(ringPixels, 2 * focused.height()) << "round the swatch: " << ringPixels;
  QTest::keyClick(window->windowHandle(), Qt::Key_Space);
  QColorDialog* panel = KvColorChooserButton::sharedColorPanel();
  EXPECT_TRUE(colour->isConnectedToColorPanel());
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->currentColor().rgb(), colour->color().systemColor().rgb());
  EXPECT_EQ(category->colorObject(), stored) << "opening the panel is no pick";
  colour->disconnectFromColorPanel();
}

TEST_F(CategoryEditor, SwitchingCategoriesWritesTheTypedTitleToTheOldOne) {
  KvCDCategory* first = add(QStringLiteral("First"));
  KvCDCategory* second = add(QStringLiteral("Second"));
  KvCategoryEditView* view = shown();
  ctrl->setCategory(first);
  KvTextField* field = view->titleTextField();
  ASSERT_TRUE(field->becomeFirstResponder());
  ASSERT_TRUE(kvtest::waitUntil([&] { return field->isEditing(); }));
  QWidget* editor = nullptr;
  if (KvOsxFieldEditor* fieldEditor = field->currentEditor()) editor = fieldEditor;
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, QStringLiteral("Groceries"));
  ctrl->setCategory(second);
  EXPECT_EQ(first->name(), QStringLiteral("Groceries"));
  EXPECT_EQ(second->name(), QStringLiteral("Second"));
  EXPECT_EQ(field->text(), QStringLiteral("Second"));
}

TEST_F(CategoryEditor, ColourSymbolAndPictureChoices) {
  KvCDCategory* plain = add(QStringLiteral("Plain"));
  cm->changeColorForCategory(std::nullopt, plain);
  KvCategoryEditView* view = shown();
  ctrl->setCategory(plain);
  EXPECT_EQ(view->colorButton()->color(), KvColor::redColor());
  view->colorButton()->setColor(KvColor(0.1, 0.5, 0.2, 1));
  ctrl->changeCategoryColor(true);
  ASSERT_TRUE(plain->colorObject());
  EXPECT_EQ(*plain->colorObject(), KvColor(0.1, 0.5, 0.2, 1));

  // The chooser offers its delete button only for a category with a symbol or picture.
  ctrl->popoverAction();
  ASSERT_NE(ctrl->symbolPopover(), nullptr);
  EXPECT_EQ(ctrl->symbolPopover()->symbolSelectorView()->deleteButton(), nullptr);
  ctrl->symbolPopover()->chooseSymbol(QStringLiteral("money.svg"));
  EXPECT_EQ(plain->image_name(), QStringLiteral("#money"));
  ASSERT_TRUE(kvtest::waitUntil([&] { return ctrl->symbolPopover() == nullptr; }));
  EXPECT_TRUE(view->imageView()->hasImage());
  ctrl->popoverAction();
  ASSERT_NE(ctrl->symbolPopover(), nullptr);
  EXPECT_NE(ctrl->symbolPopover()->symbolSelectorView()->deleteButton(), nullptr);
  ctrl->deleteCategoryImage();
  EXPECT_EQ(ctrl->symbolPopover(), nullptr);
  EXPECT_TRUE(plain->image_name().isEmpty());

  // Pictures: a file that is not an image, or too large, changes nothing.
  QTemporaryDir dir;
  QFile text(dir.filePath(QStringLiteral("notes.png")));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not a picture");
  text.close();
  QFile big(dir.filePath(QStringLiteral("big.png")));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  big.resize(17 * 1024 * 1024);
  big.close();
  for (const QString& path : {text.fileName(), big.fileName()}) {
    const QImage image = KvImagePicker::imageFromLocalFile(path);
    EXPECT_TRUE(image.isNull());
    ctrl->changeCategoryImageTo(image);
    EXPECT_TRUE(plain->image_name().isEmpty());
  }
  QImage picture(40, 40, QImage::Format_ARGB32);
  picture.fill(Qt::blue);
  ctrl->changeCategoryImageTo(picture);
  EXPECT_FALSE(plain->image_name().isEmpty());
  EXPECT_FALSE(plain->image_name().startsWith(QLatin1Char('#')));

  // A category deleted while shown empties the editor and closes the chooser.
  ctrl->popoverAction();
  ASSERT_NE(ctrl->symbolPopover(), nullptr);
  cm->deleteCategoryUseSuperCatForEntriesIfPossible(plain, false);
  EXPECT_EQ(ctrl->category(), nullptr);
  EXPECT_EQ(ctrl->symbolPopover(), nullptr);
  EXPECT_TRUE(view->showNoSelection());
}

}  // namespace
