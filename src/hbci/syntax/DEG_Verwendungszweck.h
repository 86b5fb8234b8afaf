#pragma once

#include "HBCI_Datenelementgruppe.h"

#include <QtCore/QStringList>

#include <optional>

// Purpose lines: each converted to the DTAUS character set and trimmed when taken, escaped when
// written, joined by ":"; empty lines before the first non-empty one are left out.
class DEG_Verwendungszweck : public HBCI_Datenelementgruppe {
 public:
  explicit DEG_Verwendungszweck(const std::optional<QStringList>& lines);

  const QStringList& verwendungszweckzeilen() const { return verwendungszweckzeilen_; }

  // Written from the purpose declaration, line by line in its positions: the lines given, the
  // leading empty ones left out; the positions after them are not written at all.
  const KvHBCIGroupDeclaration* declaration() const override;
  KvHBCIElement value(const char* key) const override;

 private:
  QStringList verwendungszweckzeilen_;
  // The first line written: the first non-empty one.
  qsizetype firstWritten_ = 0;
};
