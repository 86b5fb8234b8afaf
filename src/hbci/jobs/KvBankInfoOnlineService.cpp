/*
 * Cleans the server address on its way into the record and renders the record as one line of text.
 */
#include "KvBankInfoOnlineService.h"

#include "KvBankInfoBank.h"

void KvBankInfoOnlineService::setServer_address(const QString& address) {
  serverAddress_ = KvBankInfoBank::removeUselessChars(address);
}

QString KvBankInfoOnlineService::description() const {
  QString text = QStringLiteral("Bank:");
  // A type never set is -1 and leaves the text without a Type part.
  if (type_ >= 0) {
    // Stays for types above 12; type 3 gives "RDH3".
    QString kind = QStringLiteral("unknown");
    if (type_ == 0)
      kind = QStringLiteral("DDV");
    else if (type_ >= 1 && type_ <= 10)
      kind = QStringLiteral("RDH%1").arg(type_);
    else if (type_ == 11)
      kind = QStringLiteral("PIN/TAN");
    else if (type_ == 12)
      kind = QStringLiteral("OFX");
    text += QStringLiteral(" Type=") + kind;
  }
  text += QStringLiteral(" ProtocolVersion=%1").arg(protocolVersion_);
  text += QStringLiteral(" URL=%1").arg(serverAddress_);
  return text;
}
