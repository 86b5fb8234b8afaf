#include "KvTransactionListRowView.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

#include "KvAutocompletionViewTableCell.h"
#include "KvTransactionListCellProtocol.h"

namespace {

// What selected texts need against their background to stay readable (WCAG's AA level for
// normal text).
constexpr double kSelectedTextContrast = 4.5;
// What a selected row needs against the unselected rows around it to be seen as selected.
constexpr double kSelectionStandsApart = 1.5;

double rowRelativeLuminance(const QColor& color) {
  const auto linear = [](double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
         0.0722 * linear(color.blueF());
}

double rowContrast(const QColor& a, const QColor& b) {
  const double la = rowRelativeLuminance(a), lb = rowRelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `top` painted over the opaque `bottom`.
QColor rowOver(const QColor& top, const QColor& bottom) {
  const double a = top.alphaF();
  return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                          float(top.greenF() * a + bottom.greenF() * (1 - a)),
                          float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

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
  QColor shown = rowOver(shadow, background);
  // A dark theme's translucent shadow over a dark list barely differs from the rows around it:
  // the selection takes the organizer's selection colour there.
  const bool apart = rowContrast(shown, background) >= kSelectionStandsApart;
  if (!apart) shown = rowOver(KvColor::kavaroOrganizerSelectionColor().systemColor(), background);
  if (rowContrast(shown, text) >= kSelectedTextContrast) return apart ? shadow : shown;
  // A light theme's translucent shadow over a light list leaves the selected (light) texts on a
  // light grey: the selection is taken towards black under light texts (white under dark ones)
  // just far enough for them to stay readable.
  const QColor far = rowRelativeLuminance(text) > rowRelativeLuminance(shown) ? QColor(Qt::black)
                                                                              : QColor(Qt::white);
  for (int step = 1; step <= 64; ++step) {
    QColor mixed = far;
    mixed.setAlphaF(float(step / 64.0));
    const QColor candidate = rowOver(mixed, shown);
    if (rowContrast(candidate, text) >= kSelectedTextContrast) return candidate;
  }
  return far;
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
