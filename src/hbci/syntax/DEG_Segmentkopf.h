#pragma once

#include "HBCI_Datenelementgruppe.h"

#include <QtCore/QString>

// The head of a segment: code, number and version ("HKEND:3:1"). Written on every segment, so
// straight into the buffer rather than through a declared walk; the log is the same text.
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

  QByteArray data() const override;
  void appendData(QByteArray& out, bool* unencodable) const override;
  void appendLog(QByteArray& out) const override;

 private:
  QString identifier_;
  quint32 segmentNumber_ = 0;
  quint32 segmentVersion_ = 0;
};
