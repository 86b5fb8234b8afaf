#include "KvPCSCHBCICardRSA.h"

#include "KvSmartCardManager.h"
#include "KvSmartCard_TLV_Object.h"
#include "KvSmartCard_TLV_Parser.h"

namespace {

const QByteArray kSearchRecord = QByteArray::fromHex(
    "00A20107040402"
    "0E0300");

// The answer without its status word; empty for an answer too short to have one.
QByteArray withoutStatus(const QByteArray& answer) {
  return answer.size() >= 2 ? answer.left(answer.size() - 2) : QByteArray();
}

}  // namespace

std::unique_ptr<KvPCSCHBCICardRSA> KvPCSCHBCICardRSA::create(KvPCSCSmartCardReader* reader,
                                                             KvPCSCInterface* pcsc) {
  auto card = std::make_unique<KvPCSCHBCICardRSA>(reader, pcsc);
  if (!card->connectProbeAndIdentify() || !card->initialize()) return nullptr;
  return card;
}

bool KvPCSCHBCICardRSA::select_DF_SIG() {
  return cardManager()->SelectFileByAID(0x0C, kSignatureApplication);
}

bool KvPCSCHBCICardRSA::initialize() {
  auto* manager = cardManager();
  QByteArray answer;
  manager->SelectMF();
  if (manager->SelectFile(0x02, 0x2F02) && manager->ReadBinary(&answer, 0, 0))
    ef_sn_ = withoutStatus(answer);
  if (manager->SelectFile(0x02, 0x0015) &&
      manager->TransmitCommandWithResponse(kSearchRecord, &answer) && answer.size() >= 5 + 2)
    isAccountConnected_ = answer.at(4) != 1;
  ef_ssd_.clear();
  if (select_DF_SIG() && manager->SelectFile(0x02, 0x1F00)) {
    int offset = 0;
    for (;;) {
      if (!manager->ReadBinary(&answer, quint16(offset), 0)) break;
      const QByteArray data = withoutStatus(answer);
      ef_ssd_ += data;
      offset += int(data.size());
      if (data.size() != 256 || offset > kMaxSecurityDataOffset) break;
    }
  }
  parseSecurityData(ef_ssd_);
  select_DF_SIG();
  refreshCardVerfificationStatus();
  return true;
}

void KvPCSCHBCICardRSA::parseSecurityData(const QByteArray& data) {
  for (const auto& object : KvSmartCard_TLV_Parser::parseTlvList(data)) {
    if (object->tag() == 0xA0) {
      const auto* limit = object->findChildWithTag(0x5F2F);
      if (limit && limit->value() && limit->value()->size() > 1)
        maxSignatures_ = quint8(limit->value()->at(1)) & 0x0F;
    } else if (object->tag() == 0xA1) {
      if (const auto* command = object->findChildWithTag(0x80); command && command->value())
        setAuthenticate_ = *command->value();
    } else if (object->tag() == 0xAA) {
      if (const auto* command = object->findChildWithTag(0x80); command && command->value())
        setDecipher_ = *command->value();
      const auto* keys = object->findChildWithTag(0x87);
      if (keys && keys->value() && keys->value()->size() == 2) {
        if (*keys->value() == QByteArray::fromHex("501C")) differentCertificates_ = false;
        if (*keys->value() == QByteArray::fromHex("201C")) differentCertificates_ = true;
      }
    }
  }
}

qint64 KvPCSCHBCICardRSA::getFBZ_CSA_PIN() const {
  auto* manager = cardManager();
  QByteArray answer;
  if (!manager->SelectMF() || !manager->SelectFile(0x02, 0x0015) ||
      !manager->TransmitCommandWithResponse(kSearchRecord, &answer) || answer.size() < 5 + 2)
    return -1;
  const auto record = quint8(answer.at(4));
  if (!manager->SelectFile(0x02, 0x0016) || !manager->ReadRecord(record, &answer) ||
      answer.size() < 2 + 2)
    return -1;
  return quint8(answer.at(1));
}

qint64 KvPCSCHBCICardRSA::fehlbedienungszaehler() const { return getFBZ_CSA_PIN(); }
