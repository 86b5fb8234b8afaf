#pragma once

#include <QtCore/QStringList>

#include <memory>
#include <optional>

class KvHBCIParameterObject;

// What the payment-order form reads of a bank's job parameters, whatever the job: purpose lines,
// text keys, lead times, intervals and execution days, and what a change job may alter. Fields
// the job's parameters do not carry stay empty; "may change" flags are true without parameters
// of a change job (nothing is restricted then). A plain value; safe from any thread.
struct KvHbciTransferParameters {
  std::optional<qint64> maxAnzahlVerwendungszweckzeilen;
  std::optional<QStringList> zulaessigeTextschluessel;
  std::optional<qint64> minimaleVorlaufzeit;
  std::optional<qint64> maximaleVorlaufzeit;
  std::optional<QStringList> turnusInWochen;
  std::optional<QStringList> turnusInMonaten;
  std::optional<QStringList> ausfuehrungstageInWoche;
  std::optional<QStringList> ausfuehrungstageInMonat;
  bool restricts = false;  // a change job's parameters that say what may change
  bool payeeAenderbar = true;
  bool accountAenderbar = true;
  bool amountAenderbar = true;
  bool purposeAenderbar = true;
  bool textKeyAenderbar = true;
  bool executionDayAenderbar = true;
  bool intervalAenderbar = true;
  bool firstDateAenderbar = true;
  bool lastDateAenderbar = true;

  static KvHbciTransferParameters of(const std::shared_ptr<KvHBCIParameterObject>& parameters);
};
