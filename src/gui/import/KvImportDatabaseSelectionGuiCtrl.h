#pragma once

#include "KvImportSelectionGuiCtrl.h"

#include <QtCore/QList>
#include <QtCore/QUrl>
#include <QtCore/QVariant>

#include <functional>

class KvCDatabaseManager;

// Asks for the database a file opened from outside goes to, among the databases of the database
// manager; none starts selected. Select hands the database's URL and the context info to the
// completion (while `context` lives). Cancel removes the file when it is a waiting copy made
// for this import (`file`), so nothing is left behind. The manager is not owned and outlives
// the sheet.
class KvImportDatabaseSelectionGuiCtrl : public KvImportSelectionGuiCtrl {
 public:
  using Completion = std::function<void(const QUrl& database, const QVariant& contextInfo)>;

  KvImportDatabaseSelectionGuiCtrl(KvCDatabaseManager* manager, const QUrl& file,
                                   const QObject* context, Completion completion,
                                   const QVariant& contextInfo = QVariant(),
                                   QObject* parent = nullptr);
  ~KvImportDatabaseSelectionGuiCtrl() override;

  const QList<QUrl>& databasesToShow() const { return databasesToShow_; }

 protected:
  int rowCount() const override { return int(databasesToShow_.size()); }
  void fillCell(KvImportSelectionCellView& cell, int row) const override;
  void deliverRow(int row) override;
  void canceled() override;

 private:
  KvCDatabaseManager* databaseManager_;
  QUrl file_;
  QPointer<const QObject> context_;
  Completion completion_;
  QVariant contextInfo_;
  QList<QUrl> databasesToShow_;
};
