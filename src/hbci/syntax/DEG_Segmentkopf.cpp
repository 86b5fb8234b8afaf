#include "DEG_Segmentkopf.h"

#include "KvHBCILayout.h"
#include "KvHBCIWireWriter.h"

KvHBCILayout DEG_Segmentkopf::layout() const {
  return KvHBCILayout()
      .add(KvHBCIElement::code(identifier_))
      .add(KvHBCIElement::number(segmentNumber_))
      .add(KvHBCIElement::number(segmentVersion_));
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
