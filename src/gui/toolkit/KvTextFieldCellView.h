#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

#include "KvOsxTextFieldCell.h"
#include "KvPendingEditProtocol.h"
#include "View.h"

class KvOsxFieldEditor;
class KvOsxFieldEditorDelegate;

// A flipped view that shows one text-field cell over its bounds and edits it: editing puts a
// focused field editor child over the cell's text rectangle; Return or leaving the editor keeps
// the typed text, Escape restores the old one. Tables use it for their text cells; a view that
// takes the focus (a focus policy set by its owner) begins editing when it gets it. Main thread
// only. What is typed can be taken in while the edit goes on (KvPendingEditProtocol).
class KvTextFieldCellView : public kvp::View<QWidget>, public KvPendingEditProtocol {
 public:
  explicit KvTextFieldCellView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvTextFieldCellView() override;

  KvOsxTextFieldCell& cell() { return cell_; }
  const KvOsxTextFieldCell& cell() const { return cell_; }
  const QString& text() const { return cell_.stringValue(); }
  void setText(const QString& text);
  bool isEditable() const { return editable_; }
  void setEditable(bool editable) { editable_ = editable; }
  // Asked by the field editor for key vetoes and pasting (not owned; none: plain editing).
  void setFieldEditorDelegate(KvOsxFieldEditorDelegate* delegate) {
    fieldEditorDelegate_ = delegate;
  }
  // Runs with the new text each time an edit is kept.
  void setEndEditingAction(std::function<void(const QString&)> action) {
    endEditingAction_ = std::move(action);
  }

  // Starts editing an editable view (all text selected when asked); false when it cannot.
  bool beginEditing(bool selectAll);
  // Ends a running edit, keeping the editor's text or restoring the old one.
  void endEditing(bool keep);
  bool isEditing() const { return cell_.isEditing(); }
  // The editor of the running edit, or null.
  KvOsxFieldEditor* fieldEditor() const;

  // Text typed into the running edit since it began or was last taken in.
  bool hasPendingEdit() const override;
  // The end-of-editing action runs with the typed text, which Escape then no longer takes back.
  void commitPendingEdit() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  KvOsxTextFieldCell cell_;
  QPointer<KvOsxFieldEditor> editor_;
  KvOsxFieldEditorDelegate* fieldEditorDelegate_ = nullptr;
  std::function<void(const QString&)> endEditingAction_;
  QString textBeforeEditing_;
  bool editable_ = false;
};
