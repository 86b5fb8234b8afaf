#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <vector>

namespace kvp {

// Records actions that reverse changes, grouped, and plays them back.
//
// Grouping: with `groupsByEvent()` (the default) the first registration outside any group opens
// a group that closes at the end of the current turn of the event loop; begin/endUndoGrouping
// nest explicitly. Before a group closes and before undo and redo, `checkpoint()` is emitted so
// that contexts can process their pending changes and register them into the group.
// While an undo runs, registrations go onto the redo stack; while a redo runs, onto the undo
// stack; a new registration outside both clears the redo stack.
// Thread: the thread it lives on (the main thread).
class UndoManager : public QObject {
  Q_OBJECT
 public:
  explicit UndoManager(QObject* parent = nullptr);
  ~UndoManager() override;

  void beginUndoGrouping();
  void endUndoGrouping();
  int groupingLevel() const { return int(m_openGroups.size()); }
  bool groupsByEvent() const { return m_groupsByEvent; }
  void setGroupsByEvent(bool groupsByEvent) { m_groupsByEvent = groupsByEvent; }

  // Registers `action` for `target` (not owned, only compared) in the open group.
  void registerUndo(const void* target, std::function<void()> action);
  void removeAllActions();
  void removeAllActionsWithTarget(const void* target);

  bool canUndo() const;
  bool canRedo() const;
  bool isUndoing() const { return m_undoing; }
  bool isRedoing() const { return m_redoing; }
  // Closes an event group that is still open, then reverses the last group.
  virtual void undo();
  // Reverses the last undone group.
  virtual void redo();

  // Nested: every disable needs an enable.
  void disableUndoRegistration() { ++m_disabled; }
  void enableUndoRegistration() {
    if (m_disabled > 0) --m_disabled;
  }
  bool isUndoRegistrationEnabled() const { return m_disabled == 0; }

  // Number of groups kept (0: unlimited); the oldest are dropped beyond it.
  int levelsOfUndo() const { return m_levels; }
  void setLevelsOfUndo(int levels);

  // Closes the event group now when one is open (also done at the end of the event-loop turn).
  void closeEventGroup();

 signals:
  // Emitted before a group closes and before undo and redo.
  void checkpoint();
  void didOpenUndoGroup();
  void didCloseUndoGroup();

 private:
  struct Action {
    const void* target;
    std::function<void()> run;
  };
  using Group = std::vector<Action>;

  void openEventGroupIfNeeded();
  void playBack(std::vector<Group>& from, bool undoing);
  void trim(std::vector<Group>& stack);

  std::vector<Group> m_undoStack;
  std::vector<Group> m_redoStack;
  std::vector<Group> m_openGroups;
  bool m_eventGroupOpen = false;
  bool m_groupsByEvent = true;
  bool m_undoing = false;
  bool m_redoing = false;
  int m_disabled = 0;
  int m_levels = 0;
};

}  // namespace kvp
