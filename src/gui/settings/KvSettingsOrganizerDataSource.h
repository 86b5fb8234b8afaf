#pragma once

#include "KvTableView.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>
#include <memory>

#include "KvCOnlineGuiProtocol.h"
#include "KvOsxTableViewDelegateProtocol.h"
#include "KvSettingsOrganizerDataSourceInterface.h"

class KvCDHBCIProvider;
class KvCDOFXProvider;
class KvCOnlineManager;
class KvDBSettingsSectionGuiCtrl;
class KvPreferencePane;

// The sidebar list of the Database section: the standard panes in a fixed order, a separator,
// the online-providers pane and one indented pane per online provider, ascending by index. It
// owns the panes and loads only the selected one into the section's content area. It rebuilds
// every pane when the online manager reports an added or deleted provider and only redraws its
// rows when a provider changed. Panes dropped by a rebuild are unloaded and detached at once and
// freed after this turn of the event loop, since the rebuild may run inside one of their own
// calls. The section, the table and the managers are not owned. Main thread only.
class KvSettingsOrganizerDataSource : public QObject,
                                      public KvSettingsOrganizerDataSourceInterface,
                                      public KvTableViewDataSource,
                                      public KvCOnlineGuiProtocol {
 public:
  // The kinds of row, with their height, reuse identifier and whether they can be selected.
  enum class RowKind { Pane, Separator };
  struct RowLook {
    RowKind kind;
    double height;
    const char* cellIdentifier;
    bool selectable;
  };
  static const RowLook& rowLook(RowKind kind);
  static QString selectionRowViewIdentifier() { return QStringLiteral("selectionRowView"); }

  explicit KvSettingsOrganizerDataSource(KvDBSettingsSectionGuiCtrl* guiCtrl);
  ~KvSettingsOrganizerDataSource() override;
  KvSettingsOrganizerDataSource(const KvSettingsOrganizerDataSource&) = delete;
  KvSettingsOrganizerDataSource& operator=(const KvSettingsOrganizerDataSource&) = delete;

  // ---- KvSettingsOrganizerDataSourceInterface.
  void setOpenDatabaseManager(KvCOpenDatabaseManager* manager) override;
  void setDbTableView(KvTableView* table) override;
  // One entry per row; the separator row is null.
  QList<KvPreferencePaneInterface*> panes() const override;
  KvPreferencePaneInterface* selectedPane() const override;
  void selectRow(int index) override;
  bool selectPaneForOnlineProvider(kvp::ManagedObject* provider) override;
  void askToDeleteHBCIProviderInWindow(kvp::ManagedObject* provider, QWidget* window) override;
  void askToDeleteOFXProviderInWindow(kvp::ManagedObject* provider, QWidget* window) override;

  KvCOpenDatabaseManager* openDatabaseManager() const { return openDatabaseManager_; }
  KvCOnlineManager* onlineManager() const { return onlineManager_; }
  KvTableView* dbTableView() const { return table_; }
  KvPreferencePane* currentPane() const { return currentPane_; }
  KvPreferencePane* paneAtRow(int row) const;
  RowKind rowKindAtRow(int row) const;
  int rowCount() const { return int(rows_.size()); }
  qint64 lastSelection() const { return lastSelection_; }

  // The names the delete questions give a provider.
  QString deletionNameForHBCIProvider(KvCDHBCIProvider* provider) const;
  QString deletionNameForOFXProvider(KvCDOFXProvider* provider) const;
  // The answers of the delete questions: delete (when still a provider of the database), then
  // show the placeholder.
  void deleteHBCIProvider(KvCDHBCIProvider* provider);
  void deleteOFXProvider(KvCDOFXProvider* provider);

  // ---- Rebuilding.
  void reloadStandardPanes();
  void updateTableView();

  // ---- KvTableViewDataSource.
  int numberOfRowsInTableView(KvTableView& table) override;
  std::optional<double> heightOfRow(KvTableView& table, int row) override;
  QWidget* viewForRow(KvTableView& table, int row) override;
  QWidget* rowViewForRow(KvTableView& table, int row) override;
  // The table's selection changed (a click, a key, or selectRow).
  void tableViewSelectionDidChange();

  // ---- KvCOnlineGuiProtocol.
  void onlineProviderAddedOrDeleted() override;
  void updateHBCIProviderKeyPath(KvCDHBCIProvider* provider, const QString& keyPath) override;
  void updateOFXProviderKeyPath(KvCDOFXProvider* provider, const QString& keyPath) override;
  void onlineManagerWillDeallocate(KvCOnlineManager* manager) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Row {
    RowKind kind;
    std::shared_ptr<KvPreferencePane> pane;  // null for the separator
  };
  void addStandardPrefPanes();
  void clearPanes();
  void updateExistingPanes();
  void unloadCurrentPane();
  void appendPane(std::shared_ptr<KvPreferencePane> pane);
  int rowOfPane(const KvPreferencePane* pane) const;
  void askToDelete(const QString& titleKey, const QString& infoKey, const QString& name,
                   std::function<void()> deletion, QWidget* window);

  KvDBSettingsSectionGuiCtrl* guiCtrl_ = nullptr;          // not owned
  KvCOpenDatabaseManager* openDatabaseManager_ = nullptr;  // not owned
  KvCOnlineManager* onlineManager_ = nullptr;              // not owned; registered with while set
  QPointer<KvTableView> table_;
  QList<Row> rows_;
  KvPreferencePane* currentPane_ = nullptr;  // not owned: one of rows_
  qint64 lastSelection_ = 0;
  bool handlingSelection_ = false;
};
