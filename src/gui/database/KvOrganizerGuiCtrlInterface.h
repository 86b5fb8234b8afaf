#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include "KvOrganizerElement.h"

class KvAccountsSectionGuiCtrl;
class KvCOpenDatabaseManager;

// The organizer of the finances sidebar as the finances section uses it: it draws into the
// scroll view it was made with, holds the selection and posts selectedElementsChanged() (sender:
// this interface's address, no user info) after every change of the selection and after every
// rebuild. Main thread only.
class KvOrganizerGuiCtrlInterface {
 public:
  virtual ~KvOrganizerGuiCtrlInterface() = default;

  static QString selectedElementsChangedNotification() {
    return QStringLiteral("selectedElementsChanged");
  }
  // Observed by the organizer and the finances section: the organizer's shown elements (the
  // user's choice of sections) changed.
  static QString shownElementsChangedNotification() {
    return QStringLiteral("OrganizerShownElementsChanged");
  }

  // The section hosting the organizer (kept without ownership), which it asks whether an
  // element's settings pane shows and which toggles that pane; set once after creation.
  virtual void setFinancesSection(KvAccountsSectionGuiCtrl* /*section*/) {}
  // Kept without ownership; null detaches the organizer from the database.
  virtual void setOpenDatabaseManager(KvCOpenDatabaseManager* manager) = 0;
  // Rebuilds the rows from the database.
  virtual void updateStructure() = 0;
  // The selection in selection order; only accounts are ever selected several at a time.
  virtual QList<KvOrganizerElement> selectedElements() const = 0;
  // Makes `element` the only selected element; a null element clears the selection.
  virtual void selectElement(const KvOrganizerElement& element) = 0;
  virtual void addSelectionForElement(const KvOrganizerElement& element) = 0;
  virtual void scrollElementVisible(const KvOrganizerElement& element) = 0;
  // Selects again what was saved for this database; posts the notification in every case.
  virtual void restoreSelection() = 0;
};
