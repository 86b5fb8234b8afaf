#pragma once

class KvCTransactionsManager;

// What the ledger needs of the attachments manager of an open database: the transactions
// manager makes it when it is made (through the factory it was given) and owns it; the
// open database reaches its file clean-up through the accounts manager. The attachments
// subsystem derives the real manager from this class; the defaults here are the least
// behaviour (no attachment files, nothing to clean), so a database runs without that subsystem.
// Main thread only. Not copyable.
class KvCMediaObjectsManagerInterface {
 public:
  KvCMediaObjectsManagerInterface() = default;
  virtual ~KvCMediaObjectsManagerInterface() = default;
  KvCMediaObjectsManagerInterface(const KvCMediaObjectsManagerInterface&) = delete;
  KvCMediaObjectsManagerInterface& operator=(const KvCMediaObjectsManagerInterface&) = delete;

  // One slice of the clean-up of attachment files that no record uses; true when the pass is
  // complete (nothing left to test).
  virtual bool runMediaFilesGarbageCollector() { return true; }
  // Forgets the clean-up's lists, so that the next slice starts a new pass.
  virtual void clearMediaFilesGarbageCollectorCache() {}
};
