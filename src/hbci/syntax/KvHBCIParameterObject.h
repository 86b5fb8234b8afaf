#pragma once

#include <QtCore/QVariantMap>

#include <optional>

// A bank's parameters for one job and segment version, made from the bank parameter data. The
// subclasses carry the values the order segments read; the parameter-data issue reads them from
// the dictionary. Plain value objects.
class KvHBCIParameterObject {
 public:
  KvHBCIParameterObject(const QVariantMap& parameterDict, quint32 segmentVersion)
      : parameterDict_(parameterDict), segmentVersion_(segmentVersion) {}
  virtual ~KvHBCIParameterObject() = default;

  const QVariantMap& parameterDict() const { return parameterDict_; }
  quint32 segmentVersion() const { return segmentVersion_; }

 private:
  QVariantMap parameterDict_;
  quint32 segmentVersion_;
};

