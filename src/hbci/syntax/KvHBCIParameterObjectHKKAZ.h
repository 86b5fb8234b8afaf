#pragma once

#include "KvHBCIParameterObject.h"

// The bank's parameters of statements (HKKAZ).
class KvHBCIParameterObjectHKKAZ : public KvHBCIParameterObject {
 public:
  KvHBCIParameterObjectHKKAZ(const std::optional<QVariantMap>& parameterDict,
                             quint32 segmentVersion);

  // Days the bank keeps statements.
  std::optional<qint64> speicherzeitraum() const { return speicherzeitraum_; }
  void setSpeicherzeitraum(const std::optional<qint64>& value) { speicherzeitraum_ = value; }
  // The customer may limit the number of entries.
  bool eingabeAnzahlEintraegeErlaubt() const { return eingabeAnzahlEintraegeErlaubt_; }
  // One request may cover all accounts.
  bool alleKontenErlaubt() const { return alleKontenErlaubt_; }

 private:
  std::optional<qint64> speicherzeitraum_;
  bool eingabeAnzahlEintraegeErlaubt_ = false;
  bool alleKontenErlaubt_ = false;
};
