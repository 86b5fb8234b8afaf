#pragma once

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <memory>

class KvHBCIParameterObject;

// Makes the parameter object of a job from the bank's parameters of one segment version.
// Stateless; safe from any thread.
class KvHBCISegmentFactory {
 public:
  KvHBCISegmentFactory() = delete;

  // The job's parameter class (a plain KvHBCIParameterObject for HKSAL and HKCCS); null for a
  // job code without one.
  static std::shared_ptr<KvHBCIParameterObject> parameterForJobParameterDictVersion(
      const QString& jobCode, const QVariantMap& parameterDict, quint32 version);
};
