#pragma once

#include "KvImportSheetServices.h"

// The import GUI's sheets for the open-database window: the CSV, QIF, MT940 and OFX import
// sheets, the account selection of CSV and MT940 files and the choice of a waiting CSV file.
// Main thread only.
class KvAppImportSheetServices : public KvImportSheetServices {
 public:
  QObject* newImportSheetCtrl(KvOpenDatabaseGuiCtrl& window, KvCImportQueue::Kind kind,
                              QObject* importer) override;
  void showAccountSelectionForFile(KvOpenDatabaseGuiCtrl& window, const QUrl& file,
                                   KvCImportQueue::Kind kind) override;
  void showCSVFileSelection(KvOpenDatabaseGuiCtrl& window) override;
};
