/*
 * Puts the delegate in front of QLineEdit: keys and pastes are offered to it first, and the line
 * edit's own handling runs when it declines or none is set. Ctrl+V, Shift+Insert and the context
 * menu meet in paste(), while a middle click and a drop ask the delegate directly, because their
 * fallback needs the original mouse or drop event.
 */
#include "KvOsxFieldEditor.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QAction>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QMenu>

#include <memory>

#include "KvOsxFieldEditorDelegate.h"
#include "ThemePalette.h"

KvOsxFieldEditor::KvOsxFieldEditor(QWidget* parent) : QLineEdit(parent) {
  kvp::ThemePalette::follow(this);
}

void KvOsxFieldEditor::setMarkedCharacters(const QList<QTextLayout::FormatRange>& marks) {
  // An input method event without text carries formats relative to the cursor; the line edit
  // draws its text with them until the next such event.
  QList<QInputMethodEvent::Attribute> attributes;
  // Attribute starts count from the cursor, not from the text's start: with the cursor at 5, a
  // mark starting at 2 is sent as -3.
  const int cursor = cursorPosition();
  for (const QTextLayout::FormatRange& mark : marks)
    attributes << QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, mark.start - cursor,
                                               mark.length,
                                               QVariant::fromValue<QTextFormat>(mark.format));
  QInputMethodEvent event(QString(), attributes);
  QCoreApplication::sendEvent(this, &event);
}

void KvOsxFieldEditor::paste(QObject* sender) {
  if (delegate_ && delegate_->paste(sender)) return;
  QLineEdit::paste();
}

bool KvOsxFieldEditor::event(QEvent* event) {
  // Ignoring the override leaves the key to the shortcut system; QLineEdit would claim it for
  // itself.
  if (event->type() == QEvent::ShortcutOverride) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->matches(QKeySequence::Undo) && !isUndoAvailable()) ||
        (key->matches(QKeySequence::Redo) && !isRedoAvailable())) {
      event->ignore();
      return true;
    }
  }
  return QLineEdit::event(event);
}

void KvOsxFieldEditor::keyPressEvent(QKeyEvent* event) {
  // Asked before the paste check, so a vetoed Ctrl+V never reaches paste().
  if (delegate_ && !delegate_->keyPressed(*event)) {
    event->accept();
    return;
  }
  if (event->matches(QKeySequence::Paste)) {  // Ctrl+V and Shift+Insert
    paste(this);
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void KvOsxFieldEditor::contextMenuEvent(QContextMenuEvent* event) {
  // The temporary menu lives until exec returns, then is deleted.
  createContextMenu()->exec(event->globalPos());
}

std::unique_ptr<QMenu> KvOsxFieldEditor::createContextMenu() {
  std::unique_ptr<QMenu> menu(createStandardContextMenu());
  for (QAction* action : menu->actions()) {
    // Qt names the entry "edit-paste" in newer versions; older ones only by its text.
    if (action->objectName() != QLatin1String("edit-paste") &&
        !action->text().startsWith(QLineEdit::tr("&Paste"))) {
      continue;
    }
    action->setObjectName(QStringLiteral("edit-paste"));
    // Drops the line edit's built-in paste, which would otherwise run as well; it must precede the
    // connect, or it would remove the new handler too.
    disconnect(action, &QAction::triggered, nullptr, nullptr);
    connect(action, &QAction::triggered, this, [this, action] { paste(action); });
  }
  return menu;
}

void KvOsxFieldEditor::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton && delegate_ && delegate_->paste(this)) {
    event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

void KvOsxFieldEditor::dropEvent(QDropEvent* event) {
  // The source is null when the drag began in another application; the editor then stands in as
  // sender.
  if (delegate_ && delegate_->paste(event->source() ? event->source() : this)) {
    event->acceptProposedAction();
    return;
  }
  QLineEdit::dropEvent(event);
}
