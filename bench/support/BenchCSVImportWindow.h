#pragma once

#include <QtCore/QList>
#include <QtCore/QVariantMap>

#include <optional>
#include <utility>

#include "KvCImportCSVGuiCtrlProtocol.h"

namespace kvbench {

// The CSV import's sheet as a benchmark answers it: the given column types and settings, nothing
// drawn; `done` once the import has dismissed its progress.
class CSVImportWindow : public KvCImportCSVGuiCtrlProtocol {
 public:
  CSVImportWindow(QList<qint64> columns, QVariantMap settings)
      : columns_(std::move(columns)), settings_(std::move(settings)) {}

  bool done = false;

  void removeCSVImportManager() override {}
  void showCSVImportGuiSettings() override {}
  void dismissCSVImportGuiSettings() override {}
  void updateGUIWithImportData(const QVariantMap&) override {}
  void updateGUIWithSettings(const QVariantMap&) override {}
  void updateGUIWithErrorAndWarnings(const QVariantMap&) override {}
  void showImportProgress() override {}
  void dismissImportProgress() override { done = true; }
  void updateProgressWithInfo(const QVariantMap&) override {}
  std::optional<QList<qint64>> selectedItemsInColumns() override { return columns_; }
  QVariantMap importSettings() override { return settings_; }

 private:
  QList<qint64> columns_;
  QVariantMap settings_;
};

}  // namespace kvbench
