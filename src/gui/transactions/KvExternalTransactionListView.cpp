/*
 * Lists a given set of transactions under their day balances and opens the one the user picks.
 * setTransactions turns the set into rows_, a flat list of day and entry rows, and the table reads
 * its row count, heights and views from that list by index. Mouse and key presses on the inner
 * table pass through eventFilter, which lets the table handle them first and then reports the
 * resulting selection. Title, empty text and table share the area that layoutSubviews divides.
 */
#include "KvExternalTransactionListView.h"

#include <QtCore/QEvent>
#include <QtGui/QMouseEvent>

#include <algorithm>
#include <cmath>

#include "KvCDAccount.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCOpenDatabaseManager.h"
#include "KvDayBalanceCellView.h"
#include "KvEntryCell.h"
#include "KvHelper.h"
#include "KvLabel.h"
#include "KvOsxTableView.h"
#include "KvTableView.h"
#include "KvTransactionListDrawing.h"
#include "KvTransactionListRowView.h"
#include "StringMatching.h"

KvExternalTransactionListView::KvExternalTransactionListView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  // Lightened towards the theme's background, not white: a dark theme keeps its title band dark
  // under its light texts.
  const KvColor background =
      KvColor::kavaroOrganizerBackgroundColor().avgColorWithColorOtherColorFactor(
          KvColor::kavaroBackgroundColor(), 0.65);
  setBackgroundColor(background);
  table_ = new KvTableView(bounds(), this);
  table_->setScrollerBackgroundColor(background);
  table_->setDataSource(this);
  table_->setKvTableViewDelegate(this);
  // Lets eventFilter see presses and keys before the inner table does.
  table_->osxTableView()->installEventFilter(this);
  table_->show();
  layoutSubviews();
}

// The table is a child, deleted only by the base class destructor, when the members of this class
// are already gone. It therefore has to let go of its data source, delegate and filter here.
KvExternalTransactionListView::~KvExternalTransactionListView() {
  table_->osxTableView()->removeEventFilter(this);
  table_->setDataSource(nullptr);
  table_->setKvTableViewDelegate(nullptr);
}

// An equal set keeps the rows already built, but a list that is not empty is still reloaded so
// that the cells read their entries again. The rows must be ready before reloadData, since the
// table asks this object for them.
void KvExternalTransactionListView::setTransactions(const QSet<KvCDEntry*>& transactions) {
  if (transactions != transactions_) {
    transactions_ = transactions;
    buildDataSourceStore();
  }
  if (!transactions_.isEmpty()) {
    if (emptyLabel_) {
      emptyLabel_->hide();
      // deleteLater acts only once control returns to the event loop, so the label is hidden at
      // once, and the pointer is cleared to keep layoutSubviews and setFont away from it.
      emptyLabel_->deleteLater();
      emptyLabel_ = nullptr;
    }
    table_->show();
    table_->reloadData();
  } else {
    table_->hide();
    if (!emptyLabel_) {
      emptyLabel_ = new KvLabel(bounds(), this);
      emptyLabel_->setText(KvTransactionListDrawing::core("_NO_ENTRIES_FOUND"));
      emptyLabel_->setAlignment(Qt::AlignCenter);
      if (font_) emptyLabel_->setFont(*font_);
      emptyLabel_->setTextColor(KvColor::kavaroMainFontColor().colorWithNewAlpha(0.5));
      emptyLabel_->show();
    }
    layoutSubviews();
  }
}

// Collects each day balance once, sorts them, then writes every day followed by its entries.
// Entries A and B of one day and C of a later day give: later day, C, earlier day, A, B. An entry
// without a day balance gets no row.
void KvExternalTransactionListView::buildDataSourceStore() {
  rows_.clear();
  if (transactions_.isEmpty()) return;
  QList<KvCDDayBalance*> days;
  for (KvCDEntry* entry : transactions_)
    if (KvCDDayBalance* day = entry->day_balance(); day && !days.contains(day)) days << day;
  KvHelper* helper = KvHelper::helper();
  const auto accountTitle = [](const KvCDDayBalance* day) {
    return day->account() ? day->account()->title() : QString();
  };
  // Newest calendar day first; within a day by account title, ignoring case and diacritics.
  std::stable_sort(days.begin(), days.end(), [&](KvCDDayBalance* a, KvCDDayBalance* b) {
    const QDateTime da = a->date(), db = b->date();
    // The dates are passed in swapped order, which makes the sort descending. Days that are equal,
    // or lack a valid date, go on to the comparison by title.
    if (da.isValid() && db.isValid() && !helper->sameDateDate2(da, db))
      return helper->date1SmallerDate2Date2(db, da);
    const QString ta = accountTitle(a), tb = accountTitle(b);
    if (ta.isEmpty() || tb.isEmpty()) return false;
    return kvp::StringMatching::fold(ta, 3) < kvp::StringMatching::fold(tb, 3);
  });
  for (KvCDDayBalance* day : days) {
    rows_ << Row(day);
    // The day may hold entries that were not given, so they are filtered; those kept stay in the
    // day's own order.
    for (KvCDEntry* entry : day->entries())
      if (transactions_.contains(entry)) rows_ << Row(entry);
  }
}

// The label exists only while there is a title, so an empty title also frees its band in the
// layout.
void KvExternalTransactionListView::setTitle(const QString& title) {
  title_ = title;
  if (title.isEmpty()) {
    if (titleLabel_) {
      titleLabel_->hide();
      titleLabel_->deleteLater();
      titleLabel_ = nullptr;
    }
  } else {
    if (!titleLabel_) {
      titleLabel_ = new KvLabel(QRectF(0, 0, 100, 22), this);
      titleLabel_->setAlignment(Qt::AlignCenter);
      if (font_) titleLabel_->setFont(*font_);
      titleLabel_->show();
    }
    titleLabel_->setText(title);
  }
  layoutSubviews();
}

void KvExternalTransactionListView::setFont(const QFont& font) {
  if (font_ && *font_ == font) return;
  // Kept for labels created later, which take their font from here. The layout follows because the
  // title's height depends on the font.
  font_ = font;
  if (titleLabel_) titleLabel_->setFont(font);
  if (emptyLabel_) emptyLabel_->setFont(font);
  layoutSubviews();
}

void KvExternalTransactionListView::setInsetTop(double inset) {
  if (inset == insetTop_) return;
  insetTop_ = inset;
  layoutSubviews();
}

void KvExternalTransactionListView::setFrame(const QRectF& rect) {
  const bool resized = rect.size() != frame().size();
  KvView::setFrame(rect);
  if (resized) layoutSubviews();
}

// With an inset of 8 and a title 22 high, the title starts at 8 and the table at 2 * 8 + 22 = 38;
// without a title the table starts at 8. The remaining height is held at zero when the view is
// lower than that.
void KvExternalTransactionListView::layoutSubviews() {
  if (!table_) return;
  const QRectF b = bounds();
  double top = insetTop_;
  if (titleLabel_) {
    const double height = std::ceil(titleLabel_->currentNeededSizeForWidth(b.width()).height());
    titleLabel_->setFrame(QRectF(b.x(), b.y() + insetTop_, b.width(), height));
    top = 2 * insetTop_ + height;
  }
  const QRectF rest(b.x(), b.y() + top, b.width(), std::max(0.0, b.height() - top));
  table_->setFrame(rest);
  if (emptyLabel_) emptyLabel_->setFrame(rest);
}

int KvExternalTransactionListView::numberOfRowsInTableView(KvTableView&) {
  return int(rows_.size());
}

std::optional<double> KvExternalTransactionListView::heightOfRow(KvTableView&, int row) {
  if (row < 0 || row >= int(rows_.size())) return 64.0;
  // Day rows are 20 high, entry rows 64.
  return std::holds_alternative<KvCDDayBalance*>(rows_[row]) ? 20.0 : 64.0;
}

// A day row is drawn entirely by its row view, and viewForRow returns null for it. An entry row
// gets a plain selection row view here and its cell from viewForRow. The object names match the
// identifiers used to ask for reusable views.
QWidget* KvExternalTransactionListView::rowViewForRow(KvTableView& table, int row) {
  KvOsxTableView* inner = table.osxTableView();
  if (row >= 0 && row < int(rows_.size()))
    if (const auto* day = std::get_if<KvCDDayBalance*>(&rows_[row])) {
      auto* view = dynamic_cast<KvDayBalanceCellView*>(
          inner->makeRowViewWithIdentifier(QStringLiteral("DayBalanceView")));
      if (!view) {
        view = new KvDayBalanceCellView(QRectF(0, 0, 200, 100));
        view->setObjectName(QStringLiteral("DayBalanceView"));
        view->setAutoresizingMask(kvp::ViewWidthSizable);
        view->setDrawBalances(false);
      }
      // Set on every call, because a reused view still holds the day it showed before.
      view->setDayBalance(*day);
      view->setDrawAccountName(true);
      view->setDrawInspectorBorder(false);
      return view;
    }
  if (auto* reused = inner->makeRowViewWithIdentifier(QStringLiteral("selectionRowView")))
    return reused;
  auto* view = new KvTransactionListRowView(QRectF(0, 0, 200, 64));
  view->setObjectName(QStringLiteral("selectionRowView"));
  return view;
}

QWidget* KvExternalTransactionListView::viewForRow(KvTableView& table, int row) {
  if (row < 0 || row >= int(rows_.size())) return nullptr;
  const auto* entry = std::get_if<KvCDEntry*>(&rows_[row]);
  if (!entry) return nullptr;
  auto* cell = dynamic_cast<KvEntryCell*>(
      table.osxTableView()->makeViewWithIdentifier(QStringLiteral("EntryView")));
  if (!cell) {
    cell = new KvEntryCell(QRectF(0, 0, 200, 100));
    cell->setObjectName(QStringLiteral("EntryView"));
    cell->setAutoresizingMask(kvp::ViewWidthSizable);
    cell->setAccessibleDescription(QStringLiteral("EntryView"));
  }
  // A reused cell still holds its previous entry and separator, so everything is set again. The
  // cell gets no transactions manager or list controller, in keeping with a read-only list.
  cell->setEntry(*entry);
  cell->setShowDateField(false);
  cell->setUseSplitsButton(false);
  cell->setTransactionsManager(nullptr);
  cell->setTransactionGuiCtrl(nullptr);
  cell->setDrawInspectorBorder(false);
  // Only an entry that follows another entry has a line above it; the first one under a day row
  // has none.
  cell->setShowSeperatorAbove(row > 0 && !std::holds_alternative<KvCDDayBalance*>(rows_[row - 1]));
  return cell;
}

bool KvExternalTransactionListView::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::KeyPress)
    return KvView::eventFilter(watched, event);
  if (watched != table_->osxTableView()) return KvView::eventFilter(watched, event);
  KvOsxTableView* inner = table_->osxTableView();
  if (type == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // The event's position is relative to the visible part, so the scroll offset is added: a press
    // at 30 in a list scrolled by 100 looks up the row at 130.
    const int row = inner->rowAtPoint(
        QPointF(mouse->position().x(), mouse->position().y() + inner->scrollOffset()));
    // Only transactions can be selected.
    if (row >= 0 && row < int(rows_.size()) && std::holds_alternative<KvCDDayBalance*>(rows_[row]))
      return true;
  }
  // Calling event directly bypasses the event filters, so this method is not entered again. The
  // selection is up to date only afterwards, and returning true keeps Qt from delivering the event
  // a second time. As this runs after every handled press or key, an entry that stays selected is
  // shown again.
  static_cast<QObject*>(watched)->event(event);
  tableViewSelectionDidChange();
  return true;
}

// Acts only on exactly one selected entry row; an empty or multiple selection and day rows are
// ignored. A handler, if set, takes precedence over the open database, and without either nothing
// happens.
void KvExternalTransactionListView::tableViewSelectionDidChange() {
  const std::set<int>& rows = table_->osxTableView()->selectedRowIndexes();
  if (rows.size() != 1) return;
  const int row = *rows.begin();
  if (row < 0 || row >= int(rows_.size())) return;
  const auto* entry = std::get_if<KvCDEntry*>(&rows_[row]);
  if (!entry) return;
  if (showEntry_)
    showEntry_(*entry);
  else if (database_)
    database_->showEntryInGui(*entry);
}
