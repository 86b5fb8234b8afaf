/*
 * Shows a category as a built-in vector symbol, a picture or, failing both, a ring in its colour.
 * Each subject setter stores one subject and calls update, which resolves it through symbolObject
 * and keeps the artwork in svg_ or picture_. Painting uses that stored artwork, so a new symbol
 * appears only after another update. For an entry with splits the artwork shrinks into the middle
 * of a ring of shares, which is worked out at each paint. The static functions near the end draw a
 * category without a view, using the same fitting and ring helpers.
 */
#include "KvCategorySymbolView.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>

#include "KvCCategoryManager.h"
#include "KvCDCategory.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvSymbolSelectorView.h"
#include "SVGData.h"

namespace {

// Counts images actually rendered; answers from a category's cache do not raise it.
std::atomic<quint64> symbolRenderCount{0};

bool categoryIsUsable(const KvCDCategory* category) {
  return category && !category->isDeleted() && category->managedObjectContext();
}

std::optional<KvColor> colorFromVariant(const QVariant& value) {
  // The types are compared exactly, so a string or number is not converted to a colour; a missing
  // key gives an invalid variant and thus no colour.
  if (value.metaType() == QMetaType::fromType<KvColor>()) return value.value<KvColor>();
  if (value.metaType() == QMetaType::fromType<std::optional<KvColor>>())
    return value.value<std::optional<KvColor>>();
  return std::nullopt;
}

// Fits the document's view box into `rect`, keeping its proportions, centred. `yUp`: the
// painter counts y upwards, so the document is turned right side up first.
void drawSvgIn(QPainter& painter, const SVGData& svg, const QRectF& rect, bool yUp) {
  const QRectF box = svg.viewBox();
  // An empty view box would otherwise lead to a division by zero below.
  if (box.isEmpty() || rect.isEmpty()) return;
  painter.save();
  if (yUp) {
    // Mirrors about the middle of rect, which therefore maps onto itself: with top 10 and bottom
    // 50 the shift is 60, so y 10 becomes 50 and 50 becomes 10.
    painter.translate(0, rect.top() + rect.bottom());
    painter.scale(1, -1);
  }
  // The smaller ratio makes both sides fit. A 100 by 50 box in a 60 by 60 rect gets 0.6 and is
  // drawn 60 by 30, starting 15 below the top.
  const double s = std::min(rect.width() / box.width(), rect.height() / box.height());
  painter.translate(rect.center().x() - box.width() * s / 2,
                    rect.center().y() - box.height() * s / 2);
  painter.scale(s, s);
  // Painter transforms act on a point in reverse order of the calls: the box origin is moved to
  // zero first, then scaled, then shifted to the centred place.
  painter.translate(-box.x(), -box.y());
  svg.drawInCGContext(painter);
  painter.restore();
}

QRectF fittedPictureRect(const QSizeF& picture, const QRectF& rect) {
  if (picture.isEmpty() || rect.isEmpty()) return rect;
  const double s = std::min(rect.width() / picture.width(), rect.height() / picture.height());
  const QSizeF size(picture.width() * s, picture.height() * s);
  return QRectF(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2,
                size.width(), size.height());
}

void drawPictureIn(QPainter& painter, const QImage& picture, const QRectF& rect, bool yUp) {
  painter.save();
  if (yUp) {
    painter.translate(0, rect.top() + rect.bottom());
    painter.scale(1, -1);
  }
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(fittedPictureRect(QSizeF(picture.size()) / picture.devicePixelRatio(), rect),
                    picture);
  painter.restore();
}

void fillRing(QPainter& painter, const QPainterPath& ring, const KvColor& color) {
  painter.fillPath(ring, color.systemColor());
  // The outline runs along both circles of the ring, half of its width on either side of each
  // edge.
  painter.strokePath(ring, QPen(Qt::black, 0.25));
}

long long roundHalfAway(double v) { return std::llround(v); }

}  // namespace

// The attributes drawn: read by key from a category or a category dictionary alike.
struct KvCategorySymbolView::SymbolObject {
  QString imageName;
  // Without a colour, update tints a built-in symbol grey, but drawRect leaves the plain ring out
  // altogether.
  std::optional<KvColor> color;
  std::optional<KvColor> border;
  QImage picture;  // a dictionary's "image", or the category's picture file
};

KvCategorySymbolView::KvCategorySymbolView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  setAttribute(Qt::WA_TranslucentBackground);
}

KvCategorySymbolView::~KvCategorySymbolView() = default;

// Run by every setter first, so at most one subject is set at a time; symbolObject relies on this
// when it looks at them in turn.
void KvCategorySymbolView::clearSubjects() {
  category_ = nullptr;
  transaction_ = nullptr;
  split_ = nullptr;
  dict_.reset();
}

void KvCategorySymbolView::setCategory(KvCDCategory* category) {
  clearSubjects();
  category_ = category;
  update();
}

void KvCategorySymbolView::setTransaction(KvCDEntry* entry) {
  clearSubjects();
  transaction_ = entry;
  update();
}

void KvCategorySymbolView::setSplit(KvCDSplitEntry* split) {
  clearSubjects();
  split_ = split;
  update();
}

void KvCategorySymbolView::setManagedObjectDict(const std::optional<QVariantMap>& dict) {
  clearSubjects();
  dict_ = dict;
  update();
}

std::optional<KvCategorySymbolView::SymbolObject> KvCategorySymbolView::symbolObject() const {
  KvCDCategory* category = category_;
  // The category is asked for at each call, so a new assignment is picked up by the next update.
  // For a deleted entry or split the local pointer stays null, as category_ is not set beside
  // them, and the result is empty.
  if (transaction_ && !transaction_->isDeleted()) category = transaction_->category();
  if (split_ && !split_->isDeleted()) category = split_->category();
  if (dict_) {
    if (dict_->value(QStringLiteral("ObjectClass")).toString() != QLatin1String("KvCDCategory"))
      return std::nullopt;
    SymbolObject object;
    object.imageName = dict_->value(QStringLiteral("image_name")).toString();
    object.color = colorFromVariant(dict_->value(QStringLiteral("colorObject")));
    // A ready colour object wins; only without one is the stored data under "color" decoded.
    if (!object.color)
      object.color = KvColor::initWithData(dict_->value(QStringLiteral("color")).toByteArray());
    object.border = colorFromVariant(dict_->value(QStringLiteral("borderColorObject")));
    object.picture = dict_->value(QStringLiteral("image")).value<QImage>();
    return object;
  }
  if (!categoryIsUsable(category)) return std::nullopt;
  SymbolObject object;
  object.imageName = category->image_name();
  object.color = category->colorObject();
  object.border = category->borderColorObject();
  // A name starting with # means a built-in symbol, so no picture is requested for it.
  if (!object.imageName.isEmpty() && !object.imageName.startsWith(QLatin1Char('#')))
    object.picture = category->image();
  return object;
}

KvColor KvCategorySymbolView::borderColorFor(const KvColor& color,
                                             const std::optional<KvColor>& border) {
  // A border set on the category wins. Otherwise a light colour, with all three parts above 0.5,
  // gets a mix of itself and black, and any other gets white: 0.9, 0.8, 0.6 counts as light, but
  // 1, 1, 0 does not because of its blue part.
  if (border) return *border;
  if (color.red() > 0.5 && color.green() > 0.5 && color.blue() > 0.5)
    return color.avgColorWithColor(KvColor::blackColor());
  return KvColor::whiteColor();
}

std::shared_ptr<SVGData> KvCategorySymbolView::builtInSymbolForImageName(const QString& imageName,
                                                                         const QColor& main,
                                                                         const QColor& border) {
  if (!imageName.startsWith(QLatin1Char('#'))) return nullptr;
  // "#abc" becomes "abc.svg"; the list of shipped symbols is searched with the suffix in place.
  const QString file = imageName.mid(1) + QStringLiteral(".svg");
  // Names come from data; only the shipped symbols reach the resource look-up.
  if (!KvSymbolSelectorView::categorySymbols().contains(file)) return nullptr;
  std::shared_ptr<SVGData> svg = SVGData::svgNamed(QStringLiteral("svg/") + file);
  if (!svg) return nullptr;
  svg->setMainColor(main);
  svg->setBorderColor(border);
  return svg;
}

// The name is cleared together with the artwork, so the next update cannot take the symbol for one
// already loaded. It does not ask for a repaint; callers do.
void KvCategorySymbolView::removeImage() {
  loadedImageName_.clear();
  svg_.reset();
  picture_ = QImage();
}

// Hides QWidget::update, which only schedules a repaint. Inside this class that one must be called
// with its class name, as a plain update() here would call itself without end.
void KvCategorySymbolView::update() {
  drawSplitSegments_ =
      transaction_ && !transaction_->isDeleted() && transaction_->countOfSplits() > 0;
  const std::optional<SymbolObject> object = symbolObject();
  if (!object || object->imageName.isEmpty()) {
    removeImage();
    QWidget::update();
    return;
  }
  const KvColor main = object->color.value_or(KvColor::grayColor());
  const KvColor border = borderColorFor(main, object->border);
  if (object->imageName.startsWith(QLatin1Char('#'))) {
    // A symbol is fetched only if its name changed or none is loaded; otherwise the loaded one is
    // just given the current colours.
    if (object->imageName != loadedImageName_ || !svg_) {
      removeImage();
      svg_ = builtInSymbolForImageName(object->imageName, main.systemColor(), border.systemColor());
      // The name is recorded only on success, so a symbol that was not found is looked for again
      // at the next update.
      if (svg_) loadedImageName_ = object->imageName;
    } else {
      svg_->setMainColor(main.systemColor());
      svg_->setBorderColor(border.systemColor());
    }
  } else if (object->imageName != loadedImageName_ || picture_.isNull()) {
    // A picture that cannot be found leaves what was shown; the next update tries again.
    if (!object->picture.isNull()) {
      // drawRect prefers svg_ to picture_, so an earlier symbol has to go before the picture can
      // show.
      svg_.reset();
      picture_ = object->picture;
      loadedImageName_ = object->imageName;
    } else {
      loadedImageName_.clear();
    }
  }
  QWidget::update();
}

QRectF KvCategorySymbolView::imageFrame() const {
  const QRectF b = bounds();
  if (!drawSplitSegments_) return b;
  // Two fifths of the shorter side, so that the symbol fits the hole of the ring, which is about
  // three fifths wide. In a 126-point view the side is 50 (50.4 rounded) at offset 38; its
  // diagonal of about 71 stays within the hole of about 75.
  const double s = double(roundHalfAway(std::min(b.width(), b.height()) / 5 * 2));
  return QRectF(double(roundHalfAway((b.width() - s) * 0.5 + b.x())),
                double(roundHalfAway((b.height() - s) * 0.5 + b.y())), s, s);
}

void KvCategorySymbolView::setOpacity(double opacity) {
  if (opacity == opacity_) return;
  opacity_ = opacity;
  QWidget::update();
}

void KvCategorySymbolView::setFrame(const QRectF& frame) {
  // Compared before the base class changes the frame. The artwork does not depend on the size, so
  // a repaint is enough and the subject is not read again.
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized) QWidget::update();
}

void KvCategorySymbolView::setFrameSize(const QSizeF& size) {
  setFrame(QRectF(frame().topLeft(), size));
}

QPainterPath KvCategorySymbolView::catCirclePathInRect(const QRectF& rect) {
  // Half the width of the 0.25 outline, so that the stroke stays inside rect.
  const QRectF r = rect.adjusted(0.125, 0.125, -0.125, -0.125);
  const double t = r.width() / 5;
  QPainterPath path;
  // The wall is a fifth of the width. If two walls do not fit into the height, the path returned
  // is empty, which drawSegments tests for and a fill ignores.
  if (2 * t > r.height() || 2 * t > r.width() || r.width() <= 0) return path;
  path.setFillRule(Qt::OddEvenFill);
  path.addEllipse(r);
  // With the odd-even rule the inner circle cuts a hole out of the outer one.
  path.addEllipse(r.adjusted(t, t, -t, -t));
  return path;
}

std::vector<KvSplitEntryArcObjects> KvCategorySymbolView::createSplitEntryDrawing() const {
  return transaction_ ? splitEntryDrawingForTransaction(transaction_)
                      : std::vector<KvSplitEntryArcObjects>();
}

// Adds up the splits by category and turns each sum into a share of the ring. A split without a
// category, or in the entry's own, counts towards the total but gets no segment, so its part of
// the ring keeps the colour drawn underneath.
std::vector<KvSplitEntryArcObjects> KvCategorySymbolView::splitEntryDrawingForTransaction(
    const KvCDEntry* entry) {
  std::vector<KvSplitEntryArcObjects> segments;
  if (!entry || entry->isDeleted()) return segments;
  const QList<KvCDSplitEntry*> splits = entry->splits();
  if (splits.isEmpty()) return segments;
  KvCDCategory* own = entry->category();
  kvp::Decimal total;
  for (const KvCDSplitEntry* split : splits) {
    if (!split || split->isDeleted()) continue;
    const kvp::Decimal amount = split->amount();
    total += amount;
    KvCDCategory* category = split->category();
    if (!category || category == own) continue;
    auto it = std::find_if(segments.begin(), segments.end(), [category](const auto& segment) {
      return segment.category() == category;
    });
    if (it == segments.end()) {
      segments.emplace_back(category);
      // Appending may move the vector's storage, so the iterator is taken anew.
      it = std::prev(segments.end());
    }
    it->setSum(it->sum() + amount);
  }
  float negative = 0;
  for (const KvSplitEntryArcObjects& segment : segments)
    if (segment.sum() < kvp::Decimal::zero()) negative += float(segment.sum().abs().toDouble());
  const float ownAmount = float(entry->amount().abs().toDouble());
  const float t = float(total.toDouble());
  // The base is the larger of the split total and the entry's amount plus the size of the negative
  // sums. For an entry of 100 with splits of 30 and 20 it is 100, giving shares of 0.3 and 0.2.
  // With 120 and -20 the total is 100 but the base is 120, so the shares are 1 and 0.
  const float base = t - (negative + ownAmount) > 0 ? t : negative + ownAmount;
  for (KvSplitEntryArcObjects& segment : segments) {
    float percent = 0;
    if (segment.sum() > kvp::Decimal::zero()) percent = float(segment.sum().toDouble()) / base;
    // A zero base gives no share; a share above the whole ring is drawn as the ring.
    if (!std::isfinite(percent) || percent < 0) percent = 0;
    segment.setPercent(percent);
  }
  // Smallest share first; equal shares follow the manager's category order, so the segments do not
  // depend on the order of the splits.
  std::stable_sort(segments.begin(), segments.end(), [](const auto& a, const auto& b) {
    if (a.percent() != b.percent()) return a.percent() < b.percent();
    return KvCCategoryManager::compareCategories(a.category(), b.category()) < 0;
  });
  return segments;
}

// Needs transaction_ to be set; drawRect calls it only while drawSplitSegments_ is on, which
// update allows only with an entry.
void KvCategorySymbolView::drawSegments(QPainter& painter) const {
  const QPainterPath ring = catCirclePath();
  if (ring.isEmpty()) return;
  painter.save();
  // The clip reduces the filled rectangle and the wedges, which reach to the centre, to the ring
  // itself.
  painter.setClipPath(ring);
  const QRectF r = bounds().adjusted(0.125, 0.125, -0.125, -0.125);
  painter.setPen(Qt::NoPen);
  // The entry's own colour goes under everything, so whatever the segments leave free shows as its
  // share.
  if (KvCDCategory* own = transaction_->category(); categoryIsUsable(own))
    if (const std::optional<KvColor> color = own->colorObject())
      painter.fillRect(r, color->systemColor());
  // 90 degrees is the top. A first share of 0.25 runs from there to the left side, and the next
  // one starts at 180.
  float angle = 90;
  float drawn = 0;
  for (const KvSplitEntryArcObjects& segment : createSplitEntryDrawing()) {
    if (drawn >= 1) break;
    // Cuts a segment down to what is left of the ring: after a share of 0.5, one of 0.7 is drawn
    // as 0.5.
    const float share = std::min(segment.percent(), 1.0f - drawn);
    if (share <= 0) continue;
    const std::optional<KvColor> color =
        categoryIsUsable(segment.category()) ? segment.category()->colorObject() : std::nullopt;
    if (color) {
      // The painter counts y upwards: Qt's arc angles run the other way.
      QPainterPath wedge;
      wedge.moveTo(r.center());
      wedge.arcTo(r, -angle, -share * 360);
      wedge.closeSubpath();
      painter.fillPath(wedge, color->systemColor());
    }
    // Moves on even when the segment had no colour to draw, so that later segments keep their
    // places.
    angle += share * 360;
    drawn += share;
  }
  painter.restore();
  // Stroked after the clip is gone, because the clip would cut off the half of the line that lies
  // outside the ring.
  painter.strokePath(ring, QPen(Qt::black, 0.25));
}

void KvCategorySymbolView::drawRect(QPainter& painter, const QRectF&) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(opacity_);
  const QRectF frame = imageFrame();
  if (drawSplitSegments_) drawSegments(painter);
  if (svg_) {
    drawSvgIn(painter, *svg_, frame, true);
    return;
  }
  if (!picture_.isNull()) {
    drawPictureIn(painter, picture_, frame, true);
    return;
  }
  // An entry with splits but no artwork is complete with its ring of shares.
  if (drawSplitSegments_) return;
  const QPainterPath ring = catCirclePath();
  // A usable category gets the plain ring, while the dashed ring below marks that there is none.
  if (const std::optional<SymbolObject> object = symbolObject()) {
    if (object->color) fillRing(painter, ring, *object->color);
    return;
  }
  painter.setBrush(Qt::NoBrush);
  QPen dashed(Qt::black, 0.25);
  // Qt counts dash lengths in pen widths, so dividing by 0.25 gives dashes of 3 units and gaps of
  // 2.
  dashed.setDashPattern({3 / 0.25, 2 / 0.25});
  dashed.setDashOffset(0);
  painter.strokePath(ring, dashed);
}

void KvCategorySymbolView::drawSymbol(QPainter& painter, const QRectF& bounds,
                                      KvCDCategory* category, double opacity) {
  if (!categoryIsUsable(category)) return;
  painter.save();
  painter.setOpacity(opacity);
  painter.setRenderHint(QPainter::Antialiasing);
  const QString name = category->image_name();
  const std::optional<KvColor> color = category->colorObject();
  const KvColor main = color.value_or(KvColor::grayColor());
  // Null for a picture's name, an empty name or an unknown symbol, so drawing falls through to the
  // picture and then to the ring.
  if (std::shared_ptr<SVGData> svg = builtInSymbolForImageName(
          name, main.systemColor(),
          borderColorFor(main, category->borderColorObject()).systemColor())) {
    drawSvgIn(painter, *svg, bounds, false);
  } else if (QImage picture =
                 name.isEmpty() || name.startsWith(QLatin1Char('#')) ? QImage() : category->image();
             !picture.isNull()) {
    drawPictureIn(painter, picture, bounds, false);
  } else if (color) {
    // The ring takes its wall from the width, so it needs a square: in 40 by 20 it is drawn 20 by
    // 20, 10 from the left.
    const double side = std::min(bounds.width(), bounds.height());
    fillRing(painter,
             catCirclePathInRect(QRectF(bounds.center().x() - side / 2,
                                        bounds.center().y() - side / 2, side, side)),
             *color);
  }
  painter.restore();
}

QImage KvCategorySymbolView::categoryImageWithWidthHeightScaleFactorForIOSForCategory(
    uint width, uint height, double scale, KvCDCategory* category) {
  // Written as a negation so that a NaN scale is refused too.
  if (width == 0 || height == 0 || !categoryIsUsable(category) || !(scale > 0)) return QImage();
  // A hit returns before name or colour is read, so the image is only as current as the category
  // keeps its cache.
  QImage cached = category->cachedImageForWidthHeightScaleFactor(width, height, scale);
  if (!cached.isNull()) return cached;
  const QString name = category->image_name();
  const std::optional<KvColor> color = category->colorObject();
  const QImage picture =
      name.isEmpty() || name.startsWith(QLatin1Char('#')) ? QImage() : category->image();
  const KvColor main = color.value_or(KvColor::grayColor());
  std::shared_ptr<SVGData> svg =
      picture.isNull() ? builtInSymbolForImageName(
                             name, main.systemColor(),
                             borderColorFor(main, category->borderColorObject()).systemColor())
                       : nullptr;
  // With nothing to draw the result is a null image, which is neither cached nor counted.
  if (picture.isNull() && !svg && !color) return QImage();
  // A width of 22 at scale 2 gives 44 pixels; the device pixel ratio set next lets the drawing
  // below go on counting 0 to 22.
  QImage image(QSize(int(std::lround(width * scale)), int(std::lround(height * scale))),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);
  {
    // The block ends the painter before the image is handed to the cache and returned.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF rect(0, 0, width, height);
    if (!picture.isNull()) {
      drawPictureIn(painter, picture, rect, false);
    } else if (svg) {
      drawSvgIn(painter, *svg, rect, false);
    } else {
      // Held as a double, so the halved differences below keep their fractions: 31 by 20 puts the
      // ring at 5.5.
      const double side = std::min(width, height);
      fillRing(painter,
               catCirclePathInRect(QRectF((width - side) / 2, (height - side) / 2, side, side)),
               *color);
    }
  }
  ++symbolRenderCount;
  category->setCachedImageWithWidthHeightScaleFactor(image, width, height, scale);
  return image;
}

quint64 KvCategorySymbolView::renderedCategoryImageCount() { return symbolRenderCount; }
