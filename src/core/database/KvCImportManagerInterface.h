#pragma once

// A running file import of one database (CSV, OFX, QIF, MT940 or a category file). The
// file-import subsystem implements it and the entity-manager factory makes it; the open
// database owns it while it runs and is told its end through `importEnded…`/`importCanceled…`.
// Main thread only.
class KvCImportManagerInterface {
 public:
  virtual ~KvCImportManagerInterface() = default;
  // Starts the import (its settings sheet, then the work).
  virtual void startImport() = 0;
};
