/*
 * Turns an account and a period into table rows in two steps: the day balances inside the period
 * are sorted and flattened into originalTransactions_, then the search narrows these into
 * transactionsToShow_, which the table's row numbers index. Setting the account merely stores it;
 * the rows follow when a different period is set or updateGui runs. Clicks, keys and selectRows
 * end in tableViewSelectionDidChange, which turns rows into entries for the controller. Symbol and
 * tint take a separate path through reconcileDidChange, which asks the controller for the state,
 * so the controller has to be set before the period.
 */
#include "KvReconcileTransactionsListView.h"

#include <QtCore/QEvent>
#include <QtCore/QSet>
#include <QtCore/QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "KvButton.h"
#include "KvCDAccount.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCDReconcile.h"
#include "KvEntryCell.h"
#include "KvImageView.h"
#include "KvOsxTableView.h"
#include "KvReconcileFilterBarView.h"
#include "KvReconcileGuiCtrl.h"
#include "KvSearchField.h"
#include "KvSortButton.h"
#include "KvTableView.h"
#include "KvTransactionListDrawing.h"
#include "KvTransactionListRowView.h"
#include "KvTransactionSearchBar.h"
#include "NotificationCenter.h"
#include "SVGData.h"
#include "StringMatching.h"

namespace {

const QString kRowViewIdentifier = QStringLiteral("selectionRowView");
const QString kEntryIdentifier = QStringLiteral("EntryView");
// Shared by the filter bar and the search bar: being equally high, the search bar fits exactly
// behind the filter bar while it is closed.
constexpr double kBarHeight = 24;

bool matchesSearch(const KvCDEntry* entry, const QString& text) {
  // Case- and diacritic-insensitive, as the list's own search is.
  constexpr int options = 3;
  const auto contains = [&](const QString& value) {
    return kvp::StringMatching::search(value, text, options,
                                       kvp::StringMatching::SearchMode::Contains);
  };
  if (contains(entry->title()) || contains(entry->comment()) || contains(entry->tags()))
    return true;
  // The free transfer text counts only for an entry linked to neither a transfer entry nor a
  // contact; with a link, a hit in that text alone does not list the entry.
  return !entry->transfer_entry() && !entry->transfer_contact() && contains(entry->transfer_text());
}

}  // namespace

KvReconcileTransactionsListView::KvReconcileTransactionsListView(const QRectF& frame,
                                                                 QWidget* parent)
    : KvView(frame, parent) {
  setBackgroundColor(KvColor::clearColor());
  // Created before the table because Qt stacks later siblings on top: the symbol has to lie behind
  // the transparent table, not over its rows.
  reconcileStateImageView_ = new KvImageView(QRectF(0, 0, 150, 150), this);
  reconcileStateImageView_->show();

  transactionTableView_ = new KvTableView(QRectF(0, kBarHeight, 10, 10), this);
  transactionTableView_->setDataSource(this);
  transactionTableView_->osxTableView()->setAllowsMultipleSelection(true);
  // The filter lets this view see presses and keys on the inner table, which is how a user's
  // selection reaches the controller.
  transactionTableView_->osxTableView()->installEventFilter(this);
  transactionTableView_->setScrollerBackgroundColor(KvColor::clearColor());
  transactionTableView_->setAutoFillBackground(false);
  transactionTableView_->viewport()->setAutoFillBackground(false);
  transactionTableView_->show();

  // Created before the filter bar, so it is stacked beneath it and seems to slide out from behind
  // it when it opens.
  searchBar_ = new KvTransactionSearchBar(QRectF(0, 0, 400, kBarHeight), this);
  searchBar_->setBackgroundColor(KvColor::blueColor());
  searchBar_->setSearchDelegate(this);
  searchBar_->hide();

  transactionFilterBarView_ = new KvReconcileFilterBarView(QRectF(0, 0, 10, kBarHeight), this);
  transactionFilterBarView_->setBackgroundColor(KvColor::kavaroTransactionListBackgroundColor());
  transactionFilterBarView_->sortButton()->setDelegate(this);
  transactionFilterBarView_->sortButton()->setSortName(
      KvTransactionListDrawing::core("_SORTED_BY_DATE"));
  transactionFilterBarView_->sortButton()->setSortAscending(sortAscending_);
  transactionFilterBarView_->searchButton()->setActionForTarget(
      QString::fromLatin1(KvTransactionSearchBar::kSearchButtonCommand), nullptr,
      [this](const QVariant&) { searchButtonAction(); });
  // There is no period yet, so nothing to search; setCurrentReconcile shows the button once there
  // is one.
  transactionFilterBarView_->searchButton()->hide();
  transactionFilterBarView_->show();

  // Tint and symbol hold colours worked out earlier, so a palette change has to run the state code
  // again to compute them anew.
  colorsObserver_ = kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::colorsChangedNotification(), nullptr,
      [this](const auto&) { reconcileDidChange(currentSelectedReconcile_); }, this);
  layoutSubviews();
}

KvReconcileTransactionsListView::~KvReconcileTransactionsListView() {
  kvp::NotificationCenter::defaultCenter().removeObserver(colorsObserver_);
  // The child widgets outlive this destructor body, as the QWidget base deletes them later.
  // Animation, data source and event filter are therefore detached here, before anything can call
  // back into a half-destroyed view.
  if (searchAnimation_) searchAnimation_->stop();
  if (transactionTableView_) {
    transactionTableView_->setDataSource(nullptr);
    transactionTableView_->osxTableView()->removeEventFilter(this);
  }
}

// ---- Layout ------------------------------------------------------------------------------------

void KvReconcileTransactionsListView::layoutSubviews() {
  // While the search bar slides, each animation step sets the frames; a layout in between would
  // make it jump to its end position. The finished handler lays out again, which also catches a
  // resize made meanwhile.
  if (searchAnimation_ && searchAnimation_->state() == QAbstractAnimation::Running) return;
  const double w = bounds().width();
  transactionFilterBarView_->setFrame(QRectF(0, 0, w, kBarHeight));
  // With the search bar open the bars take 0 to 24 and 24 to 48 and the table starts at 48;
  // closed, both bars share 0 to 24 and the table starts at 24.
  if (showsSearchBar_) {
    searchBar_->setFrame(QRectF(0, kBarHeight, w, kBarHeight));
    layoutTableAndSymbol(2 * kBarHeight);
  } else {
    searchBar_->setFrame(QRectF(0, 0, w, kBarHeight));
    layoutTableAndSymbol(kBarHeight);
  }
}

void KvReconcileTransactionsListView::layoutTableAndSymbol(double tableTop) {
  const double w = bounds().width();
  const double h = bounds().height();
  // A view lower than the bars gives a table of height 0 instead of a negative one: height 30 with
  // top 48 yields 0.
  const QRectF table(0, tableTop, w, std::max(0.0, h - tableTop));
  transactionTableView_->setFrame(table);
  QRectF symbol = table.adjusted(40, 40, -40, -40);
  if (symbol.width() > 150 || symbol.height() > 150)
    symbol =
        QRectF(std::floor(table.width() / 2) - 75, std::floor(table.height() / 2) - 75, 150, 150);
  reconcileStateImageView_->setSvgMaxSize(symbol.size());
  reconcileStateImageView_->setFrame(symbol);
}

// ---- Entries -----------------------------------------------------------------------------------

QList<KvCDEntry*>
KvReconcileTransactionsListView::transactionsFromCurrentAccountForCurrentReconcile() const {
  QList<KvCDEntry*> entries;
  if (!currentAccount_ || !currentSelectedReconcile_) return entries;
  QList<KvCDDayBalance*> days = currentAccount_->day_balances();
  if (days.isEmpty()) return entries;
  const QDateTime start = currentSelectedReconcile_->start_date();
  const QDateTime end = currentSelectedReconcile_->end_date();
  // Both bounds belong to the period: a day dated exactly at the start or the end stays in.
  days.removeIf(
      [&](const KvCDDayBalance* day) { return day->date() < start || day->date() > end; });
  const bool ascending = sortAscending_;
  // Only the days are sorted; the entries within a day keep the order the day gives them in either
  // direction. Being stable, the sort also leaves days of equal date in the account's order. The
  // comparisons must stay strict, as std::stable_sort requires.
  std::stable_sort(days.begin(), days.end(),
                   [ascending](const KvCDDayBalance* a, const KvCDDayBalance* b) {
                     return ascending ? a->date() < b->date() : a->date() > b->date();
                   });
  for (const KvCDDayBalance* day : days) entries.append(day->entries());
  return entries;
}

void KvReconcileTransactionsListView::updateGuiWithRemovingSelection(bool removeSelection) {
  // Without a period everything is emptied, the controller's selection included, so that it does
  // not go on working with entries no longer listed.
  if (!currentSelectedReconcile_) {
    selectedRows_.clear();
    originalTransactions_.clear();
    transactionsToShow_.clear();
    transactionFilterBarView_->setTimePeriodWithStartDateAndEndDate(0, QDateTime(), QDateTime());
    transactionTableView_->reloadData();
    if (guiCtrl_) guiCtrl_->setCurrentSelectedTransactions({});
    return;
  }
  // Entries keep their selection across a reload that does not remove it.
  QList<KvCDEntry*> keep;
  // Has to run before the lists are cleared, because the selected row numbers mean something only
  // against the old transactionsToShow_.
  if (!removeSelection)
    for (int row : transactionTableView_->osxTableView()->selectedRowIndexes())
      if (row < transactionsToShow_.size()) keep.append(transactionsToShow_.at(row));
  originalTransactions_.clear();
  transactionsToShow_.clear();
  if (removeSelection) {
    selectedRows_.clear();
    if (guiCtrl_) guiCtrl_->setCurrentSelectedTransactions({});
  }
  if (currentAccount_) {
    originalTransactions_ = transactionsFromCurrentAccountForCurrentReconcile();
    // Needed even without a search text: this call fills transactionsToShow_ and reloads the
    // table.
    filterTransactionsForSearchString(currentSearchString_);
  }
  // Rows are found again by entry, not by number: an entry at row 0 of three may sit at row 2 once
  // the order is reversed. The old pointers are compared and not dereferenced, so an entry that is
  // no longer listed simply drops out of the selection.
  if (!keep.isEmpty()) {
    const QSet<const KvCDEntry*> kept(keep.cbegin(), keep.cend());
    std::set<int> rows;
    for (int row = 0; row < transactionsToShow_.size(); ++row)
      if (kept.contains(transactionsToShow_.at(row))) rows.insert(row);
    transactionTableView_->osxTableView()->selectRowIndexes(rows, false);
    // Selecting by code does not pass through the event filter, so the controller is told by hand.
    tableViewSelectionDidChange();
  }
  transactionFilterBarView_->setTimePeriodWithStartDateAndEndDate(
      currentSelectedReconcile_->period_modus(), currentSelectedReconcile_->start_date(),
      currentSelectedReconcile_->end_date());
}

void KvReconcileTransactionsListView::updateGuiForTransactions(
    const QList<KvCDBasisEntry*>& entries) {
  // The cells in sight refresh from their entries; the others fill when they show. One pass
  // over the rows in sight keeps hundreds of marked entries cheap.
  const QSet<const KvCDBasisEntry*> changed(entries.cbegin(), entries.cend());
  KvOsxTableView* table = transactionTableView_->osxTableView();
  const auto [first, end] =
      table->rowsInRect(QRectF(0, table->scrollOffset(), table->width(), table->height()));
  // The end row is exclusive, and the list's size caps it as well, since the visible area can
  // reach beyond the last entry.
  for (int row = first; row < end && row < transactionsToShow_.size(); ++row) {
    if (!changed.contains(transactionsToShow_.at(row))) continue;
    if (auto* cell = dynamic_cast<KvEntryCell*>(table->viewAtRow(row))) cell->updateDataFromEntry();
  }
}

void KvReconcileTransactionsListView::setCurrentReconcile(KvCDReconcile* reconcile) {
  // Setting the same period again does nothing; changed contents come in through updateGui and a
  // changed state through reconcileDidChange.
  if (reconcile == currentSelectedReconcile_) return;
  currentSelectedReconcile_ = reconcile;
  // searchButtonAction toggles, hence the check that the bar is open. Closing it also drops the
  // search text, so the next period starts unfiltered.
  if (!reconcile && showsSearchBar_) searchButtonAction();
  transactionFilterBarView_->searchButton()->setVisible(reconcile != nullptr);
  updateGuiWithRemovingSelection(true);
  reconcileDidChange(reconcile);
}

void KvReconcileTransactionsListView::reconcileDidChange(KvCDReconcile* reconcile) {
  if (!reconcile || reconcile != currentSelectedReconcile_) {
    reconcileStateImageView_->hide();
    tintColor_.reset();
    setBackgroundColor(KvColor::clearColor());
    transactionTableView_->setScrollerBackgroundColor(KvColor::clearColor());
    update();
    return;
  }
  const std::optional<qint64> state =
      guiCtrl_ ? guiCtrl_->reconcileStateForReconcileObject(reconcile) : std::nullopt;
  if (state) {
    KvColor color;
    // State 2 gets the positive colour and the reconciled symbol, state 0 the negative colour and
    // the open symbol; other values get neither symbol nor tint.
    if (*state == 2) {
      color = KvColor::kavaroPositiveColor();
      stateSymbolName_ = QStringLiteral("reconcile_reconciled.svg");
    } else if (*state == 0) {
      color = KvColor::kavaroNegativeColor();
      stateSymbolName_ = QStringLiteral("reconcile_open.svg");
    } else {
      stateSymbolName_.clear();
    }
    if (!stateSymbolName_.isEmpty()) {
      if (const std::shared_ptr<SVGData> shared =
              SVGData::svgNamed(QStringLiteral("svg/") + stateSymbolName_)) {
        // The colours are set on a copy, so the object handed out by svgNamed keeps its own for
        // other users.
        std::shared_ptr<SVGData> svg = shared->copyWithZone();
        svg->setMainColor(color.colorWithNewAlpha(0.1).systemColor());
        svg->setBorderColor(color.shadow2WithLevel(0.2).colorWithNewAlpha(0.1).systemColor());
        reconcileStateImageView_->setSvgData(svg);
      }
      // The tint is set even if the SVG could not be loaded. At 0.05 it is half as opaque as the
      // symbol's 0.1, which keeps the symbol visible against it.
      tintColor_ = color.colorWithNewAlpha(0.05);
      setBackgroundColor(*tintColor_);
      transactionTableView_->setScrollerBackgroundColor(*tintColor_);
    } else {
      reconcileStateImageView_->setSvgData(nullptr);
      tintColor_.reset();
      setBackgroundColor(KvColor::clearColor());
      transactionTableView_->setScrollerBackgroundColor(KvColor::clearColor());
    }
  }
  reconcileStateImageView_->show();
  update();
}

// ---- Sort and search ---------------------------------------------------------------------------

void KvReconcileTransactionsListView::setSortAscending(bool ascending) {
  // Changes the flag and the button's arrow but not the rows; these take the new order at the next
  // updateGui.
  sortAscending_ = ascending;
  transactionFilterBarView_->sortButton()->setSortAscending(ascending);
}

void KvReconcileTransactionsListView::sortButtonDidClickedShort(KvSortButton& /*button*/) {
  setSortAscending(!sortAscending_);
  // The rows are rebuilt from the days instead of being reversed, because entries keep their order
  // within a day. The selection survives.
  if (!transactionsToShow_.isEmpty()) updateGui();
}

void KvReconcileTransactionsListView::searchStringDidChange(const QString& searchString) {
  setSearchString(searchString);
}

void KvReconcileTransactionsListView::setSearchString(const QString& text) {
  // An empty text is stored as a null string. With no search active, "" therefore equals the
  // stored value and returns without a reload; after "ab" it counts as a change and brings all
  // rows back.
  const QString stored = text.isEmpty() ? QString() : text;
  if (stored == currentSearchString_ && stored.isNull() == currentSearchString_.isNull()) return;
  const bool hadText = !currentSearchString_.isEmpty();
  currentSearchString_ = stored;
  if (hadText || !stored.isEmpty()) filterTransactionsForSearchString(currentSearchString_);
}

void KvReconcileTransactionsListView::filterTransactionsForSearchString(const QString& text) {
  // Filtering starts from originalTransactions_ each time, so shortening "ab" to "a" can bring
  // rows back, and the sort order carries over.
  ++filterCount_;
  if (text.isEmpty()) {
    transactionsToShow_ = originalTransactions_;
  } else {
    transactionsToShow_.clear();
    for (KvCDEntry* entry : originalTransactions_)
      if (matchesSearch(entry, text)) transactionsToShow_.append(entry);
  }
  transactionTableView_->reloadData();
}

void KvReconcileTransactionsListView::searchButtonAction() {
  // Flipped before the animation starts, since its finished handler and layoutSubviews read the
  // flag to choose the end position.
  showsSearchBar_ = !showsSearchBar_;
  animateSearchBar(showsSearchBar_);
}

void KvReconcileTransactionsListView::animateSearchBar(bool show) {
  const double w = bounds().width();
  const QRectF behind(0, 0, w, kBarHeight);
  const QRectF below(0, kBarHeight, w, kBarHeight);
  if (show) {
    // Closing clears the filter but not the bar's own text, so on opening whatever the bar still
    // holds is applied again.
    setSearchString(searchBar_->searchString());
    searchBar_->setFrame(behind);
    searchBar_->show();
  } else {
    // Pending updates are cancelled first; one arriving later would filter the list again with the
    // bar already closed.
    searchBar_->cancelAllDelayedUpdates();
    setSearchString(QString());
    if (searchBar_->searchField() && searchBar_->searchField()->hasFocus())
      searchBar_->searchField()->clearFocus();
  }
  // A quick second click can come in mid-slide. Stopping an animation before its end does not emit
  // finished, so the old run's handler does not interfere with the new one.
  if (searchAnimation_) searchAnimation_->stop();
  auto* animation = new QVariantAnimation(this);
  searchAnimation_ = animation;
  animation->setDuration(250);
  animation->setEasingCurve(QEasingCurve::InQuad);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  const double from = show ? 0 : kBarHeight;
  const double to = show ? kBarHeight : 0;
  // The value is the eased progress: halfway through the 250 ms InQuad gives 0.25, so an opening
  // bar is at y 6 with the table top at 30, a closing one at y 18 with the table top at 42.
  QObject::connect(animation, &QVariantAnimation::valueChanged, this,
                   [this, from, to, w](const QVariant& value) {
                     const double y = from + (to - from) * value.toDouble();
                     searchBar_->setFrame(QRectF(0, y, w, kBarHeight));
                     layoutTableAndSymbol(kBarHeight + y);
                   });
  QObject::connect(animation, &QVariantAnimation::finished, this, [this, below, behind] {
    if (!showsSearchBar_) {
      searchBar_->setFrame(behind);
      searchBar_->hide();
    } else {
      searchBar_->setFrame(below);
      if (window() && searchBar_->searchField()) searchBar_->searchField()->setFocus();
    }
    // The animation no longer counts as running here, so this layout goes through and replaces the
    // widths captured at the start.
    layoutSubviews();
  });
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- Selection ---------------------------------------------------------------------------------

bool KvReconcileTransactionsListView::eventFilter(QObject* watched, QEvent* event) {
  if (!transactionTableView_ || watched != transactionTableView_->osxTableView() ||
      (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::KeyPress))
    return KvView::eventFilter(watched, event);
  // The event is delivered here first, so that the selection read afterwards is the new one.
  // Handling it may destroy the table, which the guard detects. Returning true keeps Qt from
  // delivering the same event a second time.
  QPointer<QObject> guard(watched);
  watched->event(event);
  if (guard) tableViewSelectionDidChange();
  return true;
}

void KvReconcileTransactionsListView::selectRows(const std::set<int>& rows) {
  transactionTableView_->osxTableView()->selectRowIndexes(rows, false);
  tableViewSelectionDidChange();
}

void KvReconcileTransactionsListView::tableViewSelectionDidChange() {
  const std::set<int>& rows = transactionTableView_->osxTableView()->selectedRowIndexes();
  if (rows != selectedRows_) selectedRows_ = rows;
  QList<KvCDBasisEntry*> entries;
  // The set is ordered, so the controller gets the entries from top to bottom; rows outside the
  // current list are skipped.
  for (int row : rows)
    if (row >= 0 && row < transactionsToShow_.size()) entries.append(transactionsToShow_.at(row));
  if (guiCtrl_) guiCtrl_->setCurrentSelectedTransactions(entries);
}

// ---- Table -------------------------------------------------------------------------------------

int KvReconcileTransactionsListView::numberOfRowsInTableView(KvTableView& /*table*/) {
  return int(transactionsToShow_.size());
}

std::optional<double> KvReconcileTransactionsListView::heightOfRow(KvTableView& /*table*/,
                                                                   int /*row*/) {
  // Only entries are listed here (no day balances, headers or split rows).
  return 64;
}

QWidget* KvReconcileTransactionsListView::viewForRow(KvTableView& table, int row) {
  if (row < 0 || row >= transactionsToShow_.size()) return nullptr;
  // A cell is asked for by identifier first and created only if no KvEntryCell comes back, so a
  // cell can arrive still holding another row's entry.
  auto* cell =
      dynamic_cast<KvEntryCell*>(table.osxTableView()->makeViewWithIdentifier(kEntryIdentifier));
  if (!cell) {
    cell = new KvEntryCell(QRectF(0, 0, 200, 100));
    cell->setObjectName(kEntryIdentifier);
    cell->setAccessibleName(kEntryIdentifier);
  }
  // Each cell is filled once: the date field only when it first shows, the entry again when the
  // row is reloaded for the same entry (its state changed).
  if (!cell->showDateField()) cell->setShowDateField(true);
  KvCDEntry* entry = transactionsToShow_.at(row);
  if (cell->entry() == entry)
    cell->updateDataFromEntry();
  else
    cell->setEntry(entry);
  // Set on each call because a reused cell may come from another position; the first row has no
  // line above it.
  cell->setShowSeperatorAbove(row > 0);
  cell->setColorForBackground(KvColor::clearColor());
  return cell;
}

QWidget* KvReconcileTransactionsListView::rowViewForRow(KvTableView& table, int row) {
  auto* rowView = dynamic_cast<KvTransactionListRowView*>(
      table.osxTableView()->makeRowViewWithIdentifier(kRowViewIdentifier));
  if (!rowView) {
    // heightOfRow returns a value for each row here, so it can be dereferenced without a check.
    rowView = new KvTransactionListRowView(QRectF(0, 0, 200, *heightOfRow(table, row)));
    rowView->setObjectName(kRowViewIdentifier);
  }
  // Row view and cell both stay clear, otherwise they would cover the symbol and the tint behind
  // the table.
  rowView->setKvBackgroundColor(KvColor::clearColor());
  return rowView;
}

KvReconcileFilterBarView* KvReconcileTransactionsListView::headerBar() const {
  return transactionFilterBarView_;
}
KvTableView* KvReconcileTransactionsListView::transactionTableView() const {
  return transactionTableView_;
}
KvTransactionSearchBar* KvReconcileTransactionsListView::searchBar() const { return searchBar_; }
KvImageView* KvReconcileTransactionsListView::reconcileStateImageView() const {
  return reconcileStateImageView_;
}
