#pragma once

#include <QtCore/Qt>

#include <memory>

class QFont;
class QString;
class QTextLayout;

// One line of text laid out once and drawn as Qt's drawing of a text in a rectangle would
// draw it, so that a view can keep the layout between paints instead of shaping on each one.
struct KvOneLineText {
  // Texts that Qt's rectangle drawing changes before laying them out, or lays out in more than
  // one line; and a trailing space, which counts for eliding but not for the line's width.
  static bool needsGeneralDrawing(const QString& text);
  // The text in one unwrapped line at (0, 0).
  static std::shared_ptr<const QTextLayout> layout(const QString& text, const QFont& font,
                                                   Qt::LayoutDirection direction);
};
