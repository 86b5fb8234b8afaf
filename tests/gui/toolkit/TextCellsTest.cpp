// Text-field cells (insets, control types, vertical centring, drawing, editing with the field
// editor), the text layer's truncation by line-break mode, and one-line labels drawn from their
// kept layout exactly as Qt draws the elided text in the label's rectangle.
#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include "FontTable.h"
#include "KvOsxFieldEditor.h"
#include "KvOsxFieldEditorDelegate.h"
#include "KvLabel.h"
#include "KvOsxTextFieldCell.h"
#include "KvTextFieldCellView.h"
#include "KvTextLayer.h"
#include "ToolkitTestSupport.h"

namespace {

const QMarginsF kFieldInsets(3, 2, 3, 2);  // left, top, right, bottom as the text field sets them

// The rectangles are compared exactly, so the cell must subtract the insets without drift and
// round a centred line to whole points. The same cell serves each case in turn; only the alignment
// and the bounds change between them.
TEST(KvOsxTextFieldCells, TextRectangleFromInsetsAndVerticalAlignment) {
  KvOsxTextFieldCell cell(QStringLiteral("Text"));
  cell.setTextInsets(kFieldInsets);
  // Measured from the cell's own font, because the line height differs between machines and fonts;
  // only the centred case depends on it.
  const double h = QFontMetricsF(cell.font()).height();
  struct Case {
    QRectF bounds;
    uint32_t vertical;
    QRectF title;
  };
  // Insets first: 100 - 3 - 3 = 94 wide and 22 - 2 - 2 = 18 high. Alignment 1 centres one line in
  // the full bounds, not in the inset rectangle: with a line height of 16 in 40 points, y is (40 -
  // 16) * 0.5 = 12 and the height 16. In the last case 6 - 2 - 2 leaves 2 points, less than a
  // line, so the inset rectangle stands.
  const Case cases[] = {
      {QRectF(0, 0, 100, 22), 0, QRectF(3, 2, 94, 18)},
      {QRectF(10, 5, 100, 22), 0, QRectF(13, 7, 94, 18)},  // a frame away from the origin
      {QRectF(0, 0, 100, 40), 1, QRectF(3, std::round((40 - h) * 0.5), 94, std::round(h))},
      {QRectF(0, 0, 100, 40), 2, QRectF(3, 2, 94, 36)},  // other values leave it alone
      {QRectF(0, 0, 100, 6), 1, QRectF(3, 2, 94, 2)},    // shorter than a line: unchanged
  };
  for (const Case& c : cases) {
    cell.setVerticalTextAlignment(c.vertical);
    EXPECT_EQ(cell.titleRectForBounds(c.bounds), c.title) << c.bounds.height() << " " << c.vertical;
  }
  // Control type 0 is bordered and draws into the whole bounds; type 1 has no border, and its
  // drawing rectangle is already reduced by the insets. Going back to 0 shows that the border flag
  // follows the type both ways.
  cell.setVerticalTextAlignment(0);
  EXPECT_TRUE(cell.isBordered());
  EXPECT_EQ(cell.drawingRectForBounds(QRectF(0, 0, 100, 22)), QRectF(0, 0, 100, 22));
  cell.setControlType(1);
  EXPECT_FALSE(cell.isBordered());
  EXPECT_EQ(cell.drawingRectForBounds(QRectF(0, 0, 100, 22)), QRectF(3, 2, 94, 18));
  cell.setControlType(0);
  EXPECT_TRUE(cell.isBordered());
  // Qt compares a null string and an empty one as equal, so this holds for either.
  cell.setStringValue(QString());
  EXPECT_EQ(cell.stringValue(), QStringLiteral(""));
}

// The parameter is the device pixel ratio the view is rendered at. The fixture holds no state, so
// each test builds its own view.
class TextFieldCellPixels : public ::testing::TestWithParam<double> {};

// The input background is drawn unflipped into the view: its solid corner and the line along
// y + h land on the view's last point row; the left line fades out towards the first row.
TEST_P(TextFieldCellPixels, BackgroundByControlTypeAndFocus) {
  const double ratio = GetParam();
  KvTextFieldCellView view(QRectF(0, 0, 120, 30));
  view.cell().setTextInsets(kFieldInsets);
  // Whole-number factor from points to pixels for the sampling below. At ratio 2 the last row is
  // 30 * 2 - 1 = 59, and x = 10 points is column 20.
  const int r = int(ratio);
  const int last = 30 * r - 1;
  const QColor border = KvColor::kavaroTextFieldBorderColor().systemColor();
  const QColor focus = KvColor::kavaroFocusColor().systemColor();
  // Drops the alpha before comparing, so a border pixel that is partly transparent from smoothing
  // still counts by its colour alone.
  const auto opaque = [](QColor c) {
    c.setAlpha(255);
    return c;
  };
  view.cell().setControlType(1);
  QImage image = renderAtRatio(view, ratio);
  EXPECT_TRUE(near(opaque(image.pixelColor(0, last)), border, 12))
      << image.pixelColor(0, last).name().toStdString();
  EXPECT_TRUE(near(opaque(image.pixelColor(10 * r, last)), border, 12));
  EXPECT_LT(image.pixelColor(0, 0).alpha(), 40);           // the left line's faded end
  EXPECT_EQ(image.pixelColor(10 * r, 10 * r).alpha(), 0);  // nothing inside without text
  // Only the editing flag changes between the two renderings, so the switch from border to focus
  // colour comes from it. It is cleared again below, before the other control types are drawn.
  view.cell().setEditing(true);
  image = renderAtRatio(view, ratio);
  EXPECT_TRUE(near(opaque(image.pixelColor(0, last)), focus, 12));
  view.cell().setEditing(false);
  // Type 2 draws no background at all, so the corner that held the solid border colour under type
  // 1 is now fully transparent.
  view.cell().setControlType(2);
  image = renderAtRatio(view, ratio);
  EXPECT_EQ(image.pixelColor(0, last).alpha(), 0);
  // Type 0 fills the field and frames it: the centre shows the background colour, and the first
  // column at mid height the border. Unlike type 1, both are compared without dropping the alpha.
  view.cell().setControlType(0);
  image = renderAtRatio(view, ratio);
  EXPECT_TRUE(near(image.pixelColor(60 * r, 15 * r),
                   KvColor::kavaroTextFieldBackgroundColor().systemColor(), 2));
  EXPECT_TRUE(near(image.pixelColor(0, 15 * r), border, 12));
}

TEST_P(TextFieldCellPixels, TextInkStaysInTheTextRectangle) {
  const double ratio = GetParam();
  KvTextFieldCellView view(QRectF(0, 0, 120, 40));
  // With no background drawn under type 2, any pixel that is not fully transparent must come from
  // the text, which is what the scan below relies on.
  view.cell().setControlType(2);
  view.cell().setTextInsets(kFieldInsets);
  view.cell().setVerticalTextAlignment(1);
  view.cell().setTextColor(KvColor(0, 0, 0, 1));
  view.setText(QStringLiteral("Wide text that is truncated at its tail"));
  // Taken after insets and alignment are set, since both move the rectangle; here it is one line
  // high and centred in the 40 points.
  const QRectF title = view.cell().titleRectForBounds(view.bounds());
  const QImage image = renderAtRatio(view, ratio);
  int ink = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelColor(x, y).alpha() == 0) continue;
      ++ink;
      // Maps the pixel's centre back to points: at ratio 2, column 5 is (5 + 0.5) / 2 = 2.75. The
      // rectangle starts at x = 3, and the half point of slack for smoothed edges admits centres
      // from 2.5 on. ASSERT stops at the first stray pixel instead of reporting thousands.
      ASSERT_TRUE(title.adjusted(-0.5, -0.5, 0.5, 0.5)
                      .contains(QPointF((x + 0.5) / ratio, (y + 0.5) / ratio)))
          << x << "," << y;
    }
  }
  // Without this, a view that drew no text would pass the scan, as there would be no ink to check.
  EXPECT_GT(ink, 20);
}

// The ratios must be whole numbers: the background test cuts the ratio to an int for its
// coordinates, so 1.5 would sample as if it were 1.
INSTANTIATE_TEST_SUITE_P(Ratios, TextFieldCellPixels, ::testing::Values(1.0, 2.0));

// Returning false swallows the key before it reaches the text. Qt reports Key_X for both "x" and
// "X", so either is refused, and other keys pass.
struct Veto : KvOsxFieldEditorDelegate {
  bool keyPressed(const QKeyEvent& event) override { return event.key() != Qt::Key_X; }
};

// Walks one whole editing session: focus opens the editor, keys pass through the delegate, and
// Enter ends it and hands over the text. Each step needs the state left by the one before.
TEST(KvTextFieldCellViews, FocusBeginsEditingInAFocusedEditorOverTheText) {
  QWidget window;
  window.resize(200, 60);
  // The window is the parent and deletes the view, so the raw pointer stays valid until the end of
  // the test.
  auto* view = new KvTextFieldCellView(QRectF(10, 10, 150, 30), &window);
  view->setFocusPolicy(Qt::StrongFocus);
  view->cell().setControlType(1);
  view->cell().setTextInsets(kFieldInsets);
  view->setText(QStringLiteral("Old"));
  Veto veto;
  view->setFieldEditorDelegate(&veto);
  QString kept;
  view->setEndEditingAction([&kept](const QString& text) { kept = text; });
  window.show();
  QApplication::setActiveWindow(&window);
  // Qt gives keyboard focus only within the active window; without this wait the focus checks
  // below would depend on the window system's timing.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 2000));
  view->setFocus();
  EXPECT_FALSE(view->isEditing());  // not editable yet
  // Focus must be given up first: calling setFocus() on a widget that already has it sends no new
  // focus event, so editing would not begin.
  view->clearFocus();
  view->setEditable(true);
  view->setFocus();
  ASSERT_TRUE(view->isEditing());
  KvOsxFieldEditor* editor = view->fieldEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(QApplication::focusWidget(), editor);
  // In the view's own coordinates, so the view's origin of 10, 10 plays no part: 150 - 3 - 3 = 144
  // wide and 30 - 2 - 2 = 26 high.
  EXPECT_EQ(editor->geometry(), QRect(3, 2, 144, 26));
  EXPECT_EQ(editor->delegate(), &veto);
  // The result lacks "Old" as well as "x": what is typed replaces the text the editor opened with
  // instead of being added to it.
  QTest::keyClicks(editor, QStringLiteral("xNew"));  // the field vetoes "x"
  EXPECT_EQ(editor->text(), QStringLiteral("New"));
  // Key_Enter is the keypad key, which Qt keeps apart from Key_Return. Ending this way must both
  // call the action and store the text in the view.
  QTest::keyClick(editor, Qt::Key_Enter);
  EXPECT_FALSE(view->isEditing());
  EXPECT_EQ(kept, QStringLiteral("New"));
  EXPECT_EQ(view->text(), QStringLiteral("New"));
  // Deferred deletes wait for an event loop that this test does not run again, so any still queued
  // are delivered here, while the window exists.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Here editing starts by a direct call and ends by losing focus, with neither a delegate nor an
// end action set. The typed text must still reach the view.
TEST(KvTextFieldCellViews, LeavingTheEditorKeepsTheText) {
  QWidget window;
  window.resize(200, 100);
  auto* view = new KvTextFieldCellView(QRectF(0, 0, 150, 30), &window);
  view->setEditable(true);
  auto* other = new QWidget(&window);
  other->setFocusPolicy(Qt::StrongFocus);
  other->setGeometry(0, 50, 50, 30);
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 2000));
  ASSERT_TRUE(view->beginEditing(false));
  QTest::keyClicks(view->fieldEditor(), QStringLiteral("Typed"));
  // Moving the focus to a sibling is the only thing that ends the session; no key is pressed to
  // confirm the text.
  other->setFocus();
  EXPECT_FALSE(view->isEditing());
  EXPECT_EQ(view->text(), QStringLiteral("Typed"));
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Independent answers from plain width measurements: the longest fitting prefix of words or
// characters, or an ellipsis where the mode puts it.
TEST(KvTextLayerTruncation, EachLineBreakModeShowsOneLine) {
  KvTextLayer layer;
  layer.setFrame(QRectF(0, 0, 120, 30));
  const QString text = QStringLiteral("alpha beta gamma delta epsilon");
  layer.setText(text);
  const QFontMetricsF metrics(layer.font());
  // The layer's own text width, not the 120 of the frame, so that the expected answers use the
  // same room as the layer does.
  const double width = layer.textRect().width();
  // Precondition for the rest: if the text fitted, each mode would show it whole and the
  // comparisons would say nothing.
  ASSERT_GT(metrics.horizontalAdvance(text), width);
  // Adds one word at a time and stops at the first candidate that is too wide, so "alpha beta" is
  // kept if "alpha beta gamma" no longer fits. The space is counted only between words, never at
  // the end.
  QString words;
  for (const QString& word : text.split(u' ')) {
    const QString longer = words.isEmpty() ? word : words + u' ' + word;
    if (metrics.horizontalAdvance(longer) > width) break;
    words = longer;
  }
  const QString ellipsis(QChar(0x2026));
  layer.setLineBreakMode(0);
  EXPECT_EQ(layer.displayedText(), words);
  // Two bounds pin the longest prefix: what is shown fits, and one more character would not. The
  // half point of slack covers rounding between the two measurements.
  layer.setLineBreakMode(1);
  const QString chars = layer.displayedText();
  EXPECT_TRUE(text.startsWith(chars));
  EXPECT_LE(metrics.horizontalAdvance(chars), width + 0.5);
  EXPECT_GT(metrics.horizontalAdvance(text.left(chars.size() + 1)), width);
  // Mode 2 leaves the string as it is, though it is too wide; any cutting is left to the drawing.
  layer.setLineBreakMode(2);
  EXPECT_EQ(layer.displayedText(), text);
  // Modes 3, 4 and 5 put the ellipsis at the head, the tail and the middle. The checks look only
  // at the ends that must survive, as the exact cut depends on the font.
  layer.setLineBreakMode(3);
  EXPECT_TRUE(layer.displayedText().startsWith(ellipsis));
  EXPECT_TRUE(layer.displayedText().endsWith(QStringLiteral("epsilon")));
  layer.setLineBreakMode(4);
  EXPECT_TRUE(layer.displayedText().startsWith(QStringLiteral("alpha")));
  EXPECT_TRUE(layer.displayedText().endsWith(ellipsis));
  layer.setLineBreakMode(5);
  EXPECT_TRUE(layer.displayedText().startsWith(QStringLiteral("alpha")));
  EXPECT_TRUE(layer.displayedText().endsWith(QStringLiteral("epsilon")));
  EXPECT_TRUE(layer.displayedText().contains(ellipsis));
  for (const int mode : {3, 4, 5}) {
    layer.setLineBreakMode(mode);
    EXPECT_LE(metrics.horizontalAdvance(layer.displayedText()), width + 0.5) << mode;
  }
  // A text that fits shows whole in every mode; a word longer than the line breaks inside.
  layer.setText(QStringLiteral("Short"));
  for (const int mode : {0, 1, 2, 3, 4, 5}) {
    layer.setLineBreakMode(mode);
    EXPECT_EQ(layer.displayedText(), QStringLiteral("Short")) << mode;
  }
  // Forty letters without a space give mode 0 no word boundary to stop at. It must then show part
  // of the word, neither nothing nor all forty letters.
  layer.setText(QString(40, u'W'));
  layer.setLineBreakMode(0);
  EXPECT_FALSE(layer.displayedText().isEmpty());
  EXPECT_LT(layer.displayedText().size(), 40);
}

// A one-line label keeps its laid-out line between paints; what it draws, first and again after
// the text, width or alignment changed, is pixel for pixel what Qt's rect text drawing of the
// elided text draws.
TEST(KvLabels, OneLineLabelsDrawAsQtDrawsTheElidedText) {
  struct Case {
    const char* text;
    int mode;
    Qt::Alignment alignment;
    double width;
    double size;
  };
  // The modes are those of the text layer: 3 to 5 elide, 2 does not. The later rows add what a
  // simple one-line layout may treat differently: a trailing space, a line break, a tab and
  // right-to-left letters before Latin ones.
  const Case cases[] = {
      {"Groceries Müller 42", 4, Qt::AlignLeft, 300, 16},
      {"Groceries Müller 42", 4, Qt::AlignLeft, 90, 16},     // elided at the tail
      {"Groceries Müller 42", 3, Qt::AlignRight, 90, 11},    // at the head
      {"Groceries Müller 42", 5, Qt::AlignHCenter, 91, 11},  // in the middle
      {"Groceries Müller 42", 2, Qt::AlignLeft, 60, 13},     // cut at the edge
      {"Café Central", 4, Qt::AlignHCenter, 201, 13},
      {"Café Central", 4, Qt::AlignRight, 200, 11},
      {"trailing space ", 4, Qt::AlignLeft, 60, 13},  // Qt's drawing throughout
      {"two\nlines", 4, Qt::AlignLeft, 200, 13},
      {"tab\there", 5, Qt::AlignLeft, 200, 13},
      {"\u05E9\u05DC\u05D5\u05DD world", 4, Qt::AlignLeft, 70, 13},
  };
  for (const double ratio : {1.0, 2.0}) {
    for (const Case& c : cases) {
      const QString text = QString::fromUtf8(c.text);
      SCOPED_TRACE(QStringLiteral("%1 mode %2 width %3 ratio %4")
                       .arg(text)
                       .arg(c.mode)
                       .arg(c.width)
                       .arg(ratio)
                       .toStdString());
      // A new label for each case and ratio, so no line kept from an earlier case can reach this
      // one.
      KvLabel label(QRectF(0, 0, c.width, 24));
      label.setFont(kvp::FontTable::systemFont(c.size));
      label.setLineBreakMode(c.mode);
      label.setAlignment(c.alignment);
      label.setTextColor(KvColor::colorWithRedGreenBlueAlpha(0.1, 0.2, 0.6, 1.0));
      const QSize pixels = (QSizeF(c.width, 24) * ratio).toSize();
      // The image's pixel ratio lets both painters work in points: 300 by 24 at ratio 2 is 600 by
      // 48 pixels. Both start from opaque white, so smoothed edges blend with the same ground.
      const auto blank = [&] {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        return image;
      };
      const auto drawn = [&] {
        QImage image = blank();
        label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
      };
      // Reads the label's text, font, frame and alignment when called, so the same lambda gives
      // the right answer after each change below. The text is elided anew each time, with nothing
      // kept.
      const auto expected = [&] {
        QImage image = blank();
        QPainter painter(&image);
        const double width = label.frame().width();
        const QRectF rect = label.titleRectForBounds(QRectF(0, 0, width, 24));
        QString shown = label.text();
        if (c.mode >= 3)
          shown = QFontMetricsF(label.font())
                      .elidedText(shown,
                                  c.mode == 3   ? Qt::ElideLeft
                                  : c.mode == 4 ? Qt::ElideRight
                                                : Qt::ElideMiddle,
                                  rect.width());
        painter.setFont(label.font());
        painter.setPen(label.textColor().systemColor());
        // The image keeps its first width when the label is narrowed, so the clip stands in for
        // the label's edge. It also does the cutting for mode 2, whose text is not shortened.
        painter.setClipRect(QRectF(0, 0, width, 24));
        painter.drawText(rect, int(label.alignment()) | Qt::AlignTop, shown);
        return image;
      };
      label.setText(text);
      EXPECT_EQ(drawn(), expected());
      EXPECT_EQ(drawn(), expected());  // from the kept line
      // Each change that follows must make the label drop its kept line; a stale one would differ
      // from the freshly computed picture.
      label.setText(text + QStringLiteral("x"));
      EXPECT_EQ(drawn(), expected());
      label.setFrame(QRectF(0, 0, c.width - 7, 24));
      EXPECT_EQ(drawn(), expected());
      // Restores the width and changes the alignment together. For the rows that are already
      // right-aligned, only the width differs from the last drawing.
      label.setFrame(QRectF(0, 0, c.width, 24));
      label.setAlignment(Qt::AlignRight);
      EXPECT_EQ(drawn(), expected());
    }
  }
}

}  // namespace
