#include "KvOrganizerTitleEditor.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>

KvOrganizerTitleEditor::KvOrganizerTitleEditor(QWidget* parent,
                                               std::function<void(const QString&)> commit)
    : QLineEdit(parent), commit_(std::move(commit)) {
  setAccessibleName(QStringLiteral("organizer title editor"));
  // A press on a view that takes no keyboard focus (a list, a bar, the window's title) leaves the
  // focus here: the field would stay open, framed and selected, after the user went on.
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

KvOrganizerTitleEditor::~KvOrganizerTitleEditor() = default;

void KvOrganizerTitleEditor::finish() {
  if (ended_) return;
  // Ended first: committing may rebuild the rows and take the focus away again.
  const QString text = this->text().trimmed();
  end();
  if (commit_) commit_(text);
}

bool KvOrganizerTitleEditor::hasPendingEdit() const { return !ended_ && isModified(); }

void KvOrganizerTitleEditor::commitPendingEdit() {
  if (!hasPendingEdit()) return;
  setModified(false);
  const QPointer<KvOrganizerTitleEditor> alive(this);
  committing_ = true;
  if (commit_) commit_(text().trimmed());
  if (!alive) return;
  committing_ = false;
  // The rows redrawn for the new title may have taken the focus: the editing goes on here.
  if (!ended_ && !hasFocus()) setFocus(Qt::OtherFocusReason);
}

void KvOrganizerTitleEditor::cancel() {
  if (ended_) return;
  end();
}

void KvOrganizerTitleEditor::end() {
  ended_ = true;
  QWidget* host = parentWidget();
  hide();
  // The sidebar keeps the keyboard, so Return can start the next renaming.
  if (host && host->focusPolicy() != Qt::NoFocus) host->setFocus(Qt::OtherFocusReason);
  // A key or focus event of this field may still be on the stack.
  deleteLater();
}

void KvOrganizerTitleEditor::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      finish();
      event->accept();
      return;
    case Qt::Key_Escape:
      cancel();
      event->accept();
      return;
    default:
      QLineEdit::keyPressEvent(event);
  }
}

bool KvOrganizerTitleEditor::eventFilter(QObject* watched, QEvent* event) {
  if (ended_ || event->type() != QEvent::MouseButtonPress || !watched->isWidgetType())
    return QLineEdit::eventFilter(watched, event);
  const auto* target = static_cast<QWidget*>(watched);
  // Presses in the field itself, or in a pop-up of its own (its context menu), go on editing.
  const bool inside =
      target == this || isAncestorOf(target) || target->window()->windowType() == Qt::Popup;
  if (!inside) finish();
  return QLineEdit::eventFilter(watched, event);
}

void KvOrganizerTitleEditor::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // A pop-up of the field itself (its context menu) does not end the editing, nor the rows
  // redrawn while what was typed is taken in.
  if (event->reason() != Qt::PopupFocusReason && !committing_) finish();
}
