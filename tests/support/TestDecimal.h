#pragma once

// The decimal maker many tests share (see TestValues.h for why it lives here).

#include "Decimal.h"

#include <QtCore/QString>

namespace kvtest {

// A decimal from its plain notation ("12.50", "-3").
inline kvp::Decimal dec(const char* text) {
  return kvp::Decimal::fromString(QString::fromLatin1(text));
}

}  // namespace kvtest
