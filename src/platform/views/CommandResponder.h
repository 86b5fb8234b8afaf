#pragma once

class QObject;
class QString;

namespace kvp {

// An object on the command walk (a widget, a window, a window's delegate, the application
// delegate) that performs menu commands named by their action ("find:", "saveDocument:").
class CommandResponder {
 public:
  virtual ~CommandResponder() = default;
  // Whether this object performs the command; the walk stops at the first that does.
  virtual bool respondsToCommand(const QString& command) const = 0;
  // Whether the command is available now: asked before a menu shows and before a shortcut
  // performs. Only asked of an object that responds to the command.
  virtual bool validateCommand(const QString& /*command*/) const { return true; }
  // Performs the command for the sender (the menu action, or null).
  virtual void performCommand(const QString& command, QObject* sender) = 0;
};

}  // namespace kvp
