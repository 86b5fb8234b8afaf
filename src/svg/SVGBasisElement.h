#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>
#include <QtGui/QColor>

class QPainter;

// The attributes of one SVG element, keyed by their qualified names as written ("xlink:href";
// "xml:id" and "id" are different keys).
using SVGAttributes = QHash<QString, QString>;

// Root of the SVG element classes: the two hooks every element has, and the readers of numbers
// and colour texts that all SVG classes share. Colours are QColor values; an invalid QColor
// means "no colour". Holds no state; the static readers are safe on any thread.
class SVGBasisElement {
 public:
  virtual ~SVGBasisElement() = default;

  // Reads the element's attributes; false drops the element. Does nothing here and gives false.
  virtual bool parseSVGElement(const SVGAttributes& attributes);
  // Draws in the painter's current user space (y down). Draws nothing here.
  virtual void drawInCGContext(QPainter& context) const;

  // The leading decimal number of `text` at single precision, whatever the locale: leading
  // white space, an optional sign, digits, "." and an exponent; anything after it is ignored
  // ("24px" is 24, "50%" is 50); 0 when the text does not begin with a number. No hexadecimal,
  // infinity or NaN spellings; a value beyond the float range gives an infinity as strtof does.
  static double numberFromString(QStringView text);
  // The number of attribute `key` as numberFromString reads it; `fallback` when it is absent.
  static double numberAttribute(const SVGAttributes& attributes, const char* key, double fallback);
  // The pieces of a list separated by single commas or blanks, empty pieces kept ("1,,2" gives
  // three): the points, view-box and transform-argument lists all split this way.
  static QStringList splitAtCommaOrSpace(const QString& text);

  // Colour texts: null, "none" and "inherit" give no colour; "#…" hexadecimal; "rgb(…"; else a
  // colour name. A hexadecimal text of a wrong length logs "Invalid color value" and gives none.
  static QColor copyColorFromString(const QString& text);
  static QColor copyColorWithHexString(const QString& text);
  static QColor copyColorWithRGBColorString(const QString& text);
  static QColor copyColorWithColorNameString(const QString& text);
  // The hexadecimal value of `length` digits at `start`, divided by 255; one digit is doubled
  // (F reads as FF). Negative when the digits are not hexadecimal.
  static double colorComponentFromStartLength(const QString& text, int start, int length);
  // A colour of four components in 0..1 (device RGB).
  static QColor CGColorWithRGBA(double red, double green, double blue, double alpha);

  // The number of entries of the colour-name table (for tests).
  static int colorNameCount();

 protected:
  SVGBasisElement() = default;
  SVGBasisElement(const SVGBasisElement&) = default;
  SVGBasisElement& operator=(const SVGBasisElement&) = delete;
};
