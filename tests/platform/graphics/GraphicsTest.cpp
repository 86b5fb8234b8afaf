/*
 * Draws small layer trees into images and checks single pixels, and tests the fonts, line
 * breaking, animations and context stack that go with them. Layers count y upwards from the
 * bottom, while images and painters count it downwards; the renderer is given the picture's height
 * to convert between the two. Where a pixel cannot show whether a layer was skipped, a layer that
 * counts its drawings does. Animation tests pass the time in as a number, so nothing depends on
 * how fast the test runs.
 */
#include "BasicAnimation.h"
#include "FontTable.h"
#include "GradientLayer.h"
#include "GraphicsContext.h"
#include "KeyframeAnimation.h"
#include "Layer.h"
#include "LayerDelegate.h"
#include "LayerRenderer.h"
#include "ShapeLayer.h"
#include "Transaction.h"
#include "Typesetter.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kvp;

namespace {

// The image starts out white, so a white pixel in the tests means that nothing was drawn there.
// The height is passed on as the renderer's flip height and has to match the image, or the layers
// would land in other rows than at() reads.
QImage renderTree(Layer& root, int w, int h, double time = 0) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  LayerRenderer::render(painter, root, h, time);
  painter.end();
  return image;
}

// Pixel at (x, y) counted from the bottom-left corner, as the layers count.
QRgb at(const QImage& image, int x, int y) { return image.pixel(x, image.height() - 1 - y); }

}  // namespace

// The checks on the resolved families hold only where Nimbus Sans and DejaVu Sans are installed. A
// platform name survives the round trip through the font, although the face behind it is another
// one.
TEST(FontTableTest, MapsPlatformNamesToInstalledFaces) {
  const QFont light = FontTable::fontWithNameOrSystem(QStringLiteral("HelveticaNeue-Light"), 12);
  EXPECT_TRUE(QFontInfo(light).family().startsWith(QStringLiteral("Nimbus Sans")));
  EXPECT_EQ(light.pixelSize(), 12);
  EXPECT_EQ(FontTable::fontName(light), QStringLiteral("HelveticaNeue-Light"));
  EXPECT_TRUE(
      QFontInfo(FontTable::systemFont(9)).family().startsWith(QStringLiteral("DejaVu Sans")));
  // An unknown name gives no font here, while the OrSystem variant used next falls back to the
  // system font.
  EXPECT_FALSE(FontTable::fontWithName(QStringLiteral("NoSuchFont-Regular"), 12).has_value());
  EXPECT_EQ(FontTable::fontName(FontTable::fontWithNameOrSystem(QStringLiteral("NoSuchFont"), 12)),
            FontTable::systemFontName());
  EXPECT_TRUE(FontTable::hasFamily(QStringLiteral("Nimbus Sans")));
  EXPECT_EQ(FontTable::fontSize(FontTable::fontWithSize(light, 18)), 18);
}

TEST(TypesetterTest, BreaksAlwaysAdvanceAndStopAtLineFeeds) {
  // The text has 14 characters: the line feed is at index 11 and "ab" at 12 and 13. A suggested
  // break is a count of characters from the start index, not a position.
  Typesetter setter(QStringLiteral("Hello world\nab"), FontTable::systemFont(12));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A width in which nothing fits still yields one character. A caller that adds the result to its
  // position in a loop would otherwise never get to the end.
  for (double width : {0.0, -5.0, nan}) EXPECT_EQ(setter.suggestLineBreak(0, width), 1) << width;
  EXPECT_EQ(setter.suggestLineBreak(0, std::numeric_limits<double>::max()), 12);  // incl. the feed
  EXPECT_EQ(setter.suggestLineBreak(12, 1e30), 2);
  // Zero comes back at the end of the text, which tells a caller's loop to stop.
  EXPECT_EQ(setter.suggestLineBreak(14, 100), 0);
  const int first = setter.suggestLineBreak(0, 50);
  EXPECT_EQ(first, 6);  // "Hello " fits, the word does not
  // The range of 12 covers the line feed, but the line's text leaves it out and has 11 characters.
  const auto line = setter.lineAt(0, 12);
  EXPECT_EQ(line.text, QStringLiteral("Hello world"));
  EXPECT_GT(line.width, 40);
  EXPECT_GT(line.ascent, 8);
  const auto cut = setter.truncatedLine(line, 30, QString(QChar(0x2026)));
  EXPECT_TRUE(cut.text.endsWith(QChar(0x2026)));
  // The limit holds for the shortened text together with its ellipsis.
  EXPECT_LE(cut.width, 30);
}

TEST(LayerTest, RendersYUpWithZOrderMasksAndOpacity) {
  auto root = std::make_shared<Layer>();
  root->setFrame(QRectF(0, 0, 100, 50));
  auto red = std::make_shared<Layer>();
  red->setFrame(QRectF(10, 5, 20, 10));  // near the bottom
  red->setBackgroundColor(Qt::red);
  // Red spans x 10 to 30 and blue 20 to 40, so they share 20 to 30. Blue is added later and would
  // cover red there; the higher z position turns that round.
  red->setZPosition(2);
  auto blue = std::make_shared<Layer>();
  blue->setFrame(QRectF(20, 5, 20, 10));
  blue->setBackgroundColor(Qt::blue);
  root->addSublayer(red);
  root->addSublayer(blue);
  QImage image = renderTree(*root, 100, 50);
  EXPECT_EQ(at(image, 15, 8), qRgb(255, 0, 0));
  EXPECT_EQ(at(image, 25, 8), qRgb(255, 0, 0));  // red lies above blue by z
  EXPECT_EQ(at(image, 35, 8), qRgb(0, 0, 255));
  EXPECT_EQ(at(image, 15, 40), qRgb(255, 255, 255));

  // The mask lies in red's own coordinates. Its path covers x 0 to 10 there, which is 10 to 20 in
  // the root, so the pixel at 15 stays red and the one at 25 is cut away. Blue has to be hidden,
  // or it would show at 25 instead of the white ground.
  auto mask = std::make_shared<ShapeLayer>();
  mask->setFrame(QRectF(0, 0, 20, 10));
  QPainterPath half;
  half.addRect(0, 0, 10, 10);
  mask->setPath(half);
  red->setMask(mask);
  blue->setHidden(true);
  image = renderTree(*root, 100, 50);
  EXPECT_EQ(at(image, 15, 8), qRgb(255, 0, 0));
  EXPECT_EQ(at(image, 25, 8), qRgb(255, 255, 255));
  red->removeFromSuperlayer();
  EXPECT_EQ(red->superlayer(), nullptr);
  // The layer that remains is blue: a hidden layer is not drawn but still belongs to its
  // superlayer.
  EXPECT_EQ(root->sublayers().size(), 1u);
}

// A sublayer added again to its own superlayer moves above its siblings (a caption kept over a
// bar made after it), and stays there once.
TEST(LayerTest, ASublayerAddedAgainMovesToTheTop) {
  auto root = std::make_shared<Layer>();
  root->setFrame(QRectF(0, 0, 40, 20));
  auto below = std::make_shared<Layer>();
  below->setFrame(QRectF(0, 0, 40, 20));
  below->setBackgroundColor(Qt::red);
  auto above = std::make_shared<Layer>();
  above->setFrame(QRectF(0, 0, 40, 20));
  above->setBackgroundColor(Qt::blue);
  root->addSublayer(below);
  root->addSublayer(above);
  EXPECT_EQ(at(renderTree(*root, 40, 20), 20, 10), qRgb(0, 0, 255));
  root->addSublayer(below);
  // Adding it again moves the existing entry; a second entry would make the list three long.
  EXPECT_EQ(root->sublayers(), (std::vector<std::shared_ptr<Layer>>{above, below}));
  EXPECT_EQ(at(renderTree(*root, 40, 20), 20, 10), qRgb(255, 0, 0));
  root->addSublayer(below);  // already on top
  EXPECT_EQ(root->sublayers().size(), 2u);
}

namespace {
// Counts its drawings and fills its bounds, as a row's content would.
class CountingLayer : public Layer {
 public:
  // Rises with each call of the drawing method, so a count of zero proves that the renderer passed
  // the layer by, which a white pixel alone would not.
  int drawn = 0;
  void drawInContext(QPainter& painter) override {
    ++drawn;
    painter.fillRect(bounds(), Qt::green);
    Layer::drawInContext(painter);
  }
};

struct ReachCase {
  const char* name;
  QRectF frame;          // of the counted layer, in the root's (y-up) space
  QTransform transform;  // of the counted layer
  bool drawn;
};
}  // namespace

TEST(LayerTest, LayersThatCannotReachThePictureAreNotDrawn) {
  // The picture shows the root's 100 × 100 points from (0, 0); the root reaches far beyond.
  const ReachCase cases[] = {
      {"inside", QRectF(10, 10, 20, 20), QTransform(), true},
      {"above", QRectF(10, 300, 20, 20), QTransform(), false},
      {"right", QRectF(150, 10, 20, 20), QTransform(), false},
      {"below the origin", QRectF(10, -60, 20, 20), QTransform(), false},
      {"across the top edge", QRectF(10, 90, 20, 20), QTransform(), true},
      {"a point beyond the edge, where antialiasing spills", QRectF(101, 10, 20, 20), QTransform(),
       true},
      {"moved into view by its transform", QRectF(10, 300, 20, 20),
       QTransform::fromTranslate(0, -280), true},
      {"scaled into view", QRectF(140, 10, 20, 20), QTransform::fromScale(6, 1), true},
      {"turned out of view", QRectF(10, 60, 80, 4), QTransform().rotate(90).translate(0, -200),
       false},
  };
  for (const ReachCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto root = std::make_shared<Layer>();
    root->setFrame(QRectF(0, 0, 1000, 1000));
    auto counted = std::make_shared<CountingLayer>();
    counted->setFrame(c.frame);
    counted->setTransform(c.transform);
    root->addSublayer(counted);
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    LayerRenderer::render(painter, *root, 100);
    painter.end();
    EXPECT_EQ(counted->drawn, c.drawn ? 1 : 0);
  }
}

TEST(LayerTest, SublayersShapesClipsAndExposedRectsDecideWhatIsDrawn) {
  const auto makeRoot = [] {
    auto root = std::make_shared<Layer>();
    root->setFrame(QRectF(0, 0, 100, 100));
    return root;
  };
  // An invalid clip leaves the painter unclipped, and an empty exposed rectangle stands for the
  // whole picture, so a test can narrow the drawing by either one alone.
  const auto draw = [](Layer& root, const QRectF& clip, const QRectF& exposed) {
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    if (clip.isValid()) painter.setClipRect(clip);
    LayerRenderer::render(painter, root, 100, 0, exposed);
    painter.end();
    return image;
  };

  // A layer out of view whose sublayer reaches in is drawn with it, unless it masks to its
  // bounds: then neither is.
  auto root = makeRoot();
  auto outer = std::make_shared<CountingLayer>();
  outer->setFrame(QRectF(200, 10, 20, 20));
  auto inner = std::make_shared<CountingLayer>();
  inner->setFrame(QRectF(-190, 0, 20, 20));  // at x 10 in the root
  outer->addSublayer(inner);
  root->addSublayer(outer);
  QImage image = draw(*root, QRectF(), QRectF());
  EXPECT_EQ(outer->drawn, 1);
  EXPECT_EQ(inner->drawn, 1);
  EXPECT_EQ(at(image, 15, 15), qRgb(0, 255, 0));
  outer->setMasksToBounds(true);
  image = draw(*root, QRectF(), QRectF());
  // Both counts still stand at 1 from the first drawing, so the second one drew neither layer.
  EXPECT_EQ(outer->drawn, 1);
  EXPECT_EQ(inner->drawn, 1);
  EXPECT_EQ(at(image, 15, 15), qRgb(255, 255, 255));

  // A shape whose bounds are out of view but whose stroked path reaches in.
  root = makeRoot();
  auto shape = std::make_shared<ShapeLayer>();
  shape->setFrame(QRectF(0, 150, 100, 10));
  QPainterPath line;
  line.moveTo(0, -100);  // y 50 in the root
  line.lineTo(100, -100);
  shape->setPath(line);
  // An invalid colour means no fill, so the red pixel can come only from the stroke, which is 4
  // wide and covers y 48 to 52.
  shape->setFillColor(QColor());
  shape->setStrokeColor(Qt::red);
  shape->setLineWidth(4);
  root->addSublayer(shape);
  image = draw(*root, QRectF(), QRectF());
  EXPECT_EQ(at(image, 50, 50), qRgb(255, 0, 0));

  // The painter's clip and the exposed rectangle (both y-down) narrow the picture: a layer in
  // the left half only is drawn only when that half shows; one across both halves always is.
  root = makeRoot();
  auto left = std::make_shared<CountingLayer>();
  left->setFrame(QRectF(10, 10, 20, 20));
  auto across = std::make_shared<CountingLayer>();
  across->setFrame(QRectF(40, 70, 40, 20));
  root->addSublayer(left);
  root->addSublayer(across);
  const QRectF rightHalf(60, 0, 40, 100);
  // The left layer spans x 10 to 30 and the other 40 to 80, so the latter meets both the strip
  // from 60 to 100 and the one from 0 to 50. Both strips have the full height, so the flip of y
  // plays no part. The counters restart in each round, since the two drawings in it add up.
  for (const bool byClip : {true, false}) {
    SCOPED_TRACE(byClip ? "clip" : "exposed");
    left->drawn = across->drawn = 0;
    draw(*root, byClip ? rightHalf : QRectF(), byClip ? QRectF() : rightHalf);
    EXPECT_EQ(left->drawn, 0);
    EXPECT_EQ(across->drawn, 1);
    draw(*root, byClip ? QRectF(0, 0, 50, 100) : QRectF(),
         byClip ? QRectF() : QRectF(0, 0, 50, 100));
    EXPECT_EQ(left->drawn, 1);
    EXPECT_EQ(across->drawn, 2);
  }

  // At pixel ratio 2 the picture still shows 100 points: a layer beyond them is left out.
  left->drawn = across->drawn = 0;
  // At x 120 the layer would lie inside the image's 200 pixels but outside its 100 points, so a
  // test against the pixel size would wrongly draw it.
  left->setFrame(QRectF(120, 10, 20, 20));
  QImage sharp(200, 200, QImage::Format_ARGB32_Premultiplied);
  sharp.setDevicePixelRatio(2);
  sharp.fill(Qt::white);
  QPainter painter(&sharp);
  LayerRenderer::render(painter, *root, 100);
  painter.end();
  EXPECT_EQ(left->drawn, 0);
  EXPECT_EQ(across->drawn, 1);
  // Read in pixels from the top: (120, 30) is the point (60, 15), or y 85 from the bottom, inside
  // the layer's 70 to 90.
  EXPECT_EQ(sharp.pixel(120, 30), qRgb(0, 255, 0));  // across, near the top
}

TEST(LayerTest, ShapeAndGradientLayers) {
  auto root = std::make_shared<Layer>();
  root->setFrame(QRectF(0, 0, 40, 40));
  auto gradient = std::make_shared<GradientLayer>();
  gradient->setFrame(QRectF(0, 0, 40, 40));
  gradient->setColors({Qt::black, Qt::white});
  root->addSublayer(gradient);
  auto shape = std::make_shared<ShapeLayer>();
  shape->setFrame(QRectF(0, 0, 40, 40));
  QPainterPath line;
  line.moveTo(0, 20);
  line.lineTo(40, 20);
  shape->setPath(line);
  shape->setFillColor(QColor());
  shape->setStrokeColor(Qt::red);
  shape->setLineWidth(4);
  root->addSublayer(shape);
  const QImage image = renderTree(*root, 40, 40);
  // The first colour belongs at the bottom. Over 40 rows from black to white, row 1 comes to about
  // 10 and row 38 to about 245, so both limits leave room for rounding.
  EXPECT_LT(qRed(at(image, 5, 1)), 30);  // dark at the bottom
  EXPECT_GT(qRed(at(image, 5, 38)), 225);
  EXPECT_EQ(at(image, 5, 20), qRgb(255, 0, 0));
}

namespace {
// Answers any key with a 0.2 second animation, so a change of position animates without the test
// adding one.
class AnimatedShape : public ShapeLayer {
 public:
  std::unique_ptr<Animation> actionForKey(const QString&) const override {
    return std::make_unique<BasicAnimation>(QString(), 0.2);
  }
};
}  // namespace

TEST(LayerTest, ActionsAnimateOnTheManualClockUnlessDisabled) {
  auto layer = std::make_shared<AnimatedShape>();
  layer->setPosition(QPointF(0, 0));
  // Drops whatever the first assignment set off, so the animation found below belongs to the move
  // from 0 to 10.
  layer->removeAllAnimations();
  layer->setPosition(QPointF(10, 0));
  ASSERT_NE(layer->animationForKey(QStringLiteral("position")), nullptr);
  EXPECT_EQ(std::get<QPointF>(layer->presentationValue(QStringLiteral("position"), 1.0)),
            QPointF(0, 0));
  // Halfway through the 0.2 seconds that begin at 1.0, the x is 10 × 0.5 = 5. At 1.2 the end value
  // is reached and the animation no longer counts as running.
  EXPECT_EQ(std::get<QPointF>(layer->presentationValue(QStringLiteral("position"), 1.1)),
            QPointF(5, 0));
  EXPECT_TRUE(layer->hasRunningAnimations(1.1));
  EXPECT_EQ(std::get<QPointF>(layer->presentationValue(QStringLiteral("position"), 1.2)),
            QPointF(10, 0));
  EXPECT_FALSE(layer->hasRunningAnimations(1.2));
  {
    // While this object lives, a change takes effect without an action. The position key holds no
    // animation afterwards, not even the one from the earlier move.
    Transaction off;
    layer->setPosition(QPointF(20, 0));
  }
  EXPECT_EQ(layer->animationForKey(QStringLiteral("position")), nullptr);
  // A plain layer has no implicit animation.
  Layer plain;
  plain.setPosition(QPointF(3, 3));
  EXPECT_TRUE(plain.animations().empty());
}

// Paths are not blended but switched. Three values over one second stand at 0, 0.5 and 1.0, with
// widths 1, 2 and 3. The third never shows, because at 1.0 the animation is over and the layer's
// own path counts again.
TEST(LayerTest, KeyframePathsStep) {
  ShapeLayer layer;
  KeyframeAnimation anim(QStringLiteral("path"), 1.0);
  for (int i = 0; i < 3; ++i) {
    QPainterPath p;
    p.addRect(0, 0, i + 1, 1);
    anim.values.push_back(p);
  }
  // A fixed start makes the times asked for below equal to the time elapsed in the animation.
  anim.beginTime = 0;
  layer.addAnimation(anim.clone());
  auto width = [&](double t) {
    return std::get<QPainterPath>(layer.presentationValue(QStringLiteral("path"), t))
        .boundingRect()
        .width();
  };
  EXPECT_EQ(width(0.0), 1);
  EXPECT_EQ(width(0.49), 1);
  EXPECT_EQ(width(0.5), 2);
  EXPECT_EQ(width(0.99), 2);
  EXPECT_EQ(width(1.0), 0);  // the model: an empty path
}

TEST(GraphicsContextTest, StackIsPerThreadAndFlips) {
  // Holds only if earlier tests on this thread popped what they pushed. For the same reason each
  // push below has its pop, which also keeps the stack from pointing at a painter that is gone.
  EXPECT_EQ(GraphicsContext::current(), nullptr);
  QImage image(10, 20, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  GraphicsContext::push(&painter, true, false, 20);
  ASSERT_NE(GraphicsContext::current(), nullptr);
  EXPECT_FALSE(GraphicsContext::current()->isDrawingToScreen());
  // The origin of the y-up space is the lower left corner, which the painter, counting down from
  // the top, sees at y 20, the height given to the push.
  EXPECT_EQ(GraphicsContext::current()->platformTransform().map(QPointF(0, 0)), QPointF(0, 20));
  GraphicsContext::pushEmpty();
  EXPECT_EQ(GraphicsContext::depth(), 2);
  GraphicsContext::pop();
  GraphicsContext::pop();
  EXPECT_EQ(GraphicsContext::current(), nullptr);
}
