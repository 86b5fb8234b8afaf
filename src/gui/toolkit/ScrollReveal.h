#pragma once

class QAbstractScrollArea;
class QRect;
class QWidget;

namespace kvp {

// Scrolls the least that brings the whole target (in the scrolled content's coordinates) into the
// viewport; where it is larger than the viewport its start is shown, unless the viewport already
// shows nothing but the target (then nothing moves). The horizontal axis only where asked.
void revealInScrollArea(QAbstractScrollArea& area, const QRect& target, bool horizontally);

// The same on one axis: the offset that shows [start, start + length) in `visible` units from
// `offset` on.
double revealedOffset(double offset, double start, double length, double visible);

// The control a focused widget inside `document` stands for, to be shown whole: the outermost
// view below `document` whose key view holds `focus` (a field's inner editor stands for the field
// with its frame and ring), else `focus` itself.
const QWidget* controlToRevealFor(const QWidget* focus, const QWidget* document);
inline QWidget* controlToRevealFor(QWidget* focus, const QWidget* document) {
  return const_cast<QWidget*>(controlToRevealFor(static_cast<const QWidget*>(focus), document));
}

}  // namespace kvp
