/*
 * Draws a band about the inspected entries or splits: a large line with the sum or a title, a
 * blurred glow behind it and, if there is more to tell, a small line below. setTransactions hands
 * the items to updateValues, which derives texts and colours and drops the cached picture.
 * drawRect asks headerImageWithSizeScale for that picture, which is painted anew through
 * drawContentInBounds only when the cache is empty or the size or scale has changed. Colour and
 * theme notifications enter the same path at updateValues.
 */
#include "KvEntryPaneHeaderView.h"

#include <QtGui/QPainter>

#include <cmath>
#include <vector>

#include "FontTable.h"
#include "KvCCurrencyManager.h"
#include "KvCDAccount.h"
#include "KvCDBasisEntry.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCNumberFormatter.h"
#include "KvEntryPaneTexts.h"
#include "NotificationCenter.h"

namespace {

// Room kept free on either side of a sum made smaller to fit, and the smallest size it takes.
constexpr double kMainInfoSideMargin = 6;
constexpr double kLeastMainInfoSize = 12;

// The amount of an item as the list shows it, none when it has no stored amount: a split of an
// expense is stored positive but leaves the account.
std::optional<kvp::Decimal> headerAmountOf(const KvCDBasisEntry* item) {
  // A stored zero is an amount and gives 0; only a missing value gives none. updateValues shows a
  // single item's title in that case.
  if (!item->valueForKey(QStringLiteral("amount")).isValid()) return std::nullopt;
  const auto* split = dynamic_cast<const KvCDSplitEntry*>(item);
  const KvCDEntry* owner = split ? split->entry() : nullptr;
  // A split of 30 in an entry of -100 counts as -30, while in an entry of 100 it stays 30. A split
  // without an entry keeps its sign.
  if (owner && owner->amount() < kvp::Decimal::zero()) return item->amount().negated();
  return item->amount();
}

QString headerCurrencyOf(const KvCDBasisEntry* item) {
  const KvCDAccount* account = item->account();
  return account ? account->currency() : QString();
}

// Three box blurs in each direction approximate a Gaussian of the given radius (in pixels) on a
// premultiplied image; the result is larger by `pad` pixels on every side.
QImage headerBlurred(const QImage& source, int radius, int pad) {
  QImage image(source.width() + 2 * pad, source.height() + 2 * pad,
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    // The painter lives in its own block so that it has finished with the image before the raw
    // pixels are touched.
    QPainter painter(&image);
    painter.drawImage(pad, pad, source);
  }
  const int w = image.width();
  const int h = image.height();
  // A radius of 6 gives 3.48, so a box of 3 and a window of 7 pixels. Three passes then reach 9
  // pixels, within the padding of 12 that glowImage passes. The lower bound of 1 keeps a tiny
  // radius from blurring nothing.
  const int box = std::max(1, int(std::lround(radius * 0.58)));  // three passes ≈ σ = radius / 2
  // Each line is copied here before it is overwritten, as the window would otherwise read pixels
  // that are already blurred. It holds four values per pixel of the longer side and so serves both
  // directions.
  std::vector<int> line(size_t(std::max(w, h)) * 4);
  // Raw rows once: scanLine() checks for sharing on every call, and this runs per pixel.
  uchar* const bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  const int span = 2 * box + 1;
  // Window sums divided by the span through a table: four divisions per pixel and pass were
  // most of the blur's time.
  std::vector<uchar> mean(size_t(255 * span + 1));
  // A window of 7 pixels sums to at most 255 * 7 = 1785, the last index of the table. Rounding
  // down alike for the four channels keeps a colour from exceeding its alpha, as the premultiplied
  // format demands.
  for (size_t sum = 0; sum < mean.size(); ++sum) mean[sum] = uchar(sum / size_t(span));
  auto pass = [&](bool horizontal) {
    const int count = horizontal ? w : h;
    const int lines = horizontal ? h : w;
    for (int l = 0; l < lines; ++l) {
      // Pixel i of line l: column i of row l in a horizontal pass, column l of row i in a vertical
      // one.
      auto pixel = [&](int i) -> QRgb* {
        return horizontal ? reinterpret_cast<QRgb*>(bits + l * stride) + i
                          : reinterpret_cast<QRgb*>(bits + i * stride) + l;
      };
      for (int i = 0; i < count; ++i) {
        const QRgb p = *pixel(i);
        // The channels are read as stored, already multiplied by alpha, so clear pixels add
        // nothing to the colour of their neighbours.
        line[size_t(i) * 4 + 0] = qAlpha(p);
        line[size_t(i) * 4 + 1] = qRed(p);
        line[size_t(i) * 4 + 2] = qGreen(p);
        line[size_t(i) * 4 + 3] = qBlue(p);
      }
      // A running sum over the window [i - box, i + box], cut at the ends of the line.
      int sum[4] = {0, 0, 0, 0};
      // The sum starts with the window of pixel 0, which has no left half. A line shorter than the
      // box ends the loop early.
      for (int k = 0; k <= std::min(box, count - 1); ++k)
        for (int c = 0; c < 4; ++c) sum[c] += line[size_t(k) * 4 + c];
      for (int i = 0; i < count; ++i) {
        *pixel(i) = qRgba(mean[size_t(sum[1])], mean[size_t(sum[2])], mean[size_t(sum[3])],
                          mean[size_t(sum[0])]);
        // With a box of 3, pixel 5 is the mean of pixels 2 to 8; then 2 leaves and 9 enters for
        // pixel 6. The cost per pixel therefore does not grow with the radius.
        const int leaving = i - box;
        const int entering = i + box + 1;
        if (leaving >= 0)
          for (int c = 0; c < 4; ++c) sum[c] -= line[size_t(leaving) * 4 + c];
        if (entering < count)
          for (int c = 0; c < 4; ++c) sum[c] += line[size_t(entering) * 4 + c];
      }
    }
  };
  for (int round = 0; round < 3; ++round) {
    pass(true);
    pass(false);
  }
  return image;
}

}  // namespace

KvInspectorHeaderView::KvInspectorHeaderView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent),
      amountColor_(KvColor::kavaroPositiveColor()),
      backgroundColor_(KvColor::whiteColor()),
      font_(kvp::FontTable::fontWithNameOrSystem(QStringLiteral("HelveticaNeue-Thin"), 32)),
      blurFont_(kvp::FontTable::fontWithName(QStringLiteral("HelveticaNeue-Bold"), 32)
                    .value_or(kvp::FontTable::boldSystemFont(32))),
      subInfoFont_(kvp::FontTable::fontWithNameOrSystem(QStringLiteral("HelveticaNeue-Thin"), 12)) {
  auto& center = kvp::NotificationCenter::defaultCenter();
  colorsObserver_ = center.addObserver(
      KvColor::colorsChangedNotification(), nullptr, [this](const auto&) { updateValues(); }, this);
  // The band's colours and its cached picture come from the theme.
  themeObserver_ = center.addObserver(
      KvColor::themeChangedNotification(), nullptr, [this](const auto&) { updateValues(); }, this);
}

// Both observers call into this view through a captured pointer, so they have to be removed before
// it is gone.
KvInspectorHeaderView::~KvInspectorHeaderView() {
  kvp::NotificationCenter::defaultCenter().removeObserver(colorsObserver_);
  kvp::NotificationCenter::defaultCenter().removeObserver(themeObserver_);
}

// Only the pointers are kept, and a later colour or theme notification reads the items again. The
// caller has to set another list before any of them is deleted.
void KvInspectorHeaderView::setTransactions(const QList<KvCDBasisEntry*>& items) {
  transactions_ = items;
  updateValues();
}

void KvInspectorHeaderView::updateValues() {
  // The cache is keyed by size and scale alone and would not notice new texts or colours, so it is
  // dropped here.
  cachedImage_ = QImage();
  mainInfo_.clear();
  subInfo_.reset();
  std::optional<kvp::Decimal> sum;
  QString currency;
  QString count;
  QString source;
  bool splits = false;
  if (transactions_.isEmpty()) {
    amountColor_ = KvColor::kavaroNeutralColor();
    mainInfo_ = QStringLiteral("???");
  } else {
    if (transactions_.size() == 1) {
      const KvCDBasisEntry* item = transactions_.first();
      sum = headerAmountOf(item);
      currency = headerCurrencyOf(item);
      splits = dynamic_cast<const KvCDSplitEntry*>(item) != nullptr;
      source = item->kind();
      auto append = [&source](const QString& part) {
        source = source.isEmpty() ? part : source + QStringLiteral(" - ") + part;
      };
      // At most one of the two HBCI marks is added, while OFX and CSV are tested on their own. The
      // parts are joined with dashes, and an empty kind leaves no leading dash.
      if (item->hasHBCIImportData())
        append(QStringLiteral("HBCI"));
      else if (item->hasKavaro3HBCIImportData())
        append(QStringLiteral("HBCI Kavaro 3"));
      if (item->hasOFXImportData()) append(QStringLiteral("OFX"));
      if (item->hasCSVImportData()) append(QStringLiteral("CSV"));
    } else {
      count = KvEntryPaneTexts::coreFormat("_COUNT_OF_TRANSACTIONS",
                                           {QString::number(transactions_.size())});
      // The first item decides for the whole selection whether it is coloured as splits.
      splits = dynamic_cast<const KvCDSplitEntry*>(transactions_.first()) != nullptr;
      sum = kvp::Decimal::zero();
      currency = headerCurrencyOf(transactions_.first());
      QString previous;
      for (const KvCDBasisEntry* item : transactions_) {
        const QString code = headerCurrencyOf(item);
        // Amounts in different currencies cannot be added: for EUR, EUR, CHF the loop stops at the
        // third item without a sum, and the count becomes the main line.
        if (!previous.isEmpty() && code != previous) {
          sum.reset();
          currency.clear();
          break;
        }
        previous = code;
        // Items without an amount add nothing. The sum can be read here because it is reset only
        // just before the loop is left.
        if (const std::optional<kvp::Decimal> amount = headerAmountOf(item)) sum = *sum + *amount;
      }
    }
    if (sum) {
      if (splits)
        amountColor_ = KvColor::kavaroSplitColor();
      else if (*sum < kvp::Decimal::zero())
        amountColor_ = KvColor::kavaroNegativeColor();
      else if (*sum > kvp::Decimal::zero())
        amountColor_ = KvColor::kavaroPositiveColor();
      else
        amountColor_ = KvColor::kavaroNeutralColor();
      mainInfo_ = currency.isEmpty()
                      ? KvCNumberFormatter::standardNumberFormatter()->stringFromNumber(*sum)
                      : KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrencyCode(
                            *sum, currency);
      if (!count.isEmpty()) subInfo_ = count;
    } else {
      // There are two ways to get here: several items in different currencies, where count is set,
      // or a single item without an amount.
      amountColor_ = splits ? KvColor::kavaroSplitColor() : KvColor::kavaroNeutralColor();
      if (!count.isEmpty()) {
        mainInfo_ = count;
        subInfo_ = KvEntryPaneTexts::core("_IN_DIFFERENT_CURRENCIES");
      } else {
        // An item without an amount yet (a split just made) goes by its title, or a split
        // without one by its entry's.
        const KvCDBasisEntry* item = transactions_.first();
        QString name = item->title();
        const auto* split = dynamic_cast<const KvCDSplitEntry*>(item);
        if (name.isEmpty() && split && split->entry()) name = split->entry()->title();
        mainInfo_ = name.isEmpty() ? KvEntryPaneTexts::core("_NO_TITLE") : name;
      }
    }
  }
  // Without a sum the background is tinted like a zero sum, so a band never keeps the colour
  // of whatever was inspected before. The band starts from the theme's background (white in
  // the standard theme), so a dark theme gets a dark band and not a white box.
  backgroundColor_ =
      KvColor::kavaroBackgroundColor().avgColorWithColorOtherColorFactor(amountColor_, 0.1);
  // The mixed colour is made fully opaque. The glow is later painted only as far as the band
  // beneath it is opaque.
  backgroundColor_ =
      KvColor(backgroundColor_.systemColor().redF(), backgroundColor_.systemColor().greenF(),
              backgroundColor_.systemColor().blueF(), 1.0);
  if (!source.isEmpty() && !subInfo_) subInfo_ = source;
  update();
}

void KvInspectorHeaderView::drawRect(QPainter& painter, const QRectF&) {
  const QWidget* top = window();
  // The scale is taken from the window when the view sits inside one. The whole picture is drawn
  // whatever part needs repainting, and the cache keeps that cheap.
  const double scale = top && top != this ? top->devicePixelRatioF() : devicePixelRatioF();
  const QImage image = headerImageWithSizeScale(bounds().size(), scale > 0 ? scale : 1.0);
  painter.drawImage(bounds(), image);
}

QImage KvInspectorHeaderView::headerImageWithSizeScale(const QSizeF& size, double scale) {
  if (!cachedImage_.isNull() && cachedScaleFactor_ == scale && cachedImageSize_ == size)
    return cachedImage_;
  // Cleared first, so that a size without pixels leaves no older picture behind.
  cachedImage_ = QImage();
  const QSize pixels(int(std::lround(size.width() * scale)),
                     int(std::lround(size.height() * scale)));
  if (pixels.isEmpty()) return QImage();
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    // The scale is applied by hand and the image gets its pixel ratio only after painting; set
    // earlier, both would multiply. drawContentInBounds also reads this factor back for the glow.
    painter.scale(scale, scale);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    drawContentInBounds(painter, QRectF(QPointF(0, 0), size));
  }
  image.setDevicePixelRatio(scale);
  ++renderCount_;
  cachedImage_ = image;
  cachedImageSize_ = size;
  cachedScaleFactor_ = scale;
  return cachedImage_;
}

// Returns the blurred text with the padding on each side, while offset gives the corner of the
// unpadded crop, so the caller has to subtract the padding. When the crop has no pixels the image
// is null and offset stays untouched.
QImage KvInspectorHeaderView::glowImage(const QSizeF& size, double scale, QPointF* offset) const {
  // Only the text and a margin for glyphs reaching past their advance are drawn and blurred:
  // the blur spreads less than its padding, so the rest of the band stays clear either way, and
  // the text is a fraction of the band.
  constexpr double kInkMargin = 4;
  const QRectF band(QPointF(), size);
  const QFont blurFont = mainInfoFontForWidth(blurFont_, size.width());
  const QRectF ink = textRectInRect(mainInfo_, band, blurFont)
                         .adjusted(-kInkMargin, -kInkMargin, kInkMargin, kInkMargin)
                         .intersected(band);
  // Rounded outwards to whole points so that no ink is cut: 40.3 to 120.6 becomes 40 to 121, or
  // 162 pixels at scale 2.
  const QRectF crop(QPointF(std::floor(ink.x()), std::floor(ink.y())),
                    QPointF(std::min(size.width(), std::ceil(ink.right())),
                            std::min(size.height(), std::ceil(ink.bottom()))));
  const QSize pixels(int(std::lround(crop.width() * scale)),
                     int(std::lround(crop.height() * scale)));
  if (pixels.isEmpty()) return QImage();
  QImage bitmap(pixels, QImage::Format_ARGB32_Premultiplied);
  bitmap.fill(Qt::transparent);
  {
    QPainter painter(&bitmap);
    painter.scale(scale, scale);
    // Shifting the painter lets the text be laid out in the full band, so it is centred there like
    // the sharp text drawn over it.
    painter.translate(-crop.topLeft());
    painter.setRenderHint(QPainter::TextAntialiasing);
    drawStringInRectWithColorFont(painter, mainInfo_, band,
                                  KvColor::kavaroInspectorBackgroundColor(), blurFont);
  }
  const int radius = int(std::lround(6 * scale));
  QImage blurred = headerBlurred(bitmap, radius, 2 * radius);
  blurred.setDevicePixelRatio(scale);
  if (offset) *offset = crop.topLeft();
  return blurred;
}

// The order matters: the fill covers everything, the border takes the bottom point, the glow needs
// the fill beneath it, and the sharp texts come last.
void KvInspectorHeaderView::drawContentInBounds(QPainter& painter, const QRectF& bounds) const {
  painter.fillRect(bounds, backgroundColor_.systemColor());
  painter.save();
  painter.setPen(QPen(KvColor::kavaroOrganizerBorderColor().systemColor(), 1));
  painter.drawLine(QPointF(bounds.x(), bounds.bottom() - 0.5),
                   QPointF(bounds.right(), bounds.bottom() - 0.5));
  painter.restore();
  QRectF main(bounds.x(), bounds.y(), bounds.width(), bounds.height() - 1);
  std::optional<QRectF> subArea;
  if (subInfo_) {
    const double subHeight = subFontSize_ + 8;
    // With bounds 80 high and a subFontSize_ of 12, the small line takes 20 and the main area
    // shrinks from 79 to 59. The small line starts at 55, overlapping the main area by 4 points,
    // and ends at 75.
    main.setHeight(main.height() - subHeight);
    subArea = QRectF(bounds.x(), bounds.y() + main.height() - 4, bounds.width(), subHeight);
  }
  if (!mainInfo_.isEmpty()) {
    // This comes down to the painter's horizontal factor, so the glow is made at the resolution it
    // is painted in.
    const double scale = painter.device()
                             ? painter.device()->devicePixelRatioF() * painter.transform().m11() /
                                   painter.device()->devicePixelRatioF()
                             : 1.0;
    const double glowScale = scale > 0 ? scale : 1.0;
    QPointF offset;
    const QImage glow = glowImage(main.size(), glowScale, &offset);
    if (!glow.isNull()) {
      const QSizeF glowSize = glow.deviceIndependentSize();
      // Must match the radius and padding in glowImage, or the glow shifts against the text. At
      // scale 1.5 the radius is 9 pixels, the padding 18, and that is 12 points.
      const double pad = 2 * std::lround(6 * glowScale) / glowScale;  // the blur's padding
      const QPointF origin(offset.x() + std::round(main.x() - pad),
                           offset.y() + std::round(main.y() - pad));
      painter.save();
      painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
      painter.drawImage(QRectF(origin, glowSize), glow);
      // The second, half-strength copy deepens the glow: where one copy covers 0.5, both together
      // cover 0.625.
      painter.setOpacity(0.5);
      painter.drawImage(QRectF(origin, glowSize), glow);
      painter.restore();
    }
  }
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  if (subInfo_ && subArea)
    drawStringInRectWithColorFont(painter, *subInfo_, *subArea, amountColor_, subInfoFont_);
  if (!mainInfo_.isEmpty())
    drawStringInRectWithColorFont(painter, mainInfo_, main, amountColor_,
                                  mainInfoFontForWidth(font_, main.width()));
}

QFont KvInspectorHeaderView::mainInfoFontForWidth(const QFont& font, double width) const {
  // The thin font drawn sets the measure; the bold glow behind it shrinks alike.
  const double needed = QFontMetricsF(font_).horizontalAdvance(mainInfo_);
  // With a width of 300 the room is 288, so a text needing 360 at size 32 is drawn at 25.6. Where
  // the lower limit applies, a text that is still too wide wraps. Without any room the font stays
  // as it is.
  const double room = width - 2 * kMainInfoSideMargin;
  if (needed <= room || room <= 0) return font;
  return kvp::FontTable::fontWithSize(
      font, std::max(kLeastMainInfoSize, kvp::FontTable::fontSize(font) * room / needed));
}

QRectF KvInspectorHeaderView::textRectInRect(const QString& text, const QRectF& rect,
                                             const QFont& font) {
  const QFontMetricsF metrics(font);
  const QRectF needed = metrics.boundingRect(rect, Qt::TextWordWrap | Qt::AlignLeft, text);
  const double width = std::min(rect.width(), needed.width());
  const double height = std::min(rect.height(), needed.height());
  const QPointF origin(rect.x() + std::round((rect.width() - width) / 2),
                       rect.y() + std::round((rect.height() - height) / 2));
  return QRectF(origin, QSizeF(std::ceil(width), std::ceil(height)));
}

void KvInspectorHeaderView::drawStringInRectWithColorFont(QPainter& painter, const QString& text,
                                                          const QRectF& rect, const KvColor& color,
                                                          const QFont& font) {
  painter.save();
  painter.setFont(font);
  painter.setPen(color.systemColor());
  // Drawing uses the same wrapping and alignment flags as the measuring. Wrapped lines are
  // therefore flush left within a block that is centred as a whole.
  painter.drawText(textRectInRect(text, rect, font), Qt::TextWordWrap | Qt::AlignLeft, text);
  painter.restore();
}
