#pragma once

#include <QtCore/QString>

// One online access point of the FinTS bank directory (entity "OnlineService"): its type (0 DDV
// chip card, 1-10 RDH-1 to RDH-10, 11 PIN/TAN, 12 OFX), protocol version (220, 300, 400) and
// server address (host for DDV and RDH, URL for PIN/TAN). A value record; not thread-safe.
class KvBankInfoOnlineService {
 public:
  static constexpr qint64 kTypeDDV = 0;
  static constexpr qint64 kTypePinTan = 11;

  qint64 type() const { return type_; }
  void setType(qint64 type) { type_ = type; }
  qint64 protocol_version() const { return protocolVersion_; }
  void setProtocol_version(qint64 version) { protocolVersion_ = version; }
  const QString& server_address() const { return serverAddress_; }
  // Stored without blanks, line breaks and tabs.
  void setServer_address(const QString& address);

  QString description() const;

 private:
  qint64 type_ = -1;
  qint64 protocolVersion_ = 0;
  QString serverAddress_;
};
