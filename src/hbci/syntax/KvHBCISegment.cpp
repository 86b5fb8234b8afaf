/*
 * Turns a segment into its wire bytes and its masked log text. Both paths start with the head,
 * then ask layout() for the elements; for a declared segment that pairs the declaration with what
 * the subclass's value() returns at that moment. Without a layout only the head comes out, with no
 * terminator. No result is cached, so a changed version or field shows in the next call.
 */
#include "KvHBCISegment.h"

#include "KvHBCIDeclaredLayout.h"
#include "KvHBCIWireWriter.h"
#include "SepaPainMessage.h"

KvHBCISegment::~KvHBCISegment() = default;

QString KvHBCISegment::headText() const { return segmentHead_.log(); }

void KvHBCISegment::appendHeadLog(QByteArray& out) const { segmentHead_.appendLog(out); }

std::optional<KvHBCILayout> KvHBCISegment::layout() const {
  const KvHBCISegmentDeclaration* declared = declaration();
  if (!declared) {
    return std::nullopt;
  }
  // The callback reaches the subclass's value(), so layout() gives the right elements only once
  // the subclass is fully constructed.
  return KvHBCIDeclarations::layout(declared->elements, segmentVersion(), declared->trim,
                                    [this](const char* key) { return value(key); });
}

KvHBCIElement KvHBCISegment::value(const char* /*key*/) const { return KvHBCIElement::empty(); }

QByteArray KvHBCISegment::data() const {
  QByteArray out;
  out.reserve(64);
  appendData(out);
  return out;
}

void KvHBCISegment::appendData(QByteArray& out) const {
  segmentHead_.appendData(out, nullptr);
  const std::optional<KvHBCILayout> elements = layout();
  if (!elements) {
    return;
  }
  // The separator goes in before it is known whether an element follows. If nothing was written it
  // is taken back, so the segment ends as CODE:3:1' and not as CODE:3:1+'.
  out.append('+');
  int written = 0;
  KvHBCIWireWriter::appendData(*elements, '+', out, nullptr, &written);
  if (written == 0) {
    out.chop(1);
  }
  out.append('\'');
}

QString KvHBCISegment::log() const {
  QByteArray out;
  appendLog(out);
  return QString::fromLatin1(out);
}

void KvHBCISegment::appendLog(QByteArray& out) const {
  appendHeadLog(out);
  const std::optional<KvHBCILayout> elements = layout();
  if (!elements) {
    return;
  }
  if (KvHBCIWireWriter::elementCount(*elements) > 0) {
    out.append('+');
    KvHBCIWireWriter::appendLog(*elements, '+', out);
  }
  out.append('\'');
}

bool KvHBCISegment::hasUnencodableText() const {
  const std::optional<KvHBCILayout> elements = layout();
  bool unencodable = false;
  if (elements) {
    // A trial run whose bytes are thrown away; only the flag counts. A head-only segment reports
    // false.
    KvHBCIWireWriter::data(*elements, '+', &unencodable);
  }
  return unencodable;
}

void KvHBCISegment::setSepaPainMessage(std::shared_ptr<SepaPainMessage> message) {
  sepaPainMessage_ = std::move(message);
}

QString KvHBCISegment::escapeString(const QString& text) {
  return KvHBCIWireWriter::escapeString(text);
}

std::optional<QString> KvHBCISegment::escapeString(const std::optional<QString>& text) {
  return text ? std::optional<QString>(KvHBCIWireWriter::escapeString(*text)) : std::nullopt;
}

QByteArray& KvHBCISegment::removeTrailingPlusSignsFromData(QByteArray& data) {
  return KvHBCIWireWriter::removeTrailingSeparators(data, '+');
}
