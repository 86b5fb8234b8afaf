#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>

namespace kvp {

// The frames of a nearby session on the wire: a 4-byte big-endian length of what follows, one
// byte of kind, then the payload. A reader refuses a frame longer than its bound, an empty one
// and an unknown kind; after a refusal it reads nothing more (the connection is to be closed).
struct NearbyFrame {
  enum Kind : quint8 {
    kPairCommit = 1,      // the inviter's SHA-256 of its nonce
    kPairNonce = 2,       // the invitee's nonce
    kPairReveal = 3,      // the inviter's nonce
    kPairConfirm = 4,     // one byte: 1 the user confirmed, 0 cancelled
    kHello = 10,          // the sender's name (UTF-8)
    kInvitation = 11,     // the context bytes
    kAccept = 12,         // empty
    kData = 13,           // one packet
    kResourceBegin = 14,  // u32 id, u64 size, UTF-8 name
    kResourceChunk = 15,  // u32 id, bytes
    kResourceEnd = 16,    // u32 id
    kReceipt = 17,        // u32 id
    kHeartbeat = 18,      // empty: a beat, answered; one byte: the answer, not answered
  };

  quint8 kind = 0;
  QByteArray payload;

  static bool isKnownKind(quint8 kind);
  // The bytes of one frame.
  static QByteArray encode(quint8 kind, const QByteArray& payload);
};

class NearbyFrameReader {
 public:
  // `maxPayload`: the largest payload accepted.
  explicit NearbyFrameReader(qsizetype maxPayload) : maxPayload_(maxPayload) {}

  // Takes the next bytes of the stream; false once the stream broke the rules.
  bool append(const QByteArray& bytes);
  // The frames complete so far (taken out).
  QList<NearbyFrame> takeFrames();
  bool failed() const { return failed_; }
  // Bytes of an unfinished frame still buffered.
  qsizetype pendingBytes() const { return buffer_.size(); }

 private:
  qsizetype maxPayload_;
  QByteArray buffer_;
  QList<NearbyFrame> frames_;
  bool failed_ = false;
};

}  // namespace kvp
