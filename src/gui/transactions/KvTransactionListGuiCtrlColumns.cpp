// The columns of the multi-column transaction list: which are shown and in what order, their
// widths, the header's menu, the link between header clicks and the model's sort mode, and the
// cell of each column and row.
#include <QtCore/QPointer>
#include <QtGui/QFontMetricsF>

#include <cmath>
#include <optional>

#include "Decimal.h"
#include "FontTable.h"
#include "KvCDEntry.h"
#include "KvCDateFormatter.h"
#include "KvCNumberFormatter.h"
#include "KvCTransactionsManager.h"
#include "KvTextField.h"
#include "KvCDSplitEntry.h"
#include "KvEntryPaneGuiCtrl.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvOsxTableHeaderView.h"
#include "KvSplitRemainderDummyObject.h"
#include "KvTableColumn.h"
#include "KvTableEntryActiveCell.h"
#include "KvTableEntryAmountCell.h"
#include "KvTableEntryCategoryCell.h"
#include "KvTableEntryCheckNumberCell.h"
#include "KvTableEntryCommentCell.h"
#include "KvTableEntryContactCell.h"
#include "KvTableEntryDateCell.h"
#include "KvTableEntryFlagCell.h"
#include "KvTableEntryMediaCell.h"
#include "KvTableEntryReccuringCell.h"
#include "KvTableEntryReconcileCell.h"
#include "KvTableEntryTitleCell.h"
#include "KvTableSplitButtonCell.h"
#include "KvTransactionListColumn.h"
#include "KvTransactionListCtrl.h"
#include "KvTransactionListDrawing.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvTransactionListHeaderDecorView.h"
#include "UserDefaults.h"

namespace {

// One stored list answers two questions: an identifier that is in it is shown, and its position is
// its place. The exceptions are handled in addStandardTransactionListColumns().
const QString kColumnOrderKey = QStringLiteral("transactionListColumnOrder");
const QString kReconcilingKey = KvTransactionListCtrl::reconcilingAvailabilityKey();

// Each column has a stored entry of its own, so the identifier "date" gives the key
// "transactionsColumn_date".
QString columnWidthKey(const QString& identifier) {
  return QStringLiteral("transactionsColumn_%1").arg(identifier);
}

// The width a cell's field needs to show `texts` whole in `font`: the widest text, the field's
// insets (3 each side) and a little room between it and the column's edge.
double widthForTexts(const QFont& font, const QStringList& texts) {
  const QFontMetricsF metrics(font);
  double widest = 0;
  for (const QString& text : texts) widest = std::max(widest, metrics.horizontalAdvance(text));
  // A widest text of 71.3 is rounded up to 72 and gives 82. An empty list gives 10, the margins
  // alone.
  return std::ceil(widest) + 6 + 4;
}

// The amounts among `amounts` whose text may be the widest in `font`. Formatting every amount
// of a long list took most of a rebuild of its rows. Where the font's digits are all of one
// width (as in the faces the list uses), an amount's text is as wide as its sign and its number
// of digits make it (two decimals, the group separators following the digits), so the largest
// amount of each sign is the widest of that sign; with any other font every amount is measured.
QList<kvp::Decimal> widestAmountCandidates(const QList<kvp::Decimal>& amounts, const QFont& font) {
  const QFontMetricsF metrics(font);
  const double zero = metrics.horizontalAdvance(QLatin1Char('0'));
  // The comparison is exact on purpose of the shortcut below: a single digit of another width
  // makes the largest amount no proof of the widest text, and the whole list goes back to be
  // measured.
  for (char digit = '1'; digit <= '9'; ++digit)
    if (metrics.horizontalAdvance(QLatin1Char(digit)) != zero) return amounts;
  std::optional<kvp::Decimal> largest;
  std::optional<kvp::Decimal> smallest;
  QList<kvp::Decimal> candidates;
  for (const kvp::Decimal& amount : amounts) {
    // NaN has no place in an ordering, so it takes no part in the comparisons and is measured as a
    // text of its own.
    if (amount.isNaN()) {
      candidates << amount;
    } else if (amount.sign() < 0) {
      // Among negative amounts the smallest has the most digits. From 30, 999, -5 and -1200 the
      // candidates are 999 and -1200; zero counts with the positive ones.
      if (!smallest || amount < *smallest) smallest = amount;
    } else if (!largest || amount > *largest) {
      largest = amount;
    }
  }
  if (largest) candidates << *largest;
  if (smallest) candidates << *smallest;
  return candidates;
}

}  // namespace

// The stored identifiers in their order, without empty ones. Though const, the first call writes:
// it stores the default order, and from then on the stored list decides, even if defaultOrder()
// changes later.
QStringList KvTransactionListGuiCtrl::currentColumnIds() const {
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  const QVariant stored = defaults.objectForKey(kColumnOrderKey);
  // Only a missing value brings in the default. A stored list that is empty stays empty, which is
  // how a user who has hidden every optional column keeps that choice.
  if (stored.isValid()) {
    QStringList ids;
    for (const QVariant& id : stored.toList())
      if (!id.toString().isEmpty()) ids << id.toString();
    return ids;
  }
  const QStringList ids = KvTransactionListColumn::defaultOrder();
  defaults.setObjectForKey(ids, kColumnOrderKey);
  return ids;
}

// Gives 0 when nothing is stored, since the missing value converts to 0. The caller passes that on
// to widthFromSaved(), which settles the width the column starts with.
double KvTransactionListGuiCtrl::savedWidthForTableColumnWithIdentifier(const QString& identifier) {
  if (identifier.isEmpty()) return 0;
  const QVariantMap stored =
      kvp::UserDefaults::standardUserDefaults().dictionaryForKey(columnWidthKey(identifier));
  return stored.value(QStringLiteral("width")).toDouble();
}

// Builds the table's columns anew from the stored order, the reconciling switch and the saved
// widths. Changes of visibility and order both go through here: they store the new list first and
// then call this, so nothing has to be patched in the existing columns.
void KvTransactionListGuiCtrl::addStandardTransactionListColumns() {
  KvOsxTableView* inner = table_ ? table_->osxTableView() : nullptr;
  if (!inner) return;
  const QStringList ids = currentColumnIds();
  const bool reconciling = kvp::UserDefaults::standardUserDefaults().boolForKey(kReconcilingKey);
  std::vector<const KvTransactionListColumn*> present;
  for (const KvTransactionListColumn& column : KvTransactionListColumn::all()) {
    // The reconcile column follows its own switch alone; being named in the stored list neither
    // shows nor hides it. Columns marked `always` are shown even when the list lacks them.
    const bool shown = column.identifier == QLatin1String("reconcile")
                           ? reconciling
                           : column.always || ids.contains(column.identifier);
    if (shown) present.push_back(&column);
  }
  // Listed columns in their order, then those the order does not name.
  std::vector<const KvTransactionListColumn*> ordered;
  for (const QString& id : ids)
    for (auto it = present.begin(); it != present.end(); ++it)
      if ((*it)->identifier == id) {
        // A column moves from `present` to `ordered` at its first match, so a repeated identifier
        // adds no second column and an unknown one adds nothing. The loop must end after the
        // erase, which invalidates its iterator.
        ordered.push_back(*it);
        present.erase(it);
        break;
      }
  // With the list "date", "title" and the columns title, date and amount present, the order
  // becomes date, title, amount. The rest keeps the order of KvTransactionListColumn::all().
  ordered.insert(ordered.end(), present.begin(), present.end());

  while (!inner->tableColumns().empty())
    inner->removeTableColumn(inner->tableColumns().back().get());
  // The icons are kept by identifier outside the columns, so removing the columns does not remove
  // them; they are set again below for the columns that have one.
  if (headerDecor_) headerDecor_->clearIcons();
  for (const KvTransactionListColumn* c : ordered) {
    auto column = std::make_unique<KvTableColumn>(c->identifier);
    if (c->minWidth > 0) column->setMinWidth(c->minWidth);
    if (c->maxWidth) column->setMaxWidth(*c->maxWidth);
    column->setWidth(c->widthFromSaved(savedWidthForTableColumnWithIdentifier(c->identifier)));
    column->setEditable(false);
    if (!c->titleKey.isEmpty())
      column->setTitle(KvTransactionListDrawing::core(c->titleKey.toLatin1().constData()));
    // The table owns the column from here on and `column` is empty, which is why the icon below is
    // set through `c`.
    inner->addTableColumn(std::move(column));
    if (headerDecor_ && !c->icon.isEmpty())
      headerDecor_->setIconForColumn(
          c->identifier, c->icon,
          KvTransactionListDrawing::core(c->tooltipKey.toLatin1().constData()));
  }
  // The function builds a new menu at each call, so the ticks show the list as it is stored at
  // that moment.
  if (KvOsxTableHeaderView* header = inner->headerView())
    header->setMenuTargetAction(this, [this](KvOsxTableHeaderView&) -> std::unique_ptr<QMenu> {
      return transactionColumnsMenu();
    });
  updateTableViewSortDescriptors();
  // Has to follow the building of the columns, since it looks them up in the table. It also widens
  // a column whose saved width is too small for today's texts.
  fitColumnsToTheirTexts();
  table_->reloadData();
}

// Raises the minimum widths of the date and amount columns to what their texts need. A column
// wider than that keeps its width; one that is narrower grows. Does nothing outside the
// multi-column mode.
void KvTransactionListGuiCtrl::fitColumnsToTheirTexts() {
  KvOsxTableView* inner = table_ && multiColumn_ ? table_->osxTableView() : nullptr;
  if (!inner) return;
  const auto fit = [inner](const QString& identifier, double needed) {
    const int index = inner->columnWithIdentifier(identifier);
    const KvTransactionListColumn* kind = KvTransactionListColumn::withIdentifier(identifier);
    // A hidden column has no index in the table and needs no fitting.
    if (index < 0 || !kind) return;
    KvTableColumn* column = inner->tableColumns()[size_t(index)].get();
    // With a minimum of 60 for the kind and 82 needed, the least width is 82: a column of 70 grows
    // to 82, one of 120 stays. When the amounts get shorter the minimum sinks again, but not below
    // the kind's own, and the width stays.
    const double least = std::max(kind->minWidth, needed);
    // Through the table, which lays its cells out again at once.
    if (column->minWidth() != least) inner->setMinWidthOfColumn(index, least);
    if (column->width() < least) inner->setWidthOfColumn(index, least);
  };
  // A date as wide as dates get: two-digit days and months of every month (their names where the
  // format spells them).
  QStringList dates;
  // Day 28 has two digits and exists in every month, February included, so all twelve dates are
  // valid.
  const int year = QDate::currentDate().year();
  for (int month = 1; month <= 12; ++month)
    dates << KvCDateFormatter::standardDateFormatter()->stringFromDate(
        QDateTime(QDate(year, month, 28), QTime(12, 0)));
  // Read once from a temporary field and kept for later calls, so that a refit creates no field.
  static const QFont dateFont = KvTextField(QRectF()).font();  // the date cells' field's own
  fit(QStringLiteral("date"), widthForTexts(dateFont, dates));
  // The amounts the list shows, as the amount cells write them.
  const QFont amountFont = kvp::FontTable::systemFont(15);
  // The sign is part of the width, so a split that counts against its stored sign is taken
  // negated, as its cell shows it: a stored 12.50 is measured as -12.50.
  QList<kvp::Decimal> shown;
  for (const KvCDBasisEntry* item : allShownEntries())
    shown << (KvCTransactionsManager::splitCountsAgainstItsStoredSign(item)
                  ? item->amount().negated()
                  : item->amount());
  QStringList amounts;
  KvCNumberFormatter* numbers = KvCNumberFormatter::standardNumberFormatter();
  for (const kvp::Decimal& amount : widestAmountCandidates(shown, amountFont))
    amounts << numbers->stringFromNumber(amount);
  // With no entries shown there are no texts, the needed width is 10, and the larger of that and
  // the column's own minimum applies.
  fit(QStringLiteral("amount"), widthForTexts(amountFont, amounts));
}

void KvTransactionListGuiCtrl::reloadTransactionTableViewColumns() {
  if (multiColumn_) addStandardTransactionListColumns();
}

// Offers the columns that the stored list switches on and off. Reconcile is left out because it
// follows its own switch; amount and split have no item either.
std::unique_ptr<KvMenu> KvTransactionListGuiCtrl::transactionColumnsMenu() {
  auto menu = std::make_unique<KvMenu>();
  const QStringList current = currentColumnIds();
  // Each pair holds the key of the item's text and the identifier of the column it toggles.
  const char* const items[][2] = {
      {"_FLAGS", "flag"},         {"_ACTIVE", "active"},
      {"_ENTRY_TITLE", "title"},  {"_MEDIA_TITLE", "media"},
      {"_DATE", "date"},          {"_LOCAL_REC_PART_OF_RECURRING_RULE", "recurring"},
      {"_CATEGORY", "category"},  {"_BENEFICIARY_OR_ACCOUNT_OF", "contact"},
      {"_CHECK_NUMBER", "check"}, {"_COMMENT", "comment"}};
  for (const auto& item : items)
    addColumnMenuItemWithNameImageIdentifierToMenuCurrentColumns(
        KvTransactionListDrawing::core(item[0]), QImage(), QString::fromLatin1(item[1]), menu.get(),
        current);
  return menu;
}

void KvTransactionListGuiCtrl::addColumnMenuItemWithNameImageIdentifierToMenuCurrentColumns(
    const QString& title, const QImage& image, const QString& identifier, KvMenu* menu,
    const QStringList& current) {
  if (!menu) return;
  auto* item = new KvMenuItem(
      title, image, QStringLiteral("changeVisibleColumns:"), this,
      [this](KvMenuItem& sender) { changeVisibleColumns(&sender); }, menu);
  item->setEnabled(true);
  item->setState(current.contains(identifier) ? 1 : 0);
  // The item carries the identifier itself, so changeVisibleColumns() needs neither the title,
  // which is translated, nor the position in the menu.
  item->setRepresentedObject(std::make_shared<const QString>(identifier));
  menu->addItem(item);
}

// Toggles one column in the stored list and rebuilds the columns. Hiding keeps the order of the
// others, but showing appends: from flag, title, date, hiding title leaves flag, date, and showing
// it again gives flag, date, title.
void KvTransactionListGuiCtrl::changeVisibleColumns(KvMenuItem* sender) {
  if (!sender || !sender->representedObject()) return;
  // The cast is unchecked. Any item sent here must carry a `const QString`, as
  // addColumnMenuItemWithNameImageIdentifierToMenuCurrentColumns() gives it.
  const QString identifier = *static_cast<const QString*>(sender->representedObject().get());
  if (identifier.isEmpty()) return;
  QStringList ids = currentColumnIds();
  if (ids.contains(identifier))
    ids.removeAll(identifier);
  else
    ids << identifier;
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(ids, kColumnOrderKey);
  addStandardTransactionListColumns();
}

// Stores the order the table shows now. The list then names every shown column that has an
// identifier, those marked `always` included, and so fixes their places for the next build.
void KvTransactionListGuiCtrl::tableViewDidDragTableColumn() {
  KvOsxTableView* inner = table_ ? table_->osxTableView() : nullptr;
  // A table without columns is not written back, as that would replace the stored order with an
  // empty list.
  if (inner && !inner->tableColumns().empty()) {
    QStringList ids;
    for (const auto& column : inner->tableColumns())
      if (!column->identifier().isEmpty()) ids << column->identifier();
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(ids, kColumnOrderKey);
  }
  if (table_) table_->reloadData();
}

// Moves the column at index `from` so that it ends at index `to`, both counted among the shown
// columns. Indexes out of range and a move to the same place change nothing.
void KvTransactionListGuiCtrl::moveTableColumn(int from, int to) {
  KvOsxTableView* inner = table_ ? table_->osxTableView() : nullptr;
  if (!inner || from == to || from < 0 || to < 0 || from >= inner->numberOfColumns() ||
      to >= inner->numberOfColumns())
    return;
  QStringList ids;
  for (const auto& column : inner->tableColumns()) ids << column->identifier();
  // The others close up around the moved one: from a, b, c, d a move from 0 to 2 gives b, c, a, d.
  ids.move(from, to);
  // The table moves no columns itself: the new order is stored and the columns built in it.
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(ids, kColumnOrderKey);
  addStandardTransactionListColumns();
  // Writes back the order the table really has after the build, and reloads its rows.
  tableViewDidDragTableColumn();
}

void KvTransactionListGuiCtrl::tableViewColumnDidResize(const QString& identifier) {
  KvOsxTableView* inner = table_ ? table_->osxTableView() : nullptr;
  const int index = inner && !identifier.isEmpty() ? inner->columnWithIdentifier(identifier) : -1;
  if (index < 0) return;
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  // The stored map is read first and only its width replaced, so that other values in it survive.
  QVariantMap stored = defaults.dictionaryForKey(columnWidthKey(identifier));
  // The width is stored in whole points, 81.6 as 82. The cast gives the variant one fixed type, as
  // `long` differs in size between platforms.
  stored.insert(QStringLiteral("width"),
                qint64(std::lround(inner->tableColumns()[size_t(index)]->width())));
  defaults.setObjectForKey(stored, columnWidthKey(identifier));
}

// Translates the column's sort key to the model's sort mode; without a model there is nothing to
// sort.
void KvTransactionListGuiCtrl::tableViewSortDescriptorsDidChange(const QString& key,
                                                                 bool ascending) {
  if (!model_) return;
  model_->setSortModeAscending(KvTransactionListColumn::sortModeForKey(key), ascending);
}

void KvTransactionListGuiCtrl::headerClickedAtColumn(int column) {
  KvOsxTableView* inner = table_ ? table_->osxTableView() : nullptr;
  if (!inner || column < 0 || column >= inner->numberOfColumns()) return;
  const KvTransactionListColumn* c =
      KvTransactionListColumn::withIdentifier(inner->tableColumns()[size_t(column)]->identifier());
  if (!c || c->sortKey.isEmpty()) return;  // no sort prototype: the sort stays
  // A click on the sorted column turns its direction; another column starts descending.
  const bool same =
      model_ && KvTransactionListColumn::sortKeyForMode(model_->sortMode()) == c->sortKey;
  // Sorted by date ascending, a click on date turns to descending, and a click on amount sorts by
  // amount descending. `same` is false without a model, so the model is not touched then.
  tableViewSortDescriptorsDidChange(c->sortKey, same ? !model_->sortAscending() : false);
}

// Carries the model's sort mode to the header's indicator, the opposite way to
// tableViewSortDescriptorsDidChange(). A mode that belongs to no column removes the indicator.
void KvTransactionListGuiCtrl::updateTableViewSortDescriptors() {
  if (!multiColumn_ || !model_ || !table_ || !headerDecor_) return;
  const QString key = KvTransactionListColumn::sortKeyForMode(model_->sortMode());
  if (key.isEmpty()) {
    headerDecor_->clearSortIndicator();
    return;
  }
  QString identifier;
  // The loop runs on after a match, so if several columns shared a sort key the last one would get
  // the indicator.
  for (const KvTransactionListColumn& column : KvTransactionListColumn::all())
    if (column.sortKey == key) identifier = column.identifier;
  headerDecor_->setSortIndicator(identifier, model_->sortAscending());
}

// Gives the cell for one column and row: finds the row's object, checks that the column has a cell
// for that kind of row, takes a reusable view or makes one, and fills it. Null leaves the place
// empty, as for group rows. In the single-column mode viewForRow() does the work.
QWidget* KvTransactionListGuiCtrl::viewForTableColumnRow(KvTableView& table, KvTableColumn& column,
                                                         int row) {
  if (!multiColumn_) return viewForRow(table, row);
  const std::optional<RowObject> object = objectAtIndex(row);
  if (!object || isGroupRow(*object)) return nullptr;
  // At most one of these three pointers is set. They point into `object`, so they are good only
  // while it lives.
  KvCDEntry* const* entry = std::get_if<KvCDEntry*>(&*object);
  KvCDSplitEntry* const* split = std::get_if<KvCDSplitEntry*>(&*object);
  const auto* remainder = std::get_if<std::shared_ptr<KvSplitRemainderDummyObject>>(&*object);
  const QString& id = column.identifier();
  // Which rows each column has a cell for: entry, split, remainder.
  struct Rows {
    bool entry, split, remainder;
  };
  static const std::map<QString, Rows> kRows = {
      {QStringLiteral("title"), {true, true, true}},
      {QStringLiteral("flag"), {true, false, false}},
      {QStringLiteral("amount"), {true, true, true}},
      {QStringLiteral("date"), {true, true, false}},
      {QStringLiteral("active"), {true, false, false}},
      {QStringLiteral("split"), {true, true, true}},
      {QStringLiteral("contact"), {true, false, false}},
      {QStringLiteral("category"), {true, true, false}},
      {QStringLiteral("comment"), {true, true, false}},
      {QStringLiteral("recurring"), {true, false, false}},
      {QStringLiteral("media"), {true, true, false}},
      {QStringLiteral("check"), {true, true, false}},
      {QStringLiteral("reconcile"), {true, false, false}}};
  const auto rows = kRows.find(id);
  if (rows == kRows.end()) return nullptr;
  // A split row under the flag column ends here, for instance, while the same row under the date
  // column goes on.
  if ((entry && !rows->second.entry) || (split && !rows->second.split) ||
      (remainder && !rows->second.remainder))
    return nullptr;
  KvOsxTableView* inner = table.osxTableView();
  // `typed` only tells the compiler the cell's class; callers pass a null pointer and it is not
  // dereferenced.
  const auto make = [&](const QString& reuse, auto* typed) {
    using Cell = std::remove_pointer_t<decltype(typed)>;
    // A view of another class under the same name fails the cast and is passed over for a new
    // cell.
    auto* cell = dynamic_cast<Cell*>(inner->makeViewWithIdentifier(reuse));
    if (!cell) {
      cell = new Cell(QRectF(0, 0, 200, 100));
      cell->setObjectName(reuse);
      cell->setAutoresizingMask(kvp::ViewWidthSizable);
    }
    return static_cast<KvTableBasisEntryCell*>(cell);
  };
  // The chain must know the same identifiers as kRows. A column added only there gets no cell and
  // leaves at the null check below; one added only here is turned away before it gets this far.
  KvTableBasisEntryCell* cell = nullptr;
  if (id == QLatin1String("title"))
    cell = make(QStringLiteral("TitleCell"), static_cast<KvTableEntryTitleCell*>(nullptr));
  else if (id == QLatin1String("flag"))
    cell = make(QStringLiteral("FlagCell"), static_cast<KvTableEntryFlagCell*>(nullptr));
  else if (id == QLatin1String("amount"))
    cell = make(QStringLiteral("AmountCell"), static_cast<KvTableEntryAmountCell*>(nullptr));
  else if (id == QLatin1String("date"))
    cell = make(QStringLiteral("DateCell"), static_cast<KvTableEntryDateCell*>(nullptr));
  else if (id == QLatin1String("active"))
    cell = make(QStringLiteral("ActiveCell"), static_cast<KvTableEntryActiveCell*>(nullptr));
  else if (id == QLatin1String("split"))
    cell = make(QStringLiteral("SplitButtonCell"), static_cast<KvTableSplitButtonCell*>(nullptr));
  else if (id == QLatin1String("contact"))
    cell = make(QStringLiteral("ContactCell"), static_cast<KvTableEntryContactCell*>(nullptr));
  else if (id == QLatin1String("category"))
    cell = make(QStringLiteral("CategoryCell"), static_cast<KvTableEntryCategoryCell*>(nullptr));
  else if (id == QLatin1String("comment"))
    cell = make(QStringLiteral("CommentCell"), static_cast<KvTableEntryCommentCell*>(nullptr));
  else if (id == QLatin1String("recurring"))
    cell = make(QStringLiteral("RecurringCell"), static_cast<KvTableEntryReccuringCell*>(nullptr));
  else if (id == QLatin1String("media"))
    cell = make(QStringLiteral("MediaCell"), static_cast<KvTableEntryMediaCell*>(nullptr));
  else if (id == QLatin1String("check"))
    cell = make(QStringLiteral("CheckCell"), static_cast<KvTableEntryCheckNumberCell*>(nullptr));
  else if (id == QLatin1String("reconcile"))
    cell = make(QStringLiteral("RecocileCell"), static_cast<KvTableEntryReconcileCell*>(nullptr));
  if (!cell) return nullptr;
  if (auto* category = dynamic_cast<KvTableEntryCategoryCell*>(cell))
    category->setInspectorGuiCtrl(inspector_);
  // A reused button may come from an entry's row, so on split and remainder rows the controller is
  // cleared and not just left unset.
  if (auto* splitButton = dynamic_cast<KvTableSplitButtonCell*>(cell))
    splitButton->setTransactionGuiCtrl(entry ? this : nullptr);
  if (entry)
    cell->setEntry(*entry);
  else if (split)
    cell->setEntry(*split);
  else if (remainder)
    cell->setSplitRemainderObject(*remainder);
  // Set at every call, as a reused cell may have been filled before under other conditions.
  cell->setTransactionsManager(model_ ? model_->transaction_manager() : nullptr);
  return cell;
}

KvTransactionListHeaderDecorView* KvTransactionListGuiCtrl::headerDecorView() const {
  return headerDecor_;
}
