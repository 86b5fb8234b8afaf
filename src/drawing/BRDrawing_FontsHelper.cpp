/*
 * Passes font lookup, names and sizes to kvp::FontTable and adds the text form and the bold and
 * italic conversions. The text written for a font can be split again by the reader here, which
 * looks the name up anew, so a font missing from the table comes back as none.
 */
#include "BRDrawing_FontsHelper.h"

#include "BRDrawing_ColorsHelper.h"
#include "FontTable.h"

#include <QtCore/QStringList>

using kvp::FontTable;

QFont BRDrawing_FontsHelper::defaultUltraLightPlattformFontOfSize(double size) {
  return FontTable::fontWithNameOrSystem(QStringLiteral("HelveticaNeue-UltraLight"), size);
}

QFont BRDrawing_FontsHelper::defaultLightPlattformFontOfSize(double size) {
  return FontTable::fontWithNameOrSystem(QStringLiteral("HelveticaNeue-Light"), size);
}

QFont BRDrawing_FontsHelper::defaultPlattformFontOfSize(double size) {
  return FontTable::systemFont(size);
}
QFont BRDrawing_FontsHelper::defaultBoldPlattformFontOfSize(double size) {
  return FontTable::boldSystemFont(size);
}

std::optional<QFont> BRDrawing_FontsHelper::plattformFontWithNameAndSize(const QString& name,
                                                                         float size) {
  return FontTable::fontWithName(name, size);
}

std::optional<QFont> BRDrawing_FontsHelper::plattformFontFromString(const QString& text) {
  const QStringList fields = text.split(QLatin1Char(';'));
  // Exactly one semicolon is required, so a font name containing one gives none. The size is read
  // leniently: "12pt" counts as 12.
  if (fields.size() != 2) return std::nullopt;
  return FontTable::fontWithName(fields[0], BRDrawing_ColorsHelper::leadingNumber(fields[1]));
}

QString BRDrawing_FontsHelper::stringFromPlattformFont(const QFont& font) {
  // The size is written with six decimals, such as ";12.000000", and finer differences are lost.
  return FontTable::fontName(font) + QString::asprintf(";%f", FontTable::fontSize(font));
}

QString BRDrawing_FontsHelper::systemFontName() { return FontTable::systemFontName(); }
QString BRDrawing_FontsHelper::boldSystemFontName() { return FontTable::boldSystemFontName(); }

QFont BRDrawing_FontsHelper::convertPlattformFontToBold(const QFont& font) {
  QFont bold = font;
  // Changes the weight on a copy; the caller's font and the family name stay as they are, and no
  // table lookup takes place.
  bold.setWeight(QFont::Bold);
  return bold;
}

QFont BRDrawing_FontsHelper::convertPlattformFontToItalic(const QFont& font) {
  QFont italic = font;
  italic.setItalic(true);
  return italic;
}

QFont BRDrawing_FontsHelper::convertPlattformFontToSize(const QFont& font, double size) {
  return FontTable::fontWithSize(font, size);
}

double BRDrawing_FontsHelper::sizeOfPlattformFont(const QFont& font) {
  return FontTable::fontSize(font);
}
QString BRDrawing_FontsHelper::nameOfPlattformFont(const QFont& font) {
  return FontTable::fontName(font);
}
