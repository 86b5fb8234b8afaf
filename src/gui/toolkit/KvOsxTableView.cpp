#include "KvOsxTableView.h"

#include <QtGui/QContextMenuEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <cmath>

#include "KeyCode.h"
#include "KvColor.h"
#include "KvOsxTableViewDelegateProtocol.h"
#include "KvTableRowView.h"
#include "KvTableView.h"
#include "PreviewPanel.h"

KvOsxTableView::KvOsxTableView(KvTableView& facade, QWidget* parent)
    : kvp::View<QWidget>(parent), facade_(facade) {
  setFocusPolicy(Qt::StrongFocus);
}

KvOsxTableView::~KvOsxTableView() = default;

void KvOsxTableView::reloadData() {
  for (LiveRow& row : visible_) park(row);
  visible_.clear();
  offsets_.assign(1, 0.0);
  KvTableViewDataSource* source = facade_.dataSource();
  const int count = source ? std::max(0, source->numberOfRowsInTableView(facade_)) : 0;
  offsets_.reserve(size_t(count) + 1);
  for (int row = 0; row < count; ++row) {
    const double height = source->heightOfRow(facade_, row).value_or(defaultRowHeight_);
    offsets_.push_back(offsets_.back() + std::max(0.0, height));
  }
  for (auto it = selection_.begin(); it != selection_.end();) {
    it = *it >= count ? selection_.erase(it) : std::next(it);
  }
  facade_.syncScrollBar();
  tile();
}

int KvOsxTableView::rowAtPoint(const QPointF& point) const {
  if (point.y() < 0 || point.y() >= totalHeight()) return -1;
  const auto it = std::upper_bound(offsets_.begin(), offsets_.end(), point.y());
  return int(it - offsets_.begin()) - 1;
}

std::pair<int, int> KvOsxTableView::rowsInRect(const QRectF& rect) const {
  const int count = numberOfRows();
  if (count == 0 || rect.height() <= 0) return {0, 0};
  const auto first = std::upper_bound(offsets_.begin(), offsets_.end(), rect.top());
  const auto last = std::lower_bound(offsets_.begin(), offsets_.end(), rect.bottom());
  const int begin = std::clamp(int(first - offsets_.begin()) - 1, 0, count);
  const int end = std::clamp(int(last - offsets_.begin()), begin, count);
  return {begin, end};
}

QRectF KvOsxTableView::rectOfRow(int row) const {
  if (row < 0 || row >= numberOfRows()) return QRectF();
  return QRectF(0, offsets_[size_t(row)], frame().width(),
                offsets_[size_t(row) + 1] - offsets_[size_t(row)]);
}

void KvOsxTableView::setScrollOffset(double offset) {
  offset = std::clamp(offset, 0.0, std::max(0.0, totalHeight() - frame().height()));
  if (offset == scrollOffset_) return;
  scrollOffset_ = offset;
  tile();
}

void KvOsxTableView::scrollRowToVisible(int row) {
  const QRectF rect = rectOfRow(row);
  if (rect.isNull()) return;
  if (rect.top() < scrollOffset_) {
    setScrollOffset(rect.top());
  } else if (rect.bottom() > scrollOffset_ + frame().height()) {
    setScrollOffset(rect.bottom() - frame().height());
  }
  facade_.syncScrollBar();
}

void KvOsxTableView::selectRowIndexes(const std::set<int>& rows, bool extend) {
  if (!extend) selection_.clear();
  for (int row : rows) {
    if (row < 0 || row >= numberOfRows()) continue;
    if (!allowsMultiple_) selection_.clear();
    selection_.insert(row);
  }
  for (auto it = visible_.begin(); it != visible_.end(); ++it) {
    if (it->rowView) it->rowView->setSelected(selection_.count(it.key()) > 0);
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

QWidget* KvOsxTableView::viewAtRow(int row) const {
  const auto it = visible_.constFind(row);
  return it == visible_.cend() ? nullptr : it->cell.data();
}

KvTableRowView* KvOsxTableView::rowViewAtRow(int row) const {
  const auto it = visible_.constFind(row);
  return it == visible_.cend() ? nullptr : it->rowView.data();
}

QWidget* KvOsxTableView::makeViewWithIdentifier(const QString& identifier) {
  for (auto it = reusePool_.begin(); it != reusePool_.end(); ++it) {
    if (*it && (*it)->objectName() == identifier) {
      QWidget* view = *it;
      reusePool_.erase(it);
      return view;
    }
  }
  return nullptr;
}

void KvOsxTableView::park(LiveRow& row) {
  if (row.cell) {
    row.cell->hide();
    row.cell->setParent(this);
    reusePool_.emplace_back(row.cell);
  }
  if (row.rowView) {
    row.rowView->hide();
    rowViewPool_.emplace_back(row.rowView);
  }
}

void KvOsxTableView::tile() {
  const double width = frame().width();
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
      live.rowView->setParent(this);
      live.cell = source->viewForRow(facade_, row);
      if (live.cell) {
        live.cell->setParent(live.rowView);
        live.cell->show();
      }
    }
    live.rowView->setSelected(selection_.count(row) > 0);
    live.rowView->setGeometry(0, int(std::lround(rect.top() - scrollOffset_)),
                              int(std::lround(width)), int(std::lround(rect.height())));
    if (live.cell) {
      if (auto* view = kvp::ViewInterface::viewOf(live.cell.data())) {
        view->setFrame(QRectF(0, 0, width, rect.height()));
      } else {
        live.cell->setGeometry(0, 0, int(std::lround(width)), int(std::lround(rect.height())));
      }
    }
    live.rowView->show();
  }
  // Parked views beyond a screenful are not worth keeping.
  const size_t keep = size_t(std::max(8, 2 * (end - begin)));
  while (reusePool_.size() > keep) {
    if (reusePool_.front()) reusePool_.front()->deleteLater();
    reusePool_.erase(reusePool_.begin());
  }
  update();
}

void KvOsxTableView::resizeEvent(QResizeEvent* event) {
  kvp::View<QWidget>::resizeEvent(event);
  tile();
}

void KvOsxTableView::paintEvent(QPaintEvent* /*event*/) {
  if (!drawRightBorder_) return;
  QPainter painter(this);
  painter.fillRect(QRectF(frame().width() - 1, 0, 1, frame().height()),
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
    case 49: quickLook(); return;
    case 51:
    case 117: deleteBackward(); return;
    case 125:
    case 126: {
      const int step = kvp::keyCode(*event) == 125 ? 1 : -1;
      const int current = selection_.empty() ? (step > 0 ? -1 : numberOfRows()) : *selection_.begin();
      const int next = std::clamp(current + step, 0, numberOfRows() - 1);
      if (numberOfRows() > 0) {
        selectRowIndexes({next}, false);
        scrollRowToVisible(next);
      }
      return;
    }
    default: kvp::View<QWidget>::keyPressEvent(event);
  }
}

void KvOsxTableView::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  const int row = rowAtPoint(QPointF(event->position().x(), event->position().y() + scrollOffset_));
  if (event->button() != Qt::LeftButton) return;
  if (row < 0) {
    deselectAll();
    return;
  }
  const bool extend = allowsMultiple_ && (event->modifiers() & Qt::ControlModifier);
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
