/*
 * Cuts the card identification data into text fields at fixed byte offsets. The constructor reads
 * the raw bytes from the service dictionary and goes through setCID, which rewrites the fields
 * together, so a shorter second CID empties those it no longer covers.
 */
#include "KvHBCICard.h"

namespace {

// Each half-byte plus 0x30 is one Latin-1 character: the BCD digits of the CID.
QString nibbleText(const QByteArray& cid, qsizetype from, qsizetype count) {
  if (cid.size() < from + count) return QString();
  QString text;
  for (qsizetype i = from; i < from + count; ++i) {
    // The high half-byte comes first: the bytes 0x02 0x80 give "0280".
    const auto byte = quint8(cid.at(i));
    text.append(QChar(0x30 + (byte >> 4)));
    text.append(QChar(0x30 + (byte & 0x0F)));
  }
  return text;
}

QString hexText(const QByteArray& cid, qsizetype from, qsizetype count) {
  if (cid.size() < from + count) return QString();
  return QString::fromLatin1(cid.mid(from, count).toHex());
}

}  // namespace

KvHBCICard::KvHBCICard(std::shared_ptr<KvSmartCardReader> reader, const QVariantMap& dict)
    : KvSmartCard(std::move(reader), dict) {
  setCID(dataValue(dict, QStringLiteral("xpcCommCardHbciCID")));
}

void KvHBCICard::setCID(const QByteArray& cid) {
  ef_id_ = cid;
  shortBankID_ = nibbleText(cid, 1, 4);
  cardNumber_ = nibbleText(cid, 4, 5);
  expirationDate_ = hexText(cid, 10, 2);
  activationDate_ = hexText(cid, 12, 3);
  countryCode_ = nibbleText(cid, 15, 2);
  // The three characters sit at bytes 17 to 19, hence the minimum of 20.
  currency_ = cid.size() >= 20 ? QString::fromLatin1(cid.mid(17, 3)) : QString();
}
