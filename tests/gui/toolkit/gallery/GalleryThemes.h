#pragma once

#include <QtCore/QList>
#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <optional>

class QImage;

// The two themes the gallery draws with, and the check that a picture drawn under one of them
// shows no area in a colour only the other one has.
namespace gallery {

// Writes "NightTheme" into <folder>/themes: every colour of the standard theme with its
// lightness turned around (light backgrounds dark, dark texts light), hue and saturation kept.
// Shadows and the texts drawn on selections keep their colours. False when a file fails.
bool writeNightTheme(const QString& standardThemeFile, const QString& folder);

// The opaque colours a theme file names; without the text colours when `withTexts` is false
// (texts are strokes, never areas, and the day and night themes share the text on selections).
QList<QColor> opaqueThemeColors(const QString& themeFile, bool withTexts = true);

// The colours of `other` that no colour of `own` comes near: the ones that give the other
// theme away when they show.
QList<QColor> colorsOnlyIn(const QList<QColor>& other, const QList<QColor>& own);

struct Leak {
  QPoint at;     // top left pixel of the area
  QColor color;  // the other theme's colour it shows
};

// The first square of side `side` pixels filled with one colour that is (within one step per
// channel) one of `foreign`, outside the `skipped` rectangles (pictures and icons, which keep
// their own colours under every theme); none when the picture has no such area.
std::optional<Leak> findArea(const QImage& picture, const QList<QColor>& foreign, int side,
                             const QList<QRect>& skipped = {});

}  // namespace gallery
