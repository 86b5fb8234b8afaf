/*
 * Lists the waiting CSV files by name and passes the chosen one to a completion. The list is read
 * once in the constructor and shared by fillCell() and deliverRow(). Cancelling starts the CSV
 * queue again unless an import is already running.
 */
#include "KvImportFileSelectionGuiCtrl.h"

#include <QtCore/QFileInfo>

#include "KvCOpenDatabaseManager.h"
#include "KvImportSelectionCellView.h"
#include "KvImportSelectionView.h"
#include "Localization.h"

KvImportFileSelectionGuiCtrl::KvImportFileSelectionGuiCtrl(
    KvCOpenDatabaseManager* manager, quint64 importType, const QObject* context,
    Completion completion, const QVariant& contextInfo, QObject* parent)
    : KvImportSelectionGuiCtrl(parent),
      openDatabaseManager_(manager),
      importType_(importType),
      context_(context),
      completion_(std::move(completion)),
      contextInfo_(contextInfo) {
  selectionView()->setSelectionInfoText(
      kvp::tr("_IMPORT_CHOOSE_FILE_FOR_IMPORT")
          .arg(importType == 0 ? QStringLiteral("CSV") : QString()));
  // Any other import type leaves the list empty, so the sheet opens without rows and its prompt
  // gets an empty file kind.
  if (importType == 0 && openDatabaseManager_)
    filesToShow_ = openDatabaseManager_->existingCSVFiles();
  reloadRows();
}

KvImportFileSelectionGuiCtrl::~KvImportFileSelectionGuiCtrl() = default;

void KvImportFileSelectionGuiCtrl::fillCell(KvImportSelectionCellView& cell, int row) const {
  const QString name = QFileInfo(filesToShow_.value(row).toLocalFile()).fileName();
  cell.setName(name.isEmpty() ? kvp::tr("_ACCOUNT_WITHOUT_TITLE") : name);
}

void KvImportFileSelectionGuiCtrl::deliverRow(int row) {
  const QUrl file = filesToShow_.value(row);
  // A destroyed context makes context_ null, and the choice is then dropped.
  if (!file.isEmpty() && context_ && completion_) completion_(file, contextInfo_);
}

void KvImportFileSelectionGuiCtrl::canceled() {
  // The choice marks no import as running: a running one is left alone, and the queue goes on.
  if (openDatabaseManager_ && !openDatabaseManager_->isImporting(KvCImportQueue::CSV))
    openDatabaseManager_->processImportQueue(KvCImportQueue::CSV);
}
