#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>

#include <functional>

#include "CommandResponder.h"
#include "KvOsxStandardWindow.h"

class KvOsxDatabaseWindowDelegateProtocol;
class QAction;

// The window of an open database. It never closes itself through its close button, the close
// command or close(): it calls the close action its controller set, and only closeWithoutQuit
// really closes it. Its menu commands ("find:", "saveDocument:", "kavaroPrint:", …) are actions
// with key equivalents (Ctrl for Command) that go to the menu-action delegate (not owned), which
// also decides, before a menu shows and before a shortcut performs, which are enabled. On the
// command walk it answers its own commands; "importQIFFile:" and "importCategoryFile:" go on to
// its window delegate (the same controller).
class KvOsxDBWindow : public KvOsxStandardWindow, public kvp::CommandResponder {
 public:
  // Command names others send or answer too (the section buttons, the list's print button, the
  // database window's imports).
  static constexpr char kPrintCommand[] = "kavaroPrint:";
  static constexpr char kOpenOverviewGuiCommand[] = "openOverviewGui:";
  static constexpr char kOpenAccountGuiCommand[] = "openAccountGui:";
  static constexpr char kOpenAnalysesGuiCommand[] = "openAnalysesGui:";
  static constexpr char kOpenContactsGuiCommand[] = "openContactsGui:";
  static constexpr char kOpenCategoriesGuiCommand[] = "openCategoriesGui:";
  static constexpr char kOpenDatabaseSettingsGuiCommand[] = "openDatabaseSettingsGui:";
  static constexpr char kImportQIFFileCommand[] = "importQIFFile:";
  static constexpr char kImportCategoryFileCommand[] = "importCategoryFile:";

  explicit KvOsxDBWindow(QWidget* parent = nullptr);
  ~KvOsxDBWindow() override;

  KvOsxDatabaseWindowDelegateProtocol* menuActionDelegate() const { return menuActionDelegate_; }
  void setMenuActionDelegate(KvOsxDatabaseWindowDelegateProtocol* delegate) {
    menuActionDelegate_ = delegate;
  }
  // Both an action and a target (the object whose lifetime bounds the action) or neither.
  void setCloseButtonActionForTarget(std::function<void()> action, const QObject* target);
  void performClose();
  void closeWithoutQuit();

  // The menu commands this window handles itself, in menu order.
  static const QStringList& windowCommands();
  // Whether a menu entry with this command is enabled; commands of others answer `fallback`.
  bool validateMenuItem(const QString& command, bool fallback = true) const;
  // The action of a command (made with its key equivalent, added to the window).
  QAction* actionForCommand(const QString& command);
  // Enables every command's action as validateMenuItem says (before a menu shows).
  void validateActions();
  bool isKeyWindow() const;

  // The command walk's questions: the window's own commands, validated as validateMenuItem says;
  // performing sends a command to the delegate (ignored without one or when not this window's).
  bool respondsToCommand(const QString& command) const override;
  bool validateCommand(const QString& command) const override;
  void performCommand(const QString& command, QObject* sender) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  KvOsxDatabaseWindowDelegateProtocol* menuActionDelegate_ = nullptr;
  std::function<void()> closeAction_;
  QPointer<const QObject> closeTarget_;
  QHash<QString, QAction*> actions_;  // children of the window
  bool closingForReal_ = false;
};
