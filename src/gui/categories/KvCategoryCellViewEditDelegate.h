#pragma once

class KvCDCategory;

// Told by a category cell when its open/close indicator was clicked.
class KvCategoryCellViewEditDelegate {
 public:
  virtual ~KvCategoryCellViewEditDelegate() = default;
  virtual void changeCategoryOpenStateFor(KvCDCategory* category) = 0;
};
