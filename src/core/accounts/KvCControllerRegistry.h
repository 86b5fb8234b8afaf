#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>

#include <utility>

// The GUI controllers registered with a manager, held without ownership: a controller
// unregisters itself before it goes away. A controller registered twice is held once.
// `forEach` walks a snapshot taken when it starts, in the order of registration, so a callback
// may register or unregister controllers; a controller removed since the walk began is not
// called any more. Adding, removing and asking take constant time on average and a walk is
// linear, however the callbacks change the registry. Main thread only.
template <typename Controller>
class KvCControllerRegistry {
 public:
  // False for null.
  bool add(Controller* controller) {
    if (!controller) return false;
    if (m_slotOf.contains(controller)) return true;
    m_slotOf.insert(controller, m_slots.size());
    m_slots.append(controller);
    return true;
  }
  // False when not registered.
  bool remove(Controller* controller) {
    if (!controller) return false;
    const auto found = m_slotOf.constFind(controller);
    if (found == m_slotOf.cend()) return false;
    // The slot is emptied rather than taken out so that the slots behind it keep their
    // places; the empty ones are squeezed out once they outnumber the registered ones.
    m_slots[found.value()] = nullptr;
    m_slotOf.erase(found);
    ++m_removals;
    if (m_slots.size() > 16 && m_slots.size() > 2 * m_slotOf.size()) squeeze();
    return true;
  }
  bool contains(Controller* controller) const { return m_slotOf.contains(controller); }
  bool isEmpty() const { return m_slotOf.isEmpty(); }
  qsizetype size() const { return m_slotOf.size(); }
  void clear() {
    if (m_slotOf.isEmpty()) return;
    m_slots.clear();
    m_slotOf.clear();
    ++m_removals;
  }

  template <typename Call>
  void forEach(Call call) const {
    // The copy shares the slots until a callback changes the registry.
    const QList<Controller*> snapshot = m_slots;
    const quint64 removalsAtStart = m_removals;
    for (Controller* controller : snapshot) {
      if (!controller) continue;
      // Until a callback removes a controller the snapshot is exact.
      if (m_removals != removalsAtStart && !m_slotOf.contains(controller)) continue;
      call(controller);
    }
  }

 private:
  void squeeze() {
    QList<Controller*> kept;
    kept.reserve(m_slotOf.size());
    for (Controller* controller : std::as_const(m_slots)) {
      if (!controller) continue;
      m_slotOf[controller] = kept.size();
      kept.append(controller);
    }
    m_slots = std::move(kept);
  }

  QList<Controller*> m_slots;              // in order of registration; null where removed
  QHash<Controller*, qsizetype> m_slotOf;  // the registered ones and their slots
  quint64 m_removals = 0;                  // how many controllers were ever removed
};
