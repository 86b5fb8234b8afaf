/*
 * Turns one split into texts, an amount and icons that are painted directly. updateDataFromEntry
 * reads the split and decides which parts exist, updateSelectionStyleToIsSelected colours them,
 * layoutSubviews places them and drawRect paints the stored result. The split, the user defaults
 * and the selection feed this chain, and manager callbacks or notifications start it again when
 * they change. Registration with the manager follows manager_: it is undone when the manager is
 * replaced, the row is taken back or the row is destroyed.
 */
#include "KvSplitCell.h"

#include <QtCore/QEvent>
#include <QtGui/QAccessible>
#include <QtGui/QFont>

#include "FontTable.h"
#include <QtGui/QPainter>

#include <cmath>
#include <memory>
#include <utility>

#include "KvCDAccount.h"
#include "KvCDContact.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCTransactionsManager.h"
#include "KvCategorySymbolView.h"
#include "KvTableRowView.h"
#include "KvTransactionListDrawing.h"
#include "NotificationCenter.h"
#include "KvColor.h"
#include "KvTransactionListCtrl.h"
#include "UserDefaults.h"

namespace {

KvDrawnLabel splitCellLabel(double size) {
  KvDrawnLabel label;
  label.setFont(kvp::FontTable::systemFont(size));
  label.setLineBreakMode(4);
  label.setTextColor(KvColor::kavaroNormalTextColor());
  return label;
}

// The pair is replaced first, so a Windows line end becomes one space and not two.
QString splitCellOneLine(QString text) {
  text.replace(QLatin1String("\r\n"), QLatin1String(" "));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text.replace(QLatin1Char('\r'), QLatin1Char(' '));
}

}  // namespace

// The accessibility factory goes in before anything can ask for this row's interface, and the
// defaults are read before the first refresh depends on them.
KvSplitCell::KvSplitCell(const QRectF& frame, QWidget* parent) : KvView(frame, parent) {
  KvRowAccessibleParts::installAccessibleFactory();
  readDefaults();
  titleTextField_ = splitCellLabel(16);
  amount_.setColor(KvColor::kavaroSplitColor());
  auto& center = kvp::NotificationCenter::defaultCenter();
  center.addObserver(
      KvTransactionListCtrl::cellDisplayChangedNotification(), nullptr,
      [this](const kvp::Notification&) { cellDisplaySettingsChanged(); }, this);
  center.addObserver(
      KvColor::colorsChangedNotification(), nullptr,
      [this](const kvp::Notification& note) {
        // The notification names the changed colour, and changes to other colours are ignored
        // here. The refresh picks up the new split colour through
        // updateSelectionStyleToIsSelected.
        if (note.userInfo.value(kvp::UserDefaults::changedKeyUserInfoKey()).toString() ==
            QLatin1String(KvColor::kSplitColorValueKey)) {
          updateDataFromEntry();
          update();
        }
      },
      this);
}

KvSplitCell::~KvSplitCell() {
  if (manager_) manager_->removeTransactionsGuiController(this);
}

void KvSplitCell::readDefaults() {
  const auto& defaults = kvp::UserDefaults::standardUserDefaults();
  bool isNumber = false;
  // A missing or non-numeric value gives mode 0, the category symbol. Mode 1 shows the transfer
  // partner; other numbers show neither.
  const int mode =
      defaults.objectForKey(KvTransactionListCtrl::cellShownImageKey()).toInt(&isNumber);
  imageMode_ = isNumber ? mode : 0;
  showBigSymbols_ = defaults.integerForKey(KvTransactionListCtrl::cellImageSizeKey()) == 1;
  mainTextIsContact_ = defaults.integerForKey(KvTransactionListCtrl::cellUpperTextKey()) == 1;
}

// A row without a split or entry counts as active, so its placeholder is not greyed.
bool KvSplitCell::isActive() const {
  return !split_ || !split_->entry() || split_->entry()->is_active();
}

// Setting the same split again does nothing; changes inside it arrive through updateEntriesKeyPath
// or updateTransactionList. After removeFromSuperview the pointer is null, so even the former
// split is read afresh.
void KvSplitCell::setSplit(KvCDSplitEntry* split) {
  if (split == split_) return;
  split_ = split;
  updateDataFromEntry();
}

// Leaves the old manager before joining the new one, so the row is registered with one at most.
// The early return prevents a second registration with the same manager.
void KvSplitCell::setTransactionsManager(KvCTransactionsManager* manager) {
  if (manager == manager_) return;
  if (manager_) manager_->removeTransactionsGuiController(this);
  manager_ = manager;
  if (manager_) manager_->addTransactionsGuiController(this);
}

void KvSplitCell::setDrawInspectorBorder(bool on) {
  drawInspectorBorder_ = on;
  update();
}

// Style 1 means selected; other styles use the normal colours.
void KvSplitCell::setBackgroundStyle(int style) {
  backgroundStyle_ = style;
  updateSelectionStyleToIsSelected(style == 1);
  update();
}

void KvSplitCell::updateDataFromEntry() {
  ++refreshCount_;
  if (!split_) {
    titleTextField_.setText(QStringLiteral("NO DATA"));
    subTextField_.reset();
    update();
    return;
  }
  const bool active = split_->entry() && split_->entry()->is_active();
  const QString partner = split_->transfer_partner_description();
  const QString main = mainTextIsContact_ ? partner : split_->title();
  const QString second = mainTextIsContact_ ? split_->title() : partner;
  showNoValueColor_ = main.isEmpty();
  titleTextField_.setText(
      main.isEmpty() ? KvTransactionListDrawing::core(
                           mainTextIsContact_ ? "_TRANSACTION_WITHOUT_CONTACT" : "_NO_TITLE")
                     : splitCellOneLine(main));
  if (!second.isEmpty()) {
    if (!subTextField_) subTextField_ = splitCellLabel(11);
    subTextField_->setText(splitCellOneLine(second));
  } else {
    subTextField_.reset();
  }
  // Shown in the account's direction, as the entry above it: a split of an expense is stored
  // positive but leaves the account.
  const kvp::Decimal stored = split_->amount();
  // When the check holds, a stored 20 is shown as -20; the split keeps its own value.
  amount_.setNumValue(
      KvCTransactionsManager::splitCountsAgainstItsStoredSign(split_) ? stored.negated() : stored);
  KvCDEntry* entry = split_->entry();
  KvCDDayBalance* day = entry ? entry->day_balance() : nullptr;
  currencyCode_ = day && day->account() ? day->account()->currency() : QString();
  // Sent after the texts, amount and currency are set, because a screen reader may answer by
  // reading the parts at once.
  if (QAccessible::isActive()) {
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
  }
  if (split_->countOfMedia_objects() > 0) {
    // The image stays empty here; updateSelectionStyleToIsSelected renders it in the tint that
    // fits the selection.
    if (!attachmentStamp_) attachmentStamp_ = KvRowIcon{QImage(), QRectF(0, 0, 16, 16), 1.0};
  } else {
    attachmentStamp_.reset();
  }
  const double opacity = active ? 1.0 : 0.3;
  // Cleared up front: a leftover symbol name would later be rendered over the picture of the next
  // contact or account.
  partnerSymbol_.clear();
  categoryOpacity_ = opacity;
  showsCategory_ = imageMode_ == 0 && split_->category();
  if (imageMode_ == 0) {
    transactionImageView_.reset();
  } else if (imageMode_ == 1) {
    KvCDContact* contact = split_->transfer_contact();
    KvCDBasisEntry* other = split_->transfer_entry();
    // A contact takes precedence over the account on the other side of the transfer.
    if (contact || other) {
      stdTransactionImageColor_ = KvColor::kavaroNormalTextColor();
      if (!transactionImageView_)
        transactionImageView_ = KvRowIcon{QImage(), QRectF(0, 0, 20, 20), 1.0};
      // Set on each refresh, because the icon object survives when the row is reused.
      transactionImageView_->alpha = opacity;
      if (contact) {
        const QImage image = contact->image();
        if (!image.isNull())
          transactionImageView_->image = image;
        else
          partnerSymbol_ = contact->is_person() ? QStringLiteral("contact_person.svg")
                                                : QStringLiteral("contact_company.svg");
      } else {
        // The account gives either a symbol name, tinted later like the contact symbols, or a
        // finished picture. Otherwise the image is emptied, so that a reused row does not keep the
        // previous partner's.
        const QVariant object =
            other->account() ? other->account()->imageObjectForGui() : QVariant();
        if (object.typeId() == QMetaType::QString)
          partnerSymbol_ = object.toString();
        else if (object.canConvert<QImage>())
          transactionImageView_->image = object.value<QImage>();
        else
          transactionImageView_->image = QImage();
      }
    } else {
      stdTransactionImageColor_.reset();
      transactionImageView_.reset();
    }
  } else {
    transactionImageView_.reset();
  }
  // Sets selected_ from the background style first, since layoutSubviews repeats the colouring
  // with that stored value.
  updateSelectionStyleToIsSelected(backgroundStyle_ == 1);
  layoutSubviews();
  update();
}

void KvSplitCell::setFrame(const QRectF& frame) {
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized) layoutSubviews();
}

// Works inwards from both sides: symbol and stamp push the texts right, the amount is flush with
// the right margin. In a row 400 wide with an amount 60 wide, the amount starts at 372 - 60 = 312
// and m is 260. A small symbol and a stamp make o 24 + 20 = 44, so the title runs from 94 for 216
// and ends at 310, 2 short of the amount.
void KvSplitCell::layoutSubviews() {
  const QRectF b = bounds();
  const double left = b.x() + 50, right = b.x() + b.width() - 28;
  const QSizeF amount = amount_.neededSize();
  const double aw = amount.width(), ah = amount.height();
  amountFrame_ = QRectF(std::round(right - aw), std::round((b.height() - ah) / 2 + b.y()), aw, ah);
  // The height of the text block, 20 for the title plus 16 for a second line, centred as a whole.
  // In a row 40 high, two lines start at 2 and a lone title at 10.
  const double T = subTextField_ ? 36 : 20;
  const double t = std::round((b.height() - T) / 2 + b.y());
  const double m = std::round(right - left - aw - 2);
  const double z = showBigSymbols_ ? b.height() - 8 : 20;
  const QRectF symbol(left, std::round(b.y() + (b.height() - z) / 2), z, z);
  double o = 0;
  categorySymbolFrame_ = showsCategory_ ? symbol : QRectF();
  if (transactionImageView_) transactionImageView_->frame = symbol;
  if (showsCategory_ || transactionImageView_) o = z + 4;
  if (attachmentStamp_) {
    attachmentStamp_->frame = QRectF(left + o, std::round((b.height() - 16) / 2 + b.y()), 16, 16);
    o += 20;
  }
  titleTextField_.setFrame(QRectF(left + o, t, m - o, 20));
  if (subTextField_) subTextField_->setFrame(QRectF(left + o, std::round(t + 20), m - o, 16));
  // Comes after the frames are set, because the partner symbol is rendered at the size of its
  // frame and would otherwise keep the old one.
  updateSelectionStyleToIsSelected(selected_);
}

// The tint is part of the rendered symbol images, so a change of selection renders them anew
// instead of just changing a colour.
void KvSplitCell::updateSelectionStyleToIsSelected(bool selected) {
  selected_ = selected;
  const bool active = isActive();
  KvColor q = selected ? KvColor::kavaroOrganizerSelectedFontColor()
                       : (active ? KvColor::kavaroNormalTextColor() : KvColor::grayColor());
  if (selected && !active) q = q.colorWithNewAlpha(0.75);
  titleTextField_.setTextColor(showNoValueColor_ ? q.colorWithNewAlpha(0.25) : q);
  if (subTextField_) subTextField_->setTextColor(q);
  const double ratio = devicePixelRatioF();
  if (attachmentStamp_)
    attachmentStamp_->image = KvTransactionListDrawing::symbolImage(
        QStringLiteral("attachment_symbol.svg"),
        selected ? q : KvColor::kavaroSimpleCheckBoxColor(), QSizeF(16, 16), ratio);
  // An empty partnerSymbol_ means a real picture, which keeps its own colours.
  if (transactionImageView_ && !partnerSymbol_.isEmpty())
    transactionImageView_->image = KvTransactionListDrawing::symbolImage(
        partnerSymbol_,
        selected ? q : stdTransactionImageColor_.value_or(KvColor::kavaroNormalTextColor()),
        transactionImageView_->frame.size(), ratio);
  // The amount has its own rules: the split colour applies while active and unselected, and a
  // selected inactive amount is fainter (0.5) than the texts (0.75).
  if (selected)
    amount_.setColor(active ? q
                            : KvColor::kavaroOrganizerSelectedFontColor().colorWithNewAlpha(0.5));
  else
    amount_.setColor(active ? KvColor::kavaroSplitColor() : KvColor::grayColor());
  update();
}

QString KvSplitCell::amountAccessibilityString() const {
  return spokenAmount(amount_.numValue(), currencyCode_);
}

// The position in this list is the index a reader's part keeps, so the amount is part 2 with a
// second text and part 1 without. It is left out when there is no split.
QList<KvRowAccessibleParts::Part> KvSplitCell::accessibleParts() const {
  QList<Part> parts;
  parts << Part{titleTextField_.text(), titleTextField_.frame()};
  if (subTextField_) parts << Part{subTextField_->text(), subTextField_->frame()};
  if (split_) parts << Part{amountAccessibilityString(), amountFrame_};
  return parts;
}

// Lets go of the manager and split without refreshing, so the drawn texts stay until the next
// setSplit. Code that runs afterwards must expect a null split_.
void KvSplitCell::removeFromSuperview() {
  if (manager_) manager_->removeTransactionsGuiController(this);
  manager_ = nullptr;
  split_ = nullptr;
}

bool KvSplitCell::event(QEvent* event) {
  // Qt sends ParentChange after the move, so parentWidget() is already the new parent. A move into
  // another row view keeps the data.
  if (event->type() == QEvent::ParentChange && !dynamic_cast<KvTableRowView*>(parentWidget()) &&
      (manager_ || split_))
    removeFromSuperview();
  return KvView::event(event);
}

void KvSplitCell::setVisible(bool visible) {
  if (!visible && (manager_ || split_)) removeFromSuperview();
  KvView::setVisible(visible);
}

void KvSplitCell::drawRect(QPainter& painter, const QRectF&) {
  if (drawInspectorBorder_)
    KvTransactionListDrawing::drawInspectorBorder(painter, bounds(), backgroundStyle_ == 1);
  // The parts in the order their views were stacked.
  const QFont font = this->font();
  painter.save();
  KvTransactionListDrawing::resetPainterForPart(painter, font);
  titleTextField_.draw(painter);
  KvTransactionListDrawing::drawAmountAt(painter, amount_, amountFrame_, font);
  // showsCategory_ can outlast the split after removeFromSuperview, so the pointer is checked
  // before its category is read.
  if (showsCategory_ && split_)
    KvTransactionListDrawing::drawCategorySymbolAt(painter, split_->category(), categoryOpacity_,
                                                   categorySymbolFrame_);
  if (transactionImageView_) transactionImageView_->draw(painter);
  if (attachmentStamp_) attachmentStamp_->draw(painter);
  if (subTextField_) subTextField_->draw(painter);
  painter.restore();
}

// A change to the split itself refreshes for any key path. A change to its entry does so for a
// null key path or "amount"; a new entry title, for example, leaves this row alone.
void KvSplitCell::updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries,
                                       const QString& keyPath) {
  if (!split_) return;
  if (entries.contains(split_) || ((keyPath.isNull() || keyPath == QLatin1String("amount")) &&
                                   split_->entry() && entries.contains(split_->entry())))
    updateDataFromEntry();
}

// Just forgets the pointer, so the destructor does not later call a manager that is gone.
void KvSplitCell::transactionsManagerWillDeallocate(KvCTransactionsManager* manager) {
  if (manager == manager_) manager_ = nullptr;
}

void KvSplitCell::cellDisplaySettingsChanged() {
  const int mode = imageMode_;
  const bool big = showBigSymbols_, main = mainTextIsContact_;
  readDefaults();
  if (mode != imageMode_ || big != showBigSymbols_ || main != mainTextIsContact_) {
    updateDataFromEntry();
    // Needed for a row without a split, where updateDataFromEntry returns before it reaches its
    // own layout.
    layoutSubviews();
  }
}
