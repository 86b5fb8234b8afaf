/*
 * Lays out two groups of buttons in a bar, moves some into a "more" menu when room runs out,
 * paints the background and can fade the bar out while the pointer is away. left_ and right_ keep
 * the added buttons whether they stand in the bar or in the menu; layoutSubviews decides afresh
 * which ones to show, frames them and renews the Tab order. New buttons are first placed
 * provisionally, then laid out. For fading, pointer events set two flags, from which
 * updateAutoHideEvent chooses between showing, waiting and hiding.
 */
#include "KvFunctionBar.h"

#include "KvKeyViewChain.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPropertyAnimation>
#include <QtGui/QEnterEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsOpacityEffect>

#include <algorithm>
#include <cmath>

#include "Bundle.h"
#include "FontTable.h"
#include "KvColor.h"
#include "KvImage.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "NotificationCenter.h"
#include "SVGData.h"

namespace {

constexpr int kFadeMilliseconds = 250;

// A copy of the more symbol of its own, so that recolouring it leaves other bars alone.
std::shared_ptr<SVGData> moreSymbol(const KvColor& color) {
  const QString path = kvp::Bundle::resourcesFolder() + QStringLiteral("/svg/more_on_ios.svg");
  auto svg = std::make_shared<SVGData>(QUrl::fromLocalFile(path));
  svg->convertPathesFromXmlDoc();
  svg->setMainColor(color.systemColor());
  return svg;
}

}  // namespace

// The gradient from the bottom edge (its start colour) to the top edge, over the whole rectangle.
void KvFunctionBar::fillWithGradient(QPainter& painter, const QRectF& rect,
                                     const KvGradient& gradient) {
  // y grows upwards in the bar, so rect.y() is the bottom edge and colour stop 0 belongs there.
  QLinearGradient brush(QPointF(rect.x(), rect.y()), QPointF(rect.x(), rect.y() + rect.height()));
  brush.setColorAt(0, gradient.startColor().systemColor());
  brush.setColorAt(1, gradient.endColor().systemColor());
  painter.fillRect(rect, brush);
}

namespace {

// Room a button takes: its own width, but at least minWidth. With minWidth 22, a button 15 wide
// counts as 22 and one 40 wide as 40. The layout writes the result back as the frame width, so the
// next pass with the same minimum gets the same figure.
double roomOf(const KvFunctionBarButton* button, double minWidth) {
  return std::max(button->frame().width(), minWidth);
}

}  // namespace

KvFunctionBar::KvFunctionBar(const QRectF& frame, QWidget* parent) : KvView(frame, parent) {
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { colorThemeDidChange(); }, this);
  const QRectF b(bounds());
  // A first division that holds until layoutSubviews can run. In a bar 301 wide the split is 151:
  // the left view covers 0 to 147, the right one starts at 155 and is 146 wide.
  const double split = std::round(b.x() + b.width() / 2);
  leftItemsView_ = new KvView(QRectF(0, 0, split - 4, b.height()));
  rightItemsView_ = new KvView(QRectF(split + 4, 0, b.width() - (split + 4), b.height()));
  addSubview(leftItemsView_);
  addSubview(rightItemsView_);
  // Counts the rest of the pointer: updateAutoHideEvent stops and restarts it, so it fires only
  // after three seconds without such a call.
  autoHideTimer_.setSingleShot(true);
  autoHideTimer_.setInterval(3000);
  connect(&autoHideTimer_, &QTimer::timeout, this, [this] { fireAutoHideTimer(); });
  delayedUpdateTimer_.setSingleShot(true);
  delayedUpdateTimer_.setInterval(200);
  connect(&delayedUpdateTimer_, &QTimer::timeout, this, [this] { updateAutoHideEvent(); });
  updateBGGradient();
}

KvFunctionBar::~KvFunctionBar() {
  // Ends the event filters before the members they read are destroyed.
  watchSuperview(false);
  // Buttons in the more menu have no parent to take them along.
  for (const auto* list : {&left_, &right_}) {
    for (const auto& button : *list) {
      if (button && !button->parentWidget()) delete button.data();
    }
  }
}

// Skips buttons that were deleted elsewhere, so callers need no null checks. The list itself keeps
// its null entries, and the plain pointers returned are good only as long as no button is deleted.
std::vector<KvFunctionBarButton*> KvFunctionBar::live(
    const std::vector<QPointer<KvFunctionBarButton>>& list) {
  std::vector<KvFunctionBarButton*> buttons;
  buttons.reserve(list.size());
  for (const auto& button : list) {
    if (button) buttons.push_back(button.data());
  }
  return buttons;
}

std::vector<KvFunctionBarButton*> KvFunctionBar::leftBarElements() const { return live(left_); }
std::vector<KvFunctionBarButton*> KvFunctionBar::rightBarElements() const { return live(right_); }

std::vector<KvFunctionBarButton*> KvFunctionBar::moreButtonObjects() const {
  return moreButtonObjects_ ? live(*moreButtonObjects_) : std::vector<KvFunctionBarButton*>();
}

// The button must not be null: a deleted button leaves a null entry in the list, which would
// match.
bool KvFunctionBar::isInMenu(const KvFunctionBarButton* button) const {
  if (!moreButtonObjects_) return false;
  return std::any_of(moreButtonObjects_->begin(), moreButtonObjects_->end(),
                     [button](const auto& moved) { return moved.data() == button; });
}

// The style decides how narrow a button may get and so how many fit, which is why setBarStyle lays
// the bar out again.
double KvFunctionBar::minimumButtonWidth() const { return (style_ == 0 || style_ == 1) ? 22 : 36; }

// ---- Adding and changing buttons ------------------------------------------------------------

KvFunctionBarButton* KvFunctionBar::createButtonWithTitleIconTargetAction(const QString& title,
                                                                          const QImage& icon,
                                                                          const QObject* target,
                                                                          const QString& actionName,
                                                                          Action action) {
  // The bar is only the first parent; placing the button moves it into one of the two item views.
  // The 44 by 44 size is also a start: addIconButton and addButton set the width,
  // placeProvisionally the height.
  auto* button = new KvFunctionBarButton(QRectF(0, 0, 44, 44), this);
  button->setText(title);
  if (!title.isEmpty()) button->setTitleColor(KvColor::kavaroSubTextColor());
  button->setDrawsBackground(false);
  if (!icon.isNull()) button->setImage(icon);
  button->setTargetAndAction(target, actionName, std::move(action));
  return button;
}

// Puts the button next to the last one of its group. On the left, after a button at 0 that is 22
// wide, the next starts at 23. On the right, in a view 100 wide, two buttons of 22 land at 78 and
// then at 55. This frame matters while the bar has no parent, because layoutSubviews then does
// nothing.
void KvFunctionBar::placeProvisionally(KvFunctionBarButton* button, bool left) {
  const double width = button->frame().width();
  const double height = bounds().height() - 2;
  auto& list = left ? left_ : right_;
  KvFunctionBarButton* last = list.empty() ? nullptr : list.back().data();
  double x = 0;
  if (left) {
    x = last ? last->frame().right() + 1 : 0;
  } else {
    x = (last ? last->frame().x() - 1 : rightItemsView_->bounds().right()) - width;
  }
  // Holds off layoutSubviews in case one of the calls below leads back to it while the button is
  // only half registered. The count must be lowered again before the real layout at the end, or
  // that would be skipped too.
  ++rearranging_;
  button->setFrame(QRectF(x, 1, width, height));
  list.emplace_back(button);
  (left ? leftItemsView_ : rightItemsView_)->addSubview(button);
  button->setFunctionBar(this);
  orderKeyLoop();
  --rearranging_;
  layoutSubviews();
  update();
}

// Tab walks the buttons as they stand: the left group from the left, then the right group from
// its leftmost button (the last added) to the bar's end, not in the order they were added.
// Buttons moved into the "more" menu are windows of their own meanwhile and stay out of it; one
// back from the menu joined the window's chain at its end and is put back in its place.
void KvFunctionBar::orderKeyLoop() {
  QList<QWidget*> order;
  for (const auto& button : left_)
    if (button && !isInMenu(button.data())) order << button.data();
  // A "more" button that has just been made still has the bar as its parent; it joins the Tab
  // order once the layout has moved it into the right view.
  if (moreButton_ && moreButton_->parentWidget() == rightItemsView_) {
    // The "more" button stands at the right end, the right group's first entry.
    for (auto it = right_.rbegin(); it != right_.rend(); ++it)
      if (*it && !isInMenu(it->data())) order << it->data();
    order << moreButton_;
  } else {
    // right_ grows from the right end leftwards: with A, B and C added in that order, Tab visits
    // C, B, A.
    for (auto it = right_.rbegin(); it != right_.rend(); ++it)
      if (*it && !isInMenu(it->data())) order << it->data();
  }
  KvKeyViewChain::chain(order);
}

// Icon buttons start 22 wide whatever the size of their picture; in styles with a minimum of 36
// the layout widens them. The button must not be null.
KvFunctionBarButton* KvFunctionBar::addIconButton(KvFunctionBarButton* button, bool left) {
  button->setFrame(QRectF(0, 0, 22, button->frame().height()));
  placeProvisionally(button, left);
  return button;
}

// Sizes a button from its title, or to 22 without one, and replaces whatever width it came with. A
// null button is passed back as null and nothing is added.
KvFunctionBarButton* KvFunctionBar::addButton(KvFunctionBarButton* button, bool left) {
  if (!button) return nullptr;
  // Has to come before the width is measured, since the measurement uses the button's font.
  button->setFont(kvp::FontTable::systemFont(13));
  double width = 22;
  if (!button->text().isEmpty()) {
    button->setTitleColor(KvColor::kavaroSubTextColor());
    // Rounded up so that the title is not cut: an advance of 40.3 plus 16 for both sides gives 57.
    width = std::ceil(QFontMetricsF(button->font()).horizontalAdvance(button->text()) + 16);
  }
  button->setFrame(QRectF(0, 0, width, button->frame().height()));
  placeProvisionally(button, left);
  return button;
}

KvFunctionBarButton* KvFunctionBar::addLeftBarButton(KvFunctionBarButton* button) {
  return addButton(button, true);
}
KvFunctionBarButton* KvFunctionBar::addRightBarButton(KvFunctionBarButton* button) {
  return addButton(button, false);
}

KvFunctionBarButton* KvFunctionBar::addLeftBarButtonWithIcon(const QImage& icon,
                                                             const QObject* target,
                                                             const QString& actionName,
                                                             Action action) {
  // Without a picture no button is made and the bar stays as it was, so callers have to expect
  // null. The SVG and title variants treat a missing symbol or an empty title the same way.
  if (icon.isNull()) return nullptr;
  return addIconButton(
      createButtonWithTitleIconTargetAction(QString(), icon, target, actionName, std::move(action)),
      true);
}

KvFunctionBarButton* KvFunctionBar::addRightBarButtonWithIcon(const QImage& icon,
                                                              const QObject* target,
                                                              const QString& actionName,
                                                              Action action) {
  if (icon.isNull()) return nullptr;
  return addIconButton(
      createButtonWithTitleIconTargetAction(QString(), icon, target, actionName, std::move(action)),
      false);
}

KvFunctionBarButton* KvFunctionBar::addLeftBarButtonWithSVGData(std::shared_ptr<SVGData> svg,
                                                                const QObject* target,
                                                                const QString& actionName,
                                                                Action action) {
  if (!svg) return nullptr;
  auto* button = createButtonWithTitleIconTargetAction(QString(), QImage(), target, actionName,
                                                       std::move(action));
  // The shared factory only takes a QImage, so the symbol is set afterwards, but before the button
  // is placed and laid out.
  button->setSvgData(std::move(svg));
  return addIconButton(button, true);
}

KvFunctionBarButton* KvFunctionBar::addRightBarButtonWithSVGData(std::shared_ptr<SVGData> svg,
                                                                 const QObject* target,
                                                                 const QString& actionName,
                                                                 Action action) {
  if (!svg) return nullptr;
  auto* button = createButtonWithTitleIconTargetAction(QString(), QImage(), target, actionName,
                                                       std::move(action));
  button->setSvgData(std::move(svg));
  return addIconButton(button, false);
}

KvFunctionBarButton* KvFunctionBar::addLeftBarButtonWithTitle(const QString& title,
                                                              const QObject* target,
                                                              const QString& actionName,
                                                              Action action) {
  if (title.isEmpty()) return nullptr;
  return addLeftBarButton(createButtonWithTitleIconTargetAction(title, QImage(), target, actionName,
                                                                std::move(action)));
}

KvFunctionBarButton* KvFunctionBar::addRightBarButtonWithTitle(const QString& title,
                                                               const QObject* target,
                                                               const QString& actionName,
                                                               Action action) {
  if (title.isEmpty()) return nullptr;
  return addRightBarButton(createButtonWithTitleIconTargetAction(title, QImage(), target,
                                                                 actionName, std::move(action)));
}

namespace {

// When several buttons share an action name, only the first one added to the group is found.
// Buttons now in the "more" menu are found as well, because they stay in left_ and right_. With no
// match the callers change nothing.
KvFunctionBarButton* firstWithAction(const std::vector<KvFunctionBarButton*>& list,
                                     const QString& actionName) {
  for (KvFunctionBarButton* button : list) {
    if (button->buttonAction() == actionName) return button;
  }
  return nullptr;
}

}  // namespace

void KvFunctionBar::changeLeftBarButtonIconWithActionToIcon(const QString& actionName,
                                                            const QImage& icon) {
  if (auto* button = firstWithAction(leftBarElements(), actionName)) button->setImage(icon);
}

void KvFunctionBar::changeRightBarButtonIconWithActionToIcon(const QString& actionName,
                                                             const QImage& icon) {
  if (auto* button = firstWithAction(rightBarElements(), actionName)) button->setImage(icon);
}

// Both groups redraw at once: a recoloured symbol waiting for the next drawing would show the old
// colour until something else redraws the button.
void KvFunctionBar::changeLeftBarButtonSVGIconColorWithActionToColor(const QString& actionName,
                                                                     const KvColor& color) {
  if (auto* button = firstWithAction(leftBarElements(), actionName); button && button->svgData()) {
    // Recolours the SVG object itself, so anything else holding the same object sees the new
    // colour too. The same pointer is then handed back to the button.
    button->svgData()->setMainColor(color.systemColor());
    button->setSvgData(button->svgData());
    button->update();
  }
}

void KvFunctionBar::changeRightBarButtonSVGIconColorWithActionToColor(const QString& actionName,
                                                                      const KvColor& color) {
  if (auto* button = firstWithAction(rightBarElements(), actionName); button && button->svgData()) {
    button->svgData()->setMainColor(color.systemColor());
    button->setSvgData(button->svgData());
    button->update();
  }
}

// ---- Layout and the more menu ---------------------------------------------------------------

void KvFunctionBar::setFrame(const QRectF& newFrame) {
  QRectF frame = newFrame;
  // Moves the bar without shrinking it: a frame at -5 with width 100 becomes 0 to 100, not 0 to
  // 95.
  if (frame.x() < 0) frame.moveLeft(0);
  KvView::setFrame(frame);
  layoutSubviews();
}

// Fills left and right with the buttons to lay out, and sets or clears moreButtonObjects_ to
// match. Each call starts again from left_ and right_, counting buttons already in the menu by the
// frame they last had, so a bar that grows takes them back. Only buttons with a priority above 0
// can move, and at least two of them are required before any does.
void KvFunctionBar::createMoreButtonArraysForLeftAndRightMinWidth(
    std::vector<KvFunctionBarButton*>& left, std::vector<KvFunctionBarButton*>& right,
    double minWidth) {
  const QRectF b(bounds());
  double needed = 0;
  std::vector<KvFunctionBarButton*> candidates;
  // right_ comes first, so among equal priorities the right group's buttons go to the menu before
  // the left group's.
  for (const auto* group : {&right_, &left_}) {
    for (KvFunctionBarButton* button : live(*group)) {
      if (button->isHiddenByOwner()) continue;
      needed += roomOf(button, minWidth) + 1;
      if (button->moreButtonPriority() > 0) candidates.push_back(button);
    }
  }
  needed += minDistance_;
  if (candidates.size() >= 2 && needed > b.width()) {
    // A stable order: equal priorities leave in group order, so the menu is the same each time.
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto* a, const auto* c) {
      return a->moreButtonPriority() > c->moreButtonPriority();
    });
    moreButtonObjects_.emplace();
    moreButtonObjects_->reserve(8);
    // Room for the "more" button, added only here because it is not shown when everything fits.
    needed += minWidth + 1;
    // Moves buttons until the rest fits. Take a bar 200 wide, a minimum width of 22, a
    // minDistance_ of 10 and four buttons of 50: 4 × 51 + 10 = 214 is too much, the "more" button
    // makes it 237, and moving one button leaves 186, so the loop stops. If the candidates run out
    // first, the rest may still be wider than the bar.
    for (KvFunctionBarButton* button : candidates) {
      moreButtonObjects_->emplace_back(button);
      // Leaves the button without an owner in the widget tree; until the layout gives it a parent
      // again, the destructor is what deletes it.
      button->setParent(nullptr);
      needed -= roomOf(button, minWidth) + 1;
      if (b.width() > needed) break;
    }
    // Kept from one layout to the next while the menu is needed, so it is built only when there is
    // none.
    if (!moreButton_) {
      moreButton_ =
          createButtonWithTitleIconTargetAction(QString(), QImage(), nullptr, QString(), nullptr);
      moreButton_->setSvgData(moreSymbol(moreButtonSymbolColor()));
      moreButton_->setMenuActionAndTarget(
          [this](KvFunctionBarButton&) -> std::unique_ptr<QObject> { return buildMoreMenu(); },
          this);
    }
    right.clear();
    right.push_back(moreButton_);
    for (KvFunctionBarButton* button : live(right_)) {
      if (!button->isHiddenByOwner() && !isInMenu(button)) right.push_back(button);
    }
    left.clear();
    for (KvFunctionBarButton* button : live(left_)) {
      if (!button->isHiddenByOwner() && !isInMenu(button)) left.push_back(button);
    }
    return;
  }
  // Reached when everything fits or when fewer than two buttons may move.
  releaseMoreButton();
  moreButtonObjects_.reset();
  // Unlike the lists built above, these still contain hidden buttons, so the layout has to test
  // for them itself.
  left = live(left_);
  right = live(right_);
}

void KvFunctionBar::releaseMoreButton() {
  if (!moreButton_) return;
  KvFunctionBarButton* button = moreButton_;
  // Cleared first, so that a call coming back in finds no "more" button. Deletion is deferred
  // because the layout may have been started from one of the button's own handlers, which must be
  // able to finish.
  moreButton_ = nullptr;
  button->setParent(nullptr);
  button->deleteLater();
}

// Frames the left buttons first, since their total width fixes where the views divide, then sizes
// both views, then fills the right one from its far end.
void KvFunctionBar::layoutSubviews() {
  // A nested call, from placeProvisionally or from this method's own changes, would start a second
  // layout in the middle of the first and is dropped.
  if (!parentWidget() || rearranging_ > 0) return;
  ++rearranging_;
  const QRectF b(bounds());
  const double y0 = b.y() + 1;
  const double h0 = b.height() - 2;
  const double m = minimumButtonWidth();
  std::vector<KvFunctionBarButton*> left;
  std::vector<KvFunctionBarButton*> right;
  createMoreButtonArraysForLeftAndRightMinWidth(left, right, m);

  double x = 0;
  for (KvFunctionBarButton* button : left) {
    if (button->isHiddenByOwner()) continue;
    const double w = roomOf(button, m);
    // Re-parented first: a button back from the menu was a window of its own meanwhile.
    if (button->parentWidget() != leftItemsView_) leftItemsView_->addSubview(button);
    button->setFrame(QRectF(x, y0, w, h0));
    x += w + 1;
  }
  // Takes off the gap after the last button: widths 22 and 30 leave x at 54, so the group is 53
  // wide.
  const double leftWidth = x > 0 ? x - 1 : 0;
  double rightWidth = 0;
  for (KvFunctionBarButton* button : right) {
    if (!button->isHiddenByOwner()) rightWidth += roomOf(button, m);
  }
  // This sum serves only to centre the handle; the right buttons are placed by their own widths
  // further down.
  if (rightWidth > 0) rightWidth = std::ceil(rightWidth);

  double split = 0;
  double handleWidth = 0;
  double gap = 0;
  if (showHandle_) {
    const QSizeF size = handleImage_.deviceIndependentSize();
    handleWidth = size.width();
    // Centres the handle in the space between the groups. With a bar of 300, groups of 53 and 80
    // and a handle 10 wide, the free space is 167, its middle 136.5, and the handle starts at
    // round(131.5) = 132. The left view then ends at 128 and the right one starts at 146.
    handleFrame_ = QRectF(
        std::round((b.width() - leftWidth - rightWidth) * 0.5 + leftWidth - size.width() * 0.5),
        std::round(0.5 * b.height() + b.y() - 0.5 * size.height()), size.width(), size.height());
    split = handleFrame_.x();
    gap = 4;
  } else if (!left_.empty() && !right_.empty()) {
    // With both groups and no handle, the right view gets all the space after the left buttons.
    // With one group, or none, a single view takes the whole bar.
    split = leftWidth;
  } else if (!right_.empty()) {
    split = b.x();
  } else {
    split = b.x() + b.width();
  }
  leftItemsView_->setFrame(QRectF(0, 0, split - gap, b.height()));
  const double rightX = split + handleWidth + gap;
  rightItemsView_->setFrame(QRectF(rightX, 0, b.width() - rightX, b.height()));

  // Positions are relative to the right view and run backwards: in a view 200 wide, buttons of 22
  // and 30 start at 178 and 147.
  x = rightItemsView_->bounds().width();
  for (KvFunctionBarButton* button : right) {
    if (button->isHiddenByOwner()) continue;
    const double w = roomOf(button, m);
    x -= w;
    // Re-parented first: a button back from the menu was a window of its own meanwhile.
    if (button->parentWidget() != rightItemsView_) rightItemsView_->addSubview(button);
    button->setFrame(QRectF(x, y0, w, h0));
    x -= 1;
  }
  // Comes after the loops because the Tab order depends on the buttons having their new parents.
  orderKeyLoop();
  --rearranging_;
  update();
}

// Makes a new menu from the buttons moved out of the bar, or returns null when there are none. The
// list is read backwards, so the button that left first stands last: with priorities 3 and 2
// moved, the entry for 2 comes above the one for 3.
std::unique_ptr<KvMenu> KvFunctionBar::buildMoreMenu() const {
  const std::vector<KvFunctionBarButton*> moved = moreButtonObjects();
  if (moved.empty()) return nullptr;
  auto menu = std::make_unique<KvMenu>();
  for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
    KvFunctionBarButton* button = *it;
    if (button->isHiddenByOwner()) continue;
    auto* item = new KvMenuItem(button->text().isEmpty() ? QStringLiteral("???") : button->text());
    if (auto svg = button->svgData()) {
      item->setImageFromSVGData(svg);
    } else if (!button->image().isNull()) {
      item->setImage(button->image());
    }
    // A button's own menu takes precedence over its action. A button with neither still gets an
    // entry, but one without an action.
    if (std::unique_ptr<KvMenu> submenu = button->menuFromMenuAction()) {
      item->setSubmenu(submenu.release());
    } else if (button->target()) {
      // Guarded, because the button may be deleted while the menu still exists; choosing the entry
      // then does nothing.
      const QPointer<KvFunctionBarButton> source(button);
      item->setActionForTarget(
          button->actionName(), button->target(), [source](KvMenuItem& chosen) {
            if (!source) return;
            // Choosing the item works like pressing the button, the item being the sender.
            if (source->target() == source.data()) {
              source->buttonActionFired(QVariant::fromValue(static_cast<QObject*>(&chosen)));
            } else {
              source->sendAction();
            }
          });
    }
    menu->addItem(item);
  }
  return menu;
}

// ---- Look -----------------------------------------------------------------------------------

void KvFunctionBar::setBarStyle(int style) {
  if (style == style_) return;
  style_ = style;
  updateBGGradient();
  layoutSubviews();
  update();
}

void KvFunctionBar::setShowHandle(bool show) {
  showHandle_ = show;
  // Loaded when the handle is first shown and dropped when it is hidden. drawRect skips the handle
  // while the picture is null.
  if (show && handleImage_.isNull())
    handleImage_ = KvImage::imageNamed(QStringLiteral("FunctionBarHandle"));
  if (!show) handleImage_ = QImage();
  update();
}

KvColor KvFunctionBar::moreButtonSymbolColor() const {
  return moreButtonSymbolColor_.value_or(KvColor::blackColor());
}

void KvFunctionBar::setMoreButtonSymbolColor(const std::optional<KvColor>& color) {
  // Remembered even when there is no "more" button yet, as the layout reads it when it makes one.
  // An empty value goes back to black.
  moreButtonSymbolColor_ = color;
  if (moreButton_ && moreButton_->svgData()) {
    moreButton_->svgData()->setMainColor(moreButtonSymbolColor().systemColor());
    moreButton_->setSvgData(moreButton_->svgData());
    moreButton_->update();
  }
}

void KvFunctionBar::updateBGGradient() {
  // Cleared first, so the styles below that only break end up without a gradient;
  // drawRectBackground paints those flatly or not at all. Style 0 and unlisted numbers take the
  // default gradient.
  setBackgroundGradient(std::nullopt);
  switch (style_) {
    case 1: {
      const KvColor inspector = KvColor::kavaroInspectorBackgroundColor();
      setBackgroundGradient(KvGradient(inspector.shadowWithLevel(0.1), inspector));
      break;
    }
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 20:
      break;
    default:
      setBackgroundGradient(
          KvGradient(KvColor::kavaroFunctionBarBGColor1(), KvColor::kavaroFunctionBarBGColor2()));
      break;
  }
}

void KvFunctionBar::drawRectBackground(QPainter& painter) {
  const QRectF b(bounds());
  const auto fillAndTopLine = [&](const KvColor& fill, const KvColor& line) {
    painter.fillRect(b, fill.systemColor());
    painter.setPen(QPen(line.systemColor(), 1));
    // Half a pixel inside the edge, so a line one pixel wide fills the top row exactly: in a bar
    // 30 high it lies at 29.5 and covers 29 to 30.
    painter.drawLine(QPointF(b.x(), b.y() + b.height() - 0.5),
                     QPointF(b.x() + b.width(), b.y() + b.height() - 0.5));
  };
  switch (style_) {
    case 2:
      fillAndTopLine(KvColor::kavaroOrganizerBackgroundColor().colorWithNewAlpha(0.5),
                     KvColor::kavaroOrganizerBorderColor());
      return;
    case 3:
      fillAndTopLine(KvColor::kavaroTransactionListBackgroundColor(),
                     KvColor::kavaroOrganizerBorderColor());
      return;
    case 4:
      fillAndTopLine(KvColor::kavaroContactBackgroundColor().colorWithNewAlpha(0.5),
                     KvColor::kavaroContactBorderColor());
      return;
    case 5:
      fillAndTopLine(KvColor::colorWithName(QStringLiteral("kavaroCategoryOrganizerColor"))
                         .colorWithNewAlpha(0.5),
                     KvColor::colorWithName(QStringLiteral("kavaroCategoryBorderColor")));
      return;
    case 6:
      fillAndTopLine(KvColor::colorWithName(QStringLiteral("kavaroAnalysesBackgroundColor"))
                         .colorWithNewAlpha(0.5),
                     KvColor::colorWithName(QStringLiteral("kavaroAnalysesBorderColor")));
      return;
    // Style 20 paints no background, so whatever lies behind the bar stays visible.
    case 20:
      return;
    default:
      break;
  }
  if (backgroundGradient()) fillWithGradient(painter, b, *backgroundGradient());
  if (style_ == 1) {
    painter.setPen(QPen(KvColor::kavaroFunctionBarStrokeColor1().systemColor(), 1));
    painter.drawLine(QPointF(b.x(), b.y() + 0.5), QPointF(b.x() + b.width(), b.y() + 0.5));
    painter.drawLine(QPointF(b.x(), b.y() + b.height() - 0.5),
                     QPointF(b.x() + b.width(), b.y() + b.height() - 0.5));
  }
}

void KvFunctionBar::drawSeparators(QPainter& painter) const {
  const QRectF b(bounds());
  const QColor first = KvColor::kavaroFunctionBarStrokeColor1().systemColor();
  const QColor second = KvColor::kavaroFunctionBarStrokeColor2().systemColor();
  const auto drawPair = [&](double c) {
    // Puts two lines side by side on whole pixels around the middle c of the gap. For buttons
    // meeting at 22 and 23, c is 22.5 and x is ceil(21.5) - 0.5 = 21.5, so the lines cover 21 to
    // 22 and 22 to 23.
    const double x = std::ceil(c - 1) - 0.5;
    painter.setPen(QPen(first, 1));
    painter.drawLine(QPointF(x, b.y() + 4), QPointF(x, b.y() + b.height() - 4));
    painter.setPen(QPen(second, 1));
    painter.drawLine(QPointF(x + 1, b.y() + 4), QPointF(x + 1, b.y() + b.height() - 4));
  };
  // The "more" button is in neither group, so no separator is drawn beside it.
  for (const bool leftGroup : {true, false}) {
    const std::vector<KvFunctionBarButton*> group =
        leftGroup ? leftBarElements() : rightBarElements();
    if (group.size() < 2) continue;
    const KvFunctionBarButton* previous = nullptr;
    for (const KvFunctionBarButton* button : group) {
      // A button in the more menu keeps the frame it had in the bar: a line there would cross
      // the buttons that took its place.
      if (button->isHiddenByOwner() || isInMenu(button)) continue;
      if (previous && previous->frame().width() > 0 && button->frame().width() > 0) {
        const QRectF p = previous->frame();
        const QRectF c = button->frame();
        // Left frames already match the bar's coordinates, as the left view starts at 0; right
        // frames need the view's offset. In the right group the next button stands to the left of
        // the previous one, so the two edges swap roles.
        drawPair(leftGroup ? (p.right() + c.x()) / 2
                           : (c.right() + p.x()) / 2 + rightItemsView_->frame().x());
      }
      previous = button;
    }
  }
}

void KvFunctionBar::drawRect(QPainter& painter, const QRectF& /*dirty*/) {
  drawRectBackground(painter);
  if (showHandle_ && !handleImage_.isNull()) {
    painter.save();
    // This mode keeps the alpha already there, so the handle appears only where something has been
    // painted beneath it.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    // Upright: the bar counts y upwards.
    painter.translate(handleFrame_.x(), handleFrame_.y() + handleFrame_.height());
    painter.scale(1, -1);
    painter.drawImage(QRectF(QPointF(0, 0), handleFrame_.size()), handleImage_);
    painter.restore();
  }
  if (style_ == 0 || style_ == 1) drawSeparators(painter);
}

void KvFunctionBar::colorThemeDidChange() {
  for (const auto* group : {&left_, &right_}) {
    // Includes buttons in the "more" menu, so they have the new title colour when they return to
    // the bar.
    for (KvFunctionBarButton* button : live(*group)) {
      if (!button->text().isEmpty()) button->setTitleColor(KvColor::kavaroSubTextColor());
    }
  }
  updateBGGradient();
  update();
}

// ---- Hiding while the pointer is away -------------------------------------------------------

void KvFunctionBar::setAutoHideBar(bool on) {
  if (on == autoHideBar_) return;
  autoHideBar_ = on;
  if (on) {
    enableAutoHidingBar();
  } else {
    disableAutoHidingBar();
  }
}

void KvFunctionBar::enableAutoHidingBar() {
  // Both flags start as if the pointer were away; only later events can show otherwise.
  mouseInBar_ = false;
  mouseInSuperView_ = false;
  invalidateAutoHideTimer();
  if (!opacity_) {
    opacity_ = new QGraphicsOpacityEffect(this);
    opacity_->setOpacity(1.0);
    setGraphicsEffect(opacity_);
  }
  trackingInstalled_ = true;
  watchSuperview(true);
  // Gives pointer events 200 ms to set a flag. If none does, the check that follows fades the bar
  // out.
  delayedUpdateTimer_.start();
}

void KvFunctionBar::disableAutoHidingBar() {
  invalidateAutoHideTimer();
  delayedUpdateTimer_.stop();
  // Must stop before the next line, which deletes the effect it is animating.
  if (fade_) fade_->stop();
  setGraphicsEffect(nullptr);  // deletes the effect: alpha 1 without animation
  opacity_ = nullptr;
  trackingInstalled_ = false;
  watchSuperview(false);
}

void KvFunctionBar::watchSuperview(bool on) {
  // The old superview is always let go first, so this can be called again after the bar has moved
  // to another parent.
  if (watchedSuperview_) watchedSuperview_->removeEventFilter(this);
  watchedSuperview_ = on ? parentWidget() : nullptr;
  if (watchedSuperview_) {
    // Without tracking, Qt sends a widget move events only while a mouse button is held.
    watchedSuperview_->setMouseTracking(true);
    watchedSuperview_->installEventFilter(this);
  }
  // A move over a list or chart inside the superview goes to that view, not to the superview:
  // the application's filter sees every move, so each one over the superview restarts the wait.
  if (watchedSuperview_ && !watchingMoves_)
    QCoreApplication::instance()->installEventFilter(this);
  else if (!watchedSuperview_ && watchingMoves_)
    QCoreApplication::instance()->removeEventFilter(this);
  // Remembers whether the application's filter is in place, so a change from one superview to
  // another leaves it alone.
  watchingMoves_ = watchedSuperview_ != nullptr;
}

void KvFunctionBar::invalidateAutoHideTimer() { autoHideTimer_.stop(); }

double KvFunctionBar::alphaValue() const { return opacity_ ? opacity_->opacity() : 1.0; }

// While a fade runs, its goal counts rather than the present value. If the bar is at 0.4 on its
// way to 1, further moves see 1 and do not start the fade over.
double KvFunctionBar::targetAlphaValue() const {
  if (fade_ && fade_->state() == QAbstractAnimation::Running) return fade_->endValue().toDouble();
  return alphaValue();
}

void KvFunctionBar::fadeTo(double alpha) {
  if (!opacity_) return;
  if (fade_) fade_->stop();
  auto* fade = new QPropertyAnimation(opacity_, "opacity", this);
  fade->setDuration(kFadeMilliseconds);
  // Starts from the present opacity, so turning round halfway does not jump: from 0.4 it goes to
  // 1, still over the full 250 ms.
  fade->setStartValue(opacity_->opacity());
  fade->setEndValue(alpha);
  fade_ = fade;
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Over the bar it is shown and no timer runs. Elsewhere in the superview it is shown and the three
// seconds start again with each call. Outside both it fades out at once. Both flags can be set
// together, as the bar lies inside the superview; mouseInBar_ then decides.
void KvFunctionBar::updateAutoHideEvent() {
  if (!autoHideBar_) return;
  invalidateAutoHideTimer();
  if ((mouseInBar_ || mouseInSuperView_) && targetAlphaValue() < 1) fadeTo(1);
  if (mouseInSuperView_ && !mouseInBar_) {
    autoHideTimer_.start();
  } else if (!mouseInBar_ && !mouseInSuperView_ && targetAlphaValue() > 0) {
    fadeTo(0);
  }
}

void KvFunctionBar::fireAutoHideTimer() {
  invalidateAutoHideTimer();
  // mouseInSuperView_ stays as it is, so the next move there brings the bar back through
  // updateAutoHideEvent.
  fadeTo(0);
}

void KvFunctionBar::enterEvent(QEnterEvent* event) {
  KvView::enterEvent(event);
  if (!trackingInstalled_) return;
  mouseInBar_ = true;
  updateAutoHideEvent();
}

void KvFunctionBar::leaveEvent(QEvent* event) {
  KvView::leaveEvent(event);
  if (!trackingInstalled_) return;
  mouseInBar_ = false;
  updateAutoHideEvent();
}

bool KvFunctionBar::eventFilter(QObject* watched, QEvent* event) {
  // The application's filter sees events for objects of many kinds, so the widget test must come
  // before the cast. The superview's own moves are left to the switch below.
  if (event->type() == QEvent::MouseMove && watched != watchedSuperview_ && trackingInstalled_ &&
      watchedSuperview_ && watched->isWidgetType() &&
      watchedSuperview_->isAncestorOf(static_cast<QWidget*>(watched))) {
    // A move over a view inside the superview is a move inside the superview, even when its
    // entering was not seen (the pointer was over that view before the bar was put there).
    mouseInSuperView_ = true;
    updateAutoHideEvent();
    return KvView::eventFilter(watched, event);
  }
  // These events arrive twice, through the application's filter and through the superview's own.
  // The second pass sets the same flag, finds the fade's goal already reached and at most restarts
  // the timer.
  if (watched == watchedSuperview_ && trackingInstalled_) {
    switch (event->type()) {
      case QEvent::Enter:
        mouseInSuperView_ = true;
        updateAutoHideEvent();
        break;
      case QEvent::Leave:
        mouseInSuperView_ = false;
        updateAutoHideEvent();
        break;
      case QEvent::MouseMove:
        updateAutoHideEvent();
        break;
      default:
        break;
    }
  }
  // The filter only observes; it never holds an event back itself.
  return KvView::eventFilter(watched, event);
}

bool KvFunctionBar::event(QEvent* event) {
  const bool handled = KvView::event(event);
  // The filters have to follow the bar to its new superview. If it has no parent now, this ends
  // the watching until the next parent change.
  if (event->type() == QEvent::ParentChange && trackingInstalled_) watchSuperview(true);
  return handled;
}
