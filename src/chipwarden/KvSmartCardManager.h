#pragma once

#include "KvPCSCInterface.h"

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

// The service's gateway to PC/SC: one context, at most one card connection, the process-wide
// reader list with the readers' states and PIN-pad features, command APDUs judged by their status
// words, and PIN entry on a reader's PIN pad. The PIN never passes through the service: only the
// reader's pad takes it. Failures are return values (false, -1, empty), never exceptions; card
// answers are outside input and checked for length before they are read. An instance is not safe
// for concurrent use; the class-wide reader lists are guarded by a lock of their own.
class KvSmartCardManager {
 public:
  // Diagnostic levels of `setLogLevel`.
  enum LogLevel { LogDetails = 1, LogErrors = 2, LogProgress = 4 };
  static constexpr DWORD kGetFeatureRequest = SCARD_CTL_CODE(3400);
  static constexpr int kAnswerBufferSize = 264;

  // Establishes a context through `pcsc` (not owned; pcsc-lite by default).
  explicit KvSmartCardManager(KvPCSCInterface* pcsc = nullptr);
  ~KvSmartCardManager();
  KvSmartCardManager(const KvSmartCardManager&) = delete;
  KvSmartCardManager& operator=(const KvSmartCardManager&) = delete;

  bool EstablishContext();
  bool ReleaseContext();
  bool HasContext();
  bool IsConnected() const { return hCard_ != 0; }
  LONG lastResult() const { return rv_; }
  void SetLogLevel(int mask) { logLevel_ = mask; }
  // The diagnostic lines written so far (also to standard output when the level is enabled).
  QStringList log() const { return log_; }

  // Connects in shared mode with T=1 and reads the reader's features; -1 on failure.
  qint64 ConnectToCard(const QString& reader);
  void DisconnectCard();

  void ReadReaderFeatures(const QString& reader);
  static QStringList GetFeatureNamesForReader(const QString& reader);
  static bool readerCanVerifyPIN(const QString& reader);
  static bool readerCanModifyPIN(const QString& reader);
  static QString FeatureNameForTag(int tag);

  // The names PC/SC lists that were not known yet (appended to the class-wide list).
  QStringList GetNewCardReaders();
  // Forgets every reader and lists them again; all states start from SCARD_STATE_UNAWARE.
  QStringList RefreshCardReaders();
  static QStringList GetCardReaders();
  static QMap<QString, KvPCSCInterface::ReaderState> GetReaderStates();
  void GetStatusChange(DWORD timeoutMs);
  void StopGetStatusChange();

  // Whether the status word (the answer's last two bytes) is an error; `text` gets its text.
  static bool isStatusError(quint8 sw1, quint8 sw2, QString* text = nullptr);

  // Sends `apdu`; true when it went through and the status word is no error. `answer` receives
  // the answer with its status word.
  bool TransmitCommandWithResponse(const QByteArray& apdu, QByteArray* answer,
                                   int maxAnswer = kAnswerBufferSize);
  bool TransmitCommand(const QByteArray& apdu);
  bool SelectMF();
  bool SelectFile(quint8 p1, quint16 fileID);
  // With P2 other than 0C the answer (without status word) goes to `answer`.
  bool SelectFile(quint8 p2, quint8 p1, quint16 fileID, QByteArray* answer);
  bool SelectFileByAID(quint8 p2, const QByteArray& aid);
  bool ReadRecord(quint8 record, QByteArray* answer);
  bool ReadRecordSecure(quint8 record, QByteArray* answer);
  bool UpdateRecord(quint8 record, const QByteArray& data);
  bool PutData(const QByteArray& data);
  // The first 8 bytes of the answer; none when the answer is shorter.
  std::optional<QByteArray> GetChallenge();
  bool InternalAuthenticate(const QByteArray& data, QByteArray* answer, quint8 p2);
  bool ReadBinary(QByteArray* answer);
  bool ReadBinary(QByteArray* answer, quint16 offset, quint8 le);
  bool GetKeyInfo(quint8 p1, quint8 p2, QByteArray* answer);

  // Whether the PIN must be verified (the retry counter is set from a 63 Cx answer).
  bool cardRequiresVerification(qint64* retryCounter);
  // PIN entry on the reader's pad; false at once without FEATURE_VERIFY_PIN_DIRECT.
  bool VerifyPIN_DDV(const QString& reader, qint64* retryCounter);
  bool VerifyPIN_RSA(const QString& reader);
  bool changePIN(const QString& reader);

  // The structures sent to the reader's pad, byte for byte.
  static QByteArray verifyStructureDDV();
  static QByteArray verifyStructureRSA();
  static QByteArray modifyStructure();

 private:
  bool pinPad(const QString& reader, int tag, const QByteArray& structure, qint64* retryCounter);
  bool judge(const QByteArray& answer, const char* label);
  void writeLog(int level, const QString& line);
  bool pcscFailed(LONG rv);

  KvPCSCInterface* pcsc_;
  SCARDCONTEXT hContext_ = 0;
  SCARDHANDLE hCard_ = 0;
  LONG rv_ = SCARD_S_SUCCESS;
  int logLevel_ = 0;
  QStringList log_;
};
