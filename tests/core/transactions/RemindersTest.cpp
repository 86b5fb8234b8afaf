// Calendar reminders of entries in a temporary iCalendar folder, read back with python3-icalendar.
#include "RecurringTestSupport.h"

#include "KvCCurrencyManager.h"

#include "CalendarStore.h"
#include "UserDefaults.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>

using namespace ledgertest;

namespace {

// Fixture with two calendars in a temporary folder. The transactions manager finds the folder
// through a user default, and its event store holds new or changed events as pending until a later
// commit. Tests therefore call committed() before they look at a file, and then have the file
// parsed by another program through read().
class Reminders : public RecurringFixture {
 protected:
  void SetUp() override {
    RecurringFixture::SetUp();
    ASSERT_TRUE(calendars.isValid());
    ASSERT_TRUE(QDir(calendars.path()).mkpath(QStringLiteral("personal")));
    ASSERT_TRUE(QDir(calendars.path()).mkpath(QStringLiteral("work")));
    // The text in displayname becomes the title of the calendar, without the line break. The
    // folder "work" gets no such file, so its own name has to serve as its title.
    QFile name(QDir(calendars.path()).filePath(QStringLiteral("personal/displayname")));
    ASSERT_TRUE(name.open(QIODevice::WriteOnly));
    name.write("Personal\n");
    name.close();
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(calendars.path(),
                                                              kvp::CalendarStore::folderKey());
  }
  void TearDown() override {
    // The setting outlives the fixture while the temporary folder is deleted with it, so leaving
    // it would point later tests at a path that is gone.
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(kvp::CalendarStore::folderKey());
    RecurringFixture::TearDown();
  }
  // The interval is a signed number that comes back unchanged as the trigger of the event,
  // although its key speaks of days.
  static QVariantMap settings(const QString& calendar, bool alarm, qint64 interval) {
    return {{QStringLiteral("RecurringCalendarReminderCalendarIdentifier"), calendar},
            {QStringLiteral("hasAlarm"), alarm},
            {QStringLiteral("RecurringCalendarReminderDayInterval"), interval}};
  }
  // The file is named after the uid kept in the entry, so the path means something only once a
  // reminder was added. A test that deletes the entry has to take the path beforehand.
  QString fileOf(const QString& calendar, KvCDEntry* entry) const {
    return QDir(calendars.path()).filePath(calendar + "/" + entry->calendar_event_uid() + ".ics");
  }
  QStringList files() const {
    QStringList result;
    for (const QString& calendar : {QStringLiteral("personal"), QStringLiteral("work")})
      for (const QString& f :
           QDir(QDir(calendars.path()).filePath(calendar)).entryList({"*.ics"}, QDir::Files))
        result << calendar + "/" + f;
    return result;
  }
  // What a calendar program reads from the file.
  static QJsonObject read(const QString& path) {
    // Parsing happens in a separate process with an independent library, so a mistake shared by
    // the store's own writer and reader would still show.
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(KV_TEST_DATA_DIR "/read_ics.py"), path});
    // The wait also fails when the process cannot start. ADD_FAILURE is used because the ASSERT
    // macros need a function returning void; the test goes on with an empty object, whose values
    // then miss the expectations.
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0) {
      ADD_FAILURE() << "icalendar could not read " << path.toStdString() << ": "
                    << reader.readAllStandardError().toStdString();
      return {};
    }
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
  }
  // The commit is run from the event loop, so the loop has to turn until nothing is pending. The
  // result is false when changes are still waiting after the time limit.
  bool committed() {
    return spinUntil([this] { return !tm->eventStore()->hasPendingChanges(); });
  }
  // A missing file and an empty one both give an empty array, so existence has to be checked
  // separately.
  static QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // Destroyed with the fixture object, after TearDown, so the folder still exists while the base
  // class waits for background work and closes the database.
  QTemporaryDir calendars;
};

TEST_F(Reminders, EventTextDatesAlarmAndNotesAsACalendarProgramReadsThem) {
  // Built with the manager's own formatter, so the expected summaries do not depend on how an
  // amount is written here.
  const QString amount =
      KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrencyCode(dec("-500"),
                                                                                  "EUR");
  struct Row {
    const char* title;
    const char* partner;
    const char* comment;
    QString summary;
  };
  // The summary joins title, partner and amount with ", " and leaves out empty parts together with
  // their separator: with no title and no partner just the amount follows the prefix. Commas,
  // semicolons and backslashes must come back unescaped.
  const Row rows[] = {
      {"Rent; flat, main", "Landlord\\Co", "first line\nsecond, line",
       "Kavaro: Rent; flat, main, Landlord\\Co, " + amount},
      {"", "", "", "Kavaro: " + amount},
      {"Only title", "", "", "Kavaro: Only title, " + amount},
      {"", "Only partner", "", "Kavaro: Only partner, " + amount},
      // Long and non-ASCII: folded at 75 octets without splitting a character.
      {"Überweisung für die Wohnung in der Müllerstraße mit Nebenkosten und Garage",
       "Hausverwaltung Ölberg", "",
       "Kavaro: Überweisung für die Wohnung in der Müllerstraße mit Nebenkosten und Garage, "
       "Hausverwaltung Ölberg, " +
           amount},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.title);
    KvCDEntry* entry =
        tm->addNewTransactionWithDateAmountToAccount(day(2026, 7, 3), dec("-500"), account);
    entry->setTitle(QString::fromUtf8(row.title));
    entry->setTransfer_text(QString::fromUtf8(row.partner));
    entry->setComment(QString::fromUtf8(row.comment));
    ASSERT_TRUE(tm->addCalendarReminderWithSettingsToTransaction(settings("personal", true, -86400),
                                                                 entry));
    ASSERT_FALSE(entry->calendar_event_uid().isEmpty());
    EXPECT_FALSE(QFile::exists(fileOf("personal", entry)));  // pending until the commit
    ASSERT_TRUE(committed());
    // Splitting at the line feed leaves the carriage return on the line, so 75 octets of content
    // give a size of 76.
    for (const QByteArray& line : contents(fileOf("personal", entry)).split('\n'))
      EXPECT_LE(line.size(), 76);
    const QJsonObject event = read(fileOf("personal", entry));
    EXPECT_EQ(event["events"].toInt(), 1);
    EXPECT_EQ(event["uid"].toString(), entry->calendar_event_uid());
    EXPECT_EQ(event["summary"].toString(), row.summary);
    EXPECT_EQ(event["dtstart"].toString(), "2026-07-03");
    // The end of an all-day event is exclusive in iCalendar, so one day on 3 July ends on 4 July.
    EXPECT_EQ(event["dtend"].toString(), "2026-07-04");
    EXPECT_EQ(event["triggers"].toArray(), QJsonArray{-86400});
    if (row.comment[0])
      EXPECT_EQ(event["description"].toString(), QString::fromUtf8(row.comment));
    else
      EXPECT_TRUE(event["description"].isNull());
  }
  // Without the alarm flag the interval is ignored.
  KvCDEntry* quiet =
      tm->addNewTransactionWithDateAmountToAccount(day(2026, 7, 4), dec("-5"), account);
  ASSERT_TRUE(
      tm->addCalendarReminderWithSettingsToTransaction(settings("work", false, -3600), quiet));
  ASSERT_TRUE(committed());
  EXPECT_TRUE(read(fileOf("work", quiet))["triggers"].toArray().isEmpty());
  // The settings read back from an event: its calendar, and its alarm when it has one.
  const auto back = tm->calendarReminderSettingsFromEntry(quiet);
  ASSERT_TRUE(back.has_value());
  // Without an alarm the map holds the calendar alone, not hasAlarm as false or an interval of 0,
  // so it differs from what settings() would build.
  EXPECT_EQ(*back, (QVariantMap{{"RecurringCalendarReminderCalendarIdentifier", "work"}}));
  KvCDEntry* loud =
      tm->addNewTransactionWithDateAmountToAccount(day(2026, 7, 5), dec("-5"), account);
  // No commit is awaited here, so the settings must be readable from an event that is still
  // pending.
  tm->addCalendarReminderWithSettingsToTransaction(settings("personal", true, -7200), loud);
  EXPECT_EQ(tm->calendarReminderSettingsFromEntry(loud), settings("personal", true, -7200));
  EXPECT_EQ(tm->eventStore()->titleOfCalendar("personal"), "Personal");
  EXPECT_EQ(tm->eventStore()->titleOfCalendar("work"), "work");
}

TEST_F(Reminders, ChangesFollowTheEntryAndKeepOtherProgramsLines) {
  KvCDEntry* entry =
      tm->addNewTransactionWithDateAmountToAccount(day(2026, 7, 3), dec("-500"), account);
  entry->setTitle("Rent");
  entry->setComment("note");
  ASSERT_TRUE(
      tm->addCalendarReminderWithSettingsToTransaction(settings("personal", true, -3600), entry));
  ASSERT_TRUE(committed());
  const QString path = fileOf("personal", entry);
  // Another program added its own properties (and folded a long one).
  QByteArray ics = contents(path);
  // The first piece of X-LONG has 7 + 70 = 77 octets, a break the store's own folding at 75 would
  // not make. Finding it unchanged later shows that foreign lines are copied as they are, not
  // unfolded and folded again.
  ics.replace("END:VEVENT\r\n",
              "X-OTHER-PROGRAM:keep me\r\nCATEGORIES:bills,home\r\nX-LONG:" + QByteArray(70, 'a') +
                  "\r\n " + QByteArray(20, 'b') + "\r\nEND:VEVENT\r\n");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(ics);
  file.close();

  // Three changes in a row: nothing is written until one commit after the last.
  tm->setTitleForTransaction("Rent July", entry);
  tm->changeDateToForTransaction(day(2026, 7, 10), entry);
  tm->changeAmountToForTransaction(dec("-510"), entry);
  // The file still holds exactly what the other program wrote, so the three changes above are
  // waiting in the store.
  EXPECT_EQ(contents(path), ics);
  ASSERT_TRUE(tm->eventStore()->hasPendingChanges());
  ASSERT_TRUE(committed());
  const QJsonObject event = read(path);
  const QString amount =
      KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrencyCode(dec("-510"),
                                                                                  "EUR");
  EXPECT_EQ(event["summary"].toString(), "Kavaro: Rent July, " + amount);
  EXPECT_EQ(event["dtstart"].toString(), "2026-07-10");
  EXPECT_EQ(event["dtend"].toString(), "2026-07-11");
  EXPECT_EQ(event["triggers"].toArray(), QJsonArray{-3600});
  EXPECT_EQ(event["description"].toString(), "note");
  const QVariantList properties = event["properties"].toArray().toVariantList();
  EXPECT_TRUE(properties.contains("X-OTHER-PROGRAM"));
  EXPECT_TRUE(properties.contains("CATEGORIES"));
  EXPECT_TRUE(
      contents(path).contains("X-LONG:" + QByteArray(70, 'a') + "\r\n " + QByteArray(20, 'b')));
  // A comment change does not touch the event.
  const QByteArray before = contents(path);
  // The event keeps the description "note" from its creation, unlike title, date and amount, which
  // are carried over.
  tm->changeCommentForTransaction("other", entry);
  EXPECT_FALSE(tm->eventStore()->hasPendingChanges());
  EXPECT_EQ(contents(path), before);

  // Deleting the entry removes its event.
  tm->deleteTransactionDeleteTransferPartner(entry, 0);
  ASSERT_TRUE(committed());
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_EQ(faults(), "");
}

TEST_F(Reminders, WithoutAccessOrCalendarNothingIsWrittenOrKept) {
  KvCDEntry* entry =
      tm->addNewTransactionWithDateAmountToAccount(day(2026, 7, 3), dec("-5"), account);
  // An unknown calendar, and identifiers that would leave the folder, find nothing.
  // A folder whose name begins with ':' is no calendar: Qt would take the path for one of its
  // resources instead of the folder.
  ASSERT_TRUE(QDir().mkpath(calendars.path() + QStringLiteral("/:colon")));
  EXPECT_FALSE(tm->eventStore()->calendarIdentifiers().contains(QStringLiteral(":colon")));
  // "personal/../work" is refused although it resolves to an existing calendar: an identifier has
  // to be the plain name of a folder, not a path.
  for (const char* calendar : {"missing", "..", "../personal", "personal/../work", "", ":colon"}) {
    EXPECT_FALSE(
        tm->addCalendarReminderWithSettingsToTransaction(settings(calendar, false, 0), entry))
        << calendar;
    // A refused reminder must leave no uid behind, or the entry would refer to an event that does
    // not exist.
    EXPECT_TRUE(entry->calendar_event_uid().isEmpty());
  }
  // The uid becomes part of a file name as well, so one containing a path must find no event for
  // update or delete. It is cleared afterwards so that the next attempt starts from an entry
  // without a reminder.
  entry->setCalendar_event_uid("../personal/x");
  EXPECT_FALSE(tm->updateCalendarReminderForEntryForKeyPath(entry, QString()));
  EXPECT_FALSE(tm->deleteCalendarReminderForTransaction(entry));
  entry->setCalendar_event_uid(QString());
  // No setting: no access; the first attempt only asks.
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(kvp::CalendarStore::folderKey());
  EXPECT_FALSE(tm->eventStore()->isAuthorized());
  EXPECT_FALSE(
      tm->addCalendarReminderWithSettingsToTransaction(settings("personal", true, -60), entry));
  EXPECT_TRUE(entry->calendar_event_uid().isEmpty());
  EXPECT_FALSE(tm->eventStore()->hasPendingChanges());
  EXPECT_TRUE(files().isEmpty());
  // A file larger than 1 MB is not read.
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(calendars.path(),
                                                            kvp::CalendarStore::folderKey());
  // The file has 1100 * 1024 = 1126400 bytes of filler, above the limit, and its UID stands at the
  // very start. Reading just the beginning would already find the event, so an empty result means
  // the file was skipped.
  QFile big(QDir(calendars.path()).filePath("work/big.ics"));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  big.write("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:big\r\n");
  big.write(QByteArray(1100 * 1024, 'x'));
  big.close();
  EXPECT_TRUE(tm->eventStore()->eventsWithExternalIdentifier("big").isEmpty());
}

// Adding a reminder saves the context itself. Inside a batch that save has to wait for
// endBatchImport, which stores the balances first.
TEST_F(Reminders, ANewReminderSavesTheDatabaseOnceABatchHasEnded) {
  KvCDEntry* first =
      tm->addNewTransactionWithDateAmountToAccount(day(2026, 7, 3), dec("-5"), account);
  ASSERT_TRUE(
      tm->addCalendarReminderWithSettingsToTransaction(settings("personal", false, 0), first));
  EXPECT_FALSE(context()->hasChanges());  // saved at once outside a batch
  tm->beginBatchImport();
  KvCDEntry* second =
      tm->addNewTransactionWithDateAmountToAccount(day(2026, 7, 4), dec("-5"), account);
  ASSERT_TRUE(
      tm->addCalendarReminderWithSettingsToTransaction(settings("personal", false, 0), second));
  EXPECT_TRUE(context()->hasChanges());  // not mid-batch: the balances are not stored yet
  tm->endBatchImport();
  EXPECT_FALSE(context()->hasChanges());
  EXPECT_EQ(faults(), "");
}

TEST_F(Reminders, TheStoreEscapesAndFoldsAsTheStandardSays) {
  struct Row {
    QString text, escaped;
  };
  const Row rows[] = {{"a,b;c\\d", "a\\,b\\;c\\\\d"},
                      {"line\nnext", "line\\nnext"},
                      {"cr\r\nlf", "cr\\nlf"},
                      {"plain", "plain"}};
  for (const Row& row : rows) {
    EXPECT_EQ(kvp::CalendarStore::escapeText(row.text), row.escaped);
    // CR LF and a lone line feed are both escaped as \n, so the way back cannot tell them apart
    // and gives a line feed.
    EXPECT_EQ(kvp::CalendarStore::unescapeText(row.escaped),
              QString(row.text).replace("\r\n", "\n"));
  }
  // Each character takes two octets in UTF-8. After the 8 octets of "SUMMARY:" 33 characters reach
  // octet 74, and octet 75 would be the first half of the next one, so a fold at exactly 75 would
  // tear it.
  const QByteArray folded =
      kvp::CalendarStore::foldLine("SUMMARY:" + QString(100, QChar(0xe4)).toUtf8());
  for (const QByteArray& line : folded.split('\n')) {
    EXPECT_LE(line.size(), 76);  // 75 octets and the CR
    EXPECT_FALSE(QString::fromUtf8(line).contains(QChar::ReplacementCharacter));
  }
}

}  // namespace
