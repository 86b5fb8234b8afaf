#include "KvOFXParser.h"

#include "KvOFXTextDecoder.h"

#include <QtCore/QHash>
#include <QtCore/QVariantList>

#include <algorithm>
#include <vector>

const QString KvOFXParser::originalStringKey = QStringLiteral("KVOFX_ORIGINAL_STRING");
const QString KvOFXParser::unfinishedAggregateKey = QStringLiteral("KVOFX_UNFINISHED");

namespace {

using Charset = KvOFXTextDecoder::Charset;

const QString kHeaderKey = QStringLiteral("ofx_header");
const QString kDataKey = QStringLiteral("ofx_data");

bool isLineEnd(QChar c) { return c == u'\r' || c == u'\n'; }

// One aggregate still open while the body is scanned: its children so far in document order.
// A child's name is the scanner's shared text for that tag.
struct OpenAggregate {
  QString name;
  QString raw;  // STMTTRN content
  std::vector<std::pair<QString, QVariant>> children;
};

// Scans the body in one pass and builds each aggregate's dictionary when it closes, so that only
// the open aggregates are held besides the result: a tree of every element kept until the end
// grew the memory touched faster than the input, and with it the time per byte.
class BodyScanner {
 public:
  explicit BodyScanner(QStringView body) : body_(body) { open_.emplace_back(); }

  std::optional<QVariantMap> scan(KvOFXErrorPtr* error, KvOFXErrorPtr (*makeError)(const QString&));

 private:
  // Repeated tag names share one text.
  QString intern(QStringView name) {
    auto it = names_.constFind(name);
    if (it != names_.cend()) return it.value();
    QString owned = name.toString();
    names_.insert(QStringView(owned), owned);
    return owned;
  }
  // Opens an aggregate inside the innermost one. The levels' lists are kept between aggregates
  // of the same depth: a statement's thousands of transactions reuse one list each.
  OpenAggregate& openAggregate(const QString& name) {
    ++depth_;
    if (size_t(depth_) >= open_.size()) open_.emplace_back();
    OpenAggregate& aggregate = open_[size_t(depth_)];
    aggregate.name = name;
    aggregate.raw.clear();
    aggregate.children.clear();
    return aggregate;
  }
  // Closes the innermost aggregate into a child of the one around it.
  void closeAggregate(bool unfinished) {
    OpenAggregate& aggregate = open_[size_t(depth_)];
    QVariantMap map = mapOf(aggregate, unfinished);
    --depth_;
    open_[size_t(depth_)].children.emplace_back(aggregate.name, QVariant(std::move(map)));
  }
  QString rawTransactionText(qsizetype from);
  static QVariantMap mapOf(OpenAggregate& aggregate, bool unfinished);

  QStringView body_;
  std::vector<OpenAggregate> open_;  // [0] the body itself, [1…depth_] the open aggregates
  int depth_ = 0;
  QHash<QStringView, QString> names_;
  // The next "</STMTTRN>" and "<STMTTRN>" at or after the last search start; they only move
  // forward, so finding every transaction's end reads the body once.
  qsizetype nextClose_ = -2;
  qsizetype nextOpen_ = -2;
};

QString BodyScanner::rawTransactionText(qsizetype from) {
  static const QString closeTag = QStringLiteral("</STMTTRN>");
  static const QString openTag = QStringLiteral("<STMTTRN>");
  if (nextClose_ != -1 && nextClose_ < from) nextClose_ = body_.indexOf(closeTag, from);
  if (nextOpen_ != -1 && nextOpen_ < from) nextOpen_ = body_.indexOf(openTag, from);
  qsizetype end = body_.size();
  if (nextClose_ >= 0) end = nextClose_;
  if (nextOpen_ >= 0 && nextOpen_ < end) end = nextOpen_;
  return body_.sliced(from, end - from).toString();
}

std::optional<QVariantMap> BodyScanner::scan(KvOFXErrorPtr* error,
                                             KvOFXErrorPtr (*makeError)(const QString&)) {
  static const QString stmttrn = QStringLiteral("STMTTRN");
  QString pending;
  bool hasPending = false;
  // A pending name is used once: an ignored empty tag ("<>") after it must not store its
  // text again or open its aggregate a second time.
  bool pendingSettled = false;
  const qsizetype n = body_.size();
  qsizetype pos = 0;
  while (pos < n) {
    qsizetype lt = body_.indexOf(u'<', pos);
    if (lt < 0) lt = n;
    if (hasPending && !pendingSettled) {
      pendingSettled = true;
      const QStringView text = body_.sliced(pos, lt - pos).trimmed();
      if (!text.isEmpty()) {
        open_[size_t(depth_)].children.emplace_back(
            pending,
            QVariant(KvOFXParser::unescapeCharactersInOFXSGMLFormattedString(text.toString())));
      } else {
        if (depth_ >= KvOFXParser::maxNestingDepth) {
          KvOFXError::report(error, makeError(QStringLiteral("OFX data is nested too deeply.")));
          return std::nullopt;
        }
        OpenAggregate& aggregate = openAggregate(pending);
        if (pending == stmttrn && lt < n) aggregate.raw = rawTransactionText(lt);
      }
    }
    if (lt >= n - 1) break;
    qsizetype gt = body_.indexOf(u'>', lt + 1);
    if (gt < 0) gt = n;
    const QStringView tag = body_.sliced(lt + 1, gt - lt - 1).trimmed();
    if (!tag.isEmpty()) {
      if (tag.front() == u'/') {
        const QStringView name = tag.sliced(1);
        if (depth_ > 0 && open_[size_t(depth_)].name == name) {
          closeAggregate(false);
          hasPending = false;
        } else if (hasPending && pending == name) {
          hasPending = false;
        } else {
          QString description = QStringLiteral("Found close tag <") + tag.toString() +
                                QStringLiteral("> without opening tag.");
          if (depth_ > 0)
            description += QStringLiteral("\nMaybe there is a close tag missing for <") +
                           open_[size_t(depth_)].name + QLatin1Char('>');
          KvOFXError::report(error, makeError(description));
          return std::nullopt;
        }
      } else {
        pending = intern(tag);
        hasPending = true;
        pendingSettled = false;
      }
    }
    pos = gt + 1;
  }
  // Aggregates the data never closed are kept as far as they got, each marked: what they hold
  // may lack anything that came after the cut.
  while (depth_ > 0) closeAggregate(true);
  return mapOf(open_[0], false);
}

QVariantMap BodyScanner::mapOf(OpenAggregate& aggregate, bool unfinished) {
  auto& children = aggregate.children;
  // Grouped by name, document order kept within a name: each array is built once. Names are
  // shared texts, so equal ones are told by their data without comparing characters.
  std::stable_sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
    return a.first.constData() != b.first.constData() && a.first < b.first;
  });
  QVariantMap map;
  for (size_t i = 0; i < children.size();) {
    size_t j = i + 1;
    const QString& name = children[i].first;
    while (j < children.size() && children[j].first.constData() == name.constData()) ++j;
    // In ascending order: each name goes at the end.
    if (j - i == 1) {
      map.insert(map.cend(), name, std::move(children[i].second));
    } else {
      QVariantList list;
      list.reserve(qsizetype(j - i));
      for (size_t k = i; k < j; ++k) list.append(std::move(children[k].second));
      map.insert(map.cend(), name, QVariant(std::move(list)));
    }
    i = j;
  }
  children.clear();
  if (!aggregate.raw.isEmpty()) map.insert(KvOFXParser::originalStringKey, aggregate.raw);
  if (unfinished) map.insert(KvOFXParser::unfinishedAggregateKey, QStringLiteral("1"));
  return map;
}

// The index of the first UTF-16 "<OFX>" (either byte order) in `data`, with a byte-order mark
// right before it included; -1 when there is none.
qsizetype utf16BodyStart(const QByteArray& data) {
  static const QByteArray little("<\0O\0F\0X\0>\0", 10);
  static const QByteArray big("\0<\0O\0F\0X\0>", 10);
  qsizetype at = data.indexOf(little);
  qsizetype atBig = data.indexOf(big);
  if (at < 0 || (atBig >= 0 && atBig < at)) at = atBig;
  if (at < 0) return -1;
  if (at >= 2) {
    const QByteArrayView before = QByteArrayView(data).sliced(at - 2, 2);
    if (before == QByteArrayView("\xFF\xFE", 2) || before == QByteArrayView("\xFE\xFF", 2)) at -= 2;
  }
  return at;
}

void readHeaderLines(QStringView header, QVariantMap& dict) {
  qsizetype start = 0;
  const qsizetype n = header.size();
  while (start <= n) {
    qsizetype end = start;
    while (end < n && !isLineEnd(header[end])) ++end;
    const QStringView line = header.sliced(start, end - start);
    const qsizetype colon = line.indexOf(u':');
    if (colon > 0 && line.indexOf(u':', colon + 1) < 0)
      dict.insert(line.first(colon).toString(), line.sliced(colon + 1).toString());
    start = end + 1;
  }
}

std::optional<Charset> charsetNamed(QStringView name) {
  // The XML declaration's encoding of a 2.x document that is not UTF-8 or UTF-16.
  const QString lower = name.toString().toLower();
  if (lower == u"iso-8859-1" || lower == u"latin1" || lower == u"iso_8859-1")
    return Charset::Latin1;
  if (lower == u"windows-1250") return Charset::Windows1250;
  if (lower == u"windows-1251") return Charset::Windows1251;
  if (lower == u"windows-1252") return Charset::Windows1252;
  if (lower == u"windows-1253") return Charset::Windows1253;
  if (lower == u"windows-1254") return Charset::Windows1254;
  if (lower == u"us-ascii") return Charset::Ascii;
  return std::nullopt;
}

// Yes when `data` begins, after ASCII white space, with the bytes "OFXHEADER:".
bool startsWithAsciiSGMLHeader(const QByteArray& data) {
  qsizetype i = 0;
  while (i < data.size() && (data[i] == ' ' || (data[i] >= '\t' && data[i] <= '\r'))) ++i;
  return QByteArrayView(data).sliced(i).startsWith("OFXHEADER:");
}

}  // namespace

KvOFXParser::KvOFXParser(const QByteArray& data) : data_(data) {}

KvOFXErrorPtr KvOFXParser::parserError(const QString& description) {
  return KvOFXError::errorWithTitleDescription(QStringLiteral("OFX Parser Error"), description);
}

bool KvOFXParser::isDocumentComplete(const QVariantMap& parsed) {
  // An end tag closes only the innermost open aggregate, so an aggregate left open leaves every
  // one around it open too: looking at the outermost ones is enough.
  const QVariantMap body = parsed.value(QStringLiteral("ofx_data")).toMap();
  for (auto it = body.cbegin(); it != body.cend(); ++it) {
    const QVariantList items = it.value().typeId() == QMetaType::QVariantList
                                   ? it.value().toList()
                                   : QVariantList{it.value()};
    for (const QVariant& item : items)
      if (item.typeId() == QMetaType::QVariantMap && item.toMap().contains(unfinishedAggregateKey))
        return false;
  }
  return true;
}

bool KvOFXParser::ofxStringSanityCheck(QStringView text) {
  const QStringView t = text.trimmed();
  return t.startsWith(u"<?xml") || t.startsWith(u"OFXHEADER:") || t.startsWith(u"<OFX>") ||
         t.startsWith(u"<?OFX");
}

std::optional<QVariantMap> KvOFXParser::parseWithError(KvOFXErrorPtr* error) const {
  if (data_.isEmpty()) {
    KvOFXError::report(error, parserError(QStringLiteral("no data to parse")));
    return std::nullopt;
  }
  if (startsWithAsciiSGMLHeader(data_)) {
    // Recognised from its bytes: decoding the whole data only to find the form would build
    // the text of a long file twice. No other reading of such bytes can begin with a form's
    // mark, so the result is that of the decoding route below.
    QVariantMap header;
    return parseOFXSGMLDataWithHeaderLengthAndDictError(parseSGMLHeaderIntoDict(header), header,
                                                        error);
  }
  enum class Source { Utf8, Utf16, Latin1 };
  Source source = Source::Utf8;
  std::optional<QString> text = KvOFXTextDecoder::decode(data_, Charset::Utf8);
  if (!text || !ofxStringSanityCheck(*text)) {
    source = Source::Utf16;
    text = KvOFXTextDecoder::decode(data_, Charset::Utf16);
  }
  if (!text || !ofxStringSanityCheck(*text)) {
    // Bytes above 127 are taken as Latin-1 here only to find the form and read the header;
    // the 1.x body is decoded by the character set its header names.
    source = Source::Latin1;
    text = KvOFXTextDecoder::decode(data_, Charset::Latin1);
  }
  if (!text || !ofxStringSanityCheck(*text)) {
    auto failure = parserError(QStringLiteral("Data is not OFX or unknown character encoding."));
    if (const auto original = KvOFXTextDecoder::decode(data_, Charset::Utf8))
      failure->setDebugInfos(QVariantMap{{QStringLiteral("originalString"), *original}});
    KvOFXError::report(error, failure);
    return std::nullopt;
  }
  const QStringView trimmed = QStringView(*text).trimmed();
  if (trimmed.startsWith(u"<?xml") || trimmed.startsWith(u"<?OFX")) {
    QVariantMap header;
    const qsizetype length = parseXmlHeaderIntoDict(trimmed, header, error);
    if (length < 0) return std::nullopt;
    QStringView body = trimmed.sliced(length);
    QString recoded;
    if (source == Source::Latin1) {
      // Neither UTF-8 nor UTF-16: only an 8-bit encoding the declaration names is read.
      const auto charset = charsetNamed(header.value(QStringLiteral("ENCODING")).toString());
      const auto decoded = charset ? KvOFXTextDecoder::decode(data_, *charset) : std::nullopt;
      if (!decoded) {
        KvOFXError::report(
            error, parserError(QStringLiteral("Data is not OFX or unknown character encoding.")));
        return std::nullopt;
      }
      recoded = *decoded;
      const QStringView again = QStringView(recoded).trimmed();
      QVariantMap ignored;
      const qsizetype againLength = parseXmlHeaderIntoDict(again, ignored, error);
      if (againLength < 0) return std::nullopt;
      body = again.sliced(againLength);
    }
    auto dict = parseOFXDataStringError(body, error);
    if (!dict) return std::nullopt;
    return QVariantMap{{kHeaderKey, header}, {kDataKey, *dict}};
  }
  if (trimmed.startsWith(u"OFXHEADER:")) {
    QVariantMap header;
    const qsizetype length = source == Source::Utf16 ? parseUtf16SGMLHeaderIntoDict(*text, header)
                                                     : parseSGMLHeaderIntoDict(header);
    return parseOFXSGMLDataWithHeaderLengthAndDictError(length, header, error);
  }
  // A bare body: in 8-bit bytes that are not UTF-8 nothing says how to read it.
  if (source == Source::Latin1) {
    KvOFXError::report(
        error, parserError(QStringLiteral("Data is not OFX or unknown character encoding.")));
    return std::nullopt;
  }
  auto dict = parseOFXDataStringError(trimmed, error);
  if (!dict) return std::nullopt;
  return QVariantMap{{kHeaderKey, QVariantMap()}, {kDataKey, *dict}};
}

std::optional<QVariantMap> KvOFXParser::parseDataAndIgnoreOfxHeader() const {
  if (data_.isEmpty()) return std::nullopt;
  const auto text = KvOFXTextDecoder::decode(data_, Charset::Utf8);
  if (!text) return std::nullopt;
  return parseOFXDataStringError(*text, nullptr);
}

qsizetype KvOFXParser::parseXmlHeaderIntoDict(QStringView text, QVariantMap& header,
                                              KvOFXErrorPtr* error) {
  const QStringView t = text.trimmed();
  const qsizetype lead = t.data() - text.data();
  qsizetype pos = 0;
  if (t.startsWith(u"<?xml")) {
    qsizetype end = t.indexOf(u"?>", 5);
    const QStringView declaration = end < 0 ? t.sliced(5) : t.sliced(5, end - 5);
    const qsizetype at = declaration.indexOf(u"encoding");
    if (at >= 0) {
      qsizetype i = at + 8;
      while (i < declaration.size() && declaration[i].isSpace()) ++i;
      if (i < declaration.size() && declaration[i] == u'=') {
        ++i;
        while (i < declaration.size() && declaration[i].isSpace()) ++i;
        if (i < declaration.size() && (declaration[i] == u'"' || declaration[i] == u'\'')) {
          const QChar quote = declaration[i];
          const qsizetype close = declaration.indexOf(quote, i + 1);
          if (close > i)
            header.insert(QStringLiteral("ENCODING"),
                          declaration.sliced(i + 1, close - i - 1).toString());
        }
      }
    }
    pos = end < 0 ? t.size() : end + 2;
  }
  const qsizetype pi = t.indexOf(u"<?OFX", pos);
  const qsizetype piEnd = pi < 0 ? -1 : t.indexOf(u"?>", pi + 5);
  if (piEnd < 0) {
    KvOFXError::report(error, parserError(QStringLiteral("Missing OFX processing instruction.")));
    return -1;
  }
  const QStringView content = t.sliced(pi + 5, piEnd - pi - 5);
  qsizetype start = 0;
  while (start < content.size()) {
    qsizetype end = start;
    while (end < content.size() && content[end] != u' ' && content[end] != u'\n' &&
           content[end] != u'\r' && content[end] != u'\t')
      ++end;
    const QStringView piece = content.sliced(start, end - start);
    const qsizetype eq = piece.indexOf(u'=');
    if (eq >= 0) {
      const QStringView name = piece.first(eq);
      QStringView value = piece.sliced(eq + 1);
      const qsizetype second = value.indexOf(u'=');
      if (second >= 0) value = value.first(second);
      while (!value.isEmpty() && value.front() == u'"') value = value.sliced(1);
      while (!value.isEmpty() && value.back() == u'"') value.chop(1);
      if (!name.isEmpty() && !value.isEmpty()) header.insert(name.toString(), value.toString());
    }
    start = end + 1;
  }
  return lead + piEnd + 2;
}

qsizetype KvOFXParser::parseSGMLHeaderIntoDict(QVariantMap& header) const {
  qsizetype length = data_.indexOf("<OFX>");
  if (length < 0) length = utf16BodyStart(data_);
  if (length < 0) length = data_.size();
  if (length > 0) {
    const QByteArrayView bytes = QByteArrayView(data_).first(length);
    // Header bytes above 127 that are not UTF-8 are read as Latin-1: the names and values that
    // matter are ASCII, and an odd byte elsewhere must not lose the whole header.
    const auto text = KvOFXTextDecoder::decode(bytes, Charset::Utf8);
    readHeaderLines(text ? *text : QString::fromLatin1(bytes), header);
  }
  return length;
}

qsizetype KvOFXParser::parseUtf16SGMLHeaderIntoDict(QStringView text, QVariantMap& header) const {
  const qsizetype bom = (data_.startsWith("\xFF\xFE") || data_.startsWith("\xFE\xFF")) ? 2 : 0;
  const qsizetype at = text.indexOf(u"<OFX>");
  if (at < 0) {
    readHeaderLines(text, header);
    return data_.size();
  }
  readHeaderLines(text.first(at), header);
  return bom + 2 * at;
}

std::optional<QVariantMap> KvOFXParser::parseOFXSGMLDataWithHeaderLengthAndDictError(
    qsizetype headerLength, const QVariantMap& header, KvOFXErrorPtr* error) const {
  QVariantMap result{{kHeaderKey, header}};
  if (headerLength >= data_.size()) return result;
  const QString encoding = header.value(QStringLiteral("ENCODING")).toString();
  const QString charsetName = header.value(QStringLiteral("CHARSET")).toString();
  Charset charset = Charset::Ascii;
  if (encoding == u"USASCII") {
    if (charsetName == u"1252")
      charset = Charset::Windows1252;
    else if (charsetName == u"1250")
      charset = Charset::Windows1250;
    else if (charsetName == u"1251")
      charset = Charset::Windows1251;
    else if (charsetName == u"1253")
      charset = Charset::Windows1253;
    else if (charsetName == u"1254")
      charset = Charset::Windows1254;
    else if (charsetName == u"ISO-8859-1")
      charset = Charset::Latin1;
  } else if (encoding == u"UNICODE" || encoding == u"UTF-16") {
    charset = Charset::Utf16;
  } else if (encoding == u"UTF-8") {
    charset = Charset::Utf8;
  } else if (!encoding.isEmpty()) {
    KvOFXError::report(
        error, parserError(QStringLiteral("Unknown ENCODING ") + encoding + QLatin1Char('.')));
    return std::nullopt;
  }
  const auto body = KvOFXTextDecoder::decode(QByteArrayView(data_).sliced(headerLength), charset);
  if (!body || body->isEmpty()) {
    KvOFXError::report(
        error, parserError(QStringLiteral("OFX Data is empty or could not be interpreted.")));
    return std::nullopt;
  }
  auto dict = parseOFXDataStringError(*body, error);
  if (!dict) return std::nullopt;
  result.insert(kDataKey, *dict);
  return result;
}

std::optional<QVariantMap> KvOFXParser::parseOFXDataStringError(QStringView body,
                                                                KvOFXErrorPtr* error) {
  BodyScanner scanner(body);
  return scanner.scan(error, &KvOFXParser::parserError);
}

QString KvOFXParser::unescapeCharactersInOFXSGMLFormattedString(const QString& text) {
  if (!text.contains(u'&')) return text;
  QString out = text;
  out.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
  out.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
  out.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  return out;
}
