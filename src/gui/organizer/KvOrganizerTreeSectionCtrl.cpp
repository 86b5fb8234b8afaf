/*
 * Turns a tree of folders and elements into a flat list of rows, stacked downwards from a 20-point
 * title row. A rebuild first copies the live members into a ShownTree, then takes both the height
 * and the row positions from that copy, so the two agree on membership and open states. Rows are
 * reused by element. Members of closed folders get rows too, faded out at the folder's place, so
 * that opening and closing can animate.
 */
#include "KvOrganizerTreeSectionCtrl.h"

#include <QtCore/QSet>

#include "KvLayer.h"
#include "KvOrganizerListRowLayer.h"
#include "ManagedObject.h"
#include "Transaction.h"
#include "UserDefaults.h"

const QString KvOrganizerTreeSectionCtrl::kCellSizeKey =
    QStringLiteral("KvAppSettingsOrganizerCellSizeKey");

namespace {

// An unset open state counts as closed.
bool treeFolderIsOpen(const kvp::ManagedObject* list) {
  return list->valueForKey(QStringLiteral("is_open")).toBool();
}

}  // namespace

KvOrganizerTreeSectionCtrl::~KvOrganizerTreeSectionCtrl() {
  for (const auto& row : listLayerObjs_) removeRow(row);
}

bool KvOrganizerTreeSectionCtrl::isLive(const kvp::ManagedObject* object) {
  return object && !object->isDeleted() && object->managedObjectContext();
}

QRectF KvOrganizerTreeSectionCtrl::folderClickZoneOfRow(
    const KvOrganizerStdElementLayer* row) const {
  if (auto* listRow = dynamic_cast<const KvOrganizerListRowLayer*>(row))
    return listRow->folderClickZone();
  return QRectF();
}

void KvOrganizerTreeSectionCtrl::updateCellSizes() {
  const kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  // An unset key means 1. A negative stored number becomes a huge unsigned value here, which
  // setCellMode turns into 1 as well.
  setCellMode(defaults.objectForKey(kCellSizeKey).isValid()
                  ? uint64_t(defaults.integerForKey(kCellSizeKey))
                  : 1);
}

void KvOrganizerTreeSectionCtrl::setCellMode(uint64_t mode) {
  // Rows place nothing in an unknown mode: every other value is the default size.
  const uint32_t normalised = mode == 2 || mode == 3 ? uint32_t(mode) : 1;
  if (normalised == cellMode_) return;
  cellMode_ = normalised;
  // The sizes must be in place before the rebuild, which reads them for the section's height and
  // the rows' frames.
  const RowSizes sizes = rowSizesForMode(cellMode_);
  folderRowHeight_ = sizes.folder, elementRowHeight_ = sizes.element, distance_ = sizes.distance;
  rebuiltObjects();
}

uint64_t KvOrganizerTreeSectionCtrl::neededHeightForListObjects(
    const kvp::ManagedObject* list) const {
  // Reads the objects directly instead of a ShownTree, and leaves out the title row's 20 points.
  if (!isLive(list)) return 0;
  uint64_t height = 0;
  for (kvp::ManagedObject* member : membersOfList(list)) {
    if (!isLive(member) || !ownsElement(member)) continue;
    if (!isFolderElement(member)) {
      height += uint64_t(elementRowHeight_ + distance_);
    } else {
      height += uint64_t(folderRowHeight_ + distance_);
      if (treeFolderIsOpen(member)) height += neededHeightForListObjects(member);
    }
  }
  return height;
}

void KvOrganizerTreeSectionCtrl::readShownTree(const kvp::ManagedObject* list,
                                               ShownTree* tree) const {
  std::vector<ShownMember>& members = (*tree)[list];  // stays in place as the map grows
  for (kvp::ManagedObject* member : membersOfList(list)) {
    if (!isLive(member) || !ownsElement(member)) continue;
    const bool folder = isFolderElement(member);
    members.push_back({member, folder, folder && treeFolderIsOpen(member)});
  }
  // Closed folders are read as well, since buildLayerFor makes rows for their members; only the
  // height leaves those out.
  for (const ShownMember& member : members)
    if (member.folder) readShownTree(member.element, tree);
}

uint64_t KvOrganizerTreeSectionCtrl::shownHeight(const ShownTree& tree,
                                                 const kvp::ManagedObject* list) const {
  const auto found = tree.find(list);
  // A root that is not live was never read, so it counts 0 and the section keeps just its title
  // row.
  if (found == tree.end()) return 0;
  uint64_t height = 0;
  for (const ShownMember& member : found->second) {
    if (!member.folder) {
      height += uint64_t(elementRowHeight_ + distance_);
    } else {
      height += uint64_t(folderRowHeight_ + distance_);
      // With 30 for a folder, 40 for an element and a distance of 2, a folder of two elements adds
      // 32 when closed and 116 when open.
      if (member.open) height += shownHeight(tree, member.element);
    }
  }
  return height;
}

void KvOrganizerTreeSectionCtrl::removeRow(const std::shared_ptr<KvOrganizerStdElementLayer>& row) {
  const kvp::Transaction noActions(true);
  row->removeFromSuperlayerAndManager();
}

double KvOrganizerTreeSectionCtrl::rebuiltObjects() {
  // Noted by element before the list is emptied, so the selection can be put back on the rows
  // showing the same elements.
  QSet<const kvp::ManagedObject*> selected;
  for (const auto& row : listLayerObjs_)
    if (row->selected()) selected.insert(row->representedElement());
  Recycled recycled;
  for (const auto& row : listLayerObjs_) recycled.emplace(row->representedElement(), row);
  listLayerObjs_.clear();
  kvp::ManagedObject* root = rootList();
  ShownTree tree;
  if (isLive(root)) readShownTree(root, &tree);
  const double height = 20.0 + double(shownHeight(tree, root));
  // Must come before the first placeRow, which needs the shift of the top edge to animate a row
  // from its old place.
  beginRebuild(height);
  KvOrganizerStdElementLayer* head = preparedHeadRow();
  // Rows keep the organizer's width once it has one, so a rebuild does not make them jump.
  rowWidth_ = sectionLayer_->bounds().width() > 0 ? sectionLayer_->bounds().width() : 200;
  // y runs up, so the title is at the top: at a height of 136 it covers 116 to 136 and the rows
  // start below 116.
  placeRow(head, QRectF(0, height - 20, rowWidth_, 20), 1, true);
  head->layoutSublayers();
  if (isLive(root)) buildLayerFor(root, height - 20, 0, false, QRectF(), tree, &recycled);
  // buildLayerFor takes each row it reuses out of the map, so what is left has no place in the new
  // tree.
  for (const auto& entry : recycled) removeRow(entry.second);
  for (const auto& row : listLayerObjs_)
    if (selected.contains(row->representedElement())) row->setSelected(true);
  head->setContentsScale(scaleFactor_);
  for (const auto& row : listLayerObjs_) row->setContentsScale(scaleFactor_);
  {
    const kvp::Transaction noActions(true);
    const QRectF old = sectionLayer_->frame();
    sectionLayer_->setFrame(QRectF(old.x(), old.y(), old.width() > 0 ? old.width() : 200, height));
  }
  endRebuild();
  return height;
}

double KvOrganizerTreeSectionCtrl::buildLayerFor(const kvp::ManagedObject* list, double pos,
                                                 double depth, bool hidden,
                                                 const QRectF& hiddenFrame, const ShownTree& tree,
                                                 Recycled* recycled) {
  const auto members = tree.find(list);
  if (members == tree.end()) return pos;
  for (const ShownMember& shown : members->second) {
    kvp::ManagedObject* member = shown.element;
    const bool folder = shown.folder;
    std::shared_ptr<KvOrganizerStdElementLayer> row;
    const auto found = recycled->find(member);
    const bool reused = found != recycled->end();
    if (reused) {
      row = found->second;
      recycled->erase(found);
      row->setCellMode(cellMode_);
      row->updateFromRepresentedElement();
    } else {
      const kvp::Transaction noActions(true);
      row = makeRow(member);
      row->setCellMode(cellMode_);
      sectionLayer_->addSublayer(row);
    }
    row->setDepth(depth);
    listLayerObjs_.push_back(row);
    const double rowHeight = folder ? folderRowHeight_ : elementRowHeight_;
    if (hidden) {
      // The row goes to the frame handed down from its closed folder, at opacity 0, and pos stays
      // as it is, so it takes no room.
      placeRow(row.get(), hiddenFrame, 0, reused);
      hideAfterAnimation(row);
    } else {
      {
        const kvp::Transaction noActions(true);
        // A reused row may have been hidden by an earlier completion and must be shown again
        // before it can fade in.
        row->setHidden(false);
      }
      // pos is the row's upper edge: at 100, with a height of 30 and a distance of 2, the row
      // covers 70 to 100 and the next one starts at 68.
      placeRow(row.get(), QRectF(0, pos - rowHeight, rowWidth_, rowHeight), 1, reused);
      pos -= rowHeight + distance_;
    }
    row->layoutSublayers();
    // The hidden state is passed down, so an open folder inside a closed one keeps its members
    // hidden too.
    if (folder)
      pos = buildLayerFor(member, pos, depth + 20, hidden || !shown.open, row->frame(), tree,
                          recycled);
  }
  return pos;
}
