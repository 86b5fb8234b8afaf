#pragma once

#include <QtCore/QVariantMap>

// The QIF import sheets as their importer sees them. The window's subsystem implements it;
// every call comes on the main thread. The importer does not own the window controller.
//
// Settings keys (see KvCImportQIFManager): "CharacterEncodingsArray", "CharacterEncoding",
// "DateFormat", "NumberFormat", "AvailableAccounts", "AccountsInFile", "AccountsMapping",
// "AccountsToImportArray", "AccountsCurrenciesMapping", "CurrencySelectionEnabled",
// "AdvancedAssignmentsArray"; a dictionary may hold only some of them.
class KvCImportQIFGuiCtrlProtocol {
 public:
  virtual ~KvCImportQIFGuiCtrlProtocol() = default;
  virtual void showQIFImportGuiSettings() = 0;
  virtual void dismissQIFImportGuiSettings() = 0;
  virtual void updateGUIWithSettings(const QVariantMap& settings) = 0;
  virtual void showImportProgress() = 0;
  virtual void dismissImportProgress() = 0;
  // "MaxEntries", "EntriesImported", "BarValue", "Subtitle", each when present.
  virtual void updateProgressWithInfo(const QVariantMap& info) = 0;
  // The user's choices: "StandardAccount", "AccountsMapping", "AccountsToImportArray",
  // "AccountsCurrenciesMapping", "AdvancedAssignmentsArray", "ImportCategories",
  // "MarkImportedEntries", "MarkEntriesAsInactive", "AutoAssingCategory".
  virtual QVariantMap importSettings() = 0;
};
