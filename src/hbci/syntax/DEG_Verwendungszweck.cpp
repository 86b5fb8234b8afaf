/*
 * Turns purpose lines into group elements: the constructor cleans the lines and finds the first
 * one worth writing, and the lookup maps declared positions onto the lines from there.
 */
#include "DEG_Verwendungszweck.h"

#include "KvDTAUSConversion.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"

DEG_Verwendungszweck::DEG_Verwendungszweck(const std::optional<QStringList>& lines) {
  if (!lines) {
    return;
  }
  for (const QString& line : *lines) {
    verwendungszweckzeilen_.append(KvDTAUSConversion::stringToDTAUS(line).trimmed());
  }
  // If every line is empty, the index ends at the list's size and each position is omitted.
  while (firstWritten_ < verwendungszweckzeilen_.size() &&
         verwendungszweckzeilen_[firstWritten_].isEmpty()) {
    ++firstWritten_;
  }
}

const KvHBCIGroupDeclaration* DEG_Verwendungszweck::declaration() const {
  return &KvHBCIDeclarations::verwendungszweck();
}

// With the lines "", "A", "B", firstWritten_ is 1: the first position gives "A", the second "B",
// the third is omitted. An empty line after "A" would keep its position, and lines beyond the last
// declared position are not written.
KvHBCIElement DEG_Verwendungszweck::value(const char* key) const {
  qsizetype line = firstWritten_;
  for (const KvHBCIElementDeclaration& position : declaration()->elements) {
    if (position.key == key) {
      return line < verwendungszweckzeilen_.size()
                 ? KvHBCIElement::text(verwendungszweckzeilen_[line])
                 : KvHBCIElement::omitted();
    }
    ++line;
  }
  return KvHBCIElement::omitted();
}
