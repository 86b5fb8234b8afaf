/*
 * Opens the connection to a card, probes it once and keeps the findings for the client's
 * dictionary. Probing needs the connection first, then tries the purse applications and the health
 * application, going back to the master file before each. Subclasses run the same
 * connectAndProbe() and add their own steps.
 */
#include "KvPCSCSmartCard.h"

#include "KvPCSCSmartCardReader.h"
#include "KvSmartCardManager.h"

#include <QtCore/QUuid>

namespace {

// Three bytes of packed BCD as a six-digit number; a half-byte above 9 makes the value unusable.
std::optional<quint64> bcdValue(const QByteArray& bytes, qsizetype from) {
  if (bytes.size() < from + 3) return std::nullopt;
  quint64 value = 0;
  for (qsizetype i = from; i < from + 3; ++i) {
    const auto byte = quint8(bytes.at(i));
    if ((byte >> 4) > 9 || (byte & 0x0F) > 9) return std::nullopt;
    // Each byte adds two decimal digits: 01 23 45 grows from 1 to 123 to 12345.
    value = value * 100 + (byte >> 4) * 10 + (byte & 0x0F);
  }
  return value;
}

}  // namespace

// The ID is new for each object, so the same card inserted again gets another one. The reader is a
// plain pointer that this object does not own.
KvPCSCSmartCard::KvPCSCSmartCard(KvPCSCSmartCardReader* reader, KvPCSCInterface* pcsc)
    : scMgr_(std::make_unique<KvSmartCardManager>(pcsc)),
      cardID_(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()),
      cardReader_(reader) {}

KvPCSCSmartCard::~KvPCSCSmartCard() = default;

std::unique_ptr<KvPCSCSmartCard> KvPCSCSmartCard::create(KvPCSCSmartCardReader* reader,
                                                         KvPCSCInterface* pcsc) {
  auto card = std::make_unique<KvPCSCSmartCard>(reader, pcsc);
  if (!card->connectAndProbe()) return nullptr;
  return card;
}

QString KvPCSCSmartCard::readerName() const { return cardReader_ ? cardReader_->name : QString(); }

bool KvPCSCSmartCard::connectAndProbe() {
  if (scMgr_->ConnectToCard(readerName()) < 0) return false;
  // The first application that can be selected wins. Its index is stored before the record is
  // read, so a purse with an unreadable record still counts as one, with amounts of 0.
  for (int index = 0; index < 2; ++index) {
    scMgr_->SelectMF();
    if (!scMgr_->SelectFileByAID(0x0C, kPurseAIDs[index])) continue;
    indexOfGeldkarteAID_ = index;
    QByteArray record;
    if (scMgr_->SelectFile(0x02, 0x0104) && scMgr_->ReadRecord(1, &record)) {
      // Twelve bytes of values and the status word; a shorter record leaves them 0.
      const auto values = record.left(record.size() - 2);
      if (values.size() >= 12) {
        // Bytes 0 to 2 hold the amount, 3 to 5 its maximum, 6 to 8 the transaction limit and 9 to
        // 11 the debit limit without MAC. An invalid field becomes 0 without affecting the others.
        for (int field = 0; field < 4; ++field)
          purse_[field] = bcdValue(values, field * 3).value_or(0);
      }
    }
    break;
  }
  scMgr_->SelectMF();
  isHealthCareCard_ = scMgr_->SelectFileByAID(0x0C, kHealthAID);
  readerFeatures_ = KvSmartCardManager::GetFeatureNamesForReader(readerName());
  return true;
}

QVariantMap KvPCSCSmartCard::xpcCommDict() const {
  QVariantList features;
  for (const QString& name : readerFeatures_) features.append(name);
  // The two last purse limits are not listed in index order: the debit limit without MAC is
  // purse_[3], the transaction limit purse_[2].
  return {
      {QStringLiteral("xpcCommCardID"), cardID_},
      {QStringLiteral("xpcCommCardType"), cardType_},
      {QStringLiteral("xpcCommCardReaderName"), readerName()},
      {QStringLiteral("xpcCommFeaturesArray"), features},
      {QStringLiteral("xpcCommCardHasElectronicPurseApplication"), hasElectronicPurseApplication()},
      {QStringLiteral("xpcCommCardElectronicPurseAmount"), qint64(purse_[0])},
      {QStringLiteral("xpcCommCardElectronicPurseMaxAmount"), qint64(purse_[1])},
      {QStringLiteral("xpcCommCardElectronicPurseMaxDebitAmountWithoutMAC"), qint64(purse_[3])},
      {QStringLiteral("xpcCommCardElectronicPurseMaxTransactionAmount"), qint64(purse_[2])},
      {QStringLiteral("xpcCommCardIsHealthCareCard"), isHealthCareCard_}};
}
