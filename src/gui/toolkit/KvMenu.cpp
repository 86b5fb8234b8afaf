/*
 * Extends QMenu with selection by typed text, check marks that reach into submenus, and searches
 * for items. Typed keys gather in a buffer that lasts until a pause, a miss or the next opening.
 * Marking and searching both walk the KvMenuItem entries and call themselves on each submenu, with
 * the test passed in as a function.
 */
#include "KvMenu.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>

#include "CommandChain.h"

#include "KvMenuInternalDelegateProtocol.h"
#include "KvMenuItem.h"
#include "ThemePalette.h"

KvMenu::KvMenu(QWidget* parent) : QMenu(parent) {
  kvp::ThemePalette::follow(this);
  // A choice in the open menu, also deep in a submenu, reaches the control showing the menu.
  connect(this, &QMenu::triggered, this, [this](QAction* action) {
    if (auto* item = dynamic_cast<KvMenuItem*>(action); item && menuDelegate_) {
      menuDelegate_->menuDidSelectItem(*this, item);
    }
  });
  // Each opening starts a new search of what is typed.
  connect(this, &QMenu::aboutToShow, this, [this] { typed_.clear(); });
  // Window commands among the items are judged each time the menu opens, like the window's own.
  kvp::CommandChain::validateMenuBeforeShowing(this);
}

KvMenu::~KvMenu() = default;

QAction* KvMenu::actionForTypedKey(const QKeyEvent& event) {
  const QString text = event.text();
  // A space counts only while the buffer holds text, so "save as" can be typed but a leading space
  // stays with QMenu. Keys with Ctrl, Alt or Meta are not typing either.
  const bool typing =
      !text.isEmpty() && text.front().isPrint() &&
      !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
      (!text.front().isSpace() || !typed_.isEmpty());
  if (!typing) return nullptr;
  // Keys within the input interval add up: "s" and then "a" looks for "sa", but after a longer
  // pause the "a" stands alone.
  if (!lastTyped_.isValid() || lastTyped_.elapsed() > QApplication::keyboardInputInterval())
    typed_.clear();
  lastTyped_.start();
  typed_ += text;
  QAction* match = actionBeginningWith(typed_);
  // After a miss the next key starts a new search instead of extending text that nothing begins
  // with.
  if (!match) typed_.clear();
  return match;
}

void KvMenu::keyPressEvent(QKeyEvent* event) {
  if (QAction* match = actionForTypedKey(*event)) {
    setActiveAction(match);
    event->accept();
    return;
  }
  // Nothing typed begins so: the menu's own keys (mnemonics) have their say.
  QMenu::keyPressEvent(event);
}

// The first fitting action in menu order wins, ignoring case; entries that cannot be chosen are
// passed over.
QAction* KvMenu::actionBeginningWith(const QString& typed) const {
  for (QAction* action : actions()) {
    if (action->isSeparator() || !action->isVisible() || !action->isEnabled()) continue;
    if (action->text().startsWith(typed, Qt::CaseInsensitive)) return action;
  }
  return nullptr;
}

void KvMenu::addItem(KvMenuItem* item) {
  if (!item) return;
  // QMenu does not take ownership in addAction; as the item's parent, this menu deletes it.
  item->setParent(this);
  item->setKvMenu(this);
  addAction(item);
}

QAction* KvMenu::addItemForCommand(const QString& title, const QString& command,
                                   const QKeySequence& keys) {
  QAction* action =
      kvp::CommandChain::actionForCommand(command, keys, this);  // appended to this menu
  action->setText(title);
  return action;
}

// Actions of other types, such as a plain separator, are left out.
std::vector<KvMenuItem*> KvMenu::items() const {
  std::vector<KvMenuItem*> list;
  for (QAction* action : actions()) {
    if (auto* item = dynamic_cast<KvMenuItem*>(action)) list.push_back(item);
  }
  return list;
}

// Each item here is first set to 0, and the loop goes on after a match so that marks of an earlier
// choice further down are cleared. If the match lies in the submenu of "View", it gets 1 and
// "View" gets -1.
bool KvMenu::selectMatching(const std::function<bool(const KvMenuItem&)>& matches) {
  for (KvMenuItem* item : items()) {
    item->setState(0);
    if (matches(*item) && !couldFindMenuItem_) {
      item->setState(1);
      couldFindMenuItem_ = true;
    } else if (KvMenu* sub = item->submenu()) {
      if (sub->selectMatching(matches)) {
        couldFindMenuItem_ = true;
        // The path to the chosen item shows mixed.
        item->setState(-1);
      }
    }
  }
  const bool found = couldFindMenuItem_;
  // The flag is a member, so it must be lowered before the next search; the result is copied
  // first.
  couldFindMenuItem_ = false;
  return found;
}

bool KvMenu::selectItem(const KvMenuItem* wanted) {
  if (!wanted) return false;
  return selectMatching([wanted](const KvMenuItem& item) { return &item == wanted; });
}

bool KvMenu::selectItemWithTag(qint64 tag) {
  return selectMatching([tag](const KvMenuItem& item) { return item.tag() == tag; });
}

bool KvMenu::selectItemWithTitle(const QString& title) {
  if (title.isNull()) return false;
  return selectMatching([&title](const KvMenuItem& item) { return item.text() == title; });
}

// An item is tested before its submenu, and the submenu is searched before the next sibling.
KvMenuItem* KvMenu::findDepthFirst(const std::function<bool(const KvMenuItem&)>& matches) const {
  for (KvMenuItem* item : items()) {
    if (matches(*item)) return item;
    if (KvMenu* sub = item->submenu()) {
      if (KvMenuItem* found = sub->findDepthFirst(matches)) return found;
    }
  }
  return nullptr;
}

KvMenuItem* KvMenu::itemWithTag(qint64 tag) const {
  return findDepthFirst([tag](const KvMenuItem& item) { return item.tag() == tag; });
}

KvMenuItem* KvMenu::itemWithTitle(const QString& title) const {
  // Only a null title is refused; an empty one is still compared with the items' texts.
  if (title.isNull()) return nullptr;
  return findDepthFirst([&title](const KvMenuItem& item) { return item.text() == title; });
}

KvMenuItem* KvMenu::itemWithRepresentedObject(const void* object) const {
  // A null would otherwise match the first item whose represented object is null. Objects are
  // compared by address, not by content.
  if (!object) return nullptr;
  return findDepthFirst(
      [object](const KvMenuItem& item) { return item.representedObject().get() == object; });
}
