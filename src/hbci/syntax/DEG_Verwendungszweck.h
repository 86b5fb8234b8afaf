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

  // The lines are one repeated element: written here as many as there are (the declaration lists
  // the positions the answer parser reads).
  KvHBCILayout layout() const override;

 private:
  QStringList verwendungszweckzeilen_;
};
