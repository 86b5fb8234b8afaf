#pragma once

#include <QtCore/QString>
#include <QtGui/QFont>

#include <optional>

// Fonts of the drawing library by name, weight, trait and size, and the "name;size" text form,
// on kvp::FontTable. Stateless.
class BRDrawing_FontsHelper {
 public:
  BRDrawing_FontsHelper() = delete;

  static QFont defaultUltraLightPlattformFontOfSize(double size);
  static QFont defaultLightPlattformFontOfSize(double size);
  static QFont defaultPlattformFontOfSize(double size);
  static QFont defaultBoldPlattformFontOfSize(double size);
  // None when no font of the name exists.
  static std::optional<QFont> plattformFontWithNameAndSize(const QString& name, float size);
  static std::optional<QFont> plattformFontFromString(const QString& text);
  static QString stringFromPlattformFont(const QFont& font);
  static QString systemFontName();
  static QString boldSystemFontName();
  static QFont convertPlattformFontToBold(const QFont& font);
  static QFont convertPlattformFontToItalic(const QFont& font);
  static QFont convertPlattformFontToSize(const QFont& font, double size);
  static double sizeOfPlattformFont(const QFont& font);
  static QString nameOfPlattformFont(const QFont& font);
};
