#pragma once

#include "Decimal.h"

#include <QtCore/QString>

#include <optional>

class KvCImportQIFAccountObject;
class KvCImportQIFCategoryObject;

// One split of a QIF transaction ("S", "E", "$" lines). A plain record owned by its entry.
class KvCImportQIFSplitEntryObject {
 public:
  KvCImportQIFCategoryObject* category = nullptr;  // "S" before any "[", not owned
  // The account an "S" value names in brackets: a transfer to it, never a category.
  std::optional<QString> transferAccountName;
  std::optional<QString> name;    // the split's memo
  std::optional<QString> amount;  // the "$" text, unchanged
  // Set by the entry phase.
  KvCImportQIFAccountObject* transferAccount = nullptr;
  std::optional<kvp::Decimal> realAmount;
};
