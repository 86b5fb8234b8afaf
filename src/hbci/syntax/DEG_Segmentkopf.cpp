#include "DEG_Segmentkopf.h"

#include "KvHBCILayout.h"

KvHBCILayout DEG_Segmentkopf::layout() const {
  return KvHBCILayout()
      .add(KvHBCIElement::code(identifier_))
      .add(KvHBCIElement::number(segmentNumber_))
      .add(KvHBCIElement::number(segmentVersion_));
}
