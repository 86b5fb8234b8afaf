/*
 * Lists the databases known to the manager as rows and passes the chosen URL to a completion. The
 * list is read once in the constructor, and fillCell() and deliverRow() both index into it, so a
 * row keeps its meaning while the sheet is up. Cancelling may delete the file that was to be
 * imported.
 */
#include "KvImportDatabaseSelectionGuiCtrl.h"
#include "DataFolder.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include "KvCDatabaseManager.h"
#include "KvImportSelectionCellView.h"
#include "KvImportSelectionView.h"
#include "Localization.h"
#include "SVGData.h"

KvImportDatabaseSelectionGuiCtrl::KvImportDatabaseSelectionGuiCtrl(
    KvCDatabaseManager* manager, const QUrl& file, const QObject* context, Completion completion,
    const QVariant& contextInfo, QObject* parent)
    : KvImportSelectionGuiCtrl(parent),
      databaseManager_(manager),
      file_(file),
      context_(context),
      completion_(std::move(completion)),
      contextInfo_(contextInfo) {
  selectionView()->setSelectionInfoText(
      kvp::tr("_IMPORT_DATABASE_SELECTION_SELECT_TARGET_DATABASE"));
  // Filled before reloadRows(), because rowCount() takes its number from this list.
  if (databaseManager_) databasesToShow_ = databaseManager_->availableDatabases();
  reloadRows();
}

KvImportDatabaseSelectionGuiCtrl::~KvImportDatabaseSelectionGuiCtrl() = default;

void KvImportDatabaseSelectionGuiCtrl::fillCell(KvImportSelectionCellView& cell, int row) const {
  const auto nameOf = [this](const QUrl& url) {
    const QString base = QFileInfo(url.toLocalFile()).completeBaseName();
    return databaseManager_ ? databaseManager_->presentationNameFromDatabaseFileName(base)
                            : QString();
  };
  const QUrl url = databasesToShow_.value(row);
  // Without a manager the name is empty and the row falls back to the untitled text.
  QString name = nameOf(url);
  if (name.isEmpty()) {
    name = kvp::tr("_ACCOUNT_WITHOUT_TITLE");
  } else if (databaseManager_) {
    // Two databases of one name stay two choices, as everywhere the databases are chosen.
    for (qsizetype other = 0; other < databasesToShow_.size(); ++other)
      if (other != row && nameOf(databasesToShow_[other]) == name) {
        // Both rows of a pair find each other, so both get a suffix: two databases called Home
        // become Home (1a2b3c4d) and Home (5e6f7a8b), from the first 8 characters of their IDs.
        name += QStringLiteral(" (%1)").arg(
            databaseManager_
                ->databaseIDFromDatabaseFileName(QFileInfo(url.toLocalFile()).completeBaseName())
                .left(8));
        break;
      }
  }
  cell.setName(name);
  cell.setIconSvg(SVGData::svgNamed(QStringLiteral("svg/database.svg")));
}

void KvImportDatabaseSelectionGuiCtrl::deliverRow(int row) {
  const QUrl database = databasesToShow_.value(row);
  // context_ turns null when its object is destroyed, and the choice is then dropped without a
  // call.
  if (!database.isEmpty() && context_ && completion_) completion_(database, contextInfo_);
}

void KvImportDatabaseSelectionGuiCtrl::canceled() {
  // A file that the manager does not count as its temporary import copy stays on disk.
  if (databaseManager_ && !file_.isEmpty() && databaseManager_->isTemporaryFileForImport(file_))
    kvp::DataFolder::removeFile(file_.toLocalFile());
}
