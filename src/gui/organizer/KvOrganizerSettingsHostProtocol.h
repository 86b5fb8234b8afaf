#pragma once

#include <QtCore/QList>

namespace kvp {
class ManagedObject;
}

// What the organizer asks of the finances section for an element's settings pane: whether it
// is shown, the section's selection, and the toggle. The finances section implements it and
// hands itself to the organizer (not owned). Main thread only.
class KvOrganizerSettingsHostProtocol {
 public:
  virtual ~KvOrganizerSettingsHostProtocol() = default;
  virtual bool elementSettingsShown() const = 0;
  virtual QList<kvp::ManagedObject*> selectedElements() const = 0;
  virtual void openCloseAccSettings() = 0;
};
