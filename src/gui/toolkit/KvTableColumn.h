#pragma once

#include <QtCore/QString>

#include "KvTableHeaderCell.h"

// A column of a table: identifier, width within its limits, whether its text cells may be
// edited, and the header cell with its title. The table owns its columns.
class KvTableColumn {
 public:
  explicit KvTableColumn(const QString& identifier, double width = 100);

  const QString& identifier() const { return identifier_; }
  double width() const { return width_; }
  // Clamped to the minimum and maximum width.
  void setWidth(double width);
  double minWidth() const { return minWidth_; }
  void setMinWidth(double width);
  double maxWidth() const { return maxWidth_; }
  void setMaxWidth(double width);
  bool isEditable() const { return editable_; }
  void setEditable(bool editable) { editable_ = editable; }
  KvTableHeaderCell& headerCell() { return headerCell_; }
  const KvTableHeaderCell& headerCell() const { return headerCell_; }
  const QString& title() const { return headerCell_.stringValue(); }
  void setTitle(const QString& title) { headerCell_.setStringValue(title); }

 private:
  QString identifier_;
  KvTableHeaderCell headerCell_;
  double width_ = 100;
  double minWidth_ = 10;
  double maxWidth_ = 1.0e6;
  bool editable_ = true;
};
