#pragma once

class QAbstractScrollArea;
class QWheelEvent;
class QWidget;

namespace kvp {

// The points a turn of the wheel by `angle` (eighths of a degree, 120 a notch) asks `widget` to
// scroll: the lines of text the desktop asks for per notch (three unless set otherwise) in the
// widget's font, the same part of the content at any device pixel ratio. Positive towards the
// start.
double pointsForWheelAngle(int angle, const QWidget& widget);

// Scrolls `area` for a turn of the wheel: a notch (120 eighths of a degree) moves by the lines of
// text the desktop asks for (three unless set otherwise), in points, so a notch covers the same
// part of the content at any device pixel ratio; never more than a page at once. Finer turns
// add up in `carried` (the part of a point not yet scrolled). True when the area took the
// turn: it moved, or it keeps a part too small to move by and could move that way.
bool scrollByWheel(QAbstractScrollArea& area, const QWheelEvent& event, double& carried);

}  // namespace kvp
