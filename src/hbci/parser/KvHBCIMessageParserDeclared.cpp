// The one reader of declared segments and groups.
#include "KvHBCIMessageParser.h"

#include "KvHBCIDeclarations.h"
#include "KvHBCIJobValues.h"
#include "KvHBCIParseCursor.h"
#include "ParseSegmentException.h"

#include <QtCore/QHash>

#include <algorithm>
#include <cstring>

namespace {

// True for a plain group (not split, not merged into its container) whose first element may be
// empty.
bool optionalStart(const KvHBCIElementDeclaration& element) {
  // The test for an empty list must come before `front()`, which is undefined on an empty span,
  // and the kind is tested before `group` is followed.
  return element.kind == KvHBCIElementDeclaration::Kind::Group && !element.group->remainder &&
         !element.group->intoContainer && !element.group->elements.empty() &&
         !element.group->elements.front().required();
}

// The first element from `from` on that `version` has and that must be sent: its container ended
// before it. A repeated or loose element is read as sent no time, not as missing.
const KvHBCIElementDeclaration* missingRequired(std::span<const KvHBCIElementDeclaration> elements,
                                                std::size_t from, quint32 version) {
  // A null result means the container may end here. Callers pass the index of the element they
  // stopped at, or the one after it, so elements already read are not reported.
  for (std::size_t i = from; i < elements.size(); ++i) {
    const KvHBCIElementDeclaration& e = elements[i];
    if (e.isIn(version) && e.required() && !e.loose && !e.repeatedSimple() &&
        e.kind != KvHBCIElementDeclaration::Kind::RepeatedGroup)
      return &e;
  }
  return nullptr;
}

// The dictionary key of a declared element. Keys are the declarations' static texts: each is
// made into a QString once per thread and then shared, not allocated again for every element
// read.
const QString& declaredKey(const char* key) {
  // The table is keyed by the address of the text, not its content, so a key must stay in place
  // and unchanged for the life of the thread. The returned reference points into the table, and a
  // later insertion can move the entries: use it before the next call.
  thread_local QHash<const char*, QString> keys;
  auto it = keys.constFind(key);
  if (it == keys.constEnd()) it = keys.insert(key, QString::fromLatin1(key));
  return *it;
}

}  // namespace

// Reads one element that the caller has already found to be present. Lists, `readText` elements,
// nested segments, split rests and fixed-width values store their own results and return early;
// the other kinds leave `len` and `value` for the common end, which aborts on length 0 and
// otherwise stores the value. An optional element gets no leniency here: apart from `keepsEmpty`
// and `dropsUnreadable`, callers must step over empty places before calling.
qsizetype KvHBCIMessageParser::readDeclaredElement(const KvHBCIParseCursor& d, qsizetype p,
                                                   char separator,
                                                   const KvHBCIElementDeclaration& element,
                                                   quint32 version, ParsedSegmentDict& dict) {
  using Kind = KvHBCIElementDeclaration::Kind;
  if (element.listInElement) return readListInElement(d, p, element, dict);
  // The hook receives the dictionary, since nothing is stored here, and answers with a reason to
  // abort or an empty string to accept. The limit applies to the length as sent, and 0 means no
  // limit.
  if (element.readText) {
    QString text;
    const qsizetype len = str(d, p, &text);
    if (len == 0 || (element.maxLength != 0 && len > element.maxLength))
      throwParseSegmentException(T(element.failText));
    const QString reason = element.readText(element, text, dict);
    if (!reason.isEmpty()) throwParseSegmentException(reason);
    return len;
  }
  qsizetype len = 0;
  QVariant value;
  switch (element.kind) {
    case Kind::Number: {
      qint64 n = 0;
      // The separator must stand exactly `maxLength` bytes after `p`: with width 3 and `p` 10 it
      // must be byte 13, so "280:" gives length 3. This path returns before the `onlyValue` and
      // `minValue` checks, which thus apply to numbers of free width.
      if (element.fixedWidth) {
        if (!d.has(p + element.maxLength) || d.at(p + element.maxLength) != separator)
          throwParseSegmentException(T(element.tooLongText));
        const QString digits = d.latin1(p, element.maxLength);
        if (!is_dig_FormatString(digits)) throwParseSegmentException(T(element.notNumberText));
        if (element.key)
          dict.insert(declaredKey(element.key), *KvHBCIParseCursor::leadingNumber(digits));
        return element.maxLength;
      }
      len = num(d, p, &n, element.maxLength);
      // Steps over the unreadable text and stores no key, so the following elements keep their
      // places.
      if (len == 0 && element.dropsUnreadable) return str(d, p, nullptr);
      // Compared as numbers, not as text, so the way the digits are written does not matter.
      if (len != 0 && element.onlyValue && n != QByteArray(element.onlyValue).toLongLong())
        throwParseSegmentException(T(element.failText));
      if (len != 0 && n < element.minValue) throwParseSegmentException(T(element.failText));
      value = n;
      break;
    }
    case Kind::YesNo: {
      bool flag = false;
      // Takes the letter straight from the data and demands the separator right after it, so a
      // longer text starting with J or N aborts with `tooLongText`.
      if (element.fixedWidth) {
        const char c = d.at(p);
        if (c != 'J' && c != 'j' && c != 'N' && c != 'n')
          throwParseSegmentException(T(element.failText));
        if (!d.has(p + 1) || d.at(p + 1) != separator)
          throwParseSegmentException(T(element.tooLongText));
        if (element.key) dict.insert(declaredKey(element.key), c == 'J' || c == 'j');
        return 1;
      }
      len = jn(d, p, &flag);
      if (len == 0 && element.dropsUnreadable) return str(d, p, nullptr);
      value = flag;
      break;
    }
    case Kind::Binary: {
      if (element.nestedSegments) return readNestedSegments(d, p, element, dict);
      QByteArray bytes;
      len = bin(d, p, &bytes);
      // For a binary `minValue` is the least number of bytes; for a number it is the least value,
      // and for a text the least length as sent.
      if (len != 0 && bytes.size() < element.minValue)
        throwParseSegmentException(T(element.failText));
      if (len != 0 && element.textKey)
        dict.insert(declaredKey(element.textKey), QString::fromLatin1(bytes));
      value = bytes;
      break;
    }
    case Kind::Group: {
      if (element.group->remainder) return readRemainderSplit(d, p, *element.group, dict);
      ParsedSegmentDict group;
      len = readGroup(d, p, element, version, group);
      // This must come before the common end, which would abort on the zero length of an empty
      // group.
      if (len == 0 && element.keepsEmpty) {
        dict.insert(declaredKey(element.key), group);
        return 0;
      }
      // The fields go straight into the container's dictionary, where a field of the same name is
      // replaced, and no entry is made for the group itself.
      if (len != 0 && element.group->intoContainer) {
        for (auto it = group.cbegin(); it != group.cend(); ++it) dict.insert(it.key(), it.value());
        return len;
      }
      value = element.group->object ? element.group->object(group) : QVariant(group);
      break;
    }
    case Kind::RepeatedGroup:
      // Read by readRepeatedGroup from the separator before its first repeat.
      throwParseSegmentException(T(element.failText));
    default: {
      QString text;
      len = str(d, p, &text);
      // The length counts characters, not the escapes in front of some of them, unless the
      // element limits its length as sent.
      if (element.tooLongText && (element.limitsWire ? len : text.size()) > element.maxLength)
        throwParseSegmentException(T(element.tooLongText));
      if (len != 0 && element.onlyValue && text != QLatin1String(element.onlyValue))
        throwParseSegmentException(T(element.failText));
      if (len != 0 && element.oneOf &&
          (text.size() != 1 || !std::strchr(element.oneOf, text.at(0).toLatin1())))
        throwParseSegmentException(T(element.failText));
      // Length 0 is not exempt here, unlike in the checks above, but an empty text would abort
      // with the same reason at the common end.
      if (len < element.minValue) throwParseSegmentException(T(element.failText));
      // 1 splits into one-digit numbers, any other value except 0 into two-digit numbers.
      if (element.split == 0) {
        value = text;
      } else {
        value = element.split == 1 ? splitStringOfOneDigitNumbersToArray(text)
                                   : splitStringOfTwoDigitNumbersToArray(text);
      }
      break;
    }
  }
  if (len == 0) throwParseSegmentException(T(element.failText));
  if (element.key) dict.insert(declaredKey(element.key), value);
  return len;
}

// The pieces are separated by ":" even when the element stands in a segment, so the list ends at
// the first other separator. "1:2:3+" gives three items and the length 5. An element that is empty
// from the start aborts with `noRepeatText`, an empty piece such as the last one in "1:2:+" with
// `failText`.
qsizetype KvHBCIMessageParser::readListInElement(const KvHBCIParseCursor& d, qsizetype p,
                                                 const KvHBCIElementDeclaration& element,
                                                 ParsedSegmentDict& dict) {
  if (d.at(p) == '+' || d.at(p) == '\'') throwParseSegmentException(T(element.noRepeatText));
  QVariantList items;
  qsizetype q = p;
  for (;;) {
    QString text;
    const qsizetype len = str(d, q, &text);
    // There is no "0 means unlimited" here: a limit of 0 would reject any piece that is not empty.
    if (len > element.maxLength) throwParseSegmentException(T(element.tooLongText));
    if (len == 0) throwParseSegmentException(T(element.failText));
    if (element.kind == KvHBCIElementDeclaration::Kind::Number) {
      if (text.isEmpty() || !is_num_FormatString(text))
        throwParseSegmentException(T(element.notNumberText));
      items.append(*KvHBCIParseCursor::leadingNumber(text));
    } else {
      items.append(text);
    }
    q += len;
    if (d.at(q) != ':') break;
    ++q;
  }
  dict.insert(declaredKey(element.key), items);
  return q - p;
}

// Accepts ":" and "+" alike as the separator in front of an element and stops only at the
// apostrophe. A simple value that is missing, unreadable or too long leaves its key out instead of
// aborting, and its bytes are still stepped over. With `sep` 20 and "+5:", the number 5 is stored
// and 22 is returned.
qsizetype KvHBCIMessageParser::readLoose(const KvHBCIParseCursor& d, qsizetype sep,
                                         const KvHBCIElementDeclaration& element, quint32 version,
                                         ParsedSegmentDict& dict) {
  using Kind = KvHBCIElementDeclaration::Kind;
  if (element.kind == Kind::RepeatedGroup) {
    QVariantList items;
    while (d.at(sep) != '\'') {
      const qsizetype before = sep;
      ParsedSegmentDict group;
      for (const KvHBCIElementDeclaration& e : element.group->elements) {
        if (!e.isIn(version)) continue;
        sep = e.loose ? readLoose(d, sep, e, version, group)
                      : readAfterAnySeparator(d, sep, e, version, group);
      }
      // A pass can consume nothing, for example when the version has no elements in the group or
      // they are all `colonOnly` and a "+" stands here. Without this step the loop would not end.
      if (sep == before) ++sep;
      items.append(group);
    }
    if (!items.isEmpty() || element.required()) dict.insert(declaredKey(element.key), items);
    return sep;
  }
  if (d.at(sep) == '\'') return sep;
  QString text;
  const qsizetype len = str(d, sep + 1, &text);
  if (len > 0) {
    if (element.kind == Kind::Number) {
      qint64 n = 0;
      // The length is taken from the text read above, not from `num`, so an unreadable number
      // still uses up its whole place.
      if (num(d, sep + 1, &n, element.maxLength) > 0) dict.insert(declaredKey(element.key), n);
    } else if (element.kind == Kind::YesNo) {
      bool flag = false;
      if (jn(d, sep + 1, &flag) > 0) dict.insert(declaredKey(element.key), flag);
    } else if (element.maxLength == 0 || len <= element.maxLength) {
      dict.insert(declaredKey(element.key), text);
    }
  }
  return sep + 1 + len;
}

qsizetype KvHBCIMessageParser::readAfterAnySeparator(const KvHBCIParseCursor& d, qsizetype sep,
                                                     const KvHBCIElementDeclaration& element,
                                                     quint32 version, ParsedSegmentDict& dict) {
  if (d.at(sep) == '\'') {
    if (element.required()) throwParseSegmentException(T(element.failText));
    return sep;
  }
  // After a "+" the element takes no place, even if it is required: `sep` stays, and the next
  // element is read from the same separator. This test must therefore come before anything is
  // consumed.
  if (element.colonOnly && d.at(sep) != ':') return sep;
  if (!element.required() && d.isSeparatorAt(sep + 1)) return sep + 1;
  // The elements of a loose repeated group: a fixed-width one ends at its group's ":".
  return sep + 1 + readDeclaredElement(d, sep + 1, ':', element, version, dict);
}

// Works on the text up to the next apostrophe rather than on the cursor's elements. The results go
// into the dictionary of the segment itself, and the version ranges of the group's elements are
// not consulted.
qsizetype KvHBCIMessageParser::readRemainderSplit(const KvHBCIParseCursor& d, qsizetype p,
                                                  const KvHBCIGroupDeclaration& group,
                                                  ParsedSegmentDict& dict) {
  using Kind = KvHBCIElementDeclaration::Kind;
  const KvHBCIRemainderSplit& split = *group.remainder;
  const std::optional<qsizetype> end = d.find('\'', p);
  if (!end) throwParseSegmentException(T(split.endMissingText));
  // Empty pieces are kept and counted: "1:2::3" gives four, and an empty rest gives one.
  const QStringList pieces = d.latin1(p, *end - p).split(QLatin1Char(':'));
  if (pieces.size() < split.requiredPieces) throwParseSegmentException(T(split.tooFewText));
  qsizetype i = 0;
  for (const KvHBCIElementDeclaration& element : group.elements) {
    // Takes all the pieces that are left, possibly none, and ends the loop, so such an element has
    // to be declared last.
    if (element.repeatedSimple()) {
      dict.insert(declaredKey(element.key), pieces.mid(i));
      break;
    }
    // `value` yields an empty string beyond the last piece instead of failing, so a number that
    // was not sent reaches the check below and aborts.
    const QString text = pieces.value(i++);
    if (element.kind == Kind::Number) {
      const std::optional<qint64> n = KvHBCIParseCursor::leadingNumber(text);
      if (text.isEmpty() || !is_num_FormatString(text) || !n)
        throwParseSegmentException(T(element.failText));
      dict.insert(declaredKey(element.key), *n);
    } else {
      dict.insert(declaredKey(element.key), element.split == 1
                                                ? splitStringOfOneDigitNumbersToArray(text)
                                                : splitStringOfTwoDigitNumbersToArray(text));
    }
  }
  return *end - p;
}

// Reads repeats for as long as the container's own separator follows. `skipsEmptyRepeats` jumps
// over a run of empty places before a repeat, while `dropsEmptyRepeats` accepts a repeat that
// turns out empty and stores nothing for it. With ":" as separator and `skipsEmptyRepeats`,
// ":A::B'" gives A and B.
qsizetype KvHBCIMessageParser::readRepeatedElement(const KvHBCIParseCursor& d, qsizetype sep,
                                                   char separator,
                                                   const KvHBCIElementDeclaration& element,
                                                   ParsedSegmentDict& dict) {
  QVariantList items;
  // The limit counts stored items, so dropped repeats do not use it up. At the limit, `sep` is
  // left on the separator of the next repeat for the caller to deal with.
  while (items.size() < element.maxCount && d.at(sep) == separator) {
    qsizetype at = sep + 1;
    while (element.skipsEmptyRepeats && d.at(at) == separator) ++at;
    if (element.kind == KvHBCIElementDeclaration::Kind::Number) {
      const qsizetype wire = str(d, at, nullptr);
      qint64 n = 0;
      // For a number `dropsEmptyRepeats` also forgives a text that is not empty but unreadable;
      // `wire` then still carries `sep` past it.
      if (wire > 0 && num(d, at, &n, element.maxLength) > 0) {
        items.append(n);
      } else if (!element.dropsEmptyRepeats) {
        throwParseSegmentException(T(element.failText));
      }
      sep = at + wire;
      continue;
    }
    QString text;
    const qsizetype len = str(d, at, &text);
    if (len == 0 && element.dropsEmptyRepeats) {
      sep = at;
      continue;
    }
    if (len == 0) throwParseSegmentException(T(element.failText));
    items.append(text);
    sep = at + len;
  }
  // An optional element without repeats leaves no key, a required one an empty list.
  if (!items.isEmpty() || element.required()) dict.insert(declaredKey(element.key), items);
  return sep;
}

// Reads one group after another, each starting behind the container's separator. Unlike the simple
// repeats, the limit counts places, so with a `maxCount` of 3 an empty place that is stepped over
// leaves room for two groups.
qsizetype KvHBCIMessageParser::readRepeatedGroup(const KvHBCIParseCursor& d, qsizetype sep,
                                                 char separator,
                                                 const KvHBCIElementDeclaration& element,
                                                 quint32 version, ParsedSegmentDict& dict) {
  QVariantList items;
  // Nothing was sent if the segment ends here or right after one more separator. This has to be
  // found before the loop, which would try to read a group at the apostrophe.
  if (element.noRepeatText &&
      (d.at(sep) == '\'' || (d.at(sep) == separator && d.at(sep + 1) == '\'')))
    throwParseSegmentException(T(element.noRepeatText));
  // Every place counts toward the most, the empty ones stepped over too.
  qsizetype places = 0;
  for (; places < element.maxCount && d.at(sep) == separator; ++places) {
    if (element.dropsEmptyRepeats && d.isSeparatorAt(sep + 1)) {
      ++sep;
      continue;
    }
    ParsedSegmentDict group;
    sep += 1 + readGroup(d, sep + 1, element, version, group);
    items.append(element.group->object ? element.group->object(group) : QVariant(group));
  }
  // A further separator after the last permitted place means more repeats were sent. Without a
  // `tooManyText` the surplus stays unread and the returned position points to it.
  if (element.tooManyText && places == element.maxCount && d.at(sep) == separator)
    throwParseSegmentException(T(element.tooManyText));
  if (!items.isEmpty() || element.required()) dict.insert(declaredKey(element.key), items);
  return sep;
}

// Goes back into `readDeclared` with ":" as separator, which is how groups nest inside groups. The
// group's check sees the fields after they have all been read, but not the raw bytes, which are
// added later.
qsizetype KvHBCIMessageParser::readGroup(const KvHBCIParseCursor& d, qsizetype p,
                                         const KvHBCIElementDeclaration& element, quint32 version,
                                         ParsedSegmentDict& group) {
  const auto read = [&] {
    const qsizetype len = readDeclared(d, p, element.group->elements, version, true, group);
    if (element.group->check) {
      if (const char* reason = element.group->check(group)) throwParseSegmentException(T(reason));
    }
    return len;
  };
  qsizetype len = 0;
  if (!element.failsAsWhole) {
    len = read();
  } else {
    try {
      // The check runs inside the `try` as well, so its reason is replaced by the element's own,
      // like the reasons of the fields.
      len = read();
    } catch (const ParseSegmentException&) {
      throwParseSegmentException(T(element.failText));
    }
  }
  // Keeps the group exactly as sent, separators between its fields included: with `p` 40 and `len`
  // 12 these are bytes 40 to 51.
  if (element.group->rawKey && len > 0)
    group.insert(declaredKey(element.group->rawKey), d.bytes(p, len));
  return len;
}

// Walks the declared elements while keeping one rule: `sep` stands on the separator after the last
// place dealt with, so the next element begins at `sep + 1`. Two elements of 3 and 8 bytes from
// `start` 50 move it to 53 and then to 62, and 12 is returned. Special kinds are sorted out first,
// then empty or missing places, and what remains is read by `readDeclaredElement`, which may come
// back here through `readGroup`.
qsizetype KvHBCIMessageParser::readDeclared(const KvHBCIParseCursor& d, qsizetype start,
                                            std::span<const KvHBCIElementDeclaration> elements,
                                            quint32 version, bool inGroup,
                                            ParsedSegmentDict& dict) {
  using Next = KvHBCIParseCursor::Next;
  const char separator = inGroup ? ':' : '+';
  // A group in a segment whose first element may be empty starts with ":" when it is: present,
  // not an empty element.
  const auto groupStartsAt = [&](const KvHBCIElementDeclaration& element, qsizetype at) {
    return !inGroup && element.group && !element.group->elements.empty() &&
           !element.group->elements.front().required() && d.at(at) == ':';
  };
  // `sep` is the separator after the last element read (or stepped over); the first element
  // starts at `start` itself.
  qsizetype sep = start;
  bool first = true;
  for (std::size_t index = 0; index < elements.size(); ++index) {
    const KvHBCIElementDeclaration& element = elements[index];
    if (!element.isIn(version)) continue;
    if (element.loose) {
      // The loose and repeated readers expect a separator to start from; for a first element that
      // is the byte before `start`.
      sep = readLoose(d, first ? start - 1 : sep, element, version, dict);
      first = false;
      continue;
    }
    if (element.kind == KvHBCIElementDeclaration::Kind::RepeatedGroup) {
      // From the separator in front of the first repeat (for the first element, the one before
      // `start`).
      sep = readRepeatedGroup(d, first ? start - 1 : sep, separator, element, version, dict);
      first = false;
      continue;
    }
    // In first place such an element is not taken here but read below as a single element.
    if (element.repeatedSimple() && !first) {
      sep = readRepeatedElement(d, sep, separator, element, dict);
      continue;
    }
    qsizetype at = sep + 1;
    if (first) {
      first = false;
      at = start;
      if (!element.required() && d.isSeparatorAt(start) && !groupStartsAt(element, start)) {
        // A separator of another container ends this one: a group that starts at "+" is empty and
        // has length 0. With its own separator only the first element is empty and the walk goes
        // on.
        if (d.at(start) != separator) {
          // The container ends with its first element empty: nothing it must hold may follow.
          if (const KvHBCIElementDeclaration* missing =
                  missingRequired(elements, index + 1, version))
            throwEndsBefore(*missing);
          return 0;
        }
        continue;  // an empty first element: `sep` is its end
      }
    } else if (element.group && element.group->remainder) {
      // The split rest begins after the separator ending the element before, whichever it is.
    } else if (element.required()) {
      // A required element must follow a separator of its own container.
      if (d.at(sep) != separator) throwParseSegmentException(T(element.failText));
    } else if (!inGroup && element.misplacedText && d.at(sep) == ':') {
      throwParseSegmentException(T(element.misplacedText));
    } else if (inGroup && element.absentPositions && d.at(sep) == ':' && d.isSeparatorAt(sep + 1)) {
      // The absent element covers several places, so `sep` moves by their declared number: with 3
      // places it goes from 70 to 73, and the next element is read from 74.
      sep += element.absentPositions;
      continue;
    } else if (inGroup && optionalStart(element) && d.at(sep) == ':') {
      // A group inside a group whose first element may be empty is read whenever its place is
      // there, each of its empty positions stepped over; kept when it holds something.
      ParsedSegmentDict group;
      sep += 1 + readGroup(d, sep + 1, element, version, group);
      if (!group.isEmpty() || element.keepsEmpty) {
        dict.insert(declaredKey(element.key),
                    element.group->object ? element.group->object(group) : QVariant(group));
      }
      continue;
    } else if (d.at(sep) != separator || !groupStartsAt(element, sep + 1)) {
      // Settles whether the container has ended or the optional element is empty; in other cases
      // the element is read below. A group that starts with ":" right after the segment's
      // separator does not get here, since it would look like an empty element.
      const Next next = inGroup ? d.nextInGroup(sep) : d.nextInSegment(sep);
      if (next == Next::Ended) {
        // The container ended early: fine unless an element it must hold is still to come.
        if (const KvHBCIElementDeclaration* missing = missingRequired(elements, index, version))
          throwParseSegmentException(T(missing->failText));
        break;
      }
      if (next == Next::Empty) {
        if (element.failsWhenEmpty) throwParseSegmentException(T(element.failText));
        if (element.endsGroup && d.at(sep) == separator)
          throwParseSegmentException(T(element.failText));
        // The key is then present with an empty map for a group, or an empty string for anything
        // else, so it differs from an element that was not reached.
        if (element.keepsEmpty) {
          dict.insert(declaredKey(element.key), element.group
                                                    ? QVariant(ParsedSegmentDict())
                                                    : QVariant(QString(QLatin1String(""))));
        }
        continue;
      }
    }
    // Required and first elements skip the test above, so the flag is tested here too, before a
    // reader that might accept an empty place gets to see it.
    if (element.failsWhenEmpty && d.isSeparatorAt(at))
      throwParseSegmentException(T(element.failText));
    // Restores the rule for `sep`: `at` plus the length is the separator after this element.
    sep = at + readDeclaredElement(d, at, separator, element, version, dict);
  }
  return sep - start;
}

// Chooses between a segment that consists of its head and one with elements, and runs the
// declaration's `answer` hook last in both cases, when the dictionary is filled. The lengths
// returned count from `start`, header included.
qsizetype KvHBCIMessageParser::readDeclaredSegment(const KvHBCIParseCursor& d, qsizetype start,
                                                   ParsedSegmentDict& dict,
                                                   const KvHBCISegmentDeclaration& declaration) {
  qint64 version = 0;
  const qsizetype header =
      beginSegment(d, start, dict, declaration.code,
                   declaration.anyVersion ? kAny : qint64{declaration.firstVersion},
                   declaration.anyVersion ? kMax : qint64{declaration.lastVersion}, &version);
  const auto versionHas = [&](const KvHBCIElementDeclaration& e) {
    return e.isIn(static_cast<quint32>(version));
  };
  const auto first =
      std::find_if(declaration.elements.begin(), declaration.elements.end(), versionHas);
  // A segment of its head alone: its version has no elements, or the segment ends after the head
  // (then none of its elements may be one it must hold).
  if (first == declaration.elements.end() || !d.has(start + header) ||
      d.at(start + header) == '\'') {
    // Tested apart from the rest because `missingRequired` passes over repeated and loose
    // elements: as the first element of the version, even such a one aborts here if it is
    // required.
    if (first != declaration.elements.end() && first->required())
      throwParseSegmentException(T(first->failText));
    if (const KvHBCIElementDeclaration* missing =
            missingRequired(declaration.elements, std::size_t(first - declaration.elements.begin()),
                            static_cast<quint32>(version)))
      throwParseSegmentException(T(missing->failText));
    if (declaration.answer) {
      // The flag tells the hook whether elements were read; a reason that is not empty aborts the
      // parse.
      const QString reason = declaration.answer(dict, false);
      if (!reason.isEmpty()) throwParseSegmentException(reason);
    }
    return header;
  }
  const qsizetype p = start + header + 1;
  // With `start` 100 and a header of 9 bytes, `p` is 110; 20 bytes of elements give the length 30,
  // and the separator after them is byte 130.
  const qsizetype length =
      p + readDeclared(d, p, declaration.elements, static_cast<quint32>(version), false, dict) -
      start;
  // Without an `endText`, elements beyond the declared ones are tolerated and the length stops in
  // front of them.
  if (declaration.endText && d.at(start + length) != '\'')
    throwParseSegmentException(T(declaration.endText));
  if (declaration.answer) {
    const QString reason = declaration.answer(dict, true);
    if (!reason.isEmpty()) throwParseSegmentException(reason);
  }
  return length;
}

void KvHBCIMessageParser::throwEndsBefore(const KvHBCIElementDeclaration& element) const {
  // A group without a key, such as one merged into its container, is named by its declaration; an
  // element with neither falls back to its abort reason.
  const char* name = element.key     ? element.key
                     : element.group ? element.group->name
                                     : element.failText;
  throwParseSegmentException(KvHBCIJobValues::withArguments(
      KvHBCIJobValues::localized("_SEGMENT_ENDS_BEFORE_ELEMENT"),
      {QString::fromLatin1(segmentCode_ ? segmentCode_ : "?"), QString::fromUtf8(name)}));
}
