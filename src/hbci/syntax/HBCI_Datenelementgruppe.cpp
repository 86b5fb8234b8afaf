#include "HBCI_Datenelementgruppe.h"

#include "KvHBCIDeclaredLayout.h"
#include "KvHBCIWireWriter.h"

KvHBCILayout HBCI_Datenelementgruppe::layout() const {
  const KvHBCIGroupDeclaration* declared = declaration();
  if (!declared) {
    return {};
  }
  return KvHBCIDeclarations::layout(declared->elements, 0, declared->trim,
                                    [this](const char* key) { return value(key); });
}

KvHBCIElement HBCI_Datenelementgruppe::value(const char* /*key*/) const {
  return KvHBCIElement::empty();
}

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
