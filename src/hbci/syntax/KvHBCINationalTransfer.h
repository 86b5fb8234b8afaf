#pragma once

#include <QtCore/QString>

#include <memory>

class DEG_Betrag;
class DEG_KTO_Kontoverbindung;
class DEG_KTV_Kontoverbindung;
class DEG_Verwendungszweck;
struct KvHBCIDomesticTransferValues;
struct KvHBCIElement;

// The eight elements every national transfer and standing order starts with: ordering account,
// recipient account, two recipient names (DTAUS characters), amount, text key, an empty text key
// extension and the purpose lines. Made once from the job values; a plain value object.
class KvHBCINationalTransfer {
 public:
  KvHBCINationalTransfer(const KvHBCIDomesticTransferValues& jobValues,
                         std::shared_ptr<const DEG_KTV_Kontoverbindung> ktvAuftraggeber,
                         std::shared_ptr<const DEG_KTO_Kontoverbindung> ktoAuftraggeber);
  ~KvHBCINationalTransfer();

  // The value of one of the eight declared transfer elements (the accounts by the key of the
  // kind the segment's version declares); an empty element for any other key.
  KvHBCIElement value(const char* key) const;

  const QString& empfaenger1() const { return empfaenger1_; }

 private:
  std::shared_ptr<const DEG_KTV_Kontoverbindung> ktvAuftraggeber_;
  std::shared_ptr<const DEG_KTO_Kontoverbindung> ktoAuftraggeber_;
  std::shared_ptr<const DEG_KTV_Kontoverbindung> ktvEmpfaenger_;
  std::shared_ptr<const DEG_KTO_Kontoverbindung> ktoEmpfaenger_;
  QString empfaenger1_;  // DTAUS characters, raw; escaped when written
  QString empfaenger2_;
  std::shared_ptr<const DEG_Betrag> betrag_;
  QString textSchluessel_;
  QString textErgaenzung_;
  std::shared_ptr<const DEG_Verwendungszweck> verwendungszweck_;
};
