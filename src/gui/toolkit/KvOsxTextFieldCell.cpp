/*
 * Paints a text field's background and then its text inside a given frame, and lays a field editor
 * over that text while it is edited. Outside the system look the editor takes its place from
 * titleRectForBounds, as the painted text does, so both sit in the same spot. An edit runs from
 * editWithFrameInViewEditorDelegate to endEditing; in between, isEditing_ keeps the cell from
 * painting its own text, and editor_ lets a colour change reach the editor. The view last drawn or
 * edited in is remembered as the one to repaint.
 */
#include "KvOsxTextFieldCell.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>

#include "FontTable.h"
#include "KvHelperGui.h"
#include "KvOsxFieldEditor.h"
#include "KvSelectionColors.h"

KvOsxTextFieldCell::KvOsxTextFieldCell() : font_(kvp::FontTable::systemFont(13)) {}

KvOsxTextFieldCell::KvOsxTextFieldCell(const QString& text) : KvOsxTextFieldCell() {
  setStringValue(text);
}

void KvOsxTextFieldCell::setStringValue(const QString& text) {
  stringValue_ = text.isNull() ? QStringLiteral("") : text;
}

void KvOsxTextFieldCell::setTextColor(const std::optional<KvColor>& color) {
  textColor_ = color;
  showTextColorInEditor();
}

void KvOsxTextFieldCell::showTextColorInEditor() {
  // setIsEditing can raise the flag with no editor attached, and editor_ turns null by itself if
  // the editor is destroyed during the edit.
  if (!isEditing_ || !editor_) return;
  QPalette palette = editor_->palette();
  const QColor base = palette.color(QPalette::Base);
  QColor text = effectiveTextColor().systemColor();
  // The light text of a selected row would vanish on the editor's white.
  if (base.alpha() == 255 &&
      KvSelectionColors::contrast(KvSelectionColors::over(text, base), base) <
          KvSelectionColors::kReadableTextContrast)
    text = KvColor::kavaroTextFieldFontColor().systemColor();
  if (palette.color(QPalette::Text) == text) return;
  palette.setColor(QPalette::Text, text);
  editor_->setPalette(palette);
}

void KvOsxTextFieldCell::setControlType(int32_t type) {
  controlType_ = type;
  bordered_ = type == 0;
}

void KvOsxTextFieldCell::setEditing(bool editing) {
  isEditing_ = editing;
  if (controlView_) controlView_->update();
}

QRectF KvOsxTextFieldCell::titleRectForBounds(const QRectF& bounds) const {
  // Counted from the frame's origin, so a cell drawn away from its view's origin (a table's
  // column) keeps its text inside its own frame.
  QRectF rect(bounds.x() + textInsets_.left(), bounds.y() + textInsets_.top(),
              std::max(0.0, bounds.width() - textInsets_.left() - textInsets_.right()),
              std::max(0.0, bounds.height() - textInsets_.top() - textInsets_.bottom()));
  // The line is centred on the full height of the bounds: with bounds 22 high at y 0 and a font
  // height of 15, y is round(3.5) = 4 and the height 15. A line that fills the inset rectangle or
  // is taller stays at its top.
  if (verticalTextAlignment_ == 1) {
    const double h = QFontMetricsF(font_).height();
    if (rect.height() > h) {
      rect.setY(std::round((bounds.height() - h) * 0.5 + bounds.y()));
      // QRectF::setY moves the top edge and leaves the bottom one, so the height has to be set
      // after it.
      rect.setHeight(std::round(h));
    }
  }
  return rect;
}

QRectF KvOsxTextFieldCell::drawingRectForBounds(const QRectF& bounds) const {
  return controlType_ == 0 ? bounds : titleRectForBounds(bounds);
}

KvColor KvOsxTextFieldCell::effectiveTextColor() const {
  return textColor_ ? *textColor_ : KvColor::kavaroTextFieldFontColor();
}

void KvOsxTextFieldCell::drawWithFrameInView(QPainter& painter, const QRectF& frame,
                                             QWidget* view) {
  controlView_ = view;
  if (controlType_ == 0) {
    // The system look: a bordered white field.
    painter.save();
    painter.fillRect(frame, KvColor::kavaroTextFieldBackgroundColor().systemColor());
    painter.setPen(QPen(KvColor::kavaroTextFieldBorderColor().systemColor(), 1));
    painter.setBrush(Qt::NoBrush);
    // A pen of width 1 straddles its path, so the half-unit inset keeps the stroke inside the
    // frame: for x from 0 to 80 the path runs from 0.5 to 79.5.
    painter.drawRect(frame.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.restore();
  } else if (controlType_ != 2) {
    KvHelperGui::drawInspectorInputControlBackgroundWithContextInRectFlippedFocused(
        painter, frame, false, isEditing_);
  }
  drawInteriorWithFrameInView(painter, frame, view);
}

void KvOsxTextFieldCell::drawInteriorWithFrameInView(QPainter& painter, const QRectF& frame,
                                                     QWidget* view) {
  controlView_ = view;
  // The field editor shows the text while it is edited.
  if (isEditing_) return;
  const bool placeholder = stringValue_.isEmpty();
  const QString& text = placeholder ? placeholder_ : stringValue_;
  if (text.isEmpty()) return;
  const QRectF rect = titleRectForBounds(frame);
  const QFontMetricsF metrics(font_);
  painter.save();
  painter.setClipRect(rect, Qt::IntersectClip);
  painter.setFont(font_);
  painter.setPen(
      placeholder
          ? placeholderColor_.value_or(KvColor::kavaroTextFieldPlaceholderColor()).systemColor()
          : effectiveTextColor().systemColor());
  // Mark positions count characters of the stored value, so they do not apply to the placeholder.
  if (!placeholder && !marks_.isEmpty()) {
    QTextLayout layout(text, font_, painter.device());
    QTextOption option(alignment_ & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setFormats(marks_);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Only one line is laid out, and its width is what the horizontal alignment works against.
    line.setLineWidth(rect.width());
    layout.endLayout();
    layout.draw(&painter, rect.topLeft());
    painter.restore();
    return;
  }
  const QString shown = metrics.elidedText(text, Qt::ElideRight, rect.width());
  painter.drawText(
      rect, int(alignment_ & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextSingleLine, shown);
  painter.restore();
}

void KvOsxTextFieldCell::editWithFrameInViewEditorDelegate(const QRectF& frame, QWidget* view,
                                                           KvOsxFieldEditor& editor,
                                                           KvOsxFieldEditorDelegate* delegate) {
  controlView_ = view;
  setEditing(true);
  const QRectF rect = controlType_ == 0 ? drawingRectForBounds(frame).adjusted(2, 2, -2, -2)
                                        : titleRectForBounds(frame);
  editor.setParent(view);
  editor.setDelegate(delegate);
  editor.setFrame(false);
  editor.setFont(font_);
  editor.setAlignment(alignment_ & Qt::AlignHorizontal_Mask);
  editor.setTextMargins(0, 0, 0, 0);
  editor.setText(stringValue_);
  // The editor covers the field: the hint stays in sight while the empty field has the focus.
  editor.setPlaceholderText(placeholder_);
  QPalette palette = editor.palette();
  palette.setColor(
      QPalette::PlaceholderText,
      placeholderColor_.value_or(KvColor::kavaroTextFieldPlaceholderColor()).systemColor());
  editor.setPalette(palette);
  editor_ = &editor;
  // Needs isEditing_ and editor_ set, and must follow setPalette above: that call writes back a
  // copy taken earlier, which would undo the text colour chosen here.
  showTextColorInEditor();
  editor.setMarkedCharacters(marks_);
  editor.setGeometry(rect.toAlignedRect());
  // Qt hides a widget when setParent is called on it, so the editor has to be shown again before
  // it can take the focus.
  editor.show();
  editor.raise();
  editor.setFocus(Qt::OtherFocusReason);
}

void KvOsxTextFieldCell::selectWithFrameInViewEditorDelegateStartLength(
    const QRectF& frame, QWidget* view, KvOsxFieldEditor& editor,
    KvOsxFieldEditorDelegate* delegate, int start, int length) {
  editWithFrameInViewEditorDelegate(frame, view, editor, delegate);
  // The start is limited by the text just loaded into the editor: for "abcde" a start of 9 becomes
  // 5, and a length of -1 becomes 0.
  editor.setSelection(std::clamp(start, 0, int(editor.text().size())), std::max(0, length));
}

void KvOsxTextFieldCell::endEditing(KvOsxFieldEditor& editor) {
  setStringValue(editor.text());
  isEditing_ = false;
  editor_ = nullptr;
  // The delegate goes before the editor is hidden, because hiding a focused widget takes its focus
  // away and the delegate should not hear of that.
  editor.setDelegate(nullptr);
  editor.hide();
  if (controlView_) controlView_->update();
}
