#pragma once

#include <QtCore/QVariantMap>

// The OFX import window as its importer sees it. The window's subsystem implements it; calls
// come on the main thread. The window reports each change of an import flag, a target code, a
// currency or the number format with the importer's `updateWithInformation` (one key each) and
// calls its `acceptImportSettings` or `cancelImportSettings`. The importer does not own it.
class KvCImportOFXGuiCtrlProtocol {
 public:
  virtual ~KvCImportOFXGuiCtrlProtocol() = default;
  virtual void showOFXImportGuiSettings() = 0;
  virtual void dismissOFXImportGuiSettings() = 0;
  // The data dictionary: "AccountsFound", "AccountsInDatabase", "AccountsToImportCheckArray",
  // "AccountsToImportToAccountsArray", "AccountsCurrencyArray",
  // "AccountsCurrencySelectionAvailableArray", "AccountsEntriesArray", "FileEncoding",
  // "FileFormat", "FileHeaderVersion", "FileOFXVersion", "NumberFormat", each when present.
  virtual void updateGUIWithData(const QVariantMap& data) = 0;
  // A progress sheet; the OFX importer does not use it.
  virtual void showImportProgress() {}
  virtual void dismissImportProgress() {}
  virtual void updateProgressWithInfo(const QVariantMap& /*info*/) {}
  // The options: "AutoAssingCategory", "FormateWords", "RemoveSpaces", "AutoContact",
  // "CreateMissingContact".
  virtual QVariantMap importSettings() = 0;
};
