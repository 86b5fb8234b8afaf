#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <limits>
#include <memory>
#include <optional>
#include <span>

class DEG_KTI_KontoverbindungInternational;
class KvHBCIError;
class KvHBCIParseCursor;
struct KvHBCIElementDeclaration;
struct KvHBCIGroupDeclaration;
struct KvHBCISegmentDeclaration;

// One segment of a bank's answer: keys named after the standard's German field names; values are
// QString (ISO 8859-1, escapes removed), qint64, bool, QByteArray, QVariantList, QVariantMap and,
// for the object answers, std::shared_ptr of the segment-library objects.
using ParsedSegmentDict = QVariantMap;

// Turns the bytes of a bank's FinTS answer into one ParsedSegmentDict per segment, in order,
// whatever the number of messages in the buffer. Known segment codes are read element by element;
// other codes keep their raw text. The content of an encrypted-data segment (HNVSD) is parsed as
// nested segments, at most four levels deep.
//
// Every reader takes the checked cursor over the answer, a start position and a target, and
// returns the length it read up to, not including, the separator after its item. A reader that
// cannot accept an element either returns 0 or aborts the whole parse with a
// ParseSegmentException; only `parseMessagesError` catches it.
//
// A parser object serves one answer on one thread and is then discarded. Not copyable.
class KvHBCIMessageParser {
 public:
  KvHBCIMessageParser();
  KvHBCIMessageParser(const KvHBCIMessageParser&) = delete;
  KvHBCIMessageParser& operator=(const KvHBCIMessageParser&) = delete;

  // The segments of the answer in order, or none: at once for no buffer, and on any abort, when
  // `error` (if given) receives a KvHBCIError of domain "ParseError", code 1, titled with the
  // abort's reason (a filled slot gets it as sub-error). No partial result is ever returned.
  std::optional<QList<ParsedSegmentDict>> parseMessagesError(const std::optional<QByteArray>& data,
                                                             std::shared_ptr<KvHBCIError>* error);

  // True after construction: HNVSD content is parsed as nested segments. When false and no
  // decrypted data is set, the content is kept as bytes (KvHBCIKey::BinaryData).
  bool parseInternalHNVSDSegments() const { return parseInternalHNVSDSegments_; }
  void setParseInternalHNVSDSegments(bool parse) { parseInternalHNVSDSegments_ = parse; }
  // When set, HNVSD content is taken from these bytes instead of the segment's own element.
  const std::optional<QByteArray>& hnvsdDecryptedData() const { return hnvsdDecryptedData_; }
  void setHnvsdDecryptedData(const std::optional<QByteArray>& data) { hnvsdDecryptedData_ = data; }

  // --- core: walk, header, element readers ---
  qsizetype parseSegmentInDataStartPositionParsedSegmentDict(const QString& code,
                                                             const KvHBCIParseCursor& data,
                                                             qsizetype start,
                                                             ParsedSegmentDict& dict);
  qsizetype parseSegmentHeaderStartPositionParsedSegmentDict(const KvHBCIParseCursor& data,
                                                             qsizetype start,
                                                             ParsedSegmentDict* dict);
  qsizetype parseNextSimpleElementAsStringFromDataStartPositionParsedString(
      const KvHBCIParseCursor& data, qsizetype start, QString* out);
  qsizetype parseNextSimpleElementAsNumFromDataStartPositionParsedNumMaxLengthAsString(
      const KvHBCIParseCursor& data, qsizetype start, qint64* out, qsizetype maxLength);
  qsizetype parseNextSimpleElementAs_JN_FromDataStartPositionParsedNum(
      const KvHBCIParseCursor& data, qsizetype start, bool* out);
  qsizetype parseNextSimpleElementAs_DataDefinition_FromDataStartPositionParsedData(
      const KvHBCIParseCursor& data, qsizetype start, QByteArray* out);
  qsizetype parseStdParameterMaxJobMinSigAndSecurityLevelStartPositionSegmentDictWithSecurtiyLevel(
      const KvHBCIParseCursor& data, qsizetype start, ParsedSegmentDict& dict,
      bool withSecurityLevel);
  [[noreturn]] static void throwParseSegmentException(const QString& reason);
  static QString stringOfDataRange(const KvHBCIParseCursor& data, qsizetype start,
                                   qsizetype length);
  static QString clearQuestionMarksFromString(const QString& text);
  static bool is_dig_FormatString(const std::optional<QString>& text);
  static bool is_num_FormatString(const std::optional<QString>& text);
  static QStringList splitStringOfTwoDigitNumbersToArray(const QString& text);
  static QStringList splitStringOfOneDigitNumbersToArray(const QString& text);

  // --- shared groups ---
  qsizetype parseGDG_kikStartPositionParsedSegmentDict(const KvHBCIParseCursor&, qsizetype,
                                                       ParsedSegmentDict&);
  qsizetype parseDEG_ktiStartPositionResult(
      const KvHBCIParseCursor&, qsizetype,
      std::shared_ptr<DEG_KTI_KontoverbindungInternational>* result);

  // --- order parameters ---

  // --- order answers ---

  // The open ends of a version range: no lower and no upper limit.
  static constexpr qint64 kAny = std::numeric_limits<qint64>::min();
  static constexpr qint64 kMax = std::numeric_limits<qint64>::max();

  // How deep HNVSD content may nest: FinTS uses one level; deeper aborts the parse.
  static constexpr int kMaxHNVSDDepth = 4;

  // The reasons of the parser's aborts are UTF-8 literals (some name fields with umlauts).
  static QString T(const char* utf8) { return QString::fromUtf8(utf8); }

  // The one reader of declared segments and groups. Reads the elements `version` has from `start`
  // (where the first begins) into `dict`, separated by ":" in a group and "+" in a segment; returns
  // the length up to, not including, the separator after the last element read. A required
  // element missing, empty or after another container's separator, and an element present but
  // unreadable, abort with the element's reason; an optional one may be empty, and the
  // container may end before it.
  qsizetype readDeclared(const KvHBCIParseCursor& d, qsizetype start,
                         std::span<const KvHBCIElementDeclaration> elements, quint32 version,
                         bool inGroup, ParsedSegmentDict& dict);
  // The codes of the dispatch table, each with the versions read (for the declaration checks).
  struct ReadRange {
    QString code;
    qint64 minVersion;
    qint64 maxVersion;
  };
  static QList<ReadRange> readRanges();
  // A declared segment from its head: checks code and version, then reads its elements.
  qsizetype readDeclaredSegment(const KvHBCIParseCursor& d, qsizetype start,
                                ParsedSegmentDict& dict,
                                const KvHBCISegmentDeclaration& declaration);

 private:
  explicit KvHBCIMessageParser(int depth);
  // One element at `p` of a container whose elements `separator` separates; a group's elements
  // are those of the segment's `version`.
  qsizetype readDeclaredElement(const KvHBCIParseCursor& d, qsizetype p, char separator,
                                const KvHBCIElementDeclaration& element, quint32 version,
                                ParsedSegmentDict& dict);
  // A binary of nested segments (see KvHBCIElementDeclaration::nestedSegments) at `b`: read as
  // segments, taken from the decrypted data when set, or kept as bytes.
  qsizetype readNestedSegments(const KvHBCIParseCursor& d, qsizetype b,
                               const KvHBCIElementDeclaration& element, ParsedSegmentDict& dict);
  // An element that is a list of its ":"-separated pieces (see KvHBCIElementDeclaration), at `p`.
  qsizetype readListInElement(const KvHBCIParseCursor& d, qsizetype p,
                              const KvHBCIElementDeclaration& element, ParsedSegmentDict& dict);
  // A loose element (see KvHBCIElementDeclaration) after the separator `sep`; returns the
  // separator after it.
  qsizetype readLoose(const KvHBCIParseCursor& d, qsizetype sep,
                      const KvHBCIElementDeclaration& element, quint32 version,
                      ParsedSegmentDict& dict);
  // An element of a loose repeated group that is not loose itself, after the separator `sep`,
  // whichever it is (see KvHBCIElementDeclaration::loose); returns the separator after it.
  qsizetype readAfterAnySeparator(const KvHBCIParseCursor& d, qsizetype sep,
                                  const KvHBCIElementDeclaration& element, quint32 version,
                                  ParsedSegmentDict& dict);
  // A group read from the split rest of its segment (see KvHBCIRemainderSplit), from `p` where
  // the rest begins; returns the length up to the segment's apostrophe.
  qsizetype readRemainderSplit(const KvHBCIParseCursor& d, qsizetype p,
                               const KvHBCIGroupDeclaration& group, ParsedSegmentDict& dict);
  // A simple element repeated to its container's end, from the separator `sep` before its first
  // repeat; returns the separator after the last one read.
  qsizetype readRepeatedElement(const KvHBCIParseCursor& d, qsizetype sep, char separator,
                                const KvHBCIElementDeclaration& element, ParsedSegmentDict& dict);
  // The elements of `element`'s group at `p`, its failures reported under the element's reason
  // when it fails as a whole.
  qsizetype readGroup(const KvHBCIParseCursor& d, qsizetype p,
                      const KvHBCIElementDeclaration& element, quint32 version,
                      ParsedSegmentDict& group);
  // A group repeated to its container's end (see KvHBCIElementDeclaration::RepeatedGroup), from
  // the separator `sep` before its first repeat; returns the separator after the last one read.
  qsizetype readRepeatedGroup(const KvHBCIParseCursor& d, qsizetype sep, char separator,
                              const KvHBCIElementDeclaration& element, quint32 version,
                              ParsedSegmentDict& dict);
  QList<ParsedSegmentDict> walk(const QByteArray& bytes);
  // The segment header reader; also gives the code and the version (0 when absent).
  qsizetype readHeader(const KvHBCIParseCursor& data, qsizetype start, ParsedSegmentDict* dict,
                       QString* code, qint64* version);
  qsizetype parseUnknownSegment(const KvHBCIParseCursor& data, qsizetype start,
                                ParsedSegmentDict& dict);
  [[noreturn]] void throwNoSegmentHeader(const KvHBCIParseCursor& data, qsizetype pos) const;
  QVariantList parseNested(const QByteArray& bytes, const QString& code);

  // Short forms of the element readers used by the segment parsers.
  qsizetype str(const KvHBCIParseCursor& d, qsizetype p, QString* out) {
    return parseNextSimpleElementAsStringFromDataStartPositionParsedString(d, p, out);
  }
  qsizetype num(const KvHBCIParseCursor& d, qsizetype p, qint64* out, qsizetype max) {
    return parseNextSimpleElementAsNumFromDataStartPositionParsedNumMaxLengthAsString(d, p, out,
                                                                                      max);
  }
  qsizetype jn(const KvHBCIParseCursor& d, qsizetype p, bool* out) {
    return parseNextSimpleElementAs_JN_FromDataStartPositionParsedNum(d, p, out);
  }
  qsizetype bin(const KvHBCIParseCursor& d, qsizetype p, QByteArray* out) {
    return parseNextSimpleElementAs_DataDefinition_FromDataStartPositionParsedData(d, p, out);
  }
  qsizetype stdParams(const KvHBCIParseCursor& d, qsizetype p, ParsedSegmentDict& dict, bool sec) {
    return parseStdParameterMaxJobMinSigAndSecurityLevelStartPositionSegmentDictWithSecurtiyLevel(
        d, p, dict, sec);
  }
  // Reads the header, checks the code and the version range; returns the header length and
  // sets `version`. The texts are "parse<CODE>Segment could not parase segment %@" and
  // "parse<CODE>Segment does not support segment version %i".
  qsizetype beginSegment(const KvHBCIParseCursor& d, qsizetype start, ParsedSegmentDict& dict,
                         const char* code, qint64 minVersion, qint64 maxVersion, qint64* version,
                         const char* wrongCodeText = nullptr);
  // Family A/B/C/D helpers of the order-parameter segments.
  qsizetype parseDirectParameters(const KvHBCIParseCursor& d, qsizetype start,
                                  ParsedSegmentDict& dict, const char* code, qint64 minV,
                                  qint64 maxV, qint64 secFrom);

  // Aborts for a container that ended before `element`, which it must hold: the reason names
  // the segment being read and the element.
  [[noreturn]] void throwEndsBefore(const KvHBCIElementDeclaration& element) const;

  bool parseInternalHNVSDSegments_ = true;
  std::optional<QByteArray> hnvsdDecryptedData_;
  int depth_ = 0;
  const char* segmentCode_ = nullptr;  // the declared segment being read
};
