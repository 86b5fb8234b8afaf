#pragma once

#include <QtCore/QElapsedTimer>
#include <QtGui/QKeySequence>
#include <QtWidgets/QMenu>

#include <functional>
#include <memory>
#include <vector>

class KvMenuInternalDelegateProtocol;
class KvMenuItem;

// A menu that marks one item as selected (on, its ancestors mixed, every other searched item
// off) and finds items by tag, title or represented object through every depth of submenus,
// depth first in menu order. A chosen item is reported to the menu's delegate. Typing in the open
// menu highlights the first enabled item whose title begins with what was typed (letters typed
// in quick succession add up, as in a list). Main thread only; the delegate is not owned.
class KvMenu : public QMenu {
 public:
  explicit KvMenu(QWidget* parent = nullptr);
  ~KvMenu() override;

  KvMenuInternalDelegateProtocol* menuDelegate() const { return menuDelegate_; }
  void setMenuDelegate(KvMenuInternalDelegateProtocol* delegate) { menuDelegate_ = delegate; }
  // What was typed in quick succession, this key added, picks the first enabled item whose title
  // begins so (ignoring case); none, and a fresh start, where the key types nothing or nothing
  // begins so. The open menu and a closed pop-up showing it search alike.
  QAction* actionForTypedKey(const QKeyEvent& event);

  // Appends the item (the menu becomes its parent).
  void addItem(KvMenuItem* item);
  // Appends an item sending a window command along the command walk (focus widget, window,
  // window delegate, application delegate); it is enabled as the walk's target validates the
  // command each time the menu opens. The menu owns the action.
  QAction* addItemForCommand(const QString& title, const QString& command,
                             const QKeySequence& keys = {});
  // The top-level items in order (separators left out).
  std::vector<KvMenuItem*> items() const;

  bool selectItem(const KvMenuItem* item);
  bool selectItemWithTag(qint64 tag);
  bool selectItemWithTitle(const QString& title);
  KvMenuItem* itemWithTag(qint64 tag) const;
  KvMenuItem* itemWithTitle(const QString& title) const;
  KvMenuItem* itemWithRepresentedObject(const void* object) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The first enabled item of this menu whose title begins with `typed`, ignoring case.
  QAction* actionBeginningWith(const QString& typed) const;
  bool selectMatching(const std::function<bool(const KvMenuItem&)>& matches);
  KvMenuItem* findDepthFirst(const std::function<bool(const KvMenuItem&)>& matches) const;

  KvMenuInternalDelegateProtocol* menuDelegate_ = nullptr;
  bool couldFindMenuItem_ = false;
  QString typed_;  // what was typed in quick succession
  QElapsedTimer lastTyped_;
};
