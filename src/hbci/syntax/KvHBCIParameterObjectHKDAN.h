/*
 * Combines the limits on a standing order's content with flags for the fields that may be altered.
 * The constructor fills everything, and apart from the number of scheduled changes nothing has a
 * setter. The class does not link the two groups: a list of permitted rhythms can be present while
 * turnusAenderbar is false, so a caller has to look at both.
 */
#pragma once

#include "KvHBCIParameterObject.h"

// The bank's parameters of a change of a standing order (HKDAN).
class KvHBCIParameterObjectHKDAN : public KvHBCIParameterObject {
 public:
  // Accepts std::nullopt for the dictionary; the object is then usable but has empty limits and
  // forbids every change.
  KvHBCIParameterObjectHKDAN(const std::optional<QVariantMap>& parameterDict,
                             quint32 segmentVersion);

  // The optional getters return references to members, which are valid only as long as this object
  // lives.
  const std::optional<qint64>& maxAnzahlVerwendungszweckzeilen() const {
    return maxAnzahlVerwendungszweckzeilen_;
  }
  const std::optional<qint64>& minimaleVorlaufzeit() const { return minimaleVorlaufzeit_; }
  const std::optional<qint64>& maximaleVorlaufzeit() const { return maximaleVorlaufzeit_; }
  const std::optional<QStringList>& turnusInMonaten() const { return turnusInMonaten_; }
  const std::optional<QStringList>& turnusInWochen() const { return turnusInWochen_; }
  const std::optional<QStringList>& ausfuehrungstageInMonat() const {
    return ausfuehrungstageInMonat_;
  }
  const std::optional<QStringList>& ausfuehrungstageInWoche() const {
    return ausfuehrungstageInWoche_;
  }
  const std::optional<QStringList>& zulaessigeTextschluessel() const {
    return zulaessigeTextschluessel_;
  }
  const std::optional<qint64>& anzahlTerminierterAenderungen() const {
    return anzahlTerminierterAenderungen_;
  }
  // The only value that can be replaced after construction; std::nullopt clears it.
  void setAnzahlTerminierterAenderungen(const std::optional<qint64>& value) {
    anzahlTerminierterAenderungen_ = value;
  }
  // Covers the payee's account only; the payee's name is governed by empfaengerNameAenderbar.
  bool kontoverbindungEmpfaengerAenderbar() const { return kontoverbindungEmpfaengerAenderbar_; }
  bool empfaengerNameAenderbar() const { return empfaengerNameAenderbar_; }
  bool betragAenderbar() const { return betragAenderbar_; }
  bool textschluesslUndErgaenzungAenderbar() const { return textschluesslUndErgaenzungAenderbar_; }
  bool verwendungszweckAenderbar() const { return verwendungszweckAenderbar_; }
  bool erstesAusfuehrungsdatumAenderbar() const { return erstesAusfuehrungsdatumAenderbar_; }
  bool zeiteinheitAenderbar() const { return zeiteinheitAenderbar_; }
  bool turnusAenderbar() const { return turnusAenderbar_; }
  bool ausfuehrungstagAenderbar() const { return ausfuehrungstagAenderbar_; }
  bool letztesAusfuehrungsdatumAenderbar() const { return letztesAusfuehrungsdatumAenderbar_; }

 private:
  // Test for a value first: without a dictionary this is empty, not 0.
  std::optional<qint64> maxAnzahlVerwendungszweckzeilen_;
  std::optional<qint64> minimaleVorlaufzeit_;
  std::optional<qint64> maximaleVorlaufzeit_;
  std::optional<QStringList> turnusInMonaten_;
  std::optional<QStringList> turnusInWochen_;
  std::optional<QStringList> ausfuehrungstageInMonat_;
  std::optional<QStringList> ausfuehrungstageInWoche_;
  std::optional<QStringList> zulaessigeTextschluessel_;
  std::optional<qint64> anzahlTerminierterAenderungen_;
  // False is the starting value of each change flag, so a missing dictionary has the same effect
  // as a bank that allows no changes.
  bool kontoverbindungEmpfaengerAenderbar_ = false;
  bool empfaengerNameAenderbar_ = false;
  bool betragAenderbar_ = false;
  bool textschluesslUndErgaenzungAenderbar_ = false;
  bool verwendungszweckAenderbar_ = false;
  bool erstesAusfuehrungsdatumAenderbar_ = false;
  bool zeiteinheitAenderbar_ = false;
  bool turnusAenderbar_ = false;
  bool ausfuehrungstagAenderbar_ = false;
  bool letztesAusfuehrungsdatumAenderbar_ = false;
};
