/*
 * Feeds the settings section's pane list and keeps the content area in step with the row selected
 * in it. The rows are four fixed panes, a separator, the online-providers pane and an indented
 * sub-pane for each HBCI or OFX provider; they are dropped and rebuilt as a whole when the
 * database manager changes or a provider is added or deleted. Clicks, keys and selections made by
 * code all end in tableViewSelectionDidChange, which unloads the old pane before it hosts the new
 * one. The current pane is owned by its row, so it is always unloaded and forgotten before the
 * rows are cleared.
 */
#include "KvSettingsOrganizerDataSource.h"

#include <QtCore/QEvent>
#include <QtCore/QScopedValueRollback>
#include <QtWidgets/QWidget>

#include <functional>
#include <set>

#include "KvAlert.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOFXProvider.h"
#include "KvCOnlineManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvDBSettingsSectionGuiCtrl.h"
#include "KvDeferredRelease.h"
#include "KvError.h"
#include "KvHBCIProviderPrefPane.h"
#include "KvLabel.h"
#include "KvGeneralPrefPane.h"
#include "KvKeychainPrefPane.h"
#include "KvLogsPrefPane.h"
#include "KvWLANSyncPrefPane.h"
#include "KvOFXProviderPrefPane.h"
#include "KvOnlineProviderPrefPane.h"
#include "KvOsxStdSelectionRowView.h"
#include "KvOsxTableView.h"
#include "KvSeperatorView.h"
#include "KvSettingsProviderCheck.h"
#include "KvSettingsStandInPane.h"
#include "KvSimpleTableViewCellView.h"
#include "KvTableView.h"
#include "Localization.h"
#include "SVGData.h"

namespace {

using Kind = KvPreferencePaneInterface::Kind;

// The panes before the separator, in list order: kind, name key and symbol.
struct StandardPane {
  Kind kind;
  const char* nameKey;
  const char* symbol;
};
constexpr StandardPane kStandardPanes[] = {
    {Kind::General, "_GENERAL", "settings_prefs.svg"},
    {Kind::Logs, "_DB_LOGS", "logs.svg"},
    {Kind::Keychain, "_DB_PINS_AND_PASSWORDS", "keys.svg"},
    {Kind::WLANSync, "_WLAN_SYNC_TITLE", "wifi.svg"},
};

// The scale of the window holding the widget, used to ask a pane for a fitting bitmap icon.
// Without a widget, or with a ratio that is not positive, it is 1.
double windowScaleFactor(const QWidget* widget) {
  const QWidget* window = widget ? widget->window() : nullptr;
  const double ratio = window ? window->devicePixelRatioF() : 1.0;
  return ratio > 0 ? ratio : 1.0;
}

}  // namespace

const KvSettingsOrganizerDataSource::RowLook& KvSettingsOrganizerDataSource::rowLook(RowKind kind) {
  static const RowLook looks[] = {
      {RowKind::Pane, 40, "SettingsCellView", true},
      {RowKind::Separator, 10, "SeperatorCellView", false},
  };
  // The entries are picked by position and their own kind is not consulted, so the Pane entry must
  // stay first and the Separator entry second. The array is static, which keeps the returned
  // reference valid.
  return looks[kind == RowKind::Pane ? 0 : 1];
}

KvSettingsOrganizerDataSource::KvSettingsOrganizerDataSource(KvDBSettingsSectionGuiCtrl* guiCtrl)
    : guiCtrl_(guiCtrl) {
  // No database manager has been handed over yet, so the list starts with its six fixed rows; the
  // provider panes follow with setOpenDatabaseManager.
  addStandardPrefPanes();
}

KvSettingsOrganizerDataSource::~KvSettingsOrganizerDataSource() {
  // The table and the online manager let go of this object before the rows are cleared, so neither
  // can ask for rows or report a change halfway through.
  setDbTableView(nullptr);
  guiCtrl_ = nullptr;
  if (onlineManager_) onlineManager_->removeOnlineSettingsGuiController(this);
  onlineManager_ = nullptr;
  clearPanes();
}

// ---- Managers and table ----------------------------------------------------------------------

void KvSettingsOrganizerDataSource::setOpenDatabaseManager(KvCOpenDatabaseManager* manager) {
  if (manager == openDatabaseManager_) return;
  // The old online manager has to be left while the pointer to it is still held; the new one is
  // joined only after the switch.
  if (onlineManager_) onlineManager_->removeOnlineSettingsGuiController(this);
  openDatabaseManager_ = manager;
  // A missing online manager, or one of another type, counts as none: the list then has no
  // provider rows.
  onlineManager_ = manager ? dynamic_cast<KvCOnlineManager*>(manager->onlineManager()) : nullptr;
  if (onlineManager_) onlineManager_->addOnlineSettingsGuiController(this);
  // Both manager members must be set by now, because building the panes reads them.
  reloadStandardPanes();
  if (table_) updateTableView();
}

void KvSettingsOrganizerDataSource::setDbTableView(KvTableView* table) {
  if (table == table_) return;
  if (table_) {
    // The old table must forget this object in both roles, as data source and as event filter,
    // before the new one takes its place.
    table_->setDataSource(nullptr);
    if (KvOsxTableView* inner = table_->osxTableView()) inner->removeEventFilter(this);
  }
  table_ = table;
  if (!table) return;
  table->setDataSource(this);
  // The filter sits on the inner table because that is the widget whose mouse and key events
  // change the selection.
  if (KvOsxTableView* inner = table->osxTableView()) inner->installEventFilter(this);
  table->reloadData();
}

// ---- Panes -----------------------------------------------------------------------------------

void KvSettingsOrganizerDataSource::appendPane(std::shared_ptr<KvPreferencePane> pane) {
  rows_.append(Row{RowKind::Pane, std::move(pane)});
}

// Only appends, so rows_ has to be empty beforehand: it is called from the constructor and, after
// clearPanes, from reloadStandardPanes.
void KvSettingsOrganizerDataSource::addStandardPrefPanes() {
  for (const StandardPane& standard : kStandardPanes) {
    if (standard.kind == Kind::Keychain)
      appendPane(std::make_shared<KvKeychainPrefPane>());
    else if (standard.kind == Kind::General)
      appendPane(std::make_shared<KvGeneralPrefPane>());
    else if (standard.kind == Kind::Logs)
      appendPane(std::make_shared<KvLogsPrefPane>());
    else if (standard.kind == Kind::WLANSync)
      appendPane(std::make_shared<KvWLANSyncPrefPane>());
    else
      appendPane(std::make_shared<KvSettingsStandInPane>(standard.kind, standard.nameKey,
                                                         standard.symbol));
  }
  rows_.append(Row{RowKind::Separator, nullptr});
  // This pane gets its managers from updateExistingPanes at the end, unlike the provider panes,
  // which receive the online manager right here.
  appendPane(std::make_shared<KvOnlineProviderPrefPane>());
  // The providers are walked in a snapshot: creating a pane may make the manager report again.
  if (onlineManager_)
    if (const auto providers = onlineManager_->allOnlineProviders()) {
      const QList<KvCDOnlineProvider*> snapshot = *providers;
      for (KvCDOnlineProvider* provider : snapshot) {
        // A provider that is neither HBCI nor OFX gets no row.
        if (auto* hbci = dynamic_cast<KvCDHBCIProvider*>(provider)) {
          auto pane = std::make_shared<KvHBCIProviderPrefPane>();
          pane->setIsSubPane(true);
          // The manager goes in before the provider, so that setHbciProvider runs with the manager
          // already in place.
          pane->setOnlineManager(onlineManager_);
          pane->setHbciProvider(hbci);
          appendPane(std::move(pane));
        } else if (auto* ofx = dynamic_cast<KvCDOFXProvider*>(provider)) {
          auto pane = std::make_shared<KvOFXProviderPrefPane>();
          pane->setIsSubPane(true);
          pane->setOnlineManager(onlineManager_);
          pane->setOfxProvider(ofx);
          appendPane(std::move(pane));
        }
      }
    }
  updateExistingPanes();
}

// Hands the current managers to the panes that are already in the list. It can be repeated at
// will, and it passes on null pointers too, which is how the online-providers pane loses a dying
// online manager.
void KvSettingsOrganizerDataSource::updateExistingPanes() {
  for (const Row& row : rows_) {
    if (!row.pane) continue;
    switch (row.pane->kind()) {
      case Kind::OnlineProviders:
        // The cast is unchecked and relies on kind(): a pane of another class must never report
        // OnlineProviders.
        static_cast<KvOnlineProviderPrefPane*>(row.pane.get())->setOnlineManager(onlineManager_);
        row.pane->setOpenDatabaseManager(openDatabaseManager_);
        break;
      case Kind::General:
      case Kind::Logs:
      case Kind::Keychain:
      case Kind::WLANSync:
        row.pane->setOpenDatabaseManager(openDatabaseManager_);
        break;
      case Kind::HBCIProvider:
      case Kind::OFXProvider:
        // The online manager is not renewed here, since provider panes got it when they were made;
        // onlineManagerWillDeallocate therefore has to tell them separately when it goes.
        row.pane->setOpenDatabaseManager(openDatabaseManager_);
        break;
    }
  }
}

// The pane stays in its row and can be loaded again. The content area is not told, so a caller
// that selects nothing afterwards has to bring up the no-selection view itself.
void KvSettingsOrganizerDataSource::unloadCurrentPane() {
  if (!currentPane_) return;
  currentPane_->unloadGuiElements();
  currentPane_ = nullptr;
}

void KvSettingsOrganizerDataSource::clearPanes() {
  // Has to come before the rows go, because currentPane_ points to a pane that they own.
  unloadCurrentPane();
  // Emptying rows_ first means that a call coming back in while a pane unloads sees an empty list,
  // and that the loop walks a list nobody else can change.
  const QList<Row> old = std::exchange(rows_, {});
  for (const Row& row : old) {
    if (!row.pane) continue;
    // The pane that was current is unloaded a second time here, and others may never have been
    // loaded, so unloadGuiElements must cope with having nothing to unload.
    row.pane->unloadGuiElements();
    // Detached at once, so no registry calls a dropped pane; freed once the call that led
    // here (possibly the pane's own) has returned.
    switch (row.pane->kind()) {
      case Kind::HBCIProvider: {
        auto* pane = static_cast<KvHBCIProviderPrefPane*>(row.pane.get());
        // The reverse of the order used when the pane was made: the provider goes while the
        // manager is still set.
        pane->setHbciProvider(nullptr);
        pane->setOnlineManager(nullptr);
        break;
      }
      case Kind::OFXProvider: {
        auto* pane = static_cast<KvOFXProviderPrefPane*>(row.pane.get());
        pane->setOfxProvider(nullptr);
        pane->setOnlineManager(nullptr);
        break;
      }
      default:
        row.pane->setOpenDatabaseManager(nullptr);
        break;
    }
    // The local list dies at the end of this function; this extra reference keeps the pane alive
    // beyond it.
    KvDeferredRelease::afterThisTurn(row.pane);
  }
}

// Leaves no current pane and does not touch the table, so callers follow it with updateTableView
// when there is a table.
void KvSettingsOrganizerDataSource::reloadStandardPanes() {
  clearPanes();
  addStandardPrefPanes();
}

// Null means either a row outside the list or the separator; use rowKindAtRow to ask for the kind
// of a row.
KvPreferencePane* KvSettingsOrganizerDataSource::paneAtRow(int row) const {
  return row >= 0 && row < rows_.size() ? rows_[row].pane.get() : nullptr;
}

// A row outside the list counts as a separator and is thereby not selectable.
KvSettingsOrganizerDataSource::RowKind KvSettingsOrganizerDataSource::rowKindAtRow(int row) const {
  return row >= 0 && row < rows_.size() ? rows_[row].kind : RowKind::Separator;
}

// Compares addresses and gives -1 for null or an unlisted pane. With the fixed rows at 0 to 5, the
// first provider pane is at row 6.
int KvSettingsOrganizerDataSource::rowOfPane(const KvPreferencePane* pane) const {
  if (!pane) return -1;
  for (int row = 0; row < rows_.size(); ++row)
    if (rows_[row].pane.get() == pane) return row;
  return -1;
}

// Keeps one entry per row so that indexes match the table's rows; the separator's entry is null
// and callers must check for it.
QList<KvPreferencePaneInterface*> KvSettingsOrganizerDataSource::panes() const {
  QList<KvPreferencePaneInterface*> list;
  list.reserve(rows_.size());
  for (const Row& row : rows_) list.append(row.pane.get());
  return list;
}

KvPreferencePaneInterface* KvSettingsOrganizerDataSource::selectedPane() const {
  return currentPane_;
}

// ---- Table -----------------------------------------------------------------------------------

void KvSettingsOrganizerDataSource::updateTableView() {
  if (!table_) return;
  table_->reloadData();
  // This is the state after each rebuild, as clearPanes drops the current pane: the highlight is
  // removed and the content area shows that nothing is selected.
  if (!currentPane_) {
    if (KvOsxTableView* inner = table_->osxTableView()) inner->selectRowIndexes({}, false);
    if (guiCtrl_) guiCtrl_->showNoSelectionView();
    return;
  }
  // Only the highlight is restored; the pane itself stays loaded as it is.
  const int row = rowOfPane(currentPane_);
  if (row >= 0)
    if (KvOsxTableView* inner = table_->osxTableView()) inner->selectRowIndexes({row}, false);
}

int KvSettingsOrganizerDataSource::numberOfRowsInTableView(KvTableView& /*table*/) {
  return table_ ? int(rows_.size()) : 0;
}

std::optional<double> KvSettingsOrganizerDataSource::heightOfRow(KvTableView& /*table*/, int row) {
  return rowLook(rowKindAtRow(row)).height;
}

QWidget* KvSettingsOrganizerDataSource::rowViewForRow(KvTableView& table, int row) {
  KvOsxTableView* inner = table.osxTableView();
  KvTableRowView* view =
      inner ? inner->makeRowViewWithIdentifier(selectionRowViewIdentifier()) : nullptr;
  // A new row view is made when none can be reused. It carries the identifier as its object name,
  // the same one that was asked for above.
  if (!view) {
    auto* made = new KvOsxStdSelectionRowView();
    made->setFrame(QRectF(0, 0, 200, rowLook(rowKindAtRow(row)).height));
    made->setObjectName(selectionRowViewIdentifier());
    view = made;
  }
  return view;
}

QWidget* KvSettingsOrganizerDataSource::viewForRow(KvTableView& table, int row) {
  const RowKind kind = rowKindAtRow(row);
  const RowLook& look = rowLook(kind);
  const QString identifier = QString::fromLatin1(look.cellIdentifier);
  KvOsxTableView* inner = table.osxTableView();
  QWidget* reused = inner ? inner->makeViewWithIdentifier(identifier) : nullptr;
  // A separator shows nothing that depends on the row, so a reused one can go back unchanged.
  if (kind == RowKind::Separator) {
    if (reused) return reused;
    auto* separator = new KvSeperatorView(QRectF(0, 0, 200, look.height));
    separator->setObjectName(identifier);
    return separator;
  }
  // The cast gives null both when nothing was reused and when the view is of another class; either
  // way a new cell is made.
  auto* cell = dynamic_cast<KvSimpleTableViewCellView*>(reused);
  if (!cell) {
    cell = new KvSimpleTableViewCellView(QRectF(0, 0, 200, look.height));
    cell->setObjectName(identifier);
    if (KvLabel* sub = cell->subTitleLabel()) sub->setLineBreakMode(4);
  }
  KvPreferencePane* pane = paneAtRow(row);
  if (!pane) return cell;
  // Cells wander between rows, so indentation, texts and picture are set each time; a value left
  // out here would remain from the row the cell served before.
  cell->setShifting(pane->isSubPane() ? 20 : 0);
  cell->setSubTitle(pane->subText());
  cell->setTitle(pane->paneName());
  if (std::shared_ptr<SVGData> svg = pane->svgIcon())
    cell->setSvgData(svg);
  else
    cell->setImage(pane->iconWithScaleFactor(windowScaleFactor(table_)));
  // Laid out explicitly, since a reused cell whose size stays the same gets no resize event after
  // its contents change.
  cell->layoutSubviews();
  return cell;
}

bool KvSettingsOrganizerDataSource::eventFilter(QObject* watched, QEvent* event) {
  KvOsxTableView* inner = table_ ? table_->osxTableView() : nullptr;
  if (!inner || watched != inner) return QObject::eventFilter(watched, event);
  // Only presses are taken over; releases, moves and everything else go the normal way.
  if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::KeyPress)
    return QObject::eventFilter(watched, event);
  // The table acts first; the content area then follows its selection.
  const QPointer<KvOsxTableView> alive(inner);
  // Handling the event may delete the table or this object, so both are watched and no member is
  // touched until both are known to be alive.
  const QPointer<KvSettingsOrganizerDataSource> self(this);
  watched->event(event);
  if (alive && self) tableViewSelectionDidChange();
  // The event was delivered by hand above; returning true stops Qt from delivering it to the table
  // again.
  return true;
}

// Selects a row from code; a negative index clears the selection.
void KvSettingsOrganizerDataSource::selectRow(int index) {
  if (!table_) return;
  KvOsxTableView* inner = table_->osxTableView();
  if (!inner) return;
  if (index < 0)
    inner->selectRowIndexes({}, false);
  else
    inner->selectRowIndexes({index}, false);
  // No mouse or key event comes with a selection made by code, so the content area has to be
  // brought in line by a direct call.
  tableViewSelectionDidChange();
}

void KvSettingsOrganizerDataSource::tableViewSelectionDidChange() {
  // Loading or unloading a pane may lead back here. The flag makes such a nested call return at
  // once, so that it cannot swap panes in the middle of a swap.
  if (!table_ || handlingSelection_) return;
  KvOsxTableView* inner = table_->osxTableView();
  if (!inner) return;
  int row = inner->selectedRow();
  // A row that cannot be selected gives the selection back to the current pane.
  if (row >= 0 && !rowLook(rowKindAtRow(row)).selectable) {
    const int current = rowOfPane(currentPane_);
    // For example, a click on the separator at row 4 while row 1 is shown puts the highlight back
    // on row 1; with no current pane it clears the selection.
    inner->selectRowIndexes(current >= 0 ? std::set<int>{current} : std::set<int>{}, false);
    return;
  }
  KvPreferencePane* selected = paneAtRow(row);
  // Choosing the pane already on show leaves it loaded, so its controls are not rebuilt.
  if (selected && selected == currentPane_) return;
  // The flag is reset on every way out of the function, including the early return below.
  const QScopedValueRollback<bool> guard(handlingSelection_, true);
  if (!selected) {
    // With no pane on show there is nothing to take away, and the content area is left as it is.
    if (currentPane_) {
      unloadCurrentPane();
      if (guiCtrl_) guiCtrl_->showNoSelectionView();
    }
    return;
  }
  // The remembered row may date from a longer list that has been rebuilt since. With
  // lastSelection_ at 7 and only 7 rows left, 7 < 7 fails and no row view is looked up.
  if (lastSelection_ != -1 && lastSelection_ < inner->numberOfRows())
    if (KvTableRowView* old = inner->rowViewAtRow(int(lastSelection_))) {
      old->setSelected(false);
      old->update();
    }
  if (KvTableRowView* now = inner->rowViewAtRow(row)) now->setSelected(true);
  // The old pane's controls go before the new pane enters the content area, so the two are never
  // hosted there together.
  unloadCurrentPane();
  currentPane_ = selected;
  if (guiCtrl_) {
    // This call also loads the pane's controls, so it has to come before anything that needs them.
    selected->addAsSubViewToContainerView(guiCtrl_->currentContentView());
    guiCtrl_->paneDidChange(selected);
    guiCtrl_->hideNoSelectionView();
  }
  lastSelection_ = row;
  if (KvTableRowView* now = inner->rowViewAtRow(row)) now->update();
  // Comes last because the focus can only go to controls that exist and are hosted.
  if (selected->kind() == Kind::HBCIProvider)
    static_cast<KvHBCIProviderPrefPane*>(selected)->setSTDFirstResponder();
}

// Finds the provider's pane by address and selects its row. True means that the pane was found;
// without a table selectRow does nothing, yet the result is still true.
bool KvSettingsOrganizerDataSource::selectPaneForOnlineProvider(kvp::ManagedObject* provider) {
  // Rejected early, as a null provider could otherwise match a pane that has none.
  if (!provider) return false;
  for (int row = 0; row < rows_.size(); ++row) {
    const KvPreferencePane* pane = rows_[row].pane.get();
    if (pane && pane->provider() == provider) {
      selectRow(row);
      return true;
    }
  }
  return false;
}

// ---- Deleting providers ----------------------------------------------------------------------

QString KvSettingsOrganizerDataSource::deletionNameForHBCIProvider(
    KvCDHBCIProvider* provider) const {
  // Tries the bank's name, then the bare bank ID, then the "no title" text, so that a provider
  // with neither still gets a readable name in the question.
  if (!provider) return QString();
  QString name;
  if (onlineManager_)
    name = onlineManager_->bankNameForBankIDAndCountry(provider->bank_id(),
                                                       int(provider->country_id()));
  if (name.isEmpty()) name = provider->bank_id();
  if (name.isEmpty()) name = kvp::tr("_NO_TITLE");
  return name;
}

QString KvSettingsOrganizerDataSource::deletionNameForOFXProvider(KvCDOFXProvider* provider) const {
  if (!provider) return QString();
  // Read by key so that a country that was never set can be told from 0: it is passed on as no
  // value at all.
  const QVariant country = provider->valueForKey(QStringLiteral("country_id"));
  const QString bankName =
      onlineManager_
          ? onlineManager_->ofxBankNameWithFIDORGServerURLCountry(
                provider->fid(), provider->org(), provider->server_url(),
                country.isValid() ? std::optional<qint64>(country.toLongLong()) : std::nullopt)
          : QString();
  const QVariant userValue = provider->valueForKey(QStringLiteral("user_id"));
  const QString userID = userValue.toString();
  // User ID "4711" with bank name "Testbank" gives "4711 (Testbank)"; without a bank name it is
  // just "4711", and without a user ID just "Testbank".
  if (!userID.isEmpty())
    return bankName.isEmpty() ? userID : QStringLiteral("%1 (%2)").arg(userID, bankName);
  if (!bankName.isEmpty()) return bankName;
  // An empty user ID names the provider (empty); none at all falls back to "no title".
  if (userValue.isValid()) return userID;
  return kvp::tr("_NO_TITLE");
}

// Builds the question and returns without deleting anything: the deletion is stored with the
// Delete button and runs only when that is chosen. The info text has to hold a place marker for
// the name.
void KvSettingsOrganizerDataSource::askToDelete(const QString& titleKey, const QString& infoKey,
                                                const QString& name, std::function<void()> deletion,
                                                QWidget* window) {
  KvErrorPtr question = KvError::questionWithInfoText(
      kvp::tr(titleKey.toLatin1().constData()), kvp::tr(infoKey.toLatin1().constData()).arg(name));
  question->addButtonWithNameTargetActionParameterObject(
      kvp::tr("_DELETE"), this,
      [deletion](QObject* target, const QVariant&) {
        // The callers' deletions capture this object as a bare pointer. The target is this same
        // object, so without it the deletion must not run.
        if (target && deletion) deletion();
      },
      QVariant(), KvErrorButtonDefinition::Destructive);
  question->addCancelButton();
  auto alert = std::make_shared<KvAlert>(question);
  alert->setSheetHolderWindow(window);
  // With an open database its dialog manager runs the alert; otherwise the alert shows itself.
  if (openDatabaseManager_)
    alert->runWithDialogManager(openDatabaseManager_->dialogManager());
  else
    alert->show();
}

void KvSettingsOrganizerDataSource::askToDeleteHBCIProviderInWindow(kvp::ManagedObject* object,
                                                                    QWidget* window) {
  // Null or an object of another class asks nothing. The pointer is kept in the action without
  // owning the provider, which is why deleteHBCIProvider checks it again after the answer.
  auto* provider = dynamic_cast<KvCDHBCIProvider*>(object);
  if (!provider) return;
  askToDelete(
      QStringLiteral("_HBCI_SETTINGS_DELETE_QUESTION"),
      QStringLiteral("_HBCI_SETTINGS_DELETE_QUESTION_INFO"), deletionNameForHBCIProvider(provider),
      [this, provider] { deleteHBCIProvider(provider); }, window);
}

void KvSettingsOrganizerDataSource::askToDeleteOFXProviderInWindow(kvp::ManagedObject* object,
                                                                   QWidget* window) {
  auto* provider = dynamic_cast<KvCDOFXProvider*>(object);
  if (!provider) return;
  askToDelete(
      QStringLiteral("_OFX_SETTINGS_DELETE_QUESTION"),
      QStringLiteral("_OFX_SETTINGS_DELETE_QUESTION_INFO"), deletionNameForOFXProvider(provider),
      [this, provider] { deleteOFXProvider(provider); }, window);
}

void KvSettingsOrganizerDataSource::deleteHBCIProvider(KvCDHBCIProvider* provider) {
  // The question may outlive the provider (deleted elsewhere meanwhile): only a provider of the
  // database is deleted.
  if (provider && onlineManager_ &&
      KvSettingsProviderCheck::belongsToDatabase(onlineManager_,
                                                 static_cast<KvCDOnlineProvider*>(provider)))
    onlineManager_->deleteHBCIProvider(provider);
  if (guiCtrl_) guiCtrl_->showNoSelectionView();
}

void KvSettingsOrganizerDataSource::deleteOFXProvider(KvCDOFXProvider* provider) {
  // The pointer dates from when the question was asked, so it is looked up in the database before
  // the online manager gets it, as with HBCI providers.
  if (provider && onlineManager_ &&
      KvSettingsProviderCheck::belongsToDatabase(onlineManager_,
                                                 static_cast<KvCDOnlineProvider*>(provider)))
    onlineManager_->deleteOFXProvider(provider);
  if (guiCtrl_) guiCtrl_->showNoSelectionView();
}

// ---- Online manager --------------------------------------------------------------------------

void KvSettingsOrganizerDataSource::onlineProviderAddedOrDeleted() {
  // All panes are replaced, even the one on show, so the selection ends here; with a table,
  // updateTableView then brings up the no-selection view.
  reloadStandardPanes();
  if (table_) updateTableView();
}

void KvSettingsOrganizerDataSource::updateHBCIProviderKeyPath(KvCDHBCIProvider* provider,
                                                              const QString& keyPath) {
  // A pane hears the manager itself only while loaded; the others learn it here, so that their
  // rows' second lines follow.
  for (const Row& row : rows_)
    if (row.pane && row.pane->kind() == Kind::HBCIProvider && !row.pane->paneContentView() &&
        row.pane->provider() == provider)
      static_cast<KvHBCIProviderPrefPane*>(row.pane.get())
          ->updateHBCIProviderKeyPath(provider, keyPath);
  // Reloaded even if the loop reached no pane, because the loaded pane follows the manager by
  // itself and its row may need new text as well.
  if (table_) updateTableView();
}

void KvSettingsOrganizerDataSource::updateOFXProviderKeyPath(KvCDOFXProvider* provider,
                                                             const QString& keyPath) {
  // A pane with a content view counts as loaded and is skipped, as it would otherwise handle the
  // same change twice.
  for (const Row& row : rows_)
    if (row.pane && row.pane->kind() == Kind::OFXProvider && !row.pane->paneContentView() &&
        row.pane->provider() == provider)
      static_cast<KvOFXProviderPrefPane*>(row.pane.get())
          ->updateOFXProviderKeyPath(provider, keyPath);
  if (table_) updateTableView();
}

void KvSettingsOrganizerDataSource::onlineManagerWillDeallocate(KvCOnlineManager* manager) {
  // A manager that has already been replaced is of no concern to the current panes.
  if (manager != onlineManager_) return;
  // Cleared before updateExistingPanes, which passes this null on to the online-providers pane. It
  // also keeps the destructor from calling the dead manager later.
  onlineManager_ = nullptr;
  updateExistingPanes();
  // Only a loaded pane hears the manager itself; every provider pane forgets it.
  for (const Row& row : rows_) {
    if (!row.pane) continue;
    if (row.pane->kind() == Kind::HBCIProvider)
      static_cast<KvHBCIProviderPrefPane*>(row.pane.get())->onlineManagerWillDeallocate(manager);
    else if (row.pane->kind() == Kind::OFXProvider)
      static_cast<KvOFXProviderPrefPane*>(row.pane.get())->onlineManagerWillDeallocate(manager);
  }
}
