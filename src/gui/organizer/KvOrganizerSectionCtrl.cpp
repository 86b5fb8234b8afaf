/*
 * Holds one section's layer and its list of rows, answers which element lies where, and animates
 * the rows when the section is rebuilt. A rebuild runs in a fixed order: beginRebuild records the
 * old height and the start time, placeRow and hideAfterAnimation handle single rows, and
 * endRebuild closes it. Rows that have faded out are hidden later by advanceToTime, or at once
 * when nothing animates. Points arrive in superlayer coordinates and are mapped into the section's
 * flipped space before they are compared with rows.
 */
#include "KvOrganizerSectionCtrl.h"

#include "BasicAnimation.h"
#include "KvLayer.h"
#include "KvOrganizerRowSupport.h"
#include "KvOrganizerStdElementLayer.h"
#include "ManagedObject.h"
#include "Transaction.h"

#include <cmath>

KvOrganizerSectionCtrl::KvOrganizerSectionCtrl() : sectionLayer_(std::make_shared<KvLayer>()) {
  // Flipped against the top-down main layer: inside the section y runs upwards.
  sectionLayer_->setGeometryFlipped(true);
}

KvOrganizerSectionCtrl::~KvOrganizerSectionCtrl() = default;

double KvOrganizerSectionCtrl::neededHeight() const { return sectionLayer_->frame().height(); }

void KvOrganizerSectionCtrl::layoutSublayers() {
  // Rows take the new width at once; with actions enabled, a plain resize could start implicit
  // animations.
  const kvp::Transaction noActions(true);
  const double width = kvorganizer::fitSectionToSuperlayer(*sectionLayer_);
  for (const auto& layer : sectionLayer_->sublayers()) {
    // Other sublayers of the section keep their frames.
    if (!dynamic_cast<KvOrganizerStdElementLayer*>(layer.get())) continue;
    const QRectF frame = layer->frame();
    layer->setFrame(QRectF(frame.x(), frame.y(), width, frame.height()));
    layer->layoutSublayers();
  }
}

void KvOrganizerSectionCtrl::setScaleFactor(double scale) {
  // Written as a negation so that NaN is refused along with zero and negative scales.
  if (!(scale > 0)) return;
  scaleFactor_ = scale;
  for (const auto& layer : sectionLayer_->sublayers()) layer->setContentsScale(scale);
}

QList<kvp::ManagedObject*> KvOrganizerSectionCtrl::representedElements() const {
  QList<kvp::ManagedObject*> elements;
  for (const auto& row : listLayerObjs_) elements.append(row->representedElement());
  return elements;
}

kvp::ManagedObject* KvOrganizerSectionCtrl::firstElementInList() const {
  return listLayerObjs_.empty() ? nullptr : listLayerObjs_.front()->representedElement();
}

kvp::ManagedObject* KvOrganizerSectionCtrl::lastElementInList() const {
  return listLayerObjs_.empty() ? nullptr : listLayerObjs_.back()->representedElement();
}

KvOrganizerStdElementLayer* KvOrganizerSectionCtrl::layerForElement(
    const kvp::ManagedObject* element) const {
  return layerForElementInArray(element, listLayerObjs_);
}

KvOrganizerStdElementLayer* KvOrganizerSectionCtrl::layerForElementInArray(
    const kvp::ManagedObject* element,
    const std::vector<std::shared_ptr<KvOrganizerStdElementLayer>>& rows) {
  // Without this check a null element would match a row that represents nothing.
  if (!element) return nullptr;
  for (const auto& row : rows)
    if (row->representedElement() == element) return row.get();
  return nullptr;
}

void KvOrganizerSectionCtrl::setElementToSelected(const kvp::ManagedObject* element,
                                                  bool selected) {
  if (KvOrganizerStdElementLayer* row = layerForElement(element)) row->setSelected(selected);
}

QRectF KvOrganizerSectionCtrl::localFrameOfElementLayerIgnoreSpaces(
    const kvp::ManagedObject* element, bool ignoreSpaces) const {
  const KvOrganizerStdElementLayer* row = layerForElement(element);
  if (!row) return QRectF();
  QRectF frame = row->frame();
  if (ignoreSpaces) {
    // Half the gap goes below the row and the rest above, so the widened frames of rows one gap
    // apart meet without overlapping. With a gap of 4, a row at y 40 and height 30 becomes y 38
    // and height 34. An odd gap of 3 gives 2 points below and 1 above.
    const double gap = rowDistance();
    frame.moveTop(frame.y() - std::round(gap / 2));
    frame.setHeight(frame.height() + gap);
  }
  return frame;
}

QRectF KvOrganizerSectionCtrl::frameOfElementLayerIgnoreSpaces(const kvp::ManagedObject* element,
                                                               bool ignoreSpaces) const {
  const QRectF local = localFrameOfElementLayerIgnoreSpaces(element, ignoreSpaces);
  // An element without a row must give an empty rectangle; mapping the empty local one could
  // return it shifted to the section's position.
  if (!(local.height() > 0)) return QRectF();
  return sectionLayer_->transformToSuperlayer().mapRect(local);
}

kvp::ManagedObject* KvOrganizerSectionCtrl::elementAtSuperlayerLayerPositionIgnoreSpaces(
    const QPointF& point, bool ignoreSpaces) const {
  if (!sectionLayer_->frame().contains(point)) return nullptr;
  const QPointF local = sectionLayer_->transformToSuperlayer().inverted().map(point);
  const double gap = rowDistance();
  for (const auto& row : listLayerObjs_) {
    QRectF frame = row->frame();
    if (ignoreSpaces) {
      // The half gap is not rounded here. A point exactly on the border of two widened rows
      // belongs to the one earlier in the list, since contains() includes the edges.
      frame.moveTop(frame.y() - gap / 2);
      frame.setHeight(frame.height() + gap);
    }
    if (frame.contains(local)) return row->representedElement();
  }
  return nullptr;
}

kvp::ManagedObject* KvOrganizerSectionCtrl::elementIfPointInFolderClickZone(
    const QPointF& point) const {
  if (!sectionLayer_->frame().contains(point)) return nullptr;
  const QPointF local = sectionLayer_->transformToSuperlayer().inverted().map(point);
  for (const auto& row : listLayerObjs_) {
    if (!isFolderElement(row->representedElement())) continue;
    // The click zone is in the row's own coordinates, so it is mapped into the section before the
    // comparison with the local point.
    const QRectF zone = row->transformToSuperlayer().mapRect(folderClickZoneOfRow(row.get()));
    if (zone.contains(local)) return row->representedElement();
  }
  return nullptr;
}

bool KvOrganizerSectionCtrl::isLastElementRegionAtPosition(const QPointF& point) const {
  if (listLayerObjs_.empty()) return false;
  // A last row at y 10 with a gap of 4 has a widened frame starting at 8, which puts the band from
  // 0 to 8. With no gap the band has no height and the answer is false. The section's frame is not
  // tested here, unlike in the element lookups.
  const QRectF last = localFrameOfElementLayerIgnoreSpaces(lastElementInList(), true);
  const double gap = rowDistance();
  // The band right below the last row's widened frame (y up: below means smaller y).
  const QRectF band(last.x(), last.y() - 2 * gap, last.width(), 2 * gap);
  const QPointF local = sectionLayer_->transformToSuperlayer().inverted().map(point);
  return band.height() > 0 && band.contains(local);
}

double KvOrganizerSectionCtrl::insetValueForElement(const kvp::ManagedObject* element) const {
  if (!layerForElement(element)) return 0;
  int lists = 0;
  for (kvp::ManagedObject* list = parentListOfElement(element); list;
       list = parentListOfElement(list))
    ++lists;
  // An element outside any list gets -20, one in a single list 0, and each further level adds 20,
  // so two nested lists give 20. An element without a row has already returned 0.
  if (lists == 0) return -20;
  return 20.0 * (lists - 1);
}

void KvOrganizerSectionCtrl::beginRebuild(double newHeight) {
  const double oldHeight = sectionLayer_->frame().height();
  // Must run before the section layer gets its new height, since the old one is read from its
  // frame. A section that had no height has no earlier top edge to compare with, so its rise is 0.
  rise_ = oldHeight > 0 ? newHeight - oldHeight : 0;
  animating_ = clock_ && !kvp::Transaction::disableActions();
  // One start time is shared by all rows of the rebuild, so they move together and their
  // completion falls due at one moment.
  rebuildTime_ = animating_ ? clock_() : 0;
  current_ = Completion{rebuildTime_ + kAnimationDuration, {}};
}

void KvOrganizerSectionCtrl::placeRow(KvOrganizerStdElementLayer* row, const QRectF& frame,
                                      double opacity, bool animate) {
  // The old values have to be read before the block below overwrites them, as the animations start
  // from them. The layer itself takes its final values at once, without implicit actions, so a
  // rebuild that does not animate is finished there.
  const QPointF oldPosition = row->position();
  const QRectF oldBounds = row->bounds();
  const double oldOpacity = row->opacity();
  {
    const kvp::Transaction noActions(true);
    row->setFrame(frame);
    row->setOpacity(opacity);
  }
  if (!animate || !animating_) return;
  const auto addFrom = [&](const char* key, const kvp::AnimationValue& from) {
    auto animation =
        std::make_unique<kvp::BasicAnimation>(QString::fromLatin1(key), kAnimationDuration);
    animation->fromValue = from;
    animation->beginTime = rebuildTime_;
    row->addAnimation(std::move(animation), QString::fromLatin1(key));
  };
  // Rows are placed from the section's top edge down: a row whose place on the screen stays
  // does not move, whatever the section's height does below it.
  const QPointF from = oldPosition + QPointF(0, rise_);
  if (from != row->position()) addFrom("position", from);
  if (oldBounds != row->bounds()) addFrom("bounds", oldBounds);
  if (oldOpacity != opacity) addFrom("opacity", oldOpacity);
}

void KvOrganizerSectionCtrl::hideAfterAnimation(
    const std::shared_ptr<KvOrganizerStdElementLayer>& row) {
  current_.rows.push_back(row);
}

void KvOrganizerSectionCtrl::endRebuild() {
  // Without animation the faded rows are hidden right away; otherwise they wait in pending_ for
  // advanceToTime. The rebuild's state is reset before rebuilt_ is called, so the callback finds
  // the rebuild closed.
  if (!animating_) {
    runCompletion(current_);
  } else if (!current_.rows.empty()) {
    pending_.push_back(std::move(current_));
  }
  current_ = Completion{};
  animating_ = false;
  sectionLayer_->setNeedsDisplay();
  if (rebuilt_) rebuilt_();
}

void KvOrganizerSectionCtrl::runCompletion(const Completion& completion) {
  const kvp::Transaction noActions(true);
  // Rows are held weakly, so one destroyed in the meantime is skipped. The opacity is read now,
  // not when the row was queued: a row faded to 0 and brought back to 1 by a later rebuild stays
  // visible.
  for (const auto& weak : completion.rows)
    if (auto row = weak.lock()) row->setHidden(row->opacity() < 0.001);
}

void KvOrganizerSectionCtrl::advanceToTime(double time) {
  // Due completions are first moved out of pending_ and run after the loop, so the list is not
  // being walked while rows change.
  std::vector<Completion> due;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->endTime <= time) {
      due.push_back(std::move(*it));
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& completion : due) runCompletion(completion);
}
