#pragma once

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "KvAlert.h"
#include "KvOsxTableViewDelegateProtocol.h"

class KvCDBasisEntry;
class KvCDEntry;
class KvCTransactionsManager;
class KvCalendarReminderCellView;
class KvCalendarReminderContentView;

namespace kvp {
struct CalendarEvent;
}

// Calendar reminders of the selected entries: the sheet that asks for the calendar (the folders
// of the calendar store) and the alarm, the hand-over of the reminder settings to the
// transactions manager, deleting reminders, and the access handling. The store's access is its
// folder setting: without a usable folder the user is offered to choose one in a folder dialog.
// Made with std::make_shared: the controller keeps itself alive while its sheet or its access
// alert is up. Main thread only; the manager and the entries are not owned.
class KvCalendarReminderGuiCtrl : public QObject,
                                  public KvTableViewDataSource,
                                  public KvAlertProtocol,
                                  public std::enable_shared_from_this<KvCalendarReminderGuiCtrl> {
 public:
  // The event store's authorisation statuses.
  enum Status { NotDetermined = 0, Denied = 2, Authorized = 3 };
  using FolderChooser = std::function<QString(QWidget* parent, const QString& current)>;
  using AlertPresenter = std::function<void(const KvErrorPtr& alert)>;

  static constexpr double kHeaderRowHeight = 16;
  static constexpr double kCalendarRowHeight = 22;

  static std::shared_ptr<KvCalendarReminderGuiCtrl>
  calendarReminderGuiWithSelectedEntriesAndTransactionsManager(
      const QList<KvCDBasisEntry*>& entries, KvCTransactionsManager* manager);
  KvCalendarReminderGuiCtrl(const QList<KvCDBasisEntry*>& entries, KvCTransactionsManager* manager);
  ~KvCalendarReminderGuiCtrl() override;
  KvCalendarReminderGuiCtrl(const KvCalendarReminderGuiCtrl&) = delete;
  KvCalendarReminderGuiCtrl& operator=(const KvCalendarReminderGuiCtrl&) = delete;

  // ---- Access ----
  static Status authorizationStatus();
  static bool canAccessCalendar();
  // Authorised; without a folder setting and with `request`, the store is asked (it logs how).
  static bool canAccessCalendarWithRequest(bool request);
  // Without access: the alert that offers to choose the calendar folder; `completion` runs once
  // a chosen folder gives access.
  void askForAuthorizationForAccessToCalendarWithCompletion(
      std::function<void(KvCalendarReminderGuiCtrl&)> completion);
  // Result 1 (the second button): the folder dialog; afterwards the controller lets itself go.
  void alertDidCloseWithResult(KvAlert& alert, int32_t result, const QVariant& userInput,
                               const QVariant& contextInfo) override;
  void accessAlertClosedWithResult(int result);
  void chooseCalendarFolder();

  // ---- Existence of an entry's event ----
  // The entry's event; none without a uid. With access and no event the stale uid is cleared.
  static std::optional<kvp::CalendarEvent> eventForTransaction(KvCDEntry* entry);
  static bool eventForTransactionExists(KvCDEntry* entry);

  // ---- The sheet ----
  bool isRecurring() const { return recurring_; }
  // None once a window that carried the sheet took it along.
  KvCalendarReminderContentView* contentView() const;
  QWidget* windowToShowIn() const { return windowToShowIn_; }
  void setWindowToShowIn(QWidget* window) { windowToShowIn_ = window; }
  QWidget* calendarWindow() const { return calendarWindow_; }
  void show();
  void dismiss();
  void okButtonAction();
  void cancelButtonAction() { dismiss(); }
  // "uid", "title", "color" per calendar; built once and kept when not empty.
  QVariantList availableCalendars();
  void createEventForEntriesWithSettings(const QList<KvCDBasisEntry*>& entries,
                                         const QVariantMap& settings);
  // The calendar reminder settings the manager keeps, from the sheet settings.
  static QVariantMap calendarReminderSettingsFromSheetSettings(const QVariantMap& sheet);
  void deleteSelectedEntries();

  // ---- The table ----
  int numberOfRowsInTableView(KvTableView& table) override;
  std::optional<double> heightOfRow(KvTableView& table, int row) override;
  QWidget* viewForRow(KvTableView& table, int row) override;
  // A calendar once selected stays selected: the header row and an empty selection are refused.
  std::set<int> selectionIndexesForProposedSelection(const std::set<int>& proposed);
  // Applies a selection the table took (refusals undone), then updates OK and the rows.
  void tableSelectionDidChange();
  // The first calendar is selected when the sheet comes up.
  void selectFirstCalendar();

  // ---- Seams for tests (defaults: the folder dialog and KvAlert) ----
  void setFolderChooser(FolderChooser chooser) { folderChooser_ = std::move(chooser); }
  void setAlertPresenter(AlertPresenter presenter) { alertPresenter_ = std::move(presenter); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void letGo();
  void updateRowStyles();

  QList<KvCDBasisEntry*> selectedEntries_;
  KvCTransactionsManager* transactionsManager_ = nullptr;
  bool recurring_ = false;
  // The content view is owned here while no sheet shows it, else by the sheet's window, which
  // is owned by `windowToShowIn` (it may close first) or, without one, here.
  QPointer<KvCalendarReminderContentView> cView_;
  std::unique_ptr<KvCalendarReminderContentView> ownedContentView_;
  QVariantList editableCalendars_;
  QPointer<QWidget> calendarWindow_;
  std::unique_ptr<QWidget> ownedWindow_;
  QPointer<QWidget> windowToShowIn_;
  std::set<int> lastSelection_;
  QHash<int, QPointer<KvCalendarReminderCellView>> rowCells_;
  std::shared_ptr<KvCalendarReminderGuiCtrl> self_;  // while the sheet or the alert is up
  std::shared_ptr<KvAlert> alert_;
  std::function<void(KvCalendarReminderGuiCtrl&)> completion_;
  FolderChooser folderChooser_;
  AlertPresenter alertPresenter_;
};
