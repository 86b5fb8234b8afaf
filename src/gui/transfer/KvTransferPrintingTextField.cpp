/*
 * Keeps a form field's text within its limits and paints it either as ordinary field text or in
 * boxes. Filled values pass through filteredValue(), and typed text joins that path once it
 * exceeds maxChars. Painting asks drawsBoxes() afresh, so the look follows the current text and
 * editing state.
 */
#include "KvTransferPrintingTextField.h"

#include <QtGui/QPainter>
#include <QtCore/QTextBoundaryFinder>

#include "KvColor.h"
#include "KvOsxFieldEditor.h"
#include "KvPrintHelper.h"

KvTransferPrintingTextField::KvTransferPrintingTextField(const QRectF& frame, QWidget* parent)
    : KvTextField(frame, parent) {
  setControlType(2);
  // The form's paper is white in both themes: the text is black like the printed one.
  cell().setTextColor(KvColor(0, 0, 0, 1));
  setFocusPolicy(Qt::StrongFocus);
}

KvTransferPrintingTextField::~KvTransferPrintingTextField() = default;

// The platform code is kept for the boxed drawing, while the cell needs its Qt equivalent, centred
// vertically, for the ordinary one.
void KvTransferPrintingTextField::setTextAlignment(int alignment) {
  textAlignment_ = alignment;
  cell().setAlignment(Qt::Alignment(KvPrintHelper::qtAlignment(alignment)) | Qt::AlignVCenter);
  update();
}

// The finder steps from one cluster end to the next and returns -1 after the last. An "e" with a
// combining accent followed by "x" has boundaries at 2 and 3, so three UTF-16 units count as 2; an
// empty text counts as 0.
qsizetype KvTransferPrintingTextField::characterCount(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype count = 0;
  while (finder.toNextBoundary() != -1) ++count;
  return count;
}

// A count of zero or less gives an empty text, but null stays null. A text with fewer clusters
// than asked for comes back whole.
QString KvTransferPrintingTextField::leadingCharacters(const QString& text, qsizetype count) {
  if (count <= 0) return QString(text.isNull() ? QString() : QStringLiteral(""));
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype seen = 0;
  qsizetype position = 0;
  while (seen < count) {
    const qsizetype next = finder.toNextBoundary();
    if (next == -1) return text;
    position = next;
    ++seen;
  }
  return text.left(position);
}

// The prefix and suffix go before the cut, so they don't use up the limit. With prefix "EUR" and
// maxChars 3, "eur1234" becomes "1234" and then "123"; cutting first would leave nothing. Each is
// removed once at most.
QString KvTransferPrintingTextField::filteredValue(const QString& value) const {
  if (value.isNull()) return QString();
  QString result = value;
  if (!prefixString_.isEmpty() && result.toUpper().startsWith(prefixString_.toUpper()))
    result.remove(0, prefixString_.size());
  if (!suffixString_.isEmpty() && result.toUpper().endsWith(suffixString_.toUpper()))
    result.chop(suffixString_.size());
  if (maxChars_ != 0 && characterCount(result) > qsizetype(maxChars_))
    result = leadingCharacters(result, qsizetype(maxChars_));
  return result;
}

void KvTransferPrintingTextField::setStringValue(const QString& value) {
  if (value.isNull()) return;
  setText(filteredValue(value));
  update();
}

bool KvTransferPrintingTextField::drawsBoxes() const {
  return useBoxes_ && maxBoxes_ != 0 && !isEditing() &&
         characterCount(text()) <= qsizetype(maxBoxes_);
}

void KvTransferPrintingTextField::textDidChange() {
  // Typing past the limit puts the text through the value rule, as a filled value would go.
  if (maxChars_ != 0 && currentEditor()) {
    const QString typed = currentEditor()->text();
    if (characterCount(typed) > qsizetype(maxChars_)) {
      const QString kept = filteredValue(leadingCharacters(typed, qsizetype(maxChars_)));
      // The caret stays where it was unless the kept text is now shorter: with a limit of 5,
      // "abcdef" and caret 6 become "abcde" and caret 5, while a caret at 3 stays there.
      const int caret = std::min(currentEditor()->cursorPosition(), int(kept.size()));
      currentEditor()->setText(kept);
      currentEditor()->setCursorPosition(caret);
    }
  }
  KvTextField::textDidChange();
}

void KvTransferPrintingTextField::didBecomeFirstResponder() {
  // The editor stands on the white paper of the form in both themes.
  if (KvOsxFieldEditor* editor = currentEditor()) {
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, QColor::fromRgbF(1, 1, 1, 0.8));
    palette.setColor(QPalette::Text, Qt::black);
    editor->setPalette(palette);
  }
}

void KvTransferPrintingTextField::paintEvent(QPaintEvent* event) {
  if (isEditing()) {
    // This painter must end with the block, because Qt allows one active painter per widget and
    // the base class paints next: drawsBoxes() is false during editing.
    QPainter painter(this);
    painter.fillRect(bounds(), QColor::fromRgbF(1, 1, 1, 0.8));
  }
  if (!drawsBoxes()) {
    KvTextField::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  KvPrintHelper::drawStringRectContextFontAlignmentUsesBoxesMaxBoxes(
      text(), bounds(), &painter, font(), textAlignment_, true, qint64(maxBoxes_));
}
