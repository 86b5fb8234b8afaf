/*
 * Puts an account view, a delete button and a reorder handle into one row and feeds the account
 * view from a record. Clicks go the other way: the delete button and a double click hand the
 * account's identifier to the delegate, and the row itself removes or opens nothing. Edit mode
 * narrows the account view to make room for the handle. Both setEditableAnimated and
 * layoutSubviews set that view's frame, so the layout leaves it alone while it is being animated.
 */
#include "KvWAccountRowView.h"

#include "KvWAccountEditProtocol.h"
#include "KvWAccountView.h"
#include "KvWButton.h"
#include "KvWViewAnimator.h"
#include "KvWidgetPictures.h"

#include "KvCDateFormatter.h"
#include "KvCWidgetAccountFiles.h"
#include "KvImageView.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

namespace {

using Files = KvCWidgetAccountFiles;
constexpr double kEditSeconds = 0.25;

// A missing key and a value of another type both give an empty string: the number 42 is not turned
// into "42". Callers take empty as absent.
QString textOf(const QVariantMap& map, const QString& key) {
  const QVariant value = map.value(key);
  return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

}  // namespace

KvWAccountRowView::KvWAccountRowView(const QRectF& frame, const QString& accountIdentifier,
                                     const QString& databaseIdentifier, QWidget* parent)
    : accountIdentifier_(accountIdentifier),
      accountDatabaseIdentifier_(databaseIdentifier),
      dateFormatter_(std::make_unique<KvCDateFormatter>()) {
  if (parent) setParent(parent);
  dateFormatter_->setDateStyle(kvp::DateFormatter::Style::Short);
  dateFormatter_->setTimeStyle(kvp::DateFormatter::Style::Short);
  loadGuiElements();
  setFrame(frame);
  layoutSubviews();
}

// The delegate is cleared first, so that nothing run while the children are deleted can call it.
// The destructor stands here because the header only declares KvCDateFormatter, and the unique_ptr
// needs the whole type to delete it.
KvWAccountRowView::~KvWAccountRowView() {
  delegate_ = nullptr;
  unloadGuiElements();
}

void KvWAccountRowView::loadGuiElements() {
  if (!accountView_)
    accountView_ = new KvWAccountView(QRectF(0, 0, 10, 10), accountIdentifier_,
                                      accountDatabaseIdentifier_, this);  // owned by the row
  if (!deleteButton_) {
    deleteButton_ = new KvWButton(QRectF(0, 0, 10, 10), this);  // owned by the row
    deleteButton_->setImage(KvWidgetPictures::deleteImage());
    deleteButton_->setAccessibleName(QStringLiteral("delete"));
    deleteButton_->setAction([this] { informDelegateToRemoveAccount(); });
    deleteButton_->setHidden(true);
  }
  if (!reorderImageView_) {
    reorderImageView_ = new KvImageView(QRectF(0, 0, 10, 10), this);  // owned by the row
    // The picture is stretched to the 15 by 7 frame the layout gives it.
    reorderImageView_->setKeepAspectRatio(false);
    reorderImageView_->setImage(KvWidgetPictures::handleImage());
    // A press on the handle has to reach the row below it, from where it can go on to the
    // controller's drag.
    reorderImageView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The handle is hidden by opacity because edit mode fades it; the delete button is switched at
    // once and uses setHidden.
    KvWViewAnimator::setOpacity(reorderImageView_, 0);
  }
}

void KvWAccountRowView::unloadGuiElements() {
  delete accountView_;
  delete deleteButton_;
  delete reorderImageView_;
  accountView_ = nullptr;
  deleteButton_ = nullptr;
  reorderImageView_ = nullptr;
}

QString KvWAccountRowView::accountTitle() const { return accountView_->title(); }

// An incomplete record changes only part of the row. Without a title the title is emptied, and
// without picture bytes the picture is set from empty data, but a missing detail, date, count or
// balance leaves what is shown. An empty record changes nothing.
void KvWAccountRowView::updateAccountInformationFromDictionary(const QVariantMap& information) {
  if (information.isEmpty()) return;
  accountView_->setTitle(textOf(information, Files::kTitle));
  // The picture is decoded again only when its bytes changed.
  const QByteArray image = information.value(Files::kImage).toByteArray();
  // The optional tells "never set" from "set from empty bytes", so a first record without a
  // picture still sets the image once.
  if (!imageData_ || *imageData_ != image) {
    imageData_ = image;
    accountView_->setAccountImage(KvWidgetPictures::accountImageFromData(image));
  }
  // The first text that is not empty wins: with no account ID but an IBAN, the IBAN is shown and
  // the holder's name is not looked at.
  for (const QString* key : {&Files::kAccountID, &Files::kIBAN, &Files::kHolderName}) {
    const QString detail = textOf(information, *key);
    if (!detail.isEmpty()) {
      accountView_->setDetailTitle(detail);
      break;
    }
  }
  const QVariant lastUpdate = information.value(Files::kLastUpdate);
  if (lastUpdate.typeId() == QMetaType::QDateTime) {
    const QString text = dateFormatter_->stringFromDate(lastUpdate.toDateTime());
    if (!text.isEmpty()) accountView_->setLastUpdate(text);
  }
  if (information.contains(Files::kNumberOfChanges))
    accountView_->setNumberOfChanges(information.value(Files::kNumberOfChanges).toLongLong());
  // This flag decides only whether the balance text is filled in; whether the label can be seen is
  // up to setShowAccountBalance.
  if (information.value(Files::kShowsBalance).toBool()) {
    const QVariant balance = information.value(Files::kBalance);
    const QString currency = textOf(information, Files::kCurrency);
    if (balance.isValid() && !currency.isEmpty()) {
      std::optional<kvp::Decimal> amount;
      if (balance.typeId() == qMetaTypeId<kvp::Decimal>()) {
        amount = balance.value<kvp::Decimal>();
      } else {
        // Text that does not parse leaves `amount` empty, and setBalanceWithCurrency then empties
        // the label.
        bool ok = false;
        const kvp::Decimal parsed = kvp::Decimal::fromString(balance.toString(), &ok);
        if (ok) amount = parsed;
      }
      accountView_->setBalanceWithCurrency(amount, currency);
    }
  }
}

// The left 32 hold the delete button, which ends at 24. A row 320 wide gives the account view 283,
// or 268 in edit mode; it then ends at 300, 5 before the handle. layoutSubviews works out the same
// widths by itself, so change both together.
QRectF KvWAccountRowView::rectForAccountViewWithBounds(const QRectF& bounds) const {
  return QRectF(32, 0, bounds.width() - 32 - (editable_ ? 20 : 5), bounds.height());
}

void KvWAccountRowView::setEditableAnimated(bool editable, bool animated) {
  // Has to be set before rectForAccountViewWithBounds is called, which reads it for the right
  // margin.
  editable_ = editable;
  deleteButton_->setHidden(!editable);
  const QRectF b = bounds();
  reorderImageView_->setFrame(QRectF(b.width() - 15, b.y() + 0.5 * b.height() - 4, 15, 7));
  const QRectF end = rectForAccountViewWithBounds(b);
  KvWViewAnimator& animator = KvWViewAnimator::sharedAnimator();
  if (!animated) {
    KvWViewAnimator::setOpacity(reorderImageView_, editable ? 1 : 0);
    accountView_->setFrame(end);
    return;
  }
  // The fade starts from the other mode's end value, not from the handle's opacity of the moment.
  animator.animateOpacity(reorderImageView_, editable ? 0 : 1, editable ? 1 : 0, kEditSeconds,
                          kvp::Animation::Timing::EaseIn);
  animator.animateFrame(accountView_, end, kEditSeconds);
}

bool KvWAccountRowView::showAccountBalance() const { return accountView_->showAccountBalance(); }

void KvWAccountRowView::setShowAccountBalance(bool show) {
  accountView_->setShowAccountBalanceAnimated(show, true);
}

void KvWAccountRowView::startProgress() { accountView_->startProgress(); }
void KvWAccountRowView::updateProgressWithValue(double value) {
  accountView_->updateProgressWithValue(value);
}
void KvWAccountRowView::endProgressWithValue(double value) {
  accountView_->endProgressWithValue(value);
}

void KvWAccountRowView::informDelegateToRemoveAccount() {
  if (delegate_) delegate_->accountWithIdentifierShouldBeRemoved(accountIdentifier_);
}

// The arguments are filled into the literal before the title is put in front, so a "%1" in a title
// stays as it is.
QString KvWAccountRowView::description() const {
  const QRectF f = frame();
  return accountTitle() + QStringLiteral("; Frame: {{%1, %2}, {%3, %4}}")
                              .arg(f.x())
                              .arg(f.y())
                              .arg(f.width())
                              .arg(f.height());
}

void KvWAccountRowView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second click of a double click: the hand-off. The event still goes on.
  if (delegate_) delegate_->openKavaroAndShowAccountWithIdentifier(accountIdentifier_);
  event->ignore();
}

void KvWAccountRowView::mouseReleaseEvent(QMouseEvent* event) {
  // Presses and releases belong to the controller's drag.
  event->ignore();
}

void KvWAccountRowView::paintEvent(QPaintEvent*) {
  // A hairline between rows.
  QPainter painter(this);
  painter.setPen(QColor(255, 255, 255, 28));
  // The line starts at the account view's left edge. In a row 50 high it lies at 49.5, the middle
  // of the last pixel row.
  painter.drawLine(QPointF(32, height() - 0.5), QPointF(width() - 5, height() - 0.5));
}

// ---- Layout.

void KvWAccountRowView::setFrame(const QRectF& frame) {
  const bool resized = frame.size() != this->frame().size();
  kvp::View<QWidget>::setFrame(frame);
  if (resized) layoutSubviews();
}

void KvWAccountRowView::setFrameSize(const QSizeF& size) {
  setFrame(QRectF(frame().topLeft(), size));
}

void KvWAccountRowView::layoutSubviews() {
  // One test is enough, since the three children are made together and deleted together.
  if (!accountView_) return;
  const QRectF b = bounds();
  deleteButton_->setFrame(QRectF(8, b.y() + 0.5 * b.height() - 8, 16, 16));
  if (!KvWViewAnimator::sharedAnimator().isAnimating(accountView_))
    accountView_->setFrame(QRectF(32, 0, b.width() - 37 - (editable_ ? 15 : 0), b.height()));
  reorderImageView_->setFrame(QRectF(b.width() - 15, b.y() + 0.5 * b.height() - 4, 15, 7));
}
