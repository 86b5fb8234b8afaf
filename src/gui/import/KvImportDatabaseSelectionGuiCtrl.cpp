#include "KvImportDatabaseSelectionGuiCtrl.h"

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
  if (databaseManager_) databasesToShow_ = databaseManager_->availableDatabases();
  reloadRows();
}

KvImportDatabaseSelectionGuiCtrl::~KvImportDatabaseSelectionGuiCtrl() = default;

void KvImportDatabaseSelectionGuiCtrl::fillCell(KvImportSelectionCellView& cell, int row) const {
  const QUrl url = databasesToShow_.value(row);
  const QString base = QFileInfo(url.toLocalFile()).completeBaseName();
  const QString name =
      databaseManager_ ? databaseManager_->presentationNameFromDatabaseFileName(base) : QString();
  cell.setName(name.isEmpty() ? kvp::tr("_ACCOUNT_WITHOUT_TITLE") : name);
  cell.setIconSvg(SVGData::svgNamed(QStringLiteral("svg/database.svg")));
}

void KvImportDatabaseSelectionGuiCtrl::deliverRow(int row) {
  const QUrl database = databasesToShow_.value(row);
  if (!database.isEmpty() && context_ && completion_) completion_(database, contextInfo_);
}

void KvImportDatabaseSelectionGuiCtrl::canceled() {
  if (databaseManager_ && !file_.isEmpty() && databaseManager_->isTemporaryFileForImport(file_))
    QFile::remove(file_.toLocalFile());
}
