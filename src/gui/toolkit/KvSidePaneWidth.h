#pragma once

// How a pane shares its width between a list and a side pane at its right (an inspector). The
// side pane keeps its own width while the list keeps its minimum beside it: always so on a window
// of its normal minimum size. On a narrower pane (a window shrunk to a small screen) the side pane
// gives way first, its controls narrowing with it, down to the least width that keeps a column
// of labelled fields usable; then the list, down to a strip to choose rows from; below that both
// narrow together. The side pane never reaches past the pane's left edge, so each of its
// controls stays within reach.
namespace KvSidePaneWidth {

constexpr double kLeastSideWidth = 180;
constexpr double kLeastListWidth = 80;

// The side pane's width, in whole points, on a pane `paneWidth` wide.
double besideList(double paneWidth, double sideWidth, double listMinimum);

}  // namespace KvSidePaneWidth
