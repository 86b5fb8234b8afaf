// First responders, scroll views, themes and labels.
#include <cmath>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>

#include "Bundle.h"
#include "KvDetailPaneBackgroundView.h"
#include "KvLabel.h"
#include "KvOsxStandardWindow.h"
#include "KvScrollView.h"
#include "KvView.h"
#include "ResponderInterface.h"
#include "ScrollerStyle.h"
#include "ToolkitTestSupport.h"
#include "UserDefaults.h"
#include "FontTable.h"

namespace {

// Drives toolkit views through real Qt focus, wheel events and rendering, and checks the resulting
// geometry, colours and return values. The small types and helpers feed the tests: one responder
// can refuse to give up the focus, one function reports whether a wheel event was accepted,
// another counts drawn text lines from rendered pixels. The theme fixture changes settings shared
// by the whole process, so its teardown must restore them before another test runs. Most other
// state lives in local widgets, which makes the order of steps inside a test matter more than the
// order of the tests.
class Field : public QLineEdit, public kvp::ResponderInterface {
 public:
  using QLineEdit::QLineEdit;
  // The answer given to whoever asks the field to resign; the test flips it between calls to play
  // both a stubborn and a willing responder.
  bool allowResign = true;
  bool resignFirstResponder() override { return allowResign; }
};

TEST(FirstResponders, ARefusingResponderKeepsTheFocus) {
  QWidget window;
  auto* container = new KvView(QRectF(0, 0, 200, 100));
  container->setParent(&window);
  auto* editor = new KvView(QRectF(0, 0, 100, 30));
  container->addSubview(editor);
  // The field sits two levels below the container, so finding it takes a search that goes down
  // through the plain view in between.
  auto* field = new Field(editor);
  window.show();
  field->setFocus();
  EXPECT_EQ(container->firstResponder(), field);            // the deepest responder, not its holder
  EXPECT_EQ(KvView::firstResponderOfView(field), nullptr);  // never the view itself
  field->allowResign = false;
  // A refusal must have no side effect: the call reports false and the field is still the window's
  // focus widget afterwards.
  EXPECT_FALSE(container->finishFirstResponder());
  // QWidget::focusWidget() gives the focus child the window remembers, which does not depend on
  // the window being active, so no wait for activation is needed here.
  EXPECT_EQ(window.focusWidget(), field);
  field->allowResign = true;
  EXPECT_TRUE(container->finishFirstResponder());
  EXPECT_EQ(container->firstResponder(), nullptr);
  EXPECT_TRUE(container->finishFirstResponder());  // none inside: YES, nothing changes
  KvView lone(QRectF(0, 0, 10, 10));               // a view without window has no responder
  EXPECT_EQ(lone.firstResponder(), nullptr);
}

TEST(FirstResponders, FullScreenStandardWindowsAreNotDraggedByViews) {
  KvOsxStandardWindow window;
  auto* bar = new KvView(QRectF(0, 0, 100, 20), &window);
  bar->setCanMoveWindow(true);
  EXPECT_TRUE(bar->mouseDownCanMoveWindow());
  // The window is never really put into full screen; calling the two transition methods directly
  // is enough to switch the answer. The view's own flag survives, since the answer is true again
  // after the exit without a second setCanMoveWindow().
  window.windowWillEnterFullScreen();
  EXPECT_FALSE(bar->mouseDownCanMoveWindow());
  window.windowWillExitFullScreen();
  EXPECT_TRUE(bar->mouseDownCanMoveWindow());
}

// Sends a wheel event; true when the receiver took it. Qt hands a spontaneous wheel event that
// the receiver ignored on to the parent (a sent one stays with the receiver).
bool sendWheel(QWidget* target) {
  // The pixel delta is empty and the angle delta is -120, one notch downwards, so the receiver has
  // to work out the distance from the angle. A new event starts out accepted, hence a false result
  // means that the receiver ignored it explicitly.
  QWheelEvent event(QPointF(10, 10), target->mapToGlobal(QPointF(10, 10)), QPoint(),
                    QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &event);
  return event.isAccepted();
}

TEST(KvScrollViews, WidthRuleWithLegacyAndOverlayScrollers) {
  for (bool overlay : {false, true}) {
    // QWidget::setStyle() does not take ownership, so the style is declared before the scroll view
    // and is destroyed after it.
    kvp::ScrollerStyle style(overlay);
    KvScrollView scroll(QRectF(0, 0, 200, 100));
    scroll.setStyle(&style);
    // A style set on a widget does not reach its children in Qt, so the scroll bar needs it
    // separately.
    scroll.verticalScrollBar()->setStyle(&style);
    scroll.show();
    auto* content = new KvView(QRectF(0, 0, 50, 50));
    scroll.addSubviewScrollable(content);
    // The requested width of 500 is not kept: the document takes the visible width, while the
    // height of 1000 stays as asked.
    scroll.setScrollableContentSize(QSizeF(500, 1000));
    // Lets pending show and layout events run first, so that the frame is then computed from the
    // settled viewport.
    QApplication::processEvents();
    scroll.updateDocumentViewFrame();
    const double extent = style.pixelMetric(QStyle::PM_ScrollBarExtent);
    // A legacy scroller takes its extent from the width, an overlay one lies over the content:
    // with an extent of 15 the widths would be 185 and 200.
    EXPECT_EQ(scroll.contentSizeOfScrollableContent(), QSizeF(overlay ? 200 : 200 - extent, 1000))
        << "overlay " << overlay;
    // The range ends where the document's bottom meets the viewport's bottom; a viewport 100 high
    // gives 900.
    EXPECT_EQ(scroll.verticalScrollBar()->maximum(), 1000 - scroll.viewport()->height());
    scroll.scrollToPoint(QPointF(0, 300));
    EXPECT_EQ(scroll.documentView()->geometry().y(), -300);
  }
}

TEST(KvScrollViews, ZeroSizedScrollViewLeavesTheDocumentAlone) {
  KvScrollView scroll(QRectF(0, 0, 0, 100));
  scroll.addSubviewScrollable(new KvView(QRectF(0, 0, 5, 5)));
  scroll.setScrollableContentSize(QSizeF(300, 40));
  // The view has no width to fit the document to, so the requested 300 by 40 stays instead of
  // being reduced to the visible width.
  EXPECT_EQ(scroll.contentSizeOfScrollableContent(), QSizeF(300, 40));
}

TEST(KvScrollViews, DisabledScrollingHandsTheWheelToTheParent) {
  QWidget pane;
  auto* scroll = new KvScrollView(QRectF(0, 0, 100, 100));
  scroll->setParent(&pane);
  scroll->addSubviewScrollable(new KvView(QRectF(0, 0, 10, 10)));
  // The content must be taller than the pane, or there would be no range for the wheel to move
  // through.
  scroll->setScrollableContentSize(QSizeF(100, 1000));
  pane.resize(100, 100);
  pane.show();
  EXPECT_TRUE(sendWheel(scroll->viewport()));
  // One notch of a mouse wheel scrolls the desktop's lines of text, not a few pixels.
  EXPECT_EQ(scroll->verticalScrollBar()->value(),
            QApplication::wheelScrollLines() * scroll->fontMetrics().lineSpacing());
  // A floor independent of the formula above, which would also hold if both sides were zero.
  EXPECT_GE(scroll->verticalScrollBar()->value(), 30);
  const int value = scroll->verticalScrollBar()->value();
  scroll->setScrollEnabled(false);
  EXPECT_FALSE(sendWheel(scroll->viewport()));
  EXPECT_EQ(scroll->verticalScrollBar()->value(), value);
  scroll->setScrollEnabled(true);
  // Forwarding is separate from enabling: with scrolling switched on again, the event is still
  // left for the parent.
  scroll->setShouldForwardScrollingEvents(true);
  EXPECT_FALSE(sendWheel(scroll->viewport()));
}

// A second theme: followers take its colours, explicit colours stay.
class SecondTheme : public ::testing::Test {
 protected:
  // Only writes the theme file; the test itself selects it later, so that its views can be built
  // under the previous colours. A failed assertion here skips the test body, but TearDown() still
  // runs.
  void SetUp() override {
    ASSERT_TRUE(QDir(resources.path()).mkpath(QStringLiteral("themes")));
    QFile theme(resources.filePath(QStringLiteral("themes/Night.theme")));
    ASSERT_TRUE(theme.open(QIODevice::WriteOnly));
    // The file object is destroyed at the end of SetUp(), which flushes and closes it before the
    // test body reads the theme.
    theme.write(
        "<Night><kavaroNormalTextColor Red=\"0.9\" Green=\"0.8\" Blue=\"0.1\" Alpha=\"1\"/>"
        "<kavaroInspectorBackgroundColor Red=\"0.1\" Green=\"0.1\" Blue=\"0.2\" Alpha=\"1\"/>"
        "</Night>");
  }
  // Both settings are put back before the reload, because a reload made first would read the Night
  // colours again.
  void TearDown() override {
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ThemeKey"));
    kvp::Bundle::setResourcesFolderForTesting(QString());
    KvColor::reloadKavaroColors();
  }
  // Destroyed with the fixture, after TearDown(), so the folder still exists while the colours are
  // reloaded.
  QTemporaryDir resources;
};

TEST_F(SecondTheme, FollowersRepaintAndExplicitColoursStay) {
  KvLabel follower;
  KvLabel explicitColour;
  // Setting a colour by hand also marks the label as not following the theme, which the
  // preventSettingColorFromTheme() check confirms.
  explicitColour.setTextColor(KvColor(0, 0.5, 0, 1));
  KvDetailPaneBackgroundView background(QRectF(0, 0, 10, 10));
  kvp::Bundle::setResourcesFolderForTesting(resources.path());
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(QStringLiteral("Night"),
                                                            QStringLiteral("ThemeKey"));
  // Nothing is set on the follower after this; the reload alone must reach views that already
  // exist. Folder and theme key have to be in place before it.
  KvColor::reloadKavaroColors();
  EXPECT_EQ(follower.textColor(), KvColor(0.9, 0.8, 0.1, 1));
  EXPECT_EQ(explicitColour.textColor(), KvColor(0, 0.5, 0, 1));
  EXPECT_TRUE(explicitColour.preventSettingColorFromTheme());
  const QImage image = renderAtRatio(background, 1);
  // The comparison has a tolerance because 0.1 is 25.5 on the 8-bit scale and may round either
  // way.
  EXPECT_TRUE(near(image.pixelColor(5, 5), QColor::fromRgbF(0.1f, 0.1f, 0.2f)));
}

TEST(KvLabels, TextNeededSizeAndTitleRect) {
  KvLabel label(QRectF(0, 0, 100, 40));
  label.setText(QString());
  EXPECT_EQ(label.text(), QStringLiteral(""));
  // Empty text needs no room at all, not the height of one blank line.
  EXPECT_EQ(label.currentNeededSizeForWidth(100), QSizeF(0, 0));
  label.setText(QStringLiteral("A longer text that needs several lines at this width"));
  const QSizeF one = label.currentNeededSizeForWidth(1000);
  const QSizeF narrow = label.currentNeededSizeForWidth(60);
  // The width equals its own ceiling, so it is a whole number of points.
  EXPECT_EQ(one.width(), std::ceil(one.width()));
  EXPECT_GT(narrow.height(), one.height() * 2);
  // Taller text than the bounds: the rectangle's y is clamped to 0.
  label.setLineBreakMode(0);
  const QRectF title = label.titleRectForBounds(QRectF(0, 0, 60, 10));
  EXPECT_EQ(title.y(), 0);
  const QRectF centred = label.titleRectForBounds(QRectF(0, 0, 1000, 40));
  // The text sits half a point less than exactly centred: a height of 16 in 40 gives 12 - 0.5 =
  // 11.5.
  EXPECT_NEAR(centred.y(), (40 - centred.height()) * 0.5 - 0.5, 1e-9);
}

// A wrapped text that just fits the full width but not the inset width it is drawn at: the
// needed height has room for the line the drawing breaks off.
TEST(KvLabels, NeededHeightHoldsEveryLineAsDrawn) {
  KvLabel label(QRectF(0, 0, 100, 40));
  label.setLineBreakMode(0);
  label.setText(QStringLiteral("Your bank's server address is in its online-banking information."));
  const double oneLine = label.currentNeededSizeForWidth(10000).height();
  // Measured at a width no line can fill, so this is the text's natural width on one line.
  const double full = label.currentNeededSizeForWidth(10000).width();
  // These widths hold the bare text but not the text plus inset, so each must count a second line.
  // With a natural width of 380, the widths 380, 381 and 383 wrap, and 384 is the first checked
  // that does not.
  for (const double width : {full, full + 1, full + 3}) {
    SCOPED_TRACE(width);
    const QSizeF needed = label.currentNeededSizeForWidth(width);
    const QRectF drawn = label.titleRectForBounds(QRectF(0, 0, width, 1000));
    EXPECT_GE(needed.height(), std::floor(drawn.height()));
    EXPECT_GT(needed.height(), oneLine);
  }
  EXPECT_EQ(label.currentNeededSizeForWidth(full + 4).height(), oneLine);
}

}  // namespace

#include "KvTitleLabel.h"

namespace {

TEST(KvTitleLabels, ShadowShrinkingAndFocusColours) {
  // Light text gets a dark shadow and darker text a light one; the two blue values, 0.7 and 0.6,
  // lie on either side of the switch.
  EXPECT_EQ(KvTitleLabel::shadowColorFor(KvColor(1, 1, 0.7, 1)), KvColor(0, 0, 0, 0.5));
  EXPECT_EQ(KvTitleLabel::shadowColorFor(KvColor(1, 1, 0.6, 1)), KvColor(1, 1, 1, 0.75));
  KvTitleLabel title(QRectF(0, 0, 400, 40));
  EXPECT_EQ(title.originalFontSize(), 18);
  // Without text there is no size to search for, so the optional is empty; it may be dereferenced
  // only once text is set.
  EXPECT_FALSE(title.searchFontSizeThatFits().has_value());
  title.setText(QStringLiteral("Fits"));
  EXPECT_EQ(kvp::FontTable::fontSize(*title.searchFontSizeThatFits()), 18);
  title.setText(QStringLiteral("A title far too long to fit in forty points at any size at all"));
  title.setFrameSize(QSizeF(40, 40));
  EXPECT_EQ(kvp::FontTable::fontSize(*title.searchFontSizeThatFits()), 6);  // the smallest tried
  title.setFrameSize(QSizeF(400, 40));
  const QFont fitted = *title.searchFontSizeThatFits();
  EXPECT_LE(title.sizeForFont(fitted).width(), 400);
  // Together with the check above, this shows that the largest fitting size was found: if 14 is
  // returned, 14 stays within 400 points and 15 does not.
  EXPECT_GT(
      title.sizeForFont(kvp::FontTable::fontWithSize(fitted, kvp::FontTable::fontSize(fitted) + 1))
          .width(),
      400);
  EXPECT_EQ(title.currentTextColor(), KvColor::kavaroWinTitleBarFontColor());
  title.setWindowIsFocused(false);
  EXPECT_EQ(title.currentTextColor(), KvColor::kavaroWinTitleBarInactiveFontColor());
  // Taller text than the bounds ignores the vertical alignment and the offset.
  title.setTextYOffset(5);
  // Four points is less than the height of a line, and the offset of 5 set before would show up in
  // y if it were still applied.
  title.setFrameSize(QSizeF(400, 4));
  EXPECT_EQ(title.textRectForFont(title.font()).y(), 0);
}

// Bands of pixel rows holding ink: one per drawn line of text.
int inkedLineBands(QWidget& widget) {
  // One image pixel per widget point, so image rows match widget rows.
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // Leaving out DrawWindowBackground keeps the untouched area transparent, so alpha alone tells
  // ink from background.
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  int bands = 0;
  bool inBand = false;
  for (int y = 0; y < image.height(); ++y) {
    bool inked = false;
    // The threshold drops faint antialiased edges that could join two lines. One inked pixel is
    // enough for a row, so a tall letter bridges the gap under the dot of an i.
    for (int x = 0; x < image.width() && !inked; ++x) inked = qAlpha(image.pixel(x, y)) > 96;
    // Counts only the step from an empty row to an inked one: ink in rows 10 to 20 and 30 to 40
    // gives 2.
    if (inked && !inBand) ++bands;
    inBand = inked;
  }
  return bands;
}

TEST(KvTitleLabels, WrappingModesDrawTheWholeTextOnSeveralLines) {
  const QString text = QStringLiteral("Select a contact in the list to see its details");
  struct Case {
    int mode;
    // A minimum for the wrapping modes 0 and 1, an exact count for the others.
    int bands;
  };
  for (const Case& c : {Case{0, 2}, Case{1, 2}, Case{4, 1}, Case{5, 1}}) {
    SCOPED_TRACE(c.mode);
    KvTitleLabel title(QRectF(0, 0, 180, 120));
    // A shadow is ink too and could fill the gap between two lines.
    title.setDrawShadow(false);
    title.setTextColor(KvColor(0, 0, 0, 1));
    title.setText(text);
    // Mode 4 is not set, so the check that follows also proves it to be the default.
    if (c.mode != 4) title.setLineBreakMode(c.mode);
    EXPECT_EQ(title.lineBreakMode(), c.mode);
    if (c.mode <= 1)
      EXPECT_GE(inkedLineBands(title), c.bands);
    else
      EXPECT_EQ(inkedLineBands(title), c.bands);
  }
  // A truncated line is centred as one line, not placed as if it wrapped.
  KvTitleLabel one(QRectF(0, 0, 180, 120));
  one.setText(text);
  const double lineHeight = QFontMetricsF(one.font()).height();
  // With a line height of 22 the expected y is -floor(98 * 0.5) = -49; placing it as two lines
  // would give about -38, well outside the tolerance of 1.
  EXPECT_NEAR(one.textRectForFont(one.font()).y(), -std::floor((120 - lineHeight) * 0.5), 1);
}

// A wrapping label, as the hint in an empty inspector on a narrow one, shows its text on two lines
// where one is too short; a label that shortens keeps one line.
TEST(KvTitleLabels, AWrappingLabelWrapsWhatAShorteningLabelShortens) {
  const QString text = QStringLiteral("No transaction selected");
  // The same text at 150 points takes two lines in mode 0 and one in mode 4. At 400 points mode 0
  // stays on one line, so it breaks only when it has to.
  const struct {
    QSizeF size;
    int mode;
    int lines;
  } cases[] = {{{150, 80}, 0, 2}, {{400, 80}, 0, 1}, {{150, 80}, 4, 1}, {{150, 24}, 4, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.size.width())) + "x" + std::to_string(int(c.size.height())) +
                 " mode " + std::to_string(c.mode));
    KvTitleLabel title(QRectF(QPointF(), c.size));
    title.setText(text);
    title.setLineBreakMode(c.mode);
    title.setTextColor(KvColor::blackColor());
    EXPECT_EQ(inkedLineBands(title), c.lines);
  }
}

}  // namespace
