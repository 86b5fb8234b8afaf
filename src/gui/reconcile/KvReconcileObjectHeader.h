#pragma once

#include <QtCore/QString>

// The header row of one group of the periods list: the group's title. A plain value.
class KvReconcileObjectHeader {
 public:
  explicit KvReconcileObjectHeader(const QString& title) : title_(title) {}
  const QString& title() const { return title_; }

 private:
  QString title_;
};
