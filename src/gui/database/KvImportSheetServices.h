#pragma once

#include "KvCImportQueue.h"

#include <memory>

class KvOpenDatabaseGuiCtrl;
class QObject;
class QUrl;

// Makes what the open-database window shows of the file imports: the sheet controller of a
// running importer, the target-account question of a CSV or MT940 file and the choice of a
// waiting CSV file. This base makes the least ones: no sheet controllers (the importer ends), and
// the user is told that a file of that kind cannot be imported; the waiting-file choice runs the
// CSV import command. The import GUI installs a subclass. Main thread only.
class KvImportSheetServices {
 public:
  virtual ~KvImportSheetServices();

  // The installed services, or the least default (never null).
  static std::shared_ptr<KvImportSheetServices> installed();
  // Replaces the installed services; null brings back the least default.
  static void install(std::shared_ptr<KvImportSheetServices> services);

  // The sheet controller of `importer` (an importer of `kind`) on `window`'s main window, a
  // QObject child of `window` that implements the importer's GUI protocol; null: no sheet, the
  // importer ends. The controller goes by itself once its importer is gone and no sheet shows.
  virtual QObject* newImportSheetCtrl(KvOpenDatabaseGuiCtrl& window, KvCImportQueue::Kind kind,
                                      QObject* importer);
  // Asks on `window` for the account `file` (an import of `kind`: CSV or MT940) goes to. A
  // choice starts that import; a cancel ends the import of that kind so its queue goes on.
  virtual void showAccountSelectionForFile(KvOpenDatabaseGuiCtrl& window, const QUrl& file,
                                           KvCImportQueue::Kind kind);
  // Asks on `window` which waiting CSV file to import, then for its account.
  virtual void showCSVFileSelection(KvOpenDatabaseGuiCtrl& window);

 protected:
  // Tells the user on `window` that `file` cannot be imported by this version.
  static void tellNotImported(KvOpenDatabaseGuiCtrl& window, const QUrl& file);
};
