#include "KvTextFieldCellView.h"

#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>

#include "KvOsxFieldEditor.h"

KvTextFieldCellView::KvTextFieldCellView(const QRectF& frame, QWidget* parent)
    : kvp::View<QWidget>(parent) {
  applyFrame(frame);
  setFocusPolicy(Qt::NoFocus);
}

KvTextFieldCellView::~KvTextFieldCellView() {
  // Destroying the children must not run the end of the edit on a half-destroyed view.
  if (editor_) editor_->removeEventFilter(this);
}

KvOsxFieldEditor* KvTextFieldCellView::fieldEditor() const { return editor_; }

void KvTextFieldCellView::setText(const QString& text) {
  if (isEditing()) endEditing(false);
  cell_.setStringValue(text);
  update();
}

bool KvTextFieldCellView::beginEditing(bool selectAll) {
  if (!editable_) return false;
  if (isEditing()) return true;
  if (!editor_) {
    editor_ = new KvOsxFieldEditor(this);
    editor_->installEventFilter(this);
  }
  textBeforeEditing_ = cell_.stringValue();
  const QRectF frame = bounds();
  if (selectAll) {
    cell_.selectWithFrameInViewEditorDelegateStartLength(
        frame, this, *editor_, fieldEditorDelegate_, 0, int(cell_.stringValue().size()));
  } else {
    cell_.editWithFrameInViewEditorDelegate(frame, this, *editor_, fieldEditorDelegate_);
  }
  return true;
}

void KvTextFieldCellView::endEditing(bool keep) {
  if (!isEditing() || !editor_) return;
  editor_->removeEventFilter(this);  // moving the focus below must not end the edit again
  if (!keep) editor_->setText(textBeforeEditing_);
  if (editor_->hasFocus()) {
    // The focus goes to the nearest container that takes it (a table), never back to this view,
    // which would begin editing again; without one it is cleared before the editor hides.
    QWidget* holder = parentWidget();
    while (holder && holder->focusPolicy() == Qt::NoFocus) holder = holder->parentWidget();
    if (holder) {
      holder->setFocus(Qt::OtherFocusReason);
    } else {
      editor_->clearFocus();
    }
  }
  cell_.endEditing(*editor_);
  // The editor goes when the event that ended the edit is done with it.
  editor_->deleteLater();
  editor_ = nullptr;
  if (keep && endEditingAction_) endEditingAction_(cell_.stringValue());
}

bool KvTextFieldCellView::hasPendingEdit() const {
  return isEditing() && editor_ && !editor_->isReadOnly() && editor_->isModified();
}

void KvTextFieldCellView::commitPendingEdit() {
  if (!hasPendingEdit()) return;
  editor_->setModified(false);
  cell_.setStringValue(editor_->text());
  textBeforeEditing_ = cell_.stringValue();
  if (endEditingAction_) endEditingAction_(cell_.stringValue());
}

void KvTextFieldCellView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  cell_.drawWithFrameInView(painter, bounds(), this);
}

void KvTextFieldCellView::focusInEvent(QFocusEvent* event) {
  kvp::View<QWidget>::focusInEvent(event);
  beginEditing(true);
}

bool KvTextFieldCellView::eventFilter(QObject* watched, QEvent* event) {
  if (watched != editor_ || !isEditing()) return kvp::View<QWidget>::eventFilter(watched, event);
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Tab) {
      endEditing(true);
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      endEditing(false);
      return true;
    }
  } else if (event->type() == QEvent::FocusOut) {
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    // A pop-up (the editor's own context menu) keeps the edit running.
    if (reason != Qt::PopupFocusReason) endEditing(true);
  }
  return kvp::View<QWidget>::eventFilter(watched, event);
}
