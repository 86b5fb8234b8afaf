/*
 * Offers the two values read-only: they have no setters, so they stay as the constructor read
 * them.
 */
#pragma once

#include "KvHBCIParameterObject.h"

// The bank's parameters of a SEPA transfer between own accounts (HKCUM).
class KvHBCIParameterObjectHKCUM : public KvHBCIParameterObject {
 public:
  KvHBCIParameterObjectHKCUM(const std::optional<QVariantMap>& parameterDict,
                             quint32 segmentVersion);

  const std::optional<QString>& zulaessigePurposeCodes() const { return zulaessigePurposeCodes_; }
  const std::optional<QStringList>& unterstuetzteSepaDatenformate() const {
    return unterstuetzteSepaDatenformate_;
  }

 private:
  // A single text that is not split here; a caller looking for one code has to take it apart
  // itself.
  std::optional<QString> zulaessigePurposeCodes_;
  std::optional<QStringList> unterstuetzteSepaDatenformate_;
};
