#include "HNHBK_Nachrichtenkopf.h"

#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"

HNHBK_Nachrichtenkopf::HNHBK_Nachrichtenkopf(qint64 hbciVersion, qint64 messageNumber,
                                             const QString& dialogID)
    : KvHBCISegment(QStringLiteral("HNHBK")),
      dialogID_(dialogID),
      messageNumber_(messageNumber),
      hbciVersion_(hbciVersion) {
  setSegmentNumber(1);
  if (hbciVersion == 220 || hbciVersion == 300) {
    setSegmentVersion(3);
  }
}

const KvHBCISegmentDeclaration* HNHBK_Nachrichtenkopf::declaration() const {
  return &KvHBCIDeclarations::hnhbk();
}

KvHBCIElement HNHBK_Nachrichtenkopf::value(const char* key) const {
  if (key == KvHBCIKey::Nachrichtengroesse) {
    // Twelve digits whatever the value, so the head's own length does not depend on it.
    constexpr int kWidth = 12;
    return KvHBCIElement::code(
        QString::number(messageLength_ > 0 ? messageLength_ : 0).rightJustified(kWidth, u'0'));
  }
  if (key == KvHBCIKey::HNHBK_HBCIVersion) return KvHBCIElement::number(hbciVersion_);
  if (key == KvHBCIKey::DialogID) return KvHBCIElement::text(dialogID_);
  if (key == KvHBCIKey::Nachrichtennummer) return KvHBCIElement::number(messageNumber_);
  return KvHBCIElement::omitted();  // a request names no reference message
}

bool HNHBK_Nachrichtenkopf::overwriteLength(QByteArray& out, qsizetype headSize) const {
  constexpr qsizetype kWidth = 12;
  constexpr qint64 kLimit = 1'000'000'000'000;  // 10^12: the first value needing a 13th digit
  if (messageLength_ < 0 || messageLength_ >= kLimit || headSize > out.size()) {
    return false;
  }
  // The head's own code, number and version hold no "+": the first one ends them.
  const qsizetype start = out.indexOf('+') + 1;
  if (start <= 0 || start + kWidth >= headSize || out.at(start + kWidth) != '+') {
    return false;
  }
  for (qsizetype i = 0; i < kWidth; ++i) {
    const char c = out.at(start + i);
    if (c < '0' || c > '9') {
      return false;
    }
  }
  char* const digits = out.data() + start;
  quint64 value = static_cast<quint64>(messageLength_);
  for (qsizetype i = kWidth - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return true;
}
