/*
 * Paints column icons and a sort triangle over a table header and turns the header's mouse events
 * into clicks, column drags and resizes. The view itself takes no mouse input; it watches the
 * header through an event filter and lets the header handle the events too, except tooltips.
 * Icons, tooltips and the sort indicator are kept by column identifier and looked up at each paint
 * or tooltip, so they do not depend on column positions. A press records the column and all
 * widths, and the release compares against them to decide which callback to call.
 */
#include "KvTransactionListHeaderDecorView.h"

#include <QtGui/QHelpEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPolygonF>
#include <QtWidgets/QToolTip>

#include <cmath>

#include "KvColor.h"
#include "KvOsxTableHeaderView.h"
#include "KvOsxTableView.h"
#include "KvTableColumn.h"
#include "KvTableEntryIconCell.h"
#include "KvTransactionListDrawing.h"

namespace {

// Points a press may move before it counts as a drag onto another column.
constexpr double kDragSlop = 4;

}  // namespace

KvTransactionListHeaderDecorView::KvTransactionListHeaderDecorView(KvOsxTableHeaderView* header)
    : KvView(header ? header->bounds() : QRectF(), header), header_(header) {
  // Mouse events go to the header below, so this view sees them only through the filter installed
  // here.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  if (header) header->installEventFilter(this);
  show();
}

KvTransactionListHeaderDecorView::~KvTransactionListHeaderDecorView() {
  // The pointer clears itself when the header is destroyed, so a header that goes first is not
  // touched.
  if (header_) header_->removeEventFilter(this);
}

void KvTransactionListHeaderDecorView::setIconForColumn(const QString& identifier,
                                                        const QString& icon,
                                                        const QString& tooltip) {
  icons_[identifier] = {icon, tooltip};
  update();
}

void KvTransactionListHeaderDecorView::clearIcons() {
  icons_.clear();
  update();
}

void KvTransactionListHeaderDecorView::setSortIndicator(const QString& identifier, bool ascending) {
  sortIndicator_ = std::make_pair(identifier, ascending);
  update();
}

void KvTransactionListHeaderDecorView::clearSortIndicator() {
  sortIndicator_.reset();
  update();
}

QString KvTransactionListHeaderDecorView::iconForColumn(const QString& identifier) const {
  const auto it = icons_.find(identifier);
  return it == icons_.end() ? QString() : it->second.first;
}

QString KvTransactionListHeaderDecorView::tooltipForColumn(const QString& identifier) const {
  const auto it = icons_.find(identifier);
  return it == icons_.end() ? QString() : it->second.second;
}

// Goes through the columns as the table has them now; an icon whose column is not shown is simply
// not drawn.
void KvTransactionListHeaderDecorView::drawRect(QPainter& painter, const QRectF&) {
  KvOsxTableView* table = header_ ? header_->tableView() : nullptr;
  if (!table) return;
  const auto& columns = table->tableColumns();
  for (int i = 0; i < int(columns.size()); ++i) {
    const QString& id = columns[size_t(i)]->identifier();
    const QRectF cell = header_->headerRectOfColumn(i);
    if (cell.isEmpty()) continue;
    const QString icon = iconForColumn(id);
    if (!icon.isEmpty()) {
      // In the header's text colour, so that dark themes show the icons too.
      const QImage image = KvTableEntryIconCell::symbolImage(icon, KvColor::kavaroNormalTextColor(),
                                                             QSizeF(10, 10), devicePixelRatioF());
      const QRectF at(cell.center().x() - 5, cell.center().y() - 5, 10, 10);
      painter.drawImage(at, image);
    }
    // The triangle covers the stretch from 12.5 to 5.5 points before the right edge, so a header
    // of 16 points or less goes without.
    if (sortIndicator_ && sortIndicator_->first == id && cell.width() > 16) {
      // A small triangle at the right end: up while ascending.
      const double x = cell.right() - 9, y = cell.center().y();
      QPolygonF triangle;
      // y grows downwards, so the tip at y - 2.5 points up.
      if (sortIndicator_->second)
        triangle << QPointF(x - 3.5, y + 2) << QPointF(x + 3.5, y + 2) << QPointF(x, y - 2.5);
      else
        triangle << QPointF(x - 3.5, y - 2) << QPointF(x + 3.5, y - 2) << QPointF(x, y + 2.5);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(Qt::NoPen);
      painter.setBrush(KvColor::kavaroNormalTextColor().systemColor());
      painter.drawPolygon(triangle);
    }
  }
}

bool KvTransactionListHeaderDecorView::eventFilter(QObject* watched, QEvent* event) {
  // `watched` is not null, so a header that is gone fails the first comparison and is not
  // dereferenced by the second.
  if (watched != header_ || !header_->tableView()) return false;
  KvOsxTableView* table = header_->tableView();
  switch (event->type()) {
    case QEvent::Resize:
      setFrame(header_->bounds());
      break;
    case QEvent::ToolTip: {
      auto* help = static_cast<QHelpEvent*>(event);
      const int column = header_->columnAtPoint(help->pos());
      const QString tip =
          column >= 0 ? tooltipForColumn(table->tableColumns()[size_t(column)]->identifier())
                      : QString();
      if (tip.isEmpty())
        QToolTip::hideText();
      else
        QToolTip::showText(help->globalPos(), tip, header_);
      // Taken as handled even without a text, so the header does not answer the tooltip itself.
      return true;
    }
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) break;
      pressColumn_ = header_->columnAtPoint(mouse->position());
      // Kept for the release, where a changed width tells an edge drag from a click or a column
      // drag.
      widthsAtPress_.clear();
      for (const auto& column : table->tableColumns()) widthsAtPress_.push_back(column->width());
      break;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton || pressColumn_ < 0) break;
      const int pressed = pressColumn_;
      // Reset before any callback runs, so that a release counts once and one without a press on a
      // column is ignored.
      pressColumn_ = -1;
      const auto& columns = table->tableColumns();
      bool resized = false;
      // Both sizes are checked because the columns may have been rebuilt since the press. Every
      // column whose width changed is reported, not just the first.
      for (size_t i = 0; i < columns.size() && i < widthsAtPress_.size(); ++i)
        if (std::abs(columns[i]->width() - widthsAtPress_[i]) > 0.01) {
          resized = true;
          if (callbacks_.resized) callbacks_.resized(int(i));
        }
      // A drag of an edge ends here; otherwise it would also sort the list or move a column.
      if (resized) break;
      const int released = header_->columnAtPoint(mouse->position());
      const QRectF start = header_->headerRectOfColumn(pressed);
      // A release beyond all columns counts as a click on the pressed one. On another column, the
      // distance is taken from the pressed column's centre: with that column from 100 to 180, a
      // release at 200 is 60 from the centre at 140 and counts as a drag.
      if (released == pressed || released < 0) {
        if (callbacks_.clicked) callbacks_.clicked(pressed);
      } else if (std::abs(mouse->position().x() - start.center().x()) > kDragSlop &&
                 callbacks_.dragged) {
        callbacks_.dragged(pressed, released);
      }
      break;
    }
    default:
      break;
  }
  // The header still gets the event and does its own work with it, such as resizing.
  return false;
}
