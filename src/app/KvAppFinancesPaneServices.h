#pragma once

#include "KvFinancesPaneServices.h"

// The finances section's parts the application installs: the organizer sidebar with its date
// strip, first-use hint and edit bar, and the placeholders for no selection and for an empty
// folder; the other content panes stay the least ones until their subsystems exist. Main thread
// only.
class KvAppFinancesPaneServices : public KvFinancesPaneServices {
 public:
  std::unique_ptr<KvOrganizerGuiCtrlInterface> newOrganizer(KvScrollView* scrollView) override;
  std::unique_ptr<KvOrganizerEditBarInterface> newOrganizerEditBar() override;
  std::unique_ptr<KvView> newOrganizerDateView() override;
  std::unique_ptr<KvView> newOrganizerBeginHintView(const QRectF& frame,
                                                    const QString& text) override;
  std::unique_ptr<KvFinancesContentCtrl> newContentCtrl(KvFinancesContentCtrl::Kind kind,
                                                        KvCOpenDatabaseManager* manager,
                                                        KvAccountsSectionGuiCtrl* section,
                                                        const KvOrganizerElement& element) override;
};
