/*
 * Runs the calendar reminder sheet from the list of calendars to the request for new reminders.
 * Calendars read from CalendarStore fill the content view's table; on OK the view's settings are
 * collected, the chosen row is replaced by the calendar's identifier, and the result goes to the
 * transactions manager. While the sheet or the access alert is up, the controller holds a shared
 * reference to itself in self_, so it must already be owned by a shared_ptr when either is opened.
 * The content view passes to the window in show() and comes back in dismiss(). Selection changes
 * arrive through an event filter and are compared with lastSelection_ to keep the header row from
 * staying selected.
 */
#include "KvCalendarReminderGuiCtrl.h"

#include <QtCore/QDir>
#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QFileDialog>

#include <utility>

#include "CalendarStore.h"
#include "FileDialogStartFolder.h"
#include "FontTable.h"
#include "KvCDEntry.h"
#include "KvCTransactionsManager.h"
#include "KvCalendarReminderCellView.h"
#include "KvCalendarReminderContentView.h"
#include "KvColor.h"
#include "KvDeferredRelease.h"
#include "KvError.h"
#include "KvLabel.h"
#include "KvOsxTableView.h"
#include "KvTableView.h"
#include "KvTransactionListDrawing.h"
#include "UserDefaults.h"

namespace {

const QString kCalendarTargetKey = QStringLiteral("CalendarTargetKey");
// The key comes from a function returning a literal rather than from the other file's constant, so
// it does not depend on which file is initialised first.
const QString kSelectedIndexKey = KvCalendarReminderContentView::selectedCalendarIndexKey();

QString reminderText(const char* key) { return KvTransactionListDrawing::core(key); }

}  // namespace

std::shared_ptr<KvCalendarReminderGuiCtrl>
KvCalendarReminderGuiCtrl::calendarReminderGuiWithSelectedEntriesAndTransactionsManager(
    const QList<KvCDBasisEntry*>& entries, KvCTransactionsManager* manager) {
  return std::make_shared<KvCalendarReminderGuiCtrl>(entries, manager);
}

KvCalendarReminderGuiCtrl::KvCalendarReminderGuiCtrl(const QList<KvCDBasisEntry*>& entries,
                                                     KvCTransactionsManager* manager)
    : selectedEntries_(entries), transactionsManager_(manager) {
  // The recurring variant needs exactly one selected entry with a recurring rule. With several
  // entries the sheet takes the plain form even if some of them recur.
  if (entries.size() == 1)
    if (const auto* entry = dynamic_cast<const KvCDEntry*>(entries.first()))
      recurring_ = entry->recurring_rule() != nullptr;
  ownedContentView_ =
      std::make_unique<KvCalendarReminderContentView>(QRectF(0, 0, 10, 10), recurring_);
  cView_ = ownedContentView_.get();
  KvTableView* table = cView_->tableView();
  table->setDataSource(this);
  table->osxTableView()->installEventFilter(this);
  // This comes after cView_ and the data source are set, because a non-empty list reloads the
  // table at once and the rows are asked for from this object.
  availableCalendars();
  if (editableCalendars_.isEmpty()) cView_->setOkButtonEnabled(false);
  cView_->setOkButtonAction(this, [this] { okButtonAction(); });
  cView_->setCancelButtonAction(this, [this] { cancelButtonAction(); });
}

KvCalendarReminderGuiCtrl::~KvCalendarReminderGuiCtrl() {
  // The view and table may outlive this object when they sit in a window that is deleted later, so
  // the pointers they hold to it are taken away first.
  if (cView_) {
    cView_->tableView()->setDataSource(nullptr);
    cView_->tableView()->osxTableView()->removeEventFilter(this);
  }
  if (calendarWindow_) {
    calendarWindow_->removeEventFilter(this);
    // Without this, deleting the window below would run the destroyed handler on an object that is
    // itself being destroyed.
    QObject::disconnect(calendarWindow_, nullptr, this, nullptr);
  }
  // A window owned here is deleted at once, and calendarWindow_ is expected to read null
  // afterwards, so the block below deals with a window that belongs to windowToShowIn_.
  ownedWindow_.reset();
  // A window owned by windowToShowIn goes with the next turn, with the content it carries.
  if (calendarWindow_) {
    calendarWindow_->hide();
    calendarWindow_->deleteLater();
  }
}

// ---- Access ---------------------------------------------------------------------------------

KvCalendarReminderGuiCtrl::Status KvCalendarReminderGuiCtrl::authorizationStatus() {
  const kvp::CalendarStore store;
  if (store.isAuthorized()) return Authorized;
  // An unauthorized store with no folder means nobody has chosen yet; one with a folder that
  // cannot be used counts as denied.
  return store.folder().isEmpty() ? NotDetermined : Denied;
}

bool KvCalendarReminderGuiCtrl::canAccessCalendar() { return authorizationStatus() == Authorized; }

// The answer is false even when a request has just been made, so a caller has to ask again later
// to learn the outcome. A denied state triggers no request.
bool KvCalendarReminderGuiCtrl::canAccessCalendarWithRequest(bool request) {
  const Status status = authorizationStatus();
  if (status == Authorized) return true;
  if (status == NotDetermined && request) kvp::CalendarStore().requestAccess();
  return false;
}

void KvCalendarReminderGuiCtrl::askForAuthorizationForAccessToCalendarWithCompletion(
    std::function<void(KvCalendarReminderGuiCtrl&)> completion) {
  // With access already present nothing is shown and the completion is not called, so callers test
  // for access first and go on by themselves.
  if (canAccessCalendar()) return;
  // The store has nobody to ask but the user: either way the alert offers the folder dialog.
  completion_ = std::move(completion);
  // The reference keeps the controller alive until the alert's answer arrives, even if the caller
  // drops its own.
  self_ = shared_from_this();
  KvErrorPtr info = KvError::informationWithTitleDescription(
      reminderText("_CALENDAR_ALLOW_ACCESS_TITLE"), reminderText("_CALENDAR_ALLOW_ACCESS_DESC"));
  // Each button reports its place: 0 OK, 1 choosing the folder.
  for (const int result : {0, 1})
    info->addButtonWithNameTargetActionParameterObject(
        reminderText(result == 0 ? "_OK" : "_CALENDAR_OPEN_SYSTEM_PREFERENCES_TITLE"), this,
        [result](QObject* target, const QVariant&) {
          if (auto* ctrl = dynamic_cast<KvCalendarReminderGuiCtrl*>(target))
            ctrl->accessAlertClosedWithResult(result);
        },
        QVariant());
  // A presenter that has been set replaces the modal alert. It receives the same buttons, and
  // their actions lead to accessAlertClosedWithResult; alert_ stays null in that case.
  if (alertPresenter_) {
    alertPresenter_(info);
    return;
  }
  alert_ = std::make_shared<KvAlert>(info);
  alert_->showModal();
}

void KvCalendarReminderGuiCtrl::alertDidCloseWithResult(KvAlert& /*alert*/, int32_t result,
                                                        const QVariant& /*userInput*/,
                                                        const QVariant& /*contextInfo*/) {
  accessAlertClosedWithResult(result);
}

void KvCalendarReminderGuiCtrl::accessAlertClosedWithResult(int result) {
  // Whatever happens below, the controller lives until this call has returned.
  const std::shared_ptr<KvCalendarReminderGuiCtrl> keep = self_;
  if (result == 1) chooseCalendarFolder();
  // The completion is taken out before it runs, so it runs at most once and may itself start
  // another request without its new completion being overwritten.
  auto completion = std::exchange(completion_, nullptr);
  // Choosing a folder is not enough: access is checked again, and after a cancelled or unusable
  // choice the completion is dropped without a call.
  if (result == 1 && canAccessCalendar() && completion) completion(*this);
  // This call may come from inside the alert, so the alert is released after the current turn and
  // not under its own feet.
  if (alert_) KvDeferredRelease::afterThisTurn(std::exchange(alert_, nullptr));
  // If the completion has opened the sheet, self_ is still needed, and dismiss() or the window's
  // destruction lets go later.
  if (!calendarWindow_) letGo();
}

void KvCalendarReminderGuiCtrl::chooseCalendarFolder() {
  const QString current = kvp::CalendarStore().folder();
  QString folder;
  if (folderChooser_) {
    folder = folderChooser_(windowToShowIn_, current);
  } else {
    folder = QFileDialog::getExistingDirectory(
        windowToShowIn_, reminderText("_CALENDAR_CHOOSE_FOLDER_TITLE"),
        kvp::fileDialogStartFolder(QString(), current),
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  }
  // An empty path means the dialog was cancelled; the folder stored before stays in force.
  if (folder.isEmpty()) return;
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(QDir::cleanPath(folder),
                                                            kvp::CalendarStore::folderKey());
}

void KvCalendarReminderGuiCtrl::letGo() {
  // The release waits for the end of the turn because self_ may be the last reference and callers
  // are still inside a method of this object. Once self_ is empty, another call does nothing.
  if (self_) KvDeferredRelease::afterThisTurn(std::move(self_));
}

// ---- Existence ------------------------------------------------------------------------------

std::optional<kvp::CalendarEvent> KvCalendarReminderGuiCtrl::eventForTransaction(KvCDEntry* entry) {
  if (!entry || entry->calendar_event_uid().isEmpty()) return std::nullopt;
  kvp::CalendarStore store;
  // Leaving here while the store is not authorized protects the identifier: the missing event
  // below would otherwise be taken for a deleted one and the entry's link would be cleared.
  if (!store.isAuthorized()) return std::nullopt;
  const QList<kvp::CalendarEvent> events =
      store.eventsWithExternalIdentifier(entry->calendar_event_uid());
  if (events.isEmpty()) {
    // Deleted in the calendar program: the entry forgets it.
    entry->setCalendar_event_uid(QString());
    return std::nullopt;
  }
  return events.first();
}

// This looks like a plain query but shares the side effect of eventForTransaction: an entry whose
// event is gone loses its stored identifier.
bool KvCalendarReminderGuiCtrl::eventForTransactionExists(KvCDEntry* entry) {
  return eventForTransaction(entry).has_value();
}

// ---- Calendars and hand-over ----------------------------------------------------------------

QVariantList KvCalendarReminderGuiCtrl::availableCalendars() {
  // A list that has been found is kept for the life of the controller. An empty result is not
  // kept, so the next call reads the store again.
  if (!editableCalendars_.isEmpty()) return editableCalendars_;
  const kvp::CalendarStore store;
  if (!store.isAuthorized()) {
    canAccessCalendarWithRequest(true);
    return {};
  }
  QVariantList calendars;
  for (const QString& identifier : store.calendarIdentifiers()) {
    if (identifier.isEmpty()) continue;
    // Calendar folders carry no colour: black, as for a calendar without one.
    calendars << QVariantMap{{QStringLiteral("uid"), identifier},
                             {QStringLiteral("title"), store.titleOfCalendar(identifier)},
                             {QStringLiteral("color"), QVariant::fromValue(KvColor::blackColor())}};
  }
  if (!calendars.isEmpty()) {
    editableCalendars_ = calendars;
    // The old cells are forgotten before the reload, since the reload can ask viewForRow for new
    // ones, which enter themselves under the same row numbers.
    rowCells_.clear();
    if (cView_) cView_->tableView()->reloadData();
  }
  return calendars;
}

void KvCalendarReminderGuiCtrl::okButtonAction() {
  if (selectedEntries_.isEmpty() || !cView_) return dismiss();
  // The first entry's settings serve for all entries. That works because the alarm offset is
  // relative to the start of an entry's own day: one day before at 12:00 is -43200 whichever day
  // it is.
  QVariantMap settings = cView_->settingsForCreationWithEntry(selectedEntries_.first());
  if (settings.contains(kSelectedIndexKey)) {
    const int index = settings.value(kSelectedIndexKey).toInt();
    // An index outside the list stays in the settings as it is, and the calendar identifier passed
    // on is then empty.
    if (index >= 0 && index < editableCalendars_.size()) {
      settings.remove(kSelectedIndexKey);
      settings.insert(kCalendarTargetKey,
                      editableCalendars_.at(index).toMap().value(QStringLiteral("uid")));
    }
  }
  createEventForEntriesWithSettings(selectedEntries_, settings);
  dismiss();
}

// Translates the sheet's keys into those the transactions manager is given. Without an active
// alarm both alarm keys are left out, so their absence is the sign for no alarm.
QVariantMap KvCalendarReminderGuiCtrl::calendarReminderSettingsFromSheetSettings(
    const QVariantMap& sheet) {
  QVariantMap settings{{QStringLiteral("RecurringCalendarReminderCalendarIdentifier"),
                        sheet.value(kCalendarTargetKey).toString()}};
  if (sheet.value(KvCalendarReminderContentView::alarmActiveKey()).toBool()) {
    settings.insert(QStringLiteral("hasAlarm"), true);
    // Despite the key, the value is the offset in seconds as the view computed it, for example
    // -43200 for noon on the day before. The detour through double is exact at this size.
    settings.insert(
        QStringLiteral("RecurringCalendarReminderDayInterval"),
        qint64(sheet.value(KvCalendarReminderContentView::alarmOffsetKey()).toDouble()));
  }
  return settings;
}

void KvCalendarReminderGuiCtrl::createEventForEntriesWithSettings(
    const QList<KvCDBasisEntry*>& entries, const QVariantMap& settings) {
  if (!transactionsManager_ || entries.isEmpty() || settings.isEmpty()) return;
  const QVariantMap reminder = calendarReminderSettingsFromSheetSettings(settings);
  // A missing key reads as 0, so settings from the non-recurring sheet fall through to the
  // entry-by-entry branch at the end.
  const quint64 selection =
      settings.value(KvCalendarReminderContentView::recurringSelectionKey()).toULongLong();
  auto* first = dynamic_cast<KvCDEntry*>(entries.first());
  if (recurring_ && first && selection == 1) {
    transactionsManager_
        ->addCalendarReminderWithSettingsForThisAndFollowingTransactionsWithRecurringRuleFromTransaction(
            reminder, first);
  } else if (recurring_ && first && selection == 2) {
    transactionsManager_
        ->addCalendarReminderWithSettingsForAllExistingTransactionsWithRecurringRuleFromTransaction(
            reminder, first);
  } else {
    // This branch serves selection 0 and the non-recurring case. Objects that are not a KvCDEntry
    // are passed over.
    for (KvCDBasisEntry* object : entries)
      if (auto* entry = dynamic_cast<KvCDEntry*>(object))
        transactionsManager_->addCalendarReminderWithSettingsToTransaction(reminder, entry);
  }
}

void KvCalendarReminderGuiCtrl::deleteSelectedEntries() {
  if (!transactionsManager_) return;
  // Entries without a stored event identifier are left out first, so the choice below depends on
  // how many reminders there are, not on how many entries are selected.
  QList<KvCDEntry*> withEvents;
  for (KvCDBasisEntry* object : selectedEntries_)
    if (auto* entry = dynamic_cast<KvCDEntry*>(object);
        entry && !entry->calendar_event_uid().isEmpty())
      withEvents << entry;
  if (withEvents.size() == 1)
    transactionsManager_->deleteCalendarReminderFromTransactionWithRecurringRule(
        withEvents.first());
  else if (withEvents.size() > 1)
    transactionsManager_->deleteCalendarReminderForTransactions(withEvents);
}

// ---- The sheet ------------------------------------------------------------------------------

KvCalendarReminderContentView* KvCalendarReminderGuiCtrl::contentView() const { return cView_; }

void KvCalendarReminderGuiCtrl::show() {
  // A sheet that is already up is left alone; a second window would take the content view away
  // from the first.
  if (!cView_ || calendarWindow_) return;
  self_ = shared_from_this();
  const QSize size(480, recurring_ ? 400 : 270);
  // Ownership differs: a sheet on windowToShowIn_ is that window's child and is deleted with it,
  // while a free-standing dialog is held by ownedWindow_. dismiss() has to tell the two apart.
  if (windowToShowIn_) {
    calendarWindow_ = new QWidget(windowToShowIn_, Qt::Sheet | Qt::Dialog);
  } else {
    ownedWindow_ = std::make_unique<QWidget>(nullptr, Qt::Dialog);
    calendarWindow_ = ownedWindow_.get();
  }
  // Closing the carrying window takes the sheet and its content along.
  QObject::connect(calendarWindow_, &QObject::destroyed, this, [this] {
    // The pointer is released and not reset because the content is a child of the dying window,
    // which deletes it; a reset would delete it twice.
    ownedContentView_.release();
    letGo();
  });
  calendarWindow_->setWindowModality(windowToShowIn_ ? Qt::WindowModal : Qt::ApplicationModal);
  calendarWindow_->setMinimumSize(size);
  calendarWindow_->setMaximumSize(740, 640);
  calendarWindow_->resize(size);
  // The window becomes the owner first, and then the unique_ptr gives up its claim. Setting a
  // parent hides a widget, so it has to be shown again explicitly below.
  cView_->setParent(calendarWindow_);
  ownedContentView_.release();
  cView_->setFrame(QRectF(QPointF(0, 0), QSizeF(size)));
  cView_->show();
  calendarWindow_->installEventFilter(this);
  // A calendar is selected before the OK state is worked out, since that rule demands a selected
  // row.
  selectFirstCalendar();
  cView_->updateButtonActiviation();
  if (editableCalendars_.isEmpty()) cView_->setOkButtonEnabled(false);
  calendarWindow_->show();
}

// Closes the sheet and takes the content view back, so that show() can be called again with the
// user's entries still in place. Without an open window it does nothing, not even let go of self_.
void KvCalendarReminderGuiCtrl::dismiss() {
  if (!calendarWindow_) return;
  QWidget* window = calendarWindow_;
  window->removeEventFilter(this);
  // The destroyed handler must not fire for this planned closing: it would release the content
  // view that is taken back just below.
  QObject::disconnect(window, nullptr, this, nullptr);
  window->hide();
  if (cView_) {
    cView_->hide();
    // The view has to leave the window before the window is deleted, or it would be deleted along
    // with it as a child.
    cView_->setParent(nullptr);
    ownedContentView_.reset(cView_.data());
  }
  calendarWindow_ = nullptr;
  // The window may be in the middle of delivering the click that got here.
  if (ownedWindow_)
    KvDeferredRelease::afterThisTurn(std::shared_ptr<QWidget>(ownedWindow_.release()));
  else
    window->deleteLater();
  letGo();
}

// ---- The table ------------------------------------------------------------------------------

int KvCalendarReminderGuiCtrl::numberOfRowsInTableView(KvTableView& /*table*/) {
  // One more than the calendars, for the header in row 0; an empty list still has its header.
  return int(editableCalendars_.size()) + 1;
}

std::optional<double> KvCalendarReminderGuiCtrl::heightOfRow(KvTableView& /*table*/, int row) {
  return row == 0 ? kHeaderRowHeight : kCalendarRowHeight;
}

QWidget* KvCalendarReminderGuiCtrl::viewForRow(KvTableView& table, int row) {
  if (row == 0) {
    auto* header = new KvLabel(QRectF(0, 0, 10, kHeaderRowHeight));
    header->setObjectName(QStringLiteral("CalendarHeaderCell"));
    header->setFont(kvp::FontTable::systemFont(10));
    header->setTextColor(KvColor::kavaroSubFontColor());
    header->setText(reminderText("_CALENDAR_HEADER_VIEW_TITLE"));
    return header;
  }
  // Row 1 shows calendar 0. A row beyond the list yields an empty map, and so a cell with no name
  // and a black colour.
  const QVariantMap calendar = editableCalendars_.value(row - 1).toMap();
  auto* cell = new KvCalendarReminderCellView(QRectF(0, 0, 10, kCalendarRowHeight));
  cell->setObjectName(QStringLiteral("CalendarCell"));
  cell->setCalendarName(calendar.value(QStringLiteral("title")).toString());
  const QVariant color = calendar.value(QStringLiteral("color"));
  cell->setCalendarColor(color.canConvert<KvColor>() ? color.value<KvColor>()
                                                     : KvColor::blackColor());
  // A cell created while its row is selected has to start out highlighted, because updateRowStyles
  // reaches just the cells that exist when the selection changes.
  cell->setBackgroundStyle(table.osxTableView()->selectedRowIndexes().count(row) ? 1 : 0);
  rowCells_.insert(row, cell);
  return cell;
}

std::set<int> KvCalendarReminderGuiCtrl::selectionIndexesForProposedSelection(
    const std::set<int>& proposed) {
  if (!cView_) return {};
  cView_->setOkButtonEnabled(true);
  std::set<int> current = cView_->tableView()->osxTableView()->selectedRowIndexes();
  // The header can be neither selected nor used to clear the selection: with row 2 selected, a
  // proposal of {0} or of nothing gives {2} back, while {3} is accepted.
  current.erase(0);
  if (proposed.empty() || proposed.count(0)) return current;
  return proposed;
}

// Applies the header rule after the fact, for selections the table has already made. If
// lastSelection_ is {2} and a click on the header leaves {0}, taken is {2} and is written back to
// the table.
void KvCalendarReminderGuiCtrl::tableSelectionDidChange() {
  if (!cView_) return;
  KvOsxTableView* inner = cView_->tableView()->osxTableView();
  const std::set<int> proposed = inner->selectedRowIndexes();
  // An unchanged selection ends here, so calling this after each click or key costs little.
  if (proposed == lastSelection_) return;
  std::set<int> taken = lastSelection_;
  taken.erase(0);
  if (!proposed.empty() && !proposed.count(0)) taken = proposed;
  cView_->setOkButtonEnabled(true);
  if (taken != proposed) inner->selectRowIndexes(taken, false);
  lastSelection_ = taken;
  if (!taken.empty()) cView_->updateButtonActiviation();
  updateRowStyles();
}

void KvCalendarReminderGuiCtrl::selectFirstCalendar() {
  if (editableCalendars_.isEmpty() || !cView_) return;
  // Row 1 is the first calendar. The handler is called by hand because the event filter reacts to
  // mouse and key presses, not to a selection set from code.
  cView_->tableView()->osxTableView()->selectRowIndexes({1}, false);
  tableSelectionDidChange();
}

void KvCalendarReminderGuiCtrl::updateRowStyles() {
  // lastSelection_ must be up to date before this runs, as it is compared with the row numbers the
  // cells were stored under. Entries whose cell is gone are skipped.
  for (auto it = rowCells_.begin(); it != rowCells_.end(); ++it)
    if (it.value()) it.value()->setBackgroundStyle(lastSelection_.count(it.key()) ? 1 : 0);
}

bool KvCalendarReminderGuiCtrl::eventFilter(QObject* watched, QEvent* event) {
  if (calendarWindow_ && cView_ && watched == calendarWindow_.data() &&
      event->type() == QEvent::Resize) {
    const QSize size = calendarWindow_->size();
    cView_->setFrame(QRectF(0, 0, size.width(), size.height()));
    // Returning false lets the window handle its own resize as well; the content view is merely
    // kept at the window's size.
    return false;
  }
  if (cView_ && watched == cView_->tableView()->osxTableView() &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress)) {
    // The table takes the click or key first; a refused selection is undone right after.
    QPointer<QObject> guard(watched);
    // Calling event() directly goes past the event filters, so this does not come back here.
    // Returning true afterwards keeps Qt from delivering the same event a second time.
    watched->event(event);
    // Handling the event may have destroyed the table, so the selection is looked at only if the
    // guard still holds it.
    if (guard) tableSelectionDidChange();
    return true;
  }
  return QObject::eventFilter(watched, event);
}
