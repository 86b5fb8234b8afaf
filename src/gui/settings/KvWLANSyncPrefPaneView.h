#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

#include "KvCWLANDeviceServiceGuiProtocol.h"
#include "KvError.h"
#include "KvOsxTableViewDelegateProtocol.h"
#include "KvPopoverDelegate.h"
#include "KvView.h"

class KvButton;
class KvCOpenDatabaseManager;
class KvCWLANManagerInterface;
class KvCWLANPeerObject;
class KvImageView;
class KvLabel;
class KvPopover;
class KvTableView;
class KvViewBorderedContainerView;
class KvWLANSyncPrefPanePopoverView;

// The view of the WLAN synchronisation pane: whether the database is synchronised over WLAN
// (with an information button offering to delete that connection), and one of four bodies: the
// cloud-folder conflict, no local network, WLAN synchronisation switched off, or the nearby
// devices in two sections (can and cannot synchronise, each device paired or not) with the
// button that starts a synchronisation with the selected one. The information opens in a
// popover at the question mark. It observes the WLAN manager while it lives. A
// refused start or deletion is shown. The database and the WLAN manager are not owned. Main
// thread only.
class KvWLANSyncPrefPaneView : public KvView,
                               public KvTableViewDataSource,
                               public KvCWLANDeviceServiceGuiProtocol,
                               public KvPopoverDelegate {
 public:
  enum class Body { ICloudConflict, NoNetwork, SyncOff, DeviceList };
  // One table row: a section header (title and count) or a device, paired with this
  // installation or not.
  struct Row {
    QString header;
    int count = 0;
    std::shared_ptr<KvCWLANPeerObject> peer;
    bool paired = false;
  };

  // `manager`: the WLAN manager to observe; none for none.
  KvWLANSyncPrefPaneView(const QRectF& frame, KvCWLANManagerInterface* manager);
  ~KvWLANSyncPrefPaneView() override;

  KvCOpenDatabaseManager* openDatabaseManager() const { return openDatabaseManager_; }
  void setOpenDatabaseManager(KvCOpenDatabaseManager* manager);
  KvCWLANManagerInterface* wlanManager() const { return wlanManager_; }
  // Refusals, errors and questions go here instead of the database window (tests answer them).
  void setErrorPresenter(std::function<void(const KvErrorPtr&)> presenter);

  void updateWLANGuiElements();
  void updateWLANAndiCloudSyncLabels();
  void updateGuiForNetworkConnection();
  void rebuildTableViewContent();
  void updateGui();
  Body body() const;
  const QList<Row>& rows() const { return rows_; }
  std::shared_ptr<KvCWLANPeerObject> selectedPeerObject() const;
  void selectPeerObject(const std::shared_ptr<KvCWLANPeerObject>& peer);
  void tableViewSelectionDidChange();
  void connectToPeer();
  // Opens the information popover, or closes it when it is open.
  void showInfoPopover();
  // The open information popover, or none.
  KvPopover* infoAndDeletionPopover() const { return infoAndDeletionPopover_.get(); }
  KvWLANSyncPrefPanePopoverView* popoverView() const { return popoverView_; }
  void askUserToRemoveWLANSyncInfo();
  void deleteWLANSyncInfoForDatabase();
  bool startedSyncWithPeer() const { return startedSyncWithPeer_; }
  void setNetworkAvailable(bool available);
  void permissionForWifiSyncChanged();

  // ---- KvCWLANDeviceServiceGuiProtocol.
  void availableDevicesChanged() override;
  void stateForSynchronisationChanged() override;
  void wlanDeviceServiceManagerWillDeallocate(KvCWLANManagerInterface* manager) override;

  // ---- KvPopoverDelegate.
  void popoverDidClose(KvPopover& popover) override;

  // ---- KvTableViewDataSource.
  int numberOfRowsInTableView(KvTableView& table) override;
  std::optional<double> heightOfRow(KvTableView& table, int row) override;
  QWidget* viewForRow(KvTableView& table, int row) override;

  void layoutSubviews() override;
  void setFrame(const QRectF& frame) override;

  KvLabel* wlanLabel() const { return wlanLabel_; }
  KvButton* syncButton() const { return syncButton_; }
  KvButton* showPopoverButton() const { return showPopoverButton_; }
  KvTableView* devicesTableView() const { return devicesTableView_; }
  KvLabel* messageLabel() const { return messageLabel_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void present(const KvErrorPtr& error);
  void updateSyncButton();
  void closeInfoPopover();
  void updateRowStyles();

  KvCOpenDatabaseManager* openDatabaseManager_ = nullptr;  // not owned
  KvCWLANManagerInterface* wlanManager_ = nullptr;         // not owned; null once it went
  std::optional<QList<std::shared_ptr<KvCWLANPeerObject>>> foundDevices_;
  QList<Row> rows_;
  bool startedSyncWithPeer_ = false;
  bool networkAvailable_ = false;
  bool wifiSyncEnabled_ = false;
  bool displaysiCloudDeactivationLabels_ = false;
  std::function<void(const KvErrorPtr&)> errorPresenter_;
  std::shared_ptr<KvPopover> infoAndDeletionPopover_;
  KvWLANSyncPrefPanePopoverView* popoverView_ = nullptr;  // owned by the open popover
  // Children of this view.
  KvImageView* wlanImageView_ = nullptr;
  KvLabel* wlanLabel_ = nullptr;
  KvImageView* wlanQuestionImageView_ = nullptr;
  KvButton* showPopoverButton_ = nullptr;
  KvLabel* devicesLabel_ = nullptr;
  KvViewBorderedContainerView* borderView_ = nullptr;
  KvTableView* devicesTableView_ = nullptr;
  KvButton* syncButton_ = nullptr;
  KvLabel* messageLabel_ = nullptr;  // no network, sync off or the cloud-folder conflict
  KvImageView* statusImageView_ = nullptr;
};
