/*
 * Finds a background that given text can be read on by measuring contrast. Colours pass through
 * luminance into a ratio, and the search tries its candidates in order of preference until one
 * reaches the threshold. Each candidate is first blended to an opaque colour, because the ratio
 * ignores alpha. No state is kept here, so the table selection is worked out anew on each call.
 */
#include "KvSelectionColors.h"

#include <algorithm>
#include <cmath>

#include "KvColor.h"

double KvSelectionColors::relativeLuminance(const QColor& color) {
  const auto linear = [](double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
         0.0722 * linear(color.blueF());
}

double KvSelectionColors::contrast(const QColor& a, const QColor& b) {
  const double la = relativeLuminance(a), lb = relativeLuminance(b);
  // Putting the lighter colour on top makes the argument order irrelevant; white with black gives
  // 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor KvSelectionColors::over(const QColor& top, const QColor& bottom) {
  const double a = top.alphaF();
  return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                          float(top.greenF() * a + bottom.greenF() * (1 - a)),
                          float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

QColor KvSelectionColors::readableUnder(const QColor& text, const QColor& preferred,
                                        const QColor& fallback, const QColor& ground) {
  QColor opaqueGround = ground;
  opaqueGround.setAlpha(255);
  const QColor first = over(preferred, opaqueGround);
  if (contrast(first, text) >= kReadableTextContrast) return first;
  const QColor second = over(fallback, opaqueGround);
  if (contrast(second, text) >= kReadableTextContrast) return second;
  // Text as light as the fallback or lighter: towards black.
  const QColor far =
      relativeLuminance(text) >= relativeLuminance(second) ? QColor(Qt::black) : QColor(Qt::white);
  // The mix starts from the rejected fallback and stops at the first step that reads, so it
  // departs from that colour no further than needed. Step 16 is a quarter of the way; the full end
  // colour is left for the return below.
  for (int step = 1; step < 64; ++step) {
    QColor mixed = far;
    mixed.setAlphaF(float(step / 64.0));
    const QColor candidate = over(mixed, second);
    if (contrast(candidate, text) >= kReadableTextContrast) return candidate;
  }
  return far;
}

QColor KvSelectionColors::tableSelection() {
  return readableUnder(KvColor::kavaroOrganizerSelectedFontColor().systemColor(),
                       KvColor::kavaroTableSelectionColor().systemColor(),
                       KvColor::kavaroOrganizerSelectionColor().systemColor(),
                       KvColor::kavaroTransactionListBackgroundColor().systemColor());
}
