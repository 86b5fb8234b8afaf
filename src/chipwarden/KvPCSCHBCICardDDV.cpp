#include "KvPCSCHBCICardDDV.h"

KvPCSCHBCICardDDV::KvPCSCHBCICardDDV(KvPCSCSmartCardReader* reader, int version,
                                     KvPCSCInterface* pcsc)
    : KvPCSCAbstractHBCICard(reader, pcsc), version_(version) {
  setCardType(QStringLiteral("KvSmartCardTypeHbciDDV"));
}

std::unique_ptr<KvPCSCHBCICardDDV> KvPCSCHBCICardDDV::create(KvPCSCSmartCardReader* reader,
                                                             int version, KvPCSCInterface* pcsc) {
  auto card = std::make_unique<KvPCSCHBCICardDDV>(reader, version, pcsc);
  if (!card->connectProbeAndIdentify()) return nullptr;
  return card;
}

QVariantMap KvPCSCHBCICardDDV::xpcCommDict() const {
  QVariantMap dict = KvPCSCAbstractHBCICard::xpcCommDict();
  QVariantList records;
  for (const QVariantMap& record : bankRecords_) records.append(record);
  dict.insert(QStringLiteral("xpcCommCardHbciDDVBankRecordsArray"), records);
  return dict;
}
