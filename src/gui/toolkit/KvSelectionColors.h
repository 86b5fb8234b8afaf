#pragma once

#include <QtGui/QColor>

// The colour the tables draw under a selected row, and the contrast measure it rests on.
// Selected rows draw their texts in the theme's selected font colour (light); a theme whose table
// selection colour is light as well would leave them unreadable, so the selection falls back to
// the organizer's selection colour, taken just far enough towards black (or white) for the texts
// to reach the readable contrast. Main thread only (reads the current theme).
class KvSelectionColors {
 public:
  KvSelectionColors() = delete;

  // What texts need against their background to stay readable (WCAG's AA level for normal
  // text).
  static constexpr double kReadableTextContrast = 4.5;

  // Relative luminance of the colour's sRGB components (alpha ignored), 0 (black) to 1 (white).
  static double relativeLuminance(const QColor& color);
  // Contrast ratio of two opaque colours, 1 (equal luminance) to 21 (black and white).
  static double contrast(const QColor& a, const QColor& b);
  // `top` painted over the opaque `bottom`: an opaque colour.
  static QColor over(const QColor& top, const QColor& bottom);

  // The first of `preferred` and `fallback` (each painted over the opaque `ground`) on which
  // `text` reaches kReadableTextContrast; when neither does, `fallback` taken towards black
  // (light text) or white (dark text) in steps of 1/64 until it does. Opaque.
  static QColor readableUnder(const QColor& text, const QColor& preferred, const QColor& fallback,
                              const QColor& ground);

  // The selection of a table row: kavaroTableSelectionColor where the selected font colour
  // reads on it, else the readable organizer selection colour (see above), over the table's
  // background colour.
  static QColor tableSelection();
};
