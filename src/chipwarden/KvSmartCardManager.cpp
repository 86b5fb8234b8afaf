/*
 * Sends card commands and PIN-pad requests through PC/SC and reduces their outcome to a bool, with
 * the last result code kept in `rv_`. The constructor opens the context; `ConnectToCard` must then
 * succeed before commands are sent, and it also reads the feature codes that the PIN methods look
 * up later. Command methods build their bytes with `apdu`, and nearly all go through
 * `TransmitCommandWithResponse` to `judge`, which decides by the status word. Reader names, states
 * and features lie in one process-wide table whose mutex is not held during a PC/SC call.
 */
#include "KvSmartCardManager.h"

#include <QtCore/QtEndian>

#include <cstdio>
#include <mutex>

namespace {

// The process-wide reader lists that every manager shares.
struct ReaderTables {
  // Guards the four fields below. It is not recursive, so a method must release it before calling
  // another one that locks.
  std::mutex mutex;
  // Holds the same readers as `states`: both are filled, cleared and pruned together. This list
  // keeps the order in which readers were found.
  QStringList names;
  QMap<QString, KvPCSCInterface::ReaderState> states;
  // Reader name to feature tag to control code. Entries outlive `RefreshCardReaders`, which
  // empties only the names and states.
  QMap<QString, QMap<int, quint32>> features;
  QMap<QString, QStringList> featureNames;
};

ReaderTables& tables() {
  static ReaderTables shared;
  return shared;
}

struct StatusWord {
  quint16 sw;
  const char* text;
};

// The status words that carry a text; every other status word outside 61xx, 90xx and 63Cx is an
// error without text.
constexpr StatusWord kStatusWords[] = {
    {0x6200, "(Warning) No information given"},
    {0x6281, "(Warning) Part of returned data may be corrupted"},
    {0x6282, "(Warning) End of file or record reached before reading all bytes"},
    {0x6283, "(Warning) Selected file deactivated"},
    {0x6284, "(Warning) File control information not formatted according to ISO-Spec"},
    {0x6300, "(Warning) No information given"},
    {0x6381, "(Warning) File filled up by the last write"},
    {0x6400, "(Error) Execution error"},
    {0x6401, "(Error) Immediate response required by the card"},
    {0x6500, "(Error) No information given"},
    {0x6581, "(Error) Memory failure"},
    {0x6700, "(Error) Wrong length; no further indication"},
    {0x6800, "(Error) No information given"},
    {0x6881, "(Error) Logical channel not supported"},
    {0x6882, "(Error) Secure messaging not supported"},
    {0x6883, "(Error) Last command of the chain expected"},
    {0x6884, "(Error) Command chaining not supported"},
    {0x6900, "(Error) No information given"},
    {0x6981, "(Error) Command incompatible with file structure"},
    {0x6982, "(Error) Security status not satisfied"},
    {0x6983, "(Error) Authentication method blocked"},
    {0x6984, "(Error) Reference data not usable"},
    {0x6985, "(Error) Conditions of use not satisfied"},
    {0x6986, "(Error) Command not allowed (no current EF)"},
    {0x6987, "(Error) Expected secure messaging data objects missing"},
    {0x6988, "(Error) Incorrect secure messaging data objects"},
    {0x6A00, "(Error) No information given"},
    {0x6A80, "(Error) Incorrect parameters in the command data field"},
    {0x6A81, "(Error) Function not supported"},
    {0x6A82, "(Error) File or application not found"},
    {0x6A83, "(Error) Record not found"},
    {0x6A84, "(Error) Not enough memory space in the file"},
    {0x6A85, "(Error) Nc inconsistent with TLV structure"},
    {0x6A86, "(Error) Incorrect parameters P1-P2"},
    {0x6A87, "(Error) Nc inconsistent with parameters P1-P2"},
    {0x6A88,
     "(Error) Referenced data or reference data not found (exact meaning depending on the "
     "command)"},
    {0x6A89, "(Error) File already exists"},
    {0x6A8A, "(Error) DF name already exists"},
};

// The position is the feature tag minus one, so the order must not change: tag 6 is the sixth
// entry, FEATURE_VERIFY_PIN_DIRECT.
constexpr const char* kFeatureNames[] = {"FEATURE_VERIFY_PIN_START",
                                         "FEATURE_VERIFY_PIN_FINISH",
                                         "FEATURE_MODIFY_PIN_START",
                                         "FEATURE_MODIFY_PIN_FINISH",
                                         "FEATURE_GET_KEY_PRESSED",
                                         "FEATURE_VERIFY_PIN_DIRECT",
                                         "FEATURE_MODIFY_PIN_DIRECT",
                                         "FEATURE_MCT_READERDIRECT",
                                         "FEATURE_MCT_UNIVERSAL",
                                         "FEATURE_IFD_PIN_PROPERTIES",
                                         "FEATURE_ABORT",
                                         "FEATURE_SET_SPE_MESSAGE",
                                         "FEATURE_VERIFY_PIN_DIRECT_APP_ID",
                                         "FEATURE_MODIFY_PIN_DIRECT_APP_ID",
                                         "FEATURE_WRITE_DISPLAY",
                                         "FEATURE_GET_KEY",
                                         "FEATURE_IFD_DISPLAY_PROPERTIES"};

constexpr int kVerifyPinDirect = 6;
constexpr int kModifyPinDirect = 7;

// Takes ints so that expressions such as `fileID >> 8` fit without a cast. Only the low eight bits
// of each value are kept, so a length must be checked before it is passed in.
QByteArray apdu(std::initializer_list<int> bytes) {
  QByteArray data;
  for (int byte : bytes) data.append(char(byte));
  return data;
}

// A two-byte 63 xx answer: the retry counter in the low four bits of SW2.
bool retryCounterAnswer(const QByteArray& answer, qint64* retryCounter) {
  // For example, 63 C2 sets the counter to 2. An answer that carries data before its status word
  // is not taken for a counter.
  if (answer.size() != 2 || quint8(answer.at(0)) != 0x63) return false;
  if (retryCounter) *retryCounter = quint8(answer.at(1)) & 0x0F;
  return true;
}

}  // namespace

KvSmartCardManager::KvSmartCardManager(KvPCSCInterface* pcsc)
    : pcsc_(pcsc ? pcsc : &KvPCSCInterface::system()) {
  EstablishContext();
}

KvSmartCardManager::~KvSmartCardManager() {
  // The card handle was obtained through the context, so it is given back before the context is
  // released.
  if (IsConnected()) DisconnectCard();
  ReleaseContext();
}

void KvSmartCardManager::writeLog(int level, const QString& line) {
  // With the initial mask of 0 nothing is printed and nothing is kept in `log_` either. A mask of
  // 6 lets errors (2) and progress (4) through.
  if ((logLevel_ & level) != level) return;
  log_.append(line);
  std::fputs(line.toLocal8Bit().constData(), stdout);
}

bool KvSmartCardManager::pcscFailed(LONG rv) {
  // Success is stored as well, so `lastResult` tells about the latest call and not about the
  // latest failure.
  rv_ = rv;
  if (rv == SCARD_S_SUCCESS) return false;
  writeLog(LogErrors, QStringLiteral("ERROR: %1\n").arg(pcsc_->errorText(rv)));
  return true;
}

bool KvSmartCardManager::EstablishContext() {
  // A second call keeps the open context. After a failure the handle stays 0, so a later call
  // tries again.
  if (hContext_ != 0) return true;
  SCARDCONTEXT context = 0;
  if (pcscFailed(pcsc_->establishContext(SCARD_SCOPE_SYSTEM, &context))) return false;
  hContext_ = context;
  return true;
}

bool KvSmartCardManager::ReleaseContext() {
  if (hContext_ == 0) return true;
  const bool ok = !pcscFailed(pcsc_->releaseContext(hContext_));
  // Forgotten even when the release failed, so that the next `EstablishContext` opens a new
  // context instead of keeping a doubtful handle.
  hContext_ = 0;
  return ok;
}

bool KvSmartCardManager::HasContext() {
  // A nonzero handle alone proves little, since it turns invalid when the PC/SC service restarts;
  // hence the question to PC/SC.
  return hContext_ != 0 && pcsc_->isValidContext(hContext_) == SCARD_S_SUCCESS;
}

qint64 KvSmartCardManager::ConnectToCard(const QString& reader) {
  SCARDHANDLE card = 0;
  DWORD protocol = 0;
  if (pcscFailed(pcsc_->connect(hContext_, reader, SCARD_SHARE_SHARED, SCARD_PROTOCOL_T1, &card,
                                &protocol)))
    return -1;
  hCard_ = card;
  QString name;
  DWORD state = 0;
  QByteArray atr;
  if (pcscFailed(pcsc_->status(hCard_, &name, &state, &protocol, &atr))) return -1;
  // Needs the handle stored in `hCard_` above. A failure to read the features does not fail the
  // connection; it only leaves the PIN-pad methods without fresh codes.
  ReadReaderFeatures(reader);
  return qint64(hCard_);
}

void KvSmartCardManager::DisconnectCard() {
  // SCARD_LEAVE_CARD neither resets nor powers down the card, which matters because the connection
  // is shared and others may be using it.
  if (hContext_ != 0 && hCard_ != 0) pcscFailed(pcsc_->disconnect(hCard_, SCARD_LEAVE_CARD));
  hCard_ = 0;
}

QString KvSmartCardManager::FeatureNameForTag(int tag) {
  if (tag < 1 || tag > int(std::size(kFeatureNames))) return QString();
  return QString::fromLatin1(kFeatureNames[tag - 1]);
}

// The answer is a row of six-byte entries: a tag, one byte that is skipped, and a four-byte
// big-endian control code. The bytes 06 04 42 33 00 06 therefore store code 0x42330006 under tag
// 6.
void KvSmartCardManager::ReadReaderFeatures(const QString& reader) {
  QByteArray answer;
  if (pcscFailed(
          pcsc_->control(hCard_, kGetFeatureRequest, QByteArray(), &answer, kAnswerBufferSize)))
    return;
  // An odd length is logged but does not end the reading: of 14 bytes, the first two whole entries
  // are used and the last two bytes are ignored.
  if (answer.size() % 6 != 0)
    writeLog(LogErrors, QStringLiteral("ERROR: Inconsistent result! Bad TLV values!\n"));
  QMap<int, quint32> features;
  for (qsizetype at = 0; at + 6 <= answer.size(); at += 6) {
    const int tag = quint8(answer.at(at));
    // The first entry for a tag wins; later duplicates are dropped.
    if (!features.contains(tag))
      features.insert(tag, qFromBigEndian<quint32>(answer.constData() + at + 2));
  }
  QStringList names;
  // QMap iterates by ascending key, so the names come in tag order. A tag beyond the known ones
  // adds an empty string.
  for (auto it = features.cbegin(); it != features.cend(); ++it)
    names.append(FeatureNameForTag(it.key()));
  std::lock_guard lock(tables().mutex);
  tables().features.insert(reader, features);
  tables().featureNames.insert(reader, names);
}

QStringList KvSmartCardManager::GetFeatureNamesForReader(const QString& reader) {
  std::lock_guard lock(tables().mutex);
  return tables().featureNames.value(reader);
}

bool KvSmartCardManager::readerCanVerifyPIN(const QString& reader) {
  std::lock_guard lock(tables().mutex);
  // An unknown reader yields an empty map and so false. The answer can turn true only after the
  // features were read over a connection to that reader.
  return tables().features.value(reader).contains(kVerifyPinDirect);
}

bool KvSmartCardManager::readerCanModifyPIN(const QString& reader) {
  std::lock_guard lock(tables().mutex);
  return tables().features.value(reader).contains(kModifyPinDirect);
}

QStringList KvSmartCardManager::GetNewCardReaders() {
  QStringList listed;
  // An empty result can mean a failed listing as well as no new reader; `lastResult` tells them
  // apart.
  if (pcscFailed(pcsc_->listReaders(hContext_, &listed))) return {};
  QStringList added;
  std::lock_guard lock(tables().mutex);
  for (const QString& name : listed) {
    // Names are appended inside this loop, so a name listed twice is also added only once.
    if (name.isEmpty() || tables().names.contains(name)) continue;
    tables().names.append(name);
    KvPCSCInterface::ReaderState state;
    state.reader = name;
    tables().states.insert(name, state);
    added.append(name);
  }
  return added;
}

QStringList KvSmartCardManager::RefreshCardReaders() {
  {
    // The lock ends with this block because `GetNewCardReaders` takes it again; holding it on
    // would deadlock. If the listing then fails, the tables stay empty.
    std::lock_guard lock(tables().mutex);
    tables().names.clear();
    tables().states.clear();
  }
  GetNewCardReaders();
  return GetCardReaders();
}

QStringList KvSmartCardManager::GetCardReaders() {
  std::lock_guard lock(tables().mutex);
  return tables().names;
}

QMap<QString, KvPCSCInterface::ReaderState> KvSmartCardManager::GetReaderStates() {
  std::lock_guard lock(tables().mutex);
  return tables().states;
}

void KvSmartCardManager::GetStatusChange(DWORD timeoutMs) {
  std::vector<KvPCSCInterface::ReaderState> states;
  {
    // The wait works on a copy, so other managers can use the tables for as long as it blocks.
    std::lock_guard lock(tables().mutex);
    for (const QString& name : std::as_const(tables().names))
      states.push_back(tables().states.value(name));
  }
  const LONG rv = pcsc_->getStatusChange(hContext_, timeoutMs, &states);
  // Does not go through `pcscFailed`, because a timeout is an ordinary end of the wait and should
  // not be logged as an error.
  rv_ = rv;
  if (rv != SCARD_S_SUCCESS && rv != LONG(SCARD_E_TIMEOUT))
    writeLog(LogErrors, QStringLiteral("ERROR: %1\n").arg(pcsc_->errorText(rv)));
  QString vanished;
  std::lock_guard lock(tables().mutex);
  for (auto& state : states) {
    if (state.eventState == state.currentState) continue;
    KvPCSCInterface::ReaderState updated = state;
    // What was reported becomes the known state for the next wait, without the flag that marks a
    // change. A present card reported as 0x22 is stored as 0x20, so the next wait compares with
    // "present".
    updated.currentState = state.eventState & ~DWORD(SCARD_STATE_CHANGED);
    updated.eventState = 0;
    if (updated.currentState == SCARD_STATE_UNKNOWN) vanished = state.reader;
    // Another manager may have refreshed the tables during the wait; a reader that is gone by now
    // must not be put back.
    if (tables().states.contains(state.reader)) tables().states.insert(state.reader, updated);
  }
  if (!vanished.isEmpty()) {
    tables().names.removeAll(vanished);
    tables().states.remove(vanished);
  }
}

void KvSmartCardManager::StopGetStatusChange() { pcscFailed(pcsc_->cancel(hContext_)); }

// Warnings count as errors too: 62 83 returns true with its text. A status word missing from the
// table, such as 6F 00, returns true with an empty text.
bool KvSmartCardManager::isStatusError(quint8 sw1, quint8 sw2, QString* text) {
  if (sw1 == 0x61) {
    if (text) *text = QStringLiteral("Normal Processing. Additional Bytes available.");
    return false;
  }
  if (sw1 == 0x90) {
    if (text) *text = QStringLiteral("Normal Processing.");
    return false;
  }
  // The low four bits carry a counter, so 63 C0 to 63 CF are all accepted here. Callers for whom a
  // 63 Cx answer means a refused PIN must look at it before they ask this method.
  if (sw1 == 0x63 && (sw2 & 0xF0) == 0xC0) {
    if (text) *text = QStringLiteral("FBZ returned.");
    return false;
  }
  const quint16 sw = quint16((sw1 << 8) | sw2);
  if (text) text->clear();
  for (const StatusWord& entry : kStatusWords)
    if (entry.sw == sw && text) *text = QString::fromLatin1(entry.text);
  return true;
}

bool KvSmartCardManager::judge(const QByteArray& answer, const char* label) {
  // Too short to hold a status word: this counts as failure and writes no log line.
  if (answer.size() < 2) return false;
  const auto sw1 = quint8(answer.at(answer.size() - 2));
  const auto sw2 = quint8(answer.at(answer.size() - 1));
  QString text;
  if (!isStatusError(sw1, sw2, &text)) return true;
  // The upper-casing comes before the text is inserted, so it reaches the hex digits but not the
  // message: "SW: 6A82 (Error) File or application not found".
  writeLog(LogErrors, QStringLiteral("%1%2 %3\n")
                          .arg(QString::fromLatin1(label))
                          .arg(quint16((sw1 << 8) | sw2), 4, 16, QLatin1Char('0'))
                          .toUpper()
                          .arg(text));
  return false;
}

// Needs a connected card. After a PC/SC failure `answer` is empty; after an error status word it
// still holds what the card sent, so the caller can inspect it.
bool KvSmartCardManager::TransmitCommandWithResponse(const QByteArray& command, QByteArray* answer,
                                                     int maxAnswer) {
  // A local buffer lets `judge` see the status word even when the caller passes no `answer`.
  QByteArray received;
  if (pcscFailed(pcsc_->transmit(hCard_, command, &received, maxAnswer))) {
    if (answer) answer->clear();
    return false;
  }
  if (answer) *answer = received;
  return judge(received, "SW: ");
}

bool KvSmartCardManager::TransmitCommand(const QByteArray& command) {
  return TransmitCommandWithResponse(command, nullptr);
}

bool KvSmartCardManager::SelectMF() {
  // 3F00 is the identifier ISO 7816-4 reserves for the master file.
  return TransmitCommand(apdu({0x00, 0xA4, 0x00, 0x0C, 0x02, 0x3F, 0x00}));
}

bool KvSmartCardManager::SelectFile(quint8 p1, quint16 fileID) {
  // The identifier goes out high byte first: 0x2F01 becomes 2F 01.
  return TransmitCommand(apdu({0x00, 0xA4, p1, 0x0C, 0x02, fileID >> 8, fileID & 0xFF}));
}

// P2 comes before P1 here, unlike in the command itself. Both are `quint8`, so swapped arguments
// compile without complaint.
bool KvSmartCardManager::SelectFile(quint8 p2, quint8 p1, quint16 fileID, QByteArray* answer) {
  QByteArray command = apdu({0x00, 0xA4, p1, p2, 0x02, fileID >> 8, fileID & 0xFF});
  // The trailing zero is the expected-length byte, which asks for as much data as the card has.
  // With P2 0C no data is requested, so it is left out.
  if (p2 != 0x0C) command.append('\0');
  QByteArray received;
  const bool ok = TransmitCommandWithResponse(command, &received);
  // Success implies at least two bytes, so the subtraction cannot go negative. A bare 90 00 gives
  // an empty answer.
  if (answer) *answer = ok ? received.left(received.size() - 2) : QByteArray();
  return ok;
}

bool KvSmartCardManager::SelectFileByAID(quint8 p2, const QByteArray& aid) {
  // The length travels in one byte: 256 would be sent as 0 and no longer match the data that
  // follows. The other methods that send data of variable length check for the same reason.
  if (aid.size() > 255) return false;
  return TransmitCommand(apdu({0x00, 0xA4, 0x04, p2, int(aid.size())}) + aid);
}

bool KvSmartCardManager::ReadRecord(quint8 record, QByteArray* answer) {
  // The final zero asks for up to 256 bytes. With the status word that makes 258, which fits the
  // default buffer of 264.
  return TransmitCommandWithResponse(apdu({0x00, 0xB2, record, 0x04, 0x00}), answer);
}

bool KvSmartCardManager::ReadRecordSecure(quint8 record, QByteArray* answer) {
  return TransmitCommandWithResponse(apdu({0x04, 0xB2, record, 0xDC, 0x00}), answer, 255);
}

bool KvSmartCardManager::UpdateRecord(quint8 record, const QByteArray& data) {
  if (data.size() > 255) return false;
  return TransmitCommand(apdu({0x00, 0xDC, record, 0x04, int(data.size())}) + data);
}

bool KvSmartCardManager::PutData(const QByteArray& data) {
  if (data.size() > 255) return false;
  // The byte after the data is the expected answer length, not part of the data, so it is not
  // counted in the length before it.
  return TransmitCommand(apdu({0x00, 0xDA, 0x01, 0x00, int(data.size())}) + data + '\0');
}

std::optional<QByteArray> KvSmartCardManager::GetChallenge() {
  QByteArray answer;
  if (!TransmitCommandWithResponse(apdu({0x00, 0x84, 0x00, 0x00, 0x00}), &answer)) return {};
  // Eight challenge bytes and the status word.
  if (answer.size() < 10) return {};
  return answer.left(8);
}

bool KvSmartCardManager::InternalAuthenticate(const QByteArray& data, QByteArray* answer,
                                              quint8 p2) {
  if (data.size() > 255) return false;
  return TransmitCommandWithResponse(apdu({0x00, 0x88, 0x00, p2, int(data.size())}) + data + '\0',
                                     answer);
}

bool KvSmartCardManager::ReadBinary(QByteArray* answer) {
  return TransmitCommandWithResponse(apdu({0x00, 0xB0, 0x00, 0x00, 0x00}), answer);
}

bool KvSmartCardManager::ReadBinary(QByteArray* answer, quint16 offset, quint8 le) {
  // Offset 0x0123 is sent as 01 23. Keep offsets below 0x8000: ISO 7816-4 reads the top bit of P1
  // as a sign that a short file identifier follows.
  return TransmitCommandWithResponse(apdu({0x00, 0xB0, offset >> 8, offset & 0xFF, le}), answer);
}

bool KvSmartCardManager::GetKeyInfo(quint8 p1, quint8 p2, QByteArray* answer) {
  return TransmitCommandWithResponse(apdu({0xB0, 0xEE, p1, p2, 0x00}), answer);
}

// Sends VERIFY without a PIN, which asks for the state without using up a try. Every doubtful
// outcome means "required": 90 00 gives false, 63 C2 gives true with the counter at 2, and 69 83
// gives true with the counter untouched.
bool KvSmartCardManager::cardRequiresVerification(qint64* retryCounter) {
  QByteArray answer;
  if (pcscFailed(
          pcsc_->transmit(hCard_, apdu({0x00, 0x20, 0x00, 0x81}), &answer, kAnswerBufferSize)))
    return true;
  if (answer.size() != 2) return true;
  if (retryCounterAnswer(answer, retryCounter)) return true;
  return !(quint8(answer.at(0)) == 0x90 && quint8(answer.at(1)) == 0x00);
}

// `fromHex` silently skips characters that are not hex digits, so a typing slip here shortens the
// structure instead of failing. The split into literals has no effect on the bytes; the same holds
// for the two structures below.
QByteArray KvSmartCardManager::verifyStructureDDV() {
  return QByteArray::fromHex(
      "00"
      "00"
      "89"
      "47"
      "04"
      "0804"
      "02"
      "00"
      "0000"
      "00"
      "000000"
      "0D000000"
      "00200081"
      "08"
      "20FFFFFFFFFFFFFF");
}

QByteArray KvSmartCardManager::verifyStructureRSA() {
  return QByteArray::fromHex(
      "0000"
      "020000"
      "0805"
      "0201"
      "0904"
      "00000000"
      "04000000"
      "00200003");
}

QByteArray KvSmartCardManager::modifyStructure() {
  return QByteArray::fromHex(
      "1E1E"
      "02"
      "00000000"
      "0806"
      "03"
      "02"
      "03"
      "0704"
      "000102"
      "000000"
      "04000000"
      "00240003");
}

// Shared path of the PIN methods. The control code differs between readers, so it is looked up by
// tag in what `ReadReaderFeatures` stored; `reader` must therefore be the name used to connect.
bool KvSmartCardManager::pinPad(const QString& reader, int tag, const QByteArray& structure,
                                qint64* retryCounter) {
  quint32 code = 0;
  {
    std::lock_guard lock(tables().mutex);
    const auto features = tables().features.value(reader);
    if (!features.contains(tag)) return false;
    code = features.value(tag);
  }
  QByteArray answer;
  if (pcscFailed(pcsc_->control(hCard_, code, structure, &answer, kAnswerBufferSize))) return false;
  // Comes before `judge`, which takes 63 Cx for no error. With a counter given, a wrong PIN
  // answered by 63 C2 sets it to 2 and returns false.
  if (retryCounter && retryCounterAnswer(answer, retryCounter)) return false;
  return judge(answer, "PIN: ");
}

bool KvSmartCardManager::VerifyPIN_DDV(const QString& reader, qint64* retryCounter) {
  return pinPad(reader, kVerifyPinDirect, verifyStructureDDV(), retryCounter);
}

bool KvSmartCardManager::VerifyPIN_RSA(const QString& reader) {
  return pinPad(reader, kVerifyPinDirect, verifyStructureRSA(), nullptr);
}

bool KvSmartCardManager::changePIN(const QString& reader) {
  return pinPad(reader, kModifyPinDirect, modifyStructure(), nullptr);
}
