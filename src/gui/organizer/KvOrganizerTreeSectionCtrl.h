#pragma once

#include "KvOrganizerSectionCtrl.h"

#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

// A section showing one tree of folders and elements (accounts, depots and stocks, budget
// folders and budgets): a head row on top, then one row per member in tree pre-order; members of
// closed folders keep hidden rows stacked on their folder's row. Rebuilds reuse rows by element
// identity. The sections differ in their tree, their rows and their row heights only. Main
// thread only.
class KvOrganizerTreeSectionCtrl : public KvOrganizerSectionCtrl {
 public:
  // One row size for the whole sidebar.
  static const QString kCellSizeKey;  // "KvAppSettingsOrganizerCellSizeKey"

  ~KvOrganizerTreeSectionCtrl() override;

  double rebuiltObjects() override;
  // The height of the rows of a folder's members (whole points).
  uint64_t neededHeightForListObjects(const kvp::ManagedObject* list) const;
  // Reads the row size setting; absent is size 1.
  void updateCellSizes() override;
  uint32_t cellMode() const { return cellMode_; }
  // Any mode other than 2 and 3 is mode 1; an unchanged mode does nothing, a new one rebuilds.
  void setCellMode(uint64_t mode);
  double folderRowHeight() const { return folderRowHeight_; }
  double rowDistance() const override { return distance_; }

 protected:
  struct RowSizes {
    double folder, element, distance;
  };

  KvOrganizerTreeSectionCtrl() = default;

  virtual RowSizes rowSizesForMode(uint32_t mode) const = 0;
  // The root folder (null for none).
  virtual kvp::ManagedObject* rootList() const = 0;
  // A folder's members in their order.
  virtual std::vector<kvp::ManagedObject*> membersOfList(const kvp::ManagedObject* list) const = 0;
  // A new row showing the element, registered as the section's rows are.
  virtual std::shared_ptr<KvOrganizerStdElementLayer> makeRow(kvp::ManagedObject* element) = 0;
  // The head row, read again from its element and in the section layer.
  virtual KvOrganizerStdElementLayer* preparedHeadRow() = 0;

  // The icon of a folder row.
  QRectF folderClickZoneOfRow(const KvOrganizerStdElementLayer* row) const override;
  void removeRow(const std::shared_ptr<KvOrganizerStdElementLayer>& row);
  static bool isLive(const kvp::ManagedObject* object);

  double elementRowHeight_ = 0;

 private:
  using Recycled =
      std::unordered_map<const kvp::ManagedObject*, std::shared_ptr<KvOrganizerStdElementLayer>>;
  // What a rebuild reads of the tree, each once: the live members the section shows of every
  // folder, open or closed.
  struct ShownMember {
    kvp::ManagedObject* element;
    bool folder, open;
  };
  using ShownTree = std::unordered_map<const kvp::ManagedObject*, std::vector<ShownMember>>;
  void readShownTree(const kvp::ManagedObject* list, ShownTree* tree) const;
  // neededHeightForListObjects over a tree read before.
  uint64_t shownHeight(const ShownTree& tree, const kvp::ManagedObject* list) const;
  double buildLayerFor(const kvp::ManagedObject* list, double pos, double depth, bool hidden,
                       const QRectF& hiddenFrame, const ShownTree& tree, Recycled* recycled);

  uint32_t cellMode_ = 0;
  double rowWidth_ = 200;
  double folderRowHeight_ = 0, distance_ = 0;
};
