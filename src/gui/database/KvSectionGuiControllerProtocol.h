#pragma once

#include <optional>

#include "KvColor.h"

class KvCOpenDatabaseManager;
class QWidget;

// One section of the open-database window (overview, finances, analyses, contacts, categories,
// database settings or the first-run set-up). The window controller creates a section with the
// window controller (kept without ownership), makes it current and unloads it again, always in
// the same order:
//   old: fireFirstResponderActionsBeforeUnload, unloadContentGuiElements (also without content
//        views), unloadOrganizerGuiElements, setOpenDatabaseManager(nullptr), then destroyed;
//   new: setOpenDatabaseManager, loadOrganizerGuiElements, currentOrganizerView, hasContentViews,
//        with content views sectionBorderColor, loadContentGuiElements, currentContentView,
//        then currentContentBarView (else currentOrganizerBar), last organizerViewIsVisibleNow.
// Views handed out stay owned by the section: the window only places them and lets them go
// when the section unloads them. Load and unload operations are idempotent. Main thread only.
class KvSectionGuiControllerProtocol {
 public:
  virtual ~KvSectionGuiControllerProtocol() = default;

  // Kept without ownership and passed on to the section's own views and sub-controllers; null
  // detaches them.
  virtual void setOpenDatabaseManager(KvCOpenDatabaseManager* manager) = 0;
  virtual void loadOrganizerGuiElements() = 0;
  virtual void unloadOrganizerGuiElements() = 0;
  // The organizer column's view (or the whole main area's without content views); null before
  // the load.
  virtual QWidget* currentOrganizerView() = 0;
  // The bar of the section title bar of a section without content views; may be null.
  virtual QWidget* currentOrganizerBar() = 0;
  virtual void organizerViewIsVisibleNow() = 0;
  // The split view's divider colour; none keeps the divider's colour.
  virtual std::optional<KvColor> sectionBorderColor() = 0;
  virtual bool hasContentViews() = 0;
  virtual void loadContentGuiElements() = 0;
  virtual void unloadContentGuiElements() = 0;
  // Ends a text edit inside the section's views so its value is stored before they go.
  virtual void fireFirstResponderActionsBeforeUnload() = 0;
  virtual QWidget* currentContentView() = 0;
  virtual QWidget* currentContentBarView() = 0;
  // Part of the contract; the window never sends it.
  virtual void contentViewIsVisibleNow() {}
};
