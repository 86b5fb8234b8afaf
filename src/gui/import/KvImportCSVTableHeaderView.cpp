/*
 * Draws each file column's type as a pop-up title and lets the user change it from a menu. A press
 * is first mapped to a section; presses outside the menu area go to the base header, the others
 * open a menu whose choice updates the local type list, repaints and then calls the stored action.
 * Sections count the check-box column and types do not, so every crossing between them shifts by
 * one. Painting replaces the base section drawing completely.
 */
#include "KvImportCSVTableHeaderView.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QMenu>

#include "FontTable.h"
#include "KvColor.h"
#include "KvImportCSVDataView.h"
#include "Localization.h"

namespace {

QString typeTitle(qint64 type) {
  // Kept in a named variable because the pointer passed on points into its buffer.
  const QByteArray key = KvImportCSVDataView::titleKeyForColumnType(type).toUtf8();
  return kvp::tr(key.constData());
}

}  // namespace

KvImportCSVTableHeaderView::KvImportCSVTableHeaderView(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent) {
  setObjectName(QStringLiteral("KvImportCSVTableHeaderView"));
  setSectionsClickable(false);
  setSectionsMovable(false);
  setHighlightSections(false);
  setMinimumSectionSize(32);
  setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setFont(kvp::FontTable::systemFont(10));
}

void KvImportCSVTableHeaderView::setColumnTypes(const QList<qint64>& types) {
  types_ = types;
  viewport()->update();
}

void KvImportCSVTableHeaderView::setUpperLeftCornerView(QWidget* view) {
  if (corner_ == view) return;
  // The old view is hidden only if it is still a child here; one that has since moved to another
  // parent is left alone.
  if (corner_ && corner_->parentWidget() == this) corner_->hide();
  corner_ = view;
  if (view) {
    view->setParent(this);
    // Needed because setting the parent hides the view.
    view->show();
    placeCorner();
  }
}

void KvImportCSVTableHeaderView::placeCorner() {
  if (!corner_) return;
  const int side = height();
  // Centred over the check-box column (32 wide), at the top.
  const int centre = count() > 0 ? sectionViewportPosition(0) + sectionSize(0) / 2 : 16;
  corner_->setGeometry(centre - side / 2, 0, side, side);
}

void KvImportCSVTableHeaderView::resizeEvent(QResizeEvent* event) {
  QHeaderView::resizeEvent(event);
  placeCorner();
}

QSize KvImportCSVTableHeaderView::sizeHint() const {
  QSize size = QHeaderView::sizeHint();
  size.setHeight(22);
  return size;
}

int KvImportCSVTableHeaderView::sectionForMenuAt(const QPoint& pos) const {
  const int logical = logicalIndexAt(pos);
  // Covers both a position outside all sections, which gives -1, and the check-box column, which
  // is 0.
  if (logical < 1) return -1;
  const int left = sectionViewportPosition(logical);
  const int right = left + sectionSize(logical);
  // For a section from 100 to 180 the menu opens for x from 103 to 176.
  if (pos.x() < left + kResizeZone || pos.x() >= right - kResizeZone) return -1;
  return logical;
}

QMenu* KvImportCSVTableHeaderView::newTypeMenuForColumn(qint64 column) {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("columnTypeMenu"));
  // A column with no entry in the list counts as type -1, the same default the painting uses.
  const qint64 current = types_.value(column, -1);
  const QList<qint64>& types = KvImportCSVDataView::menuColumnTypes();
  if (!types.contains(current)) {
    // A type only the predefined bank schemes set: shown, chosen, but not offered.
    QAction* extra = menu->addAction(typeTitle(current));
    extra->setData(current);
    extra->setCheckable(true);
    extra->setChecked(true);
    extra->setEnabled(false);
  }
  for (qint64 type : types) {
    QAction* action = menu->addAction(typeTitle(type));
    action->setData(type);
    action->setCheckable(true);
    action->setChecked(type == current);
    if (type == -1) menu->addSeparator();
  }
  return menu;
}

void KvImportCSVTableHeaderView::mousePressEvent(QMouseEvent* event) {
  const int section =
      event->button() == Qt::LeftButton ? sectionForMenuAt(event->position().toPoint()) : -1;
  if (section < 1) {
    QHeaderView::mousePressEvent(event);
    return;
  }
  event->accept();
  // The first file column is section 1, so a press on section 3 edits type 2.
  const qint64 column = section - 1;
  // Not exec(): no nested event loop runs the importer's queued calls out of order.
  QMenu* menu = newTypeMenuForColumn(column);
  // The popup call returns at once, so the menu must delete itself when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  connect(menu, &QMenu::triggered, this, [this, column](QAction* chosen) {
    if (!chosen->isEnabled()) return;
    const qint64 type = chosen->data().toLongLong();
    // The list is updated before the action runs, so code called from there reads the new type.
    // Choosing the current type again is reported too.
    if (column < types_.size()) types_[column] = type;
    viewport()->update();
    if (chosen_) chosen_(column, type);
  });
  // Opens at the section's left edge just below the header; the viewport position already accounts
  // for horizontal scrolling.
  menu->popup(viewport()->mapToGlobal(QPoint(sectionViewportPosition(section), height())));
}

void KvImportCSVTableHeaderView::paintSection(QPainter* painter, const QRect& rect,
                                              int logicalIndex) const {
  // Paired with the restore at the end, so that the pen, font and antialiasing set here do not
  // carry over to the next section.
  painter->save();
  const KvColor text = KvColor::kavaroNormalTextColor();
  painter->fillRect(rect, palette().color(QPalette::Button));
  painter->setPen(QColor(160, 160, 160));
  painter->drawLine(rect.topRight(), rect.bottomRight());
  if (logicalIndex >= 1) {
    const qint64 type = types_.value(logicalIndex - 1, -1);
    // Leaves 6 points on the left and 16 on the right for the arrows: a section 100 wide has 78
    // for its title, and longer ones are elided.
    const QRect inner = rect.adjusted(6, 0, -16, 0);
    painter->setPen(text.systemColor());
    painter->setFont(font());
    painter->drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
                      fontMetrics().elidedText(typeTitle(type), Qt::ElideRight, inner.width()));
    // The pop-up's arrows.
    const QPointF c(rect.right() - 9, rect.center().y() + 0.5);
    QPainterPath arrows;
    arrows.moveTo(c + QPointF(-3, -2));
    arrows.lineTo(c + QPointF(0, -5));
    arrows.lineTo(c + QPointF(3, -2));
    arrows.moveTo(c + QPointF(-3, 2));
    arrows.lineTo(c + QPointF(0, 5));
    arrows.lineTo(c + QPointF(3, 2));
    painter->setRenderHint(QPainter::Antialiasing);
    painter->drawPath(arrows);
  }
  painter->restore();
}

void KvImportCSVTableHeaderView::paintEvent(QPaintEvent* event) {
  QHeaderView::paintEvent(event);
  // Drawn after the base class has painted the sections, whose background fill would otherwise
  // cover the top and bottom lines.
  QPainter painter(viewport());
  painter.setPen(QColor(160, 160, 160));
  painter.drawLine(0, 0, viewport()->width(), 0);
  painter.drawLine(0, viewport()->height() - 1, viewport()->width(), viewport()->height() - 1);
}
