#pragma once

#include "KvColor.h"

#include <QtCore/QByteArray>

#include <optional>

// The colour object made from an entity's `color` data, kept in memory until cleared.
// Thread: the thread of the owner's context.
class KvCDCachedColor {
 public:
  // The cached colour, else the colour read from `data` (none for empty or malformed data).
  std::optional<KvColor> colorFromData(const QByteArray& data) {
    if (!m_known) {
      m_color = data.isEmpty() ? std::nullopt : KvColor::initWithData(data);
      m_known = true;
    }
    return m_color;
  }
  void clear() {
    m_color.reset();
    m_known = false;
  }

 private:
  std::optional<KvColor> m_color;
  bool m_known = false;
};
