/*
 * Finds the text of a key in tables read from resource files, one table per language and name. A
 * table is parsed the first time it is asked for and then kept in a process-wide cache. lookUp
 * holds the cache's mutex for the whole search, file reading included, and the two Localization
 * lookups differ only in how they answer a miss. reset empties the cache, so the next lookup reads
 * the files again.
 */
#include "Localization.h"

#include "Bundle.h"
#include "ReadOnlyFile.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QStringList>
#include <QtCore/QTextStream>

#include <optional>

namespace kvp {
namespace {

using Table = QHash<QString, QString>;

struct Cache {
  QMutex mutex;
  QHash<QString, Table> tables;  // "<language>/<table>"
};

Cache& cache() {
  static Cache instance;
  return instance;
}

// Reads one quoted string starting at `pos` (which points at the opening quote).
std::optional<QString> readQuoted(const QString& line, qsizetype& pos) {
  // On success `pos` ends just past the closing quote, where parseTable goes on. With no closing
  // quote the result is nullopt, so a text cannot run over several lines.
  if (pos >= line.size() || line[pos] != QLatin1Char('"')) return std::nullopt;
  QString out;
  for (++pos; pos < line.size(); ++pos) {
    const QChar c = line[pos];
    if (c == QLatin1Char('"')) {
      ++pos;
      return out;
    }
    if (c == QLatin1Char('\\') && pos + 1 < line.size()) {
      const QChar e = line[++pos];
      switch (e.unicode()) {
        case 'n':
          out += QLatin1Char('\n');
          break;
        case 't':
          out += QLatin1Char('\t');
          break;
        case 'r':
          out += QLatin1Char('\r');
          break;
        // Covers \" and \\, and drops the backslash of any other escape: \q gives q.
        default:
          out += e;
          break;
      }
    } else {
      out += c;
    }
  }
  return std::nullopt;
}

void skipSpaces(const QString& line, qsizetype& pos) {
  while (pos < line.size() && line[pos].isSpace()) ++pos;
}

// A file that cannot be opened gives an empty table. A line that does not parse is skipped, text
// after the value is ignored, and of duplicate keys the last one stays.
Table parseTable(const QString& path) {
  Table table;
  QFile file;
  if (!kvp::openReadOnly(file, path, QIODevice::Text)) return table;
  QTextStream stream(&file);
  stream.setEncoding(QStringConverter::Utf8);
  while (!stream.atEnd()) {
    const QString line = stream.readLine();
    qsizetype pos = 0;
    skipSpaces(line, pos);
    if (pos >= line.size() || line.mid(pos, 2) == QLatin1String("//") ||
        line[pos] == QLatin1Char('#'))
      continue;
    const auto key = readQuoted(line, pos);
    if (!key) continue;
    skipSpaces(line, pos);
    if (pos >= line.size() || line[pos] != QLatin1Char('=')) continue;
    ++pos;
    skipSpaces(line, pos);
    const auto value = readQuoted(line, pos);
    if (!value) continue;
    table.insert(*key, *value);
  }
  return table;
}

std::optional<QString> lookUp(const QString& key, const QString& tableName) {
  Cache& c = cache();
  QMutexLocker lock(&c.mutex);
  for (const QString& language : Bundle::preferredLocalizations()) {
    const QString id = language + QLatin1Char('/') + tableName;
    auto it = c.tables.find(id);
    if (it == c.tables.end()) {
      // A missing file is cached as an empty table too, so it is not searched for again until
      // reset.
      const QString path = Bundle::pathForResource(tableName, QStringLiteral("strings"),
                                                   QStringLiteral("localization/") + language);
      it = c.tables.insert(id, path.isEmpty() ? Table() : parseTable(path));
    }
    // An entry with empty text counts as found and ends the search.
    const auto found = it->constFind(key);
    if (found != it->constEnd()) return *found;
  }
  return std::nullopt;
}

}  // namespace

QString Localization::localizedString(const QString& key, const QString& table,
                                      const QString& defaultValue) {
  if (const auto text = lookUp(key, table)) return *text;
  // Tests for null, not empty: a default of "" is returned as given.
  return defaultValue.isNull() ? key : defaultValue;
}

QString Localization::localizedStringOrEmpty(const QString& key, const QString& table) {
  return lookUp(key, table).value_or(QString());
}

void Localization::reset() {
  Cache& c = cache();
  QMutexLocker lock(&c.mutex);
  c.tables.clear();
}

QString filledInOrder(QString format, const QStringList& values) {
  qsizetype from = 0;
  for (const QString& value : values) {
    const qsizetype at = format.indexOf(QLatin1String("%@"), from);
    if (at < 0) break;
    format.replace(at, 2, value);
    // Goes on after the inserted text. "%@ of %@" with "%@" and "3" gives "%@ of 3": the first
    // value ends at 2, so the next search finds the placeholder at 6.
    from = at + value.size();
  }
  return format;
}

}  // namespace kvp
