// The widget's edit mode: removing accounts and reordering rows by dragging.
#include "TodayViewController.h"
#include "DataFolder.h"
#include "SystemError.h"

#include "KvWAccountRowView.h"
#include "KvWViewAnimator.h"
#include "KvWidgetOnlineManager.h"
#include "KvWidgetTexts.h"

#include "KvCWidgetAccountFiles.h"
#include "ForeignFileName.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QMouseEvent>

#include <cmath>

namespace {

// A press has to be older than this before a move drags the row, so a quick click with a slight
// movement leaves the row in its slot.
constexpr double kDragDelaySeconds = 0.1;
constexpr double kSlideSeconds = 0.2;
constexpr double kDraggedZ = 1000;

}  // namespace

void TodayViewController::widgetDidBeginEditing() {
  // The flag is what lets mousePressEvent pick up a row.
  canEditRows_ = true;
  for (KvWAccountRowView* row : accountRows()) row->setEditableAnimated(true, true);
}

void TodayViewController::widgetDidEndEditing() {
  // Only new presses are refused from here on. Moves and the release do not test the flag, so a
  // drag already under way runs to its end.
  canEditRows_ = false;
  for (KvWAccountRowView* row : accountRows()) row->setEditableAnimated(false, true);
}

bool TodayViewController::deleteFileFromGroupContainerWithAccountIdentifier(
    const QString& identifier, QString* reason) {
  // The identifier becomes part of a file name, so it is checked before a path is built from it.
  if (!KvCWidgetAccountFiles::isSafeIdentifier(identifier)) return false;
  const QString path = kvp::ForeignFileName::joined(
      KvCWidgetAccountFiles::accountsFolderPath(),
      identifier + QLatin1Char('.') + KvCWidgetAccountFiles::kFileExtension);
  // A file that is already gone counts as deleted, so the caller still drops the account's row and
  // cached record.
  if (!QFileInfo::exists(path)) return true;
  if (kvp::DataFolder::removeFile(path)) return true;
  // errno belongs to the removal just tried; a call placed in between could overwrite it.
  if (reason) *reason = kvp::SystemError::fromErrno(errno, path).description();
  return false;
}

void TodayViewController::accountWithIdentifierShouldBeRemoved(const QString& accountIdentifier) {
  if (accountIdentifier.isEmpty()) return;
  // The file goes first: an account whose file stays would come back with the next change,
  // so its row stays and the user learns why.
  stopWatchingGroupFolder();
  QString reason;
  const bool deleted =
      deleteFileFromGroupContainerWithAccountIdentifier(accountIdentifier, &reason);
  // The watch resumes before the result is looked at, so the early return after a failure leaves
  // the folder watched too.
  startWatchingGroupFolder();
  if (!deleted) {
    setStatusText(KvWidgetTexts::text("_TODAY_EXTENSION_REMOVAL_FAILED_TITLE").arg(reason));
    return;
  }
  setStatusText(QString());
  for (KvWAccountRowView* row : accountRows())
    if (row->accountIdentifier() == accountIdentifier) row->hide();
  updateCurrentAccountsByDeletingAccountWithIdentifier(accountIdentifier);
  updateViews();
  updateHeight();
  if (widgetOnlineManager_)
    widgetOnlineManager_->deleteWidgetOnlineFileForAccountSyncID(accountIdentifier);
}

// ---- Dragging.

QWidget* TodayViewController::elementAtPositionIgnoringElement(const QPointF& point,
                                                               const QWidget* ignored) const {
  if (!QRectF(rect()).contains(point)) return nullptr;
  // Where frames overlap, as they can while a row slides, the first match in children() order
  // wins.
  for (QObject* child : children()) {
    auto* view = qobject_cast<QWidget*>(child);
    if (!view || view == ignored || view->isHidden()) continue;
    if (QRectF(view->geometry()).contains(point)) return view;
  }
  return nullptr;
}

qsizetype TodayViewController::rowIndexForElement(const QWidget* element) const {
  // A widget that is no account row casts to null and is not found, which gives -1.
  return accountRows().indexOf(
      const_cast<KvWAccountRowView*>(dynamic_cast<const KvWAccountRowView*>(element)));
}

// Equal heights give 0, so a purely sideways move counts as upwards.
unsigned TodayViewController::directionForLastPositionNewPosition(const QPointF& last,
                                                                  const QPointF& now) {
  // 1: moving down (the view's y grows downwards).
  return now.y() > last.y() ? 1u : 0u;
}

void TodayViewController::animateElementToFrame(QWidget* view, const QRectF& frame) {
  if (!view) return;
  KvWViewAnimator::sharedAnimator().animateFrame(view, frame, kSlideSeconds,
                                                 kvp::Animation::Timing::EaseOut);
}

// Swaps the row with the one at `index`, which must be adjacent: from 1 to 2 the other row slides
// to slot 2 - 1 = 1, the place just vacated. The dragged row is not animated here, as it follows
// the pointer until the release.
void TodayViewController::moveElementToIndex(KvWAccountRowView* row, qsizetype index) {
  const QList<KvWAccountRowView*> rows = accountRows();
  // Dragging the top row further up asks for index -1 and ends here.
  if (!row || index < 0 || index >= rows.size()) return;
  const qsizetype from = rows.indexOf(row);
  if (from < 0) return;
  KvWAccountRowView* other = rows.at(index);
  if (other == row) return;
  animateElementToFrame(other, frameForElementAtRow(from < index ? index - 1 : index + 1));
  accountsContentViews_->swapItemsAt(from, index);
  saveAccountOrder();
}

void TodayViewController::mousePressEvent(QMouseEvent* event) {
  if (canEditRows_ && !accountRows().isEmpty()) {
    startingDragTime_ = KvWViewAnimator::sharedAnimator().hostTime();
    const QPointF point = event->position();
    auto* row = dynamic_cast<KvWAccountRowView*>(elementAtPositionIgnoringElement(point, nullptr));
    // Null when the press hits no row; moves and the release then leave the rows alone.
    draggingObject_ = row;
    if (row) {
      currentRow_ = rowIndexForElement(row);
      lastDraggingPosition_ = point;
      // Remembers where the row was grabbed, so it keeps that point under the pointer instead of
      // jumping.
      positionInDraggingObject_ = point - row->frame().topLeft();
    }
  }
  event->accept();
}

void TodayViewController::mouseMoveEvent(QMouseEvent* event) {
  const double y = event->position().y();
  auto* row = dynamic_cast<KvWAccountRowView*>(draggingObject_.data());
  const double elapsed = KvWViewAnimator::sharedAnimator().hostTime() - startingDragTime_;
  if (!row || elapsed <= kDragDelaySeconds) return;
  row->raise();
  row->setProperty("kvZPosition", kDraggedZ);
  const double fy = std::floor(y);
  if (fy < 0 || fy > height()) return;
  const QRectF old = row->frame();
  // Keeps the row inside the view. With a height of 150, a 50 high row grabbed at 20 and the
  // pointer at 140, 120 would overshoot and becomes 100.
  double ny = fy - std::floor(positionInDraggingObject_.y());
  if (ny < 0) ny = 0;
  if (ny + old.height() > height()) ny = height() - old.height();
  row->setFrame(QRectF(old.x(), ny, old.width(), old.height()));
  const unsigned down = directionForLastPositionNewPosition(lastDraggingPosition_, QPointF(0, y));
  lastDraggingPosition_ = QPointF(0, y);
  // The edge that leads: the lower one moving down, the upper one moving up.
  const double yp = down ? ny + old.height() - 0.1 : ny + 0.1;
  // Rows start at x = 0, so that column is enough for the probe. The 0.1 inset stops a row resting
  // at 0 to 50 from touching its neighbour at 50.
  QWidget* neighbour = elementAtPositionIgnoringElement(QPointF(0, yp), row);
  if (!neighbour) return;
  const QRectF o = neighbour->geometry();
  // The swap comes before the leading edge reaches the neighbour's middle: with a neighbour at 50
  // to 100, moving down swaps once the edge passes 70.
  if (down && yp > o.y() + 0.4 * o.height()) {
    moveElementToIndex(row, currentRow_ + 1);
    // Looked up again rather than counted on, because a refused move leaves the row where it was.
    currentRow_ = rowIndexForElement(row);
  } else if (!down && yp < o.y() + 0.6 * o.height()) {
    moveElementToIndex(row, currentRow_ - 1);
    currentRow_ = rowIndexForElement(row);
  }
}

void TodayViewController::mouseReleaseEvent(QMouseEvent* event) {
  // The QPointer is null if the row was destroyed during the drag.
  if (draggingObject_) {
    const qsizetype index = rowIndexForElement(draggingObject_);
    // The row was left wherever the pointer took it, so it slides into the slot its list position
    // now gives.
    if (index >= 0) animateElementToFrame(draggingObject_.data(), frameForElementAtRow(index));
  }
  draggingObject_ = nullptr;
  event->accept();
}
