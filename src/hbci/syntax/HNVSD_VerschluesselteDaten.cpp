#include "HNVSD_VerschluesselteDaten.h"

#include "HNSHA_Signaturabschluss.h"
#include "HNSHK_Signaturkopf.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
#include "KvHBCIWireWriter.h"

#include <charconv>

HNVSD_VerschluesselteDaten::HNVSD_VerschluesselteDaten() : KvHBCISegment(QStringLiteral("HNVSD")) {
  setSegmentNumber(999);
  setSegmentVersion(1);
}

HNVSD_VerschluesselteDaten::~HNVSD_VerschluesselteDaten() = default;

void HNVSD_VerschluesselteDaten::addSegment(const std::shared_ptr<KvHBCISegment>& segment) {
  if (!segment) {
    return;
  }
  quint32 previous = 1;
  if (!data_segments_.empty()) {
    previous = data_segments_.back()->segmentNumber();
  } else if (!sig_heads_.empty()) {
    previous = sig_heads_.back()->segmentNumber();
  }
  segment->setSegmentNumber(previous + 1);
  data_segments_.push_back(segment);
  ++segment_count_;
  for (const auto& tail : sig_tails_) {
    tail->setSegmentNumber(tail->segmentNumber() + 1);
  }
}

void HNVSD_VerschluesselteDaten::addSignatureHeadTail(
    const std::shared_ptr<HNSHK_Signaturkopf>& head,
    const std::shared_ptr<HNSHA_Signaturabschluss>& tail) {
  if (!head || !tail) {
    return;
  }
  for (const auto& s : getSegments()) {
    s->setSegmentNumber(s->segmentNumber() + 1);
  }
  head->setSegmentNumber(2);
  sig_heads_.insert(sig_heads_.begin(), head);
  tail->setSegmentNumber(static_cast<quint32>(segment_count_ + 1));
  sig_tails_.push_back(tail);
  segment_count_ += 2;
}

std::vector<std::shared_ptr<KvHBCISegment>> HNVSD_VerschluesselteDaten::getSegments() const {
  std::vector<std::shared_ptr<KvHBCISegment>> all;
  all.reserve(sig_heads_.size() + data_segments_.size() + sig_tails_.size());
  all.insert(all.end(), sig_heads_.begin(), sig_heads_.end());
  all.insert(all.end(), data_segments_.begin(), data_segments_.end());
  all.insert(all.end(), sig_tails_.begin(), sig_tails_.end());
  return all;
}

void HNVSD_VerschluesselteDaten::appendSegments(QByteArray& out, bool withTails) const {
  for (const auto& s : sig_heads_) {
    s->appendData(out);
  }
  for (const auto& s : data_segments_) {
    s->appendData(out);
  }
  if (withTails) {
    for (const auto& s : sig_tails_) {
      s->appendData(out);
    }
  }
}

QByteArray HNVSD_VerschluesselteDaten::sigHeadAndSegmentsData() const {
  QByteArray out;
  out.reserve(512);
  appendSegments(out, false);
  return out;
}

QByteArray HNVSD_VerschluesselteDaten::plainSegmentData() const {
  QByteArray out;
  out.reserve(512);
  appendSegments(out, true);
  return out;
}

void HNVSD_VerschluesselteDaten::appendData(QByteArray& out) const {
  if (encryptedData_) {
    KvHBCISegment::appendData(out);
    return;
  }
  // Head and "@length@" are written first with room for a three-digit length (the usual size
  // of a payload), the payload after them, and the length put into that room once known; only
  // a payload of another number of digits moves the bytes after it.
  KvHBCIWireWriter::toLatin1(identifier(), &out);
  out.append(':');
  KvHBCIWireWriter::appendNumber(out, segmentNumber());
  out.append(':');
  KvHBCIWireWriter::appendNumber(out, segmentVersion());
  out.append("+@");
  const qsizetype lengthAt = out.size();
  constexpr qsizetype kRoom = 3;
  out.append("000@");
  const qsizetype payloadAt = out.size();
  appendSegments(out, true);
  char digits[24];
  const auto written = std::to_chars(digits, digits + sizeof digits, out.size() - payloadAt);
  out.replace(lengthAt, kRoom, QByteArrayView(digits, written.ptr - digits));
  out.append('\'');
}

const KvHBCISegmentDeclaration* HNVSD_VerschluesselteDaten::declaration() const {
  return &KvHBCIDeclarations::hnvsd();
}

KvHBCIElement HNVSD_VerschluesselteDaten::value(const char* key) const {
  return key == KvHBCIKey::CryptedSegments_Array
             ? KvHBCIElement::binary(encryptedData_.value_or(plainSegmentData()))
             : KvHBCIElement::empty();
}

void HNVSD_VerschluesselteDaten::appendLog(QByteArray& out) const {
  QByteArray inner;
  inner.reserve(512);
  for (const auto& s : getSegments()) {
    s->appendLog(inner);
  }
  // The log shows the segments readable and masked, also when the bytes sent are encrypted.
  const qsizetype length = encryptedData_ ? encryptedData_->size() : inner.size();
  appendHeadLog(out);
  out.append("+@");
  out.append(QByteArray::number(length));
  out.append('@');
  out.append(inner);
  out.append('\'');
}

bool HNVSD_VerschluesselteDaten::hasUnencodableText() const {
  for (const auto& s : getSegments()) {
    if (s->hasUnencodableText()) {
      return true;
    }
  }
  return false;
}
