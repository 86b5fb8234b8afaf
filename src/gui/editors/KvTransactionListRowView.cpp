#include "KvTransactionListRowView.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "KvAutocompletionViewTableCell.h"
#include "KvSelectionColors.h"
#include "KvTransactionListCellProtocol.h"

namespace {

// What a selected row needs against the unselected rows around it to be seen as selected.
constexpr double kSelectionStandsApart = 1.5;

}  // namespace

KvTransactionListRowView::KvTransactionListRowView(QWidget* parent)
    : KvTransactionListRowView(QRectF(), parent) {}

KvTransactionListRowView::KvTransactionListRowView(const QRectF& frame, QWidget* parent)
    : KvTableRowView(parent), kvBackgroundColor_(KvColor::kavaroTransactionListBackgroundColor()) {
  if (!frame.isNull()) applyFrame(frame);
}

void KvTransactionListRowView::setKvBackgroundColor(const KvColor& color) {
  kvBackgroundColor_ = color;
  setBackgroundColor(color);
  update();
}

void KvTransactionListRowView::setSelected(bool selected) {
  const bool changed = selected != isSelected();
  KvTableRowView::setSelected(selected);
  // Cells change rows when reused: every call passes the style on, not only changes.
  passStyleToCells();
  if (changed) update();
}

void KvTransactionListRowView::passStyleToCells() {
  const int style = interiorBackgroundStyle();
  for (QObject* child : children()) {
    if (auto* cell = dynamic_cast<KvAutocompletionViewTableCell*>(child))
      cell->setBackgroundStyle(style);
    else if (auto* listCell = dynamic_cast<KvTransactionListCellProtocol*>(child);
             listCell && listCell->backgroundStyle() != style)
      listCell->setBackgroundStyle(style);
  }
}

void KvTransactionListRowView::drawBackgroundInRect(QPainter& painter, const QRectF& dirty) {
  painter.fillRect(dirty, kvBackgroundColor_.systemColor());
}

void KvTransactionListRowView::drawSelectionInRect(QPainter& painter, const QRectF& dirty) {
  painter.fillRect(dirty, selectionColor());
}

QColor KvTransactionListRowView::selectionColor() const {
  const QColor shadow = KvColor::kavaroOrganizerSelectionShadowColor().systemColor();
  const QColor background = kvBackgroundColor_.systemColor();
  if (background.alpha() < 255) return shadow;  // what shows through is not known here
  const QColor text = KvColor::kavaroOrganizerSelectedFontColor().systemColor();
  QColor shown = KvSelectionColors::over(shadow, background);
  // A dark theme's translucent shadow over a dark list barely differs from the rows around it:
  // the selection takes the organizer's selection colour there.
  const bool apart = KvSelectionColors::contrast(shown, background) >= kSelectionStandsApart;
  if (!apart)
    shown =
        KvSelectionColors::over(KvColor::kavaroOrganizerSelectionColor().systemColor(), background);
  if (KvSelectionColors::contrast(shown, text) >= KvSelectionColors::kReadableTextContrast)
    return apart ? shadow : shown;
  // A light theme's translucent shadow over a light list leaves the selected (light) texts on a
  // light grey: the selection is taken towards black under light texts (white under dark ones)
  // just far enough for them to stay readable.
  return KvSelectionColors::readableUnder(text, shown, shown, background);
}

QImage KvTransactionListRowView::dragImageForCell() {
  const qreal ratio = devicePixelRatioF();
  QImage image((QSizeF(width(), height()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  const bool wasSelected = isSelected();
  setSelected(true);
  {
    QPainter painter(&image);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, width(), height()), 5, 5);
    painter.setClipPath(clip);
    render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  }
  setSelected(wasSelected);
  return image;
}
