#pragma once

#include <QtCore/QList>

class KvCDAccount;

namespace kvp {
class ManagedObject;
}

// What the organizer asks of the finances section: for an element's settings pane whether it
// is shown, the section's selection and the toggle; and the section commands its context menus
// run on the selected element. The finances section implements it and hands itself to the
// organizer (not owned). Main thread only.
class KvOrganizerSettingsHostProtocol {
 public:
  virtual ~KvOrganizerSettingsHostProtocol() = default;
  virtual bool elementSettingsShown() const = 0;
  virtual QList<kvp::ManagedObject*> selectedElements() const = 0;
  virtual void openCloseAccSettings() = 0;
  // Asks and deletes the selected organizer elements.
  virtual void deleteSelectedOrganizerObjects() {}
  // Shows the bank's stock of orders of the selected account.
  virtual void showAccountOrdersStock() {}
  // Whether the online manager can fetch the stock of orders of the account.
  virtual bool stockOrdersJobsSupportedForAcount(KvCDAccount* /*account*/) { return false; }
};
