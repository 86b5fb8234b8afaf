/*
 * Assembles one request message from four fixed envelope segments and the signature, order and
 * dialog segments held inside the encrypted-data one. Each add goes to that inner segment and
 * moves the trailer's number on to match. data() serialises the four in order with placeholders
 * for the secrets, wireData() builds on it to fill them in, and log() walks the same four for a
 * readable copy.
 */
#include "KvHBCIMessage.h"

#include "DEG_Kreditinstitutskennung.h"
#include "HNHBK_Nachrichtenkopf.h"
#include "HNHBS_Nachrichtenabschluss.h"
#include "HNSHA_Signaturabschluss.h"
#include "HNSHK_Signaturkopf.h"
#include "HNVSD_VerschluesselteDaten.h"
#include "HNVSK_Verschluesselungskopf.h"

// Version and message number go to head and trailer alike, so the two start out agreeing;
// setMessageNumber changes both to keep it so.
KvHBCIMessage::KvHBCIMessage(qint64 hbciVersion, const KvHBCISecurityProfile& sicherheitsProfil,
                             const KvHBCIKeyObject* vKey, const std::optional<QByteArray>& cid,
                             qint64 messageNumber, const QString& dialogID,
                             const std::optional<QString>& systemID,
                             std::shared_ptr<const DEG_Kreditinstitutskennung> institutskennung,
                             const QString& benutzerkennung)
    : msg_header_(std::make_shared<HNHBK_Nachrichtenkopf>(hbciVersion, messageNumber, dialogID)),
      crypt_header_(std::make_shared<HNVSK_Verschluesselungskopf>(
          hbciVersion, sicherheitsProfil, vKey, cid, systemID, std::move(institutskennung),
          benutzerkennung)),
      crypt_data_(std::make_shared<HNVSD_VerschluesselteDaten>()),
      msg_tail_(std::make_shared<HNHBS_Nachrichtenabschluss>(hbciVersion, messageNumber)) {}

KvHBCIMessage::~KvHBCIMessage() = default;

void KvHBCIMessage::addSignatureHeadTail(const std::shared_ptr<HNSHK_Signaturkopf>& head,
                                         const std::shared_ptr<HNSHA_Signaturabschluss>& tail) {
  if (!head || !tail) {
    return;
  }
  crypt_data_->addSignatureHeadTail(head, tail);
  // The head and the trailer of a signature each take a number of their own, so the message
  // trailer moves by two; a pair plus one order segment moves it by three, say from 4 to 7.
  msg_tail_->setSegmentNumber(msg_tail_->segmentNumber() + 2);
}

void KvHBCIMessage::addSegment(const std::shared_ptr<KvHBCISegment>& segment) {
  if (!segment) {
    return;
  }
  crypt_data_->addSegment(segment);
  msg_tail_->setSegmentNumber(msg_tail_->segmentNumber() + 1);
}

void KvHBCIMessage::setMessageNumber(qint64 number) {
  msg_header_->setMessageNumber(number);
  msg_tail_->setMessage_number(number);
}

void KvHBCIMessage::setTan(const std::optional<kvp::SecureBuffer>& tan) {
  const auto& tails = crypt_data_->signatureTails();
  if (!tails.empty()) {
    tails.front()->setTan(tan);
  }
}

// Compares the numbers as they stand at the time of the call. The pointer returned is shared with
// the message, so a change made through it changes the message's own segment.
std::shared_ptr<KvHBCISegment> KvHBCIMessage::getSegment(qint64 number) const {
  const std::shared_ptr<KvHBCISegment> envelope[] = {msg_header_, crypt_header_, crypt_data_,
                                                     msg_tail_};
  for (const auto& s : envelope) {
    if (s->segmentNumber() == number) {
      return s;
    }
  }
  for (const auto& s : crypt_data_->getSegments()) {
    if (s->segmentNumber() == number) {
      return s;
    }
  }
  return nullptr;
}

std::shared_ptr<KvHBCISegment> KvHBCIMessage::getSegmentByID(const QString& code) const {
  const std::shared_ptr<KvHBCISegment> envelope[] = {msg_header_, crypt_header_, crypt_data_,
                                                     msg_tail_};
  for (const auto& s : envelope) {
    if (s->identifier() == code) {
      return s;
    }
  }
  for (const auto& s : crypt_data_->getSegments()) {
    if (s->identifier() == code) {
      return s;
    }
  }
  return nullptr;
}

std::optional<QString> KvHBCIMessage::getNameOfSegment(qint64 number) const {
  const std::shared_ptr<KvHBCISegment> s = getSegment(number);
  return s ? std::optional<QString>(s->identifier()) : std::nullopt;
}

QByteArray KvHBCIMessage::data() const {
  // One buffer for the whole message. The head writes its length in twelve digits, so its own
  // size does not depend on the value: it is written first with the previous length and
  // rewritten in place once the total is known.
  QByteArray out;
  out.reserve(1024);
  msg_header_->appendData(out);
  const qsizetype headSize = out.size();
  crypt_header_->appendData(out);
  crypt_data_->appendData(out);
  msg_tail_->appendData(out);
  // The buffer now holds all four parts, head included, so its size is the length to declare: a
  // 150-byte head and 850 further bytes give 1000. This changes the head although data() is const,
  // since only the pointer is const here.
  msg_header_->setMessageLength(out.size());
  // When the length can't be patched in place, the head is rendered afresh over its old bytes, and
  // the segments behind it stay untouched.
  if (!msg_header_->overwriteLength(out, headSize)) {
    out.replace(0, headSize, msg_header_->data());
  }
  return out;
}

QByteArray KvHBCIMessage::wireData() const {
  QByteArray wire = data();
  // The length in the head was set by data() and is not computed again, so each secret must take
  // up exactly the bytes of its placeholder.
  for (const auto& s : crypt_data_->getSegments()) {
    if (!s->revealSecrets(wire)) {
      // Secrets of earlier segments may already stand in the buffer when a later one fails, so it
      // is wiped before it is given up.
      kvp::SecureBuffer::wipe(wire);
      return QByteArray();
    }
  }
  return wire;
}

QString KvHBCIMessage::log() const {
  // One buffer for every segment, widened once.
  QByteArray out;
  out.reserve(1024);
  msg_header_->appendLog(out);
  crypt_header_->appendLog(out);
  crypt_data_->appendLog(out);
  msg_tail_->appendLog(out);
  // Latin-1 maps every byte to one character, so binary parts can't make the decoding fail.
  return QString::fromLatin1(out);
}

// wireData() does not ask this itself; the sender has to.
bool KvHBCIMessage::hasUnencodableText() const {
  return msg_header_->hasUnencodableText() || crypt_header_->hasUnencodableText() ||
         crypt_data_->hasUnencodableText() || msg_tail_->hasUnencodableText();
}
