#pragma once

#include "KvFinancesPaneServices.h"

// The finances section's pane services with the transaction list as the accounts' content pane;
// the other kinds, the organizer and its bars stay the base's least ones until their subsystems
// install their own. Main thread only.
class KvAppFinancesContentServices : public KvFinancesPaneServices {
 public:
  std::unique_ptr<KvFinancesContentCtrl> newContentCtrl(KvFinancesContentCtrl::Kind kind,
                                                        KvCOpenDatabaseManager* manager,
                                                        KvAccountsSectionGuiCtrl* section,
                                                        const KvOrganizerElement& element) override;
};
