/*
 * Keeps reminder events as .ics files in a tree of calendar folders and queues changes until
 * commit. Lookups go by the UID inside the files, not by file name: a pending change answers
 * first, then an index from UID to paths, which is rebuilt when it lacks the UID. Saving produces
 * the full new text of a file, either fresh or by replacing lines of the current text, and queues
 * it; commit then writes or deletes the files and updates the index. Reading unfolds lines, splits
 * them into properties and follows nested BEGIN/END blocks with a stack.
 */
#include "CalendarStore.h"
#include "DataFolder.h"

#include "BoundedRead.h"
#include "ForeignFileName.h"
#include "UserDefaults.h"
#include "ReadOnlyFile.h"

#include <QtCore/QDateTime>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUuid>

namespace kvp {

namespace {

const QByteArray kIcsCrlf("\r\n");

// The logical lines of a file: each with the physical text it came from.
struct IcsLine {
  QByteArray logical;
  QByteArray physical;  // with its line ends
};

// The physical parts joined together give back the input byte for byte, which lets an update copy
// untouched lines exactly. A line "SUMMARY:Pay" followed by " rent" becomes one entry with the
// logical text "SUMMARY:Payrent", because the first blank is just the fold mark.
QList<IcsLine> icsLines(const QByteArray& ics) {
  QList<IcsLine> lines;
  qsizetype pos = 0;
  while (pos < ics.size()) {
    qsizetype end = ics.indexOf('\n', pos);
    end = end < 0 ? ics.size() : end + 1;
    const QByteArray physical = ics.mid(pos, end - pos);
    QByteArray text = physical;
    while (text.endsWith('\n') || text.endsWith('\r')) text.chop(1);
    // A continuation line at the very start of the file has nothing to join and stands as a line
    // of its own.
    if (!lines.isEmpty() && (text.startsWith(' ') || text.startsWith('\t'))) {
      lines.last().logical += text.mid(1);
      lines.last().physical += physical;
    } else {
      lines.append({text, physical});
    }
    pos = end;
  }
  return lines;
}

// Name (upper case, without parameters), parameters and value of a content line.
struct IcsProperty {
  QByteArray name;
  QByteArray parameters;  // ";…" as written
  QByteArray value;
};

// "DTSTART;VALUE=DATE:20240315" gives the name DTSTART, the parameters ";VALUE=DATE" and the value
// 20240315. A line without a colon has an empty value.
IcsProperty icsProperty(const QByteArray& line) {
  // The value starts at the first ':' outside a quoted parameter value.
  bool quoted = false;
  qsizetype colon = -1;
  for (qsizetype i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ':' && !quoted) {
      colon = i;
      break;
    }
  }
  const QByteArray head = colon < 0 ? line : line.left(colon);
  const qsizetype semicolon = head.indexOf(';');
  IcsProperty property;
  property.name = (semicolon < 0 ? head : head.left(semicolon)).toUpper();
  property.parameters = semicolon < 0 ? QByteArray() : head.mid(semicolon);
  property.value = colon < 0 ? QByteArray() : line.mid(colon + 1);
  return property;
}

// Reads just the date part: "20240315T090000Z" is 15 March 2024 too, with no zone conversion. Text
// that is no date gives an invalid QDate.
QDate icsDate(const QByteArray& value) {
  return QDate::fromString(QString::fromLatin1(value.left(8)), QStringLiteral("yyyyMMdd"));
}

QByteArray icsDateText(const QDate& day) {
  return day.toString(QStringLiteral("yyyyMMdd")).toLatin1();
}

// Writes the whole offset in seconds with the sign in front: -900 becomes "-PT900S" and 0 becomes
// "PT0S". icsDurationValue reads both back.
QByteArray icsDurationText(qint64 seconds) {
  return (seconds < 0 ? QByteArray("-PT") : QByteArray("PT")) +
         QByteArray::number(seconds < 0 ? -seconds : seconds) + 'S';
}

// No reminder lies further than this from its day: a longer duration is not one this program
// wrote or can use, and refusing it keeps the sum of the parts far from overflowing.
constexpr qint64 kMaxDurationSeconds = qint64(36525) * 86400;  // 100 years of 365.25 days

// An RFC 5545 duration in seconds; none when it does not read or lies beyond 100 years.
std::optional<qint64> icsDurationValue(const QByteArray& text) {
  // Traced for "-P1DT9H": the sign is -1, the day adds 86400, T switches to time units, the hours
  // add 32400, and the result is -118800.
  qsizetype i = 0;
  qint64 sign = 1;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) sign = text[i++] == '-' ? -1 : 1;
  if (i >= text.size() || text[i++] != 'P') return std::nullopt;
  qint64 total = 0;
  bool time = false;
  bool any = false;
  while (i < text.size()) {
    if (text[i] == 'T') {
      time = true;
      ++i;
      continue;
    }
    qsizetype start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    // A part needs digits and a unit letter after them. The limit of 12 digits keeps the
    // conversion and the multiplications below within 64 bits.
    if (start == i || i >= text.size() || i - start > 12) return std::nullopt;
    const qint64 n = text.mid(start, i - start).toLongLong();
    const char unit = text[i++];
    if (!time && unit == 'W')
      total += n * 7 * 86400;
    else if (!time && unit == 'D')
      total += n * 86400;
    else if (time && unit == 'H')
      total += n * 3600;
    else if (time && unit == 'M')
      total += n * 60;
    else if (time && unit == 'S')
      total += n;
    else
      return std::nullopt;
    // Each part is below 2^60 (12 digits of weeks), so the sum checked here cannot overflow.
    if (total > kMaxDurationSeconds) return std::nullopt;
    any = true;
  }
  // "P" or "PT" alone holds no part and is refused instead of being read as 0.
  if (!any) return std::nullopt;
  return sign * total;
}

}  // namespace

QString CalendarStore::folderKey() { return QStringLiteral("KvCalendarFolderKey"); }

CalendarStore::CalendarStore(const QString& folder) : m_folder(folder) {}

QString CalendarStore::folder() const {
  return m_folder.isEmpty() ? UserDefaults::standardUserDefaults().stringForKey(folderKey())
                            : m_folder;
}

bool CalendarStore::isAuthorized() const {
  const QString path = folder();
  if (path.isEmpty()) return false;
  const QFileInfo info(path);
  return info.isDir() && info.isWritable();
}

void CalendarStore::requestAccess() const {
  qInfo().noquote() << QStringLiteral(
                           "Calendar reminders need a writable iCalendar folder (one subfolder per "
                           "calendar): set the "
                           "user default \"%1\" to its path.")
                           .arg(folderKey());
}

QStringList CalendarStore::calendarIdentifiers() const {
  if (!isAuthorized()) return {};
  // A calendar is a folder whose name is one plain component (a sync tool may name folders
  // anything); others are not calendars of this program.
  QStringList names = QDir(folder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  names.removeIf([](const QString& name) { return !ForeignFileName::isAcceptable(name); });
  return names;
}

// The identifier is compared with the folder listing, so titleOfCalendar and saveEvent join it
// into a path only after it has matched an existing calendar folder.
bool CalendarStore::hasCalendar(const QString& identifier) const {
  return !identifier.isEmpty() && calendarIdentifiers().contains(identifier);
}

QString CalendarStore::titleOfCalendar(const QString& identifier) const {
  if (!hasCalendar(identifier)) return {};
  const std::optional<QByteArray> name = readBounded(ForeignFileName::joined(
      ForeignFileName::joined(folder(), identifier), QStringLiteral("displayname")));
  const QString title = name ? QString::fromUtf8(*name).trimmed() : QString();
  return title.isEmpty() ? identifier : title;
}

std::optional<QByteArray> CalendarStore::readBounded(const QString& path) const {
  QFile file;
  if (!kvp::openReadOnly(file, path)) return std::nullopt;
  if (file.size() > maximumFileSize) {
    qWarning() << "calendar file larger than 1 MB skipped:" << path;
    return std::nullopt;
  }
  // The file can grow after the size check. Asking for one byte more than the limit reveals that,
  // and such a file is refused whole, since a cut-off event could lose its end.
  QByteArray data = BoundedRead::atMost(file, maximumFileSize + 1);
  if (data.size() > maximumFileSize) return std::nullopt;
  return data;
}

void CalendarStore::rebuildIndex() {
  m_index.clear();
  m_indexed = true;
  if (!isAuthorized()) return;
  for (const QString& calendar : calendarIdentifiers()) {
    const QString calendarPath = ForeignFileName::joined(folder(), calendar);
    const QDir dir(calendarPath);
    for (const QString& name : dir.entryList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name)) {
      const QString path = ForeignFileName::joined(calendarPath, name);
      if (path.isEmpty()) continue;  // not a plain file name: no event of this program
      const std::optional<QByteArray> data = readBounded(path);
      if (!data) continue;
      // The UID found in the text is the key, whatever the file is called. Two files with the same
      // UID both end up in its list.
      if (const std::optional<CalendarEvent> event = eventFromIcs(*data))
        m_index[event->externalIdentifier].append(path);
    }
  }
}

QString CalendarStore::pathOfIdentifier(const QString& identifier) {
  if (identifier.isEmpty()) return {};
  // A pending removal gives "", so the event cannot be changed or removed again before commit.
  if (const auto it = m_pending.constFind(identifier); it != m_pending.cend())
    return it->content ? it->path : QString();
  // A miss scans the folders again, which finds files that other programs have added since. A hit
  // uses the earlier scan as it is.
  if (!m_indexed || !m_index.contains(identifier)) rebuildIndex();
  const QStringList paths = m_index.value(identifier);
  // When two files hold the UID it is not clear which one is meant, so neither is returned and
  // saving or removing fails.
  return paths.size() == 1 ? paths.first() : QString();
}

QList<CalendarEvent> CalendarStore::eventsWithExternalIdentifier(const QString& identifier) {
  QList<CalendarEvent> events;
  if (identifier.isEmpty() || !isAuthorized()) return events;
  if (const auto it = m_pending.constFind(identifier); it != m_pending.cend()) {
    if (it->content)
      if (std::optional<CalendarEvent> event = eventFromIcs(*it->content)) {
        event->calendarIdentifier = QFileInfo(it->path).dir().dirName();
        events.append(*event);
      }
    return events;
  }
  if (!m_indexed || !m_index.contains(identifier)) rebuildIndex();
  for (const QString& path : m_index.value(identifier)) {
    const std::optional<QByteArray> data = readBounded(path);
    std::optional<CalendarEvent> event = data ? eventFromIcs(*data) : std::nullopt;
    // The index may be older than the files: since the scan a file can have vanished, become
    // unreadable or been given another UID.
    if (!event || event->externalIdentifier != identifier) continue;
    // The parser sees just the text and leaves this field empty; the calendar is the folder the
    // file lies in.
    event->calendarIdentifier = QFileInfo(path).dir().dirName();
    events.append(*event);
  }
  return events;
}

bool CalendarStore::saveEvent(CalendarEvent* event) {
  if (!event || !isAuthorized()) return false;
  if (event->externalIdentifier.isEmpty()) {
    if (!hasCalendar(event->calendarIdentifier)) return false;
    event->externalIdentifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // The file name is our own new UUID; the calendar name is one of the listed folders.
    const QString path =
        ForeignFileName::joined(ForeignFileName::joined(folder(), event->calendarIdentifier),
                                event->externalIdentifier + QStringLiteral(".ics"));
    if (path.isEmpty()) return false;
    m_pending.insert(event->externalIdentifier, {path, icsForNewEvent(*event)});
    return true;
  }
  const QString path = pathOfIdentifier(event->externalIdentifier);
  if (path.isEmpty()) return false;
  QByteArray current;
  // Queued text takes precedence over the file, so a second change before commit builds on the
  // first. A new event that is still pending has no file to read at all.
  if (const auto it = m_pending.constFind(event->externalIdentifier);
      it != m_pending.cend() && it->content) {
    current = *it->content;
  } else {
    const std::optional<QByteArray> data = readBounded(path);
    if (!data) return false;
    current = *data;
  }
  m_pending.insert(event->externalIdentifier, {path, icsUpdatedWithEvent(current, *event)});
  return true;
}

bool CalendarStore::removeEvent(const QString& identifier) {
  if (!isAuthorized()) return false;
  const QString path = pathOfIdentifier(identifier);
  if (path.isEmpty()) return false;
  // Replaces any queued text for this UID. If the event was new and never committed, commit finds
  // no file and has nothing to delete.
  m_pending.insert(identifier, {path, std::nullopt});
  return true;
}

bool CalendarStore::commit(QString* error) {
  QStringList failed;
  for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
    const Pending& pending = it.value();
    if (!pending.content) {
      // A file that is already gone counts as removed.
      if (QFile::exists(pending.path) && !kvp::DataFolder::removeFile(pending.path))
        failed << pending.path;
      // The entry goes even when the deletion failed; the next lookup then misses, scans again and
      // finds the file if it is still there.
      if (m_indexed) m_index.remove(it.key());
      continue;
    }
    if (!kvp::DataFolder::writeFile(pending.path, *pending.content)) {
      failed << pending.path + QStringLiteral(" (") + qt_error_string(errno) + QLatin1Char(')');
      continue;
    }
    // Before the first scan the index is left alone, because the first lookup builds it from the
    // files anyway.
    if (m_indexed) m_index[it.key()] = QStringList{pending.path};
  }
  // Failed entries are dropped as well: to try again, the caller has to repeat the save or
  // removal.
  m_pending.clear();
  if (failed.isEmpty()) return true;
  const QString text =
      QStringLiteral("calendar files not written: ") + failed.join(QStringLiteral(", "));
  qWarning().noquote() << text;
  if (error) *error = text;
  return false;
}

QString CalendarStore::escapeText(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('\\'))
      out += QStringLiteral("\\\\");
    else if (c == QLatin1Char(';'))
      out += QStringLiteral("\\;");
    else if (c == QLatin1Char(','))
      out += QStringLiteral("\\,");
    else if (c == QLatin1Char('\r')) {
      // A CR LF pair is one line break, so its LF is skipped here and a single escape is written.
      if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
      out += QStringLiteral("\\n");
    } else if (c == QLatin1Char('\n'))
      out += QStringLiteral("\\n");
    else
      out += c;
  }
  return out;
}

// Works in one pass from left to right, so an escaped backslash followed by "n" yields a backslash
// and an "n", not a line break. A lone backslash at the end of the text is kept.
QString CalendarStore::unescapeText(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != QLatin1Char('\\') || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    const QChar next = text[++i];
    out += (next == QLatin1Char('n') || next == QLatin1Char('N')) ? QChar(QLatin1Char('\n')) : next;
  }
  return out;
}

QByteArray CalendarStore::foldLine(const QByteArray& line) {
  QByteArray out;
  qsizetype pos = 0;
  qsizetype room = 75;
  while (line.size() - pos > room) {
    qsizetype cut = pos + room;
    // Never split a UTF-8 sequence: back up over continuation bytes.
    while (cut > pos && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    // Bytes that are no UTF-8 (a run of continuation bytes as long as the line's room) are cut
    // where the room ends: every line takes some of the text, so folding ends.
    if (cut == pos) cut = pos + room;
    out += line.mid(pos, cut - pos) + kIcsCrlf + ' ';
    pos = cut;
    // Continuation lines begin with a space that counts towards the 75 octets. A line of 160 ASCII
    // bytes is therefore cut into 75, 74 and 11 bytes of text.
    room = 74;
  }
  out += line.mid(pos) + kIcsCrlf;
  return out;
}

QByteArray CalendarStore::icsForNewEvent(const CalendarEvent& event) {
  const QByteArray summary = escapeText(event.title).toUtf8();
  QByteArray ics;
  ics += foldLine("BEGIN:VCALENDAR");
  ics += foldLine("VERSION:2.0");
  ics += foldLine("PRODID:-//Kavaro//Reminders//EN");
  ics += foldLine("BEGIN:VEVENT");
  ics += foldLine("UID:" + event.externalIdentifier.toUtf8());
  ics += foldLine(
      "DTSTAMP:" +
      QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1());
  ics += foldLine("DTSTART;VALUE=DATE:" + icsDateText(event.day));
  // DTEND is exclusive in iCalendar: an event on 15 March 2024 ends on 20240316.
  ics += foldLine("DTEND;VALUE=DATE:" + icsDateText(event.day.addDays(1)));
  ics += foldLine("SUMMARY:" + summary);
  if (!event.notes.isEmpty()) ics += foldLine("DESCRIPTION:" + escapeText(event.notes).toUtf8());
  if (event.alarmOffset) {
    ics += foldLine("BEGIN:VALARM");
    ics += foldLine("ACTION:DISPLAY");
    // RFC 5545 requires a description in a display alarm, so the title is repeated here.
    ics += foldLine("DESCRIPTION:" + summary);
    // An offset of -54000 is written as "-PT54000S", which is 9:00 on the day before.
    ics += foldLine("TRIGGER;RELATED=START:" + icsDurationText(*event.alarmOffset));
    ics += foldLine("END:VALARM");
  }
  ics += foldLine("END:VEVENT");
  ics += foldLine("END:VCALENDAR");
  return ics;
}

QByteArray CalendarStore::icsUpdatedWithEvent(const QByteArray& ics, const CalendarEvent& event) {
  QByteArray out;
  QList<QByteArray> stack;
  for (const IcsLine& line : icsLines(ics)) {
    // Names are matched on the logical line while untouched lines are copied from the physical
    // text, so a folded SUMMARY is replaced together with its continuation lines.
    const IcsProperty property = icsProperty(line.logical);
    if (property.name == "BEGIN") stack.append(property.value.trimmed().toUpper());
    // Just the innermost block counts: a DTSTART inside a VTIMEZONE or a SUMMARY inside a VALARM
    // is copied unchanged.
    const bool inEvent = !stack.isEmpty() && stack.last() == "VEVENT";
    if (property.name == "END" && !stack.isEmpty()) stack.removeLast();
    if (inEvent && property.name == "SUMMARY")
      out += foldLine("SUMMARY:" + escapeText(event.title).toUtf8());
    else if (inEvent && property.name == "DTSTART")
      out += foldLine("DTSTART;VALUE=DATE:" + icsDateText(event.day));
    else if (inEvent && property.name == "DTEND")
      out += foldLine("DTEND;VALUE=DATE:" + icsDateText(event.day.addDays(1)));
    else
      out += line.physical;
  }
  return out;
}

std::optional<CalendarEvent> CalendarStore::eventFromIcs(const QByteArray& ics) {
  CalendarEvent event;
  QList<QByteArray> stack;
  bool sawEvent = false;
  for (const IcsLine& line : icsLines(ics)) {
    const IcsProperty property = icsProperty(line.logical);
    if (property.name == "BEGIN") {
      stack.append(property.value.trimmed().toUpper());
      continue;
    }
    if (property.name == "END") {
      if (!stack.isEmpty()) {
        // After the first VEVENT has ended, the properties that follow are skipped, so a second
        // event cannot overwrite the first.
        if (stack.last() == "VEVENT") sawEvent = true;
        stack.removeLast();
      }
      continue;
    }
    if (stack.isEmpty() || sawEvent) continue;
    const QString text = QString::fromUtf8(property.value);
    // The innermost open block decides, which keeps the DESCRIPTION of an alarm from being taken
    // for the notes of the event.
    if (stack.last() == "VEVENT") {
      if (property.name == "UID")
        event.externalIdentifier = text.trimmed();
      else if (property.name == "SUMMARY")
        event.title = unescapeText(text);
      else if (property.name == "DESCRIPTION")
        event.notes = unescapeText(text);
      else if (property.name == "DTSTART")
        event.day = icsDate(property.value);
    } else if (stack.last() == "VALARM" && stack.size() >= 2 &&
               stack[stack.size() - 2] == "VEVENT") {
      // The first TRIGGER that reads as a duration wins. Triggers tied to the end of the event or
      // to an absolute time are passed over, as alarmOffset is relative to the start of the day.
      if (property.name == "TRIGGER" && !event.alarmOffset &&
          !property.parameters.toUpper().contains("RELATED=END") &&
          !property.parameters.toUpper().contains("VALUE=DATE-TIME"))
        event.alarmOffset = icsDurationValue(property.value.trimmed());
    }
  }
  // The UID is the one property an event must have, being the key of the index and the pending
  // map. The title can be empty and the day invalid.
  if (event.externalIdentifier.isEmpty()) return std::nullopt;
  return event;
}

}  // namespace kvp
