#pragma once

#include <QtCore/QPointF>
#include <QtGui/QPainterPath>

// Adds a circular arc to a y-up path as Core Graphics does: a line from the current point to the
// arc's start, then the arc from `startAngle` to `endAngle` (radians, counter-clockwise from the
// positive x axis) in the given direction; a sweep of a full turn or more draws the full circle.
void BRChartAddArc(QPainterPath& path, const QPointF& center, double radius, double startAngle,
                   double endAngle, bool clockwise);
