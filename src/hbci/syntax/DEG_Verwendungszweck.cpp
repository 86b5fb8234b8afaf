#include "DEG_Verwendungszweck.h"

#include "KvDTAUSConversion.h"
#include "KvHBCILayout.h"

DEG_Verwendungszweck::DEG_Verwendungszweck(const std::optional<QStringList>& lines) {
  if (!lines) {
    return;
  }
  for (const QString& line : *lines) {
    verwendungszweckzeilen_.append(KvDTAUSConversion::stringToDTAUS(line).trimmed());
  }
}

KvHBCILayout DEG_Verwendungszweck::layout() const {
  KvHBCILayout l;
  bool started = false;
  for (const QString& line : verwendungszweckzeilen_) {
    started = started || !line.isEmpty();
    if (started) {
      l.add(KvHBCIElement::text(line));
    }
  }
  return l;
}
