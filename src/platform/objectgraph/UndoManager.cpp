/*
 * Undo and redo live on two stacks of action groups, beside a list of groups still open. A
 * registration goes into the innermost open group, and closing that group hands its actions to the
 * enclosing one or, at the outermost level, to a stack. playBack takes the newest group off one
 * stack, runs it and files what its actions registered on the other, which is how an undo becomes
 * redoable.
 */
#include "UndoManager.h"

#include <QtCore/QMetaObject>

namespace kvp {

UndoManager::UndoManager(QObject* parent) : QObject(parent) {}

UndoManager::~UndoManager() = default;

void UndoManager::beginUndoGrouping() {
  // Slots may register pending changes here, and these must land in the enclosing group, not in
  // the nested one.
  if (!m_openGroups.empty()) emit checkpoint();
  m_openGroups.emplace_back();
  emit didOpenUndoGroup();
}

void UndoManager::endUndoGrouping() {
  if (m_openGroups.empty()) return;
  emit checkpoint();
  // Taken only after the checkpoint, whose slots may still have added actions to this group.
  Group group = std::move(m_openGroups.back());
  m_openGroups.pop_back();
  if (m_openGroups.empty()) m_eventGroupOpen = false;
  // An empty group is dropped, so it never costs the user an undo step.
  if (!group.empty()) {
    if (!m_openGroups.empty()) {
      // A nested group becomes part of the enclosing one.
      Group& outer = m_openGroups.back();
      for (Action& a : group) outer.push_back(std::move(a));
    } else {
      std::vector<Group>& stack = m_undoing ? m_redoStack : m_undoStack;
      stack.push_back(std::move(group));
      trim(stack);
    }
  }
  emit didCloseUndoGroup();
}

void UndoManager::openEventGroupIfNeeded() {
  if (!m_openGroups.empty() || !m_groupsByEvent || m_undoing || m_redoing) return;
  beginUndoGrouping();
  m_eventGroupOpen = true;
  // Queued, so it runs once control returns to the event loop and everything registered until then
  // shares one group.
  QMetaObject::invokeMethod(this, &UndoManager::closeEventGroup, Qt::QueuedConnection);
}

void UndoManager::closeEventGroup() {
  if (!m_eventGroupOpen) return;
  while (!m_openGroups.empty()) endUndoGrouping();
  m_eventGroupOpen = false;
}

void UndoManager::registerUndo(const void* target, std::function<void()> action) {
  if (!isUndoRegistrationEnabled() || !action) return;
  openEventGroupIfNeeded();
  // The undone changes no longer follow from the current state once something new is registered.
  if (!m_undoing && !m_redoing) m_redoStack.clear();
  if (m_openGroups.empty()) {
    // No group and no event grouping: one group per registration.
    std::vector<Group>& stack = m_undoing ? m_redoStack : m_undoStack;
    stack.push_back(Group{Action{target, std::move(action)}});
    trim(stack);
    return;
  }
  m_openGroups.back().push_back(Action{target, std::move(action)});
}

void UndoManager::removeAllActions() {
  m_undoStack.clear();
  m_redoStack.clear();
  m_openGroups.clear();
  m_eventGroupOpen = false;
}

void UndoManager::removeAllActionsWithTarget(const void* target) {
  auto strip = [target](std::vector<Group>& stack) {
    for (Group& g : stack)
      std::erase_if(g, [target](const Action& a) { return a.target == target; });
    // A group left empty would make canUndo or canRedo promise a step that does nothing. Open
    // groups stay even when empty, because their count is the nesting level.
    std::erase_if(stack, [](const Group& g) { return g.empty(); });
  };
  strip(m_undoStack);
  strip(m_redoStack);
  for (Group& g : m_openGroups)
    std::erase_if(g, [target](const Action& a) { return a.target == target; });
}

bool UndoManager::canUndo() const {
  if (!m_undoStack.empty()) return true;
  // Actions in open groups count, since undo closes those groups before it plays back.
  for (const Group& g : m_openGroups)
    if (!g.empty()) return true;
  return false;
}

bool UndoManager::canRedo() const { return !m_redoStack.empty(); }

void UndoManager::playBack(std::vector<Group>& from, bool undoing) {
  if (from.empty()) return;
  Group group = std::move(from.back());
  from.pop_back();
  (undoing ? m_undoing : m_redoing) = true;
  const bool groupedByEvent = m_groupsByEvent;
  m_groupsByEvent = false;
  beginUndoGrouping();
  // Newest first: actions registered as A, B, C run as C, B, A, so each finds the state its change
  // had left.
  for (auto it = group.rbegin(); it != group.rend(); ++it) it->run();
  // endUndoGrouping files the group on the redo stack while undoing, else on the undo stack.
  emit checkpoint();
  Group recorded = std::move(m_openGroups.back());
  m_openGroups.pop_back();
  if (!recorded.empty()) {
    std::vector<Group>& target = undoing ? m_redoStack : m_undoStack;
    target.push_back(std::move(recorded));
    trim(target);
  }
  // Emitted while the undoing or redoing flag is still set, so a slot can tell which one closed
  // the group.
  emit didCloseUndoGroup();
  m_groupsByEvent = groupedByEvent;
  (undoing ? m_undoing : m_redoing) = false;
}

void UndoManager::undo() {
  emit checkpoint();
  closeEventGroup();
  while (!m_openGroups.empty()) endUndoGrouping();
  playBack(m_undoStack, true);
}

void UndoManager::redo() {
  // If a slot registers a pending change here, that clears the redo stack and playBack then finds
  // nothing to do.
  emit checkpoint();
  closeEventGroup();
  playBack(m_redoStack, false);
}

void UndoManager::setLevelsOfUndo(int levels) {
  m_levels = levels < 0 ? 0 : levels;
  trim(m_undoStack);
  trim(m_redoStack);
}

void UndoManager::trim(std::vector<Group>& stack) {
  // 0 means unlimited. With 3 levels and 5 groups, the two at the front, the oldest, are erased.
  if (m_levels <= 0) return;
  while (stack.size() > size_t(m_levels)) stack.erase(stack.begin());
}

}  // namespace kvp
