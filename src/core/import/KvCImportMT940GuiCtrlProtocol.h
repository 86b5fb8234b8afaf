#pragma once

#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <optional>

// The MT940 import window as its importer sees it. The window's subsystem implements it; calls
// come on the main thread. The importer does not own the window controller.
class KvCImportMT940GuiCtrlProtocol {
 public:
  virtual ~KvCImportMT940GuiCtrlProtocol() = default;
  // The importer goes away; the window must not call it any more.
  virtual void removeMT940ImportManager() {}
  virtual void showMT940ImportGuiSettings() = 0;
  virtual void dismissMT940ImportGuiSettings() = 0;
  // The four options; in structured reading "mappingKeys" and "mappingNumbers" when both are
  // present, non-empty and of equal length; in one-field reading the code of the whole text.
  virtual void updateGUIWithSettings(const QVariantMap& settings) = 0;
  virtual void showImportProgress() = 0;
  virtual void dismissImportProgress() = 0;
  // "MaxEntries", "EntriesImported", "BarValue", each when present.
  virtual void updateProgressWithInfo(const QVariantMap& info) = 0;
  // The four option keys ("auto_categories_mt940_import", "capitalize_strings_mt940_import",
  // "filter_double_entries_mt940_import", "mark_entries_mt940_import").
  virtual QVariantMap importSettings() = 0;
  // The records were read anew: the key list becomes the union of the records' keys, sorted,
  // each keeping its former code or 0 when new.
  virtual void dataObjectsChanged() = 0;
  // The reading mode changed.
  virtual void split86FieldModusChanged() = 0;
  // The keys and their codes, in the same order; none when the window has none.
  virtual std::optional<QStringList> mappingKeys() = 0;
  virtual std::optional<QVariantList> mappingNumbers() = 0;
};
