// The calendar reminder sheet on a temporary calendar folder: both variants, the settings it
// hands over, the alarm offsets (also in time zones west and east of Greenwich), the calendar
// table's selection rules, the files a calendar program reads back, deleting, stale reminders
// and the access alert with its folder dialog.
#include "RecurringTestSupport.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtTest/QTest>

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "CalendarStore.h"
#include "KvButton.h"
#include "KvCDRecurringRule.h"
#include "KvCalendarReminderCellView.h"
#include "KvCalendarReminderContentView.h"
#include "KvCalendarReminderGuiCtrl.h"
#include "KvCheckbox.h"
#include "KvError.h"
#include "KvMenuItem.h"
#include "KvOsxTableView.h"
#include "KvPopUpButton.h"
#include "KvTableView.h"
#include "KvTextField.h"
#include "UserDefaults.h"

using namespace ledgertest;

namespace {

// Each test gets its own temporary folder with the calendars "home" and "work", and the calendar
// store is pointed at it through the user defaults. Tests open a sheet with open(), drive it
// through view(), and after OK wait with committed() before they look at files or uids.
class CalendarReminders : public RecurringFixture {
 protected:
  void SetUp() override {
    RecurringFixture::SetUp();
    ASSERT_TRUE(calendars.isValid());
    for (const char* name : {"home", "work"})
      ASSERT_TRUE(QDir(calendars.path()).mkpath(QString::fromLatin1(name)));
    // Only "home" gets a title file, so "work" exercises the fallback to the folder name. The line
    // break at the end must not show up in the title, which is expected as "Home".
    QFile title(QDir(calendars.path()).filePath(QStringLiteral("home/displayname")));
    ASSERT_TRUE(title.open(QIODevice::WriteOnly));
    title.write("Home\n");
    title.close();
    useFolder(calendars.path());
  }
  void TearDown() override {
    ctrl.reset();
    // The setting belongs to the whole process, so it is removed to keep later tests from pointing
    // at a deleted temporary folder.
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(kvp::CalendarStore::folderKey());
    RecurringFixture::TearDown();
  }
  static void useFolder(const QString& folder) {
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(folder,
                                                              kvp::CalendarStore::folderKey());
  }
  KvCDEntry* entryOnDay(int d) {
    return tm->addNewTransactionWithDateAmountToAccount(day(2026, 7, d), dec("-5"), account);
  }
  // Opening replaces the previous controller, so references from an earlier open() or view() must
  // not be used afterwards. The window appears only with show(); settings can be read without it.
  KvCalendarReminderGuiCtrl& open(const QList<KvCDBasisEntry*>& entries) {
    ctrl = KvCalendarReminderGuiCtrl::calendarReminderGuiWithSelectedEntriesAndTransactionsManager(
        entries, tm);
    return *ctrl;
  }
  KvCalendarReminderContentView& view() const { return *ctrl->contentView(); }
  // The sheet's alarm: interval text, unit tag (0 days, 1 months), 0 before or 1 after, time.
  void alarm(const QString& interval, qint64 unit, qint64 side, const QTime& time) const {
    view().intervalTextField()->setText(interval);
    // The text is set from code and not typed, so the change handler that filters and limits the
    // digits is called by hand.
    view().controlTextDidChange(*view().intervalTextField());
    view().daysMonthPopUpButton()->selectItemWithTag(unit);
    view().beforeAfterPopUpButton()->selectItemWithTag(side);
    view().timeTextField()->setText(KvCalendarReminderContentView::timeText(time));
  }
  // Both calendars are searched, so a file written to the wrong one still counts and spoils the
  // expected number.
  QStringList icsFiles() const {
    QStringList result;
    for (const char* calendar : {"home", "work"}) {
      const QString folder = QDir(calendars.path()).filePath(QString::fromLatin1(calendar));
      for (const QString& file : QDir(folder).entryList({"*.ics"}, QDir::Files))
        result << QDir(folder).filePath(file);
    }
    return result;
  }
  // The database changes are still pending when OK or delete returns, so the event loop has to run
  // until the store has none left.
  bool committed() {
    return spinUntil([this] { return !tm->eventStore()->hasPendingChanges(); });
  }
  // What a calendar program reads from the file (python3-icalendar).
  static QJsonObject readBack(const QString& path) {
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(KV_TEST_DATA_DIR "/../../core/transactions/read_ics.py"), path});
    // The exit code means something only once the process has finished, hence the order of the
    // checks. A failure is reported here and gives an empty object, so the caller's comparisons
    // fail instead of crashing.
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0) {
      ADD_FAILURE() << "icalendar could not read " << path.toStdString() << ": "
                    << reader.readAllStandardError().toStdString();
      return {};
    }
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
  }

  // Declared before the controller, so the folder is destroyed after it.
  QTemporaryDir calendars;
  std::shared_ptr<KvCalendarReminderGuiCtrl> ctrl;
};

// Sets TZ for the scope (and back).
class ZoneForReminders {
 public:
  // Both values are read in the initialisers, before the body overwrites TZ. The flag is needed
  // because an unset variable and an empty one both read as an empty array but must be restored
  // differently.
  explicit ZoneForReminders(const char* zone)
      : old_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", zone);
    // The C library keeps its own copy of the zone data; tzset() makes it read the changed
    // variable.
    tzset();
  }
  ~ZoneForReminders() {
    if (had_)
      qputenv("TZ", old_);
    else
      qunsetenv("TZ");
    tzset();
  }

 private:
  QByteArray old_;
  bool had_;
};

}  // namespace

TEST_F(CalendarReminders, VariantsCalendarsAndTheTableRows) {
  KvCDRecurringRule* rule = ruleFromEntry(2, 1, day(2026, 10, 3));
  KvCDEntry* recurringEntry = rule->entries().first();
  KvCDEntry* plain = entryOnDay(4);
  struct Case {
    QList<KvCDBasisEntry*> entries;
    bool recurring;
    int height;
  };
  // The recurring variant appears only when a single recurring entry is selected; together with a
  // plain entry it falls back to the plain, lower sheet.
  const Case cases[] = {
      {{plain, recurringEntry}, false, 270}, {{plain}, false, 270}, {{recurringEntry}, true, 400}};
  for (const Case& c : cases) {
    KvCalendarReminderGuiCtrl& sheet = open(c.entries);
    EXPECT_EQ(sheet.isRecurring(), c.recurring);
    EXPECT_EQ(view().recurringSelectionPopUpButton() != nullptr, c.recurring);
    // Folders in name order; the title from "displayname", else the folder name.
    const QVariantList list = sheet.availableCalendars();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].toMap().value("uid"), "home");
    EXPECT_EQ(list[0].toMap().value("title"), "Home");
    EXPECT_EQ(list[1].toMap().value("title"), "work");
    KvTableView& table = *view().tableView();
    // Row 0 is the header, so a calendar's row is its index plus one: "home" is row 1 and "work"
    // is row 2. The header is 16 high, a calendar row 22.
    EXPECT_EQ(sheet.numberOfRowsInTableView(table), 3);
    EXPECT_EQ(sheet.heightOfRow(table, 0), 16);
    EXPECT_EQ(sheet.heightOfRow(table, 2), 22);
    sheet.show();
    ASSERT_NE(sheet.calendarWindow(), nullptr);
    EXPECT_EQ(view().frame().size(), QSizeF(480, c.height));
    // The first calendar is selected from the start, which is why OK is enabled without a click.
    EXPECT_EQ(table.osxTableView()->selectedRowIndexes(), std::set<int>{1});
    EXPECT_TRUE(view().okButton()->isEnabled());
    EXPECT_EQ(view().neededHeight(), 272);
    // The window follows its size into the content, within its bounds.
    sheet.calendarWindow()->resize(600, 500);
    // The content follows the window through events, which have to be delivered before its frame
    // is measured.
    QCoreApplication::processEvents();
    EXPECT_EQ(view().frame().size(), QSizeF(600, 500));
    // OK and Cancel move with the right edge, inside the window.
    const QRectF ok = view().okButton()->frame();
    EXPECT_LE(ok.right(), 600);
    EXPECT_GT(ok.x(), 400);
    EXPECT_LT(view().cancelButton()->frame().right(), ok.x());
    EXPECT_EQ(view().okButton()->frame().y(), 500 - 42);
    sheet.cancelButtonAction();
    EXPECT_EQ(sheet.calendarWindow(), nullptr);
  }
}

TEST_F(CalendarReminders, AlarmSettingsAndOffsets) {
  KvCDEntry* entry = entryOnDay(3);
  const QString calendarKey = QStringLiteral("RecurringCalendarReminderCalendarIdentifier");
  const QString intervalKey = QStringLiteral("RecurringCalendarReminderDayInterval");
  struct Case {
    const char* interval;
    qint64 unit, side;
    QTime time;
    // Seconds from the start of the entry's day, negative when the alarm comes earlier.
    qint64 offset;
  };
  // The time of day is added to the signed interval: one day before at 12:00 is -86400 + 43200 =
  // -43200. A month counts as 30 days. The long number is cut to 3650 by the field, giving
  // -9460800000 seconds, which needs more than 32 bits.
  const Case cases[] = {
      {"1", 0, 0, QTime(12, 0), -43200},
      {"1", 1, 0, QTime(12, 0), -30 * 86400 + 43200},
      {"2", 0, 1, QTime(8, 30), 2 * 86400 + 8 * 3600 + 1800},
      {"0", 0, 0, QTime(0, 0), 0},
      // The longest interval the field takes, in months: no overflow.
      {"99999999999999999999", 1, 0, QTime(0, 0), -3650LL * 30 * 86400},
  };
  // The expected offsets are the same in every zone, so a shift by the local distance from UTC
  // would show up as a difference.
  for (const char* zone : {"America/Los_Angeles", "Asia/Tokyo", "UTC"}) {
    ZoneForReminders inZone(zone);
    for (const Case& c : cases) {
      open({entry});
      view().tableView()->osxTableView()->selectRowIndexes({2}, false);
      alarm(QString::fromLatin1(c.interval), c.unit, c.side, c.time);
      QVariantMap sheet = view().settingsForCreationWithEntry(entry);
      EXPECT_EQ(sheet.value("AlarmActiveKey"), true);
      EXPECT_EQ(sheet.value("SelectedCalendarIndexKey"), 1);
      EXPECT_EQ(sheet.value("TimeKey").toDateTime().time(), c.time);
      EXPECT_FALSE(sheet.contains("RecurringSelectionKey"));
      // The conversion takes the calendar from this key, which the test fills in itself; the
      // sheet's settings are checked above for the index only.
      sheet.insert("CalendarTargetKey", "work");
      const QVariantMap handed =
          KvCalendarReminderGuiCtrl::calendarReminderSettingsFromSheetSettings(sheet);
      EXPECT_EQ(handed.value(calendarKey), "work");
      EXPECT_EQ(handed.value("hasAlarm"), true);
      EXPECT_EQ(handed.value(intervalKey).toLongLong(), c.offset) << zone << " " << c.interval;
    }
  }
  // Alarm off: only the calendar; the alarm controls go off together.
  open({entry});
  // A new sheet starts with the alarm on, so one click turns it off.
  view().alarmCheckbox()->onButtonClicked();
  EXPECT_FALSE(view().alarmCheckbox()->isON());
  EXPECT_FALSE(view().intervalTextField()->isEnabled());
  EXPECT_FALSE(view().timeTextField()->isEnabled());
  EXPECT_FALSE(view().beforeAfterPopUpButton()->isEnabled());
  QVariantMap sheet = view().settingsForCreationWithEntry(entry);
  EXPECT_EQ(sheet.value("AlarmActiveKey"), false);
  EXPECT_FALSE(sheet.contains("AlarmOffsetKey"));
  sheet.insert("CalendarTargetKey", "home");
  // The whole map is compared, so the result may not even hold a "hasAlarm" set to false or an
  // interval of zero.
  EXPECT_EQ(KvCalendarReminderGuiCtrl::calendarReminderSettingsFromSheetSettings(sheet),
            (QVariantMap{{calendarKey, "home"}}));
}

TEST_F(CalendarReminders, FieldsKeepDigitsAndOkFollowsThem) {
  KvCDEntry* entry = entryOnDay(3);
  open({entry}).show();
  KvTextField& interval = *view().intervalTextField();
  struct Case {
    const char* typed;
    const char* kept;
  };
  // Everything but digits is dropped, values above 3650 are lowered to it, and leading zeros stay:
  // "-7" becomes "7", "3651" becomes "3650", "0042" is unchanged.
  const Case cases[] = {{"1a2b", "12"}, {"x", ""}, {"-7", "7"}, {"3651", "3650"}, {"0042", "0042"}};
  for (const Case& c : cases) {
    interval.setText(QString::fromLatin1(c.typed));
    view().controlTextDidChange(interval);
    EXPECT_EQ(interval.text(), QString::fromLatin1(c.kept)) << c.typed;
    // The first character of an empty C string is zero, so this reads "something was kept". The
    // same condition decides whether the field may be left.
    EXPECT_EQ(view().okButton()->isEnabled(), *c.kept != 0) << c.typed;
    EXPECT_EQ(view().controlTextShouldEndEditing(interval), *c.kept != 0);
  }
  // With a valid interval in place, a disabled OK can only come from the time field.
  interval.setText("1");
  view().timeTextField()->setText("noon");
  view().controlTextDidChange(*view().timeTextField());
  EXPECT_FALSE(view().okButton()->isEnabled());
  EXPECT_FALSE(view().settingsForCreationWithEntry(entry).contains("TimeKey"));
  // Without a readable time the offset is 0, although the interval is one day.
  EXPECT_EQ(view().settingsForCreationWithEntry(entry).value("AlarmOffsetKey"), 0);
  view().timeTextField()->setText("7:05");
  view().controlTextDidChange(*view().timeTextField());
  EXPECT_TRUE(view().okButton()->isEnabled());
  ctrl->dismiss();
}

TEST_F(CalendarReminders, TheHeaderRowAndAnEmptySelectionAreRefused) {
  open({entryOnDay(3)}).show();
  KvOsxTableView& inner = *view().tableView()->osxTableView();
  inner.selectRowIndexes({2}, false);
  // The controller has to hear of the selection set from code; row 2 is then what it falls back to
  // when it refuses a proposal. {0, 1} is refused too, because it contains the header.
  ctrl->tableSelectionDidChange();
  for (const std::set<int>& proposal : {std::set<int>{0}, std::set<int>{}, std::set<int>{0, 1}})
    EXPECT_EQ(ctrl->selectionIndexesForProposedSelection(proposal), std::set<int>{2});
  // A valid proposal is returned as it is, but asking does not change the selection: row 2 is
  // still selected after the header click below.
  EXPECT_EQ(ctrl->selectionIndexesForProposedSelection({1}), std::set<int>{1});
  // A click on the header row keeps the calendar; a click on a calendar takes it.
  view().tableView()->show();
  // A y of 8 lies within the 16 pixels of the header; 16 + 11 = 27 is the middle of the first
  // calendar's row.
  QTest::mouseClick(&inner, Qt::LeftButton, {}, QPoint(40, 8));
  EXPECT_EQ(inner.selectedRowIndexes(), std::set<int>{2});
  QTest::mouseClick(&inner, Qt::LeftButton, {}, QPoint(40, 16 + 11));
  EXPECT_EQ(inner.selectedRowIndexes(), std::set<int>{1});
  inner.selectRowIndexes({}, false);
  ctrl->tableSelectionDidChange();
  // Clearing the selection from code goes past the proposal check, so the change handler restores
  // the last calendar, row 1.
  EXPECT_EQ(inner.selectedRowIndexes(), std::set<int>{1});
  ctrl->dismiss();
}

TEST_F(CalendarReminders, NoCalendarsLeaveOkOff) {
  QTemporaryDir empty;
  useFolder(empty.path());
  open({entryOnDay(3)}).show();
  EXPECT_TRUE(ctrl->availableCalendars().isEmpty());
  // The header is counted even without calendars. It cannot be selected, so nothing is preselected
  // and OK stays off.
  EXPECT_EQ(ctrl->numberOfRowsInTableView(*view().tableView()), 1);
  EXPECT_FALSE(view().okButton()->isEnabled());
  EXPECT_TRUE(view().tableView()->osxTableView()->selectedRowIndexes().empty());
  ctrl->cancelButtonAction();
  EXPECT_EQ(ctrl->calendarWindow(), nullptr);
}

TEST_F(CalendarReminders, OkWritesEventsACalendarProgramReadsAndDeletingRemovesThem) {
  KvCDEntry* first = entryOnDay(3);
  KvCDEntry* second = entryOnDay(9);
  {
    // The western zone covers opening the sheet and pressing OK; the files are checked after it
    // has been restored. A date built from local time would land on the day before.
    ZoneForReminders west("America/Los_Angeles");
    open({first, second}).show();
    view().tableView()->osxTableView()->selectRowIndexes({2}, false);
    ctrl->tableSelectionDidChange();
    alarm("1", 0, 0, QTime(12, 0));
    ctrl->okButtonAction();
  }
  EXPECT_EQ(ctrl->calendarWindow(), nullptr);
  ASSERT_TRUE(committed());
  const QStringList files = icsFiles();
  ASSERT_EQ(files.size(), 2);
  for (KvCDEntry* entry : {first, second}) {
    ASSERT_FALSE(entry->calendar_event_uid().isEmpty());
    // The file is named after the uid stored in the entry and lies in the calendar of row 2. That
    // link is what later checks and deletion rely on.
    const QString file =
        QDir(calendars.path()).filePath("work/" + entry->calendar_event_uid() + ".ics");
    ASSERT_TRUE(files.contains(file));
    const QJsonObject event = readBack(file);
    EXPECT_EQ(event.value("dtstart").toString(),
              entry->date().toUTC().date().toString(Qt::ISODate));
    EXPECT_EQ(event.value("triggers").toArray(), QJsonArray{-43200});
    EXPECT_TRUE(KvCalendarReminderGuiCtrl::eventForTransactionExists(entry));
  }
  // Deleting both removes both files and the uids.
  open({first, second, entryOnDay(10)}).deleteSelectedEntries();
  ASSERT_TRUE(committed());
  EXPECT_TRUE(icsFiles().isEmpty());
  EXPECT_TRUE(first->calendar_event_uid().isEmpty());
  EXPECT_TRUE(second->calendar_event_uid().isEmpty());
}

TEST_F(CalendarReminders, RecurringHandOverAndSingleDelete) {
  KvCDRecurringRule* rule = ruleFromEntry(2, 1, day(2026, 5, 4));  // weekly
  const QList<KvCDEntry*> entries = rule->entries();
  ASSERT_GE(entries.size(), 3);
  // The entry is looked up by date, so the test does not depend on the order of the rule's
  // entries.
  KvCDEntry* first = entryOn(rule, QDate(2026, 5, 4));
  ASSERT_NE(first, nullptr);
  open({first}).show();
  view().recurringSelectionPopUpButton()->selectItemWithTag(2);
  EXPECT_EQ(view().settingsForCreationWithEntry(first).value("RecurringSelectionKey"), 2);
  ctrl->okButtonAction();
  ASSERT_TRUE(committed());
  // Only one entry was selected, but with choice 2 every entry of the rule gets a file and a uid.
  EXPECT_EQ(icsFiles().size(), entries.size());
  for (KvCDEntry* entry : entries) EXPECT_FALSE(entry->calendar_event_uid().isEmpty());
  // One entry of a rule with reminder settings: the manager asks which ones.
  takeQuestions();
  // Questions from the steps before were taken out just above, so the one counted next comes from
  // deleting.
  open({first}).deleteSelectedEntries();
  EXPECT_EQ(takeQuestions().size(), 1);
}

TEST_F(CalendarReminders, AStaleReminderIsForgotten) {
  KvCDEntry* entry = entryOnDay(3);
  open({entry}).show();
  ctrl->okButtonAction();
  ASSERT_TRUE(committed());
  ASSERT_EQ(icsFiles().size(), 1);
  ASSERT_TRUE(QFile::remove(icsFiles().first()));
  // This query also changes data: when the calendar can be reached but the event is gone, it
  // clears the entry's uid.
  EXPECT_FALSE(KvCalendarReminderGuiCtrl::eventForTransactionExists(entry));
  EXPECT_TRUE(entry->calendar_event_uid().isEmpty());
  // Without access the uid stays: the folder may only be unreachable for now.
  entry->setCalendar_event_uid("elsewhere");
  useFolder(QDir(calendars.path()).filePath("missing"));
  EXPECT_FALSE(KvCalendarReminderGuiCtrl::eventForTransactionExists(entry));
  EXPECT_EQ(entry->calendar_event_uid(), "elsewhere");
}

TEST_F(CalendarReminders, AccessAlertChoosesTheCalendarFolder) {
  // No folder setting at all counts as undecided, while a setting that names a missing folder
  // counts as denied. Requesting access does not change the latter.
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(kvp::CalendarStore::folderKey());
  EXPECT_EQ(KvCalendarReminderGuiCtrl::authorizationStatus(),
            KvCalendarReminderGuiCtrl::NotDetermined);
  useFolder(QDir(calendars.path()).filePath("missing"));
  EXPECT_EQ(KvCalendarReminderGuiCtrl::authorizationStatus(), KvCalendarReminderGuiCtrl::Denied);
  EXPECT_FALSE(KvCalendarReminderGuiCtrl::canAccessCalendarWithRequest(true));
  struct Case {
    int result;
    QString chosen;
    bool completed;
  };
  // The number is the index of the alert's button. Button 0 ignores the folder on offer, button 1
  // with an empty choice is a cancelled dialog, and only button 1 with a folder completes; its
  // trailing slash does no harm.
  const Case cases[] = {
      {0, calendars.path(), false}, {1, QString(), false}, {1, calendars.path() + "/", true}};
  for (const Case& c : cases) {
    useFolder(QDir(calendars.path()).filePath("missing"));
    std::weak_ptr<KvCalendarReminderGuiCtrl> alive;
    int completions = 0;
    // Declared outside the block, so the answered alert still exists when the controller is
    // checked at the end; it must have let go of the controller by then.
    QList<KvErrorPtr> alerts;
    {
      KvCalendarReminderGuiCtrl& sheet = open({entryOnDay(3)});
      alive = ctrl;
      // Alert and folder dialog are replaced by functions, so nothing waits for a user and the row
      // decides the answer.
      sheet.setAlertPresenter([&](const KvErrorPtr& alert) { alerts << alert; });
      sheet.setFolderChooser([&](QWidget*, const QString&) { return c.chosen; });
      sheet.askForAuthorizationForAccessToCalendarWithCompletion(
          [&](KvCalendarReminderGuiCtrl&) { ++completions; });
      ASSERT_EQ(alerts.size(), 1);
      // The test gives up its own reference while the alert is unanswered. From here on only the
      // alert keeps the controller alive for the answer.
      ctrl.reset();
      ASSERT_FALSE(alive.expired());  // the alert keeps it
      EXPECT_EQ(alerts.first()->type(), KvError::Information);
      const auto buttons = alerts.first()->buttonDefinitions();
      ASSERT_EQ(buttons.size(), 2);
      ASSERT_TRUE(press(alerts.first(), buttons[c.result]->name()));
    }
    EXPECT_EQ(completions, c.completed ? 1 : 0) << c.result;
    EXPECT_EQ(KvCalendarReminderGuiCtrl::canAccessCalendar(), c.completed);
    // The last reference may be released only by the event loop, so the test waits for it instead
    // of checking at once.
    EXPECT_TRUE(spinUntil([&] { return alive.expired(); }));
  }
}
