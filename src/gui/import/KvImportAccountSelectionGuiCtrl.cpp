/*
 * Offers the accounts of the open database's current user as rows and passes the chosen one on.
 * The list is taken once, at construction, and the base class reads it through rowCount() and
 * fillCell(). At the end deliverRow() checks the choice against a fresh list, while canceled()
 * reports to the database manager.
 */
#include "KvImportAccountSelectionGuiCtrl.h"

#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCDUser.h"
#include "KvCOpenDatabaseManager.h"
#include "KvColor.h"
#include "KvImportSelectionCellView.h"
#include "KvImportSelectionView.h"
#include "Localization.h"
#include "SVGData.h"

KvImportAccountSelectionGuiCtrl::KvImportAccountSelectionGuiCtrl(
    KvCOpenDatabaseManager* manager, KvCImportQueue::Kind kind, const QObject* context,
    Completion completion, const QVariant& contextInfo, QObject* parent)
    : KvImportSelectionGuiCtrl(parent),
      openDatabaseManager_(manager),
      kind_(kind),
      context_(context),
      completion_(std::move(completion)),
      contextInfo_(contextInfo) {
  selectionView()->setSelectionInfoText(kvp::tr("_IMPORT_ACCOUNT_SELECTION_SELECT_TARGET_ACCOUNT"));
  // The list has to be filled before the next two calls, because rowCount() and the initial
  // selection both read it.
  accountsToShow_ = currentAccounts();
  reloadRows();
  selectInitialAccount();
}

KvImportAccountSelectionGuiCtrl::~KvImportAccountSelectionGuiCtrl() = default;

// No manager, a current user of another type or a missing account list all give an empty list.
QList<KvCDAccount*> KvImportAccountSelectionGuiCtrl::currentAccounts() const {
  const auto* user = openDatabaseManager_
                         ? dynamic_cast<const KvCDUser*>(openDatabaseManager_->currentUser())
                         : nullptr;
  const KvCDAccountList* list = user ? user->mainAccountList() : nullptr;
  return list ? list->allIncludesAccounts() : QList<KvCDAccount*>();
}

void KvImportAccountSelectionGuiCtrl::setPreselectedAccount(KvCDAccount* account) {
  preselectedAccount_ = account;
  selectInitialAccount();
}

// An unlisted account gives index -1, the same value that stands for no selection when the list is
// empty.
void KvImportAccountSelectionGuiCtrl::selectInitialAccount() {
  if (preselectedAccount_)
    selectRow(int(accountsToShow_.indexOf(preselectedAccount_)));
  else
    selectRow(accountsToShow_.isEmpty() ? -1 : 0);
}

void KvImportAccountSelectionGuiCtrl::fillCell(KvImportSelectionCellView& cell, int row) const {
  KvCDAccount* account = accountsToShow_.value(row);
  if (!account) return;
  const QString title = account->title();
  cell.setName(title.isEmpty() ? kvp::tr("_ACCOUNT_WITHOUT_TITLE") : title);
  // The image is either the name of a file below svg/ or a QImage; a null image sets no icon.
  const QVariant image = account->imageObjectForGui();
  if (image.typeId() == QMetaType::QString)
    cell.setIconSvg(SVGData::svgNamed(QStringLiteral("svg/") + image.toString()));
  else if (image.canConvert<QImage>() && !image.value<QImage>().isNull())
    cell.setIconImage(image.value<QImage>());
}

void KvImportAccountSelectionGuiCtrl::deliverRow(int row) {
  KvCDAccount* account = accountsToShow_.value(row);
  // An account deleted while the sheet showed is no longer the database's.
  if (!account || !currentAccounts().contains(account)) {
    if (openDatabaseManager_) openDatabaseManager_->importCanceled(kind_);
    return;
  }
  if (context_ && completion_) completion_(account, contextInfo_);
}

void KvImportAccountSelectionGuiCtrl::canceled() {
  if (openDatabaseManager_) openDatabaseManager_->importCanceled(kind_);
}
