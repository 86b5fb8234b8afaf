#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <optional>
#include <utility>
#include <vector>

// The independent renderers and the image comparison the drawing is checked against:
// rsvg-convert (librsvg) and ImageMagick's AE metric, run as processes; QSvgRenderer in-process.
namespace svgoracle {

// The size × size square cut down to the aspect of the document's view box (the reference
// renderers keep the aspect, so non-square icons are compared at e.g. 256 × 224).
QSize fittedSize(const QString& svgPath, int size);
// The document at `svgPath` drawn by our renderer: its view box scaled to fittedSize on
// opaque white. `mainColor`/`borderColor`, when valid, recolour it first.
QImage renderOurs(const QString& svgPath, int size, const QColor& mainColor = {},
                  const QColor& borderColor = {});
// rsvg-convert -a -b white -w size -h size; a null image when the tool fails.
QImage renderRsvg(const QString& svgPath, int size);
// QSvgRenderer onto opaque white.
QImage renderQtSvg(const QString& svgPath, int size);
// For each (ours, reference) pair, the number of pixels that differ by more than 10 % (the
// metric of compare -metric AE -fuzz 10%), from one ImageMagick run (convert with one -compare
// per pair) instead of a process per pair; none where that pair failed.
std::vector<std::optional<double>> differingPixels(const QList<std::pair<QImage, QImage>>& pairs);
// A copy of `svgPath` in `folder` with url(#main_color)/url(#border_color) replaced by colours.
QString recolouredCopy(const QString& svgPath, const QString& folder, const QColor& mainColor,
                       const QColor& borderColor);
// The ink box (identify -format '%@') of an image: "WxH+X+Y" parsed; none on failure.
std::optional<QRect> inkBox(const QImage& image);

}  // namespace svgoracle
