#pragma once

#include "KvHBCISegment.h"

// Message head HNHBK (number 1, version 3): the message length in exactly twelve digits, the
// FinTS version, the dialog ID and the message number.
class HNHBK_Nachrichtenkopf : public KvHBCISegment {
 public:
  HNHBK_Nachrichtenkopf(qint64 hbciVersion, qint64 messageNumber, const QString& dialogID);

  qint64 messageLength() const { return messageLength_; }
  void setMessageLength(qint64 length) { messageLength_ = length; }
  // Rewrites the twelve length digits of this head, written as the first `headSize` bytes of
  // `out`, with messageLength() in place (the message need not be written twice). False, and
  // nothing changed, when the head there has no twelve-digit length or the length needs more.
  bool overwriteLength(QByteArray& out, qsizetype headSize) const;
  qint64 messageNumber() const { return messageNumber_; }
  void setMessageNumber(qint64 number) { messageNumber_ = number; }
  const QString& dialogID() const { return dialogID_; }

 protected:
  const KvHBCISegmentDeclaration* declaration() const override;
  KvHBCIElement value(const char* key) const override;

 private:
  qint64 messageLength_ = 0;
  QString dialogID_;  // raw; escaped when written
  qint64 messageNumber_;
  qint64 hbciVersion_;
};
