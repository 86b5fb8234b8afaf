#pragma once

#include <QtCore/QList>
#include <QtCore/QVariantMap>

#include <optional>
#include <utility>

#include "KvCImportCSVGuiCtrlProtocol.h"

namespace kvbench {

// The CSV import's sheet as a benchmark answers it: the given column types (none chosen when
// missing) and settings, nothing drawn; `done` once the import has dismissed its progress.
class CSVImportWindow : public KvCImportCSVGuiCtrlProtocol {
 public:
  CSVImportWindow() = default;
  CSVImportWindow(QList<qint64> chosen, QVariantMap answered)
      : columns(std::move(chosen)), settings(std::move(answered)) {}

  bool done = false;
  std::optional<QList<qint64>> columns;
  QVariantMap settings;

  void removeCSVImportManager() override {}
  void showCSVImportGuiSettings() override {}
  void dismissCSVImportGuiSettings() override {}
  void updateGUIWithImportData(const QVariantMap&) override {}
  void updateGUIWithSettings(const QVariantMap&) override {}
  void updateGUIWithErrorAndWarnings(const QVariantMap&) override {}
  void showImportProgress() override {}
  void dismissImportProgress() override { done = true; }
  void updateProgressWithInfo(const QVariantMap&) override {}
  std::optional<QList<qint64>> selectedItemsInColumns() override { return columns; }
  QVariantMap importSettings() override { return settings; }
};

}  // namespace kvbench
