/*
 * Builds the overview page, arranges its parts by the space available and refreshes them from the
 * database. loadOrganizerGuiElements gets the list and the two charts from the installed services;
 * a part that is not supplied stays null and is skipped everywhere. Database callbacks and loading
 * both end in needsUpdate, and the deferred perfomUpdateNow then reads the entries and recomputes
 * the charts. Layout is separate from that: it runs on loading and whenever the page's frame
 * changes. Unloading detaches and destroys the parts before the page, after which the section can
 * be loaded again.
 */
#include "KvOverviewSectionGuiCtrl.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "FontTable.h"
#include "KvCAccountsManager.h"
#include "KvCNeedsUpdateManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvOverviewChartInterface.h"
#include "KvOverviewTransactionListInterface.h"
#include "KvProgressSpinner.h"
#include "KvSectionServices.h"
#include "KvView.h"
#include "Localization.h"

namespace {

QFont overviewTitleFont() {
  return kvp::FontTable::fontWithNameOrSystem(QStringLiteral("HelveticaNeue-Light"), 24);
}

KvColor overviewLineColor() { return KvColor::colorWithRedGreenBlueAlpha(0.75, 0.75, 0.75, 1); }

// Yields null when there is no database, no accounts manager or one of another type; the section
// then simply registers with no transactions manager.
KvCTransactionsManager* transactionsManagerOf(KvCOpenDatabaseManager* manager) {
  if (!manager) return nullptr;
  auto* accounts = dynamic_cast<KvCAccountsManager*>(manager->accountsManager());
  return accounts ? dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager())
                  : nullptr;
}

// A null view is ignored, so callers need not check for absent parts. Platform views keep
// fractional frames, while plain widgets get the smallest whole-number rectangle around them: x =
// 0.4 with width 10 becomes 0 to 11.
void placeOverviewPart(QWidget* view, const QRectF& frame) {
  if (!view) return;
  if (auto* platformView = kvp::ViewInterface::viewOf(view))
    platformView->setFrame(frame);
  else
    view->setGeometry(frame.toAlignedRect());
}

// The smallest chart of the overview whose titles, axes and legend do not run into each other.
constexpr double kReadableChartWidth = 300;
constexpr double kReadableChartHeight = 180;

void showOverviewParts(std::initializer_list<QWidget*> views, bool shown) {
  for (QWidget* view : views)
    if (view) view->setVisible(shown);
}

// The spinner is a child of the view it covers and is destroyed with it, if a refresh has not
// removed it before. Callers therefore hold it in a QPointer.
KvProgressSpinner* addSpinnerOver(QWidget* view) {
  auto* spinner = new KvProgressSpinner(view);
  spinner->setGeometry(QRect(QPoint(0, 0), view->size()));
  spinner->show();
  spinner->startAnimation();
  return spinner;
}

}  // namespace

KvOverviewSectionGuiCtrl::KvOverviewSectionGuiCtrl(KvOpenDatabaseGuiCtrl* openDBGuiCtrl)
    : openDBGuiCtrl_(openDBGuiCtrl) {}

KvOverviewSectionGuiCtrl::~KvOverviewSectionGuiCtrl() {
  // A queued refresh is cancelled first so that it cannot reach a destroyed section. Leaving the
  // transactions manager at the end matters as much, since it would go on calling this object.
  KvCNeedsUpdateManager::cancelUpdateFor(this);
  unloadContentGuiElements();
  unloadOrganizerGuiElements();
  setTransactionsManager(nullptr);
}

KvView* KvOverviewSectionGuiCtrl::organizerContainerView() const { return page_; }
KvView* KvOverviewSectionGuiCtrl::transactionsBorderView() const { return transactionsBorder_; }
KvView* KvOverviewSectionGuiCtrl::catBorderView() const { return catBorder_; }

void KvOverviewSectionGuiCtrl::setTransactionsManager(KvCTransactionsManager* manager) {
  // Setting the same manager again must not register the section twice.
  if (transactionsManager_ == manager) return;
  if (transactionsManager_) transactionsManager_->removeTransactionsGuiController(this);
  transactionsManager_ = manager;
  if (manager) manager->addTransactionsGuiController(this);
}

void KvOverviewSectionGuiCtrl::setOpenDatabaseManager(KvCOpenDatabaseManager* manager) {
  manager_ = manager;
  // Before loading there are no parts to tell; manager_ is kept and handed to them when they are
  // made.
  if (list_) list_->setOpenDatabaseManager(manager);
  if (topCategories_) topCategories_->setOpenDatabaseManager(manager);
  setTransactionsManager(transactionsManagerOf(manager));
}

void KvOverviewSectionGuiCtrl::loadOrganizerGuiElements() {
  if (organizerGuiIsLoaded_) return;
  // Kept while the parts are made, whatever is installed meanwhile.
  const std::shared_ptr<KvSectionServices> installed = KvSectionServices::installed();
  // Services must be installed before the section is loaded.
  KvSectionServices& services = *installed;
  const QFont font = overviewTitleFont();
  auto* page = new KvView(QRectF(0, 0, 300, 300));
  page->setBackgroundColor(KvColor::whiteColor());
  // As delegate, the section hears of the page's frame changes and lays the parts out again.
  page->setViewDelegate(this);
  page_ = page;

  list_ = services.newOverviewTransactionList();
  if (list_) {
    // A provisional frame; layoutOrganizer below sets the real one.
    placeOverviewPart(list_->view(), QRectF(0, 0, 320, 88));
    list_->setInsetTop(10);
    list_->setFont(font);
    list_->setOpenDatabaseManager(manager_);
    page->addSubview(list_->view());
    listSpinner_ = addSpinnerOver(list_->view());
  }

  auto* vertical = new KvView(QRectF(0, 0, 1, 88));
  vertical->setBackgroundColor(overviewLineColor());
  transactionsBorder_ = vertical;
  page->addSubview(vertical);

  balances_ = services.newOverviewAccountBalances();
  if (balances_) {
    if (manager_) balances_->setOpenDatabaseManager(manager_);
    balances_->setTitleFont(font);
    page->addSubview(balances_->view());
  }

  topCategories_ = services.newOverviewTopCategoriesChart();
  if (topCategories_) {
    topCategories_->setTitleFont(font);
    if (manager_) topCategories_->setOpenDatabaseManager(manager_);
    page->addSubview(topCategories_->view());
    categoriesSpinner_ = addSpinnerOver(topCategories_->view());
  }

  auto* horizontal = new KvView(QRectF(0, 0, 200, 1));
  horizontal->setBackgroundColor(overviewLineColor());
  catBorder_ = horizontal;
  page->addSubview(horizontal);

  // The loaded flag is still false here, and perfomUpdateNow does nothing without it. That works
  // because the update is only queued and runs after this method has set the flag.
  needsUpdate();
  layoutOrganizer();
  organizerGuiIsLoaded_ = true;
}

void KvOverviewSectionGuiCtrl::unloadOrganizerGuiElements() {
  if (!organizerGuiIsLoaded_) return;
  // Cleared first, so a refresh that arrives during the teardown returns at once.
  organizerGuiIsLoaded_ = false;
  if (balances_) balances_->setOpenDatabaseManager(nullptr);
  if (list_) list_->setOpenDatabaseManager(nullptr);
  if (topCategories_) topCategories_->setOpenDatabaseManager(nullptr);
  // The parts go before the page that holds their views.
  balances_.reset();
  list_.reset();
  topCategories_.reset();
  // Takes the lines and remaining spinners along as its children. Their QPointers turn null, which
  // the layout and the accessors rely on.
  delete page_.data();
}

QWidget* KvOverviewSectionGuiCtrl::currentOrganizerView() { return page_; }

std::optional<KvColor> KvOverviewSectionGuiCtrl::sectionBorderColor() {
  return KvColor::kavaroOrganizerBorderColor();
}

void KvOverviewSectionGuiCtrl::fireFirstResponderActionsBeforeUnload() {
  if (page_) KvView::finishFirstResponderOfView(page_);
}

void KvOverviewSectionGuiCtrl::viewFrameDidChangeFrame(KvView& view, const QRectF&) {
  // Laying out moves only the page's children, never the page itself, so this does not call itself
  // again.
  if (&view == page_) layoutOrganizer();
}

void KvOverviewSectionGuiCtrl::layoutOrganizer() {
  if (!page_) return;
  const QRectF b = page_->bounds();
  const double x = b.x(), y = b.y(), w = b.width(), h = b.height();
  QWidget* list = list_ ? list_->view() : nullptr;
  QWidget* balances = balances_ ? balances_->view() : nullptr;
  QWidget* categories = topCategories_ ? topCategories_->view() : nullptr;
  if (w < 550) {
    // Stacked: too narrow for the list beside the charts. The category chart and the lines
    // have no place here; left where a wider page put them they lay over the list.
    showOverviewParts({categories, catBorder_, transactionsBorder_}, false);
    if (balances) {
      // The balances keep a fixed 200 points and the list gets the rest: on a page 600 high it
      // starts at 200 and is 400 high.
      placeOverviewPart(balances, QRectF(x, y, w, 200));
      placeOverviewPart(list, QRectF(x, y + 200, w, h - 200));
    } else {
      placeOverviewPart(list, b);
    }
  } else {
    // The list keeps 399 points where the charts keep a readable width beside it; on a page
    // narrower than a normal window leaves (a window shrunk to a small screen) it gives way.
    const double listWidth = std::clamp(w - 1 - kReadableChartWidth, 240.0, 399.0);
    // What the list and the one-point line leave to the charts. A width of 550 gives the list 249
    // and the charts 300; from 700 on the list stays at 399 and the charts take all further width,
    // 600 of them at 1000.
    const double left = w - listWidth - 1;
    placeOverviewPart(list, QRectF(x + w - listWidth, y, listWidth, h));
    placeOverviewPart(transactionsBorder_, QRectF(x + left, y, 1, h));
    // Rounded down so that the dividing line sits on a whole point. A height of 360 gives 180 and
    // shows both charts; 359 gives 179 and shows the balances alone.
    const double half = std::floor(h * 0.5);
    // Two charts only where each keeps a readable height; on a lower page the balances take the
    // column alone (axis labels and titles were drawn over each other).
    const bool bothCharts = categories && half >= kReadableChartHeight;
    // Visibility is set in both directions, because an earlier narrow or low layout may have
    // hidden these parts.
    showOverviewParts({categories, catBorder_}, bothCharts);
    showOverviewParts({transactionsBorder_}, true);
    if (bothCharts) {
      placeOverviewPart(catBorder_, QRectF(x, y + half, left, 1));
      // The line's point comes off the lower chart: at a height of 500 the balances get 250, the
      // line lies at 250 and the categories get 249 from 251 on.
      placeOverviewPart(categories, QRectF(x, y + half + 1, left, h - half - 1));
      placeOverviewPart(balances, QRectF(x, y, left, half));
    } else {
      placeOverviewPart(balances, QRectF(x, y, left, h));
    }
  }
  // Follows the placing above, as it copies the view's new size. After the spinner's removal the
  // QPointer is null and nothing happens.
  if (list && listSpinner_) listSpinner_->setGeometry(QRect(QPoint(0, 0), list->size()));
  if (categories && categoriesSpinner_)
    categoriesSpinner_->setGeometry(QRect(QPoint(0, 0), categories->size()));
}

void KvOverviewSectionGuiCtrl::needsUpdate() { KvCNeedsUpdateManager::needsUpdateFor(this); }

void KvOverviewSectionGuiCtrl::perfomUpdateNow() {
  if (!organizerGuiIsLoaded_) return;
  ++refreshCount_;
  if (list_) {
    QList<KvCDEntry*> shown;
    // This title also stands over an empty list, when there is no manager or neither set has
    // entries.
    QString title = kvp::tr("_OVERVIEW_NEWEST_TRANSACTIONS");
    if (transactionsManager_) {
      const auto newest = transactionsManager_->newestTransactions();
      // The 7 here and the 7 put into the title below must change together.
      const auto lastDays = transactionsManager_->currentTransactionsOfLastXDays(7);
      if (newest && !newest->isEmpty()) {
        // The imported entries not yet seen, and the entries of the last days beside them: an
        // older import must not hide what was booked since.
        QSet<KvCDEntry*> both = *newest;
        // A set keeps an entry found in both only once: 3 unseen and 5 recent entries with 2 in
        // common give 6. Its values come in no fixed order.
        if (lastDays) both.unite(*lastDays);
        shown = both.values();
      } else if (lastDays && !lastDays->isEmpty()) {
        shown = lastDays->values();
        title = kvp::tr("_OVERVIEW_TRANSACTIONS_OF_LAST_X_DAYS").arg(7);
      }
    }
    list_->setTransactions(shown);
    list_->setTitle(title);
  }
  if (balances_) {
    delete listSpinner_.data();
    balances_->updateContent();
  }
  if (topCategories_) {
    // Removed before the chart is filled. On later refreshes the pointer is null and the delete
    // has no effect.
    delete categoriesSpinner_.data();
    topCategories_->updateContent();
  }
}

// The arguments of these callbacks are ignored: the refresh reads everything anew, so no entry
// pointer is kept beyond the call.
void KvOverviewSectionGuiCtrl::entryAdded(KvCDEntry*) { needsUpdate(); }
void KvOverviewSectionGuiCtrl::entriesAdded(const QList<KvCDEntry*>&) { needsUpdate(); }
void KvOverviewSectionGuiCtrl::entriesDeleted(const QList<KvCDAccount*>&) { needsUpdate(); }
void KvOverviewSectionGuiCtrl::updateEntriesKeyPath(const QList<KvCDBasisEntry*>&, const QString&) {
  needsUpdate();
}
void KvOverviewSectionGuiCtrl::updateTransactionList() { needsUpdate(); }
void KvOverviewSectionGuiCtrl::updateAllDayBalancesInSet(const QSet<KvCDDayBalance*>&) {
  needsUpdate();
}
void KvOverviewSectionGuiCtrl::updateSortOfEntriesForDayBalancesInSet(
    const QSet<KvCDDayBalance*>&) {
  needsUpdate();
}

void KvOverviewSectionGuiCtrl::transactionsManagerWillDeallocate(KvCTransactionsManager* manager) {
  // Only the pointer is dropped; the section does not unregister from a manager that is going
  // away. The comparison ignores a notice from a manager it has already left.
  if (manager == transactionsManager_) transactionsManager_ = nullptr;
}
