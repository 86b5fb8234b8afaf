/*
 * Pairs the code DKKKU with the answer code DIKKKU and marks the job as a getter.
 */
#pragma once

#include "KvHBCIJobValues.h"

#include <QtCore/QDateTime>

// A credit-card statement request.
class KvHBCI_DKKKU_JobValues : public KvHBCIJobValues {
 public:
  using KvHBCIJobValues::KvHBCIJobValues;

  KvHBCIJobKind kind() const override { return KvHBCIJobKind::DKKKU; }
  QString jobCode() const override { return QStringLiteral("DKKKU"); }
  std::optional<QString> jobResultCode() const override { return QStringLiteral("DIKKKU"); }
  bool isGetterJob() const override { return true; }

  // The one value added to the inherited ones; unset is kept apart from any real date.
  std::optional<QDateTime> minDatum;
};
