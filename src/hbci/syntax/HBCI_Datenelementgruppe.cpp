#include "HBCI_Datenelementgruppe.h"

#include "KvHBCILayout.h"
#include "KvHBCIWireWriter.h"

QByteArray HBCI_Datenelementgruppe::data() const { return KvHBCIWireWriter::data(layout(), ':'); }

void HBCI_Datenelementgruppe::appendData(QByteArray& out, bool* unencodable) const {
  KvHBCIWireWriter::appendData(layout(), ':', out, unencodable);
}

QString HBCI_Datenelementgruppe::log() const {
  return KvHBCIWireWriter::log(layout(), QLatin1Char(':'));
}

bool HBCI_Datenelementgruppe::hasUnencodableText() const {
  bool unencodable = false;
  KvHBCIWireWriter::data(layout(), ':', &unencodable);
  return unencodable;
}

QString HBCI_Datenelementgruppe::escapeString(const QString& text) {
  return KvHBCIWireWriter::escapeString(text);
}

QByteArray& HBCI_Datenelementgruppe::stripTrailingColonSignsFromData(QByteArray& data) {
  return KvHBCIWireWriter::removeTrailingSeparators(data, ':');
}
