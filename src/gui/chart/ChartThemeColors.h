#pragma once

class BRChartDataSource;

// Gives a chart shown in a pane the current theme's colours: the plot and the ground behind it
// take the pane's background, the axes, their labels and the legend the main text colour, the
// grid lines a faint line of it and the titles the text colour. The chart library's own colours
// are those of paper (a white plot, a dark grey grid), which stand out as a light block or
// vanish on a dark theme. Main thread only.
void applyChartThemeColors(BRChartDataSource& source);

// The chart library's own colours, for paper: a chart shown in the theme's colours is printed in
// these (a dark plot or light grey text would come out on white paper).
void applyChartPaperColors(BRChartDataSource& source);
