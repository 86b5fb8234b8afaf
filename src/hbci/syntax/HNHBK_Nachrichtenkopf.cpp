#include "HNHBK_Nachrichtenkopf.h"

#include "KvHBCILayout.h"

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

std::optional<KvHBCILayout> HNHBK_Nachrichtenkopf::layout() const {
  // Twelve digits whatever the value, so the head's own length does not depend on it.
  constexpr int kWidth = 12;
  char16_t digits[24];
  char16_t* const end = digits + sizeof digits / sizeof digits[0];
  char16_t* p = end;
  quint64 value = messageLength_ > 0 ? static_cast<quint64>(messageLength_) : 0;
  do {
    *--p = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (end - p < kWidth) {
    *--p = u'0';
  }
  const QString length(reinterpret_cast<const QChar*>(p), end - p);
  return KvHBCILayout()
      .add(KvHBCIElement::code(length))
      .add(KvHBCIElement::number(hbciVersion_))
      .add(KvHBCIElement::text(dialogID_))
      .add(KvHBCIElement::number(messageNumber_));
}
