// Menus marking and finding items through submenus, the pop-up button that shows their
// selection, and the float slider.
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "FontTable.h"
#include "KvCCurrencyManager.h"
#include "KvColor.h"
#include "KvCCurrencyManagerGUISupport.h"
#include "KvImageView.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvSlider.h"
#include "KvView.h"
#include "NotificationCenter.h"
#include "ToolkitTestSupport.h"

namespace {

// top: A, B (sub: B1, B2 (sub: B2a, B2b)), C
struct Tree {
  KvMenu top;
  // Finds items by title. The map holds plain pointers and doesn't own the items, so it is of use
  // just as long as the menus live.
  std::map<QString, KvMenuItem*> items;
  Tree() {
    // Returns the new item so that a submenu can be attached in the same statement. The tags spell
    // the path: 221 is the first item in the second item of the second top-level item.
    auto add = [this](KvMenu& menu, const char* title, qint64 tag) {
      auto* item = new KvMenuItem(QString::fromLatin1(title));
      item->setTag(tag);
      menu.addItem(item);
      items[QString::fromLatin1(title)] = item;
      return item;
    };
    add(top, "A", 1);
    auto* b = new KvMenu;
    add(top, "B", 2)->setSubmenu(b);
    add(*b, "B1", 21);
    auto* b2sub = new KvMenu;
    add(*b, "B2", 22)->setSubmenu(b2sub);
    add(*b2sub, "B2a", 221);
    add(*b2sub, "B2b", 222);
    add(top, "C", 3);
  }
  // The states in a fixed order, the same as in the step table below: 1 is the chosen item, -1 an
  // item whose submenu holds the choice, 0 the rest. A new item in the tree needs its place in
  // both.
  QString states() const {
    QStringList parts;
    for (const char* name : {"A", "B", "B1", "B2", "B2a", "B2b", "C"}) {
      parts << QString::number(items.at(QString::fromLatin1(name))->state());
    }
    return parts.join(u' ');
  }
};

TEST(Menus, SelectionWalk) {
  Tree tree;
  struct Step {
    const char* what;
    std::function<bool()> select;
    bool found;
    const char* states;  // A B B1 B2 B2a B2b C
  };
  // The steps share one tree, so each line also proves that the marks of the step before are gone.
  // Tag 222 marks B2b with 1 and the two items on the way to it, B and B2, with -1. A search that
  // fails returns false and clears the old selection instead of keeping it.
  const Step steps[] = {
      {"two levels deep by tag", [&] { return tree.top.selectItemWithTag(222); }, true,
       "0 -1 0 -1 0 1 0"},
      {"top level by item", [&] { return tree.top.selectItem(tree.items.at(QStringLiteral("C"))); },
       true, "0 0 0 0 0 0 1"},
      {"again the same", [&] { return tree.top.selectItem(tree.items.at(QStringLiteral("C"))); },
       true, "0 0 0 0 0 0 1"},
      {"by title one level deep",
       [&] { return tree.top.selectItemWithTitle(QStringLiteral("B1")); }, true, "0 -1 1 0 0 0 0"},
      {"a missing tag", [&] { return tree.top.selectItemWithTag(99); }, false, "0 0 0 0 0 0 0"},
      {"no item", [&] { return tree.top.selectItem(nullptr); }, false, "0 0 0 0 0 0 0"},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(step.select(), step.found) << step.what;
    EXPECT_EQ(tree.states(), QString::fromLatin1(step.states)) << step.what;
  }
  EXPECT_EQ(tree.top.itemWithTag(221), tree.items.at(QStringLiteral("B2a")));
  EXPECT_EQ(tree.top.itemWithTitle(QStringLiteral("B2b")), tree.items.at(QStringLiteral("B2b")));
  EXPECT_EQ(tree.top.itemWithTag(7), nullptr);
  EXPECT_EQ(tree.top.itemWithTitle(QString()), nullptr);
}

TEST(Menus, RepresentedObjectsAreFoundByIdentity) {
  Tree tree;
  auto object = std::make_shared<QString>(QStringLiteral("account"));
  // The same contents at another address: a search that compared values would find B2a with this
  // one too.
  auto equal = std::make_shared<QString>(QStringLiteral("account"));
  tree.items.at(QStringLiteral("B2a"))->setRepresentedObject(object);
  EXPECT_EQ(tree.top.itemWithRepresentedObject(object.get()), tree.items.at(QStringLiteral("B2a")));
  EXPECT_EQ(tree.top.itemWithRepresentedObject(equal.get()), nullptr);
  // Six of the seven items carry no represented object, yet a null pointer must not match them.
  EXPECT_EQ(tree.top.itemWithRepresentedObject(nullptr), nullptr);
}

TEST(Menus, PicturesFitIntoSixteenPoints) {
  struct Case {
    QSize pixels;
    QSizeF points;
  };
  // The longer side decides: 32 x 16 pixels are shown at half size, 16 x 8 points. A picture that
  // already fits, like 10 x 4, is not enlarged.
  for (const Case& c : {Case{QSize(32, 16), QSizeF(16, 8)}, Case{QSize(16, 32), QSizeF(8, 16)},
                        Case{QSize(16, 16), QSizeF(16, 16)}, Case{QSize(10, 4), QSizeF(10, 4)}}) {
    QImage image(c.pixels, QImage::Format_ARGB32);
    image.fill(Qt::red);
    KvMenuItem item(QStringLiteral("x"), image, QString(), nullptr, nullptr);
    EXPECT_EQ(item.image().deviceIndependentSize(), c.points)
        << c.pixels.width() << "x" << c.pixels.height();
    // The shrinking is done through the device pixel ratio, not by resampling: 32 pixels at ratio
    // 2 make 16 points, and the full detail remains for dense screens.
    EXPECT_EQ(item.image().size(), c.pixels) << "the pixels stay";
  }
}

TEST(Menus, ItemActionsRunWhileTheirTargetLives) {
  auto target = std::make_unique<QObject>();
  int runs = 0;
  KvMenuItem item(QStringLiteral("Open"), QImage(), QStringLiteral("open:"), target.get(),
                  [&](KvMenuItem&) { ++runs; });
  // Runs the action once. After the target is deleted the second trigger() must do nothing, so the
  // count stays at 1, while the item itself and its action name live on.
  item.trigger();
  target.reset();
  item.trigger();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(item.actionName(), QStringLiteral("open:"));
}

// A pop-up button whose menu never opens a window: the test records the opening.
class RecordingPopUp : public KvPopUpButton {
 public:
  using KvPopUpButton::KvPopUpButton;
  int opened = 0;

 protected:
  // Leaves out the base class's opening, so presses and keys can be sent to the button without a
  // menu taking over the input.
  void openMenu() override { ++opened; }
};

TEST(PopUpButton, ShowsTheSelectionAlsoDeepInSubmenus) {
  KvPopUpButton button(QRectF(0, 0, 160, 24));
  // Type 1 keeps the frame as given; a button left at its initial type widens it, as the frame
  // tests below show.
  button.setControlType(1);
  auto* menu = new KvMenu;
  auto* a = new KvMenuItem(QStringLiteral("Alpha"));
  a->setTag(1);
  menu->addItem(a);
  auto* sub = new KvMenu;
  auto* parent = new KvMenuItem(QStringLiteral("More"));
  parent->setSubmenu(sub);
  menu->addItem(parent);
  auto* deep = new KvMenuItem(QStringLiteral("Deep"));
  deep->setTag(42);
  sub->addItem(deep);
  button.setMenu(menu);
  // setMenu() makes the button the menu's delegate. Through this link a choice made in the menu
  // itself, like the trigger() at the end, reaches the button's title.
  EXPECT_EQ(menu->menuDelegate(), &button);

  EXPECT_TRUE(button.selectItemWithTag(42));
  EXPECT_EQ(button.title(), QStringLiteral("Deep"));
  EXPECT_EQ(button.selectedItem(), deep);
  EXPECT_EQ(parent->state(), -1);
  button.selectItemAtIndex(0);
  EXPECT_EQ(button.title(), QStringLiteral("Alpha"));
  EXPECT_EQ(parent->state(), 0);
  // Indexes count the top level alone, here 0 for Alpha and 1 for More, so -1 and 2 are both
  // outside. The button then keeps its choice, whereas KvMenu clears its marks when a selection
  // fails.
  for (qint64 index : {-1, 2}) {
    button.selectItemAtIndex(index);
    EXPECT_EQ(button.title(), QStringLiteral("Alpha")) << index;
  }
  // An item of no menu is refused in the same way. It can live on the stack because it is not
  // added anywhere.
  KvMenuItem stranger(QStringLiteral("Stranger"));
  button.selectItem(&stranger);
  EXPECT_EQ(button.title(), QStringLiteral("Alpha"));
  button.selectItemWithTitle(QStringLiteral("Deep"));
  EXPECT_EQ(button.titleOfSelectedItem(), QStringLiteral("Deep"));
  // A choice in the open menu, reported by the menu.
  a->trigger();
  EXPECT_EQ(button.title(), QStringLiteral("Alpha"));
  EXPECT_EQ(a->state(), 1);
}

// Items added to a pop-up without a choice: the first one shows and is answered as chosen; a
// later one changes nothing, and no item's action runs.
TEST(PopUpButton, TheFirstItemAddedIsTheChoice) {
  KvPopUpButton button(QRectF(0, 0, 160, 24));
  EXPECT_EQ(button.selectedItem(), nullptr);
  int actions = 0;
  auto* first = new KvMenuItem(QStringLiteral("PIN/TAN"), QImage(), QStringLiteral("choose:"),
                               nullptr, [&actions](KvMenuItem&) { ++actions; });
  button.addItem(first);
  auto* second = new KvMenuItem(QStringLiteral("Chip card"));
  button.addItem(second);
  EXPECT_EQ(button.selectedItem(), first);
  EXPECT_EQ(button.title(), QStringLiteral("PIN/TAN"));
  EXPECT_EQ(actions, 0);
  // The choice that came with the first item is no lock: an explicit selection replaces it as
  // usual.
  button.selectItem(second);
  EXPECT_EQ(button.title(), QStringLiteral("Chip card"));
}

TEST(PopUpButton, PicturesOnlyWithShowImage) {
  KvPopUpButton button(QRectF(0, 0, 160, 24));
  button.setControlType(1);
  QImage picture(16, 16, QImage::Format_ARGB32);
  picture.fill(Qt::blue);
  auto* item = new KvMenuItem(QStringLiteral("Card"), picture, QString(), nullptr, nullptr);
  button.addItem(item);
  button.addItem(new KvMenuItem(QStringLiteral("Plain")));
  button.selectItem(item);
  // Selecting an item with a picture doesn't create the image view while pictures are switched
  // off.
  EXPECT_EQ(button.imageView(), nullptr);
  button.setShowImage(true);
  // The choice goes to the other item and back, so that the button updates with the switch on
  // before the image view is looked at.
  button.selectItemAtIndex(1);
  button.selectItem(item);
  ASSERT_NE(button.imageView(), nullptr);
  EXPECT_FALSE(button.imageView()->image().isNull());
  // Switching off doesn't remove the view. It stays and loses its picture when the next selection
  // updates the button, so code that holds the view must expect a null image.
  button.setShowImage(false);
  button.selectItemAtIndex(1);
  EXPECT_TRUE(button.imageView()->image().isNull()) << "emptied on the next update";
}

TEST(PopUpButton, NeededWidth) {
  struct Case {
    QStringList titles;
    double expected;
  };
  // Has to be the font the button measures with, the system font at 13 points, or the widths below
  // would not agree.
  const QFontMetricsF metrics(kvp::FontTable::systemFont(13));
  const QString wide = QStringLiteral("A rather wide title here");
  const Case cases[] = {
      {{}, 40},
      {{QStringLiteral("i")}, 40},
      {{QStringLiteral("i"), wide}, metrics.horizontalAdvance(wide) + 22},
  };
  // 40 is the least width, used for an empty pop-up and for a narrow title. Above that the widest
  // title counts plus 22 points, whether it is chosen or not: in the last case the choice is "i",
  // the first item added, and the width still comes from the second.
  for (const Case& c : cases) {
    KvPopUpButton button(QRectF(0, 0, 100, 24));
    for (const QString& title : c.titles) button.addItem(new KvMenuItem(title));
    EXPECT_NEAR(button.neededWidth(), c.expected, 0.01) << c.titles.join(u',').toStdString();
  }
}

// The system look widens a pop-up by its bezel once: resizing the pane it stands in moves and
// stretches it by its autoresizing rule, never widening it again (it used to grow 5 points a
// resize until it ran past its field and out of its pane).
TEST(PopUpButton, SystemBezelIsAddedOnceAcrossResizesOfItsSuperview) {
  const struct {
    unsigned mask;
    double widthChange;  // of the pop-up, for a superview 100 points wider
  } rules[] = {{kvp::ViewNotSizable, 0}, {kvp::ViewMinXMargin, 0}, {kvp::ViewWidthSizable, 100}};
  for (const auto& rule : rules) {
    SCOPED_TRACE(rule.mask);
    KvView pane(QRectF(0, 0, 400, 200));
    auto* popUp = new KvPopUpButton();
    popUp->setControlType(0);
    pane.addSubview(popUp);
    popUp->setAutoresizingMask(rule.mask);
    // Setting the frame is what adds the bezel: x moves 2 points to the left, 20 to 18, and the
    // width grows by 5, 200 to 205. The height stays.
    popUp->setFrame(QRectF(20, 20, 200, 22));
    const QRectF placed(18, 20, 205, 22);
    ASSERT_EQ(popUp->frame(), placed);
    // Each round changes the width, then the height, and ends at the starting size of 400 x 200. A
    // bezel added again on any of the nine resizes would pile up and show as a width above 205.
    for (int i = 0; i < 3; ++i) {
      pane.setFrameSize(QSizeF(500, 200));
      pane.setFrameSize(QSizeF(400, 260));
      pane.setFrameSize(QSizeF(400, 200));
    }
    EXPECT_EQ(popUp->frame(), placed);
    // frame() is the toolkit's rectangle and geometry() the widget's real place. Both are
    // compared, since one could drift while the other looks right.
    EXPECT_EQ(popUp->geometry(), placed.toRect());
    // One more resize, this time not undone, shows that the mask still works: the width becomes
    // 305 for a sizable width and stays 205 for the two other rules.
    pane.setFrameSize(QSizeF(500, 200));
    EXPECT_EQ(popUp->frame().width(), placed.width() + rule.widthChange);
  }
}

TEST(PopUpButton, OneNotificationPerPressAndKeyBeforeOpening) {
  RecordingPopUp button(QRectF(0, 0, 100, 24));
  button.addItem(new KvMenuItem(QStringLiteral("One")));
  int posted = 0;
  // Starts at -1, a value the count of openings can't have, so a notification that did not come is
  // not mistaken for one that came before any opening.
  int openedWhenPosted = -1;
  QObject context;
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvPopUpButton::mouseDownNotification(), &button,
      [&](const kvp::Notification&) {
        ++posted;
        // Takes the count at the moment of posting. The first press has already opened the menu
        // once, so the second press must still find 1 here; a 2 would mean that the menu opened
        // first.
        openedWhenPosted = button.opened;
      },
      &context);
  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(50, 12));
  EXPECT_EQ(posted, 0) << "without the flag nothing is posted";
  // The flag governs the notification alone; the menu opens either way.
  EXPECT_EQ(button.opened, 1);
  button.setPostNotificationForMouseDown(true);
  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(50, 12));
  EXPECT_EQ(posted, 1);
  EXPECT_EQ(openedWhenPosted, 1) << "posted before the menu opens";
  // The Down key takes the same path as a press: one notification, then the opening, the third in
  // this test.
  QTest::keyClick(&button, Qt::Key_Down);
  EXPECT_EQ(posted, 2);
  EXPECT_EQ(button.opened, 3);
  // A letter is not an opening key, and no title here begins with A, so nothing is posted.
  QTest::keyClick(&button, Qt::Key_A);
  EXPECT_EQ(posted, 2);
}

TEST(PopUpButton, SystemLookFrameAndThemeColour) {
  KvPopUpButton button;
  button.setFrame(QRectF(10, 0, 100, 24));
  EXPECT_EQ(button.frame(), QRectF(8, 0, 105, 24));
  button.setControlType(1);
  // The frame is set again because the type decides what setFrame() does with it: under type 1 the
  // rectangle is taken unchanged, without the 2 points to the left and the 5 in width.
  button.setFrame(QRectF(10, 0, 100, 24));
  EXPECT_EQ(button.frame(), QRectF(10, 0, 100, 24));
  // The arrows' height of 15 is centred in the 24 points of the button: (24 - 15) / 2 = 4.5.
  EXPECT_EQ(button.rectOfArrow(), QRectF(3, 4.5, 10, 15));
}

class PopUpPixels : public ::testing::TestWithParam<double> {
 protected:
  double ratio() const { return GetParam(); }
  // Takes points and cuts the product down to a whole pixel: y = 16.5 is row 16 at ratio 1 and row
  // 33 at ratio 2.
  QColor at(const QImage& image, double x, double y) const {
    return image.pixelColor(int(x * ratio()), int(y * ratio()));
  }
};

TEST_P(PopUpPixels, ArrowsAndTitle) {
  KvPopUpButton button(QRectF(0, 0, 160, 24));
  button.setControlType(2);  // no field background
  // Pure red for the arrows and pure blue for the title let the scan below tell them apart by
  // colour alone.
  button.setArrowsColor(KvColor(1, 0, 0, 1));
  button.setTitle(QStringLiteral("IIIIIIIIII"));
  button.setTitleColor(KvColor(0, 0, 1, 1));
  const QImage image = renderAtRatio(button, ratio());
  // Arrows in (3, 4.5, 10, 15): the tips' middles, nothing between the two triangles.
  EXPECT_TRUE(near(at(image, 8, 7), Qt::red, 40)) << at(image, 8, 7).name().toStdString();
  EXPECT_TRUE(near(at(image, 8, 16.5), Qt::red, 40)) << at(image, 8, 16.5).name().toStdString();
  // y = 12 is the middle of the arrows' rectangle, 4.5 + 15 / 2, and x = 8 its centre, 3 + 10 / 2.
  // The gap between the triangles has to be fully clear there, which also shows that type 2 paints
  // no background.
  EXPECT_EQ(at(image, 8, 12).alpha(), 0);
  // The title starts at floor(18 + p) = 18.
  bool blueBefore = false, blueAfter = false;
  for (int x = 0; x < int(image.width()); ++x) {
    for (int y = 0; y < image.height(); ++y) {
      const QColor c = image.pixelColor(x, y);
      // The limits on red and alpha keep the arrows and the faintest edge pixels of the letters
      // out. Column 18 at ratio 1, or 36 at ratio 2, is the first one where blue may appear.
      if (c.blue() > 100 && c.red() < 60 && c.alpha() > 60)
        (x < int(18 * ratio()) ? blueBefore : blueAfter) = true;
    }
  }
  EXPECT_FALSE(blueBefore);
  EXPECT_TRUE(blueAfter);
  button.setEnabled(false);
  const QImage disabled = renderAtRatio(button, ratio());
  int strongest = 0;
  // Starts to the right of the arrows, so that the title alone is measured. An alpha of 0.2 is 51
  // of 255, with one step allowed for rounding; the lower limit makes sure that the title was
  // drawn at all.
  for (int x = int(18 * ratio()); x < disabled.width(); ++x) {
    for (int y = 0; y < disabled.height(); ++y)
      strongest = std::max(strongest, disabled.pixelColor(x, y).alpha());
  }
  EXPECT_LE(strongest, 52) << "the title at alpha 0.2";
  EXPECT_GT(strongest, 20);
}

INSTANTIATE_TEST_SUITE_P(Ratios, PopUpPixels, ::testing::Values(1.0, 2.0));

TEST(Slider, FloatBoundsInTenThousandSteps) {
  KvSlider slider(QRectF(0, 0, 200, 20));
  slider.setMinimumValue(-1.5f);
  slider.setMaximumValue(2.5f);
  struct Case {
    float set, read;
  };
  // The range of 4 in 10000 steps gives 0.0004 a step. For 0.12345 that is (0.12345 + 1.5) /
  // 0.0004 = 4058.6, rounded to step 4059, which reads back as 0.1236; cutting off would give
  // 0.1232 and fail the tolerance. Values beyond the bounds, 9 and -9, end on the nearer bound.
  for (const Case& c : {Case{0.5f, 0.5f}, Case{-1.5f, -1.5f}, Case{9.0f, 2.5f}, Case{-9.0f, -1.5f},
                        Case{0.12345f, 0.1236f}}) {
    // value() is read straight afterwards, so it has to give the new value at once even when
    // animation is asked for.
    slider.setValueAnimated(c.set, true);
    EXPECT_NEAR(slider.value(), c.read, 1e-4) << c.set;
  }
  EXPECT_EQ(slider.minimumValue(), -1.5f);
  slider.setTickMarkPosition(1);
  EXPECT_EQ(slider.tickMarkPosition(), 1);
  slider.setTickMarkPosition(7);
  EXPECT_EQ(slider.tickMarkPosition(), 1) << "other positions are ignored";
  slider.setTickMarkPosition(0);
  EXPECT_EQ(slider.tickMarkPosition(), 0);
  slider.setNumberOfTickMarks(5);
  EXPECT_EQ(slider.numberOfTickMarks(), 5);
  QObject target;
  float seen = 0;
  int runs = 0;
  slider.setActionForTarget(QStringLiteral("changed:"), &target, [&](KvSlider& s) {
    ++runs;
    // Read inside the action, to show that the slider already has its new value when the action
    // runs.
    seen = s.value();
  });
  slider.setValue(0);
  EXPECT_EQ(runs, 0) << "programmatic values run no action";
  // Goes through QAbstractSlider's own action, as a key press would, and so counts as a change by
  // the user.
  slider.triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(runs, 1);
  EXPECT_FLOAT_EQ(seen, 2.5f);
}

}  // namespace

namespace {

TEST(Menus, CurrenciesMenuStartsWithTheLocalesCurrency) {
  struct Case {
    const char* locale;
    QStringList leading;
  };
  // The locale's own currency leads, followed by USD and EUR without the one already listed. That
  // makes three entries for Switzerland and two for the others.
  const Case cases[] = {
      {"de_DE", {QStringLiteral("EUR"), QStringLiteral("USD")}},
      {"de_CH", {QStringLiteral("CHF"), QStringLiteral("USD"), QStringLiteral("EUR")}},
      {"en_US", {QStringLiteral("USD"), QStringLiteral("EUR")}},
  };
  // A default-constructed QLocale is the current default, kept here to be put back at the end,
  // since the default is shared by the whole process.
  const QLocale before;
  for (const Case& c : cases) {
    // Has to be set before the menu is built, because the menu takes its leading entries from the
    // default locale.
    QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
    // The menu comes as a plain pointer that belongs to the caller; each round deletes its own.
    std::unique_ptr<KvMenu> menu(
        KvCCurrencyManagerGUISupport::currenciesMenu(KvCCurrencyManager::sharedManager()));
    const QList<QAction*> actions = menu->actions();
    // Leaves room for the leading entries, the separator and at least two more, so the indexes
    // below are valid and the sort order has something to compare. It has to stop the test, as a
    // shorter list would be read past its end.
    ASSERT_GT(actions.size(), c.leading.size() + 2) << c.locale;
    for (qsizetype i = 0; i < c.leading.size(); ++i) {
      EXPECT_TRUE(actions[i]->text().startsWith(c.leading[i] + QStringLiteral(" - ")))
          << c.locale << " " << i;
    }
    EXPECT_TRUE(actions[c.leading.size()]->isSeparator()) << c.locale;
    // The codes after the separator, cut from the first three letters of each title. They are
    // compared with a sorted copy, so the test needs no list of currencies of its own.
    QStringList rest;
    for (qsizetype i = c.leading.size() + 1; i < actions.size(); ++i)
      rest << actions[i]->text().left(3);
    for (const QString& code : c.leading)
      EXPECT_FALSE(rest.contains(code)) << c.locale << " lists " << code.toStdString() << " twice";
    QStringList sorted = rest;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
      return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    EXPECT_EQ(rest, sorted) << c.locale;
    // The tag is the ISO number.
    auto* euro = menu->itemWithTag(978);
    ASSERT_NE(euro, nullptr);
    EXPECT_TRUE(euro->text().startsWith(QStringLiteral("EUR - ")));
  }
  QLocale::setDefault(before);
}

}  // namespace

namespace {

// A pop-up of the inspector's kind shows the focus ring while it has the keyboard focus, at
// both pixel ratios, and none without the focus.
TEST(PopUpButton, TheFocusedInspectorPopUpDrawsItsFocusRing) {
  QWidget window;
  window.resize(260, 60);
  // Takes the focus first, so the button can be measured without it, and gives the Tab key a place
  // to start from.
  auto* before = new QLineEdit(&window);
  before->setGeometry(0, 0, 40, 20);
  auto* button = new KvPopUpButton(QRectF(50, 10, 200, 30), &window);
  button->setControlType(3);
  button->setTitle(QStringLiteral("Groceries"));
  window.show();
  // A widget gets the keyboard focus only in an active window, so without this wait the focus
  // checks would depend on the window system's timing.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  before->setFocus();
  const QColor ring = KvColor::kavaroFocusColor().systemColor();
  // Counts the pixels in the ring's colour in a strip 3 points wide and 10 high at the left edge.
  // The alpha is taken out before comparing, since the ring may be blended; pixels of alpha 60 or
  // less don't count.
  const auto ringPixels = [&](double ratio) {
    const QImage image = renderAtRatio(*button, ratio);
    int count = 0;
    // Along the left edge, inside the bounds inset by 2 where the ring runs.
    for (int y = int(10 * ratio); y < int(20 * ratio); ++y)
      for (int x = int(1 * ratio); x < int(4 * ratio); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.alpha() > 60 && near(QColor(c.red(), c.green(), c.blue()), ring, 40)) ++count;
      }
    return count;
  };
  // The zero without focus shows that the field's own border is not taken for the ring, which
  // gives the count after the Tab key its meaning.
  for (double ratio : {1.0, 2.0}) EXPECT_EQ(ringPixels(ratio), 0) << ratio;
  QTest::keyClick(before, Qt::Key_Tab);
  ASSERT_TRUE(button->hasFocus());
  for (double ratio : {1.0, 2.0}) EXPECT_GT(ringPixels(ratio), 0) << ratio;
}

// A pop-up opened from the keyboard starts on its current choice: Space, Down, Return takes the
// item after it (the first Down used to land on the current choice itself and Return kept it).
TEST(PopUpButton, KeyboardOpeningStartsOnTheCurrentChoice) {
  QWidget window;
  window.resize(260, 60);
  auto* button = new KvPopUpButton(QRectF(10, 10, 200, 24), &window);
  button->setControlType(1);
  for (const char* title : {"None", "Car", "Clothing"}) {
    button->addItem(new KvMenuItem(QString::fromLatin1(title)));
  }
  button->selectItemAtIndex(0);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  button->setFocus();
  KvMenu* menu = button->menu();
  struct Case {
    Qt::Key opener;
    int downs;
    const char* chosen;
  };
  // The cases run on one button, each starting from the choice the last one left: None, then Car,
  // then Clothing. The last has no Down at all and shows that Return alone keeps the choice.
  for (const Case& c : {Case{Qt::Key_Space, 1, "Car"}, Case{Qt::Key_Return, 1, "Clothing"},
                        Case{Qt::Key_Space, 0, "Clothing"}}) {
    SCOPED_TRACE(c.chosen);
    QTest::keyClick(button, c.opener);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    // The heart of the test: the highlight is on the choice before any Down is sent. If it began
    // on nothing, the first Down would go to the first item.
    ASSERT_EQ(menu->activeAction(), button->selectedItem());
    for (int i = 0; i < c.downs; ++i) QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    // The title is read after the menu has closed, when the choice has reached the button.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }));
    EXPECT_EQ(button->title(), QString::fromLatin1(c.chosen));
  }
}

// Typing a code on the closed, focused pop-up of currencies chooses that currency at once, as
// typing in its open list highlights it: the item's action runs once and no menu opens.
TEST(PopUpButton, TypingOnTheClosedPopUpChoosesTheItemBeginningSo) {
  QWidget window;
  window.resize(320, 60);
  auto* button = new RecordingPopUp(QRectF(10, 10, 300, 24), &window);
  button->setControlType(1);
  button->setMenu(
      KvCCurrencyManagerGUISupport::currenciesMenu(KvCCurrencyManager::sharedManager()));
  QObject target;
  QStringList chosen;
  // actions() also gives the separator; the cast yields null for an entry that is no KvMenuItem,
  // and it is passed over. The action notes the code, the first three letters of the title.
  for (QAction* action : button->menu()->actions())
    if (auto* item = dynamic_cast<KvMenuItem*>(action))
      item->setActionForTarget(QStringLiteral("changeCurrency:"), &target,
                               [&](KvMenuItem& it) { chosen << it.text().left(3); });
  // Starts on another currency, so that the Swiss franc can't be the choice already.
  button->selectItem(button->menu()->itemWithTag(978));  // EUR
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  button->setFocus();
  // The keys follow one another without a pause, so they are taken as one growing beginning, in
  // lower case against titles in capitals.
  QTest::keyClicks(button, QStringLiteral("chf"));
  EXPECT_EQ(button->opened, 0);
  EXPECT_TRUE(button->title().startsWith(QStringLiteral("CHF - ")))
      << button->title().toStdString();
  // "c" chose the first currency beginning with C, "ch" and "chf" went on to the Swiss franc.
  ASSERT_FALSE(chosen.isEmpty());
  // Just the last entry is fixed. What "c" alone chooses depends on which currencies the list
  // holds.
  EXPECT_EQ(chosen.back(), QStringLiteral("CHF"));
  // A key no title begins with chooses nothing and is the button's own.
  const QString before = button->title();
  QTest::keyClick(button, Qt::Key_Exclam);
  EXPECT_EQ(button->title(), before);
  EXPECT_EQ(button->opened, 0);
}

}  // namespace
