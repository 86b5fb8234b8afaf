/*
 * Converts between one line of typed text and a list of tags, in both directions. Parsing is one
 * pass over the characters with a growing tag and a flag for being inside quotes; joining puts
 * quotes around what the parser would otherwise split. Both sides ask the same separator set, so
 * they agree on what divides two tags.
 */
#include "KvCTagKeywordManager.h"

#include <algorithm>

#include "KvCNSCharacterSetAdditions.h"

namespace {

bool isQuote(QChar c) {
  switch (c.unicode()) {
    case 0x0022:
    case 0xFF02:
    case 0x201C:
    case 0x201D:
    case 0x201E:
      return true;
    default:
      return false;
  }
}

}  // namespace

QStringList KvCTagKeywordManager::tagsFromString(const QString& text) {
  const QSet<char16_t>& separators = KvCNSCharacterSetAdditions::manySpacesAndNewLineCharaterSet();
  QStringList tags;
  QString current;
  bool inQuotes = false;
  const qsizetype length = text.size();
  qsizetype i = 0;
  while (i < length) {
    const QChar c = text.at(i);
    if (isQuote(c)) {
      if (i + 1 < length && isQuote(text.at(i + 1))) {
        current += text.at(i + 1);
        // A third quote after a pair also opens or closes quoting: `"""x y"` becomes the one tag
        // `"x y`.
        if (i + 2 < length && isQuote(text.at(i + 2))) {
          inQuotes = !inQuotes;
          i += 3;
        } else {
          i += 2;
        }
        continue;
      }
      // A lone quote only switches the mode and does not end the tag, so `a"b c"d` becomes `ab
      // cd`.
      inQuotes = !inQuotes;
    } else if (inQuotes) {
      current += c;
    } else if (separators.contains(c.unicode())) {
      if (!current.isEmpty()) {
        tags.append(current);
        current.clear();
      }
    } else {
      current += c;
    }
    ++i;
  }
  if (!current.isEmpty()) tags.append(current);
  return tags;
}

QString KvCTagKeywordManager::tagsStringFromTagsArray(const QStringList& tags) {
  if (tags.isEmpty()) return {};
  const QSet<char16_t>& separators = KvCNSCharacterSetAdditions::manySpacesAndNewLineCharaterSet();
  QString result;
  bool first = true;
  for (const QString& tag : tags) {
    if (tag.isEmpty()) continue;
    if (!first) result += QLatin1Char(' ');
    // Cleared only after the empty check, so skipped leading tags leave no blank in front.
    first = false;
    const bool needsQuotes = std::any_of(tag.cbegin(), tag.cend(),
                                         [&](QChar c) { return separators.contains(c.unicode()); });
    if (needsQuotes) {
      result += QLatin1Char('"') + tag + QLatin1Char('"');
    } else {
      result += tag;
    }
  }
  return result;
}
