/*
 * Drives an RSA signature card through short APDU sequences that select an application or file,
 * send a command and cut the two status bytes off the answer. Creation reads the security data
 * once, and parseSecurityData() takes from it the stored commands that csAuthenticationWithHash()
 * and decrypt() later send unchanged. The card's current selection is state shared by all methods:
 * getFBZ_CSA_PIN(), for one, moves to the master file, so the signature operations select their
 * application anew each time. Values read at creation stay in fields, while retry and usage
 * counters come from the card on each call.
 */
#include "KvPCSCHBCICardRSA.h"

#include "KvPCSCSmartCardReader.h"
#include "KvSmartCardManager.h"
#include "KvSmartCard_TLV_Object.h"
#include "KvSmartCard_TLV_Parser.h"

#include "BRCrypto.h"

namespace {

// Searches the file selected just before, so both users select 0015 first. Byte 4 of the answer is
// then used as a record number.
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
  // initialize() needs the connection that connectProbeAndIdentify() opens. It returns true
  // whatever it could read, so a null result means that connecting or identifying failed.
  if (!card->connectProbeAndIdentify() || !card->initialize()) return nullptr;
  return card;
}

// Files with the same ID exist under the master file and in this application (0016 is read in
// both), so this selection decides which one a following SelectFile() reaches.
bool KvPCSCHBCICardRSA::select_DF_SIG() {
  return cardManager()->SelectFileByAID(0x0C, kSignatureApplication);
}

// Each part stands alone: a file that cannot be selected or read leaves its field at the default,
// and the next part still runs.
bool KvPCSCHBCICardRSA::initialize() {
  auto* manager = cardManager();
  QByteArray answer;
  manager->SelectMF();
  if (manager->SelectFile(0x02, 0x2F02) && manager->ReadBinary(&answer, 0, 0))
    ef_sn_ = withoutStatus(answer);
  // Five data bytes and the status word are needed before byte 4 may be read. The value 1 there
  // means no connected account, any other value a connected one.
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
      // A full block of 256 bytes means that more may follow, a shorter one is the end: 300 bytes
      // arrive as 256 and 44. A file of exactly 512 bytes ends with a third read that fails or
      // brings no data. If every block is full, the loop stops after 128 of them, at offset 32768.
      if (data.size() != 256 || offset > kMaxSecurityDataOffset) break;
    }
  }
  parseSecurityData(ef_ssd_);
  select_DF_SIG();
  refreshCardVerfificationStatus();
  return true;
}

// Looks at the top-level objects only, and a field whose object is absent or malformed keeps its
// earlier value.
void KvPCSCHBCICardRSA::parseSecurityData(const QByteArray& data) {
  for (const auto& object : KvSmartCard_TLV_Parser::parseTlvList(data)) {
    if (object->tag() == 0xA0) {
      const auto* limit = object->findChildWithTag(0x5F2F);
      // The limit is the low half of the second value byte, so 0x13 there gives 3.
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
        // Any other value leaves the flag as it was. The flag later picks the record in
        // readKeyUsageCounter().
        if (*keys->value() == QByteArray::fromHex("501C")) differentCertificates_ = false;
        if (*keys->value() == QByteArray::fromHex("201C")) differentCertificates_ = true;
      }
    }
  }
}

// Works in two steps: the search in 0015 yields a record number, and that record of 0016 holds the
// counter in its second byte. Although const, it changes the card's selection and leaves 0016
// under the master file selected.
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

// Reads the same record layout as getFBZ_CSA_PIN(), but from the signature application's own 0016,
// where the record number is fixed.
qint64 KvPCSCHBCICardRSA::getFBZ_Signature_PIN() {
  QByteArray answer;
  if (!select_DF_SIG() || !cardManager()->SelectFile(0x02, 0x0016) ||
      !cardManager()->ReadRecord(1, &answer) || answer.size() < 2 + 2)
    return -1;
  return quint8(answer.at(1));
}

quint64 KvPCSCHBCICardRSA::readKeyUsageCounter(int keyKind) {
  int record = 0;
  if (keyKind == 4) record = differentCertificates_ ? 2 : 3;
  if (keyKind == 2) record = 2;
  if (keyKind == 0) record = 1;
  QByteArray answer;
  if (!select_DF_SIG() || !cardManager()->SelectFile(0x02, 0x0013) ||
      !cardManager()->ReadRecord(quint8(record), &answer))
    return 0;
  const QByteArray data = withoutStatus(answer);
  // 91, a length byte, then the counter with every bit inverted.
  const auto at = data.indexOf(char(0x91));
  // Four bytes must be present from the tag on: tag, length and the two counter bytes.
  if (at < 0 || data.size() < at + 4) return 0;
  // Stored bytes FF FE give 1, and FF FF gives 0. The cast drops the high bits that the inversion
  // sets in the wider int.
  return quint16(~((quint8(data.at(at + 2)) << 8) | quint8(data.at(at + 3))));
}

std::optional<QByteArray> KvPCSCHBCICardRSA::getDESencryptionKey() {
  // Both halves are drawn anew in each round, so one weak half discards the other too. Only weak
  // keys use up rounds; a failed challenge or parity step ends the method at once.
  for (int attempt = 0; attempt < kMaxWeakKeyRetries; ++attempt) {
    const auto first = cardManager()->GetChallenge();
    const auto second = cardManager()->GetChallenge();
    if (!first || !second) return std::nullopt;
    if (BRCrypto::isWeakDESKey(*first) || BRCrypto::isWeakDESKey(*second)) continue;
    const auto left = BRCrypto::performDESKeyParityAdjustment(*first);
    const auto right = BRCrypto::performDESKeyParityAdjustment(*second);
    if (!left || !right) return std::nullopt;
    return *left + *right;
  }
  return std::nullopt;
}

namespace {

// The data object 80 with its length, in the long form from 128 bytes on.
QByteArray dataObject80(const QByteArray& data) {
  // Three bytes become 80 03 and the data, 192 bytes become 80 81 C0 and the data. The length has
  // a single byte, so data must stay below 256 bytes.
  QByteArray object(1, char(0x80));
  if (data.size() >= 128) object.append(char(0x81));
  object.append(char(data.size()));
  return object + data;
}

}  // namespace

std::optional<QByteArray> KvPCSCHBCICardRSA::computeHashWithMethodForData(quint8 method,
                                                                          const QByteArray& data) {
  if (!select_DF_SIG() ||
      !cardManager()->TransmitCommand(QByteArray::fromHex("002241AA038001") + char(method)))
    return std::nullopt;
  // A method not named below keeps the whole data as one block, so it never reaches the chained
  // path.
  qsizetype block = data.size();
  if (method == 0x10 || method == 0x20 || method == 0x40) block = 192;
  if (method == 0x50 || method == 0x60) block = 128;
  QByteArray answer;
  if (data.size() <= block) {
    const QByteArray body = QByteArray::fromHex("9000") + dataObject80(data);
    // The body length must fit the single length byte. With five bytes of framing around longer
    // data, at most 250 data bytes pass.
    if (body.size() > 255) return std::nullopt;
    if (!cardManager()->TransmitCommandWithResponse(
            QByteArray::fromHex("002A90A0") + char(body.size()) + body + '\0', &answer))
      return std::nullopt;
    return withoutStatus(answer);
  }
  // Opens a command chain with an empty object 90; class byte 10 tells the card that more commands
  // follow.
  if (!cardManager()->TransmitCommand(QByteArray::fromHex("102A90A002900000"))) return std::nullopt;
  for (qsizetype offset = 0; offset < data.size(); offset += block) {
    // The last block goes out with class byte 00, which ends the chain. With blocks of 192, 400
    // bytes are sent as 192, 192 and 16, and the hash is in the answer to the last one.
    const bool last = offset + block >= data.size();
    const QByteArray body = dataObject80(data.mid(offset, block));
    const QByteArray command = QByteArray(1, last ? '\0' : char(0x10)) +
                               QByteArray::fromHex("2A90A0") + char(body.size()) + body + '\0';
    if (!cardManager()->TransmitCommandWithResponse(command, &answer)) return std::nullopt;
  }
  return withoutStatus(answer);
}

QByteArray KvPCSCHBCICardRSA::digestInfo(const QByteArray& hash, int hashMethod) {
  QByteArray oid = QByteArray::fromHex("608648016503040201");
  if (hashMethod == 0x10) oid = QByteArray::fromHex("2B0E03021A");
  if (hashMethod == 0x20) oid = QByteArray::fromHex("2B24030201");
  QByteArray info;
  // The 8 covers the four tag and length pairs inside the outer sequence, the 4 below the two
  // inside the inner one. For SHA-256, with a 9-byte OID and a 32-byte hash, the lengths are 49
  // and 13.
  info.append(char(0x30)).append(char(oid.size() + hash.size() + 8));
  info.append(char(0x30)).append(char(oid.size() + 4));
  info.append(char(0x06)).append(char(oid.size())).append(oid);
  info.append(char(0x05)).append('\0');
  info.append(char(0x04)).append(char(hash.size())).append(hash);
  return info;
}

std::optional<QByteArray> KvPCSCHBCICardRSA::csAuthenticationWithHash(const QByteArray& hash,
                                                                      int hashMethod) {
  QByteArray answer;
  // The limit of 64 bytes keeps the DigestInfo lengths in their one-byte form. The stored command
  // sets up the key and must come between selecting the application and signing.
  if (hash.size() > 64 || !select_DF_SIG() || !cardManager()->TransmitCommand(setAuthenticate_) ||
      !cardManager()->InternalAuthenticate(digestInfo(hash, hashMethod), &answer, 0x82))
    return std::nullopt;
  return withoutStatus(answer);
}

std::optional<QByteArray> KvPCSCHBCICardRSA::decrypt(const QByteArray& data) {
  QByteArray answer;
  // The prefix byte 81 counts towards the command's length byte, so 254 data bytes give the
  // maximum of 255.
  if (data.size() > 254 || !select_DF_SIG() || !cardManager()->TransmitCommand(setDecipher_) ||
      !cardManager()->TransmitCommandWithResponse(
          QByteArray::fromHex("002A8083") + char(data.size() + 1) + char(0x81) + data + '\0',
          &answer))
    return std::nullopt;
  return withoutStatus(answer);
}

qint64 KvPCSCHBCICardRSA::getKeyInfo(int keyNumber) {
  const quint8 p1 = (keyNumber == 5 || keyNumber == 6 || keyNumber == 11) ? 0x00 : 0x9F;
  QByteArray answer;
  if (!select_DF_SIG() || !cardManager()->GetKeyInfo(p1, quint8(keyNumber), &answer) ||
      answer.size() < 3)
    return -1;
  return quint8(answer.at(0));
}

// Sends VERIFY without a PIN and judges only the last status byte: D0 to DF mean not initialized,
// while C3, for example, means initialized. Without a selection or an answer the PIN counts as
// initialized.
bool KvPCSCHBCICardRSA::is_CSA_PIN_initialized() {
  if (!select_DF_SIG()) return true;
  QByteArray answer;
  cardManager()->TransmitCommandWithResponse(QByteArray::fromHex("0020000300"), &answer);
  return answer.isEmpty() || (quint8(answer.back()) >> 4) != 0xD;
}

bool KvPCSCHBCICardRSA::is_Signature_PIN_initialized() {
  if (!select_DF_SIG()) return true;
  QByteArray answer;
  cardManager()->TransmitCommandWithResponse(QByteArray::fromHex("0020008100"), &answer);
  return answer.isEmpty() || (quint8(answer.back()) >> 4) != 0xD;
}

std::optional<QByteArray> KvPCSCHBCICardRSA::getInitInfo() {
  QByteArray answer;
  if (!cardManager()->SelectMF() || !cardManager()->SelectFile(0x02, 0x0102) ||
      !cardManager()->ReadBinary(&answer))
    return std::nullopt;
  return withoutStatus(answer);
}

std::optional<QByteArray> KvPCSCHBCICardRSA::getProtocolData() {
  QByteArray answer;
  if (!cardManager()->TransmitCommandWithResponse(QByteArray::fromHex("00CADF2000"), &answer))
    return std::nullopt;
  return withoutStatus(answer);
}

bool KvPCSCHBCICardRSA::verifyCSA_PIN() {
  // Success on the PIN pad is not enough: the refreshed status must also report that no
  // verification is pending. It is queried only after a successful entry.
  const bool ok = cardReader() && cardManager()->VerifyPIN_RSA(cardReader()->name) &&
                  !refreshCardVerfificationStatus();
  setCardRequiresVerification(!ok);
  return ok;
}

void KvPCSCHBCICardRSA::changeCSA_PIN() {
  if (select_DF_SIG() && cardReader()) cardManager()->changePIN(cardReader()->name);
}

QList<KvHBCIBankRecord> KvPCSCHBCICardRSA::readNotepad() {
  QList<KvHBCIBankRecord> records;
  if (cardRequiresVerification() && !verifyCSA_PIN()) return records;
  auto* manager = cardManager();
  if (!manager->SelectFileByAID(0x0C, kNotepadApplication) || !manager->SelectFile(0x02, 0xA611))
    return records;
  for (int number = 1; number <= kMaxNotepadRecords; ++number) {
    QByteArray answer;
    manager->ReadRecord(quint8(number), &answer);
    // Status 6A83, record not found, ends the list early. A record that merely fails to parse is
    // skipped and the next one is read.
    if (answer.startsWith(QByteArray::fromHex("6A83"))) break;
    if (const auto record = KvHBCIBankRecord::parseRecordFromData(withoutStatus(answer)))
      records.append(*record);
  }
  return records;
}

const QList<KvHBCIBankRecord>& KvPCSCHBCICardRSA::bankRecords() {
  // An empty result is cached as well, so after a failed PIN entry later calls return the empty
  // list without asking again. readNotepad() itself always goes to the card.
  if (!bankRecords_) bankRecords_ = readNotepad();
  return *bankRecords_;
}
