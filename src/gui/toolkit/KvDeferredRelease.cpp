#include "KvDeferredRelease.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>

#include <vector>

namespace {

// A queued call owning the object itself would, when the loop never turns again, destroy its
// widgets while Qt empties its event queue under that queue's lock, which the widgets'
// destructors take again: the program would hang on exit. So the call owns nothing, and what is
// still held when the application ends goes in a post routine, before the queue is emptied.
std::vector<std::shared_ptr<void>>& heldObjects() {
  static std::vector<std::shared_ptr<void>> objects;
  return objects;
}

void releaseHeldObjects() {
  qRemovePostRoutine(releaseHeldObjects);
  std::vector<std::shared_ptr<void>> released;
  released.swap(heldObjects());
}

}  // namespace

namespace KvDeferredRelease {

void afterThisTurn(std::shared_ptr<void> object) {
  if (!object || !QCoreApplication::instance()) return;
  if (heldObjects().empty()) qAddPostRoutine(releaseHeldObjects);
  heldObjects().push_back(std::move(object));
  QMetaObject::invokeMethod(QCoreApplication::instance(), &releaseHeldObjects,
                            Qt::QueuedConnection);
}

}  // namespace KvDeferredRelease
