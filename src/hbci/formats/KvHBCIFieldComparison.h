#pragma once

#include <QtCore/QString>

// How two statement entries compare a text field when deciding whether they are the same entry:
// a field missing (null) on either side tells them not apart.
class KvHBCIFieldComparison {
 public:
  static bool differsWhenBothSet(const QString& a, const QString& b) {
    return !a.isNull() && !b.isNull() && a != b;
  }
};
