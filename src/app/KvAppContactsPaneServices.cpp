/*
 * Supplies the contacts section with its concrete parts: each factory builds a new object and
 * hands its ownership to the caller, while the merge sheet is opened over the given widget's
 * top-level window.
 */
#include "KvAppContactsPaneServices.h"

#include <QtCore/QObject>

#include "KvContactDatasourceCtrl.h"
#include "KvContactMergeSheet.h"
#include "KvContactMergeSheetTargetProtocol.h"
#include "KvContactNoSelectionViewCtrl.h"

std::unique_ptr<KvContactDatasourceCtrlInterface> KvAppContactsPaneServices::newDataSource(
    KvContactsSectionGuiCtrl* section) {
  return std::make_unique<KvContactDatasourceCtrl>(section);
}

std::unique_ptr<KvContactContentViewCtrlProtocol> KvAppContactsPaneServices::newNoSelectionPane() {
  return std::make_unique<KvContactNoSelectionViewCtrl>();
}

// A target that is no QObject gives a null guard; a null window leaves the sheet without a parent
// window.
void KvAppContactsPaneServices::openMergeSheet(qint32 type, const QVariantList& values,
                                               QWidget* window,
                                               KvContactMergeSheetTargetProtocol* target) {
  // The target's own object guards the delayed answer: a closed window's section hears none.
  KvContactMergeSheet::openSheet(type, values, window ? window->window() : nullptr, target,
                                 dynamic_cast<QObject*>(target));
}
