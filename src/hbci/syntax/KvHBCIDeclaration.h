#pragma once

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QtGlobal>

#include <span>

struct KvHBCIGroupDeclaration;

// One element of a declared segment or data-element group: its dictionary key, its kind, its
// maximum length, whether it must be present, the versions that have it and the reason the
// reader aborts with when it is missing or cannot be read.
struct KvHBCIElementDeclaration {
  enum class Kind : quint8 {
    Alphanumeric,   // an..: not escaped on the wire by the bank, read as text
    Text,           // txt..: free text, escaped
    Digits,         // dig..: leading zeros kept, read as text
    Number,         // num..: a decimal integer
    Amount,         // wrt..: decimal comma, read as text
    Date,           // dat: JJJJMMTT, read as text
    Time,           // tim: hhmmss, read as text
    Code,           // code..: one of a list, read as text
    Identifier,     // id..: read as text
    Binary,         // bin..: "@" length "@" bytes
    YesNo,          // jn: "J" or "N"
    Group,          // a data-element group, read into a dictionary of its own
    RepeatedGroup,  // a group repeated up to `maxCount` times to the end of its container, read
                    // into a list (no repeat leaves an optional element's key out)
  };
  enum Presence : quint8 { Optional, Required };

  const char* key;  // null: read and checked, not kept
  Kind kind;
  quint16 maxLength = 0;  // 0: no limit (binary, groups)
  Presence presence;
  const char* failText;
  const KvHBCIGroupDeclaration* group = nullptr;
  // The versions of the segment that have the element (also for an element of a group: the
  // group is read and written with its segment's version).
  quint16 firstVersion = 0;  // 0: from the first version of the family
  quint16 lastVersion = 0;   // 0: through the last one
  // Repeated groups, and simple elements repeated up to `maxCount` times to the end of their
  // container (read into a list of texts, or of numbers for a number; no repeat leaves an
  // optional element's key out and gives a required one an empty list).
  quint8 minCount = 0;
  quint16 maxCount = 0;
  // A text element read as a list of its pieces of `split` (1 or 2) characters each; a text of
  // another length gives no pieces.
  quint8 split = 0;
  // When set, a text longer than `maxLength` ends the parse with this reason.
  const char* tooLongText = nullptr;
  // A repeated simple element whose empty repeats are stepped over; otherwise an empty repeat
  // ends the parse.
  bool skipsEmptyRepeats = false;
  // When set, the only value the element may hold; another ends the parse with `failText`.
  const char* onlyValue = nullptr;
  // A number smaller than this ends the parse with `failText`; for a text, one shorter than this
  // as sent; for a binary, one of fewer bytes.
  qint32 minValue = 0;
  // With `tooLongText`: the limit applies to the element as sent, escapes counted.
  bool limitsWire = false;
  // When set, an optional element of a segment that follows a ":" (the element before it went
  // on as a group) ends the parse with this reason instead of being read.
  const char* misplacedText = nullptr;
  // A number sent as exactly `maxLength` characters followed by its container's separator:
  // another length ends the parse with `tooLongText`, characters other than digits with
  // `notNumberText`. A yes/no sent as one character followed by its container's separator:
  // another first character ends the parse with `failText`, anything else after it with
  // `tooLongText`.
  bool fixedWidth = false;
  // A repeated simple element whose empty repeats are read and not kept (with `skipsEmptyRepeats`
  // an empty repeat at the container's end still ends the parse); for a number, also the repeats
  // that do not read as one. A repeated group's empty repeats are stepped over and still count
  // toward `maxCount`: an element after the group follows all its places, the empty ones sent.
  bool dropsEmptyRepeats = false;
  // An optional element of a group present but empty is kept as an empty text (otherwise it is
  // left out); a group sent empty is kept as an empty dictionary.
  bool keepsEmpty = false;
  // A group (or repeated group) whose failures, wherever inside it, end the parse with this
  // element's `failText`.
  bool failsAsWhole = false;
  // A repeated group whose first repeat would begin at its segment's end ends the parse with this
  // reason.
  const char* noRepeatText = nullptr;
  // A repeated group that ends its container: a repeat beyond `maxCount` ends the parse with this
  // reason instead of being taken for a trailing element the parser does not read (which would
  // drop it unseen).
  const char* tooManyText = nullptr;
  // An optional number (or yes/no) that does not read as one is stepped over, not kept.
  bool dropsUnreadable = false;
  // A group inside a group whose place starts with a separator is absent and takes this many
  // empty positions (one per element of the group), stepped over at once.
  quint8 absentPositions = 0;
  // When set, the characters a one-character element may be; another text ends the parse with
  // `failText`.
  const char* oneOf = nullptr;
  // An element whose place is empty ends the parse with `failText` (for a group, before its own
  // elements are read).
  bool failsWhenEmpty = false;
  // An element that is a list of its ":"-separated pieces, read into a list (of numbers for a
  // number): its place empty ends the parse with `noRepeatText`, a piece longer than `maxLength`
  // as sent with `tooLongText`, an empty piece with `failText` and, for a number, a piece that is
  // none with `notNumberText`.
  bool listInElement = false;
  const char* notNumberText = nullptr;
  // Read loosely, as banks send some parameter segments: the element follows whatever separator
  // ends the one before, and one empty, unreadable or (with `maxLength`) too long as sent is read
  // and not kept. A loose repeated group repeats up to its segment's apostrophe, each of its
  // elements following whatever separator ends the one before: those themselves loose are read
  // loosely, the others by their own rules (at the apostrophe a required one ends the parse, an
  // optional one is absent). A repeat of a version without elements steps over one byte. The
  // group is kept (empty too) when required.
  bool loose = false;
  // An element of a loose repeated group read only after a ":"; after another separator the
  // repeat has ended.
  bool colonOnly = false;
  // A binary element also kept under this key as ISO 8859-1 text (the statements in MT 940 are
  // read as text by their own parser).
  const char* textKey = nullptr;
  // The last element of a group: sent empty with another element of the group after it, it ends
  // the parse with `failText`.
  bool endsGroup = false;
  // A binary holding segments of their own, read by the parser as nested segments or kept as
  // bytes, as it is set (see KvHBCIMessageParser). Its bytes must end at the segment's apostrophe.
  // A place without "@" ends the parse with `failText`, a length that is no number with
  // `notNumberText`, bytes that are none or do not end at the apostrophe with `tooLongText`.
  bool nestedSegments = false;
  // When set, the reader takes the element's text (escapes removed) instead of reading it by its
  // kind: one empty or, with `maxLength`, longer than that as sent ends the parse with `failText`;
  // otherwise this keeps what it makes of the text in the dictionary, and a reason it returns
  // ends the parse. For the elements of the message frame whose checks name what was sent.
  QString (*readText)(const KvHBCIElementDeclaration& element, const QString& text,
                      QMap<QString, QVariant>& dict) = nullptr;

  bool isIn(quint32 version) const {
    return (firstVersion == 0 || version >= firstVersion) &&
           (lastVersion == 0 || version <= lastVersion);
  }
  bool required() const { return presence == Required; }
  bool repeatedSimple() const {
    return maxCount > 0 && kind != Kind::Group && kind != Kind::RepeatedGroup;
  }
  // True for the kinds read and written as text.
  bool isText() const {
    return kind != Kind::Number && kind != Kind::Binary && kind != Kind::YesNo &&
           kind != Kind::Group && kind != Kind::RepeatedGroup;
  }
};

// How the writer ends a segment or group: with `keepAtLeast` set, trailing empty elements are
// dropped until that many remain.
struct KvHBCITrimRule {
  static constexpr int kNoTrim = -1;
  int keepAtLeast = kNoTrim;
};

// A group banks send with its ":" unescaped inside texts: the reader takes the rest of the segment
// up to the first apostrophe as raw text, splits it at every ":" and reads each element by its
// position (a number, a run of one- or two-digit pieces, or, for a repeated element, every piece
// left as a list of texts). Fewer than `requiredPieces` pieces end the parse.
struct KvHBCIRemainderSplit {
  const char* endMissingText;
  const char* tooFewText;
  quint8 requiredPieces;
};

// A data-element group: its name and its elements in wire order (":"-separated). With
// `intoContainer` set the reader puts the group's keys into the dictionary of the segment (or
// group) holding it rather than into one of its own: the parameter groups of the bank's job
// parameters are read that way. With `remainder` set the reader splits the rest of the segment
// instead of walking the elements.
struct KvHBCIGroupDeclaration {
  const char* name;
  std::span<const KvHBCIElementDeclaration> elements;
  KvHBCITrimRule trim = {};
  bool intoContainer = false;
  const KvHBCIRemainderSplit* remainder = nullptr;
  // When set, the reader keeps the group as the object this makes of its dictionary.
  QVariant (*object)(const QMap<QString, QVariant>& group) = nullptr;
  // When set, the reader hands it the group read: a reason it returns ends the parse. For rules
  // joining several of the group's elements, checked in the order the bank's answers need; it may
  // also settle an element whose meaning the others decide.
  const char* (*check)(QMap<QString, QVariant>& group) = nullptr;
  // When set, the reader also keeps the group's bytes as sent, up to the separator after its last
  // element read, under this key in the group's dictionary.
  const char* rawKey = nullptr;
};

// A segment family: its code, the versions declared and the elements of all of them in wire
// order ("+"-separated), each with the versions that have it. One version's elements are those
// whose range holds it.
struct KvHBCISegmentDeclaration {
  const char* code;
  quint16 firstVersion;
  quint16 lastVersion;
  std::span<const KvHBCIElementDeclaration> elements;
  KvHBCITrimRule trim = {};
  // Written by this client (a request or frame segment), read from the bank's answer, or both.
  bool written;
  bool read;
  // A segment of the bank parameter data: a version not declared is kept as an unknown segment
  // instead of ending the parse, because banks list several versions, newer ones among them.
  bool parameterData = false;
  // When set, the reader hands the segment's dictionary to it after reading the elements, for
  // the answers kept as objects: it turns the elements read into the object. `bodyPresent` is
  // false for a segment of its head alone. A reason it returns (not empty) ends the parse.
  QString (*answer)(QMap<QString, QVariant>& dict, bool bodyPresent) = nullptr;
  // Read whatever version the bank sends, with the elements of all versions declared.
  bool anyVersion = false;
  // When set, a segment whose last element read is not followed by its apostrophe ends the parse
  // with this reason.
  const char* endText = nullptr;

  bool hasVersion(quint32 version) const {
    return version >= firstVersion && version <= lastVersion;
  }
};
