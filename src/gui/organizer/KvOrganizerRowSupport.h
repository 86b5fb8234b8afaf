#pragma once

#include <QtCore/QString>
#include <QtGui/QFont>

#include <cmath>
#include <memory>

class KvTextLayer;
class QPainter;
namespace kvp {
class Layer;
}
class QRectF;
class SVGData;

// Helpers the rows of every section share.
namespace kvorganizer {

// Rounds halves away from zero.
inline double roundPoint(double x) { return std::round(x); }

// The room a row's name needs to read as more than its first letters (about a dozen characters):
// in a narrow sidebar the row's balance gives way to it.
constexpr double kTitleReadableWidth = 90;

// The named font, or the (bold) system font of the same size when the name has no face.
QFont rowFont(const QString& name, double size, bool boldFallback);
// A text layer as the rows use it: left-aligned, truncating at the tail, drawn upright.
std::shared_ptr<KvTextLayer> makeRowTextLayer();
// The SVG resource of that file name ("bank.svg") from the shared cache (a copy while another
// holder shares it, so tinting does not reach other rows); null when there is none.
std::shared_ptr<SVGData> rowSvgNamed(const QString& name);
// The band behind a section's title row: a faint shade with a hairline at its top and bottom.
void drawTitleBand(QPainter& painter, const QRectF& bounds);
// A section layer takes its superlayer's x and width (its y and height stay); returns its width.
double fitSectionToSuperlayer(kvp::Layer& section);

}  // namespace kvorganizer
