/*
 * Connects named commands to the methods of the database window's delegate. One table supplies the
 * name, method and shortcut for performing commands, creating actions and listing names, while
 * validateMenuItem asks the delegate what is available now. Shortcut actions do not call the
 * delegate directly but send their command along the command chain, starting at the focused
 * widget. Closing is split too: an ordinary close event is refused and becomes performClose, and
 * only closeWithoutQuit lets the event reach the base class.
 */
#include "KvOsxDBWindow.h"

#include "KvRefusedInputHold.h"

#include <QtGui/QAction>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QApplication>

#include "CommandChain.h"
#include "KvOsxDatabaseWindowDelegateProtocol.h"

namespace {

using Delegate = KvOsxDatabaseWindowDelegateProtocol;

// The member pointer lets a single call in performCommand serve each row. An empty key sequence
// means the command has no shortcut.
struct Command {
  const char* name;
  void (Delegate::*perform)(QObject*);
  QKeySequence keys;
};

// Built once and never changed, so the pointers findCommand returns stay valid. A new row is at
// once known to windowCommands and performCommand, but it also needs its own test in
// validateMenuItem, or it gets only the caller's fallback there.
const std::vector<Command>& commandTable() {
  static const std::vector<Command> table = {
      {"find:", &Delegate::search, QKeySequence(Qt::CTRL | Qt::Key_F)},
      {"saveDocument:", &Delegate::save, QKeySequence(Qt::CTRL | Qt::Key_S)},
      {KvOsxDBWindow::kPrintCommand, &Delegate::kavaroPrint, QKeySequence(Qt::CTRL | Qt::Key_P)},
      {"kavaroDuplicate:", &Delegate::kavaroDuplicate, QKeySequence(Qt::CTRL | Qt::Key_D)},
      {KvOsxDBWindow::kOpenOverviewGuiCommand, &Delegate::openOverviewGui,
       QKeySequence(Qt::CTRL | Qt::Key_1)},
      {KvOsxDBWindow::kOpenAccountGuiCommand, &Delegate::openAccountGui,
       QKeySequence(Qt::CTRL | Qt::Key_2)},
      {KvOsxDBWindow::kOpenAnalysesGuiCommand, &Delegate::openAnalysesGui,
       QKeySequence(Qt::CTRL | Qt::Key_3)},
      {KvOsxDBWindow::kOpenContactsGuiCommand, &Delegate::openContactsGui,
       QKeySequence(Qt::CTRL | Qt::Key_4)},
      {KvOsxDBWindow::kOpenCategoriesGuiCommand, &Delegate::openCategoriesGui,
       QKeySequence(Qt::CTRL | Qt::Key_5)},
      {KvOsxDBWindow::kOpenDatabaseSettingsGuiCommand, &Delegate::openDatabaseSettingsGui,
       QKeySequence(Qt::CTRL | Qt::Key_9)},
      {"importCSVFile:", &Delegate::importCSVFile, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I)},
      {"importOFXFile:", &Delegate::importOFXFile, QKeySequence()},
      {"importMT940File:", &Delegate::importMT940File, QKeySequence()},
      {"exportCSVFile:", &Delegate::exportCSVFile, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)},
  };
  return table;
}

const Command* findCommand(const QString& name) {
  for (const Command& command : commandTable()) {
    if (name == QLatin1String(command.name)) return &command;
  }
  return nullptr;
}

}  // namespace

KvOsxDBWindow::KvOsxDBWindow(QWidget* parent) : KvOsxStandardWindow(parent) {}

KvOsxDBWindow::~KvOsxDBWindow() = default;

void KvOsxDBWindow::setCloseButtonActionForTarget(std::function<void()> action,
                                                  const QObject* target) {
  // Action and target are only stored as a pair; if either is missing, both are cleared and
  // performClose has nothing to run.
  if (action && target) {
    closeAction_ = std::move(action);
    closeTarget_ = target;
  } else {
    closeAction_ = nullptr;
    closeTarget_ = nullptr;
  }
}

void KvOsxDBWindow::performClose() {
  // The user closes the window: text a field refused is not left behind unread. The user is
  // asked, as before a quit, and the window closes once they chose to discard it. (A quit does
  // not come here.)
  const QPointer<KvOsxDBWindow> self(this);
  // When this returns true, closing is left to the callback. The callback may run later, so it
  // checks again that the window, the action and the target still exist.
  if (closeAction_ && closeTarget_ && KvRefusedInputHold::asksBeforeClosing(this, [self] {
        if (self && self->closeAction_ && self->closeTarget_) self->closeAction_();
      }))
    return;
  // Also reached when no close action is set; a true answer keeps the window as it is.
  if (KvRefusedInputHold::holdsUserIn(this)) return;
  if (closeAction_ && closeTarget_) closeAction_();
}

void KvOsxDBWindow::closeWithoutQuit() {
  // Raised only around close(), which delivers the close event before it returns, so the next
  // close by the user takes the ordinary path again.
  closingForReal_ = true;
  QWidget::close();
  closingForReal_ = false;
}

void KvOsxDBWindow::closeEvent(QCloseEvent* event) {
  if (closingForReal_) {
    KvOsxStandardWindow::closeEvent(event);
    return;
  }
  // Ignoring the event keeps the window open; whether it goes away is up to the close action.
  event->ignore();
  performClose();
}

const QStringList& KvOsxDBWindow::windowCommands() {
  static const QStringList names = [] {
    QStringList list;
    for (const Command& command : commandTable()) list << QLatin1String(command.name);
    return list;
  }();
  return names;
}

bool KvOsxDBWindow::isKeyWindow() const { return QApplication::activeWindow() == this; }

// There are three kinds of answer: a command not handled here gets the caller's fallback, a
// handled one without a delegate gets false, and the rest depend on the delegate. The two commands
// added to the list by hand are validated here without being taken from the table.
bool KvOsxDBWindow::validateMenuItem(const QString& command, bool fallback) const {
  static const QStringList sections = {QString::fromLatin1(kOpenOverviewGuiCommand),
                                       QString::fromLatin1(kOpenAccountGuiCommand),
                                       QString::fromLatin1(kOpenAnalysesGuiCommand),
                                       QString::fromLatin1(kOpenContactsGuiCommand),
                                       QString::fromLatin1(kOpenCategoriesGuiCommand),
                                       QString::fromLatin1(kOpenDatabaseSettingsGuiCommand)};
  static const QStringList handled =
      windowCommands() + QStringList{QString::fromLatin1(kImportQIFFileCommand),
                                     QString::fromLatin1(kImportCategoryFileCommand)};
  // Tested before the delegate, so a foreign command keeps its fallback even when no delegate is
  // set.
  if (!handled.contains(command)) return fallback;
  Delegate* d = menuActionDelegate_;
  if (!d) return false;
  if (command == QLatin1String("saveDocument:")) return d->isSaveAvailable();
  if (command == QLatin1String("find:")) return d->isSearchAvailable();
  if (command == QLatin1String(kPrintCommand)) return d->isPrintAvailable();
  if (command == QLatin1String("kavaroDuplicate:"))
    return isKeyWindow() && d->isDuplicateAvailable();
  // Sections need this window to be active and the database to be out of setup mode: during setup,
  // the command for Ctrl+1 is disabled even in the active window.
  if (sections.contains(command)) return isKeyWindow() && !d->isInDBSetupMode();
  if (command == QLatin1String("importCSVFile:")) return d->isCSVImportAvailable();
  if (command == QLatin1String("importOFXFile:")) return d->isOFXImportAvailable();
  if (command == QLatin1String(kImportQIFFileCommand)) return d->isQIFImportAvailable();
  if (command == QLatin1String("importMT940File:")) return d->isMT940ImportAvailable();
  if (command == QLatin1String(kImportCategoryFileCommand))
    return d->isCategoryFileImportAvailable();
  if (command == QLatin1String("exportCSVFile:")) return d->isCSVExportAvailable();
  return fallback;
}

// Availability is not checked here, so a direct caller must validate first. An unknown name or a
// missing delegate does nothing.
void KvOsxDBWindow::performCommand(const QString& name, QObject* sender) {
  const Command* command = findCommand(name);
  if (!command || !menuActionDelegate_) return;
  (menuActionDelegate_->*(command->perform))(sender);
}

QAction* KvOsxDBWindow::actionForCommand(const QString& name) {
  // One action per name: two actions with the same shortcut in one window would be ambiguous to
  // Qt, and neither would trigger.
  if (QAction* existing = actions_.value(name)) return existing;
  const Command* command = findCommand(name);
  if (!command) return nullptr;
  auto* action = new QAction(name, this);
  action->setShortcut(command->keys);
  action->setShortcutContext(Qt::WindowShortcut);
  // Along the walk from this window's first responder, validated before performing: a shortcut
  // performs only what a menu would show enabled at this moment.
  QObject::connect(action, &QAction::triggered, this, [this, name, action] {
    // Without a focused widget inside this window, the walk starts at the window itself.
    QWidget* focus = focusWidget();
    kvp::CommandChain::sendCommand(name, action, focus && isAncestorOf(focus) ? focus : this);
  });
  // Qt needs the action on a widget for its shortcut to work; being its parent is not enough.
  addAction(action);
  actions_.insert(name, action);
  return action;
}

bool KvOsxDBWindow::respondsToCommand(const QString& command) const {
  return findCommand(command) != nullptr;
}

bool KvOsxDBWindow::validateCommand(const QString& command) const {
  // The false fallback makes a command this window does not handle invalid.
  return validateMenuItem(command, false);
}

// Only actions already requested through actionForCommand exist here to be updated. Each keeps its
// enabled state until the next call, and a disabled one does not react to its shortcut.
void KvOsxDBWindow::validateActions() {
  for (auto it = actions_.cbegin(); it != actions_.cend(); ++it) {
    it.value()->setEnabled(validateMenuItem(it.key()));
  }
}
