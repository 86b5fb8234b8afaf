#pragma once

#include "KvImportSelectionGuiCtrl.h"

#include <QtCore/QList>
#include <QtCore/QUrl>
#include <QtCore/QVariant>

#include <functional>

class KvCOpenDatabaseManager;

// Asks which of the CSV files waiting in the open database's import folder to import (import
// type 0; other types list nothing); none starts selected. Select hands the file and the context
// info to the completion (while `context` lives); Cancel lets the CSV import queue go on (a
// running import is left alone). The open database is not owned and outlives the sheet.
class KvImportFileSelectionGuiCtrl : public KvImportSelectionGuiCtrl {
 public:
  using Completion = std::function<void(const QUrl& file, const QVariant& contextInfo)>;

  KvImportFileSelectionGuiCtrl(KvCOpenDatabaseManager* manager, quint64 importType,
                               const QObject* context, Completion completion,
                               const QVariant& contextInfo = QVariant(), QObject* parent = nullptr);
  ~KvImportFileSelectionGuiCtrl() override;

  const QList<QUrl>& filesToShow() const { return filesToShow_; }
  quint64 importType() const { return importType_; }

 protected:
  int rowCount() const override { return int(filesToShow_.size()); }
  void fillCell(KvImportSelectionCellView& cell, int row) const override;
  void deliverRow(int row) override;
  void canceled() override;

 private:
  KvCOpenDatabaseManager* openDatabaseManager_;
  quint64 importType_;
  QPointer<const QObject> context_;
  Completion completion_;
  QVariant contextInfo_;
  QList<QUrl> filesToShow_;
};
