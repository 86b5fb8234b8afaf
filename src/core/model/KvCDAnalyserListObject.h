#pragma once

#include "KvCDAnalyserListObjectBase.h"
#include "KvCDCachedColor.h"

#include <optional>

// An element of the budget, chart and report trees; gives sync identity at insertion for all of
// them.
class KvCDAnalyserListObject : public KvCDAnalyserListObjectBase {
 public:
  using KvCDAnalyserListObjectBase::KvCDAnalyserListObjectBase;

  // Drops the cached colour (after a change that bypassed the setters).
  virtual void clearColorCache() { m_color.clear(); }

  std::optional<KvColor> colorObject() { return m_color.colorFromData(color()); }
  // Stores the colour's data, or none, through `setColor` (stamping).
  void setColorObject(const std::optional<KvColor>& color) {
    setColor(color ? color->data() : QByteArray());
  }
  void setColor(const QByteArray& data);

  // `name`, or the localised "_NO_TITLE" when it is empty.
  QString name_for_gui() const;

  // True when `folder` is this object's folder or a folder above it.
  bool isIncludedInAnalyserList(const KvCDAnalyserList* folder) const;

 private:
  KvCDCachedColor m_color;

 public:
};
