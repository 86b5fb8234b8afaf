/*
 * Builds and drives the suggestion window under a text field. The static show function creates the
 * window, has the table built, then sets the row limit and the data source before the entries,
 * because the height is computed from both. The table reads its rows back from this object, which
 * answers from its own list of entries. Keyboard and mouse choices both take the table's selected
 * row and end at the delegate, which may destroy the list, so no member is touched after that
 * call.
 */
#include "KvAutocompletionView.h"

#include <QtGui/QMouseEvent>

#include <cmath>

#include "KvAutocompletionViewDataSource.h"
#include "KvAutocompletionViewProtocol.h"
#include "KvAutocompletionViewTableCell.h"
#include "KvColor.h"
#include "KvLabel.h"
#include "KvOsxTableView.h"
#include "KvTableView.h"
#include "KvTextField.h"
#include "KvTransactionListRowView.h"
#include "KvView.h"

namespace {

// Looked up when the table is asked for a reusable cell and set as a new cell's object name; both
// uses must give the same string, or a cell is never found again.
const QString& fallbackIdentifier() {
  static const QString identifier = QStringLiteral("AutocompletionFallbackView");
  return identifier;
}

const QString& rowViewIdentifier() {
  static const QString identifier = QStringLiteral("selectionRowView");
  return identifier;
}

}  // namespace

KvAutocompletionView::KvAutocompletionView(QWidget* attachmentTarget)
    : KvAttachedWindow(attachmentTarget) {}

// The table is a child widget that is still alive at this point, so its links back to this object
// are cut before the base classes are torn down.
KvAutocompletionView::~KvAutocompletionView() {
  detachFromField();
  if (table_) {
    table_->setDataSource(nullptr);
    if (table_->osxTableView()) table_->osxTableView()->removeEventFilter(this);
  }
  dataSource_ = nullptr;
  delegate_ = nullptr;
}

KvTextField* KvAutocompletionView::textField() const {
  return dynamic_cast<KvTextField*>(attachmentTarget());
}

// Clears the field's pointer only if it still names this list, so a list that has since taken its
// place stays registered.
void KvAutocompletionView::detachFromField() {
  KvTextField* field = textField();
  if (field && field->autocompletionView() == this) field->setAutocompletionView(nullptr);
}

std::unique_ptr<KvAutocompletionView> KvAutocompletionView::showAutocompletionForTextField(
    KvTextField* field, const QVariantList& objects, KvAutocompletionViewDataSource* dataSource,
    KvAutocompletionViewProtocol* delegate, double visibleRows,
    std::optional<double> minimumWidth) {
  if (!field || !dataSource || !delegate || objects.isEmpty()) return nullptr;
  double width = field->frame().width();
  // The minimum counts in whole points: a field 180 wide with a minimum of 260.7 gives a starting
  // width of 260, while a field 300 wide keeps 300.
  if (minimumWidth && std::trunc(*minimumWidth) > width) width = std::trunc(*minimumWidth);
  auto list = std::make_unique<KvAutocompletionView>(field);
  list->setMinimumWidth(minimumWidth);
  list->setBorderColor(KvColor::kavaroTextFieldBorderColor());
  list->setDistanceToAttachmentTarget(2);
  list->autocompletionViewSetup();
  list->setWidth(width);
  list->show();
  list->setMaxItemsToShowBeforeScrolling(visibleRows);
  list->setAutocompletionDatasource(dataSource);
  list->setCompletionObjects(objects);
  list->setAutocompletionDelegate(delegate);
  field->setAutocompletionView(list.get());
  return list;
}

void KvAutocompletionView::autocompletionViewSetup() {
  KvView* box = contentContainerView();
  table_ = new KvTableView(box->bounds(), box);
  table_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  table_->setIntercellSpacing(QSizeF(0, 0));
  table_->osxTableView()->setFocusPolicy(Qt::NoFocus);
  table_->setFocusPolicy(Qt::NoFocus);
  // The table draws no background of its own: the box's shows through.
  box->setBackgroundColor(KvColor::kavaroTextFieldBackgroundColor());
  table_->setScrollerBackgroundColor(KvColor::clearColor());
  table_->setDataSource(this);
  table_->osxTableView()->installEventFilter(this);
  box->addSubview(table_);
  table_->show();
}

void KvAutocompletionView::layoutSubviews() {
  if (!table_) return;
  table_->setFrame(QRectF(0, 0, contentContainerView()->frame().width(), table_->frame().height()));
}

// The floor drops the limit's fraction; the half row is added whenever there are more entries than
// whole rows. With a limit of 4.5 and rows of 30 points, 6 entries give 4 * 30 + 15 = 135 and 4
// entries give 120.
double KvAutocompletionView::neededListHeight() const {
  if (!dataSource_) return 0;
  const int n = int(std::floor(maxItems_));
  double height = 0;
  for (int i = 0; i < objects_.size() && i < n; ++i)
    height += dataSource_->rowHeightForObject(objects_.at(i));
  if (objects_.size() > n && n >= 0) height += dataSource_->rowHeightForObject(objects_.at(n)) / 2;
  return height;
}

void KvAutocompletionView::setCompletionObjects(const QVariantList& objects) {
  objects_.clear();
  if (objects.isEmpty()) {
    // The entries are already gone, and the delegate may destroy the list in this call, so the
    // method returns at once.
    shouldClose();
    return;
  }
  objects_ = objects;
  if (table_) {
    // The selection is a row number that belonged to the former entries and would point at an
    // unrelated one.
    table_->osxTableView()->deselectAll();
    table_->reloadData();
  }
  setHeight(neededListHeight());
  if (table_) table_->setFrame(contentContainerView()->bounds());
}

void KvAutocompletionView::selectNextAutocompletionObject() {
  if (!table_ || objects_.isEmpty()) return;
  KvOsxTableView* table = table_->osxTableView();
  const int selected = table->selectedRow();
  // Wraps round: with 3 entries, row 2 leads to row 0. Without a selection it starts at row 0 too.
  const int next = selected < 0 || selected + 1 >= int(objects_.size()) ? 0 : selected + 1;
  table->selectRowIndexes({next}, false);
  table->scrollRowToVisible(next);
}

void KvAutocompletionView::selectPreviousAutocompletionObject() {
  if (!table_ || objects_.isEmpty()) return;
  KvOsxTableView* table = table_->osxTableView();
  const int selected = table->selectedRow();
  // Row 0 wraps to the last row, which is row 2 of 3 entries; without a selection it takes the
  // first row, as the other direction does.
  const int previous = selected < 0 ? 0 : selected == 0 ? int(objects_.size()) - 1 : selected - 1;
  table->selectRowIndexes({previous}, false);
  table->scrollRowToVisible(previous);
}

bool KvAutocompletionView::useSelectedAutocompletionObject() {
  if (!table_ || !delegate_ || objects_.isEmpty()) return false;
  const int selected = table_->osxTableView()->selectedRow();
  if (selected < 0 || selected >= objects_.size()) return false;
  // A copy: the delegate may close and destroy the list.
  const QVariant object = objects_.at(selected);
  delegate_->userDidSelectAutocompletionObject(object);
  return true;
}

void KvAutocompletionView::shouldClose() {
  if (delegate_) delegate_->autocompletionShouldClose(*this);
}

void KvAutocompletionView::close() {
  // Must come first: the base class lets go of the target, and textField() finds the field through
  // it.
  detachFromField();
  KvAttachedWindow::close();
}

void KvAutocompletionView::tableViewClicked() {
  if (!table_ || !delegate_ || objects_.isEmpty()) return;
  const int selected = table_->osxTableView()->selectedRow();
  if (selected < 0 || selected >= objects_.size()) return;
  const QVariant object = objects_.at(selected);
  delegate_->userDidSelectAutocompletionObject(object);
}

bool KvAutocompletionView::eventFilter(QObject* watched, QEvent* event) {
  if (table_ && watched == table_->osxTableView() && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // After the click's dispatch: the choice may close and destroy the list and its table.
    QMetaObject::invokeMethod(
        this, [this] { tableViewClicked(); }, Qt::QueuedConnection);
    // False lets the table handle the release itself. The queued call has this object as its
    // context, so Qt drops it if the list is destroyed before it runs.
    return false;
  }
  return KvAttachedWindow::eventFilter(watched, event);
}

int KvAutocompletionView::numberOfRowsInTableView(KvTableView& table) {
  return &table == table_ ? int(objects_.size()) : 0;
}

// Answers 1 point for a row without an entry or without a data source, so the lookup below stays
// in range.
std::optional<double> KvAutocompletionView::heightOfRow(KvTableView& /*table*/, int row) {
  if (!dataSource_ || row < 0 || row >= objects_.size()) return 1.0;
  return dataSource_->rowHeightForObject(objects_.at(row));
}

QWidget* KvAutocompletionView::viewForRow(KvTableView& table, int row) {
  if (row < 0 || row >= objects_.size()) return nullptr;
  const QVariant& object = objects_.at(row);
  if (dataSource_) {
    if (QWidget* view = dataSource_->autocompletionViewWantsViewForObject(*this, object))
      return view;
  }
  auto* cell = dynamic_cast<KvAutocompletionViewTableCell*>(
      table.osxTableView()->makeViewWithIdentifier(fallbackIdentifier()));
  if (!cell) {
    cell =
        new KvAutocompletionViewTableCell(QRectF(0, 0, table.osxTableView()->frame().width(), 20));
    cell->setObjectName(fallbackIdentifier());
  }
  // Set on each call, since a reused cell still shows the text of its former entry.
  cell->textLabel()->setText(object.toString());
  return cell;
}

QWidget* KvAutocompletionView::rowViewForRow(KvTableView& table, int row) {
  KvTableRowView* view = table.osxTableView()->makeRowViewWithIdentifier(rowViewIdentifier());
  if (!view) {
    auto* rowView = new KvTransactionListRowView();
    rowView->setFrame(QRectF(0, 0, 200, heightOfRow(table, row).value_or(20)));
    rowView->setObjectName(rowViewIdentifier());
    // The list's background colour rather than a fixed white: under a dark theme the rows' light
    // texts would vanish on white.
    rowView->setKvBackgroundColor(KvColor::kavaroTextFieldBackgroundColor());
    view = rowView;
  }
  return view;
}

// Out of line: a unity batch may see this header without the table view's.
KvTableView* KvAutocompletionView::tableView() const { return table_; }
