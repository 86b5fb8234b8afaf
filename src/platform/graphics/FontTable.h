#pragma once

#include <QtCore/QString>
#include <QtGui/QFont>

#include <optional>

namespace kvp {

// The one table from the desktop platform's font names to the faces installed here: the system
// font is "DejaVu Sans"; "Helvetica…" and "HelveticaNeue…" names are "Nimbus Sans" (Helvetica's
// metrics), a weight in the name (Light, UltraLight, Bold…) taking the nearest face. Any other
// name is used as a family when the system has it.
//
// Sizes are user units (pixel sizes), whatever the device's resolution: a 12-point font is 12
// units high on screen, in an image and in a PDF alike. Qt keeps whole pixel sizes, so a size is
// rounded to the nearest whole unit (at least 1).
//
// Stateless; safe from any thread that may use QFont.
class FontTable {
 public:
  FontTable() = delete;

  static QFont systemFont(double size);
  static QFont boldSystemFont(double size);

  // The font of the platform name at the size, or none when the name has no row and no installed
  // family of that name exists (Qt would otherwise substitute silently). The font remembers the
  // name it was asked by (see fontName).
  static std::optional<QFont> fontWithName(const QString& name, double size);
  // fontWithName, or the system font of the size when that name cannot be created.
  static QFont fontWithNameOrSystem(const QString& name, double size);

  // The platform name the font was made by ("HelveticaNeue-Light"); for other fonts their family,
  // followed by "-Bold" for a bold weight.
  static QString fontName(const QFont& font);
  // The font's size in user units.
  static double fontSize(const QFont& font);
  // The same face at another size (the name is kept).
  static QFont fontWithSize(const QFont& font, double size);

  // Whether an installed family matches the name ("Nimbus Sans" matches "Nimbus Sans [urw]").
  static bool hasFamily(const QString& family);
  static QString systemFontName();      // "DejaVuSans"
  static QString boldSystemFontName();  // "DejaVuSans-Bold"
};

}  // namespace kvp
