#pragma once

#include "HBCI_Datenelementgruppe.h"

#include <QtCore/QString>

// The head of a segment: code, number and version ("HKEND:3:1").
class DEG_Segmentkopf : public HBCI_Datenelementgruppe {
 public:
  DEG_Segmentkopf() = default;
  DEG_Segmentkopf(const QString& identifier, quint32 segmentNumber, quint32 segmentVersion)
      : identifier_(identifier), segmentNumber_(segmentNumber), segmentVersion_(segmentVersion) {}

  const QString& identifier() const { return identifier_; }
  void setIdentifier(const QString& identifier) { identifier_ = identifier; }
  quint32 segmentNumber() const { return segmentNumber_; }
  void setSegmentNumber(quint32 number) { segmentNumber_ = number; }
  quint32 segmentVersion() const { return segmentVersion_; }
  void setSegmentVersion(quint32 version) { segmentVersion_ = version; }

  KvHBCILayout layout() const override;
  // The head is written on every segment: straight into the buffer, without a layout.
  void appendData(QByteArray& out, bool* unencodable) const override;

 private:
  QString identifier_;
  quint32 segmentNumber_ = 0;
  quint32 segmentVersion_ = 0;
};
