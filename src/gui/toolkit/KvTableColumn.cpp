/*
 * Keeps a column's width between its limits by passing each change of width or limit through
 * setWidth.
 */
#include "KvTableColumn.h"

#include <algorithm>

KvTableColumn::KvTableColumn(const QString& identifier, double width) : identifier_(identifier) {
  setWidth(width);
}

void KvTableColumn::setWidth(double width) {
  // A minimum above the maximum wins, since std::clamp needs ordered bounds.
  width_ = std::clamp(width, minWidth_, std::max(minWidth_, maxWidth_));
}

void KvTableColumn::setMinWidth(double width) {
  minWidth_ = std::max(0.0, width);
  setWidth(width_);
}

void KvTableColumn::setMaxWidth(double width) {
  maxWidth_ = std::max(0.0, width);
  setWidth(width_);
}
