#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

class KvCDCategory;

// One level of the category tree a QIF file names ("Car:Fuel" is Fuel below Car). The records
// are owned by the importer's flat list (a path thousands of levels deep must not be torn
// down recursively); `subCategories` only points into it.
class KvCImportQIFCategoryObject {
 public:
  QString name;
  // The lower-case name, given when the reader puts the record into the tree.
  QString keywords;
  QString statement;
  // Made on the first addSubCategory (empty before).
  QList<KvCImportQIFCategoryObject*> subCategories;
  // Set by the category phase (not owned).
  KvCDCategory* realCategory = nullptr;

  void addSubCategory(KvCImportQIFCategoryObject* category) {
    if (category) subCategories.append(category);
  }
};
