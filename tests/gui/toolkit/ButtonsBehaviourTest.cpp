// What the buttons do: click order, sizes, selection, states, gestures, the colour panel and
// the account card's texts.
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAccessible>
#include <QtWidgets/QApplication>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Bundle.h"
#include "FontTable.h"
#include "KvAccountRepresentationButton.h"
#include "KvAdvancedView.h"
#include "KvButton.h"
#include "KvButtonProtocol.h"
#include "KvCheckbox.h"
#include "KvColorChooserButton.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvImageView.h"
#include "KvOFXAccount.h"
#include "KvOFXAccountInfo.h"
#include "KvSegmentedControl.h"
#include "KvSortButton.h"
#include "KvSortButtonProtocol.h"
#include "SVGData.h"
#include "ShapeLayer.h"
#include "ToolkitTestSupport.h"
#include "UserDefaults.h"

namespace {

// An account list entry as the OFX account list gives it: a description and an account number.
std::shared_ptr<KvOFXAccount> ofxAccountNamed(const QString& description, const QString& number) {
  // The description sits at the top level while the number lies two maps deeper, under
  // BANKACCTINFO and BANKACCTFROM. Both are passed as strings, so a number such as 000123 keeps
  // its leading zeros.
  return KvOFXAccount::make(std::make_shared<KvOFXAccountInfo>(
      QVariantMap{{QStringLiteral("DESC"), description},
                  {QStringLiteral("BANKACCTINFO"),
                   QVariantMap{{QStringLiteral("BANKACCTFROM"),
                                QVariantMap{{QStringLiteral("ACCTID"), number}}}}}}));
}

// Records the calls of the button and segment delegates and of the action, in order.
struct ControlEventRecorder : KvButtonProtocol, KvSegmentedControlProtocol {
  // All callbacks append to this one list, so comparing it checks the order between delegates and
  // action as well as their number.
  QStringList calls;
  QVariant lastArgument;
  void actionWillBePerformedByButton(KvButton&) override { calls << QStringLiteral("will"); }
  void actionWasPerformedByButton(KvButton&) override { calls << QStringLiteral("did"); }
  void buttonWasClicked(KvButton&) override { calls << QStringLiteral("segment"); }
  // The returned function captures this recorder by pointer, so the recorder must outlive any call
  // the button makes. The tests declare it before the button for that reason: locals are destroyed
  // in reverse order.
  KvButton::Action action() {
    return [this](const QVariant& argument) {
      calls << QStringLiteral("action");
      lastArgument = argument;
    };
  }
};

TEST(ButtonClicks, DelegatesAndActionInTheirOrder) {
  struct Case {
    const char* what;
    bool parameter;
    // Destroys the target after it was registered, while the button still holds the action.
    bool destroyTarget;
    bool segment;
    bool popup;
    QStringList expected;
    bool performed;
  };
  // The segment delegate hears of a click before the button delegate does. With a destroyed target
  // the button delegate still gets both of its calls, but the action between them is skipped and
  // sendAction() returns false.
  const Case cases[] = {
      {"plain click", false, false, false, false, {"will", "action", "did"}, true},
      {"parameter object", true, false, false, false, {"will", "action", "did"}, true},
      {"destroyed target", false, true, false, false, {"will", "did"}, false},
      {"segment", false, false, true, false, {"segment", "will", "action", "did"}, true},
      {"pop-up press", false, false, false, true, {"will", "action", "did"}, true},
  };
  for (const Case& c : cases) {
    ControlEventRecorder recorder;
    KvButton button(QRectF(0, 0, 80, 24));
    // Held by pointer so that a row can destroy the target while the button lives on.
    auto target = std::make_unique<QObject>();
    button.setActionForTarget(QStringLiteral("doIt:"), target.get(), recorder.action());
    button.setButtonDelegate(&recorder);
    if (c.parameter) button.setParameterObject(QStringLiteral("the parameter"));
    if (c.segment) button.setSegmentedDelegate(&recorder);
    if (c.destroyTarget) target.reset();
    // A pop-up button does its whole sequence on the press, so this branch sends a real mouse
    // press instead of calling sendAction(). The performed column then only decides whether the
    // argument is checked further down.
    if (c.popup) {
      button.setIsPopup(true);
      QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(40, 12));
      EXPECT_FALSE(button.isDown()) << "a pop-up button does not track";
      EXPECT_FALSE(button.isHighlighted());
    } else {
      EXPECT_EQ(button.sendAction(), c.performed) << c.what;
    }
    EXPECT_EQ(recorder.calls, c.expected)
        << c.what << ": " << recorder.calls.join(u',').toStdString();
    if (c.parameter) {
      EXPECT_EQ(recorder.lastArgument.toString(), QStringLiteral("the parameter"));
    }
    // Without a parameter object the action receives the button itself, wrapped as a QObject
    // pointer. The destroyed target is left out because its action never ran and lastArgument is
    // still empty.
    if (!c.parameter && c.performed) {
      EXPECT_EQ(recorder.lastArgument.value<QObject*>(), &button) << c.what;
    }
    // The count is taken over the whole list, so it must still be 1 after the release: the press
    // has already fired the action.
    if (c.popup) {
      QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(40, 12));
      EXPECT_EQ(recorder.calls.count(QStringLiteral("action")), 1)
          << "the release fires nothing more";
    }
  }
}

// No delegate is set here, so the list holds just the action. The click at (40, 12) is the middle
// of the 80 by 24 button.
TEST(ButtonClicks, AMouseClickInsideRunsTheActionOnce) {
  ControlEventRecorder recorder;
  QObject target;
  KvButton button(QRectF(0, 0, 80, 24));
  button.setActionForTarget(QStringLiteral("doIt:"), &target, recorder.action());
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(40, 12));
  EXPECT_EQ(recorder.calls, QStringList{QStringLiteral("action")});
}

TEST(ButtonClicks, TheSecondActionReplacesTheFirst) {
  QObject first, second;
  KvButton button;
  // The two actions add 1 and 10, so the total tells which of them ran: 10 means the second alone,
  // 11 would mean both.
  int runs = 0;
  button.setActionForTarget(QStringLiteral("first:"), &first, [&](const QVariant&) { runs += 1; });
  button.setActionForTarget(QStringLiteral("second:"), &second,
                            [&](const QVariant&) { runs += 10; });
  // A target that lost its action gives an empty result, as does a null target, rather than an
  // empty list.
  EXPECT_FALSE(button.actionsForTarget(&first));
  ASSERT_TRUE(button.actionsForTarget(&second));
  EXPECT_EQ(*button.actionsForTarget(&second), QStringList{QStringLiteral("second:")});
  EXPECT_FALSE(button.actionsForTarget(nullptr));
  button.sendAction();
  EXPECT_EQ(runs, 10);
}

TEST(ButtonClicks, ReturnReachesTheDefaultButtonThroughTheWindowOnce) {
  struct Case {
    const char* what;
    QString key;
    bool enabled;
    int expected;
  };
  // Both conditions must hold for Return to fire the button: its key equivalent is the carriage
  // return and it is enabled.
  const Case cases[] = {
      {"default button", QStringLiteral("\r"), true, 1},
      {"disabled default button", QStringLiteral("\r"), false, 0},
      {"other key equivalent", QStringLiteral("x"), true, 0},
  };
  for (const Case& c : cases) {
    QWidget window;
    window.resize(300, 100);
    auto* field = new QLineEdit(&window);
    auto* button = new KvButton(QRectF(10, 50, 80, 24), &window);
    button->setKeyEquivalent(c.key);
    button->setEnabled(c.enabled);
    int runs = 0;
    button->setActionForTarget(QStringLiteral("ok:"), &window, [&](const QVariant&) { ++runs; });
    window.show();
    // The key goes to the line edit, not to the button, so the action runs only if the key press
    // finds its way from the field through the window to the default button.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(runs, c.expected) << c.what;
  }
  // A default button moved into a window afterwards follows it.
  QWidget window;
  auto* field = new QLineEdit(&window);
  KvButton* button = new KvButton(QRectF(10, 50, 80, 24));
  button->setKeyEquivalent(QStringLiteral("\r"));
  int runs = 0;
  button->setActionForTarget(QStringLiteral("ok:"), &window, [&](const QVariant&) { ++runs; });
  // The key equivalent was set while the button had no window, so the link to the window has to be
  // made when the parent changes. This comes before show() because a child added to a visible
  // window stays hidden until it is shown itself.
  button->setParent(&window);
  window.show();
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(runs, 1);
}

TEST(ButtonSizes, NeededWidthAndSize) {
  // Expected sizes are computed from the same 13 point system font, so the test does not depend on
  // which font the machine has.
  const QFontMetricsF metrics(kvp::FontTable::systemFont(13));
  QImage bitmap(10, 10, QImage::Format_ARGB32);
  bitmap.fill(Qt::red);
  struct Case {
    const char* what;
    QString title;
    bool svg;
    bool bitmap;
    double expected;
  };
  // A title adds 28 to its rounded-up text width. Without a title the width is 68, which an SVG
  // does not change, while the 10 point wide bitmap brings it down to 40.
  const Case cases[] = {
      {"title", QStringLiteral("Transfer"), false, false,
       std::ceil(metrics.horizontalAdvance(QStringLiteral("Transfer"))) + 28},
      {"nothing", QString(), false, false, 68},
      {"svg only", QString(), true, false, 68},
      {"small bitmap", QString(), false, true, 40},
  };
  for (const Case& c : cases) {
    KvButton button(QRectF(0, 0, 80, 24));
    button.setText(c.title);
    if (c.svg) button.setSvgData(SVGData::svgNamed(QStringLiteral("svg/device_phone.svg")));
    if (c.bitmap) button.setImage(bitmap);
    EXPECT_NEAR(button.neededWidth(), c.expected, 1) << c.what;
  }
  KvButton titled;
  titled.setText(QStringLiteral("Transfer"));
  const QSizeF size = titled.neededSize();
  // neededSize() uses tighter margins than neededWidth(): 16 instead of 28 across, and 6 in
  // height.
  EXPECT_EQ(size.width(), std::ceil(metrics.size(0, QStringLiteral("Transfer")).width()) + 16);
  EXPECT_EQ(size.height(), std::ceil(metrics.size(0, QStringLiteral("Transfer")).height()) + 6);
  // With control type 0 both width queries must agree, and the height is tied to the widget's own
  // size hint less 8.
  titled.setControlType(0);
  EXPECT_EQ(titled.neededWidth(), titled.neededSize().width());
  EXPECT_EQ(titled.neededSize().height(), titled.sizeHint().height() - 8);
}

TEST(ButtonSizes, SystemLookGrowsLowFramesByControlSize) {
  struct Case {
    int controlSize;
    QRectF expected;
  };
  // A frame only 12 high is raised to 24, 20 or 16 by control size and widened evenly on both
  // sides, with y unchanged. For size 0 that is 6 points a side: x goes from 10 to 4 and the width
  // from 80 to 92.
  for (const Case& c : {Case{0, QRectF(4, 5, 92, 24)}, Case{1, QRectF(5, 5, 90, 20)},
                        Case{2, QRectF(9, 5, 82, 16)}}) {
    KvButton button;
    button.setControlType(0);
    button.setControlSize(c.controlSize);
    button.setFrame(QRectF(10, 5, 80, 12));
    EXPECT_EQ(button.frame(), c.expected) << c.controlSize;
    // A height of 30 is above all three minimum heights, so the frame must come back exactly as
    // given, without the sideways growth.
    button.setFrame(QRectF(10, 5, 80, 30));
    EXPECT_EQ(button.frame(), QRectF(10, 5, 80, 30)) << "high enough";
  }
  // Button style 1 switches the growth off even with control type 0, so the low frame is kept.
  KvButton drawn;
  drawn.setButtonStyle(1);
  drawn.setControlType(0);
  drawn.setFrame(QRectF(10, 5, 80, 12));
  EXPECT_EQ(drawn.frame(), QRectF(10, 5, 80, 12));
}

TEST(ButtonSizes, ClipSideKeepsTheRadiusForMinusOne) {
  KvButton button;
  button.clipSideWithCornerRadius(1, 7);
  // The side changes to 2 although the radius is -1; just the radius of 7 is carried over. Zero,
  // used below, is a real radius and does replace it.
  button.clipSideWithCornerRadius(2, -1);
  EXPECT_EQ(button.roundedBorder(), 2);
  EXPECT_EQ(button.cornerRadiusClip(), 7);
  button.clipSideWithCornerRadius(0, 0);
  EXPECT_EQ(button.cornerRadiusClip(), 0);
}

TEST(ButtonSizes, DefaultsImagePlacesAndDetailText) {
  KvButton button(QRectF(0, 0, 80, 60));
  EXPECT_EQ(button.controlType(), 1);
  EXPECT_EQ(button.buttonStyle(), 0);
  EXPECT_EQ(button.index(), -1);
  // The image view is created on demand, so callers must expect null until an image or SVG has
  // been set.
  EXPECT_EQ(button.imgView(), nullptr);
  button.setSvgData(SVGData::svgNamed(QStringLiteral("svg/device_phone.svg")));
  ASSERT_NE(button.imgView(), nullptr);
  struct Case {
    int style;
    QRectF frame;
  };
  // Setting the style alone must place the existing image view again. In the 80 by 60 button,
  // style 0 insets it by 5 on each side, giving 70 by 50, while style 1 keeps that inset at the
  // top but stops at y 31, leaving the lower part free.
  for (const Case& c :
       {Case{0, QRectF(5, 5, 70, 50)}, Case{1, QRectF(5, 5, 70, 26)}, Case{2, QRectF(2, 2, 76, 56)},
        Case{5, QRectF(1, 1, 78, 58)}, Case{6, QRectF(0, 7, 80, 32)}}) {
    button.setButtonStyle(c.style);
    EXPECT_EQ(button.imgView()->frame(), c.frame) << c.style;
  }
  button.setEnabled(false);
  EXPECT_EQ(button.imgView()->alpha_image(), 0.3);
  button.setEnabled(true);
  EXPECT_EQ(button.imgView()->alpha_image(), 1.0);
  // A detail line in the bottom quarter; a button too low for a font size still gets one.
  button.setDetailText(QStringLiteral("detail"));
  ASSERT_NE(button.detailTextField(), nullptr);
  // A quarter of the 60 point height is 15, so the line starts at 45; 2 points are left free on
  // either side, which makes it 76 wide.
  EXPECT_EQ(button.detailTextField()->geometry(), QRect(2, 45, 76, 15));
  // A quarter of 3 is less than one pixel, and a font needs a pixel size above zero, so the size
  // must be held at 1 or more.
  KvButton tiny(QRectF(0, 0, 40, 3));
  tiny.setDetailText(QStringLiteral("x"));
  // An empty optional leaves the existing detail text in place instead of clearing it.
  tiny.setDetailText(std::nullopt);
  ASSERT_NE(tiny.detailTextField(), nullptr);
  EXPECT_GE(tiny.detailTextField()->font().pixelSize(), 1);
  EXPECT_EQ(tiny.detailTextField()->text(), QStringLiteral("x"));
}

TEST(ButtonFocus, BecomingFirstResponderShowsTheButtonsOwnBounds) {
  QScrollArea area;
  area.resize(120, 100);
  auto* document = new QWidget;
  document->resize(100, 800);
  auto* holder = new QWidget(document);
  holder->setGeometry(0, 300, 100, 400);
  auto* button = new KvButton(QRectF(10, 250, 80, 24), holder);  // at 550 in the document
  area.setWidget(document);
  area.show();
  // The focus event is sent straight to the button, so the test does not rely on the window system
  // making the window active.
  QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(button, &focus);
  const int value = area.verticalScrollBar()->value();
  // The button spans 550 to 574 in the document. The scroll value must be at or above its top edge
  // and the viewport must reach past its bottom edge, so the whole button is visible. Scrolling to
  // 250, its position in the holder, would fail this.
  EXPECT_LE(value, 550);
  EXPECT_GE(value + area.viewport()->height(), 574);
  EXPECT_GT(value, 0);
}

// A second theme whose button title colour differs.
class ButtonTheme : public ::testing::Test {
 protected:
  // Writes the theme but does not select it, so a test can create its buttons under the standard
  // theme first.
  void SetUp() override {
    ASSERT_TRUE(QDir(resources.path()).mkpath(QStringLiteral("themes")));
    QFile theme(resources.filePath(QStringLiteral("themes/Dusk.theme")));
    ASSERT_TRUE(theme.open(QIODevice::WriteOnly));
    theme.write(
        "<Dusk><Colors><General><kavaroButtonFontColor_osx Red=\"0.9\" Green=\"0.8\" Blue=\"0.1\" "
        "Alpha=\"1\"/>"
        "</General></Colors></Dusk>");
    // Closing flushes the data to disk, so the later reload finds the complete file.
    theme.close();
  }
  // The folder and the theme key are set before the reload, since the colours are loaded again
  // only at that call and need both in place.
  void switchTheme() {
    kvp::Bundle::setResourcesFolderForTesting(resources.path());
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(QStringLiteral("Dusk"),
                                                              QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
  }
  // Bundle folder, user defaults and colours are shared by the whole process. They are put back,
  // and the colours reloaded last, so that later tests do not run with the Dusk colours.
  void TearDown() override {
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ThemeKey"));
    kvp::Bundle::setResourcesFolderForTesting(QString());
    KvColor::reloadKavaroColors();
  }
  // Removes its directory when the fixture is destroyed, which is after TearDown() has pointed the
  // bundle elsewhere.
  QTemporaryDir resources;
};

TEST_F(ButtonTheme, TitlesFollowTheThemeUnlessAColourWasSet) {
  KvButton standard;
  KvButton own;
  own.setTitleColor(KvColor(0.1, 0.2, 0.3, 1));
  // Both buttons exist before the switch, so this checks that a live button picks up the new
  // colour. Doing so must not mark the colour as one set by the caller, or the next theme change
  // would pass the button by.
  switchTheme();
  EXPECT_EQ(standard.titleColor(), KvColor(0.9, 0.8, 0.1, 1));
  EXPECT_FALSE(standard.notStdTitleColor());
  EXPECT_EQ(own.titleColor(), KvColor(0.1, 0.2, 0.3, 1));
}

// ---- Segmented control ----------------------------------------------------------------------

// A segment that reports a fixed needed width.
class FixedWidthButton : public KvButton {
 public:
  explicit FixedWidthButton(double width) : width_(width) {}
  // Overriding this removes fonts and titles from the calculation, so the control's needed width
  // can be compared with an exact number.
  double neededWidth() const override { return width_; }

 private:
  double width_;
};

TEST(SegmentedControl, LayoutFillsTheInnerWidthWithOnePointGaps) {
  struct Case {
    double width;
    int count;
    std::vector<double> widths;
  };
  // The widths add up to the control's width less 2 for the edges and 1 for each gap. For 102 with
  // 3 segments that is 102 - 2 - 2 = 98 = 33 + 33 + 32; for 7 segments it is 94, three of 14 and
  // four of 13. Wider segments come first.
  const Case cases[] = {
      {102, 3, {33, 33, 32}},
      {103, 3, {34, 33, 32}},
      {102, 7, {14, 14, 14, 13, 13, 13, 13}},
  };
  for (const Case& c : cases) {
    KvSegmentedControl control(QRectF(0, 0, c.width, 24));
    for (int i = 0; i < c.count; ++i)
      control.addButtonWithTitleSvg(QString::number(i), nullptr, QString(), nullptr, nullptr);
    // Walks along the segments from the inner edge at 1. The right edge of a QRectF is x plus
    // width, so adding 1 steps over the gap, and after the loop x - 1 is the end of the last
    // segment.
    double x = 1;
    for (int i = 0; i < c.count; ++i) {
      const QRectF f = control.buttonAtIndex(quint64(i))->frame();
      EXPECT_EQ(f, QRectF(x, 1, c.widths[size_t(i)], 22)) << c.width << " segment " << i;
      x = f.right() + 1;
    }
    EXPECT_EQ(x - 1, c.width - 1) << "the last segment ends at the inner edge";
  }
  KvSegmentedControl control(QRectF(0, 0, 300, 24));
  for (double w : {40.0, 60.0, 50.0}) control.addButton(new FixedWidthButton(w));
  EXPECT_EQ(control.neededWidth(), 182.0f);
  // The index equals the number of segments, the first one out of range, and gives null.
  EXPECT_EQ(control.buttonAtIndex(3), nullptr);
}

TEST(SegmentedControl, SelectionSequences) {
  KvSegmentedControl control(QRectF(0, 0, 150, 24));
  // Each action stores the selection it sees while it runs, so the list proves that the control
  // updates the selection before calling the action.
  std::vector<qint64> seenByActions;
  for (int i = 0; i < 3; ++i) {
    control.addButtonWithTitleSvg(
        QString::number(i), nullptr, QStringLiteral("pick:"), &control,
        [&](const QVariant&) { seenByActions.push_back(control.selectedSegment()); });
  }
  const KvColor title = control.buttonsTitleColor();
  // The title of a selected segment is the inverse of the normal title colour.
  const KvColor selectedTitle = *KvColor::inverseOfColor(title);
  struct Step {
    const char* what;
    std::function<void()> act;
    qint64 selected;
    std::vector<qint64> actions;
  };
  // The steps run on one control and build on each other, so the actions column is cumulative.
  // Clicking the selected segment again runs its action but does not deselect it, while
  // setSelectedIndex() never runs an action and ignores an index out of range.
  const Step radio[] = {
      {"click 2", [&] { control.buttonAtIndex(2)->click(); }, 2, {2}},
      {"click 0", [&] { control.buttonAtIndex(0)->click(); }, 0, {2, 0}},
      {"click 0 again", [&] { control.buttonAtIndex(0)->click(); }, 0, {2, 0, 0}},
      {"select 5: ignored", [&] { control.setSelectedIndex(5); }, 0, {2, 0, 0}},
      {"select 1: no action", [&] { control.setSelectedIndex(1); }, 1, {2, 0, 0}},
  };
  for (const Step& step : radio) {
    step.act();
    EXPECT_EQ(control.selectedSegment(), step.selected) << step.what;
    EXPECT_EQ(seenByActions, step.actions) << step.what;
    for (qint64 i = 0; i < 3; ++i) {
      KvButton* b = control.buttonAtIndex(quint64(i));
      EXPECT_EQ(b->isSelected(), i == step.selected) << step.what << " segment " << i;
      EXPECT_EQ(b->titleColor(), i == step.selected ? selectedTitle : title)
          << step.what << " segment " << i;
    }
  }
  // Removal: the selection behind the removed segment follows its segment; on it, it goes.
  ASSERT_TRUE(control.removeButtonAtIndex(0));
  // Segment 1 was selected by the last step. Removing segment 0 moves it to index 0, and the
  // selection and the stored indexes must move with it.
  EXPECT_EQ(control.selectedSegment(), 0);
  EXPECT_EQ(control.buttonAtIndex(0)->index(), 0);
  EXPECT_EQ(control.buttonAtIndex(1)->index(), 1);
  EXPECT_TRUE(control.buttonAtIndex(0)->isSelected());
  ASSERT_TRUE(control.removeButtonAtIndex(0));
  // Removing the selected segment leaves nothing selected; the neighbour does not take over.
  EXPECT_EQ(control.selectedSegment(), -1);
  EXPECT_EQ(control.countOfButtons(), 1);
  EXPECT_FALSE(control.removeButtonAtIndex(3));
  // The index -1 stands for the last segment, and the call returns false once the control is
  // empty.
  ASSERT_TRUE(control.removeButtonAtIndex(-1));
  EXPECT_FALSE(control.removeButtonAtIndex(-1)) << "no segment left";

  // Momentary segments keep no selection.
  KvSegmentedControl momentary(QRectF(0, 0, 150, 24));
  momentary.buttonsShouldStaySelected(false);
  int runs = 0;
  for (int i = 0; i < 2; ++i) {
    momentary.addButtonWithTitleSvg(QString::number(i), nullptr, QStringLiteral("go:"), &momentary,
                                    [&](const QVariant&) { ++runs; });
  }
  momentary.buttonAtIndex(1)->click();
  momentary.buttonAtIndex(0)->click();
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(momentary.selectedSegment(), -1);
  EXPECT_FALSE(momentary.buttonAtIndex(0)->isSelected());
  EXPECT_EQ(momentary.buttonAtIndex(0)->titleColor(), momentary.buttonsTitleColor());
}

TEST(SegmentedControl, RoundedStyleClipsTheOuterSides) {
  KvSegmentedControl control(QRectF(0, 0, 150, 24));
  control.setSegmentedStyle(1);
  control.addButtonWithTitleSvg(QStringLiteral("a"), nullptr, QString(), nullptr, nullptr);
  // A lone segment is both first and last, so it gets 3, both sides rounded. With more segments
  // the first gets 1, the last 2 and those between 0, so adding one must also update its
  // neighbours.
  EXPECT_EQ(control.buttonAtIndex(0)->roundedBorder(), 3);
  control.addButtonWithTitleSvg(QStringLiteral("b"), nullptr, QString(), nullptr, nullptr);
  control.addButtonWithTitleSvg(QStringLiteral("c"), nullptr, QString(), nullptr, nullptr);
  EXPECT_EQ(control.buttonAtIndex(0)->roundedBorder(), 1);
  EXPECT_EQ(control.buttonAtIndex(1)->roundedBorder(), 0);
  EXPECT_EQ(control.buttonAtIndex(2)->roundedBorder(), 2);
  EXPECT_EQ(control.buttonAtIndex(2)->cornerRadiusClip(), 4);
  // Inserting in front numbers and clips every segment again.
  auto* front = new KvButton;
  // The control has three segments, so 3 would be the place after the last, yet it is refused. The
  // button is not taken over by the failed call and can be inserted at 0 next.
  EXPECT_FALSE(control.addButtonAtIndex(front, 3)) << "only -1 appends";
  ASSERT_TRUE(control.addButtonAtIndex(front, 0));
  EXPECT_EQ(front->roundedBorder(), 1);
  EXPECT_EQ(control.buttonAtIndex(1)->roundedBorder(), 0);
  EXPECT_EQ(control.buttonAtIndex(3)->index(), 3);
}

// ---- Check box ------------------------------------------------------------------------------

TEST(Checkbox, StatesAndTheirSequence) {
  struct Next {
    qint64 from;
    bool mixedAllowed;
    qint64 next;
  };
  // From 0 the next state is -1 only if the mixed state is allowed. A box already at -1 goes on to
  // 1 even when it is not allowed.
  for (const Next& c :
       {Next{0, false, 1}, Next{0, true, -1}, Next{1, false, 0}, Next{-1, false, 1}}) {
    KvCheckbox box;
    box.setAllowsMixedState(c.mixedAllowed);
    box.setCheckboxState(c.from);
    EXPECT_EQ(box.nextState(), c.next) << c.from << " " << c.mixedAllowed;
  }
  struct SetOn {
    qint64 from;
    bool on;
    qint64 expected;
  };
  // Setting on or off resolves a mixed box to 1 or 0, so -1 never remains afterwards.
  for (const SetOn& c : {SetOn{-1, true, 1}, SetOn{-1, false, 0}, SetOn{0, false, 0},
                         SetOn{1, true, 1}, SetOn{0, true, 1}}) {
    KvCheckbox box;
    box.setCheckboxState(c.from);
    box.setIsON(c.on);
    EXPECT_EQ(box.checkboxState(), c.expected) << c.from << " " << c.on;
    EXPECT_TRUE(box.checkboxTickLayer()->animations().empty())
        << "programmatic changes do not animate";
    // The tick layer stays in place and is merely hidden when the box is off.
    EXPECT_EQ(box.checkboxTickLayer()->isHidden(), c.expected == 0);
  }
}

TEST(Checkbox, AClickAnimatesAndCallsTheAction) {
  KvCheckbox box(QRectF(0, 0, 80, 20));
  EXPECT_EQ(box.checkboxBackgroundLayer()->fillColor(), QColor(Qt::white));
  EXPECT_EQ(box.checkboxBackgroundLayer()->strokeColor(),
            KvColor::kavaroCheckBoxColor().systemColor());
  QObject target;
  KvCheckbox* seen = nullptr;
  box.setTargetAction(&target, [&](KvCheckbox& sender) { seen = &sender; });
  // The layers take their time from this value, so the 0.25 s animation runs from 10 to 10.25 and
  // can be checked at 10.1 and 10.3 without waiting.
  box.setClockTime(10);
  QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(7, 10));
  // The thicker outline is the pressed look of an empty box and must go back to 1.0 on release.
  EXPECT_EQ(box.checkboxBackgroundLayer()->lineWidth(), 1.6) << "pressed";
  QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(7, 10));
  EXPECT_EQ(box.checkboxBackgroundLayer()->lineWidth(), 1.0);
  EXPECT_EQ(seen, &box);
  EXPECT_EQ(box.checkboxState(), 1);
  EXPECT_FALSE(box.checkboxTickLayer()->animations().empty());
  EXPECT_TRUE(box.rootLayer()->hasRunningAnimations(10.1));
  EXPECT_FALSE(box.rootLayer()->hasRunningAnimations(10.3)) << "0.25 s on the host's clock";
  // Pressing an on box darkens its fill.
  QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(7, 10));
  EXPECT_EQ(box.checkboxBackgroundLayer()->fillColor(),
            KvColor(59 / 255.0, 153 / 255.0, 252 / 255.0, 1).shadowWithLevel(0.2).systemColor());
  // Released outside: no click.
  QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(200, 10));
  // The release at x 200 lies beyond the 80 point width, so the box stays on.
  EXPECT_EQ(box.checkboxState(), 1);
}

TEST(Checkbox, KeyStateColours) {
  QWidget window;
  auto* box = new KvCheckbox(QRectF(0, 0, 80, 20), &window);
  box->setIsON(true);
  struct Case {
    bool active;
    QColor background, tick;
  };
  const QColor blue(59, 153, 252);
  // The inactive row comes twice so that the way back from active to inactive is checked too, not
  // just the first state. The box stays on throughout; only the colours change.
  for (const Case& c :
       {Case{false, Qt::white, QColor::fromRgbF(0.25f, 0.25f, 0.25f)}, Case{true, blue, Qt::white},
        Case{false, Qt::white, QColor::fromRgbF(0.25f, 0.25f, 0.25f)}}) {
    if (c.active) {
      window.show();
      window.activateWindow();
      QApplication::setActiveWindow(&window);
    } else {
      QApplication::setActiveWindow(nullptr);
    }
    EXPECT_EQ(box->isInActiveWindow(), c.active);
    EXPECT_TRUE(near(box->checkboxBackgroundLayer()->fillColor(), c.background, 1)) << c.active;
    EXPECT_TRUE(near(box->checkboxTickLayer()->strokeColor(), c.tick, 1)) << c.active;
  }
}

TEST(Checkbox, NeededSizes) {
  KvCheckbox box;
  EXPECT_EQ(box.neededSize(), QSizeF(14, 14));
  EXPECT_EQ(box.neededSizeForWidth(200), QSizeF(14, 14));
  box.setTitle(QStringLiteral("Remember"));
  const QSizeF title =
      QFontMetricsF(kvp::FontTable::systemFont(13)).size(0, QStringLiteral("Remember"));
  // The 20 is the 14 point box plus 6 before the title. The height never falls below the box, even
  // with a lower line of text.
  EXPECT_EQ(box.neededSize(),
            QSizeF(20 + std::ceil(title.width()), std::max(14.0, std::ceil(title.height()))));
  box.setCheckboxStyle(1);
  // Style 1 leaves the title out of the size, although it is still set.
  EXPECT_EQ(box.neededSize(), QSizeF(14, 14));
  EXPECT_EQ(box.checkboxRect(), QRectF(0, 0, 14, 14));
}

// ---- Sort button ----------------------------------------------------------------------------

struct SortRecorder : KvSortButtonProtocol {
  QStringList calls;
  void sortButtonDidClickedShort(KvSortButton&) override { calls << QStringLiteral("short"); }
  void sortButtonDidClickedLong(KvSortButton&) override { calls << QStringLiteral("long"); }
  void sortButtonDidChangeSortSequence(KvSortButton&) override {
    calls << QStringLiteral("sequence");
  }
};

TEST(SortButton, Gestures) {
  struct Case {
    const char* what;
    QPoint press, release;
    bool heldLong;
    QStringList expected;
  };
  // The arrow covers the first 22 points, so x 8 hits it and x 60 hits the text. A long press
  // reports while the button is still held, so its release adds nothing, wherever it happens. A
  // short click counts only if released inside.
  const Case cases[] = {
      {"short click on the text", QPoint(60, 12), QPoint(60, 12), false, {"short"}},
      {"long press on the text", QPoint(60, 12), QPoint(60, 12), true, {"long"}},
      {"click on the arrow", QPoint(8, 12), QPoint(8, 12), false, {"sequence"}},
      {"arrow held long", QPoint(8, 12), QPoint(8, 12), true, {"sequence"}},
      {"released outside", QPoint(60, 12), QPoint(260, 12), false, {}},
      {"long press released outside", QPoint(60, 12), QPoint(60, 40), true, {"long"}},
  };
  for (const Case& c : cases) {
    KvSortButton sort(QRectF(0, 0, 200, 24));
    SortRecorder recorder;
    sort.setDelegate(&recorder);
    QTest::mousePress(&sort, Qt::LeftButton, {}, c.press);
    // Only a press on the text waits for a long press; holding is the timer firing first.
    EXPECT_EQ(sort.isLongPressPending(), c.press.x() >= 22) << c.what;
    // Calls the timer's handler directly, so a held press needs no real waiting.
    if (c.heldLong && sort.isLongPressPending()) sort.actionAfterDelay();
    QTest::mouseRelease(&sort, Qt::LeftButton, {}, c.release);
    EXPECT_EQ(recorder.calls, c.expected)
        << c.what << ": " << recorder.calls.join(u',').toStdString();
    EXPECT_FALSE(sort.isLongPressPending());
  }
}

TEST(SortButton, TheLongPressTimerFiresWithinABound) {
  KvSortButton sort(QRectF(0, 0, 200, 24));
  SortRecorder recorder;
  sort.setDelegate(&recorder);
  QTest::mousePress(&sort, Qt::LeftButton, {}, QPoint(60, 12));
  // Five seconds is only an upper limit for slow machines. The loop ends with the first recorded
  // call and handles events meanwhile, without which the timer could not fire.
  QDeadlineTimer bound(5000);
  while (recorder.calls.isEmpty() && !bound.hasExpired())
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(recorder.calls, QStringList{QStringLiteral("long")});
  EXPECT_TRUE(sort.isClickedLong());
  // The long press has been reported already, so the release must not add a short click.
  QTest::mouseRelease(&sort, Qt::LeftButton, {}, QPoint(60, 12));
  EXPECT_EQ(recorder.calls, QStringList{QStringLiteral("long")});
}

TEST(SortButton, AreasNameAndAccessibility) {
  KvSortButton sort(QRectF(0, 0, 200, 24));
  EXPECT_EQ(sort.sortArrowFrame(), QRectF(0, 0, 22, 24));
  EXPECT_EQ(sort.sortDescFrame(), QRectF(22, 0, 178, 24));
  sort.setSortName(QStringLiteral("Date"));
  // The count is read after the first name was set. Setting the same name must ask for no redraw,
  // a new one for exactly one.
  const int requests = sort.displayRequests();
  sort.setSortName(QStringLiteral("Date"));
  EXPECT_EQ(sort.displayRequests(), requests);
  sort.setSortName(QStringLiteral("Amount"));
  EXPECT_EQ(sort.displayRequests(), requests + 1);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&sort);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Button);
  EXPECT_FALSE(sort.accessibleDescription().isEmpty());
}

// ---- Colour chooser -------------------------------------------------------------------------

TEST(ColorChooser, CaptionFitting) {
  const QString name = kvp::FontTable::systemFontName();
  // Measures the caption in an area far larger than the text, so it never wraps and the result is
  // the height of a single line at that size.
  const auto lineHeight = [&](double size) {
    return QFontMetricsF(kvp::FontTable::fontWithNameOrSystem(name, size))
        .boundingRect(QRectF(0, 0, 1000, 1000), Qt::TextWordWrap, QStringLiteral("Change"))
        .height();
  };
  struct Case {
    const char* what;
    double areaHeight;
    double expected;
  };
  // The caption starts at 18 points and shrinks until it fits, but not below 9, which is used even
  // where it is too high for the area.
  const Case cases[] = {
      {"fits at 18", std::ceil(lineHeight(18)) + 1, 18},
      {"fits at 12", lineHeight(12), 12},
      {"never fits", 3, 9},
  };
  // The row for 12 needs 13 to be really taller. Were both the same height in this font, 13 would
  // fit as well and the expected size would be wrong.
  ASSERT_GT(lineHeight(13), lineHeight(12));
  for (const Case& c : cases) {
    // The caption area is 8 points lower than the button, so that is added to get the area height
    // the row asks for.
    KvColorChooserButton chooser(QRectF(0, 0, 300, c.areaHeight + 8));
    chooser.setButtonText(QStringLiteral("Change"));
    EXPECT_EQ(chooser.captionFontSize(), c.expected) << c.what;
  }
  KvColorChooserButton sized(QRectF(0, 0, 300, 60));
  sized.setFontSize(14.7);
  EXPECT_EQ(sized.captionFontSize(), 14) << "the requested size cut to whole points";
}

TEST(ColorChooser, TheSharedPanelReportsToTheLastClickedChooserOnly) {
  QObject target;
  KvColorChooserButton first(QRectF(0, 0, 100, 30));
  KvColorChooserButton second(QRectF(0, 0, 100, 30));
  KvColorChooserButton disabled(QRectF(0, 0, 100, 30));
  disabled.setEnabled(false);
  int firstRuns = 0, secondRuns = 0;
  first.setActionForTarget(QStringLiteral("color:"), &target,
                           [&](const QVariant&) { ++firstRuns; });
  second.setActionForTarget(QStringLiteral("color:"), &target, [&](const QVariant& sender) {
    ++secondRuns;
    EXPECT_EQ(sender.value<QObject*>(), &second);
  });
  QColorDialog* panel = KvColorChooserButton::sharedColorPanel();
  EXPECT_EQ(KvColorChooserButton::sharedColorPanel(), panel) << "one panel for the application";
  EXPECT_TRUE(panel->testOption(QColorDialog::NoButtons));
  EXPECT_FALSE(panel->isModal());
  QTest::mouseClick(&disabled, Qt::LeftButton, {}, QPoint(50, 15));
  EXPECT_FALSE(disabled.isConnectedToColorPanel());
  QTest::mouseClick(&first, Qt::LeftButton, {}, QPoint(50, 15));
  EXPECT_TRUE(first.isConnectedToColorPanel());
  EXPECT_EQ(panel->currentColor(), first.color().systemColor())
      << "the panel shows the chooser's colour";
  // Showing the chooser's colour changes the panel's current colour, and that change must not come
  // back as a pick by the user.
  EXPECT_EQ(firstRuns, 0) << "showing the colour is no pick";
  // Blue is set before the click, so the panel opens with blue and the green set later is a real
  // change that it reports.
  second.setColor(KvColor(0, 0, 1, 1));
  QTest::mouseClick(&second, Qt::LeftButton, {}, QPoint(50, 15));
  // Connecting the second chooser must release the first, or one pick would change both.
  EXPECT_FALSE(first.isConnectedToColorPanel());
  panel->setCurrentColor(QColor(0, 255, 0));
  EXPECT_EQ(firstRuns, 0);
  EXPECT_EQ(secondRuns, 1);
  EXPECT_EQ(second.color(), KvColor(0, 1, 0, 1));
  EXPECT_EQ(first.color(), KvColor::redColor());
  second.disconnectFromColorPanel();
  EXPECT_FALSE(panel->isVisible());
  // The panel outlives the connection, so a later colour change must no longer reach the chooser:
  // the count stays at 1.
  panel->setCurrentColor(QColor(0, 0, 0));
  EXPECT_EQ(secondRuns, 1);
}

// ---- Account card ---------------------------------------------------------------------------

TEST(AccountCard, TextsFromEitherKindOfAccount) {
  struct Case {
    const char* what;
    std::optional<QString> number, iban;
    std::optional<QString> expected;
  };
  // The line break appears only between two present values, and with neither the result is an
  // empty optional, not an empty string.
  const Case cases[] = {
      {"number and IBAN", QStringLiteral("1234567"), QStringLiteral("DE89370400440532013000"),
       QStringLiteral("1234567\nDE89370400440532013000")},
      {"IBAN only", std::nullopt, QStringLiteral("DE89370400440532013000"),
       QStringLiteral("DE89370400440532013000")},
      {"number only", QStringLiteral("1234567"), std::nullopt, QStringLiteral("1234567")},
      {"neither", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    KvAccountRepresentationButton card(QRectF(0, 0, 240, 50));
    auto account = std::make_shared<KvHBCIUPDAccountObject>();
    account->account_name = QStringLiteral("Giro");
    account->accountID = c.number;
    account->iban = c.iban;
    card.setAccountObj(account);
    EXPECT_EQ(card.text(), std::optional<QString>(QStringLiteral("Giro"))) << c.what;
    EXPECT_EQ(card.subText(), c.expected) << c.what;
  }
  KvAccountRepresentationButton card(QRectF(0, 0, 240, 50));
  // An account of the other kind is set first, to check that the OFX account replaces it and that
  // the card never holds both.
  card.setAccountObj(std::make_shared<KvHBCIUPDAccountObject>());
  card.setOfxAccountObj(ofxAccountNamed(QStringLiteral("Checking"), QStringLiteral("000123")));
  EXPECT_EQ(card.accountObj(), nullptr);
  EXPECT_EQ(card.text(), std::optional<QString>(QStringLiteral("Checking")));
  EXPECT_EQ(card.subText(), std::optional<QString>(QStringLiteral("000123")));
  // Centred right of the circle's 32 points; the needed size leaves the circle out.
  const QRectF text = card.textRect();
  // The text has the 208 points right of the circle to itself, so its centre is at 32 + 104 = 136.
  EXPECT_NEAR(text.center().x(), 32 + (240 - 32) / 2.0, 1);
  // The sub text begins where the text ends, and the needed height is the sum of the two with no
  // space between.
  EXPECT_EQ(card.subTextRect().y(), text.height());
  EXPECT_EQ(card.neededSize().height(), text.height() + card.subTextRect().height());
  // Being inactive hides just the checkmark; the circle and the full text opacity remain.
  // Disabling is separate and halves the opacity.
  card.setActive(false);
  EXPECT_TRUE(card.checkmarkView()->isHidden());
  EXPECT_FALSE(card.circleView()->isHidden());
  EXPECT_EQ(card.textColor().alphaF(), 1.0f);
  card.setEnabled(false);
  EXPECT_NEAR(card.textColor().alphaF(), 0.5, 0.01);
  // The circle is centred in the 50 point height: 15 above, 20 for itself, 15 below. The larger
  // checkmark is set off to the right and slightly upwards, not centred on it.
  EXPECT_EQ(card.circleView()->frame(), QRectF(6, 15, 20, 20));
  EXPECT_EQ(card.checkmarkView()->frame(), QRectF(7, 10, 24, 24));
}

}  // namespace
