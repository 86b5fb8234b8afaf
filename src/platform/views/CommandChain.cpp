/*
 * Finds the object that handles a named command by walking up from a widget, then validates and
 * performs the command on it. The walk is repeated for each query, so a result always reflects the
 * current focus; the only state kept here is the application delegate. Actions carry their command
 * as a dynamic property, which lets menu validation and triggering share the same lookup.
 */
#include "CommandChain.h"

#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>

#include "CommandResponder.h"
#include "CommandWindow.h"

namespace kvp {

namespace {

// Written by actionForCommand and read by commandOfAction. An action without it yields an empty
// command, and menu validation leaves its enabled state alone.
constexpr char kCommandProperty[] = "kvpCommand";

// The one application delegate of the process (the platform's application object keeps it too).
CommandResponder*& installedDelegate() {
  static CommandResponder* delegate = nullptr;
  return delegate;
}

// Where a walk starts: the first responder of the active window, else that window.
QWidget* defaultStart() {
  QWidget* window = QApplication::activeWindow();
  // This may be null as well; the walk then goes straight to the application delegate.
  if (!window) return QApplication::focusWidget();
  QWidget* focus = window->focusWidget();
  // isAncestorOf is false for the window itself, and then the window is the start anyway.
  return focus && window->isAncestorOf(focus) ? focus : window;
}

// Accepts null, so failed casts and absent delegates can be passed in directly.
CommandResponder* responding(CommandResponder* candidate, const QString& command) {
  return candidate && candidate->respondsToCommand(command) ? candidate : nullptr;
}

}  // namespace

void CommandChain::setApplicationDelegate(CommandResponder* delegate) {
  installedDelegate() = delegate;
}

CommandResponder* CommandChain::applicationDelegate() { return installedDelegate(); }

CommandResponder* CommandChain::targetForCommand(const QString& command, QWidget* start) {
  if (!start) start = defaultStart();
  QWidget* window = nullptr;
  for (QWidget* widget = start; widget; widget = widget->parentWidget()) {
    if (CommandResponder* target = responding(dynamic_cast<CommandResponder*>(widget), command)) {
      return target;
    }
    // The window has already been asked by now. Stopping matters for a dialog, whose parentWidget
    // is its owner: without the break the walk would go on into the owner window.
    if (widget->isWindow()) {
      window = widget;
      break;
    }
  }
  if (const auto* withDelegate = dynamic_cast<const CommandWindow*>(window)) {
    if (CommandResponder* target = responding(withDelegate->windowCommandDelegate(), command)) {
      return target;
    }
  }
  return responding(installedDelegate(), command);
}

bool CommandChain::validateCommand(const QString& command, QWidget* start) {
  const CommandResponder* target = targetForCommand(command, start);
  return target && target->validateCommand(command);
}

bool CommandChain::sendCommand(const QString& command, QObject* sender, QWidget* start) {
  CommandResponder* target = targetForCommand(command, start);
  // The first responder found is final. If it refuses the command, nothing further along the walk
  // is tried.
  if (!target || !target->validateCommand(command)) return false;
  target->performCommand(command, sender);
  return true;
}

QAction* CommandChain::actionForCommand(const QString& command, const QKeySequence& keys,
                                        QObject* parent) {
  auto* action = new QAction(command, parent);
  action->setProperty(kCommandProperty, command);
  action->setShortcut(keys);
  action->setShortcutContext(Qt::WindowShortcut);
  // With the action as context object, the connection ends with it, so the captured pointer cannot
  // outlive it.
  QObject::connect(action, &QAction::triggered, action, [command, action] {
    // Judged now, whatever a menu showed last time.
    sendCommand(command, action);
  });
  // A shortcut works only once its action is on a widget. With a parent that is not a widget, the
  // caller has to add the action to one.
  if (auto* widget = qobject_cast<QWidget*>(parent)) widget->addAction(action);
  return action;
}

QString CommandChain::commandOfAction(const QAction* action) {
  return action ? action->property(kCommandProperty).toString() : QString();
}

void CommandChain::validateMenu(QMenu* menu) {
  if (!menu) return;
  for (QAction* action : menu->actions()) {
    if (QMenu* submenu = action->menu()) validateMenu(submenu);
    const QString command = commandOfAction(action);
    if (!command.isEmpty()) action->setEnabled(validateCommand(command));
  }
}

void CommandChain::validateMenuBeforeShowing(QMenu* menu) {
  if (!menu) return;
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { validateMenu(menu); });
  QObject::connect(menu, &QMenu::aboutToHide, menu, [menu] {
    for (QAction* action : menu->actions()) {
      // A disabled action ignores its shortcut, so a command refused while the menu was open would
      // otherwise stay dead to the keyboard until the next showing. Enabling is no approval, as
      // sendCommand validates again.
      if (!commandOfAction(action).isEmpty()) action->setEnabled(true);
    }
  });
}

}  // namespace kvp
