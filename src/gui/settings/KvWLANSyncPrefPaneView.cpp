/*
 * Shows the WLAN synchronisation state of the open database and lets the user start a
 * synchronisation with a nearby device or delete the connection. Three flags (cloud-folder
 * conflict, local network, WLAN setting) decide through body() which content is visible, and a
 * change to one of them runs updateGuiForNetworkConnection(), which also lays the view out again.
 * Device lists travel from the manager to foundDevices_, then to the flat rows_ that the table
 * reads, so the rows must be rebuilt before the table reloads. The table selection is an index
 * into rows_ and controls the synchronise button. Questions and failures leave through present().
 */
#include "KvWLANSyncPrefPaneView.h"

#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>

#include <cmath>

#include "FontTable.h"
#include "KvButton.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCWLANManagerInterface.h"
#include "KvCWLANPeerObject.h"
#include "KvImage.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvOsxTableView.h"
#include "KvPopover.h"
#include "KvPreferencePane.h"
#include "KvSectionView.h"
#include "KvTableView.h"
#include "KvViewBorderedContainerView.h"
#include "KvWLANSyncDeviceCell.h"
#include "KvWLANSyncPrefPanePopoverView.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "SVGData.h"
#include "UserDefaults.h"

namespace {

// Posted by the reachability watcher with the boolean "NetworkAvailable".
const QString kNetworkChangedNotification = QStringLiteral("KvNetworkConnectionChangedNotificaton");

// Gives null when there is no image of that name, and the callers pass that null on to the image
// view.
std::shared_ptr<SVGData> tinted(const char* name, const KvColor& color) {
  std::shared_ptr<SVGData> svg = SVGData::svgNamed(QStringLiteral("svg/") + QLatin1String(name));
  if (svg) svg->setMainColor(color.systemColor());
  return svg;
}

}  // namespace

KvWLANSyncPrefPaneView::KvWLANSyncPrefPaneView(const QRectF& frame,
                                               KvCWLANManagerInterface* manager)
    : KvView(frame), wlanManager_(manager) {
  wlanImageView_ = new KvImageView(QRectF(0, 0, 48, 48));
  wlanImageView_->setSvgData(tinted("wifi.svg", KvColor::grayColor()));
  addSubview(wlanImageView_);
  wlanLabel_ =
      KvPreferencePane::createSettingsLabelWithText(kvp::tr("_WLAN_SYNC_AVAILABLE_DEVICES"));
  wlanLabel_->setFont(kvp::FontTable::systemFont(14));
  addSubview(wlanLabel_);
  wlanQuestionImageView_ = new KvImageView(QRectF(0, 0, 10, 10));
  wlanQuestionImageView_->setSvgData(tinted("alert_question.svg", KvColor::grayColor()));
  addSubview(wlanQuestionImageView_);
  // A transparent button added after the icon, title and question mark, so it lies above them and
  // takes their clicks. layoutSubviews() stretches it over the three of them.
  showPopoverButton_ = new KvButton(QRectF(0, 0, 10, 10));
  showPopoverButton_->setText(QString());
  showPopoverButton_->setDrawsBackground(false);
  showPopoverButton_->setDrawsPressedState(true);
  showPopoverButton_->setActionForTarget(QStringLiteral("showInfoPopover:"), this,
                                         [this](const QVariant&) { showInfoPopover(); });
  addSubview(showPopoverButton_);
  devicesLabel_ =
      KvPreferencePane::createSettingsLabelWithText(kvp::tr("_WLAN_SYNC_AVAILABLE_DEVICES"));
  addSubview(devicesLabel_);
  borderView_ = new KvViewBorderedContainerView(QRectF(0, 0, 100, 100));
  borderView_->setBorderColor(KvColor::lightGrayColor());
  borderView_->setBorderWidth(1);
  devicesTableView_ = new KvTableView(QRectF(0, 0, 100, 100));
  devicesTableView_->setDataSource(this);
  if (KvOsxTableView* inner = devicesTableView_->osxTableView()) {
    inner->setAllowsMultipleSelection(false);
    // Selection changes are noticed through this filter: eventFilter() calls
    // tableViewSelectionDidChange() after a mouse or key press.
    inner->installEventFilter(this);
  }
  borderView_->setContentView(devicesTableView_);
  addSubview(borderView_);
  syncButton_ = KvPreferencePane::createSettingsButton();
  syncButton_->setText(kvp::tr("_SYNCHRONIZE"));
  syncButton_->setActionForTarget(QStringLiteral("connectToPeer:"), this,
                                  [this](const QVariant&) { connectToPeer(); });
  syncButton_->setEnabled(false);
  addSubview(syncButton_);
  messageLabel_ = new KvLabel(QRectF(0, 0, 10, 10));
  messageLabel_->setFont(kvp::FontTable::systemFont(20));
  messageLabel_->setTextColor(KvColor::grayColor());
  messageLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  messageLabel_->setLineBreakMode(0);
  addSubview(messageLabel_);
  // Keep this the last child to be created, because layoutSubviews() takes its existence as the
  // sign that the other children exist too.
  statusImageView_ = new KvImageView(QRectF(0, 0, 16, 16));
  statusImageView_->setImage(KvImage::imageNamed(QStringLiteral("red_lamp")));
  addSubview(statusImageView_);
  setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);

  // The two direct calls fetch the state that exists already, and later changes arrive through the
  // same two methods. They use the table and the synchronise button, so this has to follow their
  // creation.
  if (wlanManager_) {
    wlanManager_->addGuiController(this);
    availableDevicesChanged();
    stateForSynchronisationChanged();
  }
  networkAvailable_ = wlanManager_ && wlanManager_->hasLocalNetwork();
  wifiSyncEnabled_ = kvp::UserDefaults::standardUserDefaults().boolForKey(
      KvCWLANManagerInterface::wiFiSyncActiveKey());
  // Needs both flags set just above. The conflict flag is still false here, since it is first read
  // when a database is set.
  updateGuiForNetworkConnection();
  kvp::NotificationCenter& center = kvp::NotificationCenter::defaultCenter();
  center.addObserver(
      kNetworkChangedNotification, nullptr,
      [this](const kvp::Notification& note) {
        setNetworkAvailable(note.userInfo.value(QStringLiteral("NetworkAvailable")).toBool());
      },
      this);
  center.addObserver(
      KvCWLANManagerInterface::wiFiSyncActiveChangedNotification(), nullptr,
      [this](const kvp::Notification&) { permissionForWifiSyncChanged(); }, this);
  layoutSubviews();
}

// The popover goes first, because its delegate and the action of its delete button both point to
// this view. The manager is told to forget this view unless it went earlier, in which case
// wlanManager_ is already null.
KvWLANSyncPrefPaneView::~KvWLANSyncPrefPaneView() {
  closeInfoPopover();
  if (wlanManager_) wlanManager_->removeGuiController(this);
  // The table is a child and is destroyed after the members of this class, so it must not ask this
  // object for rows any more.
  if (devicesTableView_) devicesTableView_->setDataSource(nullptr);
}

void KvWLANSyncPrefPaneView::setErrorPresenter(std::function<void(const KvErrorPtr&)> presenter) {
  errorPresenter_ = std::move(presenter);
}

// The presenter takes precedence over the database window. A null error is ignored, and with
// neither a presenter nor a database nothing is shown.
void KvWLANSyncPrefPaneView::present(const KvErrorPtr& error) {
  if (!error) return;
  if (errorPresenter_)
    errorPresenter_(error);
  else if (openDatabaseManager_)
    openDatabaseManager_->presentError(error);
}

void KvWLANSyncPrefPaneView::setOpenDatabaseManager(KvCOpenDatabaseManager* manager) {
  openDatabaseManager_ = manager;
  updateWLANGuiElements();
  updateWLANAndiCloudSyncLabels();
}

// ---- Header and bodies ------------------------------------------------------------------------

void KvWLANSyncPrefPaneView::updateWLANGuiElements() {
  // Until a database is set, the header keeps the grey icon and the text from the constructor.
  if (openDatabaseManager_) {
    const bool synced = openDatabaseManager_->isDatabaseSyncedOverWifi();
    const KvColor base = synced ? KvColor::greenColor() : KvColor::redColor();
    wlanImageView_->setSvgData(tinted("wifi.svg", base.shadow2WithLevel(0.3)));
    wlanLabel_->setText(kvp::tr(synced ? "_WLAN_DATABASE_SYNCED_OVER_WLAN_TITLE"
                                       : "_WLAN_DATABASE_NOT_SYNCED_OVER_WLAN_TITLE"));
  }
  // The question mark and the clickable area follow the width of the title, so a new title needs a
  // new layout.
  layoutSubviews();
}

// The order of the tests is the priority. With a cloud-folder conflict and no network the conflict
// is shown; with no network and the setting switched off, the missing network is shown.
KvWLANSyncPrefPaneView::Body KvWLANSyncPrefPaneView::body() const {
  if (displaysiCloudDeactivationLabels_) return Body::ICloudConflict;
  if (!networkAvailable_) return Body::NoNetwork;
  if (!wifiSyncEnabled_) return Body::SyncOff;
  return Body::DeviceList;
}

void KvWLANSyncPrefPaneView::updateWLANAndiCloudSyncLabels() {
  if (!openDatabaseManager_) return;
  displaysiCloudDeactivationLabels_ = openDatabaseManager_->isDatabaseMarkedToSyncWithiCloud();
  updateGuiForNetworkConnection();
}

// Brings visibility and message text in line with body(). The message is visible exactly when the
// device list is not, and the lamp appears beside it for the conflict alone.
void KvWLANSyncPrefPaneView::updateGuiForNetworkConnection() {
  const Body shown = body();
  const bool list = shown == Body::DeviceList;
  devicesLabel_->setHidden(!list);
  borderView_->setHidden(!list);
  syncButton_->setHidden(!list);
  statusImageView_->setHidden(shown != Body::ICloudConflict);
  messageLabel_->setHidden(list);
  switch (shown) {
    case Body::ICloudConflict:
      // arg() applies to the second text alone, because the member call binds more tightly than
      // the plus signs.
      messageLabel_->setText(kvp::tr("_ICLOUD_AND_WLAN_SYNC_CONFICT_STATUS") + QLatin1Char('\n') +
                             kvp::tr("_ICLOUD_AND_WLAN_SYNC_CONFICT_STATUS_SOLUTION_WLAN")
                                 .arg(kvp::tr("_CLOUD_SERVICES")));
      break;
    case Body::NoNetwork:
      messageLabel_->setText(kvp::tr("_WLAN_NO_LOCAL_NETWORK_AVAILABLE_DESC"));
      break;
    case Body::SyncOff:
      messageLabel_->setText(kvp::tr("_WLAN_ENABLE_WIFI_SYNC_IN_APP_SETTINGS_DESC"));
      break;
    case Body::DeviceList:
      messageLabel_->setText(QString());
      break;
  }
  // The height and vertical position of the message depend on the text just set.
  layoutSubviews();
}

void KvWLANSyncPrefPaneView::setNetworkAvailable(bool available) {
  networkAvailable_ = available;
  updateGuiForNetworkConnection();
}

void KvWLANSyncPrefPaneView::permissionForWifiSyncChanged() {
  // The notification's content is not used; the setting itself is read again.
  wifiSyncEnabled_ = kvp::UserDefaults::standardUserDefaults().boolForKey(
      KvCWLANManagerInterface::wiFiSyncActiveKey());
  updateGuiForNetworkConnection();
}

// ---- Devices ----------------------------------------------------------------------------------

void KvWLANSyncPrefPaneView::rebuildTableViewContent() {
  // Flattens the devices into one list in which each section starts with a header row. Two devices
  // that can synchronise and one that cannot give five rows: header (count 2), device, device,
  // header (count 1), device. Without devices the list stays empty.
  rows_.clear();
  if (!foundDevices_ || foundDevices_->isEmpty()) return;
  QList<std::shared_ptr<KvCWLANPeerObject>> syncable, notSyncable;
  for (const std::shared_ptr<KvCWLANPeerObject>& peer : *foundDevices_) {
    // Devices without any information are neither listed nor counted in a header.
    if (!peer || peer->informationDict().isEmpty()) continue;
    (peer->synchronizeableState() == 1 ? syncable : notSyncable).append(peer);
  }
  const auto addSection = [this](const char* titleKey,
                                 const QList<std::shared_ptr<KvCWLANPeerObject>>& peers) {
    // An empty section gets no header either.
    if (peers.isEmpty()) return;
    rows_.append(Row{kvp::tr(titleKey), int(peers.size()), nullptr, false});
    // The paired state is read once, when the row is built, so a later pairing shows after the
    // next rebuild.
    for (const auto& peer : peers)
      rows_.append(Row{QString(), 0, peer, wlanManager_ && wlanManager_->isPeerPaired(*peer)});
  };
  addSection("_WLAN_DEVICES_SYNCABLE_TITEL", syncable);
  addSection("_WLAN_DEVICES_NOT_SYNCABLE_TITEL", notSyncable);
}

void KvWLANSyncPrefPaneView::updateGui() {
  // The table answers its questions from rows_, so the rows have to be current before it reloads.
  rebuildTableViewContent();
  devicesTableView_->reloadData();
}

std::shared_ptr<KvCWLANPeerObject> KvWLANSyncPrefPaneView::selectedPeerObject() const {
  KvOsxTableView* inner = devicesTableView_ ? devicesTableView_->osxTableView() : nullptr;
  const int row = inner ? inner->selectedRow() : -1;
  // A header row has a null peer, so a selected header gives the same result as no selection.
  return row >= 0 && row < rows_.size() ? rows_[row].peer : nullptr;
}

// Finds the device by isEqual() and not by pointer, since a new device list may hold other objects
// for the same device. A device that is no longer listed clears the selection and disables the
// button; a null peer leaves both as they are.
void KvWLANSyncPrefPaneView::selectPeerObject(const std::shared_ptr<KvCWLANPeerObject>& peer) {
  if (!peer) return;
  KvOsxTableView* inner = devicesTableView_->osxTableView();
  for (int row = 0; row < rows_.size(); ++row)
    if (rows_[row].peer && rows_[row].peer->isEqual(*peer)) {
      inner->selectRowIndexes({row}, false);
      updateSyncButton();
      return;
    }
  inner->selectRowIndexes({}, false);
  syncButton_->setEnabled(false);
  updateRowStyles();
}

// Header rows and rows without a view fail the cast and are skipped. Cells made later get their
// style in viewForRow().
void KvWLANSyncPrefPaneView::updateRowStyles() {
  KvOsxTableView* inner = devicesTableView_ ? devicesTableView_->osxTableView() : nullptr;
  if (!inner) return;
  const int selected = inner->selectedRow();
  for (int row = 0; row < rows_.size(); ++row)
    if (auto* cell = dynamic_cast<KvWLANSyncDeviceCell*>(inner->viewAtRow(row)))
      cell->setBackgroundStyle(row == selected);
}

void KvWLANSyncPrefPaneView::updateSyncButton() {
  updateRowStyles();
  const std::shared_ptr<KvCWLANPeerObject> peer = selectedPeerObject();
  // State 1 is the same test that puts a device into the first section. Devices of the second
  // section can therefore be selected, but they do not enable the button.
  syncButton_->setEnabled(peer && peer->synchronizeableState() == 1 && wlanManager_ &&
                          wlanManager_->canSynchronize());
}

void KvWLANSyncPrefPaneView::tableViewSelectionDidChange() {
  // The selection is corrected before the button is updated, so that the row styles and the button
  // follow the final selection.
  KvOsxTableView* inner = devicesTableView_->osxTableView();
  const int row = inner ? inner->selectedRow() : -1;
  // Header rows cannot be selected.
  if (row >= 0 && row < rows_.size() && !rows_[row].peer) inner->selectRowIndexes({}, false);
  updateSyncButton();
}

void KvWLANSyncPrefPaneView::availableDevicesChanged() {
  if (!wlanManager_) return;
  // The selected device must be read before the rows are replaced, because the table knows just a
  // row number. If a device selected in row 2 moves to row 3 when another one appears above it,
  // row 2 would afterwards mean a different device.
  const std::shared_ptr<KvCWLANPeerObject> kept = selectedPeerObject();
  foundDevices_ = wlanManager_->availableWLANServices();
  updateGui();
  selectPeerObject(kept);
}

void KvWLANSyncPrefPaneView::stateForSynchronisationChanged() {
  // The manager's canSynchronize() is part of the button's condition, so it is evaluated again
  // here.
  if (wlanManager_) updateSyncButton();
}

void KvWLANSyncPrefPaneView::wlanDeviceServiceManagerWillDeallocate(
    KvCWLANManagerInterface* manager) {
  // Clearing the pointer keeps the destructor and the other methods from calling a manager that
  // has gone; they test it for null.
  if (manager == wlanManager_) wlanManager_ = nullptr;
}

void KvWLANSyncPrefPaneView::connectToPeer() {
  // Without a manager, devices, a selected device or a database there is nothing to start, and the
  // method returns without a message.
  if (!wlanManager_ || !foundDevices_ || foundDevices_->isEmpty()) return;
  const std::shared_ptr<KvCWLANPeerObject> peer = selectedPeerObject();
  if (!peer || !openDatabaseManager_) return;
  KvErrorPtr error;
  // The open database by its path: a copy of its package carries the same database ID.
  if (!wlanManager_->startSyncWithPeerObjectWithDatabaseAtURL(
          peer, openDatabaseManager_->databaseURL(), &error)) {
    // A refusal that brings no error of its own is shown with a general text.
    present(error ? error
                  : KvError::errorWithTitleDescription(kvp::tr("_WLAN_SYNC_TITLE"),
                                                       kvp::tr("_WLAN_SYNC_NOT_AVAILABLE")));
    return;
  }
  // Records that a start was accepted, not that the synchronisation has finished. A refused start
  // leaves the value unchanged.
  startedSyncWithPeer_ = true;
}

// ---- Information and deletion -----------------------------------------------------------------

void KvWLANSyncPrefPaneView::showInfoPopover() {
  if (infoAndDeletionPopover_) {
    closeInfoPopover();
    return;
  }
  auto* content = new KvWLANSyncPrefPanePopoverView(QRectF(0, 0, 10, 10), openDatabaseManager_);
  // The content has this button only for a database synchronised over WLAN, hence the test. The
  // action is set here because the question and the deletion belong to the pane.
  if (KvButton* remove = content->deleteWLANSyncInformationButton())
    remove->setActionForTarget(QStringLiteral("removeWLANConnection:"), this,
                               [this](const QVariant&) { askUserToRemoveWLANSyncInfo(); });
  // The width has to be known first, because the height of the wrapped text depends on it.
  const float width = float(content->neededWidth());
  const float height = float(content->neededHeightForWidth(width).value_or(0));
  content->setFrame(QRectF(0, 0, width, height));
  popoverView_ = content;
  infoAndDeletionPopover_ = std::make_shared<KvPopover>(content);
  infoAndDeletionPopover_->setDelegate(this);
  infoAndDeletionPopover_->showAtPositionOfViewWithArrowDirectionAnimated(
      wlanQuestionImageView_->bounds(), wlanQuestionImageView_, 1, true);
}

// Moving the pointer out empties the member before close() runs, while the local copy keeps the
// popover alive until the call is over. With the delegate removed first, popoverDidClose() is not
// called for a closing that starts here.
void KvWLANSyncPrefPaneView::closeInfoPopover() {
  popoverView_ = nullptr;
  if (const std::shared_ptr<KvPopover> popover = std::move(infoAndDeletionPopover_)) {
    popover->setDelegate(nullptr);
    popover->close();
  }
}

void KvWLANSyncPrefPaneView::popoverDidClose(KvPopover& popover) {
  // A message from a popover that is not the current one must not clear the current one.
  if (&popover != infoAndDeletionPopover_.get()) return;
  popover.setDelegate(nullptr);
  popoverView_ = nullptr;
  // Comes last, because it may destroy the popover that the parameter refers to.
  infoAndDeletionPopover_.reset();
}

void KvWLANSyncPrefPaneView::askUserToRemoveWLANSyncInfo() {
  KvErrorPtr question =
      KvError::errorWithTitleDescription(kvp::tr("_WLAN_DELETE_WLAN_DB_CONNECTION_QUESTION_TITLE"),
                                         kvp::tr("_WLAN_DELETE_WLAN_DB_CONNECTION_QUESTION_DESC"));
  question->addCancelButton();
  // The guarded pointer turns the answer into nothing if the view has been destroyed by the time
  // the user presses the button.
  question->addButtonWithNameTargetActionParameterObject(
      kvp::tr("_DELETE"), this,
      [self = QPointer<KvWLANSyncPrefPaneView>(this)](QObject*, const QVariant&) {
        if (self) self->deleteWLANSyncInfoForDatabase();
      },
      QVariant(), KvErrorButtonDefinition::Destructive);
  present(question);
}

void KvWLANSyncPrefPaneView::deleteWLANSyncInfoForDatabase() {
  if (!openDatabaseManager_) return;
  if (!openDatabaseManager_->deleteWLANConnection())
    present(KvError::errorWithTitleDescription(kvp::tr("_ERROR"),
                                               kvp::tr("_WLAN_DELETE_WLAN_DB_CONNECTION_FAILED")));
  // Header and popover are brought up to date after a failure as well. The next opening builds new
  // content, which has the delete button only if there is still a connection.
  updateWLANGuiElements();
  closeInfoPopover();
}

// ---- Table ----------------------------------------------------------------------------------

int KvWLANSyncPrefPaneView::numberOfRowsInTableView(KvTableView& /*table*/) {
  return foundDevices_ ? int(rows_.size()) : 0;
}

std::optional<double> KvWLANSyncPrefPaneView::heightOfRow(KvTableView& /*table*/, int row) {
  // Headers are 20 high. Device rows get 44, the height viewForRow() gives a new cell, and so does
  // a row number outside the list.
  return row >= 0 && row < rows_.size() && !rows_[row].peer ? 20.0 : 44.0;
}

QWidget* KvWLANSyncPrefPaneView::viewForRow(KvTableView& table, int row) {
  if (row < 0 || row >= rows_.size()) return nullptr;
  KvOsxTableView* inner = table.osxTableView();
  // Views are reused, so one that comes back may still show another row. Text, count, paired state
  // and style are therefore set each time, and just the identifier is left to the creation.
  const Row& content = rows_[row];
  if (!content.peer) {
    const QString identifier = QStringLiteral("SectionView");
    auto* header =
        dynamic_cast<KvSectionView*>(inner ? inner->makeViewWithIdentifier(identifier) : nullptr);
    if (!header) {
      header = new KvSectionView(QRectF(0, 0, 100, 100));
      header->setObjectName(identifier);
    }
    header->setBorderColor(KvColor::colorWithRedGreenBlueAlpha(0.86, 0.86, 0.86, 1));
    header->setDetailText(content.header);
    header->setCountText(QString::number(content.count));
    return header;
  }
  const QString identifier = QStringLiteral("DeviceCellView");
  auto* cell = dynamic_cast<KvWLANSyncDeviceCell*>(inner ? inner->makeViewWithIdentifier(identifier)
                                                         : nullptr);
  if (!cell) {
    cell = new KvWLANSyncDeviceCell(QRectF(0, 0, table.width(), 44));
    cell->setObjectName(identifier);
  }
  cell->setDeviceInformation(content.peer->informationDict());
  cell->setPaired(content.paired);
  // updateRowStyles() reaches only cells that exist at that moment, so a cell made or reused later
  // takes its selected look from here.
  cell->setBackgroundStyle(inner && inner->selectedRow() == row);
  return cell;
}

bool KvWLANSyncPrefPaneView::eventFilter(QObject* watched, QEvent* event) {
  KvOsxTableView* inner = devicesTableView_ ? devicesTableView_->osxTableView() : nullptr;
  if (!inner || watched != inner) return KvView::eventFilter(watched, event);
  if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::KeyPress)
    return KvView::eventFilter(watched, event);
  // Handling the event may destroy the table or this view, so both are checked before they are
  // used again.
  const QPointer<KvOsxTableView> alive(inner);
  const QPointer<KvWLANSyncPrefPaneView> self(this);
  // The table handles the press here, ahead of the normal delivery, so that its selection is
  // already new when it is read below. Calling event() directly does not pass through the event
  // filters, so this method is not entered again. Returning true then stops a second delivery of
  // the same press.
  watched->event(event);
  if (alive && self) tableViewSelectionDidChange();
  return true;
}

// ---- Layout -----------------------------------------------------------------------------------

void KvWLANSyncPrefPaneView::setFrame(const QRectF& frame) {
  // Has to be compared before the base class stores the new frame. A mere move needs no new
  // layout, as the children are placed relative to this view.
  const bool changed = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (changed) layoutSubviews();
}

void KvWLANSyncPrefPaneView::layoutSubviews() {
  // A layout requested before the constructor has created the last child does nothing.
  if (!statusImageView_) return;
  constexpr double M = KvPreferencePane::paneViewBorderMargin;
  constexpr double S = KvPreferencePane::paneLabelTextFieldSpace;
  constexpr double H = KvPreferencePane::paneButtonHeight;
  const QRectF b = bounds();
  const double W = std::max(0.0, b.width() - 2 * M);
  const double T = b.y() + 20;
  wlanImageView_->setFrame(QRectF(M, T, 48, 48));
  // The title may take what the icon, the question mark (16) and the gaps leave over.
  const double statusWidth = std::max(0.0, W - 48 - S - M - 16);
  // The title is centred on the icon, which is 48 high: a text 20 high starts 14 below the icon's
  // top, and one 60 high starts 6 above it.
  const QSizeF status = wlanLabel_->currentNeededSizeForWidth(statusWidth);
  // A little room beyond the measured width: the label cuts off what does not fit.
  const QRectF statusFrame(M + 48 + 2 * S, T + std::ceil((48 - status.height()) / 2),
                           std::min(statusWidth, std::ceil(status.width()) + 5), status.height());
  wlanLabel_->setFrame(statusFrame);
  // The offset of 16 centres the mark of 16 on the icon, as (48 - 16) / 2 = 16.
  const QRectF question(statusFrame.right() + S, T + 16, 16, 16);
  wlanQuestionImageView_->setFrame(question);
  const QRectF header = wlanImageView_->frame().united(statusFrame).united(question);
  showPopoverButton_->setFrame(header.adjusted(0, 0, 2, 0));
  const double Y = T + 48 + M;
  const double D = devicesLabel_->currentNeededSizeForWidth(W).height();
  devicesLabel_->setFrame(QRectF(b.x() + M, Y, W, D));
  const double boxY = Y + D + S;
  // The table ends two spaces above the synchronise button. In a very low pane its height stops at
  // 0 instead of becoming negative.
  borderView_->setFrame(
      QRectF(b.x() + M, boxY, W, std::max(0.0, (b.height() - H - S) - boxY - 2 * S)));
  syncButton_->setFrame(QRectF(M, b.height() - H - S, W, H));
  if (body() == Body::ICloudConflict) {
    // Three margins are taken off: left of the lamp, between lamp and text, and right of the text,
    // along with the lamp's own 16.
    const double width = std::max(0.0, b.width() - 3 * M - 16);
    const double h = messageLabel_->currentNeededSizeForWidth(width).height();
    // Centres the text in the area below the header. With Y = 100, a view height of 400 and a text
    // 60 high, it starts at 100 + 120 = 220.
    const double y = Y + std::ceil((b.height() - Y - h) / 2);
    statusImageView_->setFrame(QRectF(b.x() + M, y, 16, h));
    messageLabel_->setFrame(QRectF(b.x() + 2 * M + 16, y, width, h));
  } else {
    const double h = messageLabel_->currentNeededSizeForWidth(W).height();
    messageLabel_->setFrame(QRectF(M, Y + std::ceil((b.height() - Y - h) / 2), W, h));
  }
}
