#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

// The nine fields of a domestic transfer (account number and bank code), shared by the single
// transfer and the scheduled transfer, which are different jobs.
struct KvHBCIDomesticTransferValues {
  std::optional<QString> empfaengerName1;
  std::optional<QString> empfaengerName2;
  std::optional<QString> empfaengerKontonummer;
  std::optional<QString> empfaengerBLZ;
  std::optional<QString> betrag;
  std::optional<QString> waehrung;
  std::optional<QString> textschluessel;
  std::optional<qint64> empfaengerLandeskennung;
  std::optional<QStringList> verwendungszweckArray;
};
