#pragma once

#include "KvHBCISegment.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIKeys.h"
#include "KvHBCILayout.h"

// Message trailer HNHBS (version 1): the message number.
class HNHBS_Nachrichtenabschluss : public KvHBCISegment {
 public:
  HNHBS_Nachrichtenabschluss(qint64 /*hbciVersion*/, qint64 messageNumber)
      : KvHBCISegment(QStringLiteral("HNHBS")), message_number_(messageNumber) {
    setSegmentVersion(1);
    setSegmentNumber(2);
  }

  qint64 message_number() const { return message_number_; }
  void setMessage_number(qint64 number) { message_number_ = number; }

 protected:
  const KvHBCISegmentDeclaration* declaration() const override {
    return &KvHBCIDeclarations::hnhbs();
  }
  KvHBCIElement value(const char* key) const override {
    return key == KvHBCIKey::Nachrichtennummer_Abschluss ? KvHBCIElement::number(message_number_)
                                                         : KvHBCIElement::empty();
  }

 private:
  qint64 message_number_;
};
