#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtGui/QBrush>
#include <QtGui/QColor>

#include <optional>

class QImage;

// Colours of the drawing library: construction, the semicolon, hex and CSS text forms, colours in
// the user defaults and a generator of distinct colours. Platform colours and Core Graphics
// colours are both QColor here (invalid: none); texts are read and written without the locale.
// Stateless; call from the drawing thread.
class BRDrawing_ColorsHelper {
 public:
  BRDrawing_ColorsHelper() = delete;

  static QColor plattformColorWithRedGreenBlueAlpha(float red, float green, float blue,
                                                    float alpha);
  static QColor plattformColorWithByteRedByteGreenByteBlueAlpha(int red, int green, int blue,
                                                                float alpha);
  static QColor plattformColorBrightnessAlpha(float brightness, float alpha);
  static QColor plattformColorBlendedWithColorWithFraction(const QColor& color, const QColor& other,
                                                           float fraction);
  // A brush tiling the image (the platform's pattern colour).
  static QBrush plattformColorWithPatternPlattformImage(const QImage& image);
  static QColor plattformColorWithAlpa(const QColor& color, float alpha);
  // Colours in the user defaults are the four-field semicolon text.
  static QColor plattformColorForNameFromPreferences(const QString& key);
  static void setPlattformColorForNameInPreferences(const QColor& color, const QString& key);
  static QColor plattformColorWithHueSaturationBrightnessAlpha(float hue, float saturation,
                                                               float brightness, float alpha);
  static QColor plattformColorFromString(const QString& text);
  static QString stringFromPlattformColor(const QColor& color);
  static QColor plattformColorFromHexString(const QString& text);
  static QString hexStringFromPlattformColor(const QColor& color);
  static QColor plattformColorFromCSSRGBAString(const QString& text);
  static QString CSSRGBAStringFromPlattformColor(const QColor& color);
  // Fill and stroke colour of the current platform graphics context.
  static void setPlattformColorInCurrentContext(const QColor& color);
  static bool isPlattformColor(const QVariant& object);
  // Red, green, blue, alpha; zeros for an invalid colour. Always true.
  static bool getRGBAComponentsFromPlattformColor(double components[4], const QColor& color);
  static QColor createCGColorRefWithRedGreenBlueAlpha(float red, float green, float blue,
                                                      float alpha);
  static QColor createCGColorRefFromPlattformColor(const QColor& color);
  static QColor plattformColorFromCGColorRef(const QColor& color);
  // "%f;%f;%f;%f" (every colour here has four components); empty for an invalid colour.
  static QString stringFromCGColorRef(const QColor& color);
  static QColor createCGColorRefFromString(const QString& text);
  // `count` distinct colours of full saturation in an order shuffled with rand(); none for a
  // negative count.
  static QList<QColor> generateRandomPlattformColors(qint64 count);

  // The leading number of a text as the platform's float reading does it: leading white space
  // skipped, 0 when no number starts the text. Locale-independent.
  static double leadingNumber(const QString& text);
};
