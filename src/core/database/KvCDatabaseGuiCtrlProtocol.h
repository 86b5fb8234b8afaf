#pragma once

#include <QtCore/QUrl>

#include <memory>

class KvCDatabaseManager;
class KvCUpdateAndReplaceGuiCtrlProtocol;

// What the database manager expects of the database-manager window: it remembers the database
// manager it works for, shows and closes itself, lets the user choose a database for a document
// and rebuilds its list when the databases change. The window controller implements it; the
// database manager holds it without owning it beyond its own life.
// Main thread only.
class KvCDatabaseGuiCtrlProtocol {
 public:
  virtual ~KvCDatabaseGuiCtrlProtocol() = default;

  // The database manager the window works for; null before one was given and after
  // databaseManagerWillDeallocate with it. The application tells from it whether start-up has
  // finished.
  virtual void setActiveDatabaseManager(KvCDatabaseManager* manager) = 0;
  virtual KvCDatabaseManager* activeDatabaseManager() const = 0;
  // Remembers `manager` as active and brings the window to the front (built on first use).
  virtual void showDatabaseManagerGui(KvCDatabaseManager* manager) = 0;
  virtual void closeDatabaseManagerGui() = 0;
  virtual void databaseManagerWillDeallocate(KvCDatabaseManager* manager) = 0;
  // Lets the user choose the database a document goes to; the choice comes back through
  // addTemporaryFilesForImport and an opening of that database.
  virtual void showDatabaseSelectionGuiForFile(const QUrl& file) = 0;
  // The progress (0…1) of the conversion of a previous-version database.
  virtual void updateImportProgressToForImportURL(double /*progress*/, const QUrl& /*url*/) {}
  // Optional: the list of databases or of open databases changed.
  virtual bool respondsToAvailableDatabasesDidChange() const { return false; }
  virtual void availableDatabasesDidChange() {}
  // A new progress window for one update or replace run from the cloud folder; null: no window.
  virtual std::shared_ptr<KvCUpdateAndReplaceGuiCtrlProtocol> iCloudUpdateAndReplaceManagerGui() {
    return nullptr;
  }
};
