/*
 * Builds and lays out the content of a database window: bars at the top and bottom, and between
 * them a split view or a single organizer view. The constructor creates the fixed containers once;
 * the sections then swap their own views in and out through the setters, which detach the old
 * view, attach the new one and give it its frame. Frames flow downwards from the bounds in
 * layoutSubviews, and inner views are placed only after their containers. Section views are
 * borrowed, so they are detached rather than deleted, while the split view is held here even when
 * it has no parent.
 */
#include "KvOpenDatabaseMainView.h"

#include <QtCore/QEvent>

#include <cmath>

#include "FontTable.h"
#include "KvButton.h"
#include "KvColorableBar.h"
#include "KvContentSelectionBottomBar.h"
#include "KvGradient.h"
#include "KvOsxDBWindow.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOsxSplitView.h"
#include "Localization.h"

namespace {

constexpr double kGap = 2;
constexpr double kEndGap = 4;
// 32 - 4 = 28 points, which with kGap above leaves 2 points free below as well.
constexpr double kInfoHeight = KvOpenDatabaseMainView::kTitleBarHeight - 4;
// The finances content: a 267-pt transaction list, room for a row's date, some of its title and
// its amount, beside the 332-pt inspector. On a window narrower than the smallest one at ratio 1
// the sidebar gives way to it first.
constexpr int kContentMinimumWidth = 267 + 332;

// The project's own views take the fractional frame as it is. A plain widget needs whole pixels
// and gets the smallest integer rectangle around it, so 10.4 to 20.2 becomes 10 to 21.
void placeIn(QWidget* view, const QRectF& frame) {
  if (!view) return;
  if (auto* platformView = kvp::ViewInterface::viewOf(view))
    platformView->setFrame(frame);
  else
    view->setGeometry(frame.toAlignedRect());
}

// Reparenting is skipped when the parent is already right. Qt hides a widget whose parent changes,
// hence the explicit show at the end.
void addInto(QWidget* parent, QWidget* child) {
  if (!child || !parent) return;
  if (child->parentWidget() != parent) child->setParent(parent);
  if (auto* view = kvp::ViewInterface::viewOf(child)) view->placeWidget();
  child->show();
}

}  // namespace

// The frames given here are provisional; the closing layoutSubviews call sets the real ones, so it
// has to come after all parts exist.
KvOpenDatabaseMainView::KvOpenDatabaseMainView(const QRectF& frame,
                                               KvOpenDatabaseGuiCtrl* controller)
    : KvView(frame), controller_(controller) {
  setBackgroundColor(KvColor::kavaroBackgroundColor());
  setCanMoveWindow(true);

  auto* strip = new KvColorableBar(QRectF(QPointF(0, 0), frame.size()));
  strip->setRoundCornersAtTop(true);
  strip->setCanMoveWindow(true);
  strip->setUseInactiveWindowColor(true);
  strip->setBarBackgroundGradient(KvGradient(KvColor::kavaroWinTitleBarBackgroundColor2(),
                                             KvColor::kavaroWinTitleBarBackgroundColor1()));
  windowTitleBar_ = strip;
  addSubview(strip);

  auto* title = new KvColorableBar(QRectF(frame.x(), frame.y(), frame.width(), kTitleBarHeight));
  title->setCanMoveWindow(true);
  title->setUseInactiveWindowColor(true);
  title->setBarBackgroundGradient(KvGradient(KvColor::kavaroWinTitleBarBackgroundColor4(),
                                             KvColor::kavaroWinTitleBarBackgroundColor2()));
  title->setLineColor(KvColor::kavaroWinTitleBarBorderColor());
  title->setLineAtBottom(true);
  titleBar_ = title;
  auto* info = new KvView(QRectF(0, kGap, kInfoWidth, kInfoHeight));
  infoContainer_ = info;
  title->addSubview(info);
  auto* barContainer =
      new KvView(QRectF(0, 0, frame.width(), kTitleBarHeight).adjusted(4, 4, -4, -4));
  barContainer->setCanMoveWindow(true);
  contentBarContainer_ = barContainer;
  title->addSubview(barContainer);

  // Held by the unique pointer although it also becomes a child widget. The member is destroyed
  // before the base class deletes its children, and a deleted child leaves its parent, so it is
  // destroyed once.
  splitView_ = std::make_unique<KvOsxSplitView>(QRectF(QPointF(0, 0), frame.size()));
  splitView_->setVertical(true);
  splitView_->setDividerKvColor(KvColor::kavaroOrganizerBorderColor());
  splitView_->setSecondPaneMinimumWidth(kContentMinimumWidth);
  auto* organizer =
      new KvView(QRectF(0, 0, splitView_->max_width(), std::max(1.0, frame.height())));
  organizer->setBackgroundColor(KvColor::kavaroOrganizerBackgroundColor());
  organizerContainer_ = organizer;
  splitView_->addSubview(organizer);
  // The content starts one point to the right of the organizer, which leaves room for the divider.
  // The lower bound of 1 keeps a small starting frame from giving a zero or negative size.
  auto* content = new KvView(QRectF(splitView_->max_width() + 1, 0,
                                    std::max(1.0, frame.width() - splitView_->max_width() - 1),
                                    std::max(1.0, frame.height())));
  content->setBackgroundColor(KvColor::kavaroBackgroundColor());
  contentContainer_ = content;
  splitView_->addSubview(content);

  // Title bar, bottom bar, then the split view, so the split view lies on top.
  addSubview(title);
  addSubview(bottomBar());
  addSubview(splitView_.get());
  layoutSubviews();
}

KvOpenDatabaseMainView::~KvOpenDatabaseMainView() {
  // The section views belong to their sections: they leave before the containers go.
  for (QWidget* view : {contentBarView_.data(), contentView_.data(), organizerView_.data()})
    takeOut(view);
}

KvColorableBar* KvOpenDatabaseMainView::windowTitleBar() const { return windowTitleBar_; }
KvColorableBar* KvOpenDatabaseMainView::titleBar() const { return titleBar_; }
// This and the other section buttons are set by bottomBar(), which the constructor calls.
KvButton* KvOpenDatabaseMainView::overviewButton() const { return overviewButton_; }
KvButton* KvOpenDatabaseMainView::accountsButton() const { return accountsButton_; }
KvButton* KvOpenDatabaseMainView::analysesButton() const { return analysesButton_; }
KvButton* KvOpenDatabaseMainView::contactsButton() const { return contactsButton_; }
KvButton* KvOpenDatabaseMainView::categoriesButton() const { return categoriesButton_; }
KvButton* KvOpenDatabaseMainView::dbSettingsButton() const { return dbSettingsButton_; }

KvContentSelectionBottomBar* KvOpenDatabaseMainView::bottomBar() {
  if (bottomBar_) return bottomBar_;
  auto* bar = new KvContentSelectionBottomBar(QRectF(0, 0, 300, 100));
  // Stored before the buttons are made, because addSectionButton adds them through this member. It
  // also makes later calls return the same bar.
  bottomBar_ = bar;
  bar->setButtonsFont(kvp::FontTable::fontWithNameOrSystem(QStringLiteral("HelveticaNeue"), 12));
  bar->setUseInactiveWindowColor(true);
  bar->setMoreButtonOffColor(KvColor::kavaroDBWinBootomBarFontColor());
  bar->setMoreButtonOnColor(
      KvColor::colorWithName(QStringLiteral("kavaroBottomBarSelectionColor")));
  overviewButton_ = addSectionButton("_OVERVIEW", KvOsxDBWindow::kOpenOverviewGuiCommand,
                                     &KvOpenDatabaseGuiCtrl::openOverviewGui);
  accountsButton_ = addSectionButton("_FINANCES", KvOsxDBWindow::kOpenAccountGuiCommand,
                                     &KvOpenDatabaseGuiCtrl::openAccountGui);
  analysesButton_ = addSectionButton("_ANALYSES", KvOsxDBWindow::kOpenAnalysesGuiCommand,
                                     &KvOpenDatabaseGuiCtrl::openAnalysesGui);
  contactsButton_ = addSectionButton("_CONTACTS", KvOsxDBWindow::kOpenContactsGuiCommand,
                                     &KvOpenDatabaseGuiCtrl::openContactsGui);
  categoriesButton_ = addSectionButton("_CATEGORIES", KvOsxDBWindow::kOpenCategoriesGuiCommand,
                                       &KvOpenDatabaseGuiCtrl::openCategoriesGui);
  dbSettingsButton_ = addSectionButton("_DATABASE", KvOsxDBWindow::kOpenDatabaseSettingsGuiCommand,
                                       &KvOpenDatabaseGuiCtrl::openDatabaseSettingsGui);
  return bar;
}

// Ties one button to a controller method given as a member pointer, which is called with a null
// sender. Without a controller the action stays empty and the button is still created.
KvButton* KvOpenDatabaseMainView::addSectionButton(
    const char* titleKey, const char* actionName, void (KvOpenDatabaseGuiCtrl::*action)(QObject*)) {
  KvOpenDatabaseGuiCtrl* controller = controller_;
  KvButton::Action perform;
  if (controller)
    perform = [controller, action](const QVariant&) { (controller->*action)(nullptr); };
  KvButton* button = bottomBar_->addButtonWithTitleSvg(
      kvp::tr(titleKey), nullptr, QString::fromLatin1(actionName), controller, perform);
  // A click switches the section; the buttons take no keyboard focus (and draw no focus ring).
  if (button) button->setFocusPolicy(Qt::NoFocus);
  return button;
}

QList<KvButton*> KvOpenDatabaseMainView::sectionButtons() const {
  return {overviewButton_, accountsButton_,   analysesButton_,
          contactsButton_, categoriesButton_, dbSettingsButton_};
}

// A widget without a parent would be a window of its own, so it is hidden before it is detached.
// It is not deleted, as its owner keeps it, and a view that has no parent is left as it is.
void KvOpenDatabaseMainView::takeOut(QWidget* view) {
  if (!view || !view->parentWidget()) return;
  view->hide();
  view->setParent(nullptr);
}

// What the bars leave over. For bounds of 1000 by 700 in a normal window it starts at 22 + 32 = 54
// and is 700 - 64 - 32 - 22 = 582 high; in full screen the top strip shrinks to 2, giving 34 and
// 602. The bottom bar counts only while it is a child of this view.
QRectF KvOpenDatabaseMainView::mainAreaFrame() const {
  const QRectF b = bounds();
  const double top = isFullScreen_ ? kGap : kWindowTitleBarHeight;
  const double bottom = bottomBar_ && bottomBar_->parentWidget() == this ? kBottomBarHeight : 0.0;
  return QRectF(b.x(), b.y() + top + kTitleBarHeight, b.width(),
                b.height() - bottom - kTitleBarHeight - top);
}

void KvOpenDatabaseMainView::layoutSubviews() {
  const QRectF b = bounds();
  double top = kGap;
  if (!isFullScreen_) {
    top = kWindowTitleBarHeight;
    placeIn(windowTitleBar_, QRectF(b.x(), b.y(), b.width(), kWindowTitleBarHeight));
  }
  placeIn(titleBar_, QRectF(b.x(), b.y() + top, b.width(), kTitleBarHeight));
  // Centred and rounded to a whole point. At a width of 1000 the ticker starts at (1000 - 464) / 2
  // = 268, the section's bar at 268 + 464 + 4 = 736, and 1000 - 736 - 4 = 260 points remain for
  // it.
  const double infoX = std::round((b.width() - kInfoWidth) * 0.5);
  placeIn(infoContainer_, QRectF(infoX, kGap, kInfoWidth, kInfoHeight));
  const double barX = infoX + kInfoWidth + kEndGap;
  placeIn(contentBarContainer_, QRectF(barX, kGap, b.width() - barX - kEndGap, kInfoHeight));
  if (bottomBar_ && bottomBar_->parentWidget() == this)
    placeIn(bottomBar_,
            QRectF(b.x(), b.y() + b.height() - kBottomBarHeight, b.width(), kBottomBarHeight));
  const QRectF main = mainAreaFrame();
  if (hasContentSection_) {
    // The split view is placed before the two inner views, since they take their frames from the
    // bounds of its containers.
    placeIn(splitView_.get(), main);
    layoutOrganizerView();
    layoutContentView();
  } else {
    placeIn(organizerView_, main);
  }
  layoutContentBarView();
}

void KvOpenDatabaseMainView::layoutOrganizerView() {
  // Without a content section the organizer view is not in the container, and layoutSubviews gives
  // it the whole main area instead.
  if (!hasContentSection_ || !organizerView_ || !organizerContainer_) return;
  placeIn(organizerView_, organizerContainer_->bounds());
}

void KvOpenDatabaseMainView::layoutContentView() {
  if (!contentView_ || !contentContainer_) return;
  placeIn(contentView_, contentContainer_->bounds());
}

void KvOpenDatabaseMainView::layoutContentBarView() {
  if (!contentBarView_ || !contentBarContainer_) return;
  placeIn(contentBarView_, contentBarContainer_->bounds());
}

// The mode decides the parent: the organizer container inside the split view, or this view itself.
// In the second case a full layout runs, because the frame comes from the main area and not from a
// container.
void KvOpenDatabaseMainView::setCurrentOrganizerView(QWidget* view) {
  if (organizerView_ == view) return;
  takeOut(organizerView_);
  organizerView_ = view;
  if (!view) return;
  if (hasContentSection_) {
    addInto(organizerContainer_, view);
    layoutOrganizerView();
  } else {
    addInto(this, view);
    layoutSubviews();
  }
}

// Works while the split view is out too: the view waits in its container and appears when
// setHasContentSection(true) brings the split view back.
void KvOpenDatabaseMainView::setCurrentContentView(QWidget* view) {
  if (contentView_ == view) return;
  takeOut(contentView_);
  contentView_ = view;
  if (!view) return;
  addInto(contentContainer_, view);
  layoutContentView();
}

void KvOpenDatabaseMainView::setCurrentContentBarView(QWidget* view) {
  if (contentBarView_ == view) return;
  takeOut(contentBarView_);
  contentBarView_ = view;
  if (!view) return;
  addInto(contentBarContainer_, view);
  layoutContentBarView();
}

// Moves the organizer view between its two parents as the split view comes or goes. Leaving the
// mode detaches the split view with its containers and any content view still inside, so switching
// back needs no rebuilding.
void KvOpenDatabaseMainView::setHasContentSection(bool on) {
  if (hasContentSection_ == on) return;
  hasContentSection_ = on;
  if (on) {
    if (organizerView_) addInto(organizerContainer_, organizerView_);
    addInto(this, splitView_.get());
  } else {
    takeOut(splitView_.get());
    if (organizerView_) addInto(this, organizerView_);
  }
  layoutSubviews();
}

void KvOpenDatabaseMainView::setDividerColor(const std::optional<KvColor>& color) {
  // No colour means keeping the current divider colour, not clearing it.
  if (splitView_ && color) splitView_->setDividerKvColor(color);
}

void KvOpenDatabaseMainView::setWindowIsMain(bool main) {
  const KvColor color = main ? KvColor::kavaroWinTitleBarBorderColor()
                             : KvColor::kavaroWinTitleBarBorderInactiveColor();
  if (titleBar_) {
    titleBar_->setLineColor(color);
    titleBar_->update();
  }
  if (bottomBar_) {
    bottomBar_->setLineColor(color);
    bottomBar_->update();
  }
}

// Qt tells the widgets of a window when it gains or loses activation, so the line colours follow
// without a call from the window. The event still goes on to the base class.
bool KvOpenDatabaseMainView::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) setWindowIsMain(true);
  if (event->type() == QEvent::WindowDeactivate) setWindowIsMain(false);
  return KvView::event(event);
}
