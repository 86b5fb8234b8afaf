#include "GalleryThemes.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtGui/QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "BRChartBarObject.h"
#include "KvColor.h"

namespace gallery {

namespace {

// One colour entry of a theme file, with its four components as groups 2 to 5.
const QRegularExpression& colorEntry() {
  static const QRegularExpression entry(QStringLiteral(
      R"re(<(\w+) Red="([0-9.]+)" Green="([0-9.]+)" Blue="([0-9.]+)" Alpha="([0-9.]+)"\s*/>)re"));
  return entry;
}

// Kept as they are: shadows stay dark, and texts on a selection stay on the same selection.
bool keepsItsColor(const QString& key) {
  return key.contains(QLatin1String("Shadow")) || key.contains(QLatin1String("SelectedFont")) ||
         key.contains(QLatin1String("SelectionFont"));
}

QColor nightColor(const QColor& day) {
  float hue = 0, saturation = 0, lightness = 0, alpha = 0;
  day.getHslF(&hue, &saturation, &lightness, &alpha);
  // Turned around and squeezed a little: white becomes a dark grey, black a light grey.
  const float night = 0.10f + 0.78f * (1.0f - lightness);
  return QColor::fromHslF(hue, saturation, night, alpha).toRgb();
}

QString number(double value) { return QString::number(value, 'f', 3); }

// Whether every pixel of the square is the same colour: a filled area, not a step of a gradient.
bool uniform(const QImage& image, const QRect& square) {
  const QRgb first = image.pixel(square.topLeft());
  for (int y = square.top(); y <= square.bottom(); ++y)
    for (int x = square.left(); x <= square.right(); ++x)
      if (image.pixel(x, y) != first) return false;
  return true;
}

}  // namespace

bool writeNightTheme(const QString& standardThemeFile, const QString& folder) {
  QFile source(standardThemeFile);
  if (!source.open(QIODevice::ReadOnly)) return false;
  const QString text = QString::fromUtf8(source.readAll());
  QString night;
  qsizetype done = 0;
  auto matches = colorEntry().globalMatch(text);
  while (matches.hasNext()) {
    const QRegularExpressionMatch match = matches.next();
    night += text.mid(done, match.capturedStart() - done);
    done = match.capturedEnd();
    const QString key = match.captured(1);
    QColor color = QColor::fromRgbF(match.captured(2).toFloat(), match.captured(3).toFloat(),
                                    match.captured(4).toFloat(), match.captured(5).toFloat());
    if (!keepsItsColor(key)) color = nightColor(color);
    night += QStringLiteral("<%1 Red=\"%2\" Green=\"%3\" Blue=\"%4\" Alpha=\"%5\"/>")
                 .arg(key, number(color.redF()), number(color.greenF()), number(color.blueF()),
                      number(color.alphaF()));
  }
  night += text.mid(done);
  night.replace(QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme"));
  if (!QDir(folder).mkpath(QStringLiteral("themes"))) return false;
  QFile target(folder + QStringLiteral("/themes/NightTheme.theme"));
  if (!target.open(QIODevice::WriteOnly)) return false;
  return target.write(night.toUtf8()) > 0;
}

QList<QColor> opaqueThemeColors(const QString& themeFile, bool withTexts) {
  QFile file(themeFile);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QString text = QString::fromUtf8(file.readAll());
  QList<QColor> colors;
  auto matches = colorEntry().globalMatch(text);
  while (matches.hasNext()) {
    const QRegularExpressionMatch match = matches.next();
    if (match.captured(5).toDouble() < 0.999) continue;
    const QString key = match.captured(1);
    if (!withTexts &&
        (key.contains(QLatin1String("Font")) || key.endsWith(QLatin1String("TextColor"))))
      continue;
    colors.append(QColor::fromRgbF(match.captured(2).toFloat(), match.captured(3).toFloat(),
                                   match.captured(4).toFloat()));
  }
  return colors;
}

QList<QColor> colorsOnlyIn(const QList<QColor>& other, const QList<QColor>& own) {
  // Nearer than this in every channel, two colours are hard to tell apart on screen.
  constexpr int kNear = 20;
  QList<QColor> only;
  for (const QColor& color : other) {
    const bool near = std::any_of(own.begin(), own.end(), [&color](const QColor& mine) {
      return std::abs(mine.red() - color.red()) <= kNear &&
             std::abs(mine.green() - color.green()) <= kNear &&
             std::abs(mine.blue() - color.blue()) <= kNear;
    });
    if (!near && !only.contains(color)) only.append(color);
  }
  return only;
}

std::optional<Leak> findArea(const QImage& picture, const QList<QColor>& foreign, int side,
                             const QList<QRect>& skipped) {
  // Every colour within one step per channel of a foreign colour.
  QSet<QRgb> marked;
  for (const QColor& color : foreign) {
    for (int r = -1; r <= 1; ++r)
      for (int g = -1; g <= 1; ++g)
        for (int b = -1; b <= 1; ++b)
          marked.insert(qRgb(std::clamp(color.red() + r, 0, 255),
                             std::clamp(color.green() + g, 0, 255),
                             std::clamp(color.blue() + b, 0, 255)));
  }
  const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  const int w = image.width();
  const int h = image.height();
  // Summed-area table of the pixels that show a foreign colour (opaque ones only).
  std::vector<int> sums(size_t(w + 1) * size_t(h + 1), 0);
  const auto at = [&sums, w](int x, int y) -> int& {
    return sums[size_t(y) * size_t(w + 1) + size_t(x)];
  };
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      const QRgb pixel = line[x];
      const bool skip = std::any_of(skipped.begin(), skipped.end(),
                                    [x, y](const QRect& r) { return r.contains(x, y); });
      const int hit = !skip && qAlpha(pixel) == 255 && marked.contains(pixel | 0xff000000u) ? 1 : 0;
      at(x + 1, y + 1) = hit + at(x, y + 1) + at(x + 1, y) - at(x, y);
    }
  }
  for (int y = 0; y + side <= h; ++y) {
    for (int x = 0; x + side <= w; ++x) {
      const int count = at(x + side, y + side) - at(x, y + side) - at(x + side, y) + at(x, y);
      if (count == side * side && uniform(image, QRect(x, y, side, side))) {
        return Leak{QPoint(x, y), image.pixelColor(x, y)};
      }
    }
  }
  return std::nullopt;
}

}  // namespace gallery

namespace {

// New accounts, stocks, categories and folders get random colour marks, chart bars a random
// texture shift, and the drawing helpers shuffle their colours: each picture starts from the same
// numbers, whichever pictures ran before it, so two runs' pictures can be compared.
class RepeatableColorsPerPicture : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    KvColor::repeatRandomColorsFromSeed(20261214);
    BRChartBarObject::repeatTextureOffsetsFromSeed(20261214);
    std::srand(1);
  }
};

// gtest owns the listeners it is handed.
[[maybe_unused]] const bool kRepeatableColors = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new RepeatableColorsPerPicture);
  return true;
}();

}  // namespace
