/*
 * Turns the "d" text of a path into a QPainterPath and keeps it for the base class to draw.
 * copyPathFromDStringError walks the text with one index, which parseNumOffset and
 * anotherGroupFollows move forward: a command letter picks the branch, the branch takes its
 * numbers, and some branches loop while another group follows. parseSVGElement stores the result
 * first and has the base class read the style only when there is a path.
 */
#include "SVGPath.h"

#include "SystemError.h"

#include <QtCore/QDebug>

#include <charconv>
#include <string>

namespace {

bool isNumberStart(QChar c) { return c == u'-' || c == u'.' || (c >= u'0' && c <= u'9'); }

// The repetition rule: another group follows after exactly one space or directly with its
// minus sign. Moves `*i` to the group's first character and answers true when one follows.
bool anotherGroupFollows(const QString& text, qsizetype* i) {
  const qsizetype n = text.size();
  if (*i >= n) return false;
  const QChar c = text[*i];
  if (c != u' ' && c != u'-') return false;
  // In "10 20-5 6" the minus is already the group's first character, so the index stays on it; a
  // space is stepped over. After two spaces text[j] is the second one and no group follows.
  const qsizetype j = c == u' ' ? *i + 1 : *i;
  if (j >= n) return false;
  if (!isNumberStart(text[j])) return false;
  *i = j;
  return true;
}

}  // namespace

// Stops at the first character that cannot belong to the number and leaves it for the caller. A
// missing number therefore reads as 0 without eating the next command: "M5L1 1" moves to (5, 0)
// and then meets the "L".
double SVGPath::parseNumOffset(const QString& text, qsizetype* offset) {
  const qsizetype n = text.size();
  qsizetype i = *offset;
  while (i < n && (text[i] == u' ' || text[i] == u',')) ++i;
  std::string taken;
  if (i < n && text[i] == u'-') {
    taken.push_back('-');
    ++i;
  }
  while (i < n) {
    const QChar c = text[i];
    if ((c >= u'0' && c <= u'9') || c == u'.' || c == u'e') {
      taken.push_back(char(c.unicode()));
    } else if (c == u'-' && !taken.empty() && taken.back() == 'e') {
      // A minus inside the text is taken only as an exponent's sign: "1e-5" is one number, while
      // "10-5" ends before the minus and leaves -5 to the next call.
      taken.push_back('-');
    } else {
      break;
    }
    ++i;
  }
  *offset = i;
  // The whole taken text must be one number; '1.2.3', '-' and '' read as 0.
  double value = 0.0;
  const char* first = taken.data();
  const char* last = first + taken.size();
  // std::from_chars ignores the locale, so the decimal separator is a point everywhere. A value
  // outside the range of double sets ec and also reads as 0.
  const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec != std::errc() || ptr != last) return 0.0;
  return value;
}

std::optional<QPainterPath> SVGPath::copyPathFromDStringError(const QString& text,
                                                              kvp::SystemError* error) {
  QPainterPath path;
  const qsizetype n = text.size();
  qsizetype i = 0;
  // Relative coordinates are added to this point. It is kept apart from path.currentPosition(),
  // which "A" and "Z" move without moving this one.
  QPointF reference(0.0, 0.0);
  QPointF lastControl(0.0, 0.0);
  // lastControl counts only while this is true, that is directly after a cubic curve; the other
  // drawing commands clear it.
  bool smooth = false;
  const auto num = [&]() { return parseNumOffset(text, &i); };

  while (i < n) {
    const QChar command = text[i];
    const char16_t c = command.unicode();
    // Only spaces are skipped between commands; any other character here must be a command letter.
    if (c == u' ') {
      ++i;
      continue;
    }
    switch (c) {
      case u'M':
      case u'm':
      case u'L':
      case u'l':
      case u'a': {
        ++i;
        const bool relative = c == u'm' || c == u'l' || c == u'a';
        bool first = true;
        do {
          const double x = num();
          const double y = num();
          const QPointF p = relative ? reference + QPointF(x, y) : QPointF(x, y);
          // Only the first pair of a move opens a subpath: "M0 0 10 0" moves to (0, 0) and draws a
          // line to (10, 0).
          if (first && (c == u'M' || c == u'm'))
            path.moveTo(p);
          else
            path.lineTo(p);
          reference = p;
          first = false;
        } while (anotherGroupFollows(text, &i));
        smooth = false;
        break;
      }
      case u'H': {
        ++i;
        const QPointF p(num(), path.currentPosition().y());
        path.lineTo(p);
        reference = p;
        smooth = false;
        break;
      }
      case u'h': {
        ++i;
        const QPointF p = reference + QPointF(num(), 0.0);
        path.lineTo(p);
        reference = p;
        smooth = false;
        break;
      }
      case u'V': {
        ++i;
        const QPointF p(reference.x(), num());
        path.lineTo(p);
        reference = p;
        smooth = false;
        break;
      }
      case u'v': {
        ++i;
        const QPointF p = reference + QPointF(0.0, num());
        path.lineTo(p);
        reference = p;
        smooth = false;
        break;
      }
      case u'C':
      case u'c': {
        ++i;
        const bool relative = c == u'c';
        do {
          // Taken anew for each group, so a second relative group starts from the end point of the
          // first.
          const QPointF base = relative ? reference : QPointF(0.0, 0.0);
          // Declarators are initialised from left to right, so the six calls take the numbers in
          // text order. As arguments of one function call their order would not be fixed.
          const double x1 = num(), y1 = num(), x2 = num(), y2 = num(), x = num(), y = num();
          const QPointF c1 = base + QPointF(x1, y1);
          const QPointF c2 = base + QPointF(x2, y2);
          const QPointF end = base + QPointF(x, y);
          path.cubicTo(c1, c2, end);
          lastControl = c2;
          reference = end;
        } while (anotherGroupFollows(text, &i));
        smooth = true;
        break;
      }
      case u'S':
      case u's': {
        ++i;
        const bool relative = c == u's';
        const QPointF pivot = relative ? reference : path.currentPosition();
        const QPointF base = relative ? reference : QPointF(0.0, 0.0);
        const double x2 = num(), y2 = num(), x = num(), y = num();
        // Mirrors the previous second control point about the pivot: pivot (10, 0) and lastControl
        // (8, 3) give (12, -3). Without a preceding curve the control point falls on the pivot.
        const QPointF c1 = smooth ? 2.0 * pivot - lastControl : pivot;
        const QPointF c2 = base + QPointF(x2, y2);
        const QPointF end = base + QPointF(x, y);
        path.cubicTo(c1, c2, end);
        lastControl = c2;
        reference = end;
        smooth = true;
        break;
      }
      case u'A': {
        ++i;
        // These two calls only move the index on; without them the first two numbers would be
        // taken as the end point.
        num();  // rx
        num();  // ry
        const double x = num();
        const double y = num();
        // The tangent arc starts where the line ends: nothing curved is added, and the
        // reference point stays where it was.
        path.lineTo(x, y);
        smooth = false;
        break;
      }
      case u'Z':
      case u'z':
        ++i;
        path.closeSubpath();
        smooth = false;
        break;
      default:
        if (error) {
          *error = kvp::SystemError::withDescription(
              QStringLiteral("dStringParseError"), 1,
              QStringLiteral("could not parse %1 at index %2").arg(command).arg(quint64(i)));
        }
        return std::nullopt;
    }
  }
  return path;
}

bool SVGPath::parseSVGElement(const SVGAttributes& attributes) {
  const QString d = attributes.value(QStringLiteral("d"));
  if (d.isEmpty()) return false;
  kvp::SystemError error;
  std::optional<QPainterPath> path = copyPathFromDStringError(d, &error);
  // Stored even when empty, so a failed read leaves no earlier path behind. The local was moved
  // from, which is why path_ is tested next.
  setPrivatePath(std::move(path));
  if (!path_) {
    if (!error.isNull())
      qWarning().noquote() << QStringLiteral("error = %1").arg(error.localizedDescription());
    return false;
  }
  SVGStandardElement::parseSVGElement(attributes);
  return true;
}

void SVGPath::setPrivatePath(std::optional<QPainterPath> path) {
  // cachedPath() builds an outline only when it holds none, so the cached one has to go whenever
  // the path changes.
  path_ = std::move(path);
  setPrivateCachedPath(std::nullopt);
}

std::optional<QPainterPath> SVGPath::newCachedPath() const { return path_; }

QRectF SVGPath::boundingBox() const { return path_ ? path_->boundingRect() : QRectF(); }

// The copy constructor is private, so std::make_unique could not reach it.
std::unique_ptr<SVGStandardElement> SVGPath::copyWithZone() const {
  return std::unique_ptr<SVGStandardElement>(new SVGPath(*this));
}
