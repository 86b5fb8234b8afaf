/*
 * Paints the parts of a transaction row: border line, symbols, amounts and category symbols. A
 * symbol request first goes to an image cache; on a miss the picture is rendered from the named
 * SVG or, failing that, from strokes chosen through a table of names. The same table answers
 * whether a name can be drawn without a resource, so both answers agree. Amounts and category
 * symbols are drawn with the caller's painter, clipped and shifted to the part's own rectangle.
 * The cache is the one state kept between calls, and it has no lock.
 */
#include "KvTransactionListDrawing.h"

#include <QtCore/QHash>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTransform>

#include "KvAmountDrawingObject.h"
#include "KvCDEntry.h"
#include "KvCategorySymbolView.h"
#include "KvDrawnLabel.h"
#include "KvXMLThemeParser.h"
#include "SVGData.h"
#include "Localization.h"

namespace {

// The symbols drawn here where the resources lack a picture, by name. The first row that
// matches wins: "reconcile_open_corner.svg" is a corner, not a reconcile mark.
enum class CodeSymbol {
  Flag,
  NewMark,
  Recurring,
  Attachment,
  Corner,
  SplitArrows,
  Warning,
  AmountArrow,
  Add,
  Delete,
  Merge,
  Sync,
  Banking,
  Print,
  Network,
  Person
};

// Whole keeps short names from catching longer ones: as a prefix, "merge" would also take
// "merge_all.svg".
enum class Match { Prefix, Contains, Whole };

struct CodeSymbolRow {
  const char* name;
  Match match;
  CodeSymbol symbol;
};

// Row order decides names that fit twice: "flag_corner.svg" is a flag because that row comes
// first, while "warning_corner.svg" is a corner because the corner row precedes the warning row.
constexpr CodeSymbolRow kCodeSymbols[] = {
    {"flag", Match::Prefix, CodeSymbol::Flag},
    {"new_mark", Match::Prefix, CodeSymbol::NewMark},
    {"recurring", Match::Prefix, CodeSymbol::Recurring},
    {"attachment", Match::Prefix, CodeSymbol::Attachment},
    {"corner", Match::Contains, CodeSymbol::Corner},
    {"split_arrows", Match::Prefix, CodeSymbol::SplitArrows},
    {"warning", Match::Prefix, CodeSymbol::Warning},
    {"amount_arrow", Match::Prefix, CodeSymbol::AmountArrow},
    {"add.svg", Match::Whole, CodeSymbol::Add},
    {"add_split.svg", Match::Whole, CodeSymbol::Add},
    {"delete.svg", Match::Whole, CodeSymbol::Delete},
    {"merge.svg", Match::Whole, CodeSymbol::Merge},
    {"sync.svg", Match::Whole, CodeSymbol::Sync},
    {"reconcile.svg", Match::Whole, CodeSymbol::Sync},
    {"banking.svg", Match::Whole, CodeSymbol::Banking},
    {"print", Match::Prefix, CodeSymbol::Print},
    {"network", Match::Prefix, CodeSymbol::Network},
    {"contact", Match::Prefix, CodeSymbol::Person},
};

// Walks the table from the top and compares case-sensitively; a name that fits no row gives
// nullopt, which the drawing code turns into a transparent image.
std::optional<CodeSymbol> codeSymbol(const QString& name) {
  for (const CodeSymbolRow& row : kCodeSymbols) {
    const QLatin1String text(row.name);
    const bool hit = row.match == Match::Prefix     ? name.startsWith(text)
                     : row.match == Match::Contains ? name.contains(text)
                                                    : name == text;
    if (hit) return row.symbol;
  }
  return std::nullopt;
}

}  // namespace

// Asks the name table alone, so the answer is the same whether or not an SVG of that name exists.
bool KvTransactionListDrawing::drawsSymbolInCode(const QString& name) {
  return codeSymbol(name).has_value();
}

// Reads the theme anew on each call and returns a copy of the colour, as the local table is gone
// afterwards.
std::optional<KvColor> KvTransactionListDrawing::inspectorBorderColor() {
  const auto colors = KvXMLThemeParser::sharedXMLManager().loadColorTheme();
  const auto border = colors.constFind(QStringLiteral("kavaroInspectorBorderColor"));
  if (border == colors.cend()) return std::nullopt;
  return *border;
}

void KvTransactionListDrawing::drawInspectorBorder(QPainter& painter, const QRectF& b, bool notch) {
  const std::optional<KvColor> border = inspectorBorderColor();
  if (!border) return;
  if (!notch) {
    // Fills the last point inside the edge: with a right edge of 300 the line covers 299 to 300.
    painter.fillRect(QRectF(b.right() - 1, b.top(), 1, b.height()), border->systemColor());
    return;
  }
  const double right = b.right();
  // Half a point inwards, a pen of width 1 covers exactly the strip that the plain line fills, so
  // notched and plain rows line up.
  const double rx = right - 0.5;
  // The notch reaches 13 points above and below the middle: a row 60 high from 0 has it between 17
  // and 43. A row lower than 26 points has no room for it.
  const double m = b.height() / 2 + b.top();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath triangle;
  triangle.moveTo(rx - 13, m);
  triangle.lineTo(right, m - 13);
  triangle.lineTo(right, m + 13);
  triangle.closeSubpath();
  // The fill goes first, since the line drawn afterwards runs along the triangle's two slanted
  // sides and would be half covered by it.
  painter.fillPath(triangle, KvColor::kavaroInspectorBackgroundColor().systemColor());
  QPainterPath line;
  line.moveTo(rx, b.top());
  line.lineTo(rx, m - 13);
  line.lineTo(rx - 13, m);
  line.lineTo(rx, m + 13);
  line.lineTo(rx, b.bottom());
  painter.setPen(QPen(border->systemColor(), 1));
  // The line's path is open, and a brush left over from the caller would fill it.
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(line);
  painter.restore();
}

std::optional<KvColor> KvTransactionListDrawing::flagColor(qint64 code) {
  struct Rgb {
    double r, g, b;
  };
  static constexpr Rgb kFlags[] = {{1, 0, 0},   {0, 0.5, 0},  {0, 0, 1},
                                   {1, 0.5, 0}, {1, 0.84, 0}, {0.5, 0, 0.5},
                                   {0, 1, 1},   {1, 0, 1},    {0.5, 0.5, 0.5}};
  // The range check guards the table access below: codes start at 1, rows at 0, so code 4 reads
  // row 3. A further colour needs both a new row and a higher limit here.
  if (code < 1 || code > 9) return std::nullopt;
  const Rgb& c = kFlags[code - 1];
  return KvColor::colorWithRedGreenBlueAlpha(c.r, c.g, c.b, 1.0);
}

// The flag colour wins over the import mark, so a flagged new entry shows its flag. A null entry
// has no mark.
std::optional<KvColor> KvTransactionListDrawing::markColorForEntry(const KvCDEntry* entry) {
  if (!entry) return std::nullopt;
  if (auto color = flagColor(entry->flagColor())) return color;
  if (entry->isNewImport()) return KvColor::colorWithRedGreenBlueAlpha(0.4588, 0.5333, 1.0, 1.0);
  return std::nullopt;
}

// The key is read as Latin-1 and looked up in the KvCoreLocalizable table.
QString KvTransactionListDrawing::core(const char* key) {
  return kvp::Localization::localizedString(QString::fromLatin1(key),
                                            QStringLiteral("KvCoreLocalizable"));
}

QImage KvTransactionListDrawing::symbolImage(const QString& name, const KvColor& color,
                                             const QSizeF& size, double ratio,
                                             const std::optional<KvColor>& border) {
  // Rows ask for the same few symbols again and again while they scroll: keep each once.
  static QHash<QString, QImage> cache;
  // The key holds everything that changes the picture; a new drawing parameter must join it, or
  // calls that differ only there would share one image. Colours enter with 8 bits per channel.
  const QString key = QStringLiteral("%1|%2|%3|%4x%5@%6")
                          .arg(name)
                          .arg(color.systemColor().rgba64().toArgb32())
                          .arg(border ? border->systemColor().rgba64().toArgb32() : 0u)
                          .arg(size.width())
                          .arg(size.height())
                          .arg(ratio);
  if (const auto it = cache.constFind(key); it != cache.cend()) return *it;
  // The test runs before the insert, so the cache holds at most 513 images; the next miss then
  // empties it and starts again at one. Images handed out earlier stay valid, because QImage
  // shares its pixels by reference count.
  if (cache.size() > 512) cache.clear();
  QImage image = drawSymbolImage(name, color, size, ratio, border);
  cache.insert(key, image);
  return image;
}

QImage KvTransactionListDrawing::drawSymbolImage(const QString& name, const KvColor& color,
                                                 const QSizeF& size, double ratio,
                                                 const std::optional<KvColor>& border) {
  // The pixel size is rounded: 16 points at ratio 1.5 give 24 pixels. The ratio must be set before
  // the painter starts, so that all drawing below can count in points.
  QImage image((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  // A new QImage has undefined pixels, so it must be cleared before anything is drawn over it.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF r(QPointF(0, 0), size);
  if (std::shared_ptr<SVGData> shared = SVGData::svgNamed(name)) {
    // svgNamed hands out shared documents: tint a copy.
    std::shared_ptr<SVGData> svg = shared->copyWithZone();
    svg->setMainColor(color.systemColor());
    if (border) svg->setBorderColor(border->systemColor());
    const QRectF box = svg->viewBox();
    // An SVG with an empty view box cannot be scaled; it falls through to the strokes drawn in
    // code.
    if (box.width() > 0 && box.height() > 0) {
      // The smaller factor fits the whole box without distortion: a 32 by 16 box in 16 by 16
      // points is scaled by 0.5 and moved down by 4.
      const double scale = std::min(r.width() / box.width(), r.height() / box.height());
      painter.translate((r.width() - box.width() * scale) / 2,
                        (r.height() - box.height() * scale) / 2);
      painter.scale(scale, scale);
      // The last transform acts first on the drawing: the box's corner moves to zero, then it is
      // scaled, then centred. Another order would scale the offsets too.
      painter.translate(-box.topLeft());
      svg->drawInCGContext(painter);
      return image;
    }
  }
  const QColor c = color.systemColor();
  // A margin of 15 percent on each side leaves room for the pen's width: at 16 points the strokes
  // run from 2.4 to 13.6.
  const QRectF in =
      r.adjusted(r.width() * 0.15, r.height() * 0.15, -r.width() * 0.15, -r.height() * 0.15);
  // The pen grows with the symbol, 1.33 points at a width of 16, but never gets thinner than 1. No
  // brush is set, so the paths below are outlines unless filled explicitly.
  painter.setPen(QPen(c, std::max(1.0, size.width() / 12)));
  const std::optional<CodeSymbol> symbol = codeSymbol(name);
  if (!symbol) return image;
  if (*symbol == CodeSymbol::Flag) {
    painter.drawLine(in.topLeft(), in.bottomLeft());
    QPainterPath flag;
    flag.moveTo(in.topLeft());
    flag.lineTo(in.right(), in.top() + in.height() * 0.25);
    flag.lineTo(in.left(), in.top() + in.height() * 0.5);
    painter.fillPath(flag, c);
  } else if (*symbol == CodeSymbol::NewMark) {
    painter.setBrush(c);
    painter.drawEllipse(in.center(), in.width() / 3, in.height() / 3);
  } else if (*symbol == CodeSymbol::Recurring) {
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. This
    // arc runs from 30 to 330 degrees and leaves a gap on the right.
    painter.drawArc(in, 30 * 16, 300 * 16);
  } else if (*symbol == CodeSymbol::Attachment) {
    // A paper clip: a lone rounded outline beside an amount reads as the digit zero. Its wires
    // stand a fifth of the symbol apart, so that they stay apart at 16 points.
    const auto at = [&r](double x, double y) {
      return QPointF(r.left() + x * r.width(), r.top() + y * r.height());
    };
    const auto box = [&r](double x, double y, double w, double h) {
      return QRectF(r.left() + x * r.width(), r.top() + y * r.height(), w * r.width(),
                    h * r.height());
    };
    // One unbroken wire: down the right side, round the bottom, up the left, over the top and down
    // into the small inner loop. Each arc starts where the line before it ends, as arcTo would
    // otherwise add a connecting line.
    QPainterPath clip;
    clip.moveTo(at(0.78, 0.30));
    clip.lineTo(at(0.78, 0.66));
    clip.arcTo(box(0.22, 0.38, 0.56, 0.56), 0, -180);
    clip.lineTo(at(0.22, 0.24));
    clip.arcTo(box(0.22, 0.06, 0.36, 0.36), 180, -180);
    clip.lineTo(at(0.58, 0.66));
    clip.arcTo(box(0.42, 0.58, 0.16, 0.16), 0, -180);
    clip.lineTo(at(0.42, 0.30));
    painter.drawPath(clip);
  } else if (*symbol == CodeSymbol::Corner) {
    // Uses the full rectangle, not the inset one, so that the triangle sits flush in the top right
    // corner.
    QPainterPath corner;
    corner.moveTo(r.topLeft());
    corner.lineTo(r.topRight());
    corner.lineTo(r.bottomRight());
    corner.closeSubpath();
    painter.fillPath(corner, c);
  } else if (*symbol == CodeSymbol::SplitArrows) {
    QPainterPath arrow;
    arrow.moveTo(in.left(), in.top());
    arrow.lineTo(in.right(), in.center().y());
    arrow.lineTo(in.left(), in.bottom());
    painter.drawPath(arrow);
  } else if (*symbol == CodeSymbol::Warning) {
    QPainterPath triangle;
    triangle.moveTo(r.center().x(), r.top() + 1);
    triangle.lineTo(r.right() - 1, r.bottom() - 1);
    triangle.lineTo(r.left() + 1, r.bottom() - 1);
    triangle.closeSubpath();
    painter.fillPath(triangle, c);
  } else if (*symbol == CodeSymbol::AmountArrow) {
    // The direction comes from the end of the name; with neither ending a flat line is drawn. As y
    // grows downwards, an upward tip lies at the top of the rectangle.
    const bool up = name.endsWith(QLatin1String("positiv"));
    const bool down = name.endsWith(QLatin1String("negativ"));
    QPainterPath arrow;
    const double cy = in.center().y();
    if (up || down) {
      const double tip = up ? in.top() : in.bottom();
      const double base = up ? in.bottom() : in.top();
      arrow.moveTo(in.left(), base);
      arrow.lineTo(in.center().x(), tip);
      arrow.lineTo(in.right(), base);
    } else {
      arrow.moveTo(in.left(), cy);
      arrow.lineTo(in.right(), cy);
    }
    painter.drawPath(arrow);
  } else if (*symbol == CodeSymbol::Add) {
    painter.drawLine(QPointF(in.center().x(), in.top()), QPointF(in.center().x(), in.bottom()));
    painter.drawLine(QPointF(in.left(), in.center().y()), QPointF(in.right(), in.center().y()));
    // Both add names share one symbol; the split one gets an extra square over the top left
    // quarter.
    if (name == QLatin1String("add_split.svg"))
      painter.drawRect(in.adjusted(0, 0, -in.width() / 2, -in.height() / 2));
  } else if (*symbol == CodeSymbol::Delete) {
    painter.drawLine(QPointF(in.left(), in.center().y()), QPointF(in.right(), in.center().y()));
  } else if (*symbol == CodeSymbol::Merge) {
    painter.drawLine(in.topLeft(), in.center());
    painter.drawLine(in.bottomLeft(), in.center());
    painter.drawLine(in.center(), QPointF(in.right(), in.center().y()));
  } else if (*symbol == CodeSymbol::Sync) {
    // Three quarters of a circle, from twelve o'clock counter-clockwise to three, leaving the top
    // right quarter open. The reconcile symbol adds a tick inside it.
    painter.drawArc(in, 90 * 16, 270 * 16);
    if (name == QLatin1String("reconcile.svg")) {
      painter.drawLine(QPointF(in.left() + in.width() * 0.3, in.center().y()),
                       in.center() + QPointF(0, in.height() * 0.2));
      painter.drawLine(in.center() + QPointF(0, in.height() * 0.2),
                       QPointF(in.right() - in.width() * 0.2, in.top() + in.height() * 0.3));
    }
  } else if (*symbol == CodeSymbol::Banking) {
    painter.drawLine(QPointF(in.left(), in.bottom()), QPointF(in.right(), in.bottom()));
    for (int i = 0; i < 3; ++i) {
      // The three columns stand at 20, 50 and 80 percent of the width.
      const double x = in.left() + in.width() * (0.2 + 0.3 * i);
      painter.drawLine(QPointF(x, in.top() + in.height() * 0.4), QPointF(x, in.bottom()));
    }
    painter.drawLine(QPointF(in.left(), in.top() + in.height() * 0.3),
                     QPointF(in.center().x(), in.top()));
    painter.drawLine(QPointF(in.center().x(), in.top()),
                     QPointF(in.right(), in.top() + in.height() * 0.3));
  } else if (*symbol == CodeSymbol::Print) {
    // The body spans 30 to 80 percent of the height, and the sheet drawn next ends at 40 percent,
    // so the two overlap.
    painter.drawRect(in.adjusted(0, in.height() * 0.3, 0, -in.height() * 0.2));
    painter.drawRect(in.adjusted(in.width() * 0.2, 0, -in.width() * 0.2, -in.height() * 0.6));
  } else if (*symbol == CodeSymbol::Network) {
    painter.drawEllipse(in);
    painter.drawEllipse(
        QRectF(in.center().x() - in.width() / 4, in.top(), in.width() / 2, in.height()));
    // Takes any symbol without a branch above, so a new CodeSymbol value needs its own branch
    // before this one.
    painter.drawLine(QPointF(in.left(), in.center().y()), QPointF(in.right(), in.center().y()));
  } else {  // CodeSymbol::Person
    painter.drawEllipse(QPointF(in.center().x(), in.top() + in.height() * 0.3), in.width() * 0.2,
                        in.height() * 0.2);
    // Only the upper half of this ellipse is drawn: its box starts at 55 percent and is 90 percent
    // high, so the shoulders end exactly at the bottom of the inset.
    painter.drawArc(QRectF(in.left(), in.top() + in.height() * 0.55, in.width(), in.height() * 0.9),
                    0, 180 * 16);
  }
  return image;
}

void KvTransactionListDrawing::resetPainterForPart(QPainter& painter, const QFont& font) {
  // Passing the current hints with false switches off whatever is set; text antialiasing is then
  // the only hint on. Transform and clip stay as they are.
  painter.setRenderHints(painter.renderHints(), false);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setOpacity(1.0);
  painter.setFont(font);
  painter.setPen(QPen());
  painter.setBrush(Qt::NoBrush);
}

void KvTransactionListDrawing::drawAmountAt(QPainter& painter, const KvAmountDrawingObject& amount,
                                            const QRectF& frame, const QFont& font) {
  const QRect place = KvDrawnLabel::widgetRectForFrame(frame);
  if (place.isEmpty()) return;
  // The clip uses whole coordinates, but the amount is laid out in the frame's own size, which may
  // be fractional.
  const QRectF bounds(QPointF(0, 0), frame.size());
  if (!painter.hasClipping()) {
    // Without a clip of the painter's own, the amount's clip replaces none and is dropped after
    // it: the painter's state need not be saved and restored around it.
    resetPainterForPart(painter, font);
    // The clip is given in row coordinates, so it must be set before the painter is shifted to the
    // part's corner.
    painter.setClipRect(place, Qt::ReplaceClip);
    const QTransform transform = painter.transform();
    painter.translate(place.topLeft());
    amount.drawInContextWithBoundsShouldUseFontSubPixelAAL(painter, bounds, true);
    painter.setTransform(transform);
    painter.setClipping(false);
    return;
  }
  painter.save();
  resetPainterForPart(painter, font);
  // Here the caller has a clip, so it is narrowed rather than replaced, and the amount cannot
  // paint outside it.
  painter.setClipRect(place, Qt::IntersectClip);
  painter.translate(place.topLeft());
  amount.drawInContextWithBoundsShouldUseFontSubPixelAAL(painter, bounds, true);
  painter.restore();
}

void KvTransactionListDrawing::drawCategorySymbolAt(QPainter& painter, KvCDCategory* category,
                                                    double opacity, const QRectF& frame) {
  const QRect place = KvDrawnLabel::widgetRectForFrame(frame);
  if (!category || place.isEmpty()) return;
  // Unlike the amount, the symbol is drawn without a reset: it starts with the caller's hints, pen
  // and brush, and restore undoes the clip and shift.
  painter.save();
  painter.setClipRect(place, Qt::IntersectClip);
  painter.translate(place.topLeft());
  KvCategorySymbolView::drawSymbol(painter, QRectF(QPointF(0, 0), frame.size()), category, opacity);
  painter.restore();
}
