#pragma once

#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QRectF>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class KvLayer;
class KvOrganizerStdElementLayer;

namespace kvp {
class Layer;
class ManagedObject;
}  // namespace kvp

// The shared part of the organizer's sections (accounts now; stocks, budgets and card readers
// build on it): one section layer holding the rows in display order, the geometry and hit-test
// questions of the organizer controller, the row-size mode and the animated rebuild.
//
// Rows are found by the identity of their element. Points and rectangles named "superlayer"
// are in the organizer's main layer (y down); "local" ones in the section layer (y up).
//
// Animation: a rebuild moves reused rows to their new frames and opacities with explicit
// 0.25 s animations on the organizer's clock (`setClock`) and afterwards hides the rows that
// have faded out; `advanceToTime` runs those completions once the clock passed their end.
// Without a clock, or while a transaction disables actions, nothing animates and the completion
// runs at once. Main thread only.
class KvOrganizerSectionCtrl {
 public:
  static constexpr double kAnimationDuration = 0.25;

  KvOrganizerSectionCtrl();
  virtual ~KvOrganizerSectionCtrl();
  KvOrganizerSectionCtrl(const KvOrganizerSectionCtrl&) = delete;
  KvOrganizerSectionCtrl& operator=(const KvOrganizerSectionCtrl&) = delete;

  const std::shared_ptr<KvLayer>& sectionLayer() const { return sectionLayer_; }
  // Rebuilds the rows; returns the section's height.
  virtual double rebuiltObjects() = 0;
  // Whether the element belongs to this section's family.
  virtual bool ownsElement(kvp::ManagedObject* element) const = 0;
  // Whether the element is a folder of this section's kind.
  virtual bool isFolderElement(kvp::ManagedObject* element) const = 0;
  virtual void updateCellSizes() {}
  // The gap after each row.
  virtual double rowDistance() const = 0;

  double neededHeight() const;
  // Takes the superlayer's x and width; gives every row that width.
  virtual void layoutSublayers();
  double scaleFactor() const { return scaleFactor_; }
  // Ignored unless greater than 0.
  virtual void setScaleFactor(double scale);

  qsizetype countOfDisplayedObjects() const { return qsizetype(listLayerObjs_.size()); }
  QList<kvp::ManagedObject*> representedElements() const;
  kvp::ManagedObject* firstElementInList() const;
  kvp::ManagedObject* lastElementInList() const;
  KvOrganizerStdElementLayer* layerForElement(const kvp::ManagedObject* element) const;
  static KvOrganizerStdElementLayer* layerForElementInArray(
      const kvp::ManagedObject* element,
      const std::vector<std::shared_ptr<KvOrganizerStdElementLayer>>& rows);
  void setElementToSelected(const kvp::ManagedObject* element, bool selected);
  QRectF localFrameOfElementLayerIgnoreSpaces(const kvp::ManagedObject* element,
                                              bool ignoreSpaces) const;
  QRectF frameOfElementLayerIgnoreSpaces(const kvp::ManagedObject* element,
                                         bool ignoreSpaces) const;
  QRectF frameOfElementLayer(const kvp::ManagedObject* element) const {
    return frameOfElementLayerIgnoreSpaces(element, false);
  }
  kvp::ManagedObject* elementAtSuperlayerLayerPositionIgnoreSpaces(const QPointF& point,
                                                                   bool ignoreSpaces) const;
  kvp::ManagedObject* elementIfPointInFolderClickZone(const QPointF& point) const;
  bool isLastElementRegionAtPosition(const QPointF& point) const;
  // 0 for a member of the root list, 20 per folder level below it, -20 without a parent list;
  // 0 for an element without a row.
  double insetValueForElement(const kvp::ManagedObject* element) const;
  static double standradFolderInsetValue() { return 20; }
  const std::vector<std::shared_ptr<KvOrganizerStdElementLayer>>& rows() const {
    return listLayerObjs_;
  }

  // The organizer's clock (seconds); none: no animation.
  void setClock(std::function<double()> clock) { clock_ = std::move(clock); }
  // Runs the completions whose animations ended by `time`.
  void advanceToTime(double time);
  bool hasPendingCompletions() const { return !pending_.empty(); }
  // Called after every rebuild (the organizer lays out again).
  void setRebuiltCallback(std::function<void()> callback) { rebuilt_ = std::move(callback); }

 protected:
  // The parent list of an element (null for none); the section's family decides.
  virtual kvp::ManagedObject* parentListOfElement(const kvp::ManagedObject* element) const = 0;
  // The click zone of a folder row in the row's coordinates; empty for other rows.
  virtual QRectF folderClickZoneOfRow(const KvOrganizerStdElementLayer* row) const = 0;

  // One rebuild's animations: begun by beginRebuild with the section's height after the rebuild,
  // finished by endRebuild.
  void beginRebuild(double newHeight);
  // Moves a row to a frame and opacity, animated from its current ones when the rebuild
  // animates and the row was already placed.
  void placeRow(KvOrganizerStdElementLayer* row, const QRectF& frame, double opacity, bool animate);
  // Remembers a row to hide once the animations end (when it has faded out).
  void hideAfterAnimation(const std::shared_ptr<KvOrganizerStdElementLayer>& row);
  void endRebuild();

  std::shared_ptr<KvLayer> sectionLayer_;
  std::vector<std::shared_ptr<KvOrganizerStdElementLayer>> listLayerObjs_;
  double scaleFactor_ = 1.0;

 private:
  struct Completion {
    double endTime;
    std::vector<std::weak_ptr<KvOrganizerStdElementLayer>> rows;
  };
  static void runCompletion(const Completion& completion);

  std::function<double()> clock_;
  std::function<void()> rebuilt_;
  bool animating_ = false;
  double rebuildTime_ = 0;
  // How far the section's top edge moves up in its own coordinates (y up from its bottom edge)
  // in this rebuild: a row's old place counts from the old top edge.
  double rise_ = 0;
  Completion current_;
  std::vector<Completion> pending_;
};
