#pragma once

#include "KvImportSheetServices.h"

// The import GUI's sheets for the open-database window: the CSV and QIF import sheets, the
// account selection of CSV and MT940 files and the choice of a waiting CSV file; the OFX and
// MT940 sheets stay at the least default until they are built. Main thread only.
class KvAppImportSheetServices : public KvImportSheetServices {
 public:
  QObject* newImportSheetCtrl(KvOpenDatabaseGuiCtrl& window, KvCImportQueue::Kind kind,
                              QObject* importer) override;
  void showAccountSelectionForFile(KvOpenDatabaseGuiCtrl& window, const QUrl& file,
                                   KvCImportQueue::Kind kind) override;
  void showCSVFileSelection(KvOpenDatabaseGuiCtrl& window) override;
};
