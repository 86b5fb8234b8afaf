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
  QString length = QStringLiteral("000000000000");
  if (messageLength_ > 0) {
    const QString digits = QString::number(messageLength_);
    length = digits.size() >= length.size()
                 ? digits
                 : length.left(length.size() - digits.size()) + digits;
  }
  return KvHBCILayout()
      .add(KvHBCIElement::code(length))
      .add(KvHBCIElement::number(hbciVersion_))
      .add(KvHBCIElement::text(dialogID_))
      .add(KvHBCIElement::number(messageNumber_));
}
