/*
 * Shows the saved PINs, passwords and allowed sync devices as one sectioned list, deletes single
 * entries, and sets, changes or removes the open database's password.
 * getInformationForTableViewWithReloading reads keychain names and user defaults into sections_
 * and derives headerRows_ and countOfRows_; the table callbacks and the deletion only translate
 * row numbers through these three, so they must be rebuilt together. Password work runs in steps
 * that call one another back: ask for the old one, check it, ask for the new one, derive keys in
 * the background, then change. The pane or the database can go between steps, so guarded pointers
 * are tested before going on, and texts are wiped after use.
 */
#include "KvKeychainPrefPane.h"

#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtGui/QKeyEvent>

#include "KvAlert.h"
#include "KvBusySheet.h"
#include "KvButton.h"
#include "KvCDatabaseManagerInterface.h"
#include "KvCMainAppManagerInterface.h"
#include "KvCOnlineManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCheckbox.h"
#include "KvPasswordController.h"
#include "KvHelper.h"
#include "KvKeyChainPrefPanView.h"
#include "KvKeychainController.h"
#include "KvLabel.h"
#include "KvOsxStdSelectionRowView.h"
#include "KvOsxTableView.h"
#include "KvSectionView.h"
#include "KvSimpleTableViewCellView.h"
#include "KvTableView.h"
#include "KvWLANSyncAlert.h"
#include "Localization.h"
#include "SVGData.h"
#include "SecureBuffer.h"
#include "UserDefaults.h"

namespace {

// Returns null when no picture of that name is found. Only with logoColours is the border
// recoloured to the theme's font colour; otherwise the picture keeps its own.
std::shared_ptr<SVGData> sectionSVG(const char* name, bool logoColours) {
  std::shared_ptr<SVGData> svg = SVGData::svgNamed(QStringLiteral("svg/") + QLatin1String(name));
  if (svg && logoColours) {
    svg->setBorderColor(KvColor::kavaroOrganizerFontColor().systemColor());
  }
  return svg;
}

// Why two entered texts cannot become the new password; empty when they can.
QString newPasswordsProblem(const QString& first, const QString& second) {
  // Emptiness is tested before equality, since two empty texts are equal and would otherwise pass.
  // Two different texts such as abc and abd give the repeat message.
  if (first.isEmpty() || second.isEmpty()) return kvp::tr("_DB_PASSWORD_NEW_MISSING");
  if (first != second) return kvp::tr("_DB_PASSWORD_NEW_REPEAT_FAIL");
  return QString();
}

// The device picture of a model identifier: black on a light grey border; none without one.
std::shared_ptr<SVGData> devicePicture(const QString& type) {
  return KvWLANSyncAlert::devicePictureSVG(type);
}

}  // namespace

KvKeychainPrefPane::KvKeychainPrefPane() { setPaneName(kvp::tr("_DB_PINS_AND_PASSWORDS")); }

// Unloading detaches the pane from its table, which would otherwise keep a destroyed object as
// data source and event filter.
KvKeychainPrefPane::~KvKeychainPrefPane() { unloadGuiElements(); }

std::shared_ptr<SVGData> KvKeychainPrefPane::svgIcon() {
  return keptSymbol("keys.svg", KvColor::kavaroMainFontColor());
}

// Null while the controls are not loaded, so callers test the result before use.
KvKeyChainPrefPanView* KvKeychainPrefPane::paneView() const {
  return dynamic_cast<KvKeyChainPrefPanView*>(paneContentView());
}

void KvKeychainPrefPane::setErrorPresenter(std::function<void(const KvErrorPtr&)> presenter) {
  errorPresenter_ = std::move(presenter);
}

void KvKeychainPrefPane::present(const KvErrorPtr& error) {
  // A null error means nothing to report, so callers can hand over their error variable without
  // testing it first.
  if (!error) return;
  if (errorPresenter_)
    errorPresenter_(error);
  else if (KvCOpenDatabaseManager* manager = openDatabaseManager())
    manager->presentError(error);
}

void KvKeychainPrefPane::loadGuiElements() {
  // The controls are created and connected once. The list is read on every call, also when the
  // view already exists.
  if (!paneContentView()) {
    auto* view = new KvKeyChainPrefPanView(QRectF(0, 0, 500, 500));
    setContentView(view);
    view->tableView()->setDataSource(this);
    // The pane filters the inner table's events to catch the delete keys and to learn of selection
    // changes.
    if (KvOsxTableView* inner = view->tableView()->osxTableView()) inner->installEventFilter(this);
    view->deleteButton()->setActionForTarget(QStringLiteral("deleteEntryInKeychain:"), this,
                                             [this](const QVariant&) { deleteEntryInKeychain(); });
    view->addOrChangeDatabasePasswordButton()->setActionForTarget(
        QStringLiteral("addOrChangeDBPassword:"), this,
        [this](const QVariant&) { addOrChangeDBPassword(); });
    view->deleteDatabasePasswordButton()->setActionForTarget(
        QStringLiteral("deleteDBPassword:"), this, [this](const QVariant&) { deleteDBPassword(); });
    view->saveToKeychainCheckbox()->setTargetAction(
        this, [this](KvCheckbox&) { saveToKeychainChanged(); });
    view->updateDatabasePasswordGUIWith(openDatabaseManager());
  }
  getInformationForTableViewWithReloading(true);
}

void KvKeychainPrefPane::unloadGuiElements() {
  if (KvKeyChainPrefPanView* view = paneView()) {
    // The table is detached before the view is released and the model emptied, so it cannot ask
    // for rows that no longer exist.
    view->tableView()->setDataSource(nullptr);
    if (KvOsxTableView* inner = view->tableView()->osxTableView()) inner->removeEventFilter(this);
  }
  sections_.clear();
  headerRows_.clear();
  countOfRows_ = 0;
  releaseContentView();
}

void KvKeychainPrefPane::setOpenDatabaseManager(KvCOpenDatabaseManager* manager) {
  KvPreferencePane::setOpenDatabaseManager(manager);
  // The online manager belongs to the same database and is replaced along with it; it becomes null
  // when there is no database or the object is of another type.
  onlineManager_ = manager ? dynamic_cast<KvCOnlineManager*>(manager->onlineManager()) : nullptr;
  if (KvKeyChainPrefPanView* view = paneView()) view->updateDatabasePasswordGUIWith(manager);
}

// ---- The list model -------------------------------------------------------------------------

void KvKeychainPrefPane::getInformationForTableViewWithReloading(bool reload) {
  // The model is rebuilt from scratch, in the fixed order bank PINs, OFX PINs, general passwords,
  // database passwords, devices.
  sections_.clear();
  headerRows_.clear();
  const auto addKeychain = [this](SectionKind kind, const QString& name, const QString& service,
                                  const QStringList& names) {
    // An empty group is left out, so a header never stands without entries below it.
    if (names.isEmpty()) return;
    sections_.append(Section{kind, name, service, names, {}});
  };
  addKeychain(SectionKind::HbciPins, KvKeychainController::hbciPinServiceName(),
              KvKeychainController::hbciPinServiceName(), KvKeychainController::getHbciPinNames());
  addKeychain(SectionKind::OfxPins, KvKeychainController::ofxPinServiceName(),
              KvKeychainController::ofxPinServiceName(), KvKeychainController::getOFXPinNames());
  addKeychain(SectionKind::Generic, KvKeychainController::genericServiceName(),
              KvKeychainController::genericServiceName(),
              KvKeychainController::getGenericPasswordNames());
  // Here the title shown and the keychain service differ, which is why a section stores both: one
  // for its header, the other for deleting.
  addKeychain(SectionKind::DatabasePasswords, kvp::tr("_DB_PASSWORD_DATABASE_SECTION_TITLE"),
              KvKeychainController::databasePasswordServiceName(),
              KvKeychainController::getDatabasePasswordNames());
  // Allowed devices come from the user defaults, not the keychain, as a dictionary with one record
  // per device identifier.
  const QVariantMap devices =
      kvp::UserDefaults::standardUserDefaults().dictionaryForKey(devicesWiFiSyncAlwaysAllowedKey());
  if (!devices.isEmpty()) {
    Section section{SectionKind::WLANDevices,
                    kvp::tr("_WLAN_SAVED_PEERS_TO_ALLOW_WIFI_SYNC_SECTION_TITLE"),
                    QString(),
                    {},
                    {}};
    for (auto it = devices.cbegin(); it != devices.cend(); ++it) {
      QVariantMap record = it.value().toMap();
      // The dictionary key is copied into the record, because a deletion later needs it to find
      // the entry again.
      record.insert(QStringLiteral("Identifier"), it.key());
      section.devices.append(record);
    }
    sections_.append(section);
  }
  // Sections and entries are flattened into one row count, with one header row before each
  // section. Sections of two and three entries give headers at rows 0 and 3 and seven rows in all.
  int row = 0;
  for (const Section& section : sections_) {
    headerRows_.append(row);
    row += 1 + section.count();
  }
  countOfRows_ = row;
  if (KvKeyChainPrefPanView* view = paneView()) {
    // The description shows only for an empty list, the opposite of the bordered list updated
    // below.
    view->infoLabel()->setHidden(countOfRows_ > 0);
    // The table has to reload first, as the next two calls read its selection and its row count.
    if (reload) reloadTable();
    updateDeleteButtonStatus();
    view->updateVisibilityOfBorderView();
  }
}

void KvKeychainPrefPane::reloadTable() {
  if (KvKeyChainPrefPanView* view = paneView()) view->tableView()->reloadData();
}

bool KvKeychainPrefPane::isHeaderRow(int row) const { return headerRows_.contains(row); }

// Finds the last header at or above the row; headerRows_ ascends, so the final match is the
// nearest. With headers at 0 and 3 and seven rows, row 5 belongs to header 3. Rows outside the
// list give -1.
int KvKeychainPrefPane::sectionRowIndexForRow(int row) const {
  if (row < 0 || row >= countOfRows_) return -1;
  int found = -1;
  for (int header : headerRows_)
    if (header <= row) found = header;
  return found;
}

int KvKeychainPrefPane::sectionForRow(int row) const {
  // An unknown row yields -1, which is never a header row, so indexOf returns -1 as well.
  return int(headerRows_.indexOf(sectionRowIndexForRow(row)));
}

int KvKeychainPrefPane::rowInSectionForRow(int row) const {
  const int header = sectionRowIndexForRow(row);
  // A header has no place within its section and gives -1. With its header at 3, row 5 is entry 5
  // - 3 - 1 = 1.
  return header < 0 || header == row ? -1 : row - header - 1;
}

// The way back from section and entry to the table row: section 1, entry 1 with its header at 3
// gives 3 + 1 + 1 = 5. Its -1 also serves deleteRowInSection as a range check.
int KvKeychainPrefPane::rowForSectionAndRowInSection(int section, int rowInSection) const {
  if (section < 0 || section >= sections_.size()) return -1;
  if (rowInSection < 0 || rowInSection >= sections_[section].count()) return -1;
  return headerRows_[section] + 1 + rowInSection;
}

// Turns an entry into title, subtitle and picture. Devices arrive as a map, keychain entries as
// plain text whose meaning is read from its shape. The order of the cases matters: a known
// database is recognised before the number of hyphen-separated parts is looked at.
KvKeychainPrefPane::EntryLook KvKeychainPrefPane::lookForEntry(const QVariant& entry) const {
  EntryLook look;
  if (entry.typeId() == QMetaType::QVariantMap) {
    const QVariantMap record = entry.toMap();
    look.title = record.value(QStringLiteral("PeerName")).toString();
    const QDateTime accepted = record.value(QStringLiteral("PeerAcceptDate")).toDateTime();
    if (accepted.isValid())
      look.subtitle = QLocale().toString(accepted.date(), QLocale::ShortFormat);
    // A device is finished here with its own picture; without a valid acceptance date its subtitle
    // stays empty.
    look.svg = devicePicture(record.value(QStringLiteral("PeerDeviceType")).toString());
    return look;
  }
  const QString text = entry.toString();
  const QStringList parts = text.split(QLatin1Char('-'));
  // A known database is named whatever the shape of its ID. Copies of a package share the ID
  // and so the password: each of them is named, none picked.
  const QStringList databaseNames =
      isOwnDatabaseID(text) ? QStringList{openDatabaseManager()->databasePresentationName()}
                            : knownDatabaseNames(text);
  if (!databaseNames.isEmpty()) {
    look.title = databaseNames.join(QStringLiteral(", "));
    if (databaseNames.size() > 1) look.subtitle = kvp::tr("_DB_SHARED_IDENTITY_TITLE");
    look.keysPicture = true;
  } else if (onlineManager_ && parts.size() == 3 && parts[0].size() <= 3) {
    // For 280-10020030-user1 the title is user1 and the subtitle 10020030, followed by the bank's
    // name when the online manager knows one.
    look.title = parts[2];
    const QString name = onlineManager_->bankNameForBankIDAndCountry(parts[1], parts[0].toInt());
    look.subtitle = name.isEmpty() ? parts[1] : QStringLiteral("%1 - %2").arg(parts[1], name);
    look.image = onlineManager_->imageForBankIDAndCountry(parts[1], parts[0].toInt());
    // The keys picture stands in when there is no image for the bank.
    look.keysPicture = look.image.isNull();
  } else if (onlineManager_ && parts.size() == 4 && parts[0].size() <= 3) {
    // In the four-part form the last part is the title and the two middle ones form the subtitle.
    look.title = parts[3];
    look.subtitle = QStringLiteral("%1 - %2").arg(parts[1], parts[2]);
    look.keysPicture = true;
  } else if (isDatabaseIDText(parts)) {
    // The text has the shape of a database ID but no database with it was found, so a general
    // title replaces the bare ID.
    look.title = kvp::tr("_DB_UNKNOWN_TITLE");
    look.keysPicture = true;
  } else {
    // Text of any other shape is shown as it is, without a picture.
    look.title = text;
  }
  return look;
}

bool KvKeychainPrefPane::isDatabaseIDText(const QStringList& parts) {
  // Databases made here carry a UUID (five groups, the demo's behind a prefix); older ones
  // carried seven groups.
  return parts.size() == 5 || parts.size() == 7;
}

QStringList KvKeychainPrefPane::knownDatabaseNames(const QString& id) const {
  KvCMainAppManagerInterface* main = KvCMainAppManagerInterface::defaultManager();
  KvCDatabaseManagerInterface* databases = main ? main->databaseManager() : nullptr;
  QStringList names;
  // Without a database manager the result is empty, and lookForEntry then goes by the shape of the
  // text.
  if (!databases) return names;
  // Each file found adds a name, so a package and its copy with the same ID give two.
  for (const QUrl& url : databases->databasesWithDatabaseID(id))
    names << databases->databaseNameFromDatabaseFileName(
        QFileInfo(url.toLocalFile()).completeBaseName());
  return names;
}

bool KvKeychainPrefPane::isOwnDatabaseID(const QString& id) const {
  KvCOpenDatabaseManager* manager = openDatabaseManager();
  // An empty ID never matches, and the open database must also have a file address to count.
  return manager && !manager->databaseURL().isEmpty() && !id.isEmpty() &&
         manager->databaseID() == id;
}

void KvKeychainPrefPane::updateDeleteButtonStatus() {
  KvKeyChainPrefPanView* view = paneView();
  if (!view) return;
  KvOsxTableView* inner = view->tableView()->osxTableView();
  // The button needs a selected row to work and disappears altogether when the list is empty.
  view->deleteButton()->setEnabled(inner && inner->selectedRow() >= 0);
  view->deleteButton()->setHidden(countOfRows_ == 0);
}

void KvKeychainPrefPane::deleteEntryInKeychain() {
  KvKeyChainPrefPanView* view = paneView();
  KvOsxTableView* inner = view ? view->tableView()->osxTableView() : nullptr;
  if (!inner) return;
  // Without a selection the row is -1; both lookups then give -1 as well, and deleteRowInSection
  // refuses the call.
  const int row = inner->selectedRow();
  deleteRowInSection(rowInSectionForRow(row), sectionForRow(row));
  updateDeleteButtonStatus();
  view->updateVisibilityOfBorderView();
}

bool KvKeychainPrefPane::deleteRowInSection(int rowInSection, int sectionIndex) {
  // Rejects header rows and anything outside the current list before sections_ is indexed.
  if (rowForSectionAndRowInSection(sectionIndex, rowInSection) < 0) return false;
  // This is a reference into sections_, which the rebuilding calls below empty, so it must not be
  // used after them.
  const Section& section = sections_[sectionIndex];
  bool deleted = false;
  switch (section.kind) {
    case SectionKind::DatabasePasswords: {
      const QString id = section.entries[rowInSection];
      // The open database's own entry goes through the checkbox's method, so the box is cleared
      // along with it. That call does not reload, as the list is rebuilt at the end of this
      // method.
      deleted = isOwnDatabaseID(id)
                    ? saveToKeychainWithReloadingCheckboxUpdate(false, false, true)
                    : KvKeychainController::deletePasswordForServiceAccount(section.service, id);
      break;
    }
    case SectionKind::WLANDevices: {
      kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
      // The dictionary is a copy: the device is taken out of it and the whole is written back
      // under the same key.
      QVariantMap allowed = defaults.dictionaryForKey(devicesWiFiSyncAlwaysAllowedKey());
      allowed.remove(section.devices[rowInSection].value(QStringLiteral("Identifier")).toString());
      defaults.setObjectForKey(allowed, devicesWiFiSyncAlwaysAllowedKey());
      getInformationForTableViewWithReloading(true);
      return false;
    }
    default:
      deleted = KvKeychainController::deletePasswordForServiceAccount(
          section.service, section.entries[rowInSection]);
      break;
  }
  // A refused deletion leaves list and selection as they were.
  if (!deleted) return false;
  // The selection is dropped before the reload, since the same row number could then stand for
  // another entry and a second press of the delete key would remove that one.
  if (KvKeyChainPrefPanView* view = paneView())
    if (KvOsxTableView* inner = view->tableView()->osxTableView())
      inner->selectRowIndexes({}, false);
  getInformationForTableViewWithReloading(true);
  return true;
}

// ---- Table ----------------------------------------------------------------------------------

int KvKeychainPrefPane::numberOfRowsInTableView(KvTableView& /*table*/) { return countOfRows_; }

std::optional<double> KvKeychainPrefPane::heightOfRow(KvTableView& /*table*/, int row) {
  return isHeaderRow(row) ? 20.0 : 44.0;
}

QWidget* KvKeychainPrefPane::rowViewForRow(KvTableView& table, int /*row*/) {
  const QString identifier = QStringLiteral("selectionRowView");
  KvOsxTableView* inner = table.osxTableView();
  // A row view the table can spare is used again. New ones carry the identifier as their object
  // name, and the cells and headers below do the same.
  if (KvTableRowView* reused = inner ? inner->makeRowViewWithIdentifier(identifier) : nullptr)
    return reused;
  auto* view = new KvOsxStdSelectionRowView();
  view->setFrame(QRectF(0, 0, 200, 44));
  view->setObjectName(identifier);
  return view;
}

QWidget* KvKeychainPrefPane::viewForRow(KvTableView& table, int row) {
  const int sectionIndex = sectionForRow(row);
  // A row that is no longer in the model gets no view.
  if (sectionIndex < 0) return nullptr;
  const Section& section = sections_[sectionIndex];
  KvOsxTableView* inner = table.osxTableView();
  if (isHeaderRow(row)) {
    const QString identifier = QStringLiteral("SectionView");
    auto* header =
        dynamic_cast<KvSectionView*>(inner ? inner->makeViewWithIdentifier(identifier) : nullptr);
    if (!header) {
      header = new KvSectionView(QRectF(0, 0, 100, 100));
      header->setObjectName(identifier);
    }
    // A header may be a reused one from another section, so its colour, picture and texts are set
    // on every call.
    header->setBorderColor(KvColor::colorWithRedGreenBlueAlpha(0.86, 0.86, 0.86, 1));
    switch (section.kind) {
      case SectionKind::HbciPins:
        header->setSvgData(sectionSVG("logo_hbci.svg", true));
        break;
      case SectionKind::OfxPins:
        header->setSvgData(sectionSVG("logo_ofx.svg", true));
        break;
      case SectionKind::Generic:
        header->setImage(KvPasswordController::keysPicture());
        break;
      case SectionKind::DatabasePasswords:
        header->setSvgData(sectionSVG("database.svg", false));
        break;
      case SectionKind::WLANDevices:
        header->setSvgData(sectionSVG("wifi.svg", false));
        break;
    }
    header->setDetailText(section.name);
    header->setCountText(QString::number(section.count()));
    return header;
  }
  const QString identifier = QStringLiteral("RowView");
  auto* cell = dynamic_cast<KvSimpleTableViewCellView*>(
      inner ? inner->makeViewWithIdentifier(identifier) : nullptr);
  if (!cell) {
    cell = new KvSimpleTableViewCellView(QRectF(0, 0, table.width(), 44));
    cell->setObjectName(identifier);
  }
  // Header rows have returned above and the section is valid, so the index is never negative here.
  const int index = rowInSectionForRow(row);
  const QVariant entry = section.kind == SectionKind::WLANDevices
                             ? QVariant(section.devices[index])
                             : QVariant(section.entries[index]);
  const EntryLook look = lookForEntry(entry);
  cell->setTitle(look.title);
  cell->setSubTitle(look.subtitle);
  // A text entry's picture goes into the image view as a bitmap; a device's is an SVG there.
  if (look.svg) {
    cell->setSvgData(look.svg);
  } else {
    // A reused cell may still hold a device's drawing, which has to be cleared before the bitmap
    // is set.
    cell->setSvgData(nullptr);
    cell->setImage(look.keysPicture ? KvPasswordController::keysPicture() : look.image);
  }
  // Titles and picture may differ from those of the cell's last use, so it is laid out at once.
  cell->layoutSubviews();
  return cell;
}

// Handles the inner table's keys and clicks. A delete key with a selected row deletes the entry
// and goes no further; other presses are passed to the table here, so that the pane can react
// after the selection has changed.
bool KvKeychainPrefPane::eventFilter(QObject* watched, QEvent* event) {
  KvKeyChainPrefPanView* view = paneView();
  KvOsxTableView* inner = view ? view->tableView()->osxTableView() : nullptr;
  if (!inner || watched != inner) return QObject::eventFilter(watched, event);
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Without a selected row these keys are treated like any other key press.
    if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && inner->selectedRow() >= 0) {
      deleteEntryInKeychain();
      return true;
    }
  }
  if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::KeyPress)
    return QObject::eventFilter(watched, event);
  // Handling the event can run code that destroys the table or this pane, so both are watched and
  // tested afterwards.
  const QPointer<KvOsxTableView> alive(inner);
  const QPointer<KvKeychainPrefPane> self(this);
  // The table processes the event now, so the selection is already the new one when it is read.
  // True is returned afterwards, because Qt would otherwise deliver the same event a second time.
  watched->event(event);
  if (alive && self) tableViewSelectionDidChange();
  return true;
}

void KvKeychainPrefPane::tableViewSelectionDidChange() {
  KvKeyChainPrefPanView* view = paneView();
  KvOsxTableView* inner = view ? view->tableView()->osxTableView() : nullptr;
  if (!inner) return;
  // Header rows cannot be selected.
  if (isHeaderRow(inner->selectedRow())) inner->selectRowIndexes({}, false);
  updateDeleteButtonStatus();
}

// ---- The database password ------------------------------------------------------------------

void KvKeychainPrefPane::addOrChangeDBPassword() {
  KvCOpenDatabaseManager* manager = openDatabaseManager();
  if (!manager) return;
  // Without a present password there is no old one to ask for; the null text passed on stands for
  // that.
  if (!manager->isPasswordProtected()) {
    askUserForNewPasswordAndCheckWithOldPassword(QString());
    return;
  }
  KvErrorPtr error;
  // The answer can come after the pane is gone; the guarded pointer then turns it into nothing.
  const QPointer<KvKeychainPrefPane> self(this);
  if (!manager->askUserForDatabasePasswordWithErrorTargetActionCancelActionUserInfo(
          &error,
          [self](const QString& password, const QVariant&) {
            if (self) self->enteredOldPasswordForChange(password);
          },
          [](const QVariant&) {}, QVariant()))
    present(error);
}

void KvKeychainPrefPane::enteredOldPasswordForChange(QString password) {
  KvCOpenDatabaseManager* manager = openDatabaseManager();
  if (!manager) {
    kvp::SecureBuffer::wipe(password);
    return;
  }
  KvErrorPtr error;
  // The new password is asked for only after the old one proved right; the dialog takes the old
  // text along, because the change itself needs it again.
  if (isCurrentPassword(*manager, password, &error))
    askUserForNewPasswordAndCheckWithOldPassword(password);
  else
    present(error);
  // Reached by both outcomes, so the entered text is wiped whether or not it was right.
  kvp::SecureBuffer::wipe(password);
}

bool KvKeychainPrefPane::isCurrentPassword(KvCOpenDatabaseManager& manager, const QString& password,
                                           KvErrorPtr* error) {
  // While the database waits after wrong passwords the answer is refused at once, untried.
  if (manager.secondsBeforeNextPasswordTry() > 0)
    return manager.isDatabasePasswordCorrect(password, error);
  // Checking takes a moment on the window's thread: a drawn message says so meanwhile. Should
  // the database go while the message is drawn, nothing is checked.
  bool right = false;
  // Showing the message can let other events run, so the database is watched rather than trusted
  // to stay.
  const QPointer<KvCOpenDatabaseManager> database(&manager);
  // The block captures locals by reference and its result is returned right below, so it has to be
  // done before runShowing returns.
  KvBusySheet::runShowing(paneView(), kvp::tr("_DB_PASSWORD_CHECKING"), [&] {
    if (database) right = database->isDatabasePasswordCorrect(password, error);
  });
  return right;
}

// Opens the dialog with two fields for the new password and its repetition. Returns the alert, or
// null when there is no database or the dialog could not be started.
std::shared_ptr<KvAlert> KvKeychainPrefPane::askUserForNewPasswordAndCheckWithOldPassword(
    const QString& old) {
  KvCOpenDatabaseManager* manager = openDatabaseManager();
  if (!manager) return nullptr;
  auto alert =
      std::make_shared<KvAlert>(kvp::tr("_DB_PASSWORD_ADD"), kvp::tr("_DB_PASSWORD_NEW_DESC"), true,
                                nullptr, QVariant(), 2, QList<bool>{true, true});
  alert->setDescriptionStringForTextField(kvp::tr("_DB_PASSWORD_NEW"), 0);
  alert->setDescriptionStringForTextField(kvp::tr("_DB_PASSWORD_NEW_REPEAT"), 1);
  // The dialog is attached to the window only when the view lies inside one; a view that is its
  // own window is not used as holder.
  if (KvKeyChainPrefPanView* view = paneView(); view && view->window() != view)
    alert->setSheetHolderWindow(view->window());
  alert->setDialogResultMode(3);
  alert->setDialogResultTarget(this);
  const QPointer<KvKeychainPrefPane> self(this);
  alert->setDialogResultAction([self](const QVariant& result, const QVariant& userInfo) {
    if (self) self->enteredNewPasswordsForChange(result, userInfo);
  });
  alert->setDialogCancelAction([](const QVariant&) {});
  // The old password travels with the dialog as its user information. None at all becomes an empty
  // value, which arrives as an empty text in enteredNewPasswordsForChange.
  alert->setDialogUserInfo(old.isNull() ? QVariant() : QVariant(old));
  if (!alert->runWithDialogManager(manager->dialogManager())) return nullptr;
  newPasswordAlert_ = alert;
  return alert;
}

void KvKeychainPrefPane::enteredNewPasswordsForChange(const QVariant& texts,
                                                      const QVariant& userInfo) {
  KvCOpenDatabaseManager* manager = openDatabaseManager();
  // The result must be a list of exactly two texts, one per field; anything else is ignored.
  if (!manager || texts.typeId() != QMetaType::QStringList) return;
  QStringList entered = texts.toStringList();
  if (entered.size() != 2) return;
  QString first = entered[0], second = entered[1];
  entered.clear();
  QString old = userInfo.toString();
  // Unusable entries are reported and nothing is changed. Valid ones are dropped without a message
  // while an earlier change is still running.
  if (const QString problem = newPasswordsProblem(first, second); !problem.isEmpty())
    present(KvError::errorWithTitleDescription(kvp::tr("_ERROR"), problem));
  else if (!changingPassword_)
    startPasswordChange(*manager, first, old);
  // These texts can be wiped although the change may still be running, because startPasswordChange
  // has put its own copies into secure buffers.
  kvp::SecureBuffer::wipe(first);
  kvp::SecureBuffer::wipe(second);
  kvp::SecureBuffer::wipe(old);
}

void KvKeychainPrefPane::startPasswordChange(KvCOpenDatabaseManager& manager,
                                             const QString& newPassword, const QString& old) {
  // The new password's keys take a moment to derive: that runs on a thread of its own while a
  // drawn message says what goes on and the window's thread stays free; the re-keying with them
  // follows here. The worker holds its own wiped copies of the texts and touches nothing else.
  // Should the pane go first, nothing is changed and the copies are wiped.
  struct Change {
    kvp::SecureBuffer newPassword;
    kvp::SecureBuffer old;
    // Remembers whether there was an old password; this later decides between passing its text or
    // a null one, and between the changed and the set message.
    bool hadPassword = false;
    std::shared_ptr<KvCOpenDatabaseManager::PreparedPasswordKeys> prepared;
  };
  // Shared by the worker and the finishing block, so the buffers live until the last of the two
  // lets go.
  auto change = std::make_shared<Change>();
  change->newPassword = kvp::SecureBuffer(newPassword);
  change->old = kvp::SecureBuffer(old);
  change->hadPassword = !old.isEmpty();
  const QPointer<KvCOpenDatabaseManager> database(&manager);
  // Set before the work starts, so that a second request is turned away from then on.
  changingPassword_ = true;
  KvBusySheet::runInBackgroundShowing(
      paneView(), kvp::tr("_DB_PASSWORD_SETTING_PROGRESS"), this,
      [change] {
        // The worker fills only the prepared keys, and the finishing block reads them after it is
        // done.
        QString text = change->newPassword.toString();
        change->prepared = KvCOpenDatabaseManager::preparePasswordKeys(text);
        kvp::SecureBuffer::wipe(text);
      },
      [this, change, database] {
        // Cleared before any early return; otherwise a change given up halfway would block all
        // later ones.
        changingPassword_ = false;
        // Should the database or the pane's view go meanwhile, nothing is changed.
        if (!database || !paneView() || openDatabaseManager() != database.data()) return;
        // Changing the password may set off other code, so pane and database are tested again
        // before the view is touched.
        const QPointer<KvKeychainPrefPane> self(this);
        KvErrorPtr error;
        QString newText = change->newPassword.toString();
        QString oldText = change->hadPassword ? change->old.toString() : QString();
        const bool changed = database->setNewPasswordWithOldPasswordError(newText, oldText, &error,
                                                                          change->prepared);
        kvp::SecureBuffer::wipe(newText);
        kvp::SecureBuffer::wipe(oldText);
        // The derived keys have served their purpose and are released at once, not with the end of
        // the block.
        change->prepared.reset();
        if (!self || !database) return;
        if (changed) {
          if (KvKeyChainPrefPanView* view = paneView())
            view->updateDatabasePasswordGUIWith(database);
          KvErrorPtr info = KvError::informationWithTitleDescription(
              kvp::tr("_DB_PASSWORD"),
              kvp::tr(change->hadPassword ? "_DB_PASSWORD_CHANGED" : "_DB_PASSWORD_SET"));
          // A change can succeed and still bring an error along; it is then attached to the
          // success message, not shown as a failure.
          if (error) info->addSubError(error);
          present(info);
        } else {
          present(error);
        }
        // Read again after success and failure alike, so the list matches what the keychain holds
        // now.
        getInformationForTableViewWithReloading(true);
      });
}

bool KvKeychainPrefPane::isChangingPassword() const { return changingPassword_; }

void KvKeychainPrefPane::deleteDBPassword() {
  KvCOpenDatabaseManager* manager = openDatabaseManager();
  if (!manager) return;
  // For a database connected to iCloud the removal is refused before the user is asked for a
  // password.
  if (manager->isDatabaseConnectedToiCloud()) {
    present(
        KvError::errorWithTitleDescription(kvp::tr("_DB_PASSWORD_DELETE_FAILED"),
                                           kvp::tr("_DB_PASSWORD_DELETE_FAILED_ICLOUD_REASON")));
    return;
  }
  KvErrorPtr error;
  const QPointer<KvKeychainPrefPane> self(this);
  if (!manager->askUserForDatabasePasswordWithErrorTargetActionCancelActionUserInfo(
          &error,
          [self](const QString& password, const QVariant&) {
            if (self) self->enteredOldPasswordForDelete(password);
          },
          [](const QVariant&) {}, QVariant()))
    present(error);
}

void KvKeychainPrefPane::enteredOldPasswordForDelete(QString password) {
  KvCOpenDatabaseManager* manager = openDatabaseManager();
  // A null password ends the removal without a message, whereas an empty but non-null one is still
  // checked.
  if (!manager || password.isNull()) {
    kvp::SecureBuffer::wipe(password);
    return;
  }
  KvErrorPtr error;
  const QPointer<KvCOpenDatabaseManager> database(manager);
  // The check comes first and may outlast the database, so the pointer is tested after it. The
  // null text as new password is what removes the protection.
  if (isCurrentPassword(*manager, password, &error) && database)
    database->setNewPasswordWithOldPasswordError(QString(), password, &error);
  kvp::SecureBuffer::wipe(password);
  if (!database) return;
  if (KvKeyChainPrefPanView* view = paneView()) view->updateDatabasePasswordGUIWith(manager);
  getInformationForTableViewWithReloading(true);
  // After a successful removal the error is normally null and nothing appears.
  present(error);
}

// Stores the open database's password in the keychain or removes it, filed under the database ID.
// The result says whether that worked, and the two flags let each caller choose whether the list
// and the checkbox follow.
bool KvKeychainPrefPane::saveToKeychainWithReloadingCheckboxUpdate(bool save, bool reload,
                                                                   bool updateBox) {
  KvCOpenDatabaseManager* manager = openDatabaseManager();
  const QString id = manager ? manager->databaseID() : QString();
  // Without an ID there is no name to file the password under, so nothing is done.
  if (id.isEmpty()) return false;
  bool done = false;
  if (save) {
    // The password comes from the open database's cache, so the user is not asked; with an empty
    // cache nothing is saved.
    QString password = manager->cachedDatabasePassword();
    KvErrorPtr error;
    // An entry already present under this ID also counts as done, even when writing it failed; the
    // error of the failed attempt is shown all the same.
    done = !password.isEmpty() &&
           (KvKeychainController::addOrUpdatePasswordForServiceAccountPassword(
                KvKeychainController::databasePasswordServiceName(), id, password, &error) ||
            KvKeychainController::getDatabasePasswordNames().contains(id));
    kvp::SecureBuffer::wipe(password);
    present(error);
  } else {
    done = KvKeychainController::deletePasswordForServiceAccount(
        KvKeychainController::databasePasswordServiceName(), id);
  }
  if (updateBox)
    if (KvKeyChainPrefPanView* view = paneView())
      view->saveToKeychainCheckbox()->setCheckboxState(save ? 1 : 0);
  // Saving or removing adds or drops a list row, so the list is read again, but only if something
  // was done.
  if (reload && done) getInformationForTableViewWithReloading(true);
  return done;
}

void KvKeychainPrefPane::saveToKeychainChanged() {
  // The user's click has already set the box, so it is left alone here and only the list is
  // reloaded.
  if (KvKeyChainPrefPanView* view = paneView())
    saveToKeychainWithReloadingCheckboxUpdate(view->saveToKeychainCheckbox()->isON(), true, false);
}
