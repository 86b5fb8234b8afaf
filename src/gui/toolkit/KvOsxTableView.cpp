#include "KvOsxTableView.h"

#include "KvRefusedInputHold.h"

#include <QtWidgets/QApplication>
#include <QtCore/QDebug>

#include <QtCore/QScopedValueRollback>
#include <QtCore/QTimer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <cmath>

#include "KeyCode.h"
#include "KvColor.h"
#include "KvOsxTableHeaderView.h"
#include "KvKeyViewChain.h"
#include "KvOsxTableViewDelegateProtocol.h"
#include "KvTableColumn.h"
#include "KvTableRowView.h"
#include "KvTableView.h"
#include "KvTextFieldCellView.h"
#include "PreviewPanel.h"
#include "ScrollReveal.h"

namespace {
// The reuse identifier of the text cells the table makes for object values.
QString textCellIdentifier() { return QStringLiteral("KvTableTextCell"); }
}  // namespace

KvOsxTableView::KvOsxTableView(KvTableView& facade, QWidget* parent)
    : kvp::View<QWidget>(parent), facade_(facade) {
  setFocusPolicy(Qt::StrongFocus);
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
    connect(app, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { revealKeyHolder(now); });
}

KvOsxTableView::~KvOsxTableView() = default;

void KvOsxTableView::reloadData() {
  for (LiveRow& row : visible_) park(row);
  visible_.clear();
  offsets_.assign(1, 0.0);
  KvTableViewDataSource* source = facade_.dataSource();
  const int count = source ? std::max(0, source->numberOfRowsInTableView(facade_)) : 0;
  rowCount_ = count;
  for (auto it = selection_.begin(); it != selection_.end();) {
    it = *it >= count ? selection_.erase(it) : std::next(it);
  }
  // Fewer rows than before (another account's shorter list in the same table) may end above the
  // offset scrolled to: kept, it would show no row and leave no scroll bar to come back with.
  // The heights down to the offset's screen tell whether the rows reach it.
  if (scrollOffset_ > 0) {
    extendOffsetsBelow(scrollOffset_ + frame().height());
    if (int(offsets_.size()) > rowCount_)
      scrollOffset_ = std::min(
          scrollOffset_, std::max(0.0, offsets_.back() + facade_.bottomInset() - frame().height()));
  }
  facade_.syncScrollBar();
  tile();
  // Tiling asked the first screen for its heights: the scroll range counts them, not the
  // estimate it had before (when those were all the rows, no later pass corrects it).
  facade_.syncScrollBar();
  // The first screen is asked for its heights now; the rest once the first paint is out.
  if (offsets_.size() <= size_t(rowCount_))
    QTimer::singleShot(0, this, [this] { finishPendingHeights(); });
}

void KvOsxTableView::finishPendingHeights() {
  KvTableViewDataSource* source = facade_.dataSource();
  const int count = source ? std::max(0, source->numberOfRowsInTableView(facade_)) : 0;
  if (count != rowCount_) {
    reloadData();  // the rows changed without a reload: ask again from the start
    return;
  }
  extendOffsetsToRow(rowCount_);
  facade_.syncScrollBar();
}

void KvOsxTableView::extendOffsetsToRow(int row) const {
  row = std::min(row, rowCount_);
  if (int(offsets_.size()) > row) return;
  KvTableViewDataSource* source = facade_.dataSource();
  const double spacing = intercellSpacing_.height();
  if (row == rowCount_) offsets_.reserve(size_t(rowCount_) + 1);
  for (int next = int(offsets_.size()) - 1; next < row; ++next) {
    const double height =
        source ? source->heightOfRow(facade_, next).value_or(defaultRowHeight_) : defaultRowHeight_;
    offsets_.push_back(offsets_.back() + std::max(0.0, height) + spacing);
  }
}

void KvOsxTableView::extendOffsetsBelow(double y) const {
  // In steps, so that a y far down asks for a whole batch of rows at once.
  size_t step = 64;
  while (offsets_.back() <= y && int(offsets_.size()) <= rowCount_) {
    extendOffsetsToRow(int(offsets_.size() - 1 + step));
    step = std::min<size_t>(step * 2, 1 << 16);
  }
}

double KvOsxTableView::totalHeight() const {
  extendOffsetsToRow(rowCount_);
  return offsets_.back();
}

double KvOsxTableView::estimatedTotalHeight() const {
  const int known = int(offsets_.size()) - 1;
  if (known >= rowCount_) return offsets_.back();
  const double average =
      known > 0 ? offsets_.back() / known : defaultRowHeight_ + intercellSpacing_.height();
  return offsets_.back() + average * (rowCount_ - known);
}

void KvOsxTableView::reloadDataForRowIndexesColumnIndexes(const std::set<int>& rows,
                                                          const std::set<int>& columns) {
  for (const int row : rows) {
    const auto it = visible_.find(row);
    if (it == visible_.end()) continue;
    LiveRow& live = *it;
    const QPointer<QWidget> previous = fillingRowView_;
    fillingRowView_ = live.rowView;
    for (const int column : columns) {
      if (column < 0 || column >= int(live.cells.size())) continue;
      parkCell(live.cells[size_t(column)]);
      live.cells[size_t(column)] = makeCell(column, row);
      if (QWidget* cell = live.cells[size_t(column)]) adoptCell(*cell, live.rowView);
    }
    fillingRowView_ = previous;
    placeCells(live, rectOfRow(row).height());
    showSelection(live, selection_.count(row) > 0);
  }
  hideParkedViews();
}

int KvOsxTableView::rowAtPoint(const QPointF& point) const {
  if (point.y() < 0) return -1;
  extendOffsetsBelow(point.y());
  if (point.y() >= offsets_.back()) return -1;  // below the last row
  const auto it = std::upper_bound(offsets_.begin(), offsets_.end(), point.y());
  return int(it - offsets_.begin()) - 1;
}

std::pair<int, int> KvOsxTableView::rowsInRect(const QRectF& rect) const {
  const int count = numberOfRows();
  if (count == 0 || rect.height() <= 0) return {0, 0};
  extendOffsetsBelow(rect.bottom());
  const auto first = std::upper_bound(offsets_.begin(), offsets_.end(), rect.top());
  const auto last = std::lower_bound(offsets_.begin(), offsets_.end(), rect.bottom());
  const int begin = std::clamp(int(first - offsets_.begin()) - 1, 0, count);
  const int end = std::clamp(int(last - offsets_.begin()), begin, count);
  return {begin, end};
}

QRectF KvOsxTableView::rectOfRow(int row) const {
  if (row < 0 || row >= numberOfRows()) return QRectF();
  extendOffsetsToRow(row + 1);
  return QRectF(0, offsets_[size_t(row)], std::max(contentWidth(), frame().width()),
                offsets_[size_t(row) + 1] - offsets_[size_t(row)]);
}

KvTableColumn* KvOsxTableView::addTableColumn(std::unique_ptr<KvTableColumn> column) {
  if (!column) return nullptr;
  columns_.push_back(std::move(column));
  columnsChanged();
  return columns_.back().get();
}

void KvOsxTableView::removeTableColumn(const KvTableColumn* column) {
  const auto it = std::find_if(columns_.begin(), columns_.end(),
                               [column](const auto& c) { return c.get() == column; });
  if (it == columns_.end()) return;
  const size_t index = size_t(it - columns_.begin());
  for (LiveRow& live : visible_) {
    if (index < live.cells.size()) {
      parkCell(live.cells[index]);
      live.cells.erase(live.cells.begin() + std::ptrdiff_t(index));
    }
  }
  columns_.erase(it);
  columnsChanged();
}

int KvOsxTableView::columnWithIdentifier(const QString& identifier) const {
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i]->identifier() == identifier) return int(i);
  }
  return -1;
}

QRectF KvOsxTableView::rectOfColumn(int column) const {
  if (column < 0 || column >= numberOfColumns()) return QRectF();
  double x = 0;
  for (int i = 0; i < column; ++i) x += columns_[size_t(i)]->width() + intercellSpacing_.width();
  return QRectF(x, 0, columns_[size_t(column)]->width() + intercellSpacing_.width(), totalHeight());
}

int KvOsxTableView::columnAtPoint(const QPointF& point) const {
  if (point.x() < 0) return -1;
  double x = 0;
  for (size_t i = 0; i < columns_.size(); ++i) {
    x += columns_[i]->width() + intercellSpacing_.width();
    if (point.x() < x) return int(i);
  }
  return -1;
}

QRectF KvOsxTableView::frameOfCellAtColumnRow(int column, int row) const {
  const QRectF c = rectOfColumn(column);
  const QRectF r = rectOfRow(row);
  if (c.isEmpty() || r.isNull()) return QRectF();
  const QSizeF s = intercellSpacing_;
  // The spacing's odd point falls after the cell, so a 1-pt gap stays on whole points.
  return QRectF(c.x() + std::floor(s.width() / 2), r.y() + std::floor(s.height() / 2),
                std::max(0.0, c.width() - s.width()), std::max(0.0, r.height() - s.height()));
}

void KvOsxTableView::setWidthOfColumn(int column, double width) {
  if (column < 0 || column >= numberOfColumns()) return;
  columns_[size_t(column)]->setWidth(width);
  columnsChanged();
}

void KvOsxTableView::setMinWidthOfColumn(int column, double width) {
  if (column < 0 || column >= numberOfColumns()) return;
  columns_[size_t(column)]->setMinWidth(width);
  columnsChanged();
}

double KvOsxTableView::contentWidth() const {
  double width = 0;
  for (const auto& column : columns_) width += column->width() + intercellSpacing_.width();
  return width;
}

void KvOsxTableView::setIntercellSpacing(const QSizeF& spacing) {
  const double change = spacing.height() - intercellSpacing_.height();
  intercellSpacing_ = spacing;
  // Every row grows by the change: shift the tops without asking the data source again.
  for (size_t i = 1; i < offsets_.size(); ++i) offsets_[i] += double(i) * change;
  columnsChanged();
}

void KvOsxTableView::setColumnAutoresizingStyle(int style) {
  columnAutoresizingStyle_ = style;
  columnsChanged();
}

KvOsxTableHeaderView* KvOsxTableView::headerView() const { return headerView_; }

void KvOsxTableView::setHeaderView(KvOsxTableHeaderView* header) {
  headerView_ = header;
  if (headerView_) headerView_->setTableView(this);
}

void KvOsxTableView::sizeColumnsToFit() {
  if (columnAutoresizingStyle_ != 5 || columns_.empty()) return;
  double others = intercellSpacing_.width();
  for (size_t i = 1; i < columns_.size(); ++i)
    others += columns_[i]->width() + intercellSpacing_.width();
  columns_.front()->setWidth(frame().width() - others);
}

void KvOsxTableView::columnsChanged() {
  sizeColumnsToFit();
  facade_.syncScrollBar();
  setHorizontalOffset(horizontalOffset_);  // clamped to the new width
  tile();
  if (headerView_) headerView_->update();
}

void KvOsxTableView::setHorizontalOffset(double offset) {
  offset = std::clamp(offset, 0.0, std::max(0.0, contentWidth() - frame().width()));
  if (offset == horizontalOffset_) return;
  horizontalOffset_ = offset;
  tile();
  if (headerView_) headerView_->update();
}

void KvOsxTableView::setScrollOffset(double offset) {
  offset = std::clamp(offset, 0.0,
                      std::max(0.0, totalHeight() + facade_.bottomInset() - frame().height()));
  if (offset == scrollOffset_) return;
  scrollOffset_ = offset;
  tile();
}

void KvOsxTableView::scrollRowToVisible(int row) {
  const QRectF rect = rectOfRow(row);
  if (rect.isNull()) return;
  if (rect.top() < scrollOffset_) {
    setScrollOffset(rect.top());
  } else if (const double shown = frame().height() - facade_.bottomInset();
             rect.bottom() > scrollOffset_ + shown) {
    setScrollOffset(rect.bottom() - shown);
  }
  facade_.syncScrollBar();
}

void KvOsxTableView::scrollRectToVisible(const QRectF& rect) {
  if (rect.isEmpty()) return;
  setScrollOffset(kvp::revealedOffset(scrollOffset_, rect.top(), rect.height(),
                                      frame().height() - facade_.bottomInset()));
  setHorizontalOffset(
      kvp::revealedOffset(horizontalOffset_, rect.left(), rect.width(), frame().width()));
  facade_.syncScrollBar();
}

void KvOsxTableView::revealKeyHolder(QWidget* focus) {
  if (!focus || focus == this || !isAncestorOf(focus)) return;
  if (tiling_) {
    // Rows being placed: the keys' place is known once they stand.
    QTimer::singleShot(0, this, [this] { revealKeyHolder(QApplication::focusWidget()); });
    return;
  }
  const auto [column, row] = cellHoldingView(focus);
  if (row < 0) return;
  QWidget* cell = viewAtColumnRow(column, row);
  const QWidget* control = kvp::controlToRevealFor(focus, cell);
  const QPointF offset(horizontalOffset_, scrollOffset_);
  const QRectF controlRect(QPointF(control->mapTo(this, QPoint(0, 0))) + offset,
                           QSizeF(control->size()));
  scrollRectToVisible(frameOfCellAtColumnRow(column, row));
  scrollRectToVisible(controlRect);
}

void KvOsxTableView::selectRowIndexes(const std::set<int>& rows, bool extend) {
  if (!extend) selection_.clear();
  for (int row : rows) {
    if (row < 0 || row >= numberOfRows()) continue;
    if (!allowsMultiple_) selection_.clear();
    selection_.insert(row);
  }
  for (auto it = visible_.begin(); it != visible_.end(); ++it) {
    showSelection(*it, selection_.count(it.key()) > 0);
  }
}

void KvOsxTableView::deselectAll() {
  if (!allowsEmpty_) return;
  selectRowIndexes({}, false);
}

void KvOsxTableView::setDrawRightInspectorBorder(bool on) {
  drawRightBorder_ = on;
  update();
}

QWidget* KvOsxTableView::viewAtColumnRow(int column, int row) const {
  const auto it = visible_.constFind(row);
  if (it == visible_.cend() || column < 0 || column >= int(it->cells.size())) return nullptr;
  return it->cells[size_t(column)].data();
}

KvTableRowView* KvOsxTableView::rowViewAtRow(int row) const {
  const auto it = visible_.constFind(row);
  return it == visible_.cend() ? nullptr : it->rowView.data();
}

QWidget* KvOsxTableView::makeViewWithIdentifier(const QString& identifier) {
  // A cell parked in the row view being filled needs no new parent: those come first.
  auto found = reusePool_.end();
  for (auto it = reusePool_.begin(); it != reusePool_.end(); ++it) {
    if (!*it || (*it)->objectName() != identifier) continue;
    if (found == reusePool_.end()) found = it;
    if (!fillingRowView_ || (*it)->parentWidget() == fillingRowView_) {
      found = it;
      break;
    }
  }
  if (found == reusePool_.end()) return nullptr;
  QWidget* view = *found;
  reusePool_.erase(found);
  // Moved into the row being filled before the data source fills it: Qt hides a shown widget
  // it moves, and a hidden cell lets go of its objects.
  if (fillingRowView_ && view->parentWidget() != fillingRowView_) view->setParent(fillingRowView_);
  return view;
}

KvTableRowView* KvOsxTableView::makeRowViewWithIdentifier(const QString& identifier) {
  for (auto it = rowViewPool_.begin(); it != rowViewPool_.end(); ++it) {
    if (*it && (*it)->objectName() == identifier) {
      KvTableRowView* view = *it;
      rowViewPool_.erase(it);
      return view;
    }
  }
  return nullptr;
}

void KvOsxTableView::parkCell(QPointer<QWidget>& cell) {
  if (!cell) return;
  // An edit running in a cell that scrolls away keeps what was typed.
  if (auto* text = dynamic_cast<KvTextFieldCellView*>(cell.data())) {
    parking_ = true;
    text->endEditing(true);
    parking_ = false;
  }
  // Parked in place: moving a cell to the table and back re-resolves its style, font and palette
  // each time, which costs more than painting it. It is hidden once the rows are placed
  // (hideParkedViews), unless a new row took it back meanwhile: hiding and showing a cell again
  // walks all its subviews twice.
  reusePool_.emplace_back(cell);
  cell = nullptr;
}

void KvOsxTableView::hideParkedViews() {
  // Cells first: a row view hidden afterwards need not visit them.
  for (const QPointer<QWidget>& cell : reusePool_)
    if (cell && !cell->isHidden()) cell->hide();
  for (const QPointer<KvTableRowView>& view : rowViewPool_)
    if (view && !view->isHidden()) view->hide();
}

void KvOsxTableView::adoptCell(QWidget& cell, QWidget* rowView) {
  if (cell.parentWidget() != rowView) cell.setParent(rowView);
  cell.show();
}

void KvOsxTableView::park(LiveRow& row) {
  for (QPointer<QWidget>& cell : row.cells) parkCell(cell);
  if (row.rowView) rowViewPool_.emplace_back(row.rowView);
}

QWidget* KvOsxTableView::makeCell(int column, int row) {
  KvTableViewDataSource* source = facade_.dataSource();
  if (!source || column < 0 || column >= numberOfColumns()) return nullptr;
  KvTableColumn& tableColumn = *columns_[size_t(column)];
  if (QWidget* view = source->viewForTableColumnRow(facade_, tableColumn, row)) return view;
  const QVariant value = source->objectValueForTableColumnRow(facade_, tableColumn, row);
  if (!value.isValid()) return nullptr;
  auto* text = static_cast<KvTextFieldCellView*>(makeViewWithIdentifier(textCellIdentifier()));
  if (!text) {
    text = new KvTextFieldCellView();
    text->setObjectName(textCellIdentifier());
    text->cell().setControlType(2);
    text->cell().setTextInsets(QMarginsF(2, 0, 2, 0));
    text->cell().setVerticalTextAlignment(1);
  }
  text->setText(value.toString());
  text->setEditable(tableColumn.isEditable());
  const QString identifier = tableColumn.identifier();
  text->setEndEditingAction([this, identifier, row](const QString& edited) {
    const auto store = [this, identifier, row, edited] {
      KvTableViewDataSource* target = facade_.dataSource();
      const int index = columnWithIdentifier(identifier);
      if (target && index >= 0 && row < numberOfRows()) {
        target->setObjectValueForTableColumnRow(facade_, edited, *columns_[size_t(index)], row);
      }
    };
    // An edit ended by tiling is stored once the tiling is done: the data source may reload.
    if (parking_) {
      QTimer::singleShot(0, this, store);
    } else {
      store();
    }
  });
  return text;
}

void KvOsxTableView::showSelection(LiveRow& live, bool selected) {
  if (live.rowView) live.rowView->setSelected(selected);
  // The text cells the table made take the light text of a selected row.
  for (const QPointer<QWidget>& cell : live.cells) {
    if (auto* text = dynamic_cast<KvTextFieldCellView*>(cell.data());
        text && text->objectName() == textCellIdentifier()) {
      const std::optional<KvColor> color =
          selected ? std::optional<KvColor>(KvColor::kavaroOrganizerSelectedFontColor())
                   : std::nullopt;
      if (text->cell().textColor() == color) continue;
      text->cell().setTextColor(color);
      text->update();
    }
  }
}

void KvOsxTableView::placeCells(LiveRow& live, double rowHeight) {
  const QSizeF spacing = intercellSpacing_;
  const double height = std::max(0.0, rowHeight - spacing.height());
  double x = 0;
  for (size_t column = 0; column < live.cells.size() && column < columns_.size(); ++column) {
    const double width = columns_[column]->width();
    if (QWidget* cell = live.cells[column]) {
      const QRectF rect(x + std::floor(spacing.width() / 2), std::floor(spacing.height() / 2),
                        width, height);
      if (auto* view = kvp::ViewInterface::viewOf(cell)) {
        view->setFrame(rect);
      } else {
        cell->setGeometry(rect.toRect());
      }
    }
    x += width + spacing.width();
  }
}

bool KvOsxTableView::editColumnRow(int column, int row, bool select) {
  if (column < 0 || column >= numberOfColumns() || row < 0 || row >= numberOfRows()) return false;
  if (!columns_[size_t(column)]->isEditable()) return false;
  scrollRowToVisible(row);
  auto* text = dynamic_cast<KvTextFieldCellView*>(viewAtColumnRow(column, row));
  return text && text->beginEditing(select);
}

void KvOsxTableView::tile() {
  const QScopedValueRollback<bool> tiling(tiling_, true);
  const double width = std::max(contentWidth(), frame().width());
  const auto [begin, end] = rowsInRect(QRectF(0, scrollOffset_, width, frame().height()));
  for (auto it = visible_.begin(); it != visible_.end();) {
    if (it.key() < begin || it.key() >= end) {
      park(*it);
      it = visible_.erase(it);
    } else {
      ++it;
    }
  }
  KvTableViewDataSource* source = facade_.dataSource();
  const int columnCount = numberOfColumns();
  for (int row = begin; row < end && source; ++row) {
    LiveRow& live = visible_[row];
    const QRectF rect = rectOfRow(row);
    if (!live.rowView) {
      auto* custom = qobject_cast<QWidget*>(source->rowViewForRow(facade_, row));
      live.rowView = dynamic_cast<KvTableRowView*>(custom);
      if (!live.rowView) {
        while (!rowViewPool_.empty() && !live.rowView) {
          live.rowView = rowViewPool_.back();
          rowViewPool_.pop_back();
        }
        if (!live.rowView) live.rowView = new KvTableRowView(this);
      }
      if (live.rowView->parentWidget() != this) live.rowView->setParent(this);
    }
    if (int(live.cells.size()) != columnCount) {
      const QPointer<QWidget> previous = fillingRowView_;
      fillingRowView_ = live.rowView;
      live.cells.resize(size_t(columnCount));
      for (int column = 0; column < columnCount; ++column) {
        if (live.cells[size_t(column)]) continue;
        live.cells[size_t(column)] = makeCell(column, row);
        if (QWidget* cell = live.cells[size_t(column)]) adoptCell(*cell, live.rowView);
      }
      fillingRowView_ = previous;
    }
    showSelection(live, selection_.count(row) > 0);
    // Through the view's frame, so that its subviews follow the size now and not when a deferred
    // resize event arrives after the cells below have their final frames.
    live.rowView->setFrame(QRectF(double(std::lround(-horizontalOffset_)),
                                  double(std::lround(rect.top() - scrollOffset_)),
                                  double(std::lround(width)), double(std::lround(rect.height()))));
    placeCells(live, rect.height());
    live.rowView->show();
  }
  hideParkedViews();
  chainRowControls();
  // Parked views beyond a screenful are not worth keeping.
  const size_t keep = size_t(std::max(8, 2 * (end - begin) * std::max(1, columnCount)));
  while (reusePool_.size() > keep) {
    if (reusePool_.front()) reusePool_.front()->deleteLater();
    reusePool_.erase(reusePool_.begin());
  }
  update();
}

void KvOsxTableView::chainRowControls() {
  // Rows are made, and taken back from the pool, in whatever order the scrolling asks for them:
  // left so, Tab would visit their controls in the order of their making. They follow the list
  // in row order instead, right after the list (or, where the list itself takes no focus, after
  // the control before it).
  QList<QWidget*> order;
  if (focusPolicy() != Qt::NoFocus) {
    order << this;
  } else {
    for (QWidget* before = previousInFocusChain(); before && before != this;
         before = before->previousInFocusChain()) {
      if ((before->focusPolicy() & Qt::TabFocus) && !isAncestorOf(before) &&
          before->window() == window()) {
        order << before;
        break;
      }
    }
  }
  const qsizetype anchors = order.size();
  QList<int> rows = visible_.keys();
  std::sort(rows.begin(), rows.end());
  for (const int row : rows) order << keyControlsOf(visible_[row]);
  if (order.size() <= anchors) return;
  // Scrolling tiles often over the same rows: their links stand from the last time.
  QList<QPointer<QWidget>> chained;
  chained.reserve(order.size());
  for (QWidget* view : std::as_const(order)) chained.append(view);
  if (chained == chainedControls_) return;
  chainedControls_ = std::move(chained);
  KvKeyViewChain::chain(order);
}

QList<QWidget*> KvOsxTableView::keyControlsOf(const LiveRow& live) const {
  QList<QWidget*> controls;
  if (!live.rowView) return controls;
  // By the cells' columns, not by the row view's children: a cell taken back from another row
  // view joins its new one at the end of the children.
  for (const QPointer<QWidget>& cell : live.cells) {
    if (!cell) continue;
    QList<QWidget*> own;
    QList<QWidget*> candidates = cell->findChildren<QWidget*>();
    candidates.prepend(cell.data());
    for (QWidget* control : std::as_const(candidates)) {
      if (!(control->focusPolicy() & Qt::TabFocus)) continue;
      bool inner = false;
      for (QWidget* p = control->parentWidget(); p && p != live.rowView && !inner;
           p = p->parentWidget())
        inner = (p->focusPolicy() & Qt::TabFocus) != 0;
      if (!inner) own << control;
    }
    std::stable_sort(own.begin(), own.end(), [cell](const QWidget* a, const QWidget* b) {
      return a->mapTo(cell.data(), QPoint(0, 0)).x() < b->mapTo(cell.data(), QPoint(0, 0)).x();
    });
    controls << own;
  }
  // Controls the row view holds besides its cells follow them.
  for (QWidget* control : live.rowView->findChildren<QWidget*>()) {
    if (!(control->focusPolicy() & Qt::TabFocus) || controls.contains(control)) continue;
    bool inner = false;
    for (QWidget* p = control->parentWidget(); p && p != live.rowView && !inner;
         p = p->parentWidget())
      inner = (p->focusPolicy() & Qt::TabFocus) != 0 ||
              std::any_of(live.cells.begin(), live.cells.end(),
                          [p](const QPointer<QWidget>& cell) { return cell == p; });
    if (!inner) controls << control;
  }
  return controls;
}

QList<QWidget*> KvOsxTableView::keyControlsOfRow(int row) const {
  const auto it = visible_.constFind(row);
  if (it == visible_.cend()) return {};
  QList<QWidget*> controls;
  for (QWidget* control : keyControlsOf(*it))
    if (control->isVisibleTo(it->rowView) && control->isEnabled()) controls << control;
  return controls;
}

std::pair<int, int> KvOsxTableView::cellHoldingView(const QWidget* view) const {
  if (!view) return {-1, -1};
  for (auto it = visible_.cbegin(); it != visible_.cend(); ++it)
    for (size_t column = 0; column < it->cells.size(); ++column)
      if (const QWidget* cell = it->cells[column];
          cell && (cell == view || cell->isAncestorOf(view)))
        return {int(column), it.key()};
  return {-1, -1};
}

bool KvOsxTableView::focusNextPrevChild(bool next) {
  KvOsxTableViewDelegateProtocol* delegate = facade_.kvTableViewDelegate();
  QWidget* focus = QApplication::focusWidget();
  if (delegate && focus && focus != this && isAncestorOf(focus)) {
    const auto [column, row] = cellHoldingView(focus);
    if (row >= 0 && delegate->tableViewMoveKeysFromControl(facade_, *focus, column, row, next))
      return true;
  }
  return kvp::View<QWidget>::focusNextPrevChild(next);
}

void KvOsxTableView::setFrame(const QRectF& frame) {
  const bool resized = frame.size() != this->frame().size();
  kvp::View<QWidget>::setFrame(frame);
  if (resized) sizeChanged();
}

void KvOsxTableView::resizeEvent(QResizeEvent* event) {
  kvp::View<QWidget>::resizeEvent(event);
  sizeChanged();
}

void KvOsxTableView::sizeChanged() {
  sizeColumnsToFit();
  setHorizontalOffset(horizontalOffset_);
  // A frame grown since the offset was taken (rows selected while the table was still small)
  // leaves less to scroll: kept, the offset would hold the first rows out of sight above empty
  // room.
  if (scrollOffset_ > 0) {
    const double most = std::max(0.0, totalHeight() + facade_.bottomInset() - frame().height());
    if (scrollOffset_ > most) {
      scrollOffset_ = most;
      facade_.syncScrollBar();
    }
  }
  tile();
  if (headerView_) headerView_->update();
}

void KvOsxTableView::paintEvent(QPaintEvent* /*event*/) {
  if (!drawRightBorder_) return;
  QPainter painter(this);
  painter.fillRect(
      QRectF(frame().width() - 1, 0, 1, frame().height()),
      KvColor::colorWithName(QStringLiteral("kavaroInspectorBorderColor")).systemColor());
}

void KvOsxTableView::quickLook() {
  KvOsxTableViewDelegateProtocol* delegate = facade_.kvTableViewDelegate();
  if (!delegate || !delegate->acceptQuickLookPreviewForTableView(facade_)) return;
  kvp::PreviewPanel& panel = kvp::PreviewPanel::sharedPreviewPanel();
  panel.setItem(delegate->quickLookImageForTableView(facade_),
                delegate->quickLookTextForTableView(facade_));
  panel.toggle();
}

void KvOsxTableView::deleteBackward() {
  if (KvOsxTableViewDelegateProtocol* delegate = facade_.kvTableViewDelegate()) {
    delegate->deleteSelectedRows(facade_);
  }
}

void KvOsxTableView::keyPressEvent(QKeyEvent* event) {
  switch (kvp::keyCode(*event)) {
    case 49:
      quickLook();
      return;
    case 51:
    case 117:
      deleteBackward();
      return;
    case 125:
    case 126: {
      const int step = kvp::keyCode(*event) == 125 ? 1 : -1;
      const int current =
          selection_.empty() ? (step > 0 ? -1 : numberOfRows()) : *selection_.begin();
      const int next = std::clamp(current + step, 0, numberOfRows() - 1);
      if (numberOfRows() > 0 && next != current && KvRefusedInputHold::holdsUserIn(window()))
        return;
      if (numberOfRows() > 0) {
        selectRowIndexes({next}, false);
        scrollRowToVisible(next);
      }
      return;
    }
    default:
      kvp::View<QWidget>::keyPressEvent(event);
  }
}

void KvOsxTableView::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPointF point(event->position().x() + horizontalOffset_,
                      event->position().y() + scrollOffset_);
  const int row = rowAtPoint(point);
  const int column = columnAtPoint(point);
  if (event->button() == Qt::LeftButton && row >= 0 && column >= 0 &&
      editColumnRow(column, row, true)) {
    event->accept();
    return;
  }
  mousePressEvent(event);
}

namespace {
// The row a Shift-click extends from: the last plain or Ctrl click.
constexpr const char* kAnchorProperty = "kvSelectionAnchorRow";
}  // namespace

namespace {
// Whether a press at `global` on the table landed on the widget in its window that holds the
// keys, or on the field whose editor holds them: the press that gave them to it.
bool pressLandedOnFocusedField(const QWidget* table, const QPoint& global) {
  const QWidget* focus = QApplication::focusWidget();
  if (!focus || focus == table || focus->window() != table->window()) return false;
  const QWidget* field = focus->parentWidget() ? focus->parentWidget() : focus;
  for (const QWidget* w : {focus, field})
    if (w->rect().contains(w->mapFromGlobal(global))) return true;
  return false;
}
}  // namespace

void KvOsxTableView::mousePressEvent(QMouseEvent* event) {
  const int row = rowAtPoint(QPointF(event->position().x(), event->position().y() + scrollOffset_));
  // Text a field refused (an amount that cannot be read) keeps the user on its row: choosing
  // another would leave it behind, unread.
  const bool changesSelection =
      row < 0 ? !selection_.empty()
              : (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) ||
                    selection_.size() != 1 || *selection_.begin() != row;
  if (event->button() == Qt::LeftButton && changesSelection &&
      KvRefusedInputHold::holdsUserIn(window()))
    return;
  // A field in a cell that took the keys with this press (an amount or a title clicked into to
  // edit it) keeps them; any other press gives them to the table.
  if (!pressLandedOnFocusedField(this, event->globalPosition().toPoint()))
    setFocus(Qt::MouseFocusReason);
  if (event->button() != Qt::LeftButton) return;
  if (row < 0) {
    deselectAll();
    return;
  }
  const bool extend = allowsMultiple_ && (event->modifiers() & Qt::ControlModifier);
  if (allowsMultiple_ && (event->modifiers() & Qt::ShiftModifier)) {
    // From the row clicked last to this one; with Ctrl as well, added to the selection.
    bool known = false;
    const int clicked = property(kAnchorProperty).toInt(&known);
    const int anchor = known && clicked >= 0 && clicked < numberOfRows()
                           ? clicked
                           : (selection_.empty() ? row : *selection_.begin());
    std::set<int> range;
    for (int r = std::min(anchor, row); r <= std::max(anchor, row); ++r) range.insert(r);
    selectRowIndexes(range, extend);
    return;
  }
  setProperty(kAnchorProperty, row);
  if (extend && selection_.count(row)) {
    std::set<int> rest = selection_;
    rest.erase(row);
    selectRowIndexes(rest, false);
  } else {
    selectRowIndexes({row}, extend);
  }
}

void KvOsxTableView::contextMenuEvent(QContextMenuEvent* event) {
  KvOsxTableViewDelegateProtocol* delegate = facade_.kvTableViewDelegate();
  if (!delegate) return;
  QMouseEvent mouse(QEvent::MouseButtonPress, QPointF(event->pos()), QPointF(event->globalPos()),
                    Qt::RightButton, Qt::RightButton, event->modifiers());
  if (std::unique_ptr<QMenu> menu = delegate->contextMenuForTableView(facade_, &mouse)) {
    menu->exec(event->globalPos());
  }
}
