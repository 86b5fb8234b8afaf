/*
 * Builds, colours and lays out one organizer row: picture, title, second line, colour mark and, on
 * request, a folder indicator and an amount. A deferred row starts as bare layers; loadContent
 * later dresses them and applies the stored cell mode before theme, scale and layout. The cell
 * mode sets fonts and field heights, the show and apply methods fill in texts and colours, and the
 * layout methods place the parts from those heights and the measured amount. Cell mode 3 has no
 * second line, so subtextLayer_ is null there and code touching it has to check.
 */
#include "KvOrganizerListRowLayer.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QTransform>

#include <algorithm>
#include <cmath>

#include "Decimal.h"
#include "KvAmountLayerCtrl.h"
#include "KvColor.h"
#include "KvFolderIndicatorLayer.h"
#include "KvImageLayer.h"
#include "KvOrganizerColorMarkLayer.h"
#include "KvOrganizerRowSupport.h"
#include "KvTextLayer.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "SVGData.h"
#include "Transaction.h"

using kvorganizer::kTitleReadableWidth;
using kvorganizer::roundPoint;

KvOrganizerListRowLayer::KvOrganizerListRowLayer(const Parts& parts)
    : borderX_(parts.borderX),
      borderY_(parts.borderY),
      colorMarkLayer_(std::make_shared<KvOrganizerColorMarkLayer>()),
      imageLayer_(std::make_shared<KvImageLayer>()),
      titleLayer_(kvorganizer::makeRowTextLayer()),
      subtextLayer_(kvorganizer::makeRowTextLayer()),
      subtextFrame_(parts.subtextFrame),
      iconName_(parts.iconName) {
  const kvp::Transaction noActions(true);
  setFrame(QRectF(0, 0, 200, 44));
  colorMarkLayer_->setHidden(true);
  addSublayer(colorMarkLayer_);
  imageLayer_->setFrame(parts.imageFrame);
  addSublayer(imageLayer_);
  if (parts.folder) {
    folderIndicatorLayer_ = std::make_shared<KvFolderIndicatorLayer>();
    folderIndicatorLayer_->setFrame(parts.indicatorFrame);
    // A child of the picture, not of the row: its frame is relative to the picture and moves along
    // with it.
    imageLayer_->addSublayer(folderIndicatorLayer_);
  }
  if (parts.amount) {
    amountLayerCtrl_ = std::make_unique<KvAmountLayerCtrl>();
    addSublayer(amountLayerCtrl_->layer());
  }
  titleLayer_->setFrame(parts.titleFrame);
  addSublayer(titleLayer_);
  subtextLayer_->setFrame(parts.subtextFrame);
  addSublayer(subtextLayer_);
  // Fonts, SVG, theme colours and the theme observer are left to loadContent, so a row that is
  // never loaded costs only its layers.
  if (parts.deferred) {
    deferContent();
    return;
  }
  dressParts();
  reloadTheme();
  observeTheme();
}

KvOrganizerListRowLayer::~KvOrganizerListRowLayer() = default;

void KvOrganizerListRowLayer::dressParts() {
  const kvp::Transaction noActions(true);
  imageLayer_->setSvgData(kvorganizer::rowSvgNamed(iconName_));
  if (amountLayerCtrl_) {
    amountLayerCtrl_->setFontName(QStringLiteral("HelveticaNeue"));
    amountLayerCtrl_->setFontSize(16);
  }
  titleLayer_->setFont(kvorganizer::rowFont(QStringLiteral("HelveticaNeue-Bold"), 14, true));
  if (subtextLayer_)
    subtextLayer_->setFont(kvorganizer::rowFont(QStringLiteral("HelveticaNeue"), 12, false));
}

// Runs once per row, from the constructor or, for a deferred row, from loadContent; a second call
// would register a second observer. The callback captures this, so it is tied to context_.
void KvOrganizerListRowLayer::observeTheme() {
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { reloadTheme(); }, &context_);
}

// The order matters: dressParts sets the standard fonts, which applyCellMode then overrides, and
// the layout comes last because it measures the texts and fonts set before it. reloadTheme returns
// early while contentPending() is true, so that must already be false here.
void KvOrganizerListRowLayer::loadContent() {
  const kvp::Transaction noActions(true);
  dressParts();
  dressOwnParts();
  if (cellMode_ != 0) applyCellMode();
  observeTheme();
  reloadTheme();
  applyContentsScale();
  layoutSublayersAnimated(false);
}

// A row still waiting for its content only remembers the mode; loadContent applies it. Otherwise
// the element is read again before the layout, because leaving mode 3 creates an empty second line
// that needs its text.
void KvOrganizerListRowLayer::setCellMode(uint32_t mode) {
  if (mode == cellMode_) return;
  cellMode_ = mode;
  if (contentPending()) return;
  const kvp::Transaction noActions(true);
  applyCellMode();
  updateFromRepresentedElement();
  layoutSublayersAnimated(false);
}

void KvOrganizerListRowLayer::applyCellMode() {
  const uint32_t mode = cellMode_;
  const kvp::Transaction noActions(true);
  double amountSize = 16, indicatorWidth = 1;
  if (mode == 2) {
    titleTextSize_ = 12, titleFieldHeight_ = 16, subTextSize_ = 10, subTextFieldHeight_ = 13;
    amountSize = 14;
  } else if (mode == 3) {
    titleTextSize_ = 12, titleFieldHeight_ = 18, subTextSize_ = 0, subTextFieldHeight_ = 0;
    amountSize = 13, indicatorWidth = 0.5;
  } else {
    titleTextSize_ = 14, titleFieldHeight_ = 18, subTextSize_ = 12, subTextFieldHeight_ = 18;
  }
  amountTextSize_ = amountSize;
  // A missing-rate note uses the second line's size, as in showAmount: in mode 2 an amount has
  // size 14 and the note 10. Mode 3 has a second-line size of 0, so both stay at 13.
  if (amountLayerCtrl_)
    amountLayerCtrl_->setFontSize(
        missingExchangeRates_.isEmpty() || subTextSize_ <= 0 ? amountTextSize_ : subTextSize_);
  if (folderIndicatorLayer_) folderIndicatorLayer_->setIndicatorWidth(indicatorWidth);
  if (mode == 3) {
    if (subtextLayer_) subtextLayer_->removeFromSuperlayer();
    subtextLayer_.reset();
  } else {
    if (!subtextLayer_) {
      subtextLayer_ = kvorganizer::makeRowTextLayer();
      // Position and width come from the frame given at construction, the height from the mode;
      // the next layout replaces this frame.
      subtextLayer_->setFrame(
          QRectF(subtextFrame_.x(), subtextFrame_.y(), subtextFrame_.width(), subTextFieldHeight_));
      // Colour and scale are set by hand because setCellMode runs neither reloadTheme nor
      // applyContentsScale, and a fresh layer has missed their earlier calls.
      subtextLayer_->setTextColor(KvColor::kavaroOrganizerSubfontColor());
      subtextLayer_->setContentsScale(contentsScale());
      addSublayer(subtextLayer_);
    }
    subtextLayer_->setFont(
        kvorganizer::rowFont(QStringLiteral("HelveticaNeue"), subTextSize_, false));
  }
  titleLayer_->setFont(
      mode == 3 ? kvorganizer::rowFont(QStringLiteral("HelveticaNeue"), titleTextSize_, false)
                : kvorganizer::rowFont(QStringLiteral("HelveticaNeue-Bold"), titleTextSize_, true));
}

// The whole picture is the zone, not just the indicator, in the row's own coordinates. Content is
// loaded first so that the frame comes from a real layout; a row without an indicator answers an
// empty rectangle.
QRectF KvOrganizerListRowLayer::folderClickZone() const {
  loadContentIfNeeded();
  return folderIndicatorLayer_ && imageLayer_ ? imageLayer_->frame() : QRectF();
}

void KvOrganizerListRowLayer::reloadTheme() {
  if (contentPending()) return;
  titleLayer_->setTextColor(KvColor::kavaroOrganizerFontColor());
  if (subtextLayer_) subtextLayer_->setTextColor(KvColor::kavaroOrganizerSubfontColor());
  updateFromRepresentedElement();
  setNeedsDisplay();
}

void KvOrganizerListRowLayer::setContentsScale(double scale) {
  const kvp::Transaction noActions(true);
  KvOrganizerStdElementLayer::setContentsScale(scale);
  // A bare row's parts take the scale when it loads.
  if (!contentPending()) applyContentsScale();
}

void KvOrganizerListRowLayer::applyContentsScale() {
  const double scale = contentsScale();
  for (const auto& layer : sublayers()) layer->setContentsScale(scale);
  // The indicator sits under the picture, so the loop over the row's own sublayers does not reach
  // it.
  if (folderIndicatorLayer_) folderIndicatorLayer_->setContentsScale(scale);
  if (amountLayerCtrl_) amountLayerCtrl_->setContentsScale(scale);
  colorMarkLayer_->setNeedsDisplay();
}

void KvOrganizerListRowLayer::applyTextColors(bool hasTitle, bool marked) {
  const KvColor selectedFont = KvColor::kavaroOrganizerSelectedFontColor();
  const KvColor font = KvColor::kavaroOrganizerFontColor();
  const kvp::Transaction noActions(true);
  if (selected())
    titleLayer_->setTextColor(hasTitle ? selectedFont : selectedFont.colorWithNewAlpha(0.4));
  else if (hasTitle)
    titleLayer_->setTextColor(marked ? selectedFont : font);
  else
    titleLayer_->setTextColor(font.colorWithNewAlpha(marked ? 0.25 : 0.4));
  if (subtextLayer_)
    subtextLayer_->setTextColor(selected() ? selectedFont : KvColor::kavaroOrganizerSubfontColor());
}

void KvOrganizerListRowLayer::applyFolderColors() {
  const KvColor selectedFont = KvColor::kavaroOrganizerSelectedFontColor();
  const kvp::Transaction noActions(true);
  const KvColor folderBorder =
      selected() ? selectedFont
                 : KvColor::colorWithName(QStringLiteral("kavaroOrganizerFolderBorderColor"));
  // The colours are changed inside the SVG data, so the picture layer has to be told to redraw.
  if (auto svg = imageLayer_->svgData()) {
    svg->setMainColor((selected()
                           ? selectedFont.colorWithNewAlpha(0.3)
                           : KvColor::colorWithName(QStringLiteral("kavaroOrganizerFolderColor")))
                          .systemColor());
    svg->setBorderColor(folderBorder.systemColor());
    imageLayer_->setNeedsDisplay();
  }
  if (!folderIndicatorLayer_) return;
  folderIndicatorLayer_->setFillKvColor(
      selected() ? selectedFont.colorWithNewAlpha(0.3)
                 : KvColor::colorWithName(QStringLiteral("kavaroOrganizerFolderIndicatorColor")));
  folderIndicatorLayer_->setBorderKvColor(folderBorder);
}

// Each call starts from a fresh transform, so the angle is absolute and repeated calls do not add
// up.
void KvOrganizerListRowLayer::showFolderOpen(bool open) {
  if (folderIndicatorLayer_)
    folderIndicatorLayer_->setTransform(QTransform().rotate(open ? 180 : 90));
}

// Unmarking only hides the layer and ignores the colour passed in.
void KvOrganizerListRowLayer::showColorMark(bool marked, const std::optional<KvColor>& color) {
  const kvp::Transaction noActions(true);
  if (marked) colorMarkLayer_->setMarkColor(color);
  colorMarkLayer_->setHidden(!marked);
}

// Only the text for many gets the number filled in; the texts for none and one are used as they
// are. Without a second line nothing happens.
void KvOrganizerListRowLayer::showMemberCount(qsizetype count, const char* noneKey,
                                              const char* oneKey, const char* manyKey) {
  if (!subtextLayer_) return;
  if (count == 0)
    subtextLayer_->setText(kvp::tr(noneKey));
  else if (count == 1)
    subtextLayer_->setText(kvp::tr(oneKey));
  else
    subtextLayer_->setText(kvp::tr(manyKey).arg(count));
}

// NaN means there is no amount to show. Missing rates count only then: NaN with USD and CHF
// missing shows the note with "USD, CHF" and the warning sign, while a real number clears both.
// The row must have been built with an amount.
void KvOrganizerListRowLayer::showAmount(const kvp::Decimal& amount, const QString& currency,
                                         const QStringList& missingRates) {
  // The currency first: a new row then formats and measures its amount once.
  amountLayerCtrl_->setCurrencySymbol(currency);
  amountLayerCtrl_->setNumValue(amount.isNaN() ? std::nullopt
                                               : std::optional<kvp::Decimal>(amount));
  // Never a blank or a partial sum where a rate is missing: the sign and what is missing.
  missingExchangeRates_ = amount.isNaN() ? missingRates : QStringList();
  amountLayerCtrl_->setSubstituteText(
      missingExchangeRates_.isEmpty() ? QString()
                                      : kvp::tr("_AMOUNT_NO_EXCHANGE_RATE")
                                            .arg(missingExchangeRates_.join(QStringLiteral(", "))));
  amountLayerCtrl_->setShowWarning(!missingExchangeRates_.isEmpty());
  // The note stands in for the balance in the size of the row's second line, not of a sum.
  amountLayerCtrl_->setFontSize(
      missingExchangeRates_.isEmpty() || subTextSize_ <= 0 ? amountTextSize_ : subTextSize_);
}

// Takes a point in the row's coordinates. Unlike folderClickZone it does not load a waiting row,
// and an amount hidden by the small layout cannot be hit.
bool KvOrganizerListRowLayer::isPointInsideMissingRateSign(const QPointF& point) const {
  if (contentPending() || !amountLayerCtrl_ || missingExchangeRates_.isEmpty()) return false;
  const kvp::Layer* amount = amountLayerCtrl_->layer().get();
  return !amount->isHidden() &&
         amountLayerCtrl_->isPointInsideWarningSign(amount->convertPointFromLayer(point, this));
}

// The large layout, with a 42-point picture. For a 200-wide row with border 5, depth 0 and an
// 80-wide amount, the title starts at 52 and the amount at 115, which leaves 56 for the name. If
// the name wants more, the amount moves below, provided the mode has a second line and the full
// width offers enough room. Needs a row with an amount.
void KvOrganizerListRowLayer::layoutElementRow(double subtextY) {
  const QRectF c = bounds();
  const double bx = borderX_, by = borderY_, d = depth();
  const double hT = titleFieldHeight_, hS = subTextFieldHeight_;
  const double right = c.x() + c.width();
  const QSizeF amountSize = amountLayerCtrl_->neededSize();
  const double xA = right - amountSize.width() - bx;
  const double yT = c.y() + c.height() - hT - by;
  const double xI = c.x() + bx + d;
  imageLayer_->setFrame(QRectF(xI, roundPoint(c.y() + (c.height() - 42) / 2), 42, 42));
  const double xS = xI + 42 + bx;
  // In a narrow sidebar the name comes first: a balance that would leave it too little room
  // moves below it, at the row's right edge.
  const double wanted = std::min(
      kTitleReadableWidth,
      std::ceil(QFontMetricsF(titleLayer_->font()).horizontalAdvance(titleLayer_->text())));
  // A row too narrow for even half that keeps the balance beside the name.
  const bool amountBelow =
      xA - bx - xS - 2 < wanted && hS > 0 && right - bx - xS - 2 >= kTitleReadableWidth / 2;
  // Never over the picture: an amount (or the text standing for one, "No price data available")
  // wider than the room right of it is shortened to that room.
  const double xAShown = std::max(xA, xS);
  const QRectF amountFrame(xAShown, amountBelow ? yT - amountSize.height() : yT - 1,
                           std::max(0.0, right - bx - xAShown), amountSize.height());
  amountLayerCtrl_->setFrame(amountFrame);
  const double wT = (amountBelow ? right : xA) - bx - xS;
  if (wT > 0) {
    titleLayer_->setFrame(QRectF(xS, yT, wT - 2, hT));
    // The mark reaches 3 points beyond the title on the left and 6 on the right.
    colorMarkLayer_->setFrame(QRectF(xS - 3, yT - 2, wT - 2 + 9, hT + 2));
  }
  if (subtextLayer_) {
    const double y = c.y() + subtextY;
    // The second line is shortened only if its vertical span really overlaps the moved amount; it
    // then ends 5 points before it. An amount beside the title leaves it the full width.
    const bool beside = amountBelow && y < amountFrame.bottom() && y + hS > amountFrame.top();
    const double wS = beside ? amountFrame.left() - 5 - xS : right - xS - bx;
    subtextLayer_->setFrame(QRectF(xS, y, std::max(0.0, wS), hS));
    subtextLayer_->setHidden(wS <= 20);
  }
  titleLayer_->setHidden(wT <= 20);
  // An amount the small size hid comes back here: no rule of this size hides it.
  amountLayerCtrl_->layer()->setHidden(false);
}

// The small layout, with an 18-point picture and no second line. The name has priority: the amount
// shows only if at least 32 points remain between the title's start and the amount. In a 200-wide
// row with border 5 and depth 0 the title starts at 28; a 60-wide amount at 135 is shown, a
// 140-wide one at 55 is hidden.
void KvOrganizerListRowLayer::layoutSmallRow() {
  const QRectF c = bounds();
  const double bx = borderX_, d = depth(), hT = titleFieldHeight_;
  const double right = c.x() + c.width();
  const QSizeF amountSize = amountLayerCtrl_->neededSize();
  double xA = right - amountSize.width() - bx;
  amountLayerCtrl_->setFrame(QRectF(xA,
                                    roundPoint(c.y() + (c.height() - amountSize.height()) / 2) + 1,
                                    amountSize.width(), amountSize.height()));
  const double xI = c.x() + bx + d;
  imageLayer_->setFrame(QRectF(xI, roundPoint(c.y() + (c.height() - 18) / 2), 18, 18));
  const double xS = xI + 18 + bx;
  const bool amountShown = xS + 32 <= xA;
  amountLayerCtrl_->layer()->setHidden(!amountShown);
  // A hidden amount gives its room to the title, which grows to 160 points in that example.
  if (!amountShown) xA = right - bx;
  // In a very narrow row the title may also use the right border: at width 45 with border 5 and
  // depth 0, xA is 40, so r becomes 45.
  const double r = xA <= d + 42 ? right : xA;
  const double wT = r - 5 - xS;
  // Centres an 8-point indicator in the 18-point picture, then shifts it by 2 in y.
  if (folderIndicatorLayer_)
    folderIndicatorLayer_->setFrame(
        QRectF(roundPoint((18 - 8) / 2.0), roundPoint((18 - 8) / 2.0) + 2, 8, 8));
  const double yT = roundPoint(c.y() + (c.height() - hT) / 2) + 1;
  if (wT > 0) {
    titleLayer_->setFrame(QRectF(xS, yT, wT - 2, hT));
    colorMarkLayer_->setFrame(QRectF(xS - 3, yT - 2, wT - 2 + 9, hT + 2));
  }
  // A title a wider size hid comes back in the small size.
  titleLayer_->setHidden(false);
}
