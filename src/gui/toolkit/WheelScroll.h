#pragma once

class QAbstractScrollArea;
class QWheelEvent;

namespace kvp {

// Scrolls `area` for a turn of the wheel: a notch (120 eighths of a degree) moves by the lines of
// text the desktop asks for (three unless set otherwise), in points, so a notch covers the same
// part of the content at any device pixel ratio; never more than a page at once. Finer turns
// add up in `carried` (the part of a point not yet scrolled). True when the area took the
// turn: it moved, or it keeps a part too small to move by and could move that way.
bool scrollByWheel(QAbstractScrollArea& area, const QWheelEvent& event, double& carried);

}  // namespace kvp
