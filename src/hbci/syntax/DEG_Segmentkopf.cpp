#include "DEG_Segmentkopf.h"

#include "KvHBCIWireWriter.h"

QByteArray DEG_Segmentkopf::data() const {
  QByteArray out;
  appendData(out, nullptr);
  return out;
}

void DEG_Segmentkopf::appendData(QByteArray& out, bool* unencodable) const {
  if (!KvHBCIWireWriter::toLatin1(identifier_, &out) && unencodable) {
    *unencodable = true;
  }
  out.append(':');
  KvHBCIWireWriter::appendNumber(out, segmentNumber_);
  out.append(':');
  KvHBCIWireWriter::appendNumber(out, segmentVersion_);
}

void DEG_Segmentkopf::appendLog(QByteArray& out) const {
  // A code the wire cannot carry is shown as it is sent: left out.
  appendData(out, nullptr);
}
