#pragma once

class QAbstractScrollArea;
class QRect;

namespace kvp {

// Scrolls the least that brings the whole target (in the scrolled content's coordinates) into the
// viewport; where it is larger than the viewport its start is shown. The horizontal axis only
// where asked.
void revealInScrollArea(QAbstractScrollArea& area, const QRect& target, bool horizontally);

}  // namespace kvp
