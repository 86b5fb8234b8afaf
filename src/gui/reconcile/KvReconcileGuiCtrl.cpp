/*
 * Ties one account's periods and entries to the pane that shows them and passes the user's edits
 * on to two managers. The managers' callbacks report what changed, upon which figures are computed
 * anew and handed to the views. The account's days are cached in dayBalancesForAccount_ until
 * needsEntriesUpdate_ is set. reconcilesForAccount_ and informationForReconciles_ run in parallel:
 * a period and its figures share an index. The update callbacks rely on dropGoneObjects to take
 * deleted objects out of these lists of bare pointers.
 */
#include "KvReconcileGuiCtrl.h"

#include "FontTable.h"

#include <algorithm>
#include <QtWidgets/QStyle>
#include <QtWidgets/QScrollBar>

#include "BreloraStats.h"
#include "KvButton.h"
#include "KvCCurrencyManager.h"
#include "KvCDAccount.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCDReconcile.h"
#include "KvCReconcileManager.h"
#include "KvCTransactionsManager.h"
#include "KvColorableBar.h"
#include "KvEntryPaneGuiCtrl.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvReconcileBalanceInfoView.h"
#include "KvReconcileBalanceSettingsView.h"
#include "KvReconcileContentHeaderBarView.h"
#include "KvReconcileFilterBarView.h"
#include "KvReconcileObjectsListView.h"
#include "KvReconcileTransactionsListView.h"
#include "KvScrollView.h"
#include "KvTimeGuiCtrl.h"
#include "KvTransactionListDrawing.h"
#include "ManagedObjectContext.h"

namespace {

// Counts an object as gone when it is null, deleted or no longer in a context. The test reads the
// object itself, so the pointer must still lead to an existing one.
bool isLive(const kvp::ManagedObject* object) {
  return object && !object->isDeleted() && object->managedObjectContext();
}

// A missing balance reads as zero, as the editors show it.
kvp::Decimal orZero(const kvp::Decimal& value) {
  return value.isNaN() ? kvp::Decimal::zero() : value;
}

// The figures of a period from the sums of its entries: the target from its balances, the
// discrepancy (none when closer to zero than half a cent) and the state.
KvReconcileFigures figuresFromSums(const KvCDReconcile& reconcile, const kvp::Decimal& sum,
                                   const kvp::Decimal& resolved) {
  KvReconcileFigures figures;
  figures.sum = sum;
  figures.resolved = resolved;
  // Opening 100.00 and closing 150.00 give a target of 50.00. With 49.996 resolved, 0.004 is left,
  // which becomes zero and gives state 2; with 49.995 resolved, 0.005 is left, which is not below
  // the limit and stays, giving state 0. The discrepancy uses the resolved sum, not the sum of all
  // entries.
  figures.targetSum = orZero(reconcile.end_balance()) - orZero(reconcile.start_balance());
  figures.discrepancy = figures.targetSum - figures.resolved;
  static const kvp::Decimal kHalfCent(5, -3, false);
  static const kvp::Decimal kMinusHalfCent(5, -3, true);
  if (figures.discrepancy < kHalfCent && figures.discrepancy > kMinusHalfCent)
    figures.discrepancy = kvp::Decimal::zero();
  figures.state = figures.discrepancy.isZero() ? 2 : 0;
  return figures;
}

// The sums of one day's entries.
struct DaySums {
  QDateTime date;
  kvp::Decimal sum;
  kvp::Decimal resolved;
};

// Each day's sums from `first` up to the last day on or before `end`.
QList<DaySums> daySumsUpTo(QList<KvCDDayBalance*>::const_iterator first,
                           QList<KvCDDayBalance*>::const_iterator last, const QDateTime& end) {
  // Needs the days in ascending date order, as it stops at the first day after `end`. A day
  // without entries still gets its zero sums, and the result keeps the order, so it can be
  // searched by date.
  QList<DaySums> days;
  for (auto it = first; it != last && (*it)->date() <= end; ++it) {
    DaySums day{(*it)->date(), kvp::Decimal::zero(), kvp::Decimal::zero()};
    for (const KvCDEntry* entry : (*it)->entries()) {
      const kvp::Decimal amount = orZero(entry->amount());
      day.sum = day.sum + amount;
      if (entry->reconcile_state() == 2) day.resolved = day.resolved + amount;
    }
    days.append(day);
  }
  return days;
}

QFont lightFont(double size) {
  return kvp::FontTable::fontWithNameOrSystem(QStringLiteral("Helvetica-Light"), size);
}

// Newest start first: the manager's set has no order.
void sortNewestFirst(QList<KvCDReconcile*>& reconciles) {
  std::stable_sort(reconciles.begin(), reconciles.end(),
                   [](const KvCDReconcile* a, const KvCDReconcile* b) {
                     // Strictly greater, as a sort's order must be; periods with the same start
                     // keep the order they came in.
                     return a->start_date() > b->start_date();
                   });
}

}  // namespace

KvReconcileGuiCtrl::KvReconcileGuiCtrl(KvCReconcileManager* manager) : reconcileManager_(manager) {
  if (reconcileManager_) {
    // The managers are given `this`, so removeFromReconcileManager has to take it off again before
    // the object goes. The transactions manager comes through the reconcile manager, and the cast
    // gives null if it is of another type.
    reconcileManager_->addReconcileGuiCtrl(this);
    transactionsManager_ =
        dynamic_cast<KvCTransactionsManager*>(reconcileManager_->transactionsManager());
    if (transactionsManager_) transactionsManager_->addTransactionsGuiController(this);
  }
  loadGuiElements();
  BreloraStats::sharedStats().incrementCounterForStatsKey(QStringLiteral("open_reconcile_gui"));
}

KvReconcileGuiCtrl::~KvReconcileGuiCtrl() {
  // The header bar is made without a parent, so it is deleted here and not with the pane. The
  // managers then let go of this controller before the pane is torn down, so their callbacks do
  // not reach views that are being deleted.
  if (headerBar_) delete headerBar_.data();
  removeFromReconcileManager();
  if (timeControl_ && timeControl_->isShowing()) timeControl_->hideTimePeriodCtrl();
  unloadGuiElements();
}

void KvReconcileGuiCtrl::removeFromReconcileManager() {
  if (reconcileManager_) reconcileManager_->removeReconcileGuiCtrl(this);
  reconcileManager_ = nullptr;
  if (transactionsManager_) transactionsManager_->removeTransactionsGuiController(this);
  transactionsManager_ = nullptr;
}

void KvReconcileGuiCtrl::unloadGuiElements() {
  if (!contentView_) return;
  // The delegates go first: deleting the pane must not lead to a layout through
  // viewFrameDidChangeFrame.
  contentView_->setViewDelegate(nullptr);
  if (inspectorContentView_) inspectorContentView_->setViewDelegate(nullptr);
  delete contentView_.data();
}

KvReconcileObjectsListView* KvReconcileGuiCtrl::reconcileObjectsView() const {
  return reconcileObjectsView_;
}
KvReconcileTransactionsListView* KvReconcileGuiCtrl::transactionListView() const {
  return transactionListView_;
}
KvReconcileBalanceSettingsView* KvReconcileGuiCtrl::balanceSettingsView() const {
  return balanceSettingsView_;
}
KvReconcileBalanceInfoView* KvReconcileGuiCtrl::balanceInfoView() const { return balanceInfoView_; }
KvPopUpButton* KvReconcileGuiCtrl::reconcileStatePopUpButton() const {
  return reconcileStatePopUpButton_;
}
KvTimeGuiCtrl* KvReconcileGuiCtrl::timeControl() const { return timeControl_; }
KvView* KvReconcileGuiCtrl::inspectorContentView() const { return inspectorContentView_; }
KvReconcileContentHeaderBarView* KvReconcileGuiCtrl::reconcileHeaderBar() const {
  return headerBar_;
}

// ---- Views -----------------------------------------------------------------------------------

void KvReconcileGuiCtrl::loadGuiElements() {
  if (contentView_) return;
  const QRectF small(0, 0, 10, 10);
  // The pane follows the theme: its "white" is the list background of the theme.
  const KvColor white = KvColor::kavaroTransactionListBackgroundColor();
  const KvColor lightGrey = KvColor::lightGrayColor();
  contentView_ = new KvView(small);
  contentView_->setBackgroundColor(white);
  contentView_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);

  stackScrollView_ = new KvScrollView(small, contentView_);
  stackScrollView_->setStretchDocumentViewWidth(false);  // laid out by layoutContentView
  // Never wider than the pane: a sideways bar would take height and keep the other one shown.
  stackScrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  stackScrollView_->hide();
  stackDocumentView_ = new KvView(small);
  stackDocumentView_->setBackgroundColor(white);
  stackScrollView_->addSubviewScrollable(stackDocumentView_);
  stackDocumentView_->show();

  transactionListView_ = new KvReconcileTransactionsListView(small, contentView_);
  transactionListView_->setGuiCtrl(this);
  transactionListView_->show();

  lowerContainerView_ = new KvColorableBar(small, contentView_);
  lowerContainerView_->setBarBackgroundColor(white);
  lowerContainerView_->setLineColor(lightGrey);
  lowerContainerView_->setLineAtTop(true);
  lowerContainerView_->setLineAtBottom(false);
  lowerContainerView_->setLineAtLeftSide(false);
  lowerContainerView_->setLineAtRightSide(false);
  lowerContainerView_->show();
  balanceInfoView_ = new KvReconcileBalanceInfoView(small, lowerContainerView_);
  balanceInfoView_->show();

  rightContainerView_ = new KvColorableBar(small, contentView_);
  rightContainerView_->setBarBackgroundColor(white);
  rightContainerView_->setLineColor(lightGrey);
  rightContainerView_->setLineAtTop(false);
  rightContainerView_->setLineAtBottom(false);
  rightContainerView_->setLineAtLeftSide(true);
  rightContainerView_->setLineAtRightSide(false);
  rightContainerView_->show();
  inspectorScrollView_ = new KvScrollView(small, rightContainerView_);
  inspectorScrollView_->setStretchDocumentViewWidth(false);  // laid out by layoutContentView
  inspectorScrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  inspectorScrollView_->show();
  inspectorContentView_ = new KvView(small);
  inspectorContentView_->setBackgroundColor(white);
  inspectorScrollView_->addSubviewScrollable(inspectorContentView_);
  inspectorContentView_->show();

  const auto sectionLabel = [&](const char* key) {
    auto* label = new KvLabel(small, inspectorContentView_);
    label->setText(KvTransactionListDrawing::core(key));
    label->setFont(lightFont(18));
    label->setTextColor(KvColor::kavaroEntryInspectorLabelColor());
    label->show();
    return label;
  };
  reconcileStateLabel_ = sectionLabel("_RECONCILE_STATE");
  reconcileStatePopUpButton_ = new KvPopUpButton(small, inspectorContentView_);
  reconcileStatePopUpButton_->setControlType(1);
  reconcileStatePopUpButton_->setShowImage(true);
  reconcileStatePopUpButton_->setEnabled(false);
  reconcileStatePopUpButton_->show();
  reconcileBalanceSettingsLabel_ = sectionLabel("_RECONCILE_BALANCE_SETTINGS_TITLE");
  balanceSettingsView_ = new KvReconcileBalanceSettingsView(small, inspectorContentView_);
  balanceSettingsView_->setGuiCtrl(this);
  balanceSettingsView_->show();
  timeControl_ = new KvTimeGuiCtrl(small, inspectorContentView_);
  timeControl_->setSupportAutoUpdateTimePeriod(false);
  timeControl_->setTime_delegate(this);
  timeControl_->showTimePeriodCtrl();
  reconcileObjectsView_ = new KvReconcileObjectsListView(small, inspectorContentView_);
  reconcileObjectsView_->setGuiCtrl(this);
  reconcileObjectsView_->show();

  // Set last: layoutContentView uses the views inside the pane without testing them for null, so a
  // frame change during the building must not reach it.
  contentView_->setViewDelegate(this);
  inspectorContentView_->setViewDelegate(this);
  updateReconcileStatesPopUpButton();
}

KvView* KvReconcileGuiCtrl::headerBar() {
  if (!headerBar_) {
    headerBar_ = new KvReconcileContentHeaderBarView(QRectF(0, 0, 10, 10));
    headerBar_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  }
  // Runs on each call, not just the first, so asking for the bar also starts its glow.
  // closeButton() therefore comes here only while there is no bar yet.
  headerBar_->highlightButtonAnimated();
  return headerBar_;
}

KvButton* KvReconcileGuiCtrl::closeButton() {
  if (!headerBar_) headerBar();
  return headerBar_->closeButton();
}

KvView* KvReconcileGuiCtrl::contentHeaderBar() const {
  return transactionListView_ ? static_cast<KvView*>(transactionListView_->headerBar()) : nullptr;
}

void KvReconcileGuiCtrl::viewFrameDidChangeFrame(KvView& view, const QRectF& /*frame*/) {
  if (&view == contentView_.data())
    layoutContentView();
  else if (&view == inspectorContentView_.data())
    layoutInspectorContentView();
}

void KvReconcileGuiCtrl::layoutContentView() {
  if (!contentView_) return;
  const double w = contentView_->bounds().width();
  const double h = contentView_->bounds().height();
  // A standing scroll bar's width, none for one shown over the content.
  QStyle* style = contentView_->style();
  const double bar = style->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, contentView_) != 0
                         ? 0
                         : style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, nullptr);
  // A pane too small for the entries beside the column stacks them: the entries and their
  // figures fill the pane, the column follows below, and the whole scrolls.
  const double left = w - kRightColumnWidth;
  // Stacked when the width left of the column is too small for the list, or when the figures strip
  // at that width leaves the list too little height. The strip's height is asked for at `left`
  // because it depends on the width: 113 with titles and amounts side by side, 185 with the
  // amounts below.
  const bool stacked =
      left < kMinimumListWidth ||
      h - balanceInfoView_->neededHeightForWidth(left).value_or(113) < kMinimumListHeight;
  QWidget* holder = stacked ? static_cast<QWidget*>(stackDocumentView_) : contentView_.data();
  for (QWidget* part : std::initializer_list<QWidget*>{transactionListView_, lowerContainerView_,
                                                       rightContainerView_})
    if (part->parentWidget() != holder) {
      // Qt hides a widget that moves to another parent, so it has to be shown again. Parts already
      // in the right holder are left alone, which spares a reparenting on a plain resize.
      part->setParent(holder);
      part->show();
    }
  stackScrollView_->setVisible(stacked);
  rightContainerView_->setLineAtTop(stacked);
  rightContainerView_->setLineAtLeftSide(!stacked);
  if (stacked) {
    // The scroll bar's width is taken off in advance, so the bar's coming and going does not alter
    // the layout.
    const double width = std::max(0.0, w - bar);
    const double r = balanceInfoView_->neededHeightForWidth(width).value_or(113);
    // List and strip fill the pane's height where they can: h = 600 and r = 113 give the list 487,
    // unless kMinimumListHeight is larger, in which case the document grows.
    const double list = std::max(kMinimumListHeight, h - r);
    const double parts = inspectorNeededHeightForWidth(width);
    stackScrollView_->setFrame(QRectF(0, 0, w, h));
    const QSizeF document(width, list + r + parts);
    stackScrollView_->setScrollableContentSize(document);
    stackDocumentView_->setFrame(QRectF(QPointF(0, 0), document));
    transactionListView_->setFrame(QRectF(0, 0, width, list));
    lowerContainerView_->setFrame(QRectF(0, list, width, r));
    balanceInfoView_->setFrame(QRectF(0, 0, width, r));
    rightContainerView_->setFrame(QRectF(0, list + r, width, parts));
    // The top point stays free for the container's line, hence parts − 1 in the heights here.
    inspectorScrollView_->setFrame(QRectF(0, 1, width, parts - 1));
    inspectorScrollView_->setScrollableContentSize(QSizeF(width, parts - 1));
    inspectorContentView_->setFrame(QRectF(0, 0, width, parts - 1));
    layoutInspectorContentView();
    return;
  }
  const double column = kRightColumnWidth;
  const double r = balanceInfoView_->neededHeightForWidth(left).value_or(113);
  transactionListView_->setFrame(QRectF(0, 0, left, std::max(0.0, h - r)));
  lowerContainerView_->setFrame(QRectF(0, h - r, left, r));
  balanceInfoView_->setFrame(QRectF(0, 0, left, r));
  rightContainerView_->setFrame(QRectF(left, 0, column, h));
  // Starts at 1 so that the line at the container's left side is not covered.
  inspectorScrollView_->setFrame(QRectF(1, 0, column - 1, h));
  // The parts take the column's width, less a standing scroll bar's where they are higher than
  // the column, which then scrolls them.
  double width = column - 1;
  // Tested at the width that would remain beside a bar, where the parts can need more height: the
  // balance editors take 22 above 320 points and 48 otherwise. With 330 to give and a bar of 15,
  // the parts need 26 more at 315 than at 330. Where this test finds room, the full width has room
  // too.
  if (inspectorNeededHeightForWidth(width - bar) > h) width -= bar;
  // At least the column's height, so that the periods list, which takes what is left, reaches the
  // bottom.
  const QSizeF document(width, std::max(h, inspectorNeededHeightForWidth(width)));
  inspectorScrollView_->setScrollableContentSize(document);
  inspectorContentView_->setFrame(QRectF(QPointF(0, 0), document));
  layoutInspectorContentView();
}

void KvReconcileGuiCtrl::showFigures(const std::optional<KvReconcileFigures>& figures) {
  balanceInfoView_->updateWithFigures(figures);
  // Longer amounts may no longer fit beside their titles: the strip grows below the list.
  const QRectF strip = lowerContainerView_->frame();
  // layoutContentView takes the strip's height from the same function, so after a layout an exact
  // comparison is enough: it differs when the arrangement has changed, from 113 to 185 or back.
  if (balanceInfoView_->neededHeightForWidth(strip.width()).value_or(113) != strip.height())
    layoutContentView();
}

double KvReconcileGuiCtrl::inspectorNeededHeightForWidth(double w) const {
  const double b = balanceSettingsView_->neededHeightForWidth(w).value_or(48);
  // Must match layoutInspectorContentView, where the periods list begins at b + 139 + t: with b =
  // 48 the parts above it take 187 plus the time control's height, and the minimum list height
  // comes on top.
  return b + 139 + KvTimeGuiCtrl::neededSize().height() + kMinimumPeriodsListHeight;
}

void KvReconcileGuiCtrl::layoutInspectorContentView() {
  if (!inspectorContentView_) return;
  const double w = inspectorContentView_->bounds().width();
  const double h = inspectorContentView_->bounds().height();
  const double b = balanceSettingsView_->neededHeightForWidth(w).value_or(48);
  const double t = KvTimeGuiCtrl::neededSize().height();
  reconcileStateLabel_->setFrame(QRectF(10, 10, w - 20, 21));
  reconcileStatePopUpButton_->setFrame(QRectF(10, 31, w - 20, 32));
  reconcileBalanceSettingsLabel_->setFrame(QRectF(10, 83, w - 20, 21));
  balanceSettingsView_->setFrame(QRectF(0, 104, w, b));
  // The balance editors end at 104 + b; 25 points lie between them and the time control, and 10
  // between the control and the periods list at `top`. A change to these numbers has to be made in
  // inspectorNeededHeightForWidth as well.
  timeControl_->setFrame(QRectF(10, b + 129, w - 20, t));
  const double top = b + 139 + t;
  reconcileObjectsView_->setFrame(QRectF(0, top, w, std::max(0.0, h - top)));
}

// ---- Gone objects ------------------------------------------------------------------------------

bool KvReconcileGuiCtrl::dropGoneObjects() {
  bool dropped = false;
  if (currentAccount_ && !isLive(currentAccount_)) {
    currentAccount_ = nullptr;
    // The cached days belonged to the account that is gone; the flag makes the next account load
    // its own.
    dayBalancesForAccount_.clear();
    needsEntriesUpdate_ = true;
    dropped = true;
  }
  // Backwards, so that a removal does not shift the indexes still to be visited. Both lists lose
  // the same index, or later periods would be shown with a neighbour's figures.
  for (qsizetype i = reconcilesForAccount_.size() - 1; i >= 0; --i) {
    if (isLive(reconcilesForAccount_.at(i))) continue;
    reconcilesForAccount_.removeAt(i);
    informationForReconciles_.removeAt(i);
    dropped = true;
  }
  if (currentSelectedReconcile_ && !isLive(currentSelectedReconcile_)) {
    currentSelectedReconcile_ = nullptr;
    dropped = true;
  }
  const qsizetype before = currentSelectedTransactions_.size();
  currentSelectedTransactions_.removeIf([](const KvCDBasisEntry* e) { return !isLive(e); });
  if (currentSelectedTransactions_.size() != before) dropped = true;
  // Gone days are taken out without counting as dropped: the result speaks of the account, the
  // periods and the selection.
  dayBalancesForAccount_.removeIf([](const KvCDDayBalance* d) { return !isLive(d); });
  return dropped;
}

// ---- Figures -----------------------------------------------------------------------------------

std::optional<KvReconcileFigures> KvReconcileGuiCtrl::calculateInformationForReconcile(
    const QList<KvCDDayBalance*>& sortedDayBalances, const KvCDReconcile* reconcile) {
  if (!reconcile) return std::nullopt;
  const QDateTime start = reconcile->start_date();
  const QDateTime end = reconcile->end_date();
  kvp::Decimal sum;
  kvp::Decimal resolved;
  // The binary search needs the days in ascending order, as dayBalancesForCurrentAccount gives
  // them. Both ends belong to the period: a day dated exactly at its start or end is counted.
  auto first = std::lower_bound(
      sortedDayBalances.begin(), sortedDayBalances.end(), start,
      [](const KvCDDayBalance* day, const QDateTime& date) { return day->date() < date; });
  for (auto it = first; it != sortedDayBalances.end() && (*it)->date() <= end; ++it) {
    for (const KvCDEntry* entry : (*it)->entries()) {
      const kvp::Decimal amount = orZero(entry->amount());
      sum = sum + amount;
      if (entry->reconcile_state() == 2) resolved = resolved + amount;
    }
  }
  return figuresFromSums(*reconcile, sum, resolved);
}

const QList<KvCDDayBalance*>& KvReconcileGuiCtrl::dayBalancesForCurrentAccount() {
  if (!currentAccount_) {
    dayBalancesForAccount_.clear();
    return dayBalancesForAccount_;
  }
  // Loads and sorts once, then serves the cached list until the flag is set again. The returned
  // reference leads to the member, so a later load or dropGoneObjects changes what the caller
  // sees.
  if (needsEntriesUpdate_) {
    dayBalancesForAccount_ = currentAccount_->day_balances();
    std::stable_sort(
        dayBalancesForAccount_.begin(), dayBalancesForAccount_.end(),
        [](const KvCDDayBalance* a, const KvCDDayBalance* b) { return a->date() < b->date(); });
    needsEntriesUpdate_ = false;
  }
  return dayBalancesForAccount_;
}

std::optional<KvReconcileFigures> KvReconcileGuiCtrl::figuresForReconcile(
    const KvCDReconcile* reconcile) const {
  // A null or unlisted period gives −1 and so no figures. The check against the size covers the
  // moment in updateAllReconciles when the periods are set but their figures are not yet.
  const qsizetype index = reconcile ? reconcilesForAccount_.indexOf(reconcile) : -1;
  if (index < 0 || index >= informationForReconciles_.size()) return std::nullopt;
  return informationForReconciles_.at(index);
}

std::optional<qint64> KvReconcileGuiCtrl::reconcileStateForReconcileObject(
    const KvCDReconcile* reconcile) const {
  const std::optional<KvReconcileFigures> figures = figuresForReconcile(reconcile);
  if (!figures) return std::nullopt;
  return figures->state;
}

void KvReconcileGuiCtrl::updateAllReconciles(const QList<KvCDReconcile*>& reconciles) {
  if (!currentAccount_) return;
  // Assigned before anything is cleared, since entriesOfAccountChanged passes in this very list.
  // Each period then gets one entry of figures, with value_or filling in for none, so that the
  // indexes of the two lists agree.
  reconcilesForAccount_ = reconciles;
  informationForReconciles_.clear();
  const QList<KvCDDayBalance*>& days = dayBalancesForCurrentAccount();
  for (const KvCDReconcile* reconcile : reconcilesForAccount_)
    informationForReconciles_.append(
        calculateInformationForReconcile(days, reconcile).value_or(KvReconcileFigures()));
}

void KvReconcileGuiCtrl::updateBalanceInfoForReconcile(KvCDReconcile* reconcile) {
  if (recomputeReconcileAndOverlapping(reconcile).isEmpty()) return;
  if (reconcileObjectsView_) reconcileObjectsView_->updateReconcile(reconcile);
}

QList<KvCDReconcile*> KvReconcileGuiCtrl::recomputeReconcileAndOverlapping(
    KvCDReconcile* reconcile) {
  QList<KvCDReconcile*> recomputed;
  if (!currentAccount_ || !reconcile) return recomputed;
  const qsizetype index = reconcilesForAccount_.indexOf(reconcile);
  if (index < 0) return recomputed;
  // The period and the periods sharing days with it (they count the same entries).
  const QDateTime start = reconcile->start_date();
  const QDateTime end = reconcile->end_date();
  struct Span {
    qsizetype index;
    QDateTime start, end;
  };
  // The period itself is the first span, so it is recomputed even if no other overlaps it; `from`
  // and `to` then widen to cover the spans added.
  QList<Span> spans{{index, start, end}};
  QDateTime from = start;
  QDateTime to = end;
  for (qsizetype i = 0; i < reconcilesForAccount_.size(); ++i) {
    if (i == index) continue;
    const KvCDReconcile* other = reconcilesForAccount_.at(i);
    const QDateTime otherStart = other->start_date();
    const QDateTime otherEnd = other->end_date();
    // Ends count as inside. For a period from the 10th to the 20th, one from the 5th to the 12th
    // matches by the first test, 18th to 25th by the second and 12th to 15th by the third; 21st to
    // 30th matches none. The first test also catches a period that encloses this one, such as 5th
    // to 25th.
    const bool overlaps =
        (otherStart <= start && otherEnd >= start) || (otherStart <= end && otherEnd >= end) ||
        (otherStart >= start && otherStart <= end) || (otherEnd >= start && otherEnd <= end);
    if (!overlaps) continue;
    spans.append({i, otherStart, otherEnd});
    from = std::min(from, otherStart);
    to = std::max(to, otherEnd);
  }
  // Each day's entries are read once, however many of these periods hold the day.
  const QList<KvCDDayBalance*>& days = dayBalancesForCurrentAccount();
  const auto first = std::lower_bound(
      days.cbegin(), days.cend(), from,
      [](const KvCDDayBalance* day, const QDateTime& date) { return day->date() < date; });
  const QList<DaySums> sums = daySumsUpTo(first, days.cend(), to);
  // Adds up the days of one period from the shared sums. With days on the 5th, 12th and 18th, a
  // span from the 10th to the 20th adds the 12th and 18th, and one from the 5th to the 12th adds
  // the 5th and 12th.
  for (const Span& span : spans) {
    kvp::Decimal sum;
    kvp::Decimal resolved;
    auto it =
        std::lower_bound(sums.cbegin(), sums.cend(), span.start,
                         [](const DaySums& day, const QDateTime& date) { return day.date < date; });
    for (; it != sums.cend() && it->date <= span.end; ++it) {
      sum = sum + it->sum;
      resolved = resolved + it->resolved;
    }
    KvCDReconcile* period = reconcilesForAccount_.at(span.index);
    informationForReconciles_[span.index] = figuresFromSums(*period, sum, resolved);
    recomputed << period;
    // The strip shows one period's figures, so it is refreshed only when the selected period is
    // among those recomputed.
    if (period == currentSelectedReconcile_ && balanceInfoView_)
      showFigures(informationForReconciles_.at(span.index));
  }
  return recomputed;
}

// ---- Account and periods -----------------------------------------------------------------------

void KvReconcileGuiCtrl::setCurrentAccount(KvCDAccount* account) {
  // The list never hands in null; the same account again keeps what is shown.
  if (!account || account == currentAccount_) return;
  currentAccount_ = account;
  // Set before updateAllReconciles, which reads the days: without it the figures could be computed
  // from the former account's cached days.
  needsEntriesUpdate_ = true;
  QList<KvCDReconcile*> reconciles;
  if (reconcileManager_)
    reconciles = reconcileManager_->reconcilesForAccount(account).value_or(reconciles);
  sortNewestFirst(reconciles);
  updateAllReconciles(reconciles);
  if (std::shared_ptr<KvCCurrency> currency =
          KvCCurrencyManager::sharedManager().currencyForIsoCode(account->currency()))
    balanceInfoView_->setCurrentCurrency(currency);
  transactionListView_->setCurrentAccount(account);
  transactionListView_->updateGuiWithRemovingSelection(true);
  // Comes after the figures are computed, so that figuresForReconcile can answer for the periods
  // handed over.
  reconcileObjectsView_->updateReconcilesForNewAccount(reconcilesForAccount_, true);
}

void KvReconcileGuiCtrl::setCurrentReconcile(KvCDReconcile* reconcile) {
  // Set before the time control is updated, because timePeriodModus, currentStartDate and
  // currentEndDate answer from this field.
  currentSelectedReconcile_ = reconcile;
  transactionListView_->setCurrentReconcile(reconcile);
  balanceSettingsView_->setCurrentReconcile(reconcile);
  if (const std::optional<KvReconcileFigures> figures = figuresForReconcile(reconcile)) {
    showFigures(*figures);
    timeControl_->showTimePeriodCtrl();
    timeControl_->updateFromTimeDelegate();
  } else {
    // For null or an unlisted period the strip shows zero amounts and the time control is hidden,
    // as there are no dates to edit.
    showFigures(std::nullopt);
    timeControl_->hideTimePeriodCtrl();
  }
}

void KvReconcileGuiCtrl::addNewReconcileForCurrenAccount() {
  if (currentAccount_ && reconcileManager_)
    reconcileManager_->addNewReconcileToAccount(currentAccount_);
}

void KvReconcileGuiCtrl::addNewReconcileToCurrentAccountFollowingReconcile(
    KvCDReconcile* reconcile) {
  if (currentAccount_ && reconcile && reconcileManager_)
    reconcileManager_->addNewReconcileFollowingReconcileToAccount(reconcile, currentAccount_);
}

void KvReconcileGuiCtrl::removeReconcile(KvCDReconcile* reconcile) {
  if (reconcile && reconcileManager_) reconcileManager_->removeReconcile(reconcile);
}

void KvReconcileGuiCtrl::changedStartBalanceForReconcile(const std::optional<kvp::Decimal>& amount,
                                                         KvCDReconcile* reconcile) {
  if (!reconcile) return;
  const kvp::Decimal value = amount && !amount->isNaN() ? *amount : kvp::Decimal::zero();
  // An unchanged amount is not passed on. Since a missing balance reads as zero, leaving its
  // editor at 0.00 does not turn it into a stored one.
  if (value == orZero(reconcile->start_balance())) return;
  if (reconcileManager_) reconcileManager_->changeStartBalanceForReconcile(value, reconcile);
}

void KvReconcileGuiCtrl::changedEndBalanceForReconcile(const std::optional<kvp::Decimal>& amount,
                                                       KvCDReconcile* reconcile) {
  if (!reconcile) return;
  const kvp::Decimal value = amount && !amount->isNaN() ? *amount : kvp::Decimal::zero();
  // As for the opening balance: zero against a missing balance counts as unchanged.
  if (value == orZero(reconcile->end_balance())) return;
  if (reconcileManager_) reconcileManager_->changeEndBalanceForReconcile(value, reconcile);
}

// ---- Manager callbacks -------------------------------------------------------------------------

void KvReconcileGuiCtrl::updateReconcileForKeyPath(KvCDReconcile* reconcile,
                                                   const QString& keyPath) {
  const bool dropped = dropGoneObjects();
  // Gone periods must leave the periods list even when the reported one is not shown here, hence
  // the look at `dropped` before returning.
  if (!isLive(reconcile) || !reconcilesForAccount_.contains(reconcile)) {
    if (dropped && reconcileObjectsView_)
      reconcileObjectsView_->updateReconcilesForNewAccount(reconcilesForAccount_, false);
    return;
  }
  updateBalanceInfoForReconcile(reconcile);
  if (reconcile == currentSelectedReconcile_) {
    transactionListView_->updateGuiWithRemovingSelection(true);
    transactionListView_->reconcileDidChange(reconcile);
    balanceSettingsView_->setCurrentReconcile(reconcile);
    timeControl_->updateFromTimeDelegate();
  }
  if (keyPath == QLatin1String("period_modus"))
    reconcileObjectsView_->updatePeriodOfReconcile(reconcile);
}

void KvReconcileGuiCtrl::updateReconcilesForAccount(KvCDAccount* account) {
  dropGoneObjects();
  if (!account || !currentAccount_ || account != currentAccount_) return;
  QList<KvCDReconcile*> reconciles = account->reconciles();
  // The account's list may still hold deleted periods, which must not get back in after
  // dropGoneObjects took them out.
  reconciles.removeIf([](const KvCDReconcile* r) { return !isLive(r); });
  sortNewestFirst(reconciles);
  updateAllReconciles(reconciles);
  reconcileObjectsView_->updateReconcilesForNewAccount(reconcilesForAccount_, false);
}

void KvReconcileGuiCtrl::reconcileManagerWillDeallocate(KvCReconcileManager* manager) {
  // Forgotten here, so that the destructor does not sign off from a manager that is itself going
  // away.
  if (manager == reconcileManager_) reconcileManager_ = nullptr;
}

// ---- Transactions callbacks --------------------------------------------------------------------

bool KvReconcileGuiCtrl::concernsCurrentAccount(const KvCDBasisEntry* entry) const {
  const auto* e = dynamic_cast<const KvCDEntry*>(entry);
  // The entry must be live and stand on a day, through which its account is compared. Other kinds
  // of KvCDBasisEntry fail the cast and count as not concerned.
  return e && isLive(e) && e->day_balance() && e->day_balance()->account() == currentAccount_;
}

void KvReconcileGuiCtrl::entriesOfAccountChanged() {
  dropGoneObjects();
  if (!currentAccount_) return;
  // Forces the days to be read again, as the change may have added or removed some. All listed
  // periods are then recomputed, because one entry can lie in several.
  needsEntriesUpdate_ = true;
  updateAllReconciles(reconcilesForAccount_);
  if (const std::optional<KvReconcileFigures> figures =
          figuresForReconcile(currentSelectedReconcile_))
    showFigures(*figures);
  reconcileObjectsView_->reloadStates();
  transactionListView_->updateGuiWithRemovingSelection(false);
  transactionListView_->reconcileDidChange(currentSelectedReconcile_);
}

void KvReconcileGuiCtrl::entryAdded(KvCDEntry* entry) {
  if (concernsCurrentAccount(entry)) entriesOfAccountChanged();
}

void KvReconcileGuiCtrl::entriesAdded(const QList<KvCDEntry*>& entries) {
  if (std::any_of(entries.begin(), entries.end(),
                  [this](const KvCDEntry* e) { return concernsCurrentAccount(e); }))
    entriesOfAccountChanged();
}

void KvReconcileGuiCtrl::entriesDeleted(const QList<KvCDAccount*>& accounts) {
  // Asked by account, since concernsCurrentAccount would turn deleted entries down.
  if (currentAccount_ && accounts.contains(currentAccount_)) entriesOfAccountChanged();
}

void KvReconcileGuiCtrl::updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries,
                                              const QString& /*keyPath*/) {
  // Our own marking recomputes its period itself when the manager returns.
  if (markingEntries_) return;
  if (std::any_of(entries.begin(), entries.end(),
                  [this](const KvCDBasisEntry* e) { return concernsCurrentAccount(e); }))
    entriesOfAccountChanged();
}

void KvReconcileGuiCtrl::updateTransactionList() {
  if (currentAccount_) entriesOfAccountChanged();
}

void KvReconcileGuiCtrl::updateAllDayBalancesInSet(const QSet<KvCDDayBalance*>& dayBalances) {
  if (markingEntries_) return;
  for (const KvCDDayBalance* day : dayBalances) {
    if (isLive(day) && day->account() == currentAccount_) {
      // One matching day is enough: the call recomputes all listed periods, so further days would
      // only repeat it.
      entriesOfAccountChanged();
      return;
    }
  }
}

void KvReconcileGuiCtrl::updateSortOfEntriesForDayBalancesInSet(
    const QSet<KvCDDayBalance*>& dayBalances) {
  updateAllDayBalancesInSet(dayBalances);
}

void KvReconcileGuiCtrl::transactionsManagerWillDeallocate(KvCTransactionsManager* manager) {
  if (manager == transactionsManager_) transactionsManager_ = nullptr;
}

// ---- Time control ------------------------------------------------------------------------------

qint64 KvReconcileGuiCtrl::timePeriodModus() const {
  return currentSelectedReconcile_ ? currentSelectedReconcile_->period_modus() : 0;
}

QDateTime KvReconcileGuiCtrl::currentStartDate() const {
  return currentSelectedReconcile_ ? currentSelectedReconcile_->start_date() : QDateTime();
}

QDateTime KvReconcileGuiCtrl::currentEndDate() const {
  return currentSelectedReconcile_ ? currentSelectedReconcile_->end_date() : QDateTime();
}

void KvReconcileGuiCtrl::setTimePeriodModusStartDateEndDate(qint64 mode, const QDateTime& start,
                                                            const QDateTime& end) {
  if (!currentSelectedReconcile_) return;
  if (reconcileManager_)
    reconcileManager_->changeTimePeriodWithStartDateAndEndDateForReconcile(
        mode, start, end, currentSelectedReconcile_);
  // Reads the period back, so that the control follows what the period holds now rather than what
  // was asked for.
  if (timeControl_) timeControl_->updateFromTimeDelegate();
}

// ---- Entry states ------------------------------------------------------------------------------

void KvReconcileGuiCtrl::setCurrentSelectedTransactions(const QList<KvCDBasisEntry*>& entries) {
  currentSelectedTransactions_ = entries;
  updateReconcileStatesPopUpButton();
}

void KvReconcileGuiCtrl::updateReconcileStatesPopUpButton(std::optional<qint64> commonState) {
  KvPopUpButton* popUp = reconcileStatePopUpButton_;
  if (!popUp) return;
  // With nothing selected, the menu is replaced by one with a single placeholder item. Its tag
  // lets a later call see that a real menu has to be built.
  if (currentSelectedTransactions_.isEmpty()) {
    auto menu = std::make_unique<KvMenu>();
    auto* item =
        new KvMenuItem(KvTransactionListDrawing::core("_RECONCILE_CHOOSE_ENTRY_TITLE"), menu.get());
    item->setTag(kChooseEntryTag);
    menu->addItem(item);
    popUp->setMenu(menu.release());
    popUp->selectItemWithTag(kChooseEntryTag);
    popUp->setEnabled(false);
    return;
  }
  differentValues_ = false;
  // A state passed in stands for all selected entries and saves the scan. Otherwise the first
  // entry's state is the measure, and the scan stops at the first entry that differs.
  const qint64 common =
      commonState.value_or(currentSelectedTransactions_.first()->reconcile_state());
  if (!commonState) {
    for (const KvCDBasisEntry* entry : currentSelectedTransactions_) {
      if (entry->reconcile_state() != common) {
        differentValues_ = true;
        break;
      }
    }
  }
  KvMenu* current = popUp->menu();
  const bool placeholder = current && current->itemWithTag(kChooseEntryTag);
  const bool hasMultiple = current && current->itemWithTag(kMultipleValuesTag);
  // The menu is rebuilt only when it does not suit: missing, empty, the placeholder, or with a
  // multiple-values item where none is due, or the reverse. Entries in states 0 and 2 call for
  // that item; once both are set to 2, it is no longer due and the menu is made anew.
  if (!current || current->items().empty() || placeholder || hasMultiple != differentValues_) {
    std::unique_ptr<KvMenu> menu =
        KvEntryInspectorGuiCtrl::createReconcileMenuWithDifferentValuesTargetAction(
            differentValues_, this, [this](KvMenuItem& item) { reconcileStateChanged(&item); });
    popUp->setMenu(menu.release());
  }
  popUp->selectItemWithTag(differentValues_ ? kMultipleValuesTag : common);
  popUp->setEnabled(true);
}

void KvReconcileGuiCtrl::reconcileStateChanged(const KvMenuItem* sender) {
  if (!sender) return;
  dropGoneObjects();
  if (currentSelectedTransactions_.isEmpty() || !transactionsManager_) return;
  const qint64 state = sender->tag();
  // Only 0, 1 and 2 go to the manager; a menu item with another tag changes nothing.
  if (state < 0 || state > 2) return;
  // A copy, so the list stays whole if a callback replaces or prunes the selection while the
  // manager works.
  const QList<KvCDBasisEntry*> entries = currentSelectedTransactions_;
  // While this is set, updateEntriesKeyPath and updateAllDayBalancesInSet return at once, which
  // avoids a full recomputation for this change. It must be cleared right after the call, or later
  // changes from elsewhere would be ignored there.
  markingEntries_ = true;
  // The manager gives every entry the state (or, refusing the list, none of them).
  const bool marked = transactionsManager_->changeReconcileStateToForTransactions(state, entries);
  markingEntries_ = false;
  transactionListView_->updateGuiForTransactions(entries);
  // Marking changes figures only: the periods list keeps its rows and redraws the states of the
  // periods recomputed.
  const QList<KvCDReconcile*> changed = recomputeReconcileAndOverlapping(currentSelectedReconcile_);
  if (reconcileObjectsView_) reconcileObjectsView_->reloadStatesOfReconciles(changed);
  transactionListView_->reconcileDidChange(currentSelectedReconcile_);
  // After success one state holds for all selected entries, so it is passed on. After a refusal
  // the entries are read again, which sets the button back to what they hold.
  updateReconcileStatesPopUpButton(marked ? std::optional<qint64>(state) : std::nullopt);
}
