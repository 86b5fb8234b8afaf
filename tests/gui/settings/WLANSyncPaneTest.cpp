// The WLAN synchronisation pane with a recording WLAN manager: the two sections from the peers'
// information, values of another type counting as missing, the selection kept across a new
// list, the sync-button rule, the four bodies, the information popover and the deletion
// question, refusals shown, and each device's pairing as the pairing list has it.
#include "SettingsTestSupport.h"

#include "KvButton.h"
#include "KvCDatabaseManagerInterface.h"
#include "KvCMainAppManagerInterface.h"
#include "KvCWLANManagerInterface.h"
#include "KvCWLANPairingStore.h"
#include "KvCWLANPeerObject.h"
#include "KvErrorButtonDefinition.h"
#include "KvLabel.h"
#include "KvImageView.h"
#include "KvOsxTableView.h"
#include "KvPopover.h"
#include "KvPreferencePane.h"
#include "KvSectionView.h"
#include "KvWLANSyncDeviceCell.h"
#include "KvWLANSyncPrefPane.h"
#include "KvWLANSyncPrefPanePopoverView.h"
#include "KvWLANSyncPrefPaneView.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "QtPrinting.h"
#include "SVGDataSource.h"
#include "UserDefaults.h"

using namespace settingstest;
using Kind = KvPreferencePaneInterface::Kind;
using Body = KvWLANSyncPrefPaneView::Body;

namespace {

class RecordingWLANManager : public KvCWLANManagerInterface {
 public:
  std::optional<QList<std::shared_ptr<KvCWLANPeerObject>>> peers;
  bool can = true;
  bool network = true;
  bool startAnswer = true;
  QList<KvCWLANDeviceServiceGuiProtocol*> observers;
  QStringList started;
  KvCWLANPairingStore* pairing = nullptr;  // the paired devices; none for none
  std::optional<QList<std::shared_ptr<KvCWLANPeerObject>>> availableWLANServices() override {
    return peers;
  }
  bool canSynchronize() override { return can; }
  bool hasLocalNetwork() override { return network; }
  bool isPeerPaired(const KvCWLANPeerObject& peer) override {
    return pairing && !pairing->pairedFingerprintForName(peer.peerIdentity()).isEmpty();
  }
  void addGuiController(KvCWLANDeviceServiceGuiProtocol* c) override { observers << c; }
  void removeGuiController(KvCWLANDeviceServiceGuiProtocol* c) override { observers.removeAll(c); }
  bool startSyncWithPeerObjectWithDatabaseAtURL(const std::shared_ptr<KvCWLANPeerObject>& peer,
                                                const QUrl& url, KvErrorPtr* error) override {
    started << peer->peerIdentity() + "@" + url.toLocalFile();
    if (!startAnswer)
      KvError::chainError(error, KvError::errorWithTitleDescription("x", "refused"));
    return startAnswer;
  }
  void changed() {
    for (auto* observer : observers) observer->availableDevicesChanged();
  }
};

class WLANDatabases : public KvCDatabaseManagerInterface {
 public:
  RecordingWLANManager wlan;
  bool marked = false;
  bool synced = false;
  bool deleteAnswer = false;
  int deletions = 0;
  void closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(const QUrl&, bool, bool) override {}
  KvCWLANManagerInterface* wlanManager() override { return &wlan; }
  bool isDatabaseMarkedToSyncWithiCloud(const QUrl&) override { return marked; }
  bool isDatabaseAtURLSyncedOverWiFi(const QUrl&) override { return synced; }
  bool deleteSyncMetadataFileForDatabaseAtURL(const QUrl&) override {
    ++deletions;
    return deleteAnswer;
  }
};

class WLANMain : public KvCMainAppManagerInterface {
 public:
  WLANDatabases databases;
  KvCDatabaseManagerInterface* databaseManager() override { return &databases; }
};

std::shared_ptr<KvCWLANPeerObject> peer(const QString& id, int state, const QVariantMap& info) {
  return std::make_shared<KvCWLANPeerObject>(id, info, state);
}

QVariantMap info(const QString& name) {
  return {{"dn", name}, {"kv4av", "Kavaro 4.2"}, {"si", "Debian 12"}, {"dm", "Laptop1,1"}};
}

class WLANSyncPaneTest : public SettingsFixture {
 protected:
  void SetUp() override {
    KvCMainAppManagerInterface::setDefaultManager(&main);
    kvp::UserDefaults::standardUserDefaults().setBoolForKey(
        true, KvCWLANManagerInterface::wiFiSyncActiveKey());
    ASSERT_NO_FATAL_FAILURE(SettingsFixture::SetUp());
  }
  void TearDown() override {
    SettingsFixture::TearDown();
    KvCMainAppManagerInterface::setDefaultManager(nullptr);
  }
  KvWLANSyncPrefPaneView* showPane() {
    for (int row = 0; row < list()->rowCount(); ++row)
      if (KvPreferencePane* pane = list()->paneAtRow(row); pane && pane->kind() == Kind::WLANSync)
        list()->selectRow(row);
    auto* pane = dynamic_cast<KvWLANSyncPrefPane*>(list()->currentPane());
    KvWLANSyncPrefPaneView* view = pane ? pane->paneView() : nullptr;
    if (view) view->setErrorPresenter([this](const KvErrorPtr& error) { errors << error; });
    return view;
  }
  // "H:<title>:<count>" for a header, the device name for a device.
  static QStringList layout(const KvWLANSyncPrefPaneView* view) {
    QStringList out;
    for (const auto& row : view->rows())
      out << (row.peer ? row.peer->informationDict().value("dn").toString()
                       : QStringLiteral("H:%1:%2").arg(row.header).arg(row.count));
    return out;
  }
  bool press(const KvErrorPtr& error, const QString& name) {
    for (const auto& definition : error->buttonDefinitions())
      if (definition->name() == name) return definition->perform();
    return false;
  }
  WLANMain main;
};

}  // namespace

TEST_F(WLANSyncPaneTest, SectionsFromThePeersAndValuesOfAnotherTypeMissing) {
  const QString syncable = kvp::tr("_WLAN_DEVICES_SYNCABLE_TITEL");
  const QString notSyncable = kvp::tr("_WLAN_DEVICES_NOT_SYNCABLE_TITEL");
  QVariantMap odd = {{"dn", 42}, {"kv4av", QStringList{"x"}}, {"si", "Debian 12"}};
  const struct {
    const char* name;
    QList<std::shared_ptr<KvCWLANPeerObject>> peers;
    QStringList rows;
  } cases[] = {
      {"none", {}, {}},
      {"only unsyncable",
       {peer("a", 0, info("A")), peer("b", -1, info("B"))},
       {"H:" + notSyncable + ":2", "A", "B"}},
      {"two and one",
       {peer("a", 1, info("A")), peer("c", 0, info("C")), peer("b", 1, info("B"))},
       {"H:" + syncable + ":2", "A", "B", "H:" + notSyncable + ":1", "C"}},
      {"without information",
       {peer("a", 1, {}), peer("b", 1, info("B"))},
       {"H:" + syncable + ":1", "B"}},
  };
  main.databases.wlan.peers = QList<std::shared_ptr<KvCWLANPeerObject>>();
  KvWLANSyncPrefPaneView* view = showPane();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->body(), Body::DeviceList);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    main.databases.wlan.peers = c.peers;
    main.databases.wlan.changed();
    EXPECT_EQ(layout(view), c.rows);
    EXPECT_EQ(view->devicesTableView()->numberOfRows(), c.rows.size());
  }
  // The second header of "two and one" at row 3 shows 1.
  main.databases.wlan.peers = cases[2].peers;
  main.databases.wlan.changed();
  QCoreApplication::processEvents();
  auto* header =
      dynamic_cast<KvSectionView*>(view->devicesTableView()->osxTableView()->viewAtRow(3));
  ASSERT_TRUE(header);
  EXPECT_EQ(header->countText(), "1");

  // Values are read by type: another type counts as missing.
  EXPECT_TRUE(KvWLANSyncDeviceCell::textValue(odd, "dn").isNull());
  EXPECT_TRUE(KvWLANSyncDeviceCell::textValue(odd, "kv4av").isNull());
  EXPECT_EQ(KvWLANSyncDeviceCell::textValue(odd, "si"), "Debian 12");
  KvWLANSyncDeviceCell cell(QRectF(0, 0, 400, 44));
  cell.setDeviceInformation(odd);
  EXPECT_EQ(cell.deviceNameLabel()->text(), QString());
  EXPECT_EQ(cell.systemInformationLabel()->text(), "Debian 12");
  // Reasons: local or remote device, unknown type, a type of another kind.
  const struct {
    QVariantMap information;
    QString longText;
  } reasons[] = {
      {{{"sync_error_type", 1}, {"sync_error_local_device", true}},
       kvp::tr("_WLAN_LOCAL_DEVICE_NOT_SYNCHRONIZABLE_DESC")},
      {{{"sync_error_type", 2}, {"sync_error_local_device", false}},
       kvp::tr("_WLAN_REMOTE_DEVICE_NOT_SYNCHRONIZABLE_DESC")},
      {{{"sync_error_type", 2}, {"sync_error_local_device", "yes"}},
       kvp::tr("_WLAN_REMOTE_DEVICE_NOT_SYNCHRONIZABLE_DESC")},
      {{{"sync_error_type", 7}}, "Unknown"},
      {{{"sync_error_type", -1}}, QString()},
      {{{"sync_error_type", "1"}}, QString()},
  };
  for (const auto& r : reasons)
    EXPECT_EQ(KvWLANSyncDeviceCell::errorTexts(r.information).first, r.longText);
  // Too narrow for the long reason: the short one.
  KvWLANSyncDeviceCell narrow(QRectF(0, 0, 160, 44));
  narrow.setDeviceInformation(
      {{"dn", "X"}, {"sync_error_type", 1}, {"sync_error_local_device", true}});
  EXPECT_EQ(narrow.synchronizeableErrorLabel()->text(),
            kvp::tr("_WLAN_LOCAL_DEVICE_NOT_SYNCHRONIZABLE_SHORT_DESC"));
}

TEST_F(WLANSyncPaneTest, SelectionKeptAcrossNewPeerObjectsAndTheSyncButtonRule) {
  main.databases.wlan.peers =
      QList{peer("a", 1, info("A")), peer("b", 1, info("B")), peer("c", 0, info("C"))};
  KvWLANSyncPrefPaneView* view = showPane();
  ASSERT_TRUE(view);
  KvOsxTableView* inner = view->devicesTableView()->osxTableView();
  EXPECT_FALSE(view->syncButton()->isEnabled());
  // Header rows cannot be selected.
  inner->selectRowIndexes({0}, false);
  view->tableViewSelectionDidChange();
  EXPECT_EQ(inner->selectedRow(), -1);
  inner->selectRowIndexes({2}, false);
  view->tableViewSelectionDidChange();
  EXPECT_TRUE(view->syncButton()->isEnabled());
  // A running synchronisation disables it until the manager says otherwise.
  main.databases.wlan.can = false;
  view->stateForSynchronisationChanged();
  EXPECT_FALSE(view->syncButton()->isEnabled());
  main.databases.wlan.can = true;
  view->stateForSynchronisationChanged();
  EXPECT_TRUE(view->syncButton()->isEnabled());
  // New objects of the same peers, in another order: "B" stays selected.
  main.databases.wlan.peers =
      QList{peer("c", 0, info("C")), peer("b", 1, info("B")), peer("a", 1, info("A"))};
  main.databases.wlan.changed();
  ASSERT_TRUE(view->selectedPeerObject());
  EXPECT_EQ(view->selectedPeerObject()->peerIdentity(), "b");
  EXPECT_TRUE(view->syncButton()->isEnabled());
  // An unsyncable device never enables it.
  inner->selectRowIndexes({4}, false);
  view->tableViewSelectionDidChange();
  EXPECT_EQ(view->selectedPeerObject()->peerIdentity(), "c");
  EXPECT_FALSE(view->syncButton()->isEnabled());
  // The selected device goes: disabled.
  inner->selectRowIndexes({1}, false);
  view->tableViewSelectionDidChange();
  main.databases.wlan.peers = QList{peer("c", 0, info("C"))};
  main.databases.wlan.changed();
  EXPECT_FALSE(view->syncButton()->isEnabled());
  EXPECT_FALSE(view->selectedPeerObject());

  // Starting: with the database's ID; a refusal is shown.
  main.databases.wlan.peers = QList{peer("a", 1, info("A"))};
  main.databases.wlan.changed();
  inner->selectRowIndexes({1}, false);
  view->tableViewSelectionDidChange();
  view->syncButton()->click();
  EXPECT_EQ(main.databases.wlan.started, QStringList{"a@" + db->databaseURL().toLocalFile()});
  EXPECT_TRUE(view->startedSyncWithPeer());
  main.databases.wlan.startAnswer = false;
  const qsizetype before = errors.size();
  view->connectToPeer();
  EXPECT_EQ(errors.size(), before + 1);
}

TEST_F(WLANSyncPaneTest, TheFourBodies) {
  KvWLANSyncPrefPaneView* view = showPane();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->body(), Body::DeviceList);
  EXPECT_FALSE(view->syncButton()->isHidden());
  EXPECT_TRUE(view->messageLabel()->isHidden());
  // Network gone while WLAN sync is also off: only the no-network message.
  kvp::UserDefaults::standardUserDefaults().setBoolForKey(
      false, KvCWLANManagerInterface::wiFiSyncActiveKey());
  kvp::NotificationCenter::defaultCenter().post(
      KvCWLANManagerInterface::wiFiSyncActiveChangedNotification());
  kvp::NotificationCenter::defaultCenter().post("KvNetworkConnectionChangedNotificaton", nullptr,
                                                {{"NetworkAvailable", false}});
  EXPECT_EQ(view->body(), Body::NoNetwork);
  EXPECT_EQ(view->messageLabel()->text(), kvp::tr("_WLAN_NO_LOCAL_NETWORK_AVAILABLE_DESC"));
  EXPECT_TRUE(view->syncButton()->isHidden());
  view->setNetworkAvailable(true);
  EXPECT_EQ(view->body(), Body::SyncOff);
  EXPECT_EQ(view->messageLabel()->text(), kvp::tr("_WLAN_ENABLE_WIFI_SYNC_IN_APP_SETTINGS_DESC"));
  kvp::UserDefaults::standardUserDefaults().setBoolForKey(
      true, KvCWLANManagerInterface::wiFiSyncActiveKey());
  view->permissionForWifiSyncChanged();
  EXPECT_EQ(view->body(), Body::DeviceList);
  EXPECT_FALSE(view->syncButton()->isHidden());
  // Marked for the cloud folder: the conflict, whatever the notifications say.
  main.databases.marked = true;
  view->updateWLANAndiCloudSyncLabels();
  EXPECT_EQ(view->body(), Body::ICloudConflict);
  view->setNetworkAvailable(true);
  view->permissionForWifiSyncChanged();
  EXPECT_EQ(view->body(), Body::ICloudConflict);
  EXPECT_TRUE(view->syncButton()->isHidden());
  EXPECT_TRUE(
      view->messageLabel()->text().startsWith(kvp::tr("_ICLOUD_AND_WLAN_SYNC_CONFICT_STATUS")));
}

TEST_F(WLANSyncPaneTest, PairedDevicesAsThePairingListHasThem) {
  // One device paired, kept in the keychain and read back by a new list.
  {
    KvCWLANPairingStore first(nullptr);
    first.storePairing("b", QByteArray(32, '\x5a'));
    QCoreApplication::processEvents();
  }
  KvCWLANPairingStore store(nullptr);
  SVGDataSource::installSharedSource();  // draws the device pictures
  ASSERT_EQ(store.pairings().size(), 1);
  main.databases.wlan.pairing = &store;
  main.databases.wlan.peers =
      QList{peer("a", 1, info("A")), peer("b", 1, info("B")), peer("c", 0, info("C")),
            peer("d", 0, {{"dn", "D"}, {"sync_error_type", 2}})};
  KvWLANSyncPrefPaneView* view = showPane();
  ASSERT_TRUE(view);
  QCoreApplication::processEvents();
  const QString paired = kvp::tr("_WLAN_DEVICE_PAIRED");
  const QString unpaired = kvp::tr("_WLAN_DEVICE_NOT_PAIRED");
  const struct {
    int row;
    QString name;
    bool paired;
  } rows[] = {{1, "A", false}, {2, "B", true}, {4, "C", false}, {5, "D", false}};
  ASSERT_EQ(view->rows().size(), 6);
  KvOsxTableView* inner = view->devicesTableView()->osxTableView();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name.toStdString());
    EXPECT_EQ(view->rows()[r.row].paired, r.paired);
    auto* cell = dynamic_cast<KvWLANSyncDeviceCell*>(inner->viewAtRow(r.row));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->deviceNameLabel()->text(), r.name);
    EXPECT_EQ(cell->pairingLabel()->text(), r.paired ? paired : unpaired);
    EXPECT_FALSE(cell->pairingLabel()->isHidden());
    // The state sits right of the name, which gives up that room.
    EXPECT_LE(cell->deviceNameLabel()->frame().right(), cell->pairingLabel()->frame().x());
    EXPECT_LE(cell->pairingLabel()->frame().right(), cell->width());
    // A picture from the model identifier, none without one.
    EXPECT_EQ(cell->imageView()->svgData() != nullptr, r.name != "D");
  }
  // Paired later: the next list shows it, and the selection stays on the same device.
  inner->selectRowIndexes({1}, false);
  view->tableViewSelectionDidChange();
  // The selected row's texts turn white, the others keep the normal text colour.
  const auto nameColour = [&](int row) {
    auto* cell = dynamic_cast<KvWLANSyncDeviceCell*>(inner->viewAtRow(row));
    return cell ? cell->pairingLabel()->textColor().systemColor() : QColor();
  };
  EXPECT_EQ(nameColour(1), KvColor::whiteColor().systemColor());
  EXPECT_EQ(nameColour(2), KvColor::kavaroNormalTextColor().systemColor());
  store.storePairing("a", QByteArray(32, '\x11'));
  main.databases.wlan.peers = QList{peer("c", 0, info("C")), peer("a", 1, info("A"))};
  main.databases.wlan.changed();
  ASSERT_TRUE(view->selectedPeerObject());
  EXPECT_EQ(view->selectedPeerObject()->peerIdentity(), "a");
  EXPECT_TRUE(view->rows()[1].paired);
  EXPECT_TRUE(view->syncButton()->isEnabled());
  // Without a pairing list nothing counts as paired.
  main.databases.wlan.pairing = nullptr;
  main.databases.wlan.changed();
  EXPECT_FALSE(view->rows()[1].paired);
  QCoreApplication::processEvents();
}

TEST_F(WLANSyncPaneTest, InformationPopoverAndTheDeletionQuestion) {
  constexpr double M = KvPreferencePane::paneViewBorderMargin;
  KvWLANSyncPrefPaneView* view = showPane();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->wlanLabel()->text(), kvp::tr("_WLAN_DATABASE_NOT_SYNCED_OVER_WLAN_TITLE"));
  // Not synchronised: the description only, 300 wide, at the question mark; no alert.
  view->showPopoverButton()->click();
  ASSERT_TRUE(view->infoAndDeletionPopover());
  EXPECT_TRUE(errors.isEmpty());
  KvWLANSyncPrefPanePopoverView* content = view->popoverView();
  ASSERT_TRUE(content);
  EXPECT_TRUE(view->infoAndDeletionPopover()->isOpen());
  EXPECT_EQ(content->syncDescLabel()->text(), kvp::tr("_WLAN_SYNC_DESC"));
  EXPECT_FALSE(content->deleteWLANSyncInformationButton());
  EXPECT_EQ(content->neededWidth(), 300);
  EXPECT_EQ(content->width(), 300);
  EXPECT_GT(content->height(), 2 * M);
  EXPECT_EQ(view->infoAndDeletionPopover()->lastArrowDirection(), 1);
  EXPECT_EQ(view->infoAndDeletionPopover()->rectInPositionView().size(), QSizeF(16, 16));
  // Pressed again: closed, and no new one.
  view->showPopoverButton()->click();
  EXPECT_FALSE(view->infoAndDeletionPopover());
  EXPECT_FALSE(view->popoverView());
  // The user closes it (a click outside): the view lets go of it.
  view->showInfoPopover();
  ASSERT_TRUE(view->infoAndDeletionPopover());
  std::weak_ptr<KvPopover> first = view->infoAndDeletionPopover()->shared_from_this();
  view->infoAndDeletionPopover()->close();
  EXPECT_FALSE(view->infoAndDeletionPopover());
  EXPECT_TRUE(kvtest::waitUntil([&] { return first.expired(); }));

  // Synchronised: the delete button, which asks first.
  main.databases.synced = true;
  view->updateWLANGuiElements();
  EXPECT_EQ(view->wlanLabel()->text(), kvp::tr("_WLAN_DATABASE_SYNCED_OVER_WLAN_TITLE"));
  view->showInfoPopover();
  content = view->popoverView();
  ASSERT_TRUE(content);
  KvButton* remove = content->deleteWLANSyncInformationButton();
  ASSERT_TRUE(remove);
  EXPECT_EQ(remove->text(), kvp::tr("_WLAN_DELETE_WLAN_SYNC_INFO_TITLE"));
  EXPECT_EQ(content->width(), 2 * M + remove->neededWidth());
  EXPECT_GE(remove->y(), content->syncDescLabel()->frame().bottom());
  remove->click();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0]->title(), kvp::tr("_WLAN_DELETE_WLAN_DB_CONNECTION_QUESTION_TITLE"));
  EXPECT_EQ(main.databases.deletions, 0);
  // A refused deletion is shown; the popover closes either way.
  ASSERT_TRUE(press(errors[0], kvp::tr("_DELETE")));
  EXPECT_EQ(main.databases.deletions, 1);
  ASSERT_EQ(errors.size(), 2);
  EXPECT_EQ(errors[1]->error_description(), kvp::tr("_WLAN_DELETE_WLAN_DB_CONNECTION_FAILED"));
  EXPECT_FALSE(view->infoAndDeletionPopover());
  main.databases.deleteAnswer = true;
  view->showInfoPopover();
  ASSERT_TRUE(press(errors[0], kvp::tr("_DELETE")));
  EXPECT_EQ(errors.size(), 2);
  EXPECT_FALSE(view->infoAndDeletionPopover());
}
