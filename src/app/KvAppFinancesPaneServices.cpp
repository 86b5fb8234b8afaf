/*
 * Builds the concrete sidebar views and placeholder panes for the finances section; each call
 * makes a new object, hands its ownership to the caller, and keeps no state here.
 */
#include "KvAppFinancesPaneServices.h"

#include <QtCore/QRectF>

#include "KvAppOrganizer.h"
#include "KvAppOrganizerEditBar.h"
#include "KvAppOrganizerEmptyFolderPane.h"
#include "KvAppOrganizerNoSelectionPane.h"
#include "KvOrganizerBeginHintView.h"
#include "KvOrganizerDateView.h"
#include "KvOrganizerEditBar.h"

std::unique_ptr<KvOrganizerGuiCtrlInterface> KvAppFinancesPaneServices::newOrganizer(
    KvScrollView* scrollView) {
  return std::make_unique<KvAppOrganizer>(scrollView);
}

std::unique_ptr<KvOrganizerEditBarInterface> KvAppFinancesPaneServices::newOrganizerEditBar() {
  return std::make_unique<KvAppOrganizerEditBar>();
}

std::unique_ptr<KvView> KvAppFinancesPaneServices::newOrganizerDateView() {
  return std::make_unique<KvOrganizerDateView>(QRectF(0, 0, 300, 24));
}

std::unique_ptr<KvView> KvAppFinancesPaneServices::newOrganizerBeginHintView(const QRectF& frame,
                                                                             const QString& text) {
  // Held by its concrete type until the text is set; the return then converts it to the base
  // pointer.
  auto hint = std::make_unique<KvOrganizerBeginHintView>(frame);
  hint->setText(text);
  return hint;
}

std::unique_ptr<KvFinancesContentCtrl> KvAppFinancesPaneServices::newContentCtrl(
    KvFinancesContentCtrl::Kind kind, KvCOpenDatabaseManager* manager,
    KvAccountsSectionGuiCtrl* section, const KvOrganizerElement& element) {
  // The two placeholders are made without looking at manager, section or element, so a null
  // manager does not prevent them. Each other kind goes to the base class with its arguments
  // unchanged.
  if (kind == KvFinancesContentCtrl::Kind::NoSelection)
    return std::make_unique<KvAppOrganizerNoSelectionPane>();
  if (kind == KvFinancesContentCtrl::Kind::EmptyFolder)
    return std::make_unique<KvAppOrganizerEmptyFolderPane>();
  return KvFinancesPaneServices::newContentCtrl(kind, manager, section, element);
}
