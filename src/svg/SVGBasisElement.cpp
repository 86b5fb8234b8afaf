/*
 * Turns SVG attribute texts into numbers, colours and list pieces for the element classes.
 * copyColorFromString picks one of three colour readers by how the text begins; each works out its
 * components as fractions and ends in CGColorWithRGBA, or gives an invalid QColor when the text
 * does not fit. numberFromString serves both attribute numbers and the rgb( form. The colour-name
 * table is constant, and nothing else is kept between calls.
 */
#include "SVGBasisElement.h"

#include <QtCore/QDebug>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// One table row: a lower-case keyword and its red, green and blue as fractions from 0 to 1.
// Opacity is not stored; the lookup supplies 1.0.
struct NamedColor {
  const char* name;
  double red;
  double green;
  double blue;
};

// Scales a byte value to a fraction, so rows can be written as bytes: 240 * k is about 0.941.
constexpr double k = 1.0 / 255.0;

// The colour keywords the icons may name. Some common aliases are left out on purpose
// (cyan, gray, …) and two names are shortened; the mid tones of a few are exactly 0.5.
const NamedColor kColorNames[] = {
    {"aliceblue", 240 * k, 248 * k, 255 * k},
    {"antiquewhite", 250 * k, 235 * k, 215 * k},
    {"aqua", 0, 255 * k, 255 * k},
    {"aquamarine", 127 * k, 255 * k, 212 * k},
    {"azure", 240 * k, 255 * k, 255 * k},
    {"beige", 245 * k, 245 * k, 220 * k},
    {"bisque", 255 * k, 228 * k, 196 * k},
    {"black", 0, 0, 0},
    {"blanchedalmond", 255 * k, 235 * k, 205 * k},
    {"blue", 0, 0, 255 * k},
    {"blueviolet", 138 * k, 43 * k, 226 * k},
    {"brown", 165 * k, 42 * k, 42 * k},
    {"burlywood", 222 * k, 184 * k, 135 * k},
    {"cadetblue", 95 * k, 158 * k, 160 * k},
    {"chartreuse", 127 * k, 255 * k, 0},
    {"chocolate", 210 * k, 105 * k, 30 * k},
    {"coral", 255 * k, 127 * k, 80 * k},
    {"cornflower", 100 * k, 149 * k, 237 * k},
    {"cornsilk", 255 * k, 248 * k, 220 * k},
    {"crimson", 220 * k, 20 * k, 60 * k},
    {"darkblue", 0, 0, 139 * k},
    {"darkcyan", 0, 139 * k, 139 * k},
    {"darkgoldenrod", 184 * k, 134 * k, 11 * k},
    {"darkgray", 169 * k, 169 * k, 169 * k},
    {"darkgreen", 0, 100 * k, 0},
    {"darkkhaki", 189 * k, 183 * k, 107 * k},
    {"darkmagenta", 139 * k, 0, 139 * k},
    {"darkolivegreen", 85 * k, 107 * k, 47 * k},
    {"darkorange", 255 * k, 140 * k, 0},
    {"darkorchid", 153 * k, 50 * k, 204 * k},
    {"darkred", 139 * k, 0, 0},
    {"darksalmon", 233 * k, 150 * k, 122 * k},
    {"darkseagreen", 143 * k, 188 * k, 143 * k},
    {"darkslateblue", 72 * k, 61 * k, 139 * k},
    {"darkslategray", 47 * k, 79 * k, 79 * k},
    {"darkturquoise", 0, 206 * k, 209 * k},
    {"darkviolet", 148 * k, 0, 211 * k},
    {"deeppink", 255 * k, 20 * k, 147 * k},
    {"deepskyblue", 0, 191 * k, 255 * k},
    {"dimgray", 105 * k, 105 * k, 105 * k},
    {"dodgerblue", 30 * k, 144 * k, 255 * k},
    {"firebrick", 178 * k, 34 * k, 34 * k},
    {"floralwhite", 255 * k, 250 * k, 240 * k},
    {"forestgreen", 34 * k, 139 * k, 34 * k},
    {"fuchsia", 255 * k, 0, 255 * k},
    {"gainsboro", 220 * k, 220 * k, 220 * k},
    {"ghostwhite", 248 * k, 248 * k, 255 * k},
    {"gold", 255 * k, 215 * k, 0},
    {"goldenrod", 218 * k, 165 * k, 32 * k},
    {"grey", 0.5, 0.5, 0.5},
    {"green", 0, 0.5, 0},
    {"greenyellow", 173 * k, 255 * k, 47 * k},
    {"honeydew", 240 * k, 255 * k, 240 * k},
    {"hotpink", 255 * k, 105 * k, 180 * k},
    {"indianred", 205 * k, 92 * k, 92 * k},
    {"indigo", 75 * k, 0, 130 * k},
    {"ivory", 255 * k, 255 * k, 240 * k},
    {"khaki", 240 * k, 230 * k, 140 * k},
    {"lavender", 230 * k, 230 * k, 250 * k},
    {"lavenderblush", 255 * k, 240 * k, 245 * k},
    {"lawngreen", 124 * k, 252 * k, 0},
    {"lemonchiffon", 255 * k, 250 * k, 205 * k},
    {"lightblue", 173 * k, 216 * k, 230 * k},
    {"lightcoral", 240 * k, 128 * k, 128 * k},
    {"lightcyan", 224 * k, 255 * k, 255 * k},
    {"lightgoldenrod", 250 * k, 250 * k, 210 * k},
    {"lightgreen", 144 * k, 238 * k, 144 * k},
    {"lightgrey", 211 * k, 211 * k, 211 * k},
    {"lightpink", 255 * k, 182 * k, 193 * k},
    {"lightsalmon", 255 * k, 160 * k, 122 * k},
    {"lightseagreen", 32 * k, 178 * k, 170 * k},
    {"lightskyblue", 135 * k, 206 * k, 250 * k},
    {"lightslategray", 119 * k, 136 * k, 153 * k},
    {"lightsteelblue", 176 * k, 196 * k, 222 * k},
    {"lightyellow", 255 * k, 255 * k, 224 * k},
    {"lime", 0, 255 * k, 0},
    {"limegreen", 50 * k, 205 * k, 50 * k},
    {"linen", 250 * k, 240 * k, 230 * k},
    {"magenta", 255 * k, 0, 255 * k},
    {"maroon", 0.5, 0, 0},
    {"mediumaquamarine", 102 * k, 205 * k, 170 * k},
    {"mediumblue", 0, 0, 205 * k},
    {"mediumorchid", 186 * k, 85 * k, 211 * k},
    {"mediumpurple", 147 * k, 112 * k, 219 * k},
    {"mediumseagreen", 60 * k, 179 * k, 113 * k},
    {"mediumslateblue", 123 * k, 104 * k, 238 * k},
    {"mediumspringgreen", 0, 250 * k, 154 * k},
    {"mediumturquoise", 72 * k, 209 * k, 204 * k},
    {"mediumvioletred", 199 * k, 21 * k, 133 * k},
    {"midnightblue", 25 * k, 25 * k, 112 * k},
    {"mintcream", 245 * k, 255 * k, 250 * k},
    {"mistyrose", 255 * k, 228 * k, 225 * k},
    {"moccasin", 255 * k, 228 * k, 181 * k},
    {"navajowhite", 255 * k, 222 * k, 173 * k},
    {"navy", 0, 0, 0.5},
    {"oldlace", 253 * k, 245 * k, 230 * k},
    {"olive", 0.5, 0.5, 0},
    {"olivedrab", 107 * k, 142 * k, 35 * k},
    {"orange", 255 * k, 165 * k, 0},
    {"orangered", 255 * k, 69 * k, 0},
    {"orchid", 218 * k, 112 * k, 214 * k},
    {"palegoldenrod", 238 * k, 232 * k, 170 * k},
    {"palegreen", 152 * k, 251 * k, 152 * k},
    {"paleturquoise", 175 * k, 238 * k, 238 * k},
    {"palevioletred", 219 * k, 112 * k, 147 * k},
    {"papayawhip", 255 * k, 239 * k, 213 * k},
    {"peachpuff", 255 * k, 218 * k, 185 * k},
    {"peru", 205 * k, 133 * k, 63 * k},
    {"pink", 255 * k, 192 * k, 203 * k},
    {"plum", 221 * k, 160 * k, 221 * k},
    {"powderblue", 176 * k, 224 * k, 230 * k},
    {"purple", 0.5, 0, 0.5},
    {"red", 255 * k, 0, 0},
    {"rosybrown", 188 * k, 143 * k, 143 * k},
    {"royalblue", 65 * k, 105 * k, 225 * k},
    {"saddlebrown", 139 * k, 69 * k, 19 * k},
    {"salmon", 250 * k, 128 * k, 114 * k},
    {"sandybrown", 244 * k, 164 * k, 96 * k},
    {"seagreen", 46 * k, 139 * k, 87 * k},
    {"seashell", 255 * k, 245 * k, 238 * k},
    {"sienna", 160 * k, 82 * k, 45 * k},
    {"silver", 192 * k, 192 * k, 192 * k},
    {"skyblue", 135 * k, 206 * k, 235 * k},
    {"slateblue", 106 * k, 90 * k, 205 * k},
    {"slategray", 112 * k, 128 * k, 144 * k},
    {"snow", 255 * k, 250 * k, 250 * k},
    {"steelblue", 70 * k, 130 * k, 180 * k},
    {"tan", 210 * k, 180 * k, 140 * k},
    {"teal", 0, 0.5, 0.5},
    {"thistle", 216 * k, 191 * k, 216 * k},
    {"tomato", 255 * k, 99 * k, 71 * k},
    {"turquoise", 64 * k, 224 * k, 208 * k},
    {"violet", 238 * k, 130 * k, 238 * k},
    {"wheat", 245 * k, 222 * k, 179 * k},
    {"white", 255 * k, 255 * k, 255 * k},
    {"whitesmoke", 245 * k, 245 * k, 245 * k},
    {"yellow", 255 * k, 255 * k, 0},
    {"yellowgreen", 154 * k, 205 * k, 50 * k},
};

// Taken from the array itself, so the search loop and colorNameCount follow when a row is added or
// removed.
constexpr int kColorNameCount = static_cast<int>(std::size(kColorNames));

// Accepts ASCII white space and nothing wider: a leading no-break space, which QChar::isSpace
// would accept, stops numberFromString at once and the text reads as 0.
bool isAsciiSpace(QChar c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

}  // namespace

bool SVGBasisElement::parseSVGElement(const SVGAttributes& /*attributes*/) { return false; }

void SVGBasisElement::drawInCGContext(QPainter& /*context*/) const {}

// The fallback covers only a missing attribute: one that is present but holds no number, such as
// "auto", gives 0.
double SVGBasisElement::numberAttribute(const SVGAttributes& attributes, const char* key,
                                        double fallback) {
  const auto it = attributes.constFind(QLatin1String(key));
  return it == attributes.constEnd() ? fallback : numberFromString(*it);
}

// Copies the accepted characters into a char buffer, then lets std::from_chars convert it.
// Scanning first settles where the number ends and which spellings count. For " -1.5e2px" the
// buffer becomes "-1.5e2" and the result is -150.
double SVGBasisElement::numberFromString(QStringView text) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n && isAsciiSpace(text[i])) ++i;
  std::string taken;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) {
    // A plus sign is skipped and not copied, because std::from_chars rejects a leading one.
    if (text[i] == u'-') taken.push_back('-');
    ++i;
  }
  // Set by a digit on either side of the point, so "5." and ".5" are numbers while "." and "-" are
  // not.
  bool digits = false;
  while (i < n && text[i] >= u'0' && text[i] <= u'9') {
    taken.push_back(char(text[i].unicode()));
    digits = true;
    ++i;
  }
  if (i < n && text[i] == u'.') {
    taken.push_back('.');
    ++i;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
      taken.push_back(char(text[i].unicode()));
      digits = true;
      ++i;
    }
  }
  if (!digits) return 0.0;
  // An exponent counts only when at least one digit follows it ("2e" is 2).
  if (i < n && (text[i] == u'e' || text[i] == u'E')) {
    // The exponent is gathered apart, with its own index, and joined only once a digit is seen, so
    // for "2em" the buffer stays "2".
    qsizetype j = i + 1;
    std::string exponent = "e";
    if (j < n && (text[j] == u'+' || text[j] == u'-')) {
      if (text[j] == u'-') exponent.push_back('-');
      ++j;
    }
    bool expDigits = false;
    while (j < n && text[j] >= u'0' && text[j] <= u'9') {
      exponent.push_back(char(text[j].unicode()));
      expDigits = true;
      ++j;
    }
    if (expDigits) taken += exponent;
  }
  // Converted as float and widened afterwards: "0.1" comes back as about 0.1000000015, not as the
  // nearest double.
  float value = 0.0f;
  const char* first = taken.data();
  const char* last = first + taken.size();
  const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // strtof's answer: an infinity for too large, zero for too small.
    const bool negative = !taken.empty() && taken.front() == '-';
    // std::from_chars reports both ends of the range with the same code, so the exponent's sign
    // decides: "1e50" gives infinity, "1e-60" gives zero, and a leading minus carries over to
    // both.
    bool tooLarge = true;
    const auto e = taken.find('e');
    if (e != std::string::npos && e + 1 < taken.size() && taken[e + 1] == '-') tooLarge = false;
    if (!tooLarge) return negative ? -0.0 : 0.0;
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  if (ec != std::errc()) return 0.0;
  return static_cast<double>(value);
}

QColor SVGBasisElement::CGColorWithRGBA(double red, double green, double blue, double alpha) {
  return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

// Prefixes are matched as written, without trimming: a text with a blank before the # is not taken
// for hexadecimal but looked up as a name, and gives no colour.
QColor SVGBasisElement::copyColorFromString(const QString& text) {
  if (text.isNull() || text == QLatin1String("none") || text == QLatin1String("inherit")) return {};
  if (text.startsWith(u'#')) return copyColorWithHexString(text);
  if (text.startsWith(QLatin1String("rgb("))) return copyColorWithRGBColorString(text);
  return copyColorWithColorNameString(text);
}

// One digit is written twice before conversion, so "8" becomes "88", which is 136, and 136 / 255
// is about 0.533. Results for one or two digits lie within 0..1, which leaves -1 free to mark a
// failure.
double SVGBasisElement::colorComponentFromStartLength(const QString& text, int start, int length) {
  QString digits = text.mid(start, length);
  if (length != 2) digits = digits + digits;
  bool ok = false;
  const uint value = digits.toUInt(&ok, 16);
  if (!ok) return -1.0;
  return value / 255.0;
}

// Channel positions follow from the count of digits left after trimming and dropping the # sign.
// With 4 or 8 digits alpha comes first: "#8F00" gives alpha 136 / 255, red 1, green 0 and blue 0.
// With 3 or 6 digits alpha keeps its starting value of 1.
QColor SVGBasisElement::copyColorWithHexString(const QString& text) {
  const QString hex = text.trimmed().remove(u'#').toUpper();
  double a = 1.0;
  double r = 0;
  double g = 0;
  double b = 0;
  switch (hex.size()) {
    case 3:
      r = colorComponentFromStartLength(hex, 0, 1);
      g = colorComponentFromStartLength(hex, 1, 1);
      b = colorComponentFromStartLength(hex, 2, 1);
      break;
    case 4:
      a = colorComponentFromStartLength(hex, 0, 1);
      r = colorComponentFromStartLength(hex, 1, 1);
      g = colorComponentFromStartLength(hex, 2, 1);
      b = colorComponentFromStartLength(hex, 3, 1);
      break;
    case 6:
      r = colorComponentFromStartLength(hex, 0, 2);
      g = colorComponentFromStartLength(hex, 2, 2);
      b = colorComponentFromStartLength(hex, 4, 2);
      break;
    case 8:
      a = colorComponentFromStartLength(hex, 0, 2);
      r = colorComponentFromStartLength(hex, 2, 2);
      g = colorComponentFromStartLength(hex, 4, 2);
      b = colorComponentFromStartLength(hex, 6, 2);
      break;
    default:
      qWarning().noquote()
          << QStringLiteral(
                 "Invalid color value: Color value %1 is invalid.  It should be a hex "
                 "value of the form #RBG, #ARGB, #RRGGBB, or #AARRGGBB")
                 .arg(text);
      return {};
  }
  // Digits that are not hexadecimal give no colour rather than an arbitrary one.
  if (r < 0 || g < 0 || b < 0 || a < 0) return {};
  return CGColorWithRGBA(r, g, b, a);
}

// Expects a text that starts with "rgb(", as copyColorFromString checks; the first four characters
// are skipped unread. The fields are cut at two commas and the closing bracket, and a missing one
// gives no colour. In "rgb(255, 128, 0)" they are "255", " 128" and " 0"; numberFromString passes
// over the blanks, giving 1, about 0.502 and 0.
QColor SVGBasisElement::copyColorWithRGBColorString(const QString& text) {
  qsizetype at = 4;  // after "rgb("
  const qsizetype comma1 = text.indexOf(u',', at);
  if (comma1 < 0) return {};
  const QString red = text.mid(at, comma1 - at);
  at = comma1 + 1;
  const qsizetype comma2 = text.indexOf(u',', at);
  if (comma2 < 0) return {};
  const QString green = text.mid(at, comma2 - at);
  at = comma2 + 1;
  const qsizetype close = text.indexOf(u')', at);
  if (close < 0) return {};
  const QString blue = text.mid(at, close - at);
  return CGColorWithRGBA(numberFromString(red) / 255.0, numberFromString(green) / 255.0,
                         numberFromString(blue) / 255.0, 1.0);
}

// Lower-cases the text and goes through the table in order, so "AliceBlue" finds "aliceblue".
// Table names must stay lower case or they could not match. An unknown name gives an invalid
// colour without a log line.
QColor SVGBasisElement::copyColorWithColorNameString(const QString& text) {
  const QString lower = text.toLower();
  for (int i = 0; i < kColorNameCount; ++i) {
    if (lower == QLatin1String(kColorNames[i].name)) {
      return CGColorWithRGBA(kColorNames[i].red, kColorNames[i].green, kColorNames[i].blue, 1.0);
    }
  }
  return {};
}

int SVGBasisElement::colorNameCount() { return kColorNameCount; }

// A comma or blank closes a piece, even an empty one: "1, 2" gives "1", "" and "2", so callers
// must expect empty pieces. Tabs and line breaks are not separators; they stay in the piece, where
// numberFromString skips them if they lead.
QStringList SVGBasisElement::splitAtCommaOrSpace(const QString& text) {
  QStringList pieces;
  QString current;
  for (const QChar c : text) {
    if (c == u',' || c == u' ') {
      pieces.append(current);
      current.clear();
    } else {
      current.append(c);
    }
  }
  // The last piece has no separator after it, so it is added here; an empty text therefore gives
  // one empty piece, not an empty list.
  pieces.append(current);
  return pieces;
}
