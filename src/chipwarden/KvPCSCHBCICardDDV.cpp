/*
 * Drives a DDV banking card: reads and writes its bank records, verifies the PIN and has the card
 * compute key blocks and MACs. create identifies the card, selects the banking application and
 * loads the records; later methods select files with that application as their starting point.
 * Decoding and encoding share one fixed byte layout, so a change to an offset must be made in
 * both. Size checks on answers count the two-byte status word on top of the payload, and version_
 * picks the commands and key references.
 */
#include "KvPCSCHBCICardDDV.h"

#include "KvPCSCSmartCardReader.h"
#include "KvSmartCardManager.h"

namespace {

constexpr quint16 kBankingApplication = 0xA600;
constexpr quint16 kBankRecordFile = 0x0301;
constexpr quint16 kMacInputFile = 0x0302;
constexpr quint16 kCounterFile = 0x0303;

// An ASCII field up to its end or a zero byte; none when it holds other bytes.
std::optional<QString> asciiField(const QByteArray& record, int from, int length, bool trim) {
  QByteArray bytes = record.mid(from, length);
  // Cutting at the zero byte comes before the ASCII test, so bytes behind the terminator cannot
  // make the field invalid.
  const auto zero = bytes.indexOf('\0');
  if (zero >= 0) bytes.truncate(zero);
  for (char c : bytes)
    if (quint8(c) > 0x7F) return std::nullopt;
  const QString text = QString::fromLatin1(bytes);
  return trim ? text.trimmed() : text;
}

bool isAscii(const QString& text) {
  for (QChar c : text)
    if (c.unicode() > 0x7F) return false;
  return true;
}

void copyField(QByteArray* record, int from, int maxLength, const QVariant& value,
               bool exactLength) {
  // An unsuitable value is dropped whole instead of being cut, which leaves the prefilled bytes in
  // place. A shorter text replaces only as many bytes as it has, so the padding behind it and the
  // record's size stay as they are.
  if (value.typeId() != QMetaType::QString) return;
  const QString text = value.toString();
  if (!isAscii(text) || text.size() > maxLength || (exactLength && text.size() != maxLength))
    return;
  const QByteArray bytes = text.toLatin1();
  record->replace(from, bytes.size(), bytes);
}

}  // namespace

KvPCSCHBCICardDDV::KvPCSCHBCICardDDV(KvPCSCSmartCardReader* reader, int version,
                                     KvPCSCInterface* pcsc)
    : KvPCSCAbstractHBCICard(reader, pcsc), version_(version) {
  setCardType(QStringLiteral("KvSmartCardTypeHbciDDV"));
}

// Only a failed identification yields null; when the bank records cannot be read, the card is
// still returned, with an empty list.
std::unique_ptr<KvPCSCHBCICardDDV> KvPCSCHBCICardDDV::create(KvPCSCSmartCardReader* reader,
                                                             int version, KvPCSCInterface* pcsc) {
  auto card = std::make_unique<KvPCSCHBCICardDDV>(reader, version, pcsc);
  if (!card->connectProbeAndIdentify()) return nullptr;
  card->cardManager()->SelectMF();
  card->cardManager()->SelectFile(0x01, kBankingApplication);
  card->refreshCardVerfificationStatus();
  card->bankRecordDicts();
  return card;
}

QList<QVariantMap> KvPCSCHBCICardDDV::bankRecordDicts() {
  if (!bankRecords_) reloadBankRecordDicts();
  return bankRecords_.value_or(QList<QVariantMap>());
}

bool KvPCSCHBCICardDDV::reloadBankRecordDicts() {
  // The list is set before the file is selected, so a failed load also counts as loaded and
  // bankRecordDicts does not repeat it; a direct call here does.
  bankRecords_ = QList<QVariantMap>();
  if (!cardManager()->SelectFile(0x02, kBankRecordFile)) return false;
  for (int number = 1; number <= kBankRecordCount; ++number) {
    QByteArray answer;
    if (!cardManager()->ReadRecord(quint8(number), &answer)) continue;
    // A short record is a failed read.
    if (answer.size() < kBankRecordSize + 2) continue;
    // Empty records are left out, so a list position need not match the card's numbering: with
    // only records 1 and 3 filled, record 3 is at index 1.
    if (const auto record = decodeBankRecord(answer.left(kBankRecordSize)))
      bankRecords_->append(*record);
  }
  return true;
}

std::optional<QVariantMap> KvPCSCHBCICardDDV::decodeBankRecord(const QByteArray& bytes) {
  if (bytes.size() < kBankRecordSize) return std::nullopt;
  QVariantMap record;
  auto put = [&](const char* key, const std::optional<QString>& value) {
    if (value) record.insert(QString::fromLatin1(key), *value);
  };
  put("Bankname", asciiField(bytes, 0, 20, true));
  QString blz;
  // Each byte gives two characters, high half first: 0x37 becomes "37", and 0x2A becomes "2:"
  // because ':' follows '9'.
  for (int i = 20; i < 24; ++i) {
    blz.append(QChar('0' + (quint8(bytes.at(i)) >> 4)));
    blz.append(QChar('0' + (quint8(bytes.at(i)) & 0x0F)));
  }
  record.insert(QStringLiteral("BLZ"), blz);
  // The byte is read as signed, so 0xFF gives -1; encodeBankRecord masks with 0xFF and gets the
  // same byte back.
  record.insert(QStringLiteral("CommunicationService"), qint64(qint8(bytes.at(24))));
  put("CommunicationAddress", asciiField(bytes, 25, 28, true));
  put("CommunicationAddressAddition", asciiField(bytes, 53, 2, false));
  put("CountryCode", asciiField(bytes, 55, 3, false));
  put("UserID", asciiField(bytes, 58, 30, true));
  // Four space bytes decode to 20202020 and four zero bytes to 00000000, so both stand for a
  // record without a bank code. Such a record is kept only if its name, address or user ID has
  // text.
  const bool bankCode =
      !blz.isEmpty() && blz != QStringLiteral("20202020") && blz != QStringLiteral("00000000");
  const auto nonEmpty = [&](const char* key) {
    return !record.value(QString::fromLatin1(key)).toString().isEmpty();
  };
  if (bankCode || nonEmpty("Bankname") || nonEmpty("CommunicationAddress") || nonEmpty("UserID"))
    return record;
  return std::nullopt;
}

QByteArray KvPCSCHBCICardDDV::encodeBankRecord(const QVariantMap& record) {
  QByteArray bytes(kBankRecordSize, ' ');
  // These bytes hold numbers, not text; left as spaces they would read back as bank code 20202020
  // and service 32.
  for (int i = 20; i <= 24; ++i) bytes[i] = '\0';
  copyField(&bytes, 0, 20, record.value(QStringLiteral("Bankname")), false);
  copyField(&bytes, 25, 28, record.value(QStringLiteral("CommunicationAddress")), false);
  copyField(&bytes, 58, 30, record.value(QStringLiteral("UserID")), false);
  copyField(&bytes, 53, 2, record.value(QStringLiteral("CommunicationAddressAddition")), true);
  copyField(&bytes, 55, 3, record.value(QStringLiteral("CountryCode")), true);
  const QVariant blz = record.value(QStringLiteral("BLZ"));
  if (blz.typeId() == QMetaType::QString && blz.toString().size() == 8) {
    // Reading turns every half-byte, including those above 9, into '0' plus its value, so every
    // code made only of such characters packs back to the bytes it was read from.
    const QByteArray halves = blz.toString().toLatin1();
    bool readable = true;
    for (char c : halves) readable = readable && c >= '0' && c <= '0' + 0x0F;
    if (readable)
      for (int i = 0; i < 4; ++i)
        bytes[20 + i] = char(((halves.at(2 * i) - '0') << 4) | (halves.at(2 * i + 1) - '0'));
  }
  const QVariant service = record.value(QStringLiteral("CommunicationService"));
  // A QVariant holding a string also reports that it converts to qint64, so strings are excluded
  // by type. A missing entry is an invalid variant and leaves the zero byte.
  if (service.canConvert<qint64>() && service.typeId() != QMetaType::QString)
    bytes[24] = char(service.toLongLong() & 0xFF);
  return bytes;
}

bool KvPCSCHBCICardDDV::writeBankRecordDicts(const QList<QVariantMap>& records) {
  // Reporting success for a write that did not happen would mislead the user.
  if (records.size() > kBankRecordCount) {
    bankRecords_.reset();
    return false;
  }
  if (cardRequiresVerification()) verifyPIN();
  if (!cardManager()->SelectFile(0x02, kBankRecordFile)) return false;
  for (int i = 0; i < records.size(); ++i) {
    // Card records count from 1, so index 0 goes to record 1. A failure part way leaves the
    // earlier records written, and records beyond the list's end are not touched.
    if (!cardManager()->UpdateRecord(quint8(i + 1), encodeBankRecord(records.at(i)))) return false;
  }
  return true;
}

bool KvPCSCHBCICardDDV::verifyPIN() {
  qint64 counter = fehlbedienungszaehler();
  bool ok = cardReader() && cardManager()->VerifyPIN_DDV(cardReader()->name, &counter);
  // The count must be stored before the refresh, which starts from the stored value and may
  // replace it; storing it afterwards would bring back the older count.
  setFehlbedienungszaehler(counter);
  // An accepted PIN command is not enough: the card is asked again, and success means that it no
  // longer requires verification.
  if (ok) ok = !refreshCardVerfificationStatus();
  setCardRequiresVerification(!ok);
  return ok;
}

void KvPCSCHBCICardDDV::changePIN() {
  if (cardReader()) cardManager()->changePIN(cardReader()->name);
}

std::optional<QByteArray> KvPCSCHBCICardDDV::internalAuthenticate(const QByteArray& block) {
  QByteArray answer;
  if (block.size() != 8 ||
      !cardManager()->InternalAuthenticate(block, &answer, version_ == 0 ? 0x80 : 0x83))
    return std::nullopt;
  // Eight result bytes and the status word.
  if (answer.size() < 10) return std::nullopt;
  return answer.left(8);
}

std::optional<KvPCSCHBCICardDDV::MessageKey> KvPCSCHBCICardDDV::getCryptedKeyAndPlainKey() {
  MessageKey key;
  // The plain and crypted parts grow in step, so bytes 0 to 7 of one belong to bytes 0 to 7 of the
  // other. If either half fails, the whole key is discarded.
  for (int half = 0; half < 2; ++half) {
    const auto challenge = cardManager()->GetChallenge();
    if (!challenge) return std::nullopt;
    const auto crypted = internalAuthenticate(*challenge);
    if (!crypted) return std::nullopt;
    key.plain += *challenge;
    key.crypted += *crypted;
  }
  return key;
}

// The 16 bytes go through the card as two separate blocks, and the results are joined in the same
// order.
std::optional<QByteArray> KvPCSCHBCICardDDV::decryptKey(const QByteArray& crypted) {
  if (crypted.size() != 16) return std::nullopt;
  const auto first = internalAuthenticate(crypted.left(8));
  if (!first) return std::nullopt;
  const auto second = internalAuthenticate(crypted.mid(8, 8));
  if (!second) return std::nullopt;
  return *first + *second;
}

std::optional<QByteArray> KvPCSCHBCICardDDV::MACwithHashLHashR(const QByteArray& left,
                                                               const QByteArray& right) {
  if (left.size() != 8 || right.size() != 12) return std::nullopt;
  // The 20 hash bytes travel in two parts: the right 12 are stored in the card's file first, then
  // the left 8 go with the commands below, which fetch the MAC.
  if (!cardManager()->SelectFile(0x02, kMacInputFile) || !cardManager()->UpdateRecord(1, right))
    return std::nullopt;
  QByteArray answer;
  if (version_ == 1) {
    const QByteArray command =
        QByteArray::fromHex("08B201DC11BA0CB40A8708") + left + QByteArray::fromHex("96010000");
    // 26 bytes are 16 before the MAC, 8 of MAC and the status word; the other branch needs 22
    // because its MAC starts at 12.
    if (!cardManager()->TransmitCommandWithResponse(command, &answer, 32) || answer.size() < 26)
      return std::nullopt;
    return answer.mid(16, 8);
  }
  if (!cardManager()->PutData(left) || !cardManager()->ReadRecordSecure(1, &answer) ||
      answer.size() < 22)
    return std::nullopt;
  return answer.mid(12, 8);
}

qint64 KvPCSCHBCICardDDV::getSequenceCounter() {
  QByteArray answer;
  if (!cardManager()->SelectFile(0x02, kCounterFile) || !cardManager()->ReadRecord(1, &answer) ||
      answer.size() < 4)
    return -1;
  // The high byte comes first: 0x01 0x2C gives 300. Since a real counter is never negative, -1 can
  // signal a failed read.
  return quint8(answer.at(0)) * 256 + quint8(answer.at(1));
}

std::optional<quint16> KvPCSCHBCICardDDV::getSequenceCounterAndIncrement() {
  const qint64 counter = getSequenceCounter();
  if (counter < 0) return std::nullopt;
  // The caller gets the value from before the increment: with 300 on the card, 301 is written and
  // 300 returned. After 65535 the stored counter wraps to 0.
  const quint16 next = quint16(counter + 1);
  QByteArray command = QByteArray::fromHex("00DC01E402");
  command.append(char(next >> 8)).append(char(next & 0xFF));
  if (!cardManager()->TransmitCommand(command)) return std::nullopt;
  return quint16(counter);
}

QVariantMap KvPCSCHBCICardDDV::xpcCommDict() const {
  QVariantMap dict = KvPCSCAbstractHBCICard::xpcCommDict();
  QVariantList records;
  // This const method does not load anything, unlike bankRecordDicts; before the first load it
  // reports an empty list.
  for (const QVariantMap& record : bankRecords_.value_or(QList<QVariantMap>()))
    records.append(record);
  dict.insert(QStringLiteral("xpcCommCardHbciDDVBankRecordsArray"), records);
  return dict;
}

bool KvPCSCHBCICardDDV::deleteBankRecords() {
  // An empty map encodes to spaces with a zero bank code and service, which decodeBankRecord takes
  // for an empty record.
  return writeBankRecordDicts(QList<QVariantMap>(kBankRecordCount));
}

namespace {

// Byte `index` of a key information record or answer; 0 when the card gives none.
quint8 keyVersionByte(bool ok, const QByteArray& answer, int index) {
  return ok && answer.size() >= index + 1 + 2 ? quint8(answer.at(index)) : 0;
}

}  // namespace

quint8 KvPCSCHBCICardDDV::signKeyVersion() {
  QByteArray answer;
  // The answer is passed by reference, so it is filled by the time the helper's body reads it.
  // Index 4 needs at least 7 bytes: five up to the version byte and two of status.
  if (version_ == 0)
    return keyVersionByte(
        cardManager()->SelectFile(0x02, 0x0013) && cardManager()->ReadRecord(2, &answer), answer,
        4);
  return keyVersionByte(cardManager()->GetKeyInfo(0x80, 0x02, &answer), answer, 0);
}

quint8 KvPCSCHBCICardDDV::cryptKeyVersion() {
  QByteArray answer;
  // Record number and byte index differ from those for the signing key, so the two calls cannot
  // share their constants.
  if (version_ == 0)
    return keyVersionByte(
        cardManager()->SelectFile(0x02, 0x0014) && cardManager()->ReadRecord(1, &answer), answer,
        3);
  return keyVersionByte(cardManager()->GetKeyInfo(0x80, 0x03, &answer), answer, 0);
}
