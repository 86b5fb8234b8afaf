/*
 * Checks the template editing canvas and the separate arrow widget by their behaviour and their
 * pixels. The helpers build a template as a shared dictionary of shared element maps, so a test
 * and its canvas look at the same data. The behaviour tests send clicks, drags and commands and
 * read the result from the selection, the dictionary or a recording delegate. The pixel tests
 * render a widget into an image and sample colours at positions computed in points. Copy and paste
 * go through the process-wide clipboard, so its content must be set or cleared before it is relied
 * on.
 */
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QTest>

#include <cstdlib>

#include <gtest/gtest.h>

#include "CommandChain.h"
#include "KvColor.h"
#include "KvTransferPrintingArrowView.h"
#include "KvTransferPrintingEditView.h"
#include "KvTransferTemplateKeys.h"
#include "KvTransferTemplateStore.h"
#include "PropertyList.h"
#include "TransferTestSupport.h"

namespace K = KvTransferTemplateKeys;
using transfertest::RecordingEditingDelegate;

namespace {

// The geometry is written after the extras, so the four arguments win over the same keys in extra.
// Whoever holds the returned reference shares the one map: a later insert through it changes what
// the canvas draws.
KvTransferTemplateElementRef element(double x, double y, double width, double height,
                                     QVariantMap extra = {}) {
  extra.insert(K::kX, x);
  extra.insert(K::kY, y);
  extra.insert(K::kWidth, width);
  extra.insert(K::kHeight, height);
  return std::make_shared<QVariantMap>(extra);
}

// An invalid QVariant leaves the unit key out altogether, unlike an unknown unit such as "mm"; the
// canvas takes both as inches. The flag hasTextElements is separate from the list, so a template
// without elements can still accept a paste.
std::shared_ptr<KvTransferTemplateDictionary> makeTemplate(const QVariant& unit, double width,
                                                           double height) {
  auto dict = std::make_shared<KvTransferTemplateDictionary>();
  if (unit.isValid()) dict->values.insert(K::kUnit, unit);
  dict->values.insert(K::kDocumentWidth, width);
  dict->values.insert(K::kDocumentHeight, height);
  dict->hasTextElements = true;
  return dict;
}

QImage render(QWidget& view, double ratio, const QColor& paper = Qt::white) {
  // The image gets ratio times as many pixels each way, so a 40 by 20 widget at ratio 2 gives 80
  // by 40. The ratio must be set before painting to let the widget draw in its own units, and the
  // fill is needed because a new QImage holds uninitialised memory.
  QImage image(QSize(int(view.width() * ratio), int(view.height() * ratio)),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(paper);
  view.render(&image);
  return image;
}

enum class Hue { Green, Red, White, Dark };

// Whether a pixel within a point of (x, y) — canvas points, y up — has the hue.
bool hueNear(const QImage& image, double ratio, double x, double y, Hue hue, double reach = 1) {
  // Samples lie half a point apart: reach 1 tries 5 by 5 spots, reach 0.5 only 3 by 3. One match
  // is enough for true, so false means that no sample in the square has the hue.
  const double heightInPoints = image.height() / ratio;
  for (double dx = -reach; dx <= reach; dx += 0.5) {
    for (double dy = -reach; dy <= reach; dy += 0.5) {
      // Canvas y counts up while image rows count down, hence the subtraction. In an image of 200
      // rows at ratio 2 the height is 100 points, and the point (10, 30) reads pixel (20, 140).
      const int px = int((x + dx) * ratio), py = int((heightInPoints - (y + dy)) * ratio);
      if (px < 0 || py < 0 || px >= image.width() || py >= image.height()) continue;
      const QColor c = image.pixelColor(px, py);
      switch (hue) {
        case Hue::Green:
          // Green must lead both other channels by a margin, so white and grey do not count, while
          // blended edge pixels still can.
          if (c.green() > c.red() + 40 && c.green() > c.blue() + 40) return true;
          break;
        case Hue::Red:
          if (c.red() > c.green() + 60 && c.red() > c.blue() + 60) return true;
          break;
        case Hue::White:
          if (c.red() > 200 && c.green() > 200 && c.blue() > 200) return true;
          break;
        case Hue::Dark:
          if (qGray(c.rgb()) < 110) return true;
          break;
      }
    }
  }
  return false;
}

void putOnClipboard(const QByteArray& data) {
  // The clipboard takes ownership of the mime data, so the unique_ptr gives it up only when
  // handing it over.
  auto mime = std::make_unique<QMimeData>();
  mime->setData(KvTransferPrintingEditView::pasteboardType(), data);
  QGuiApplication::clipboard()->setMimeData(mime.release());
}

// The template is 21 by 10 cm. Element a_ covers x 1 to 5 and b_ covers x 2 to 6, both from y 1 to
// 1.5, so they overlap between x 2 and 5.
class TransferEditViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dict_ = makeTemplate(QStringLiteral("cm"), 21, 10);
    a_ = element(1, 1, 4, 0.5);
    b_ = element(2, 1, 4, 0.5);
    // This element has no height and stands first in the list, so it would come before a_ and b_
    // in the search if a missing size were taken as a hit.
    lacking_ =
        std::make_shared<QVariantMap>(QVariantMap{{K::kX, 0.0}, {K::kY, 0.0}, {K::kWidth, 20.0}});
    dict_->textElements = {lacking_, a_, b_};
    canvas_ = std::make_unique<KvTransferPrintingEditView>(
        KvTransferTemplateStore::templateRectOf(*dict_), dict_, &delegate_);
  }
  QPointF pointsOf(double xCm, double yCm) const {
    return QPointF(KvTransferTemplateStore::cmInPixel(xCm),
                   KvTransferTemplateStore::cmInPixel(yCm));
  }

  std::shared_ptr<KvTransferTemplateDictionary> dict_;
  KvTransferTemplateElementRef a_, b_, lacking_;
  // Members are destroyed in reverse order, so the canvas goes before the delegate it was given a
  // plain pointer to. Keep canvas_ declared after delegate_.
  RecordingEditingDelegate delegate_;
  std::unique_ptr<KvTransferPrintingEditView> canvas_;
};

// Each row checks three results of selectElementAt: the selection, whether the delegate heard of
// it, and whether a drag began. A hit on the element already selected starts a drag without an
// announcement; a miss leaves the selection as it was.
TEST_F(TransferEditViewTest, HitTestPrefersTheSelectionThenTheArrayOrder) {
  EXPECT_FALSE(canvas_->isFlipped());
  EXPECT_TRUE(canvas_->isCmValues());
  // In these rectangles y counts up, so topLeft() is the lower-left corner on the canvas and
  // bottom() is the upper edge.
  const QRectF aRect = *KvTransferTemplateStore::elementRectInPoints(*a_, true);
  const QRectF bRect = *KvTransferTemplateStore::elementRectInPoints(*b_, true);
  // The right edge is tested on b_, at 6 cm, because the right edge of a_ at 5 cm lies inside b_
  // and would hit that one.
  const struct {
    const char* what;
    KvTransferTemplateElementRef selectedBefore;
    QPointF point;
    KvTransferTemplateElementRef selectedAfter;
    bool announced;
    bool dragging;
  } cases[] = {
      {"overlap picks the earlier element", nullptr, pointsOf(3, 1.2), a_, true, true},
      {"overlap keeps the selected one", b_, pointsOf(3, 1.2), b_, false, true},
      {"left and bottom edges belong", nullptr, aRect.topLeft(), a_, true, true},
      {"right edge does not", nullptr, QPointF(bRect.right(), bRect.y() + 1), nullptr, false,
       false},
      {"top edge does not", nullptr, QPointF(aRect.x() + 1, aRect.bottom()), nullptr, false, false},
      {"empty space keeps the selection", a_, pointsOf(15, 8), a_, false, false},
      {"an element lacking a size is never hit", nullptr, pointsOf(10, 0.1), nullptr, false, false},
  };
  for (const auto& c : cases) {
    canvas_->setSelectedTextFieldElement(c.selectedBefore);
    // Clearing after the selection is set keeps the setup out of the count. The release then ends
    // a drag begun by the previous row, so isDragging() speaks for this row alone.
    delegate_.selected.clear();
    QTest::mouseRelease(canvas_.get(), Qt::LeftButton);
    canvas_->selectElementAt(c.point);
    EXPECT_EQ(canvas_->selectedTextFieldElement(), c.selectedAfter) << c.what;
    EXPECT_EQ(delegate_.selected.size(), c.announced ? 1u : 0u) << c.what;
    EXPECT_EQ(canvas_->isDragging(), c.dragging) << c.what;
  }
}

// A drag keeps the distance between the pointer and the element's corner and reports the new
// corner to the delegate, even when it lies outside the form.
TEST_F(TransferEditViewTest, DraggingByMouseReportsUnclampedPositionsInTheUnit) {
  canvas_->show();
  const double height = canvas_->height();
  // Press 10 points right of and 5 above A's lower-left corner (widget y counts down).
  const QPointF corner = pointsOf(1, 1);
  // One centimetre is about 28.35 points, so x is 38.35 cut to 38, which is 9.65 points right of
  // the corner. The expectation below therefore uses press.x() and not the 10.
  const QPoint press(int(corner.x() + 10), int(height - corner.y() - 5));
  QTest::mousePress(canvas_.get(), Qt::LeftButton, {}, press);
  ASSERT_EQ(canvas_->selectedTextFieldElement(), a_);
  // No button changes but the left one is held, which is how Qt describes a move during a drag.
  // sendEvent delivers before it returns, so the delegate can be read at once.
  QMouseEvent move(QEvent::MouseMove, QPointF(2, press.y()),
                   canvas_->mapToGlobal(QPointF(2, press.y())), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(canvas_.get(), &move);
  ASSERT_EQ(delegate_.positions.size(), 1u);
  // The corner ends at 2 - 9.65 = -7.65 points, about -0.27 cm, and this negative value must
  // arrive unchanged.
  EXPECT_NEAR(delegate_.positions[0].x(),
              KvTransferTemplateStore::pixelInCm(2 - (press.x() - corner.x())), 1e-9);
  EXPECT_LT(delegate_.positions[0].x(), 0);
  // The pointer stayed in its row, so y is still 1 cm; the tolerance is a little over half a
  // point.
  EXPECT_NEAR(delegate_.positions[0].y(), 1.0, 0.02);
  EXPECT_EQ(a_->value(K::kX).toDouble(), 1.0) << "the canvas leaves the storing to the controller";
  QTest::mouseRelease(canvas_.get(), Qt::LeftButton, {}, QPoint(2, press.y()));
  EXPECT_FALSE(canvas_->isDragging());
  canvas_->dragElementTo(QPointF(50, 50));
  EXPECT_EQ(delegate_.positions.size(), 1u) << "no drag after the button went up";

  // Inches for any unit other than "cm".
  auto inch = makeTemplate(QStringLiteral("mm"), 8, 4);
  inch->textElements = {element(1, 1, 2, 0.5)};
  RecordingEditingDelegate other;
  KvTransferPrintingEditView inchCanvas(KvTransferTemplateStore::templateRectOf(*inch), inch,
                                        &other);
  EXPECT_FALSE(inchCanvas.isCmValues());
  // The element's corner is at (72, 72), so this grabs it 1 point in from both sides. Dragging to
  // (1, 109) puts the corner at (0, 108), which is 0 and 1.5 inches.
  inchCanvas.selectElementAt(QPointF(73, 73));
  inchCanvas.dragElementTo(QPointF(1, 73 + 36));
  ASSERT_EQ(other.positions.size(), 1u);
  EXPECT_NEAR(other.positions[0].x(), (1 - 1) / 72.0 + 0.0, 1e-9);
  EXPECT_NEAR(other.positions[0].y(), 1.5, 1e-9);
}

// The new y is y - 1.1 × height, but not below 0: 2.0 - 0.55 gives 1.45, while 0.3 - 0.55 would be
// negative and gives 0.
TEST_F(TransferEditViewTest, PasteMovesDownByATenthMoreThanTheHeight) {
  const struct {
    double y, height;
    float expected;
  } cases[] = {{0.3, 0.5, 0.0f}, {2.0, 0.5, 1.45f}, {0.5, 0.5, 0.0f}, {5.0, 1.0, 3.9f}};
  for (const auto& c : cases) {
    auto source = element(3, c.y, 4, c.height, {{K::kType, 12}});
    // The source is not part of the template, as copy() needs only a selection. The list grows
    // from row to row, so its size is taken anew before each paste.
    canvas_->setSelectedTextFieldElement(source);
    canvas_->copy();
    const qsizetype before = dict_->textElements.size();
    canvas_->paste();
    ASSERT_EQ(dict_->textElements.size(), before + 1);
    const KvTransferTemplateElementRef pasted = dict_->textElements.last();
    EXPECT_EQ(pasted->value(K::kY).toFloat(), c.expected) << c.y;
    EXPECT_EQ(pasted->value(K::kX).toDouble(), 3.0);
    EXPECT_EQ(pasted->value(K::kType).toInt(), 12);
    EXPECT_EQ(canvas_->selectedTextFieldElement(), pasted);
    EXPECT_EQ(delegate_.selected.back(), pasted);
  }
}

// The clipboard is the only link between the two canvases. The second paste lands at 3.9 - 1.1 =
// 2.8 and not on top of the first, so repeated pastes stay visible.
TEST_F(TransferEditViewTest, CopyAndPasteAcrossTwoCanvasesLandsEachPasteLower) {
  auto second = makeTemplate(QStringLiteral("cm"), 21, 10);
  RecordingEditingDelegate otherDelegate;
  KvTransferPrintingEditView other(KvTransferTemplateStore::templateRectOf(*second), second,
                                   &otherDelegate);
  canvas_->setSelectedTextFieldElement(element(2, 5, 4, 1, {{K::kUseBoxes, true}}));
  ASSERT_TRUE(kvp::CommandChain::sendCommand(KvTransferPrintingEditView::copyCommand(), nullptr,
                                             canvas_.get()));
  ASSERT_TRUE(
      kvp::CommandChain::sendCommand(KvTransferPrintingEditView::pasteCommand(), nullptr, &other));
  ASSERT_TRUE(
      kvp::CommandChain::sendCommand(KvTransferPrintingEditView::pasteCommand(), nullptr, &other));
  ASSERT_EQ(second->textElements.size(), 2);
  EXPECT_FLOAT_EQ(second->textElements[0]->value(K::kY).toFloat(), 3.9f);
  EXPECT_FLOAT_EQ(second->textElements[1]->value(K::kY).toFloat(), float(3.9f - 1.1));
  EXPECT_TRUE(second->textElements[1]->value(K::kUseBoxes).toBool());
  // Each paste needs a map of its own; with a shared one, moving one element would move the other.
  EXPECT_NE(second->textElements[0], second->textElements[1]);
  EXPECT_EQ(dict_->textElements.size(), 3) << "the first canvas is unchanged";
}

TEST_F(TransferEditViewTest, HostileClipboardPastesNothing) {
  auto bplist = [](const QVariant& value) {
    return kvp::PropertyList::dataFromPropertyList(value, kvp::PropertyList::Format::Binary);
  };
  // The first four are property lists that must be refused for their content: a text as x, a width
  // of 1e9, a list as type, and a list where a map belongs. The next has the header of a binary
  // property list but no valid body.
  const QByteArray payloads[] = {
      bplist(QVariantMap{
          {K::kX, QStringLiteral("1")}, {K::kY, 1.0}, {K::kWidth, 1.0}, {K::kHeight, 1.0}}),
      bplist(QVariantMap{{K::kX, 1.0}, {K::kY, 1.0}, {K::kWidth, 1e9}, {K::kHeight, 1.0}}),
      bplist(QVariantMap{{K::kX, 1.0},
                         {K::kY, 1.0},
                         {K::kWidth, 1.0},
                         {K::kHeight, 1.0},
                         {K::kType, QVariantList{1, 2}}}),
      bplist(QVariantList{1.0, 2.0}),
      QByteArray("bplist00 definitely not"),
      QByteArray(),
  };
  for (const QByteArray& payload : payloads) {
    putOnClipboard(payload);
    canvas_->paste();
    EXPECT_EQ(dict_->textElements.size(), 3);
  }
  // The record is not cleared inside the loop, so this one check covers all the payloads.
  EXPECT_TRUE(delegate_.selected.empty());

  // Without "text_elements" a good element is not pasted either.
  putOnClipboard(bplist(QVariantMap{{K::kX, 1.0}, {K::kY, 1.0}}));
  dict_->hasTextElements = false;
  canvas_->paste();
  EXPECT_TRUE(delegate_.selected.empty());
}

// Copy depends on the selection and paste on the clipboard. Both are refused at first, then
// selecting a_ enables copy, and copy() in turn enables paste.
TEST_F(TransferEditViewTest, EditCommandsAreValidatedThroughTheChain) {
  // The clipboard outlives a single test, and an element left by an earlier copy would make paste
  // valid.
  QGuiApplication::clipboard()->clear();
  canvas_->setSelectedTextFieldElement(nullptr);
  EXPECT_FALSE(
      kvp::CommandChain::validateCommand(KvTransferPrintingEditView::copyCommand(), canvas_.get()));
  EXPECT_FALSE(kvp::CommandChain::validateCommand(KvTransferPrintingEditView::pasteCommand(),
                                                  canvas_.get()));
  EXPECT_FALSE(canvas_->validateCommand(QStringLiteral("cut:")));
  EXPECT_FALSE(canvas_->respondsToCommand(QStringLiteral("delete:")));
  canvas_->setSelectedTextFieldElement(a_);
  EXPECT_TRUE(
      kvp::CommandChain::validateCommand(KvTransferPrintingEditView::copyCommand(), canvas_.get()));
  canvas_->copy();
  EXPECT_TRUE(kvp::CommandChain::validateCommand(KvTransferPrintingEditView::pasteCommand(),
                                                 canvas_.get()));
}

// The parameter is the device pixel ratio. Positions stay in points and are multiplied by it only
// when a pixel is read, so the same numbers serve each ratio.
class TransferEditViewPixelTest : public ::testing::TestWithParam<double> {};

TEST_P(TransferEditViewPixelTest, SelectionArrowsLabelsAndDividers) {
  const double ratio = GetParam();
  auto dict = makeTemplate(QStringLiteral("cm"), 10, 5);
  auto selected = element(1.5, 2, 3, 1);
  // The three boxes stand one above the other at x 6 cm, clear of the selected element. Only
  // boxes4 may show dividers: boxes1 has too few boxes, and noBoxes has the flag off despite its
  // count of 8.
  auto boxes4 = element(6, 0.5, 3, 0.8, {{K::kUseBoxes, true}, {K::kNumBoxes, 4}});
  auto boxes1 = element(6, 2, 3, 0.8, {{K::kUseBoxes, true}, {K::kNumBoxes, 1}});
  auto noBoxes = element(6, 3.5, 3, 0.8, {{K::kUseBoxes, false}, {K::kNumBoxes, 8}});
  dict->textElements = {selected, boxes4, boxes1, noBoxes};
  KvTransferPrintingEditView canvas(KvTransferTemplateStore::templateRectOf(*dict), dict, nullptr);
  canvas.setSelectedTextFieldElement(selected);
  const QImage image = render(canvas, ratio);

  const double X = KvTransferTemplateStore::cmInPixel(1.5);  // 42.52
  const double Y = KvTransferTemplateStore::cmInPixel(2);
  const double H = KvTransferTemplateStore::cmInPixel(1);
  // The arrow is expected at the element's middle, rounded up to a whole point: 56.69 + 14.17 =
  // 70.87 gives 71.
  const double yMid = std::ceil(Y + H * 0.5);
  // The horizontal arrow runs from the left edge to x = 42.52.
  EXPECT_TRUE(hueNear(image, ratio, 2, yMid, Hue::Green));
  EXPECT_TRUE(hueNear(image, ratio, X - 3, yMid, Hue::Green, 0.5));
  // "1.50 cm" is wider than the 34.5 points between 6 and X - 8: no label plate.
  EXPECT_FALSE(hueNear(image, ratio, (X - 6) * 0.5 + 6, yMid + 5, Hue::Green, 0.5));
  // The vertical arrow at the element's middle from the bottom edge.
  const double xMid = X + KvTransferTemplateStore::cmInPixel(3) * 0.5;
  EXPECT_TRUE(hueNear(image, ratio, xMid, 2, Hue::Green));
  // The selected box is green, three points wide.
  EXPECT_TRUE(hueNear(image, ratio, X, Y + 10, Hue::Green, 0.5));
  EXPECT_FALSE(hueNear(image, ratio, X, Y + 10, Hue::Red, 0.5));

  // Dividers only with use_boxes and at least two boxes: at a quarter of the box width.
  auto dividerAt = [&](const KvTransferTemplateElementRef& e, double fraction) {
    // The box is sampled at half its height, away from its upper and lower edges. At 85 points
    // wide, boxes4 has dividers 21.3 points apart, so 0.375 lies 10.6 points from the nearest one,
    // far beyond the reach.
    const QRectF r = *KvTransferTemplateStore::elementRectInPoints(*e, true);
    return hueNear(image, ratio, r.x() + r.width() * fraction, r.center().y(), Hue::Red, 0.5);
  };
  EXPECT_TRUE(dividerAt(boxes4, 0.25));
  EXPECT_TRUE(dividerAt(boxes4, 0.5));
  EXPECT_FALSE(dividerAt(boxes4, 0.375));
  EXPECT_FALSE(dividerAt(boxes1, 0.5));
  EXPECT_FALSE(dividerAt(noBoxes, 0.5));
  // The first divider would stand here if the count of 8 were used in spite of the flag.
  EXPECT_FALSE(dividerAt(noBoxes, 0.125));

  // Twice as far from the edge, "3.00 cm" fits: a green plate with white text between 6 and X.
  selected->insert(K::kX, 3.0);
  // No setter is needed after the insert, because the canvas reads the same map when it paints
  // again.
  const QImage wide = render(canvas, ratio);
  const double wx = KvTransferTemplateStore::cmInPixel(3);
  // The middle between 6 and 85.04 is 45.52, and the plate is sampled 12 points to its left. The
  // text below gets a reach of 3 because its strokes are thin and their place depends on the font.
  EXPECT_TRUE(hueNear(wide, ratio, (wx - 6) * 0.5 + 6 - 12, yMid + 4, Hue::Green, 1));
  EXPECT_TRUE(hueNear(wide, ratio, (wx - 6) * 0.5 + 6, yMid + 1, Hue::White, 3));
}

TEST_P(TransferEditViewPixelTest, InchTemplateUsesLargeLabelsAndThickSelection) {
  const double ratio = GetParam();
  auto dict = makeTemplate(QVariant(), 8, 3.5);  // no unit: inches
  auto selected = element(3, 1.5, 2, 0.5);
  dict->textElements = {selected};
  // The controller gives the canvas the form in points; its elements are in inches.
  KvTransferPrintingEditView canvas(QRectF(0, 0, 8 * 72, 3.5 * 72), dict, nullptr);
  EXPECT_FALSE(canvas.isCmValues());
  canvas.setSelectedTextFieldElement(selected);
  const QImage image = render(canvas, ratio);
  // In points the element starts at (216, 108) and its middle is at 108 + 18 = 126. The label is
  // centred at (216 - 6) × 0.5 + 6 = 111.
  const double yMid = std::ceil(1.5 * 72 + 0.5 * 72 * 0.5);
  // The 23-point label plate reaches about 12 points above the arrow; a 9-point one would not.
  EXPECT_TRUE(hueNear(image, ratio, (3 * 72 - 6) * 0.5 + 6, yMid + 10, Hue::Green, 1));
  // The selected box is drawn 8 points wide: 3.5 points outside its edge is still green.
  EXPECT_TRUE(hueNear(image, ratio, 3 * 72 - 3.5, 1.5 * 72 + 18, Hue::Green, 0.5));
  // The arrow heads are drawn 2.54 times larger: ceil(4 × 2.54) = 11 points along the arrow.
  EXPECT_TRUE(hueNear(image, ratio, 10, yMid + 7, Hue::Green, 1));
}

TEST_P(TransferEditViewPixelTest, ArrowPointsRightOrUp) {
  const double ratio = GetParam();
  KvTransferPrintingArrowView arrow(QRectF(0, 0, 40, 20));
  ASSERT_TRUE(arrow.arrowRight());
  // The arrows stand beside the form on the window's panel, in the theme's text colour.
  const QColor panel = KvColor::kavaroBackgroundColor().systemColor();
  QImage image = render(arrow, ratio, panel);
  // Right: m = 20, the shaft from x 0 to 10 around y 10, the tip at x 20.
  auto dark = [&](const QImage& img, double x, double y) {
    // The corner pixel serves as background because neither arrow reaches it. Comparing against
    // it, and not with a fixed darkness, works for light and dark themes alike. Unlike in hueNear,
    // y counts down here.
    const QRgb background = img.pixel(0, 0);
    const QRgb pixel = img.pixel(int(x * ratio), int(y * ratio));
    return std::abs(qGray(pixel) - qGray(background)) > 40;
  };
  EXPECT_TRUE(dark(image, 2, 10));
  EXPECT_TRUE(dark(image, 18, 10));
  EXPECT_FALSE(dark(image, 25, 10));
  EXPECT_FALSE(dark(image, 2, 2));
  arrow.setArrowRight(false);
  image = render(arrow, ratio, panel);
  // Up: the tip at the top (y 0) in the middle, the shaft down to y 20.
  EXPECT_TRUE(dark(image, 20, 2));
  EXPECT_TRUE(dark(image, 20, 18));
  // This spot was on the shaft of the right-pointing arrow and must be clear after the switch.
  EXPECT_FALSE(dark(image, 2, 10));
}

INSTANTIATE_TEST_SUITE_P(Ratios, TransferEditViewPixelTest, ::testing::Values(1.0, 2.0));

}  // namespace
