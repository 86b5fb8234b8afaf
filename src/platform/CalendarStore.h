#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QDate>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace kvp {

// One all-day event of a calendar store.
struct CalendarEvent {
  QString externalIdentifier;  // the UID; empty for an event not yet saved
  QString calendarIdentifier;
  QString title;
  QString notes;
  QDate day;                          // the day the event covers
  std::optional<qint64> alarmOffset;  // seconds relative to the start of the day
};

// The calendars of the user as an iCalendar folder tree (the layout calendar synchronisers keep):
// the user default "KvCalendarFolderKey" names a folder, each subfolder is a calendar (identifier:
// the folder name; title: its "displayname" file), each event one "<UID>.ics" file holding one
// VCALENDAR with one VEVENT.
//
// Saves and removals stay pending until `commit`, which writes each file atomically. An update of
// an event that exists in a file rewrites only its SUMMARY, DTSTART and DTEND lines: other
// programs sync these folders and their properties are kept. Identifiers come from other devices
// and are only compared with folder names and with the UIDs inside files, never joined into a
// path; files are read up to 1 MB.
//
// Main thread only (no locks). Copying is switched off.
class CalendarStore {
 public:
  static QString folderKey();  // "KvCalendarFolderKey"
  static constexpr qint64 maximumFileSize = 1024 * 1024;

  // `folder` empty: the folder named by the user default, read on each call.
  explicit CalendarStore(const QString& folder = QString());
  CalendarStore(const CalendarStore&) = delete;
  CalendarStore& operator=(const CalendarStore&) = delete;

  QString folder() const;
  // True when the folder exists and is writable.
  bool isAuthorized() const;
  // Logs how to grant access (the setting to set); changes nothing.
  void requestAccess() const;

  // The calendars' identifiers (folder names), sorted.
  QStringList calendarIdentifiers() const;
  bool hasCalendar(const QString& identifier) const;
  // The "displayname" of a calendar; its identifier without one; "" for an unknown calendar.
  QString titleOfCalendar(const QString& identifier) const;

  // The events whose UID is `identifier`, pending changes included (a pending removal hides the
  // event).
  QList<CalendarEvent> eventsWithExternalIdentifier(const QString& identifier);

  // Queues a new event (a new UUID is set into `event`) or the change of an existing one.
  // False, with nothing queued, without authorisation, for an unknown calendar or an event
  // whose identifier no file holds.
  bool saveEvent(CalendarEvent* event);
  // Queues the removal of the event's file; false when none holds the UID.
  bool removeEvent(const QString& identifier);
  bool hasPendingChanges() const { return !m_pending.isEmpty(); }
  // Writes every pending file and removes the removed ones; false, with the failed files logged
  // and an error text, when one could not be written (the rest are written anyway).
  bool commit(QString* error = nullptr);

  // Text of one event file for a new event (CRLF lines, escaped and folded).
  static QByteArray icsForNewEvent(const CalendarEvent& event);
  // `ics` with the event's SUMMARY, DTSTART and DTEND lines replaced, every other line kept.
  static QByteArray icsUpdatedWithEvent(const QByteArray& ics, const CalendarEvent& event);
  // The event of a file; none when it has no VEVENT with a UID.
  static std::optional<CalendarEvent> eventFromIcs(const QByteArray& ics);
  static QString escapeText(const QString& text);
  static QString unescapeText(const QString& text);
  // A content line folded at 75 octets, with CRLF.
  static QByteArray foldLine(const QByteArray& line);

 private:
  struct Pending {
    QString path;                       // the file (from the folder listing or a new UUID)
    std::optional<QByteArray> content;  // none: remove
  };
  // The file of the UID (pending ones first); "" when none.
  QString pathOfIdentifier(const QString& identifier);
  void rebuildIndex();
  std::optional<QByteArray> readBounded(const QString& path) const;

  QString m_folder;
  QHash<QString, Pending> m_pending;    // by UID
  QHash<QString, QStringList> m_index;  // UID → files holding it (from the last scan)
  bool m_indexed = false;
};

}  // namespace kvp
