#pragma once

#include "SecureBuffer.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <memory>
#include <optional>

class DEG_Kreditinstitutskennung;
class HNHBK_Nachrichtenkopf;
class HNHBS_Nachrichtenabschluss;
class HNSHA_Signaturabschluss;
class HNSHK_Signaturkopf;
class HNVSD_VerschluesselteDaten;
class HNVSK_Verschluesselungskopf;
class KvHBCIKeyObject;
class KvHBCISecurityProfile;
class KvHBCISegment;

// One FinTS request message: head (1), encryption head (998), encrypted-data segment (999)
// holding signature heads, order and dialog segments and signature trailers (numbered 2, 3, …),
// and trailer (after the last of them). `data` writes the whole message with its length filled
// in, recomputed on every call; `log` gives the same message readable, PIN and TAN masked.
//
// Belongs to the dialog that builds it; used on that thread only. Not copyable.
class KvHBCIMessage {
 public:
  KvHBCIMessage(qint64 hbciVersion, const KvHBCISecurityProfile& sicherheitsProfil,
                const KvHBCIKeyObject* vKey, const std::optional<QByteArray>& cid,
                qint64 messageNumber, const QString& dialogID,
                const std::optional<QString>& systemID,
                std::shared_ptr<const DEG_Kreditinstitutskennung> institutskennung,
                const QString& benutzerkennung);
  ~KvHBCIMessage();
  KvHBCIMessage(const KvHBCIMessage&) = delete;
  KvHBCIMessage& operator=(const KvHBCIMessage&) = delete;

  // Adds a signature pair; nothing unless both are given.
  void addSignatureHeadTail(const std::shared_ptr<HNSHK_Signaturkopf>& head,
                            const std::shared_ptr<HNSHA_Signaturabschluss>& tail);
  // Adds an order or dialog segment; a null one is ignored.
  void addSegment(const std::shared_ptr<KvHBCISegment>& segment);
  void setMessageNumber(qint64 number);
  // Sets the TAN of the first signature trailer's user-defined signature; nothing without one.
  void setTan(const std::optional<kvp::SecureBuffer>& tan);

  // The segment with that number (envelope first, then heads, data segments, trailers), or null.
  std::shared_ptr<KvHBCISegment> getSegment(qint64 number) const;
  // The first segment with that code, searched in the same order, or null.
  std::shared_ptr<KvHBCISegment> getSegmentByID(const QString& code) const;
  // The code of getSegment(number), or none.
  std::optional<QString> getNameOfSegment(qint64 number) const;
  const std::shared_ptr<HNHBS_Nachrichtenabschluss>& nachrichtenabschluss() const {
    return msg_tail_;
  }

  // The whole message; the head's twelve-digit length equals the size returned. Sets the length
  // into the head.
  // PIN, TAN and new PIN stand there as placeholders: this is what hashes, checks and copies
  // use.
  QByteArray data() const;
  // The bytes to send: data() with the secrets written in. The caller wipes them
  // (kvp::SecureBuffer::wipe) once sent; empty when a secret found no place.
  QByteArray wireData() const;
  QString log() const;
  QString description() const { return log(); }
  // True when a text of any segment held a character ISO 8859-1 lacks and went out empty: such
  // a message must not be sent (an emptied PIN or new PIN would be).
  bool hasUnencodableText() const;

 private:
  std::shared_ptr<HNHBK_Nachrichtenkopf> msg_header_;
  std::shared_ptr<HNVSK_Verschluesselungskopf> crypt_header_;
  std::shared_ptr<HNVSD_VerschluesselteDaten> crypt_data_;
  std::shared_ptr<HNHBS_Nachrichtenabschluss> msg_tail_;
};
