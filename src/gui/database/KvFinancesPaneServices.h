#pragma once

#include <memory>

#include "KvFinancesContentCtrl.h"
#include "KvOrganizerElement.h"

class KvAccountsSectionGuiCtrl;
class KvCOpenDatabaseManager;
class KvOrganizerEditBarInterface;
class KvOrganizerGuiCtrlInterface;
class KvScrollView;
class KvView;
class QRectF;
class QString;

// Makes what the finances section hosts from the organizer subsystem and the content panes: the
// organizer, its edit bar, the date strip, the first-use hint and every content controller. This
// base makes the least ones: an organizer with an empty document that keeps its selection in
// memory, a bar with the add, remove and info buttons, a date strip with today's date, a hint
// with its text, and one placeholder pane per kind that shows the kind and the element's title
// and records every feeding call. The subsystems install a subclass making the real ones; the
// section asks the installed services each time it needs one. Main thread only.
class KvFinancesPaneServices {
 public:
  virtual ~KvFinancesPaneServices();

  // The installed services, or the least default (never null).
  static std::shared_ptr<KvFinancesPaneServices> installed();
  // Replaces the installed services; null brings back the least default.
  static void install(std::shared_ptr<KvFinancesPaneServices> services);

  // The organizer drawing into `scrollView` (kept without ownership).
  virtual std::unique_ptr<KvOrganizerGuiCtrlInterface> newOrganizer(KvScrollView* scrollView);
  virtual std::unique_ptr<KvOrganizerEditBarInterface> newOrganizerEditBar();
  // A 24-point strip (owned by the caller) for the top of the sidebar.
  virtual std::unique_ptr<KvView> newOrganizerDateView();
  // The hint the organizer lays over itself while it holds no element.
  virtual std::unique_ptr<KvView> newOrganizerBeginHintView(const QRectF& frame,
                                                            const QString& text);
  // A content controller of `kind` for the database and the section (both kept without
  // ownership). `element` is what the kind is created for: the account of the account settings,
  // the folder of the folder settings, the reader of the chip-card details; else null.
  virtual std::unique_ptr<KvFinancesContentCtrl> newContentCtrl(KvFinancesContentCtrl::Kind kind,
                                                                KvCOpenDatabaseManager* manager,
                                                                KvAccountsSectionGuiCtrl* section,
                                                                const KvOrganizerElement& element);
};
