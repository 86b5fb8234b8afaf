#pragma once

#include <QtCore/QList>
#include <QtCore/QSet>

// The GUI controllers registered with a manager, held without ownership: a controller
// unregisters itself before it goes away. A controller registered twice is held once.
// `forEach` walks a snapshot taken when it starts, so a callback may register or unregister
// controllers; a controller removed since the walk began is not called any more.
// Main thread only.
template <typename Controller>
class KvCControllerRegistry {
 public:
  // False for null.
  bool add(Controller* controller) {
    if (!controller) return false;
    if (!m_controllers.contains(controller)) {
      m_controllers.append(controller);
      ++m_changes;
    }
    return true;
  }
  // False when not registered.
  bool remove(Controller* controller) {
    if (!controller || !m_controllers.removeOne(controller)) return false;
    ++m_removals;
    ++m_changes;
    return true;
  }
  bool contains(Controller* controller) const { return m_controllers.contains(controller); }
  bool isEmpty() const { return m_controllers.isEmpty(); }
  qsizetype size() const { return m_controllers.size(); }
  void clear() {
    if (m_controllers.isEmpty()) return;
    m_controllers.clear();
    ++m_removals;
    ++m_changes;
  }

  template <typename Call>
  void forEach(Call call) const {
    const QList<Controller*> snapshot = m_controllers;
    // Every manager change walks all rows of the sidebar: asking the list whether each one is
    // still registered made a walk quadratic. Until a callback removes a controller the
    // snapshot is exact; after that a set of the registered ones answers, rebuilt only when the
    // registry changed again.
    const quint64 removalsAtStart = m_removals;
    quint64 changesSeen = 0;
    bool haveRegistered = false;
    QSet<Controller*> registered;
    for (Controller* controller : snapshot) {
      if (m_removals != removalsAtStart) {
        if (!haveRegistered || changesSeen != m_changes) {
          registered = QSet<Controller*>(m_controllers.cbegin(), m_controllers.cend());
          changesSeen = m_changes;
          haveRegistered = true;
        }
        if (!registered.contains(controller)) continue;
      }
      call(controller);
    }
  }

 private:
  QList<Controller*> m_controllers;  // not owned
  quint64 m_removals = 0;            // how many controllers were ever removed
  quint64 m_changes = 0;             // additions and removals
};
