/*
 * Draws a pop-up button as plain text, with a pair of small triangles added in edit mode. The
 * display mode picks the font size, the colour and the side on which the triangles stand.
 * chevronExtent() fixes their place first and titleRect() sets the title beside them, so painting
 * and callers asking for the geometry get the same answer. A menu choice passes through the base
 * class before the stored callback runs.
 */
#include "KvOsxParameterListPopUpButton.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "FontTable.h"
#include "KvColor.h"
#include "KvMenuItem.h"

KvOsxParameterListPopUpButton::KvOsxParameterListPopUpButton(const QRectF& frame, QWidget* parent)
    : KvPopUpButton(frame, parent) {
  setControlType(2);
  setFocusPolicy(Qt::TabFocus);
}

void KvOsxParameterListPopUpButton::setDisplayMode(int mode) {
  if (mode == displayMode_) return;
  displayMode_ = mode;
  update();
}

void KvOsxParameterListPopUpButton::setIsEditMode(bool on) {
  isEditMode_ = on;
  update();
}

void KvOsxParameterListPopUpButton::colorThemeDidChangeForList() { update(); }

void KvOsxParameterListPopUpButton::menuDidSelectItem(KvMenu& menu, KvMenuItem* item) {
  // An item with an action name leaves here, so neither the base class's handling nor the callback
  // happens for it.
  if (!item || !item->actionName().isEmpty()) return;
  KvPopUpButton::menuDidSelectItem(menu, item);
  if (selectionAction_) {
    // The callback runs from a copy, so it may replace selectionAction_ without destroying the
    // function being executed.
    const auto action = selectionAction_;
    action(*this);
  }
}

QFont KvOsxParameterListPopUpButton::titleFont() const {
  return kvp::FontTable::systemFont(displayMode_ == 1 ? 12 : 11);
}

KvColor KvOsxParameterListPopUpButton::titleColorForMode() const {
  return displayMode_ == 1 ? KvColor::kavaroContactTextFontColor()
                           : KvColor::kavaroContactLabelFontColor();
}

std::pair<double, double> KvOsxParameterListPopUpButton::chevronExtent() const {
  const QRectF r = bounds().adjusted(1, 1, -1, -1);
  // With a width of 100, mode 0 gives 1 + 98 - 5 = 94 and thus an extent of 88 to 94; mode 1 gives
  // 1 to 7.
  const double a = displayMode_ == 1 ? 7 : float(r.x() + r.width() - 5);
  return {a - 6, a};
}

QRectF KvOsxParameterListPopUpButton::titleRect() const {
  const QRectF r = bounds().adjusted(1, 1, -1, -1);
  const auto [left, a] = chevronExtent();
  const QFontMetricsF metrics(titleFont());
  const QString text = titleOfSelectedItem();
  const double h = metrics.height();
  const double m = r.y() + r.height() / 2;
  if (displayMode_ == 1) {
    const double x = isEditMode_ ? a + 4 : 2;
    return QRectF(x, m - h / 2, std::max(0.0, bounds().width() - x), h);
  }
  // The title ends 4 points before the chevron: with left at 88, a title 30 wide runs from 54 to
  // 84. The chevron's place is kept free outside edit mode too, so the title does not move when
  // the mode changes.
  const double room = std::max(0.0, left - 4);
  const double w = std::min(room, metrics.horizontalAdvance(text));
  return QRectF(left - w - 4, m - h / 2, w, h);
}

void KvOsxParameterListPopUpButton::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  const KvColor color = titleColorForMode();
  if (hasFocus()) {
    painter.setPen(QPen(KvColor::kavaroContactBorderColor().systemColor(), 1));
    painter.drawRoundedRect(bounds().adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  }
  const QRectF r = bounds().adjusted(1, 1, -1, -1);
  const auto [left, a] = chevronExtent();
  const double m = r.y() + r.height() / 2;
  if (isEditMode_) {
    // Flipped: the upper triangle points up.
    QPainterPath path;
    path.moveTo(a - 3, m - 5);
    path.lineTo(a, m - 1);
    path.lineTo(a - 6, m - 1);
    path.closeSubpath();
    path.moveTo(a - 3, m + 5);
    path.lineTo(a, m + 1);
    path.lineTo(a - 6, m + 1);
    path.closeSubpath();
    painter.fillPath(path, color.systemColor());
  }
  const QString text = titleOfSelectedItem();
  if (text.isEmpty()) return;
  painter.setFont(titleFont());
  painter.setPen(color.systemColor());
  const QRectF rect = titleRect();
  const QString shown = QFontMetricsF(titleFont()).elidedText(text, Qt::ElideRight, rect.width());
  painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, shown);
}
