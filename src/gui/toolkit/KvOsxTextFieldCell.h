#pragma once

#include <QtCore/QMarginsF>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QTextLayout>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <optional>

#include "KvColor.h"

class KvOsxFieldEditor;
class KvOsxFieldEditorDelegate;
class QPainter;

// The cell of an editable text field: draws the field's text inside its insets over the system
// look (control type 0: bordered), the toolkit's input background (1) or nothing (2), and places
// the field editor over the text rectangle while the text is edited. The cell is not a widget:
// its control view (not owned) paints it and hosts the editor. Main thread only.
class KvOsxTextFieldCell {
 public:
  KvOsxTextFieldCell();
  explicit KvOsxTextFieldCell(const QString& text);

  const QString& stringValue() const { return stringValue_; }
  void setStringValue(const QString& text);  // a null text is stored as ""
  const QString& placeholderString() const { return placeholder_; }
  void setPlaceholderString(const QString& placeholder) { placeholder_ = placeholder; }
  // The placeholder's colour; none: the theme's text-field placeholder colour at each drawing.
  const std::optional<KvColor>& placeholderColor() const { return placeholderColor_; }
  void setPlaceholderColor(const std::optional<KvColor>& color) { placeholderColor_ = color; }
  const QFont& font() const { return font_; }
  void setFont(const QFont& font) { font_ = font; }
  // The text colour; none: the theme's text-field font colour at each drawing. The editor of a
  // running edit takes it at once where it reads on the editor's own background (see
  // editWithFrameInViewEditorDelegate).
  const std::optional<KvColor>& textColor() const { return textColor_; }
  void setTextColor(const std::optional<KvColor>& color);
  // Runs of the text drawn in a format of their own (a colour marking some characters); the
  // rest is drawn in the text colour. A marked text is clipped, not elided, so no mark moves.
  const QList<QTextLayout::FormatRange>& markedCharacters() const { return marks_; }
  void setMarkedCharacters(const QList<QTextLayout::FormatRange>& marks) { marks_ = marks; }
  Qt::Alignment alignment() const { return alignment_; }
  void setAlignment(Qt::Alignment alignment) { alignment_ = alignment; }

  // 0 system look (bordered), 1 the toolkit's input background, 2 text only.
  int32_t controlType() const { return controlType_; }
  void setControlType(int32_t type);
  bool isBordered() const { return bordered_; }
  bool isEditing() const { return isEditing_; }
  void setIsEditing(bool editing) { isEditing_ = editing; }
  // Stores the flag and redraws the control view.
  void setEditing(bool editing);
  // Margins of the text inside the cell (top, left, bottom and right in QMarginsF's slots).
  const QMarginsF& textInsets() const { return textInsets_; }
  void setTextInsets(const QMarginsF& insets) { textInsets_ = insets; }
  // 1 centres the text line vertically in the inset rectangle; other values leave it alone.
  uint32_t verticalTextAlignment() const { return verticalTextAlignment_; }
  void setVerticalTextAlignment(uint32_t alignment) { verticalTextAlignment_ = alignment; }
  QWidget* controlView() const { return controlView_; }

  // The text's rectangle in a cell frame: the frame inside the insets (y down).
  QRectF titleRectForBounds(const QRectF& bounds) const;
  // The frame itself for the system look, else the text's rectangle.
  QRectF drawingRectForBounds(const QRectF& bounds) const;
  // Paints the cell into `painter` (the view's y-down coordinates) and takes the view as its
  // control view.
  void drawWithFrameInView(QPainter& painter, const QRectF& frame, QWidget* view);
  void drawInteriorWithFrameInView(QPainter& painter, const QRectF& frame, QWidget* view);

  // Starts editing: the editor becomes a focused child of the view over the text rectangle
  // (the drawing rectangle for the system look), showing the cell's text and font, with
  // `delegate` (not owned) as its delegate. The editor paints its own text-field background, not
  // what lies under the cell (a selected row): its text takes the cell's colour only where that
  // reads there, else the theme's text-field font colour, now and at every change of the colour
  // until the edit ends.
  void editWithFrameInViewEditorDelegate(const QRectF& frame, QWidget* view,
                                         KvOsxFieldEditor& editor,
                                         KvOsxFieldEditorDelegate* delegate);
  // The same, then selects `length` characters from `start`.
  void selectWithFrameInViewEditorDelegateStartLength(const QRectF& frame, QWidget* view,
                                                      KvOsxFieldEditor& editor,
                                                      KvOsxFieldEditorDelegate* delegate, int start,
                                                      int length);
  // Ends editing: the editor's text becomes the cell's, the editor loses its delegate and is
  // hidden (its owner decides whether to keep it), and the view redraws.
  void endEditing(KvOsxFieldEditor& editor);

 private:
  KvColor effectiveTextColor() const;
  // Gives the editor of the running edit its text colour (see editWithFrameInViewEditorDelegate).
  void showTextColorInEditor();

  QString stringValue_;
  QString placeholder_;
  QFont font_;
  std::optional<KvColor> textColor_;
  std::optional<KvColor> placeholderColor_;
  QList<QTextLayout::FormatRange> marks_;
  Qt::Alignment alignment_ = Qt::AlignLeft;
  QPointer<QWidget> controlView_;
  QPointer<KvOsxFieldEditor> editor_;  // the running edit's, else null
  QMarginsF textInsets_;
  int32_t controlType_ = 0;
  uint32_t verticalTextAlignment_ = 0;
  bool bordered_ = true;
  bool isEditing_ = false;
};
