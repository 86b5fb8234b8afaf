#pragma once

#include <QtCore/QString>

#include <memory>
#include <vector>

// One category read from a category file of the previous version, before it is created: its
// name, key words, colour and children in file order. Owns its children; the parent is a
// non-owning back reference. Not copyable; one thread.
class KvCCategoryImportCategoryDummyObject {
 public:
  explicit KvCCategoryImportCategoryDummyObject(
      KvCCategoryImportCategoryDummyObject* superCat = nullptr)
      : superCat_(superCat) {}
  KvCCategoryImportCategoryDummyObject(const KvCCategoryImportCategoryDummyObject&) = delete;
  KvCCategoryImportCategoryDummyObject& operator=(const KvCCategoryImportCategoryDummyObject&) =
      delete;

  KvCCategoryImportCategoryDummyObject* superCat() const { return superCat_; }
  const QString& categoryName() const { return categoryName_; }
  void setCategoryName(const QString& name) { categoryName_ = name; }
  const std::vector<std::unique_ptr<KvCCategoryImportCategoryDummyObject>>& subcategories() const {
    return subcategories_;
  }
  // Appends `child` (nothing for none) and answers it.
  KvCCategoryImportCategoryDummyObject* addSubcategory(
      std::unique_ptr<KvCCategoryImportCategoryDummyObject> child);
  const QString& keywords() const { return keywords_; }
  void appendKeywords(const QString& text) { keywords_ += text; }
  double redColorValue() const { return red_; }
  double greenColorValue() const { return green_; }
  double blueColorValue() const { return blue_; }
  // Each component is kept within 0…1; NaN becomes 0.
  void setRedColorValue(double value) { red_ = clamped(value); }
  void setGreenColorValue(double value) { green_ = clamped(value); }
  void setBlueColorValue(double value) { blue_ = clamped(value); }
  bool finished() const { return finished_; }
  void setFinished(bool finished) { finished_ = finished; }

  static double clamped(double value);

 private:
  KvCCategoryImportCategoryDummyObject* superCat_;
  QString categoryName_;
  std::vector<std::unique_ptr<KvCCategoryImportCategoryDummyObject>> subcategories_;
  QString keywords_;
  double red_ = 0;
  double green_ = 0;
  double blue_ = 0;
  bool finished_ = false;
};
