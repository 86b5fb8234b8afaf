/*
 * Collects objects that want a redraw and updates them together when a zero-interval timer fires.
 * Queueing fills `updateQueue_` and starts the timer; the pass moves that queue into a list of its
 * own and walks it. Objects report their destruction, which clears them from the queue and from
 * every running pass.
 */
#include "KvCNeedsUpdateManager.h"

#include <QtCore/QTimer>
#include <QtCore/QtDebug>
#include <exception>

namespace {
// Null until the shared manager is first used and again once it is destroyed, so an object's
// destructor neither creates a manager nor reaches a dead one.
KvCNeedsUpdateManager*& registeredManager() {
  static KvCNeedsUpdateManager* instance = nullptr;
  return instance;
}

// Uses only the address, so it still works for an object destroyed during its own update.
QString describe(const KvCNeedsUpdateManagerProtocol* object) {
  return QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(object), 0, 16);
}
}  // namespace

KvCNeedsUpdateManagerProtocol::~KvCNeedsUpdateManagerProtocol() {
  if (KvCNeedsUpdateManager* manager = KvCNeedsUpdateManager::existingManager()) {
    manager->objectWillBeDestroyed(this);
  }
}

KvCNeedsUpdateManager::KvCNeedsUpdateManager() = default;

KvCNeedsUpdateManager::~KvCNeedsUpdateManager() {
  if (registeredManager() == this) registeredManager() = nullptr;
}

KvCNeedsUpdateManager& KvCNeedsUpdateManager::sharedUpdateManager() {
  static KvCNeedsUpdateManager manager;
  registeredManager() = &manager;
  return manager;
}

KvCNeedsUpdateManager* KvCNeedsUpdateManager::existingManager() { return registeredManager(); }

void KvCNeedsUpdateManager::needsUpdateFor(KvCNeedsUpdateManagerProtocol* object) {
  sharedUpdateManager().queueUpdateFor(object);
}

void KvCNeedsUpdateManager::cancelUpdateFor(KvCNeedsUpdateManagerProtocol* object) {
  sharedUpdateManager().removeUpdateFor(object);
}

void KvCNeedsUpdateManager::queueUpdateFor(KvCNeedsUpdateManagerProtocol* object) {
  if (!object) return;
  // A repeated request keeps the object's first place in the queue.
  if (!updateQueue_.contains(object)) updateQueue_.append(object);
  if (!timer_) {
    timer_ = std::make_unique<QTimer>();
    timer_->setSingleShot(true);
    timer_->setInterval(0);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { performAllUpdates(); });
  }
  if (!timer_->isActive()) timer_->start();
}

void KvCNeedsUpdateManager::removeUpdateFor(KvCNeedsUpdateManagerProtocol* object) {
  if (!object) return;
  if (!performingUpdates_) {
    updateQueue_.removeAll(object);
    return;
  }
  // While a pass runs, `updateQueue_` holds only what was queued since the pass took its list.
  if (updateQueue_.contains(object)) {
    throw CancelUpdateWhilePerformingUpdatesException(
        QStringLiteral("Cancel Update for %1").arg(describe(object)).toStdString());
  }
}

void KvCNeedsUpdateManager::objectWillBeDestroyed(KvCNeedsUpdateManagerProtocol* object) {
  updateQueue_.removeAll(object);
  // The pass walks this list by index; a gone object leaves a hole, not a shift.
  for (QList<KvCNeedsUpdateManagerProtocol*>* pass : passes_) {
    for (auto& pending : *pass) {
      if (pending == object) pending = nullptr;
    }
  }
}

void KvCNeedsUpdateManager::performAllUpdates() {
  performingUpdates_ = true;
  // Matters when the pass is called directly: the waiting timeout would otherwise start another
  // pass over an empty queue.
  if (timer_) timer_->stop();
  // Emptying the queue first lets an object queue itself again from its update; it lands in the
  // new queue and restarts the timer.
  QList<KvCNeedsUpdateManagerProtocol*> performing = std::exchange(updateQueue_, {});
  passes_.append(&performing);
  for (qsizetype i = 0; i < performing.size(); ++i) {
    KvCNeedsUpdateManagerProtocol* object = performing.at(i);
    // Cleared by objectWillBeDestroyed() when an earlier update destroyed this object.
    if (!object) continue;
    try {
      object->perfomUpdateNow();
    } catch (const std::exception& exception) {
      qWarning().noquote() << QStringLiteral("Exception performing Update on %1: %2")
                                  .arg(describe(object), QString::fromUtf8(exception.what()));
    } catch (...) {
      qWarning().noquote() << QStringLiteral("Exception performing Update on %1: %2")
                                  .arg(describe(object), QStringLiteral("unknown exception"));
    }
  }
  // `performing` is a local list, so its pointer must leave `passes_` before the function returns.
  // Catching every exception above ensures this line is reached.
  passes_.removeLast();
  // Stays true when an inner pass ends inside an outer one.
  performingUpdates_ = !passes_.isEmpty();
}
