#include "KvCImportCSVParser.h"

#include <vector>

namespace {

constexpr char16_t kQuote = u'"';

// The characters of the field (or row) being read. Reused for the whole text, so that a text
// object is made only when a field or row ends.
class Collector {
 public:
  Collector() { chars_.reserve(100); }
  void append(char16_t c) { chars_.push_back(c); }
  bool isEmpty() const { return chars_.empty(); }
  QString take() {
    QString text(reinterpret_cast<const QChar*>(chars_.data()),
                 static_cast<qsizetype>(chars_.size()));
    chars_.clear();
    return text;
  }

 private:
  std::vector<char16_t> chars_;
};

// The pass both operations share. `onSeparator` is called for a separator outside quotes
// (null: separators are ordinary characters); `onLineEnd` at a line end outside quotes and
// once at the end of the text.
template <typename SeparatorFn, typename LineEndFn>
void walk(const QString& text, std::optional<char16_t> separator, Collector& current,
          SeparatorFn onSeparator, LineEndFn onLineEnd) {
  const char16_t* chars = reinterpret_cast<const char16_t*>(text.utf16());
  const qsizetype n = text.size();
  bool insideQuotes = false;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = chars[i];
    if (separator && c == *separator && !insideQuotes) {
      onSeparator();
    } else if (c == kQuote) {
      const bool second = i + 1 < n && chars[i + 1] == kQuote;
      const bool third = second && i + 2 < n && chars[i + 2] == kQuote;
      if (third) {
        current.append(kQuote);
        insideQuotes = !insideQuotes;
        i += 2;
      } else if (second) {
        current.append(kQuote);
        i += 1;
      } else {
        insideQuotes = !insideQuotes;
      }
    } else if (KvCImportCSVParser::isLineEnd(c) && !insideQuotes) {
      onLineEnd();
      insideQuotes = false;
    } else {
      current.append(c);
    }
  }
  onLineEnd();
}

}  // namespace

std::optional<QList<QStringList>> KvCImportCSVParser::parseCSVStringSeperatorEncodingObject(
    const QString& text, QChar separator, const KvCImportEncodingObject* encoding) {
  if (!encoding || text.isEmpty()) return std::nullopt;
  QList<QStringList> rows;
  QStringList row;
  Collector field;
  walk(
      text, separator.unicode(), field, [&] { row.append(field.take()); },
      [&] {
        if (!field.isEmpty()) row.append(field.take());
        if (!row.isEmpty()) {
          rows.append(row);
          row.clear();
        }
      });
  return rows;
}

std::optional<QStringList> KvCImportCSVParser::parseAsCStringCSVOriginalRowsSeperatorEncodingObject(
    const QString& text, QChar /*separator*/, const KvCImportEncodingObject* encoding) {
  if (!encoding) return std::nullopt;
  QStringList rows;
  Collector row;
  walk(
      text, std::nullopt, row, [] {},
      [&] {
        if (!row.isEmpty()) rows.append(row.take());
      });
  return rows;
}
