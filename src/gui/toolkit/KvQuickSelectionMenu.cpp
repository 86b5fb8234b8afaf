/*
 * Lays out a row of buttons page by page inside a bubble with a pointer, and handles the click
 * that closes the menu. neededWidthWithMaxWidth picks the page for the widest allowed row and
 * keeps that limit; layoutSubviews repeats the choice for the width really given, places buttons,
 * dividers and arrows, and rebuilds the painted shape. Both start from buttonRange_.location,
 * which the paging methods move before they ask the holding view to place the window again. Clicks
 * come back through the KvButtonProtocol methods, which start the closing and afterwards disarm
 * the buttons.
 */
#include "KvQuickSelectionMenu.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

#include "Bundle.h"
#include "FontTable.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvQuickSelectionMenuCtrl.h"
#include "KvQuickSelectionMenuView.h"
#include "SVGData.h"

namespace {

// The arrow comes back hidden and without a parent; the caller has to add it to a view. It gets no
// button delegate here, so paging does not start the closing of the menu.
KvButton* pagingArrow(const QString& svgName) {
  auto* arrow = new KvButton(QRectF(0, 0, 22, 22));
  arrow->setButtonStyle(1);
  arrow->setRoundedBorder(0);
  arrow->setSvgMaxSize(QSizeF(10, 10));
  // A copy of its own: the white arrow leaves other users of the picture alone.
  auto svg = std::make_shared<SVGData>(
      QUrl::fromLocalFile(kvp::Bundle::resourcesFolder() + QLatin1Char('/') + svgName));
  svg->convertPathesFromXmlDoc();
  {
    svg->setMainColor(Qt::white);
    svg->setBorderColor(Qt::white);
    arrow->setSvgData(svg);
  }
  arrow->setFocusPolicy(Qt::NoFocus);
  arrow->hide();
  return arrow;
}

}  // namespace

KvQuickSelectionMenu::KvQuickSelectionMenu(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  setBackgroundColor(std::nullopt);
  prevButton_ = pagingArrow(QStringLiteral("svg/prev2.svg"));
  nextButton_ = pagingArrow(QStringLiteral("svg/next2.svg"));
  addSubview(prevButton_);
  addSubview(nextButton_);
  prevButton_->hide();
  nextButton_->hide();
  prevButton_->setActionForTarget(QStringLiteral("showPrevAvailableButtons:"), this,
                                  [this](const QVariant&) { showPrevAvailableButtons(); });
  nextButton_->setActionForTarget(QStringLiteral("showNextAvailableButtons:"), this,
                                  [this](const QVariant&) { showNextAvailableButtons(); });
}

// Defined here because destroying shape_ needs the complete QPainterPath.
KvQuickSelectionMenu::~KvQuickSelectionMenu() = default;

// ---- Buttons --------------------------------------------------------------------------------

KvButton* KvQuickSelectionMenu::buttonWithTitleTargetAndSelector(const QString& title,
                                                                 const QObject* target,
                                                                 const QString& actionName,
                                                                 KvButton::Action action) {
  auto* button = new KvButton(QRectF(0, 0, 10, kBubbleHeight));
  button->clipSideWithCornerRadius(0, 0);
  button->setCornerRadius(0);
  button->setText(title);
  button->setButtonStyle(1);
  button->setControlType(0);
  button->setRoundedBorder(0);
  button->setFont(kvp::FontTable::fontWithNameOrSystem(QStringLiteral("Helvetica-Bold"), 13));
  button->setTitleColor(KvColor::whiteColor());
  button->setButtonDelegate(this);
  button->setActionForTarget(actionName, target, std::move(action));
  button->setFocusPolicy(Qt::NoFocus);
  // Measured only now, since the width depends on the text and font set above. This is the bare
  // title width, 42 for a title 41.3 wide; the cell that layoutSubviews plans for is 52.
  button->setFrame(QRectF(0, 0, widthOfButtonTitle(*button) - kExtraWidth, kBubbleHeight));
  return button;
}

// A borderless cell needs its title's width; the menu adds its own margin of 10.
double KvQuickSelectionMenu::widthOfButtonTitle(const KvButton& button) {
  return std::ceil(button.sizeOfString(button.text()).width() + kExtraWidth);
}

double KvQuickSelectionMenu::widthOfButtonAtIndex(qint64 index) const {
  if (index < 0 || index >= qint64(buttons_.size()) || !buttons_[size_t(index)]) return 0;
  return widthOfButtonTitle(*buttons_[size_t(index)]);
}

void KvQuickSelectionMenu::addButtonWithTitleWithTargetAndSelector(const QString& title,
                                                                   const QObject* target,
                                                                   const QString& actionName,
                                                                   KvButton::Action action) {
  if (title.isEmpty()) return;
  KvButton* button = buttonWithTitleTargetAndSelector(title, target, actionName, std::move(action));
  addSubview(button);
  button->hide();
  buttons_.emplace_back(button);
}

void KvQuickSelectionMenu::addMenuItem(const KvMenuItem* item) {
  if (!item || item->text().isEmpty()) return;
  // The guard needs a non-const pointer. It lets the item be deleted while the menu is open: the
  // button then does nothing.
  const QPointer<KvMenuItem> source(const_cast<KvMenuItem*>(item));
  addButtonWithTitleWithTargetAndSelector(item->text(), item, item->actionName(),
                                          [source](const QVariant&) {
                                            if (source) source->trigger();
                                          });
  if (!buttons_.empty() && buttons_.back()) {
    buttons_.back()->setRepresentedObject(QVariant::fromValue(item->representedObject()));
  }
}

void KvQuickSelectionMenu::addMenu(const KvMenu* menu) {
  if (!menu) return;
  for (const KvMenuItem* item : menu->items()) addMenuItem(item);
}

void KvQuickSelectionMenu::removeAllButtonActions() {
  for (const auto& button : buttons_) {
    if (button) button->setActionForTarget(QString(), nullptr, nullptr);
  }
}

void KvQuickSelectionMenu::actionWillBePerformedByButton(KvButton& /*button*/) {
  // The first click wins: later ones do not start the closing again.
  if (closingPerformed_) return;
  closingPerformed_ = true;
  // The button keeps its action: it still runs after the closing has started.
  if (menuCtrl_) menuCtrl_->closeCausedByButton();
}

void KvQuickSelectionMenu::actionWasPerformedByButton(KvButton& /*button*/) {
  // With the chosen action done, none of the buttons can run another one while the window goes.
  removeAllButtonActions();
}

// ---- Widths and ranges ----------------------------------------------------------------------

KvQuickSelectionMenu::Range KvQuickSelectionMenu::rangeOfButtonsForWidth(double width, qint64 start,
                                                                         bool* needsPrev,
                                                                         bool* needsNext,
                                                                         bool reverse) const {
  // Fills a page forwards from start, or with reverse backwards, where start is the last button of
  // the page. The flags are only ever set to true, so callers pass them in as false. A button
  // costs its width and 1 for the divider, except at the end of the row, where none follows.
  const qint64 n = qint64(buttons_.size());
  if (start < 0 || start >= n || width <= 0) return {-1, 0};
  double used = 0;
  qint64 count = 0;
  if (!reverse) {
    if (start > 0) {
      if (needsPrev) *needsPrev = true;
      used += kArrowWidth;
    }
    for (qint64 i = start; i < n; ++i) {
      const double need = used + widthOfButtonAtIndex(i) + (i == n - 1 ? 0 : 1);
      // A button may stick out by up to 10 if others follow it, as layoutSubviews can shorten it
      // to make room for the arrow. With a width of 100, a running need of 106 still counts, and
      // the check below then ends the loop.
      if (need <= width || (need - width <= kTolerance && i != n - 1)) {
        used = need;
        ++count;
      }
      if (need > width) break;
    }
    if (needsNext && start + count < n) *needsNext = true;
    return {start, count};
  }
  // Buttons after start mean a next arrow, whose 23 are taken before counting.
  if (start < n - 1) {
    if (needsNext) *needsNext = true;
    used += kArrowWidth;
  }
  for (qint64 i = start; i >= 0; --i) {
    const double need = used + widthOfButtonAtIndex(i) + (i == 0 ? 0 : 1);
    if (need <= width || (need - width <= kTolerance && i != 0)) {
      used = need;
      ++count;
    }
    if (need > width) break;
  }
  if (needsPrev && start + 1 - count > 0) *needsPrev = true;
  return {start + 1 - count, count};
}

std::optional<double> KvQuickSelectionMenu::neededWidthWithMaxWidth(double maxWidth) {
  // Kept for paging: the window may be narrower than the limit that applies to the next page.
  lastMaxWidth_ = maxWidth;
  bool prev = false;
  bool next = false;
  const Range range =
      rangeOfButtonsForWidth(maxWidth, std::max<qint64>(0, buttonRange_.location), &prev, &next);
  double width = 0;
  for (qint64 i = range.location; range.location >= 0 && i < range.location + range.length; ++i) {
    width += widthOfButtonAtIndex(i) + (i > range.location ? 1 : 0);
  }
  // For widths 30, 30, 60 and a limit of 100 two buttons fit (31, 62, then 122). 30 + 31 and 23
  // for the next arrow make 84, and layoutSubviews finds the same page again in 84.
  width += (prev ? kArrowWidth : 0) + (next ? kArrowWidth : 0);
  return std::min(width, maxWidth);
}

// ---- Layout ---------------------------------------------------------------------------------

KvView* KvQuickSelectionMenu::dividingView() {
  auto* divider = new KvView(QRectF(0, 0, 1, kBubbleHeight));
  divider->setBackgroundColor(KvColor::whiteColor().colorWithNewAlpha(0.2));
  divider->setAttribute(Qt::WA_TransparentForMouseEvents);
  return divider;
}

void KvQuickSelectionMenu::placeDivider(QPointer<KvView>& divider, double x, double y) {
  // The arrows' dividers are kept and moved on later layouts; layoutSubviews passes an empty
  // pointer and so gets a new one for each gap.
  if (!divider) {
    divider = dividingView();
    addSubview(divider);
  }
  divider->setFrame(QRectF(x, y, 1, kBubbleHeight));
  divider->show();
}

std::vector<KvView*> KvQuickSelectionMenu::dividers() const {
  std::vector<KvView*> list;
  for (const auto& divider : dividers_) {
    if (divider) list.push_back(divider);
  }
  return list;
}

void KvQuickSelectionMenu::showPrevButton() {
  showsPrevButton_ = true;
  // With the arrow on top the row sits at the bottom: y is 10 in a menu 32 high.
  const double y = rowArrowUp() ? bounds().height() - kBubbleHeight : 0;
  prevButton_->setFrame(QRectF(0, y, 22, 22));
  prevButton_->show();
  placeDivider(prevDividerView_, 22, y);
}

void KvQuickSelectionMenu::hidePrevButton() {
  showsPrevButton_ = false;
  prevButton_->hide();
  if (prevDividerView_) prevDividerView_->hide();
}

void KvQuickSelectionMenu::showNextButtonAtWidth(double x) {
  showsNextButton_ = true;
  const double y = rowArrowUp() ? bounds().height() - kBubbleHeight : 0;
  nextButton_->setFrame(QRectF(x, y, 22, 22));
  nextButton_->show();
  // The caller's x already leaves room for this divider, in the unit just before the arrow.
  placeDivider(nextDividerView_, x - 1, y);
}

void KvQuickSelectionMenu::hideNextButton() {
  showsNextButton_ = false;
  nextButton_->hide();
  if (nextDividerView_) nextDividerView_->hide();
}

void KvQuickSelectionMenu::layoutSubviews() {
  for (const auto& button : buttons_) {
    if (button) button->hide();
  }
  for (const auto& divider : dividers_) {
    if (!divider) continue;
    divider->hide();  // gone from the picture now, from memory later
    divider->deleteLater();
  }
  dividers_.clear();
  const QRectF b(bounds());
  double areaX = 0;
  double areaWidth = b.width();
  bool prev = false;
  bool next = false;
  const Range range =
      rangeOfButtonsForWidth(areaWidth, std::max<qint64>(0, buttonRange_.location), &prev, &next);
  const double rowY = rowArrowUp() ? b.height() - kBubbleHeight : 0;
  if (prev) {
    showPrevButton();
    areaX = kArrowWidth;
    areaWidth -= kArrowWidth;
  } else {
    hidePrevButton();
  }
  if (next) {
    // Only the space is set aside here; the arrow follows the last button, whose end is not known
    // yet.
    areaWidth -= kArrowWidth;
  } else {
    hideNextButton();
  }
  double x = areaX;
  for (qint64 i = range.location; range.location >= 0 && i < range.location + range.length; ++i) {
    KvButton* button = buttons_[size_t(i)];
    if (!button) continue;
    double w = widthOfButtonAtIndex(i);
    const bool last = i == range.location + range.length - 1;
    // Shortens the last button so that the next arrow stays inside. With three buttons of 40 in a
    // width of 100, two are on the page and 77 is left beside the arrow: the second starts at 41
    // and gets 36 instead of 40, and the arrow lands at 78.
    if (last && next && x + w > areaX + areaWidth) w = areaX + areaWidth - x;
    button->setFrame(QRectF(x, rowY, w, kBubbleHeight));
    button->show();
    if (!last) {
      QPointer<KvView> divider;
      placeDivider(divider, x + w, rowY);
      dividers_.push_back(divider);
    } else if (next) {
      showNextButtonAtWidth(x + w + 1);
    }
    x += w + 1;
  }
  updateShape();
  // Paging steps from what is really shown. Not found becomes an empty range at 0, so no negative
  // location is kept.
  buttonRange_ = range.location >= 0 ? range : Range{0, 0};
  update();
}

void KvQuickSelectionMenu::setFrame(const QRectF& frame) { KvView::setFrame(frame); }

void KvQuickSelectionMenu::setFrameSize(const QSizeF& size) { KvView::setFrameSize(size); }

// ---- Paging ---------------------------------------------------------------------------------

void KvQuickSelectionMenu::showNextAvailableButtons() {
  const qint64 n = qint64(buttons_.size());
  const qint64 after = buttonRange_.location + buttonRange_.length;
  if (after >= n) return;
  buttonRange_ = rangeOfButtonsForWidth(lastMaxWidth_, after, nullptr, nullptr);
  if (holdingView_) holdingView_->placeWindowAgain();
}

void KvQuickSelectionMenu::showPrevAvailableButtons() {
  if (buttonRange_.location <= 0) return;
  // Fills backwards from the button before this page to find where the earlier page starts;
  // neededWidthWithMaxWidth and layoutSubviews fill forwards from that location.
  buttonRange_ =
      rangeOfButtonsForWidth(lastMaxWidth_, buttonRange_.location - 1, nullptr, nullptr, true);
  if (holdingView_) holdingView_->placeWindowAgain();
}

// ---- Shape ----------------------------------------------------------------------------------

QRectF KvQuickSelectionMenu::bubbleRect() const {
  const QRectF b(bounds());
  if (!drawArrow_) return b;
  // 3 leaves room for the triangle below the bubble, 1 above it; for other values the bubble takes
  // the whole view.
  if (arrowDirection_ == 3) return QRectF(b.x(), 0, b.width(), kBubbleHeight);
  if (arrowDirection_ == 1)
    return QRectF(b.x(), b.height() - kBubbleHeight, b.width(), kBubbleHeight);
  return b;
}

double KvQuickSelectionMenu::tipXInView() const {
  const double windowX = holdingView_ ? holdingView_->lastWindowFrame().x() : 0;
  // A tip at screen x 350.4 with the window at 200 gives 151. This takes the view's left edge to
  // be the window's.
  return std::ceil(positionToPointAt_.x() - windowX);
}

void KvQuickSelectionMenu::updateShape() {
  const QRectF bubble = bubbleRect();
  auto path = std::make_unique<QPainterPath>();
  path->addRoundedRect(bubble, 7, 7);
  // The height left for the triangle, 10 in a menu 32 high; without any, the shape is the bubble
  // alone.
  const double zone = bounds().height() - kBubbleHeight;
  if (drawArrow_ && zone > 0 && (arrowDirection_ == 1 || arrowDirection_ == 3)) {
    const double tip = tipXInView();
    QPainterPath arrow;
    const double edge = arrowDirection_ == 1 ? bubble.top() : bubble.bottom();
    const double far = arrowDirection_ == 1 ? 0 : bounds().height();
    arrow.moveTo(tip - 10, edge);
    arrow.lineTo(tip, far);
    arrow.lineTo(tip + 10, edge);
    arrow.closeSubpath();
    *path = path->united(arrow);
  }
  shape_ = std::move(path);
  update();
}

const QPainterPath& KvQuickSelectionMenu::shape() const {
  static const QPainterPath empty;
  return shape_ ? *shape_ : empty;
}

void KvQuickSelectionMenu::drawRect(QPainter& painter, const QRectF& /*dirty*/) {
  if (!shape_) return;
  painter.setRenderHint(QPainter::Antialiasing, true);
  // One fill of the united path: the colour is translucent, and filling bubble and triangle apart
  // could leave a visible seam.
  painter.fillPath(*shape_, KvColor::blackColor().colorWithNewAlpha(0.8).systemColor());
}
