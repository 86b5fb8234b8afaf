#pragma once

#include <QtCore/QList>
#include <QtCore/QVariantMap>

#include <optional>

// The CSV import window as its controller sees it. The window's subsystem implements it;
// calls come on the main thread. The controller does not own the window controller.
class KvCImportCSVGuiCtrlProtocol {
 public:
  virtual ~KvCImportCSVGuiCtrlProtocol() = default;
  // The controller goes away; the window must not call it any more.
  virtual void removeCSVImportManager() = 0;
  virtual void showCSVImportGuiSettings() = 0;
  virtual void dismissCSVImportGuiSettings() = 0;
  // "ImportDataColumnsCount", "ImportDataArray", "ColumnSelections", "ValuteDateNotCorrect",
  // "CharacterEncoding".
  virtual void updateGUIWithImportData(const QVariantMap& data) = 0;
  // "CharacterEncodingsArray", "CharacterEncoding", "DateFormat", "CustomDateString",
  // "NumberFormat", "SeparatorChar" (or the stored settings at the start).
  virtual void updateGUIWithSettings(const QVariantMap& settings) = 0;
  // "Warnings", "Errors", "ValuteDateNotCorrect" and one of "DoubleDefinitionWarning",
  // "DateOrAmountMissingWarning", "ActivateImportButton".
  virtual void updateGUIWithErrorAndWarnings(const QVariantMap& info) = 0;
  virtual void showImportProgress() = 0;
  virtual void dismissImportProgress() = 0;
  // "MaxEntries", "EntriesImported", "BarValue", each when present.
  virtual void updateProgressWithInfo(const QVariantMap& info) = 0;
  // The column code of every column, or none.
  virtual std::optional<QList<qint64>> selectedItemsInColumns() = 0;
  // The import settings the user chose (see KvCImportCSVManager).
  virtual QVariantMap importSettings() = 0;
};
