#pragma once

#include "KvCDStockListObjectBase.h"
#include "KvCDCachedColor.h"

#include <optional>

// An element of the stock tree (a security or a folder); gives sync identity at insertion for
// both.
class KvCDStockListObject : public KvCDStockListObjectBase {
 public:
  using KvCDStockListObjectBase::KvCDStockListObjectBase;

  // Drops the cached colour (after a change that bypassed the setters).
  virtual void clearColorCache() { m_color.clear(); }

  std::optional<KvColor> colorObject() { return m_color.colorFromData(color()); }
  // Stores the colour's data, or none, through `setColor` (stamping).
  void setColorObject(const std::optional<KvColor>& color) {
    setColor(color ? color->data() : QByteArray());
  }
  void setColor(const QByteArray& data);

  // `name`, or the localised "_STOCKS_UNNAMED_STOCK" when it is empty.
  QString name_for_gui() const;

 private:
  KvCDCachedColor m_color;

 public:
};
