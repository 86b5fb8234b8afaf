#pragma once

class QAbstractScrollArea;
class QRect;

namespace kvp {

// Scrolls the least that brings the whole target (in the scrolled content's coordinates) into the
// viewport; where it is larger than the viewport its start is shown, unless the viewport already
// shows nothing but the target (then nothing moves). The horizontal axis only where asked.
void revealInScrollArea(QAbstractScrollArea& area, const QRect& target, bool horizontally);

}  // namespace kvp
