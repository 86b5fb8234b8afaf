#pragma once

#include "KvHBCIJobValues.h"

#include <QtCore/QStringList>

// The values of a HKUEB job.
class KvHBCI_HKUEB_JobValues : public KvHBCIJobValues {
 public:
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
