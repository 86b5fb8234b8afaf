/*
 * Draws column headings and turns drags on their edges into new column widths. Geometry is read
 * from the table at each call: rectangles have its horizontal offset subtracted, and points looked
 * up have it added back. A press on an edge records the column, the pointer's x and the width;
 * moves work from those values until the release clears the column.
 */
#include "KvOsxTableHeaderView.h"

#include <QtGui/QContextMenuEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QMenu>

#include "KvColor.h"
#include "KvOsxTableView.h"
#include "KvTableColumn.h"

namespace {
constexpr double kResizeReach = 3.0;  // points either side of a column's edge that grab it
}

KvOsxTableHeaderView::KvOsxTableHeaderView(const QRectF& frame, QWidget* parent)
    : kvp::View<QWidget>(parent) {
  applyFrame(frame);
  // Without tracking, Qt reports moves only while a button is held, and the cursor could not
  // change over an edge.
  setMouseTracking(true);
}

KvOsxTableHeaderView::~KvOsxTableHeaderView() = default;

KvOsxTableView* KvOsxTableHeaderView::tableView() const { return table_; }

void KvOsxTableHeaderView::setTableView(KvOsxTableView* table) {
  // Sets this side of the link only; the table's setHeaderView stores the header and then calls
  // this.
  table_ = table;
  update();
}

void KvOsxTableHeaderView::setMenuTargetAction(QObject* target, MenuAction action) {
  target_ = target;
  action_ = std::move(action);
}

std::unique_ptr<QMenu> KvOsxTableHeaderView::menuForEvent(QMouseEvent* /*event*/) {
  // The guarded pointer turns null when the target is destroyed, so an action that relies on it is
  // no longer called.
  if (target_ && action_) return action_(*this);
  return nullptr;
}

QRectF KvOsxTableHeaderView::headerRectOfColumn(int column) const {
  if (!table_) return QRectF();
  const QRectF rect = table_->rectOfColumn(column);
  if (rect.isEmpty()) return QRectF();
  // A column starting at 200 in a table scrolled sideways by 50 gets its heading at x 150.
  return QRectF(rect.x() - table_->horizontalOffset(), 0, rect.width(), frame().height());
}

int KvOsxTableHeaderView::columnAtPoint(const QPointF& point) const {
  if (!table_ || point.y() < 0 || point.y() >= frame().height()) return -1;
  return table_->columnAtPoint(QPointF(point.x() + table_->horizontalOffset(), 0));
}

int KvOsxTableHeaderView::resizableColumnAt(double x) const {
  if (!table_ || !table_->allowsColumnResizing()) return -1;
  for (int column = 0; column < int(table_->tableColumns().size()); ++column) {
    // The first match wins: with edges at 100 and 104, an x of 102 is in reach of both and takes
    // the left column.
    if (std::abs(headerRectOfColumn(column).right() - x) <= kResizeReach) return column;
  }
  return -1;
}

void KvOsxTableHeaderView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QRectF all = bounds();
  painter.fillRect(all, KvColor::kavaroTransactionListBackgroundColor().systemColor());
  painter.fillRect(QRectF(0, all.bottom() - 1, all.width(), 1),
                   KvColor::kavaroBorderColor().systemColor());
  if (!table_) return;
  const auto& columns = table_->tableColumns();
  for (int column = 0; column < int(columns.size()); ++column) {
    const QRectF rect = headerRectOfColumn(column);
    if (rect.right() < 0 || rect.left() > all.width()) continue;
    columns[size_t(column)]->headerCell().drawWithFrame(painter, rect);
  }
}

void KvOsxTableHeaderView::contextMenuEvent(QContextMenuEvent* event) {
  QMouseEvent mouse(QEvent::MouseButtonPress, QPointF(event->pos()), QPointF(event->globalPos()),
                    Qt::RightButton, Qt::RightButton, event->modifiers());
  if (std::unique_ptr<QMenu> menu = menuForEvent(&mouse)) menu->exec(event->globalPos());
}

void KvOsxTableHeaderView::mousePressEvent(QMouseEvent* event) {
  resizing_ = event->button() == Qt::LeftButton ? resizableColumnAt(event->position().x()) : -1;
  if (resizing_ < 0) {
    kvp::View<QWidget>::mousePressEvent(event);
    return;
  }
  resizeStartX_ = event->position().x();
  // The table is set here, since resizableColumnAt answers -1 without one.
  resizeStartWidth_ = table_->tableColumns()[size_t(resizing_)]->width();
  event->accept();
}

void KvOsxTableHeaderView::mouseMoveEvent(QMouseEvent* event) {
  // Checked again on each move, because the table may go or lose columns during a drag.
  if (resizing_ >= 0 && table_ && resizing_ < int(table_->tableColumns().size())) {
    // Measured from the press, not from the last move, so steps do not add up: a 120-pt column
    // pressed at x 300 is asked for 145 at x 325 and for 120 again back at 300.
    table_->setWidthOfColumn(resizing_, resizeStartWidth_ + event->position().x() - resizeStartX_);
    event->accept();
    return;
  }
  setCursor(resizableColumnAt(event->position().x()) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
  kvp::View<QWidget>::mouseMoveEvent(event);
}

void KvOsxTableHeaderView::mouseReleaseEvent(QMouseEvent* event) {
  resizing_ = -1;
  kvp::View<QWidget>::mouseReleaseEvent(event);
}
