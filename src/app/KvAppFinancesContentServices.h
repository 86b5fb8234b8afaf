#pragma once

#include "KvAppFinancesPaneServices.h"

// The finances section's pane services: the organizer's, with the transaction list as the
// accounts' content pane, the budget and depot panes and the chip-card details of a selected card
// reader; the other kinds stay the least ones until their subsystems install their own. Main
// thread only.
class KvAppFinancesContentServices : public KvAppFinancesPaneServices {
 public:
  std::unique_ptr<KvFinancesContentCtrl> newContentCtrl(KvFinancesContentCtrl::Kind kind,
                                                        KvCOpenDatabaseManager* manager,
                                                        KvAccountsSectionGuiCtrl* section,
                                                        const KvOrganizerElement& element) override;
};
