#pragma once

#include <QtCore/QList>

class KvCOpenDatabaseManager;
class KvPreferencePaneInterface;
class KvTableView;
class QWidget;

namespace kvp {
class ManagedObject;
}

// The data source and delegate of the database-settings list: its rows are the settings panes
// (owned by it). On every change of the list's selection it puts the pane's view into the
// section's content area and tells the section (paneDidChange, then hideNoSelectionView), or
// shows the placeholder (showNoSelectionView). Main thread only.
class KvSettingsOrganizerDataSourceInterface {
 public:
  virtual ~KvSettingsOrganizerDataSourceInterface() = default;
  virtual void setOpenDatabaseManager(KvCOpenDatabaseManager* manager) = 0;
  // The list it feeds (kept without ownership); null detaches it.
  virtual void setDbTableView(KvTableView* table) = 0;
  virtual QList<KvPreferencePaneInterface*> panes() const = 0;
  virtual KvPreferencePaneInterface* selectedPane() const = 0;
  // Selects the row of `index`; −1 clears the selection.
  virtual void selectRow(int index) = 0;
  // Selects the pane of the provider; false when the list has none.
  virtual bool selectPaneForOnlineProvider(kvp::ManagedObject* provider) = 0;
  virtual void askToDeleteHBCIProviderInWindow(kvp::ManagedObject* provider, QWidget* window) = 0;
  virtual void askToDeleteOFXProviderInWindow(kvp::ManagedObject* provider, QWidget* window) = 0;
};
