#pragma once

#include <QtCore/QList>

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
    if (!m_controllers.contains(controller)) m_controllers.append(controller);
    return true;
  }
  // False when not registered.
  bool remove(Controller* controller) { return controller && m_controllers.removeOne(controller); }
  bool contains(Controller* controller) const { return m_controllers.contains(controller); }
  bool isEmpty() const { return m_controllers.isEmpty(); }
  qsizetype size() const { return m_controllers.size(); }
  void clear() { m_controllers.clear(); }

  template <typename Call>
  void forEach(Call call) const {
    const QList<Controller*> snapshot = m_controllers;
    for (Controller* controller : snapshot)
      if (m_controllers.contains(controller)) call(controller);
  }

 private:
  QList<Controller*> m_controllers;  // not owned
};
