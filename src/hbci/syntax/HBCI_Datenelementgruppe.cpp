/*
 * Shared writing and logging for element groups. Each output path starts from layout(), which by
 * default walks the declaration and fetches each element through value(), and hands the result to
 * the wire writer with ":" as separator. A subclass therefore changes the bytes and the log
 * together by overriding those hooks.
 */
#include "HBCI_Datenelementgruppe.h"

#include "KvHBCIDeclaredLayout.h"
#include "KvHBCIWireWriter.h"

KvHBCILayout HBCI_Datenelementgruppe::layout() const {
  const KvHBCIGroupDeclaration* declared = declaration();
  // A group without a declaration must override layout(), or it is written from an empty layout.
  if (!declared) {
    return {};
  }
  return KvHBCIDeclarations::layout(declared->elements, 0, declared->trim,
                                    [this](const char* key) { return value(key); });
}

KvHBCIElement HBCI_Datenelementgruppe::value(const char* /*key*/) const {
  return KvHBCIElement::empty();
}

namespace {

// Inherits the base value(), which answers empty for every key.
class EmptyDeclaredGroup : public HBCI_Datenelementgruppe {
 public:
  explicit EmptyDeclaredGroup(const KvHBCIGroupDeclaration& declaration)
      : declaration_(declaration) {}
  const KvHBCIGroupDeclaration* declaration() const override { return &declaration_; }

 private:
  // Held by reference, so the declaration must outlive the group.
  const KvHBCIGroupDeclaration& declaration_;
};

}  // namespace

std::shared_ptr<const HBCI_Datenelementgruppe> HBCI_Datenelementgruppe::emptyGroup(
    const KvHBCIGroupDeclaration& declaration) {
  return std::make_shared<const EmptyDeclaredGroup>(declaration);
}

QByteArray HBCI_Datenelementgruppe::data() const { return KvHBCIWireWriter::data(layout(), ':'); }

void HBCI_Datenelementgruppe::appendData(QByteArray& out, bool* unencodable) const {
  KvHBCIWireWriter::appendData(layout(), ':', out, unencodable);
}

QString HBCI_Datenelementgruppe::log() const {
  QByteArray out;
  appendLog(out);
  return QString::fromLatin1(out);
}

void HBCI_Datenelementgruppe::appendLog(QByteArray& out) const {
  KvHBCIWireWriter::appendLog(layout(), ':', out);
}

// Builds the complete wire form just to get the flag; a caller that needs the bytes too can pass
// the flag to appendData() instead.
bool HBCI_Datenelementgruppe::hasUnencodableText() const {
  bool unencodable = false;
  QByteArray out;
  appendData(out, &unencodable);
  return unencodable;
}

QString HBCI_Datenelementgruppe::escapeString(const QString& text) {
  return KvHBCIWireWriter::escapeString(text);
}

QByteArray& HBCI_Datenelementgruppe::stripTrailingColonSignsFromData(QByteArray& data) {
  return KvHBCIWireWriter::removeTrailingSeparators(data, ':');
}
