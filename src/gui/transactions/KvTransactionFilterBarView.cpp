/*
 * Builds the row of controls above the transaction list and divides the bar's width among them.
 * The constructor creates the controls, adds them as subviews and lays them out once; later size
 * changes run layoutSubviews() again. The period accessors only pass through to the period bar.
 * Drawing adds two border lines on top of the base view's own painting.
 */
#include "KvTransactionFilterBarView.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

#include "KvButton.h"
#include "KvSegmentedControl.h"
#include "KvSortButton.h"
#include "KvTimePeriodContentBarCtrl.h"
#include "KvXMLThemeParser.h"
#include "Localization.h"
#include "SVGData.h"

namespace {

// Tints a copy, so that the object handed out by name keeps its colour for its other users. An
// unknown icon gives null.
std::shared_ptr<SVGData> filterBarIcon(const QString& name, const KvColor& tint) {
  std::shared_ptr<SVGData> shared = SVGData::svgNamed(QStringLiteral("svg/") + name);
  if (!shared) return nullptr;
  std::shared_ptr<SVGData> icon = shared->copyWithZone();
  icon->setMainColor(tint.cgColor());
  return icon;
}

}  // namespace

KvTransactionFilterBarView::KvTransactionFilterBarView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  setBackgroundColor(KvColor::kavaroTransactionListBackgroundColor());
  // The controls are created with the bar's own frame only as a start; the layout call at the end
  // gives them their real places.
  const QRectF own = this->frame();

  listSwitch_ = new KvSegmentedControl(own);
  listSwitch_->setSegmentedStyle(2);
  const char* const segmentIcons[] = {"oneColumnList.svg", "multiColumnList.svg"};
  for (const char* name : segmentIcons) {
    KvButton* segment = listSwitch_->addButtonWithTitleSvg(QString(), nullptr, QString(), nullptr,
                                                           KvButton::Action());
    if (!segment) continue;
    segment->setSvgData(filterBarIcon(QString::fromLatin1(name), KvColor::blackColor()));
    segment->setSvgMaxSize(QSizeF(13, 12));
  }

  searchButton_ = new KvButton(own);
  searchButton_->setAccessibleName(
      kvp::Localization::localizedString(QStringLiteral("_TRANSACTIONLIST_SEARCH_BUTTON"),
                                         QStringLiteral("KvAccessibilityLocalizable")));
  searchButton_->setToolTip(kvp::Localization::localizedString(
      QStringLiteral("TOGGLE_SEARCH"), QStringLiteral("KvTooltipsLocalizable")));
  searchButton_->setDrawsBackground(false);
  searchSymbol_ = filterBarIcon(QStringLiteral("search.svg"), KvColor::kavaroSortButtonFontColor());
  searchButton_->setSvgData(searchSymbol_);
  searchButton_->setSvgMaxSize(QSizeF(20, 20));

  sortButton_ = new KvSortButton(own);
  timePeriodControl_ = new KvTimePeriodContentBarCtrl(own);

  addSubview(listSwitch_);
  addSubview(searchButton_);
  addSubview(sortButton_);
  addSubview(timePeriodControl_);
  // Inside the constructor this call reaches this class's own version, so layoutCount() is already
  // 1 when construction ends.
  layoutSubviews();
}

KvTransactionFilterBarView::~KvTransactionFilterBarView() = default;

KvTimePeriodCtrlDelegateProtocol* KvTransactionFilterBarView::timePeriodDelegate() const {
  return timePeriodControl_ ? timePeriodControl_->delegate() : nullptr;
}

void KvTransactionFilterBarView::setTimePeriodDelegate(KvTimePeriodCtrlDelegateProtocol* delegate) {
  if (timePeriodControl_) timePeriodControl_->setDelegate(delegate);
}

bool KvTransactionFilterBarView::enablePeriodInteraction() const {
  return timePeriodControl_ && timePeriodControl_->userCanChangePeriod();
}

void KvTransactionFilterBarView::setEnablePeriodInteraction(bool on) {
  if (timePeriodControl_) timePeriodControl_->setUserCanChangePeriod(on);
}

void KvTransactionFilterBarView::layoutSubviews() {
  ++layoutCount_;
  const QRectF b = bounds();
  const double x = b.x(), y = b.y(), w = b.width(), h = b.height();
  // Side length of the square search button, one less than the bar's height: 24 for a bar 25 high.
  const double s = std::round(h - 1);
  double sortWidth = 200;
  // Narrow bars take width from the sort button first, down to 66. With s = 24 and w = 400, k is
  // 70 and the button gets 130; from w = 336 downwards it stays at 66.
  if (w < 430 + s) {
    const double k = 446 + s - w;
    sortWidth = k < 134 ? 200 - k : 66;
  }
  if (searchButton_) searchButton_->setFrame(QRectF(x + w - s, y, s, s));
  if (listSwitch_) listSwitch_->setFrame(QRectF(x, y + 1, 44, s - 1));
  if (sortButton_) sortButton_->setFrame(QRectF(x + 44, y - 1, sortWidth, s));
  if (timePeriodControl_) {
    // Centred in the bar, but never closer than 8 to the sort button. For w = 400, s = 24 and x =
    // 0 the centre would give 85, the sort button forces 182.
    const double left = std::max(std::round((w - 230) * 0.5 + x), x + 44 + sortWidth + 8);
    double width = 230;
    // Cuts the width so that 8 remain before the search button: in the same example 376 - 182 - 8
    // = 186 instead of 230.
    if (left + width > x + w - s - 8) width = std::round((x + w - s) - left - 8);
    timePeriodControl_->setFrame(QRectF(left, y - 1, width, s));
  }
}

void KvTransactionFilterBarView::drawRect(QPainter& painter, const QRectF& dirty) {
  KvView::drawRect(painter, dirty);
  const QRectF b = bounds();
  painter.fillRect(QRectF(b.x(), b.y() + b.height() - 1, b.width(), 1),
                   KvColor::kavaroOrganizerBorderColor().systemColor());
  // Read again on each paint, so the right border follows the current theme; a theme without this
  // colour gets no right border.
  const auto colors = KvXMLThemeParser::sharedXMLManager().loadColorTheme();
  const auto border = colors.constFind(QStringLiteral("kavaroInspectorBorderColor"));
  if (border != colors.cend())
    painter.fillRect(QRectF(b.x() + b.width() - 1, b.y(), 1, b.height()), border->systemColor());
}
