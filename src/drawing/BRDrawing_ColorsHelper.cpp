/*
 * Builds colours from numbers and converts them to and from semicolon, hex and CSS texts, with
 * nearly every numeric route ending in one local rgba helper. An invalid QColor stands for no
 * colour and passes through most conversions as an invalid colour or a null text. Colours for the
 * user defaults are written as four fields and read back by the general semicolon parser. Text
 * fields are read leniently, so a field without a number counts as 0 instead of failing the whole
 * text.
 */
#include "BRDrawing_ColorsHelper.h"

#include "GraphicsContext.h"
#include "UserDefaults.h"

#include <QtCore/QDebug>
#include <QtCore/QRegularExpression>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cstdlib>

namespace {

// Red, green and blue outside 0…1 are accepted by setRgbF as extended RGB, but an alpha outside
// 0…1 makes the colour invalid.
QColor rgba(double r, double g, double b, double a) {
  QColor color;
  color.setRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
                static_cast<float>(a));
  return color;
}

// The leading integer of a text, as the platform's integer reading does it.
long long leadingInteger(const QString& text) {
  // Stops at the first non-digit, so "12.7" gives 12. The static pattern is compiled once.
  static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?\\d+)"));
  const auto match = leading.match(text);
  // A digit run too long for a long long also gives 0, because toLongLong reports failure that
  // way.
  return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

}  // namespace

double BRDrawing_ColorsHelper::leadingNumber(const QString& text) {
  // The exponent is an optional group, so "1e" still reads as 1 and "0.5abc" as 0.5. A number may
  // start with its point, as in ".5".
  static const QRegularExpression leading(
      QStringLiteral("^\\s*([+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?)"));
  const auto match = leading.match(text);
  return match.hasMatch() ? match.captured(1).toDouble() : 0.0;  // toDouble is locale-independent
}

QColor BRDrawing_ColorsHelper::plattformColorWithRedGreenBlueAlpha(float red, float green,
                                                                   float blue, float alpha) {
  return rgba(red, green, blue, alpha);
}

QColor BRDrawing_ColorsHelper::plattformColorWithByteRedByteGreenByteBlueAlpha(int red, int green,
                                                                               int blue,
                                                                               float alpha) {
  // Maps 0…255 to 0…1, so 51 becomes 0.2; alpha is already a fraction and is passed on undivided.
  return rgba(red / 255.0f, green / 255.0f, blue / 255.0f, alpha);
}

QColor BRDrawing_ColorsHelper::plattformColorBrightnessAlpha(float brightness, float alpha) {
  return rgba(brightness, brightness, brightness, alpha);
}

QColor BRDrawing_ColorsHelper::plattformColorBlendedWithColorWithFraction(const QColor& color,
                                                                          const QColor& other,
                                                                          float fraction) {
  if (!color.isValid() || !other.isValid()) return QColor();
  // Fraction 0 gives the first colour and 1 the second; values outside are pulled to the nearer
  // end. Black and white at 0.25 mix to a grey of 0.25.
  const double f = std::clamp(static_cast<double>(fraction), 0.0, 1.0);
  auto mix = [f](double a, double b) { return a * (1 - f) + b * f; };
  // Both are brought to RGB first so that the channels mixed below mean the same thing, whatever
  // model the colours were built in. Alpha is mixed like the other channels, without weighting
  // them.
  const QColor a = color.toRgb(), b = other.toRgb();
  return rgba(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
              mix(a.alphaF(), b.alphaF()));
}

QBrush BRDrawing_ColorsHelper::plattformColorWithPatternPlattformImage(const QImage& image) {
  return QBrush(image);
}

QColor BRDrawing_ColorsHelper::plattformColorWithAlpa(const QColor& color, float alpha) {
  if (!color.isValid()) return QColor();
  QColor copy = color.toRgb();
  // Replaces the alpha the colour had; it does not multiply with it.
  copy.setAlphaF(alpha);
  return copy;
}

QColor BRDrawing_ColorsHelper::plattformColorForNameFromPreferences(const QString& key) {
  const QVariant value = kvp::UserDefaults::standardUserDefaults().objectForKey(key);
  // Without a stored value the caller gets an invalid colour and nothing is logged; a stored text
  // that cannot be split properly is logged by the parser.
  if (!value.isValid()) return QColor();
  return plattformColorFromString(value.toString());
}

void BRDrawing_ColorsHelper::setPlattformColorForNameInPreferences(const QColor& color,
                                                                   const QString& key) {
  // Storing no colour deletes the entry, so no empty text is left under the key.
  if (!color.isValid()) {
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(key);
    return;
  }
  // The four-field form is used even for opaque colours, which keeps the alpha explicit;
  // plattformColorFromString accepts it on the way back.
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(stringFromCGColorRef(color), key);
}

QColor BRDrawing_ColorsHelper::plattformColorWithHueSaturationBrightnessAlpha(float hue,
                                                                              float saturation,
                                                                              float brightness,
                                                                              float alpha) {
  QColor color;
  // Hue is the one argument limited here; saturation, brightness and alpha must already lie in
  // 0…1. Hues 0 and 1 are both red.
  color.setHsvF(std::clamp(hue, 0.0f, 1.0f), saturation, brightness, alpha);
  return color.toRgb();
}

QColor BRDrawing_ColorsHelper::plattformColorFromString(const QString& text) {
  // Empty text is an ordinary "no colour" and skips the warning below.
  if (text.isEmpty()) return QColor();
  const QStringList fields = text.split(QLatin1Char(';'));
  // The number of fields picks the form: four are red, green, blue and alpha, three are an opaque
  // colour. "1;0;0" is opaque red, and so is "1;x;0", because x reads as 0.
  if (fields.size() == 4)
    return rgba(
        static_cast<float>(leadingNumber(fields[0])), static_cast<float>(leadingNumber(fields[1])),
        static_cast<float>(leadingNumber(fields[2])), static_cast<float>(leadingNumber(fields[3])));
  if (fields.size() == 3)
    return rgba(static_cast<float>(leadingNumber(fields[0])),
                static_cast<float>(leadingNumber(fields[1])),
                static_cast<float>(leadingNumber(fields[2])), 1.0);
  qWarning().noquote() << QStringLiteral("Error parsing Color: %1").arg(text);
  return QColor();
}

QString BRDrawing_ColorsHelper::stringFromPlattformColor(const QColor& color) {
  if (!color.isValid()) return QString();
  const QColor c = color.toRgb();
  // Alpha is written just for translucent colours. The three-field text of an opaque colour can be
  // read by plattformColorFromString, but createCGColorRefFromString takes four or two fields.
  if (c.alphaF() < 1.0f) return stringFromCGColorRef(c);
  return QString::asprintf("%f;%f;%f", c.redF(), c.greenF(), c.blueF());
}

QColor BRDrawing_ColorsHelper::plattformColorFromHexString(const QString& text) {
  if (text.isNull()) return QColor();
  QString hex = text;
  // Removes every '#', wherever it stands, before the length is checked.
  hex.remove(QLatin1Char('#'));
  if (hex.size() != 3 && hex.size() != 6) return QColor();
  // The short form doubles each digit: "f80" becomes "ff8800".
  if (hex.size() == 3) hex = QString(hex[0]) + hex[0] + hex[1] + hex[1] + hex[2] + hex[2];
  // Reads hex digits from the start and stops at the first other character.
  unsigned value = 0;
  // Tells black, "000000", from a text whose first character is no hex digit; both leave value at
  // 0.
  int digits = 0;
  for (QChar ch : hex) {
    const int d = QStringLiteral("0123456789abcdef").indexOf(ch.toLower());
    if (d < 0) break;
    value = value * 16 + static_cast<unsigned>(d);
    ++digits;
  }
  if (digits == 0) return QColor();
  // Red sits in the highest byte: ff8800 gives 255, 136 and 0, each divided by 255.
  return rgba(((value >> 16) & 0xff) / 255.0, ((value >> 8) & 0xff) / 255.0, (value & 0xff) / 255.0,
              1.0);
}

QString BRDrawing_ColorsHelper::hexStringFromPlattformColor(const QColor& color) {
  if (!color.isValid()) return QString();
  const QColor c = color.toRgb();
  // Cuts the fraction off instead of rounding, so 127.5 becomes 127, written 7F. Alpha has no
  // place in this form and is lost.
  auto byte = [](double v) { return static_cast<unsigned>(std::clamp(v, 0.0, 1.0) * 255.0); };
  return QString::asprintf("#%.2X%.2X%.2X", byte(c.redF()), byte(c.greenF()), byte(c.blueF()));
}

QColor BRDrawing_ColorsHelper::plattformColorFromCSSRGBAString(const QString& text) {
  if (text.isEmpty()) return QColor();
  QString body = text;
  // After the wrapper is removed, "rgba(255,128,0,0.5)" leaves four comma fields. The first three
  // are integers of 0…255 and the last is a fraction. A three-field "rgb(…)" text fails the count
  // and gives an invalid colour.
  body.remove(QStringLiteral("rgba("));
  body.remove(QLatin1Char(')'));
  const QStringList fields = body.split(QLatin1Char(','));
  if (fields.size() != 4) return QColor();
  return rgba(leadingInteger(fields[0]) / 255.0, leadingInteger(fields[1]) / 255.0,
              leadingInteger(fields[2]) / 255.0, static_cast<float>(leadingNumber(fields[3])));
}

QString BRDrawing_ColorsHelper::CSSRGBAStringFromPlattformColor(const QColor& color) {
  double c[4];
  // An invalid colour arrives here as four zeros, so it is written as fully transparent black and
  // not as an empty text.
  getRGBAComponentsFromPlattformColor(c, color);
  return QString::asprintf("rgba(%d,%d,%d,%f)", static_cast<int>(c[0] * 255),
                           static_cast<int>(c[1] * 255), static_cast<int>(c[2] * 255), c[3]);
}

void BRDrawing_ColorsHelper::setPlattformColorInCurrentContext(const QColor& color) {
  const kvp::GraphicsContext* context = kvp::GraphicsContext::current();
  if (!context || !context->painter()) return;
  // Setting a pen by colour also resets it to a solid line of width 1, so a caller's own width or
  // dashes must be set after this call.
  context->painter()->setPen(color);
  context->painter()->setBrush(color);
}

bool BRDrawing_ColorsHelper::isPlattformColor(const QVariant& object) {
  // Compares the stored type exactly: a text naming a colour does not count, while an invalid
  // QColor does.
  return object.metaType().id() == QMetaType::QColor;
}

bool BRDrawing_ColorsHelper::getRGBAComponentsFromPlattformColor(double components[4],
                                                                 const QColor& color) {
  if (!color.isValid()) {
    for (int i = 0; i < 4; ++i) components[i] = 0;
    return true;
  }
  const QColor c = color.toRgb();
  components[0] = c.redF();
  components[1] = c.greenF();
  components[2] = c.blueF();
  components[3] = c.alphaF();
  return true;
}

QColor BRDrawing_ColorsHelper::createCGColorRefWithRedGreenBlueAlpha(float red, float green,
                                                                     float blue, float alpha) {
  return rgba(red, green, blue, alpha);
}

QColor BRDrawing_ColorsHelper::createCGColorRefFromPlattformColor(const QColor& color) {
  // Normalises to RGB, unlike plattformColorFromCGColorRef, which hands the colour back in
  // whatever model it has.
  return color.isValid() ? color.toRgb() : QColor();
}

QColor BRDrawing_ColorsHelper::plattformColorFromCGColorRef(const QColor& color) { return color; }

QString BRDrawing_ColorsHelper::stringFromCGColorRef(const QColor& color) {
  if (!color.isValid()) return QString();
  const QColor c = color.toRgb();
  return QString::asprintf("%f;%f;%f;%f", c.redF(), c.greenF(), c.blueF(), c.alphaF());
}

QColor BRDrawing_ColorsHelper::createCGColorRefFromString(const QString& text) {
  if (text.isNull()) return QColor();
  const QStringList fields = text.split(QLatin1Char(';'));
  if (fields.size() == 4)
    return createCGColorRefWithRedGreenBlueAlpha(
        static_cast<float>(leadingNumber(fields[0])), static_cast<float>(leadingNumber(fields[1])),
        static_cast<float>(leadingNumber(fields[2])), static_cast<float>(leadingNumber(fields[3])));
  // Two fields are grey and alpha: "0.5;1" is an opaque mid grey. Other counts, three included,
  // give an invalid colour without a log line.
  if (fields.size() == 2) {
    const float grey = static_cast<float>(leadingNumber(fields[0]));
    return createCGColorRefWithRedGreenBlueAlpha(grey, grey, grey,
                                                 static_cast<float>(leadingNumber(fields[1])));
  }
  return QColor();
}

QList<QColor> BRDrawing_ColorsHelper::generateRandomPlattformColors(qint64 n) {
  QList<QColor> colors;
  if (n <= 0) return colors;
  // Up to 100 colours share one pass around the hue circle. Beyond that each pass has 100 hues at
  // its own brightness: 250 needs three passes, filled 100, 100 and 50.
  const qint64 passes = n <= 100 ? 1 : n / 100 + 1;
  const double step = n <= 100 ? 1.0 / static_cast<double>(n) : 0.01;
  for (qint64 i = 0; i < passes; ++i) {
    // Brightness falls from 1 but stays above 0.5; three passes use 1, 0.83 and 0.67.
    const float brightness = 1.0f - 0.5f * static_cast<float>(i) / static_cast<float>(passes);
    // The size check also stops rounding drift: ten steps of 0.1 add up to just under 1 and would
    // otherwise let in an eleventh hue.
    for (double hue = 0.0; hue < 1.0 && colors.size() < n; hue += step)
      colors.append(plattformColorWithHueSaturationBrightnessAlpha(static_cast<float>(hue), 1.0f,
                                                                   brightness, 1.0f));
  }
  QList<QColor> shuffled;
  while (!colors.isEmpty()) {
    // Each round moves one randomly picked colour across, so none is lost or repeated. The order
    // depends on the process-wide rand() seed.
    const qsizetype index = std::rand() % colors.size();
    shuffled.append(colors.takeAt(index));
  }
  return shuffled;
}
