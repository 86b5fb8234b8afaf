#pragma once

#include "KvHBCIBankRecord.h"
#include "KvPCSCAbstractHBCICard.h"

#include <QtCore/QList>

// A ZKA signature (RSA) banking card: at creation it reads the serial number, whether an account
// is connected and the signature application's security data (file 1F00), from which it takes the
// stored MANAGE SECURITY ENVIRONMENT commands, the signature limit and whether authentication and
// encryption keys have separate certificates. Its PIN retry counter is the CSA PIN's, read from
// the card each time.
class KvPCSCHBCICardRSA : public KvPCSCAbstractHBCICard {
 public:
  static inline const QByteArray kSignatureApplication = QByteArray::fromHex("D27600006601");
  // READ BINARY of file 1F00 stops here: a card that always answers 256 bytes must not loop.
  static constexpr int kMaxSecurityDataOffset = 0x7FFF;

  KvPCSCHBCICardRSA(KvPCSCSmartCardReader* reader, KvPCSCInterface* pcsc)
      : KvPCSCAbstractHBCICard(reader, pcsc) {
    setCardType(QStringLiteral("KvSmartCardTypeHbciZKA"));
  }
  static std::unique_ptr<KvPCSCHBCICardRSA> create(KvPCSCSmartCardReader* reader,
                                                   KvPCSCInterface* pcsc = nullptr);

  // The CSA PIN's retry counter from the card; -1 when it cannot be read.
  qint64 fehlbedienungszaehler() const override;

  // Weak keys are drawn again at most this often before the key fails.
  static constexpr int kMaxWeakKeyRetries = 16;

  // The application holding the notepad of bank records.
  static inline const QByteArray kNotepadApplication = QByteArray::fromHex("D2760000254E500100");
  // Notepad records read at most.
  static constexpr int kMaxNotepadRecords = 9;

  static QString cardName() { return QStringLiteral("HBCI Chipkarte (RSA)"); }
  bool select_DF_SIG();
  qint64 getFBZ() const { return getFBZ_CSA_PIN(); }
  qint64 getFBZ_CSA_PIN() const;
  qint64 getFBZ_Signature_PIN();
  // The usage counter of a key kind (0, 2 or 4); 0 when it cannot be read.
  quint64 readKeyUsageCounter(int keyKind);
  // A 16-byte two-key DES key from the card's random numbers, odd parity, no weak halves; none
  // when the card gives no challenge or only weak keys.
  std::optional<QByteArray> getDESencryptionKey();
  // The card's hash of `data` by `method` (0x10, 0x20, 0x40: blocks of 192 bytes; 0x50, 0x60:
  // 128), none when a command fails.
  std::optional<QByteArray> computeHashWithMethodForData(quint8 method, const QByteArray& data);
  // The signature over the DigestInfo of `hash`; `hashMethod` 0x10 SHA-1, 0x20 RIPEMD-160, else
  // SHA-256.
  std::optional<QByteArray> csAuthenticationWithHash(const QByteArray& hash, int hashMethod);
  std::optional<QByteArray> decrypt(const QByteArray& data);
  qint64 getKeyInfo(int keyNumber);
  bool is_CSA_PIN_initialized();
  bool is_Signature_PIN_initialized();
  std::optional<QByteArray> getInitInfo();
  std::optional<QByteArray> getProtocolData();
  // PIN entry of the CSA PIN on the reader's pad.
  bool verifyCSA_PIN();
  // PIN change of the CSA PIN on the reader's pad.
  void changeCSA_PIN();
  // The bank records of the notepad (records 1 to 9 of file A611); empty when the PIN is needed
  // and cannot be verified or the notepad cannot be selected.
  QList<KvHBCIBankRecord> readNotepad();
  // The notepad, read on first use.
  const QList<KvHBCIBankRecord>& bankRecords();
  bool csaPinIsInitialized() const { return false; }
  bool signaturePinIsInitialized() const { return false; }
  // Not offered by this card object: the signature PIN cannot be changed, the notepad not be
  // written, and signature, certificate and public key are not read; each says so by its result.
  void changeSignature_PIN() {}
  void writeNotepad(const QList<KvHBCIBankRecord>& /*records*/) {}
  std::optional<QByteArray> digitalSignature(const QByteArray& /*hash*/) { return std::nullopt; }
  std::optional<QByteArray> readCertificate() { return std::nullopt; }
  std::optional<QByteArray> readPublicKey(int /*keyNumber*/) { return std::nullopt; }
  // The DigestInfo the card signs.
  static QByteArray digestInfo(const QByteArray& hash, int hashMethod);
  // Takes the fields the security data define; public for tests.
  void parseSecurityData(const QByteArray& data);

  QByteArray ef_sn() const { return ef_sn_; }
  QByteArray ef_ssd() const { return ef_ssd_; }
  bool isAccountConnected() const { return isAccountConnected_; }
  qint64 maxSignaturesAfterUserAuthentication() const { return maxSignatures_; }
  QByteArray SET_command_authenticate() const { return setAuthenticate_; }
  QByteArray SET_command_decipher() const { return setDecipher_; }
  bool differentCertificatesForSKCHAUTAndSKCHKE() const { return differentCertificates_; }

 private:
  bool initialize();

  QByteArray ef_sn_;
  QByteArray ef_ssd_;
  bool isAccountConnected_ = false;
  qint64 maxSignatures_ = 0;
  QByteArray setAuthenticate_;
  QByteArray setDecipher_;
  bool differentCertificates_ = false;
  std::optional<QList<KvHBCIBankRecord>> bankRecords_;
};
