#pragma once

#include <QtGui/QKeySequence>

class QAction;
class QMenu;
class QObject;
class QString;
class QWidget;

namespace kvp {

class CommandResponder;

// The walk of a menu command or key equivalent: the first responder (the focus widget), its
// ancestors up to its window, the window, the window's delegate (CommandWindow), then the
// application delegate the application installed. The first object that responds to the command
// is its target; the target alone decides whether the command is available. Main thread only.
class CommandChain {
 public:
  CommandChain() = delete;

  // The application delegate, last on every walk; not owned (null removes it). The application
  // installs itself at start and removes itself before it goes.
  static void setApplicationDelegate(CommandResponder* delegate);
  static CommandResponder* applicationDelegate();

  // The walk's target for the command, from `start` (null: the active window's focus widget,
  // else that window); null when nothing responds.
  static CommandResponder* targetForCommand(const QString& command, QWidget* start = nullptr);
  // Whether a menu entry with the command is enabled: a target exists and validates it.
  static bool validateCommand(const QString& command, QWidget* start = nullptr);
  // Performs the command on its target when that validates it; false when nothing performed.
  static bool sendCommand(const QString& command, QObject* sender, QWidget* start = nullptr);

  // An action (child of `parent`) named by the command, with the key equivalent as a shortcut of
  // the parent's window, that sends the command along the walk when triggered, validated first.
  static QAction* actionForCommand(const QString& command, const QKeySequence& keys,
                                   QObject* parent);
  // The command of an action made by actionForCommand (empty for other actions).
  static QString commandOfAction(const QAction* action);
  // Makes the menu validate its command actions each time it is about to show; when it hides
  // they are enabled again, so a key equivalent is judged when it is pressed, not by a stale menu.
  static void validateMenuBeforeShowing(QMenu* menu);
  // Enables each command action of the menu (and its submenus) as validateCommand says.
  static void validateMenu(QMenu* menu);
};

}  // namespace kvp
