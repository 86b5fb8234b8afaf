/*
 * Sorts out the texts that need Qt's general drawing and lays out the others as a single reusable
 * line.
 */
#include "KvOneLineText.h"

#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QTextLayout>

namespace {

// The line width Qt's rectangle drawing gives a line that is not wrapped.
constexpr double kUnwrappedLineWidth = 0x01000000;

}  // namespace

bool KvOneLineText::needsGeneralDrawing(const QString& text) {
  // The empty test must come first, since back() needs at least one character.
  if (text.isEmpty() || text.back().isSpace()) return true;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u < 0x20 || u == 0x85 || u == 0x9c || u == 0x2028 || u == 0x2029) return true;
  }
  return false;
}

std::shared_ptr<const QTextLayout> KvOneLineText::layout(const QString& text, const QFont& font,
                                                         Qt::LayoutDirection direction) {
  auto layout = std::make_shared<QTextLayout>(text, font);
  QTextOption option;
  option.setTextDirection(direction);
  option.setAlignment(Qt::AlignLeft);
  layout->setTextOption(option);
  // Keeps the shaped glyphs after endLayout, so repeated drawing does not shape the text again.
  layout->setCacheEnabled(true);
  layout->beginLayout();
  QTextLine line = layout->createLine();
  if (line.isValid()) {
    line.setLineWidth(kUnwrappedLineWidth);
    line.setPosition(QPointF(0, 0));
  }
  layout->endLayout();
  return layout;
}
