#pragma once

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QString>

#include <optional>

#include "Decimal.h"

// A list row that draws its texts itself and offers them to assistive technologies as its
// children: each drawn part a static text with its spoken name and its place in the row, after
// the row's own child widgets. The parts are read from the row each time they are asked, so a
// reused row speaks its new object. A row class installs the interface once
// (`installAccessibleFactory`) before its first row is made. Main thread only.
class KvRowAccessibleParts {
 public:
  struct Part {
    QString name;
    QRectF frame;  // in the row (y down)
  };
  virtual ~KvRowAccessibleParts() = default;
  // The drawn parts in reading order.
  virtual QList<Part> accessibleParts() const = 0;
  static void installAccessibleFactory();
  // What assistive technologies read for a drawn amount, as an amount view speaks its own:
  // "Amount" and the amount spoken in `currencyCode`.
  static QString spokenAmount(const std::optional<kvp::Decimal>& amount,
                              const QString& currencyCode);
};
