#pragma once

#include <functional>

class KvCOpenDatabaseManager;
class QWidget;

// The 36-point bar below the organizer as the finances section uses it: the new-account (add),
// remove and info buttons with the actions the section installs, and the optional online sync
// button whose picture turns while an import runs. Main thread only.
class KvOrganizerEditBarInterface {
 public:
  using Action = std::function<void()>;

  // The commands of the add, remove and info buttons (and the add menu's first item).
  static constexpr const char* kAddObjectCommand = "addOrganizerObject:";
  static constexpr const char* kDeleteSelectedCommand = "deleteSelectedOrganizerObjects:";
  static constexpr const char* kOpenCloseSettingsCommand = "openCloseAccSettings:";

  virtual ~KvOrganizerEditBarInterface() = default;

  // The bar's view; the caller places it in its container, the interface object stays its owner
  // (destroying the object removes the view).
  virtual QWidget* view() = 0;
  virtual void setOpenDatabaseMngr(KvCOpenDatabaseManager* manager) = 0;
  virtual void setAddButtonAction(Action action) = 0;
  virtual void setRemoveButtonAction(Action action) = 0;
  virtual void setInfoButtonAction(Action action) = 0;
  virtual void setShowRemoveButton(bool show) = 0;
  virtual void setShowInfoButton(bool show) = 0;
  virtual bool showsRemoveButton() const = 0;
  virtual bool showsInfoButton() const = 0;
  // The sync button: none in a bar without one.
  virtual bool hasSyncButton() const { return false; }
  virtual void startSyncButtonRotation() {}
  virtual void stopSyncButtonRotation() {}
};
