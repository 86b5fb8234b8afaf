/*
 * Shows a remainder as a label, an amount and a separator line. The remainder object caches its
 * amount, so the callbacks for changed amounts and added splits first reset it, then run
 * updateDataFromSplitRemainderObject, which fetches the amount again, picks the colours and lays
 * the row out. Registration with the manager has to end before either side goes: the destructor
 * and removeFromSuperview end it from the cell's side, and transactionsManagerWillDeallocate
 * clears the pointer when the manager goes first.
 */
#include "KvSplitRemainderCell.h"

#include <QtCore/QEvent>
#include <QtGui/QFont>

#include "FontTable.h"
#include <QtGui/QPainter>

#include <cmath>

#include "KvAmountView.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCTransactionsManager.h"
#include "KvColor.h"
#include "KvLabel.h"
#include "KvSplitRemainderDummyObject.h"
#include "KvTableRowView.h"
#include "KvTransactionListDrawing.h"
#include "UserDefaults.h"
#include "NotificationCenter.h"

KvSplitRemainderCell::KvSplitRemainderCell(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  labelTextField_ = new KvLabel(QRectF(), this);
  labelTextField_->setFont(kvp::FontTable::systemFont(16));
  labelTextField_->setLineBreakMode(4);
  labelTextField_->setTextColor(KvColor::kavaroNormalTextColor());
  labelTextField_->setText(KvTransactionListDrawing::core("_SPLIT_REMAINING_AMOUNT"));
  amountView_ = new KvAmountView(QRectF(), this);
  amountView_->setHideBackground(true);
  amountView_->setColor(KvColor::kavaroSplitColor());
  auto& center = kvp::NotificationCenter::defaultCenter();
  center.addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { colorThemeDidChange(); }, this);
  center.addObserver(
      KvColor::colorsChangedNotification(), nullptr,
      [this](const kvp::Notification& note) {
        if (note.userInfo.value(kvp::UserDefaults::changedKeyUserInfoKey()).toString() ==
            QLatin1String(KvColor::kSplitColorValueKey))
          updateDataFromSplitRemainderObject();
      },
      this);
}

KvSplitRemainderCell::~KvSplitRemainderCell() {
  if (manager_) manager_->removeTransactionsGuiController(this);
}

void KvSplitRemainderCell::setRemainderObj(
    const std::shared_ptr<KvSplitRemainderDummyObject>& remainder) {
  // Compares pointers, not amounts: when the amount behind the same object changes, the row needs
  // a reset and an update instead.
  if (remainder == remainder_) return;
  remainder_ = remainder;
  updateDataFromSplitRemainderObject();
}

void KvSplitRemainderCell::setTransactionsManager(KvCTransactionsManager* manager) {
  if (manager != manager_) {
    // Leaves the old manager before joining the new one, so the row is not left registered with
    // both.
    if (manager_) manager_->removeTransactionsGuiController(this);
    manager_ = manager;
    if (manager_) manager_->addTransactionsGuiController(this);
  }
  if (manager_) updateDataFromSplitRemainderObject();
}

void KvSplitRemainderCell::setDrawInspectorBorder(bool on) {
  drawInspectorBorder_ = on;
  update();
}

void KvSplitRemainderCell::updateDataFromSplitRemainderObject() {
  if (remainder_) {
    KvCDEntry* entry = remainder_->representedEntry();
    // An entry that is missing or not active turns both the amount and the label grey.
    const bool active = entry && entry->is_active();
    amountView_->setColor(active ? KvColor::kavaroSplitColor() : KvColor::grayColor());
    amountView_->setNumValue(remainder_->shownRemainderAmount());
    labelTextField_->setTextColor(active ? KvColor::kavaroNormalTextColor() : KvColor::grayColor());
  } else {
    amountView_->setNumValue(kvp::Decimal::zero());
    amountView_->setColor(KvColor::grayColor());
  }
  amountView_->show();
  labelTextField_->show();
  layoutSubviews();
}

void KvSplitRemainderCell::setFrame(const QRectF& frame) {
  // Compared before the base call replaces the old frame. A pure move needs no layout, since the
  // children sit in the cell's own coordinates.
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized) layoutSubviews();
}

void KvSplitRemainderCell::layoutSubviews() {
  const QRectF b = bounds();
  const double right = b.x() + b.width() - 28;
  const QSizeF amount = amountView_->neededSize();
  amountView_->setFrame(QRectF(std::round(right - amount.width()),
                               std::round((b.height() - amount.height()) / 2 + b.y()),
                               amount.width(), amount.height()));
  // The 84 leaves a gap of 6 before the amount: in a 400 wide cell with a 60 wide amount, the
  // label runs from 50 to 306 and the amount from 312 to 372.
  labelTextField_->setFrame(
      QRectF(b.x() + 50, b.y() + (b.height() - 18) / 2, b.width() - amount.width() - 84, 18));
}

// Does not detach the widget; it only ends the registration and lets go of the remainder. A second
// call changes nothing.
void KvSplitRemainderCell::removeFromSuperview() {
  if (manager_) manager_->removeTransactionsGuiController(this);
  manager_ = nullptr;
  remainder_.reset();
}

bool KvSplitRemainderCell::event(QEvent* event) {
  // Qt sends ParentChange after the move, so parentWidget() is already the new parent. The last
  // condition skips cells that hold nothing.
  if (event->type() == QEvent::ParentChange && !dynamic_cast<KvTableRowView*>(parentWidget()) &&
      (manager_ || remainder_))
    removeFromSuperview();
  return KvView::event(event);
}

void KvSplitRemainderCell::setVisible(bool visible) {
  if (!visible && (manager_ || remainder_)) removeFromSuperview();
  KvView::setVisible(visible);
}

void KvSplitRemainderCell::drawRect(QPainter& painter, const QRectF&) {
  const QRectF b = bounds();
  painter.setPen(QPen(KvColor::kavaroTransactionListDisabledFontColor().systemColor(), 1));
  // A one-point pen centred on 1.5 covers y 1 to 2, a whole pixel row at scale 1, where a centre
  // on 1 would straddle two rows.
  painter.drawLine(QPointF(b.x() + 46, b.y() + 1.5), QPointF(b.x() + b.width() - 24, b.y() + 1.5));
  if (drawInspectorBorder_) KvTransactionListDrawing::drawInspectorBorder(painter, b, false);
}

void KvSplitRemainderCell::colorThemeDidChange() {
  amountView_->setColor(KvColor::kavaroSplitColor());
  labelTextField_->setTextColor(KvColor::colorWithName(QStringLiteral("kavaroNormalTextColor")));
}

void KvSplitRemainderCell::updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries,
                                                const QString& keyPath) {
  // A null key path stands for any attribute; otherwise only "amount" can alter the remainder.
  if (!remainder_ || (!keyPath.isNull() && keyPath != QLatin1String("amount"))) return;
  for (KvCDBasisEntry* object : entries) {
    KvCDEntry* entry = dynamic_cast<KvCDEntry*>(object);
    if (!entry)
      if (auto* split = dynamic_cast<KvCDSplitEntry*>(object)) entry = split->entry();
    // The null test matters, because a remainder without an entry would otherwise match an object
    // that yields no entry. One match is enough, as the refresh covers the whole row.
    if (entry && entry == remainder_->representedEntry()) {
      remainder_->reset();
      updateDataFromSplitRemainderObject();
      return;
    }
  }
}

void KvSplitRemainderCell::transactionsManagerWillDeallocate(KvCTransactionsManager* manager) {
  if (manager == manager_) manager_ = nullptr;
}

// The split is not looked at, which is why splitsAdded can pass null for a whole list.
void KvSplitRemainderCell::splitAdded(KvCDSplitEntry*) {
  if (!remainder_) return;
  remainder_->reset();
  updateDataFromSplitRemainderObject();
}

void KvSplitRemainderCell::splitsAdded(const QList<KvCDSplitEntry*>&) { splitAdded(nullptr); }
