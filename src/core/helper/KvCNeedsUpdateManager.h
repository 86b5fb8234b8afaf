#pragma once

#include <QtCore/QList>
#include <memory>
#include <stdexcept>

#include "KvCNeedsUpdateManagerProtocol.h"

class QTimer;

// Coalesces redraws: objects queued any number of times during one turn of the event loop get
// one `perfomUpdateNow` each, in queue order, from a zero-interval timer. An object queued
// again from inside its own update is updated once more on the following turn. An exception
// from one update is logged and the others still run.
//
// Main thread only (the timer runs on the main event loop). One shared instance per process.
class KvCNeedsUpdateManager {
 public:
  // Thrown by `cancelUpdateFor` for an object queued during the running pass.
  class CancelUpdateWhilePerformingUpdatesException : public std::logic_error {
   public:
    using std::logic_error::logic_error;
    static const char* name() { return "CancelUpdateWhilePerformingUpdatesException"; }
  };

  static KvCNeedsUpdateManager& sharedUpdateManager();

  // Queue `object` (null is ignored) for the next turn; the class operations forward to the
  // shared instance.
  static void needsUpdateFor(KvCNeedsUpdateManagerProtocol* object);
  // Outside a pass, takes `object` out of the queue. During a pass, an object only in the list
  // being performed still gets its update; one queued during the pass raises
  // `CancelUpdateWhilePerformingUpdatesException` ("Cancel Update for …").
  static void cancelUpdateFor(KvCNeedsUpdateManagerProtocol* object);

  // The timer's action: performs every queued update.
  void performAllUpdates();

  ~KvCNeedsUpdateManager();
  KvCNeedsUpdateManager(const KvCNeedsUpdateManager&) = delete;
  KvCNeedsUpdateManager& operator=(const KvCNeedsUpdateManager&) = delete;

 private:
  friend class KvCNeedsUpdateManagerProtocol;

  KvCNeedsUpdateManager();
  void queueUpdateFor(KvCNeedsUpdateManagerProtocol* object);
  void removeUpdateFor(KvCNeedsUpdateManagerProtocol* object);
  void objectWillBeDestroyed(KvCNeedsUpdateManagerProtocol* object);
  static KvCNeedsUpdateManager* existingManager();

  // Not owned: each object leaves these lists when it is destroyed.
  QList<KvCNeedsUpdateManagerProtocol*> updateQueue_;
  // The lists of the passes running now, innermost last: an update may run the event loop
  // and so start a pass inside its own.
  QList<QList<KvCNeedsUpdateManagerProtocol*>*> passes_;
  std::unique_ptr<QTimer> timer_;  // active only while objects wait
  bool performingUpdates_ = false;
};
