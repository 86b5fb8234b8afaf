/*
 * Builds fonts from platform names and reads the names back. makeFont stores two families in each
 * font, the face to draw with and the prefixed platform name, and fontName looks for that prefix
 * later. fontWithName tries the system names, then the Helvetica suffix table, then the installed
 * families, and fontWithNameOrSystem puts the system font in place of an empty result.
 */
#include "FontTable.h"

#include <QtGui/QFontDatabase>

#include <cmath>

namespace kvp {

namespace {

// A platform name is kept as the font's second family: it is never installed, so matching always
// stops at the first family, and it survives copies of the font.
const QString kNamePrefix = QStringLiteral("kvp-name:");

// Keeps sizes within 1 to 4096, because QFont needs a positive pixel size. NaN and infinities give
// 1, and 12.5 rounds away from zero to 13.
int pixelSizeFor(double size) {
  if (!std::isfinite(size) || size < 1.0) return 1;
  if (size > 4096.0) return 4096;
  return static_cast<int>(std::lround(size));
}

struct Weight {
  const char* suffix;
  QFont::Weight weight;
  bool italic;
};

// Suffixes of the platform's Helvetica names, longest first.
const Weight kWeights[] = {
    {"UltraLightItalic", QFont::ExtraLight, true},
    {"UltraLight", QFont::ExtraLight, false},
    {"LightItalic", QFont::Light, true},
    {"Light", QFont::Light, false},
    {"ThinItalic", QFont::Thin, true},
    {"Thin", QFont::Thin, false},
    {"MediumItalic", QFont::Medium, true},
    {"Medium", QFont::Medium, false},
    {"CondensedBold", QFont::Bold, false},
    {"CondensedBlack", QFont::Black, false},
    {"BoldOblique", QFont::Bold, true},
    {"BoldItalic", QFont::Bold, true},
    {"Bold", QFont::Bold, false},
    {"Oblique", QFont::Normal, true},
    {"Italic", QFont::Normal, true},
    {"Roman", QFont::Normal, false},
};

QFont makeFont(const QString& family, const QString& name, QFont::Weight weight, bool italic,
               double size) {
  QFont font;
  font.setFamilies({family, kNamePrefix + name});
  font.setWeight(weight);
  font.setItalic(italic);
  font.setPixelSize(pixelSizeFor(size));
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

}  // namespace

bool FontTable::hasFamily(const QString& family) {
  if (family.isEmpty()) return false;
  const QStringList families = QFontDatabase::families();
  for (const QString& f : families) {
    // Qt may list a family with its foundry in brackets, so "Name [foundry]" counts as "Name". The
    // space and bracket in the prefix keep "Name Mono" from matching.
    if (f.compare(family, Qt::CaseInsensitive) == 0 ||
        f.startsWith(family + QStringLiteral(" ["), Qt::CaseInsensitive))
      return true;
  }
  return false;
}

QFont FontTable::systemFont(double size) {
  return makeFont(QStringLiteral("DejaVu Sans"), systemFontName(), QFont::Normal, false, size);
}

QFont FontTable::boldSystemFont(double size) {
  return makeFont(QStringLiteral("DejaVu Sans"), boldSystemFontName(), QFont::Bold, false, size);
}

QString FontTable::systemFontName() { return QStringLiteral("DejaVuSans"); }
QString FontTable::boldSystemFontName() { return QStringLiteral("DejaVuSans-Bold"); }

std::optional<QFont> FontTable::fontWithName(const QString& name, double size) {
  if (name.isEmpty()) return std::nullopt;
  if (name == systemFontName()) return systemFont(size);
  if (name == boldSystemFontName()) return boldSystemFont(size);
  if (name.startsWith(QStringLiteral("Helvetica"))) {
    // "HelveticaNeue-Light" loses 9 characters to become "Neue-Light", then "-Light", then
    // "Light", which is looked up in kWeights. Plain "Helvetica" leaves nothing and counts as
    // known with normal weight.
    QString rest = name.mid(9);
    if (rest.startsWith(QStringLiteral("Neue"))) rest = rest.mid(4);
    if (rest.startsWith(QLatin1Char('-'))) rest = rest.mid(1);
    QFont::Weight weight = QFont::Normal;
    bool italic = false;
    bool known = rest.isEmpty();
    for (const Weight& w : kWeights) {
      // The whole remainder must equal a suffix. An unlisted one such as "Foo" leaves known false,
      // and the full name is then tried as an installed family.
      if (rest == QLatin1String(w.suffix)) {
        weight = w.weight;
        italic = w.italic;
        known = true;
        break;
      }
    }
    if (known) return makeFont(QStringLiteral("Nimbus Sans"), name, weight, italic, size);
  }
  if (!hasFamily(name)) return std::nullopt;
  return makeFont(name, name, QFont::Normal, false, size);
}

QFont FontTable::fontWithNameOrSystem(const QString& name, double size) {
  if (auto font = fontWithName(name, size)) return *font;
  return systemFont(size);
}

QString FontTable::fontName(const QFont& font) {
  const QStringList families = font.families();
  // The tagged family wins over the real one, so a Helvetica font reports the name it was
  // requested by and not "Nimbus Sans".
  for (const QString& f : families)
    if (f.startsWith(kNamePrefix)) return f.mid(kNamePrefix.size());
  QString family = families.isEmpty() ? font.family() : families.first();
  if (font.weight() >= QFont::Bold) family += QStringLiteral("-Bold");
  return family;
}

double FontTable::fontSize(const QFont& font) {
  // pixelSize() is -1 for a font whose size was set in points, hence the fallback to the point
  // size.
  return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
}

QFont FontTable::fontWithSize(const QFont& font, double size) {
  QFont copy = font;
  copy.setPixelSize(pixelSizeFor(size));
  return copy;
}

}  // namespace kvp
