/*
 * Presents one entry as a list row. Texts, stamps, images and the amount are light values painted
 * by the cell itself, and only the splits button is a child widget. A refresh copies the entry
 * into these parts, the layout gives them frames and the painting walks through them from back to
 * front; the selection styling runs late in a refresh because it decides the final text colours.
 * Changes to settings and callbacks from the manager lead back into the same refresh. The cell
 * registers with its manager and has to unregister before letting go of it.
 */
#include "KvEntryCell.h"

#include <QtCore/QEvent>
#include <QtGui/QAccessible>
#include <QtGui/QFont>

#include "FontTable.h"
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>
#include <memory>
#include <type_traits>
#include <utility>

#include "DateFormatter.h"
#include "KvCDAccount.h"
#include "KvCDContact.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCDateFormatter.h"
#include "KvCTransactionsManager.h"
#include "KvCategorySymbolView.h"
#include "KvHelper.h"
#include "KvImageView.h"
#include "KvRowAccessibleParts.h"
#include "KvSplitEntryButton.h"
#include "KvTableRowView.h"
#include "KvTransactionListDrawing.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvTransactionTypeView.h"
#include "NotificationCenter.h"
#include "KvTableSplitButtonCell.h"
#include "KvTransactionListCtrl.h"
#include "UserDefaults.h"

namespace {

QFont entryCellFont(double size) { return kvp::FontTable::systemFont(size); }

KvDrawnLabel entryCellLabel(double size) {
  KvDrawnLabel label;
  label.setFont(entryCellFont(size));
  label.setLineBreakMode(4);  // truncating the tail
  label.setTextColor(KvColor::kavaroNormalTextColor());
  return label;
}

QString entryCellOneLine(QString text) {
  // The pair is replaced first so that it becomes one space: handled singly, a line break of two
  // characters would leave two.
  text.replace(QLatin1String("\r\n"), QLatin1String(" "));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  return text;
}

}  // namespace

KvEntryCell::KvEntryCell(const QRectF& frame, QWidget* parent) : KvView(frame, parent) {
  KvRowAccessibleParts::installAccessibleFactory();
  // Has to run before the image mode is applied below, as that mode comes from the settings.
  readDefaults();
  auto& center = kvp::NotificationCenter::defaultCenter();
  center.addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { colorThemeDidChange(); }, this);
  titleTextField_ = entryCellLabel(16);
  if (kvp::UserDefaults::standardUserDefaults().boolForKey(
          KvTransactionListCtrl::reconcilingAvailabilityKey()))
    makeIcon(reconcileImageView_, QSizeF(40, 40));
  const int mode = imageMode_;
  // setImageMode returns early for an unchanged mode. Setting -1 first makes this call go through,
  // so the image part is built and the cell gets its first content and layout.
  imageMode_ = -1;
  setImageMode(mode);
  center.addObserver(
      KvTransactionListCtrl::cellDisplayChangedNotification(), nullptr,
      [this](const kvp::Notification&) { cellDisplaySettingsChanged(); }, this);
  center.addObserver(
      KvTransactionListCtrl::reconcilingAvailabilityChangedNotification(), nullptr,
      [this](const kvp::Notification&) { reconcilingEnabledSettingsChanged(); }, this);
  center.addObserver(
      KvColor::colorsChangedNotification(), nullptr,
      [this](const kvp::Notification&) {
        // The amount's and the corner's colours are the user's.
        if (reconcileImageView_) updateDataFromEntry();
        update();
      },
      this);
}

KvEntryCell::~KvEntryCell() {
  // Ends the registration made in setTransactionsManager, so that the manager is not left calling
  // a destroyed cell.
  if (manager_) manager_->removeTransactionsGuiController(this);
}

void KvEntryCell::readDefaults() {
  const auto& defaults = kvp::UserDefaults::standardUserDefaults();
  const QVariant mode = defaults.objectForKey(KvTransactionListCtrl::cellShownImageKey());
  bool isNumber = false;
  const int value = mode.toInt(&isNumber);
  // A missing setting or one that is not a number falls back to 0, the category symbol. Mode 1
  // shows the partner's image, and 100 leaves no room for an image.
  imageMode_ = isNumber ? value : 0;
  showBigSymbols_ = defaults.integerForKey(KvTransactionListCtrl::cellImageSizeKey()) == 1;
  mainTextIsContact_ = defaults.integerForKey(KvTransactionListCtrl::cellUpperTextKey()) == 1;
  flagsAsBackgroundColor_ =
      defaults.boolForKey(KvTransactionListCtrl::showColorFlagsAsBackgroundColorKey());
}

void KvEntryCell::makeIcon(std::optional<Icon>& icon, const QSizeF& size) {
  // An existing icon keeps its image and frame, so a repeated refresh does not undo what the
  // layout has set.
  if (!icon) icon = Icon{QImage(), QRectF(QPointF(0, 0), size), 1.0};
}

void KvEntryCell::setIcon(std::optional<Icon>& icon, const QString& name, const KvColor& color,
                          const std::optional<KvColor>& border) {
  if (!icon) return;
  // The symbol is rendered for this size and the screen's pixel ratio, with the colour baked in. A
  // change of size or colour therefore needs another call; an icon without a size gets 16 by 16.
  const QSizeF size = icon->frame.size().isEmpty() ? QSizeF(16, 16) : icon->frame.size();
  icon->image =
      KvTransactionListDrawing::symbolImage(name, color, size, devicePixelRatioF(), border);
  update();
}

void KvEntryCell::setAmountColor(const std::optional<KvColor>& color) {
  const std::optional<KvColor>& old = amount_.color();
  // Two unset colours count as equal, a set and an unset one as different, and an equal colour
  // asks for no repaint here.
  const bool same = color.has_value() == old.has_value() &&
                    (!color || color->systemColor() == old->systemColor());
  amount_.setColor(color);
  if (!same) update();
}

QString KvEntryCell::amountAccessibilityString() const {
  return spokenAmount(amount_.numValue(), currencyCode_);
}

// The order is the reading order: the small upper line, the title, the second text and then the
// amount. A stamp the layout left out for lack of room is still listed, with an empty frame.
QList<KvRowAccessibleParts::Part> KvEntryCell::accessibleParts() const {
  QList<Part> parts;
  if (dateTextField_ && !dateTextField_->text().isEmpty())
    parts << Part{dateTextField_->text(), dateTextField_->frame()};
  if (kindField_) parts << Part{kindField_->text, kindField_->frame};
  for (const Stamp& stamp : importStamps_) parts << Part{stamp.text, stamp.frame};
  parts << Part{titleTextField_.text(), titleTextField_.frame()};
  if (subTextField_) parts << Part{subTextField_->text(), subTextField_->frame()};
  if (entry_) parts << Part{amountAccessibilityString(), amountFrame_};
  return parts;
}

void KvEntryCell::setEntry(KvCDEntry* entry) {
  // Setting the same entry again does nothing; changes inside an entry arrive through the
  // manager's callbacks.
  if (entry == entry_) return;
  entry_ = entry;
  updateDataFromEntry();
}

void KvEntryCell::setTransactionsManager(KvCTransactionsManager* manager) {
  if (manager == manager_) return;
  // The old manager is left before the new one is joined, so the cell is never registered with two
  // at once.
  if (manager_) manager_->removeTransactionsGuiController(this);
  manager_ = manager;
  if (manager_) manager_->addTransactionsGuiController(this);
}

void KvEntryCell::setShowDateField(bool show) {
  if (show) {
    if (!dateTextField_) {
      dateTextField_ = entryCellLabel(11);
      // The width is looked up once and kept, also while the field is hidden; 0 means not yet
      // known.
      if (dateFieldWidth_ == 0)
        dateFieldWidth_ = KvHelper::helper()->dateTextFieldWidthForNormalSystemFontOfSize(11);
    }
    updateDataFromEntry();
  } else {
    dateTextField_.reset();
  }
  layoutSubviews();
  update();
}

void KvEntryCell::setShowSeperatorAbove(bool show) {
  if (show == showSeperatorAbove_) return;
  showSeperatorAbove_ = show;
  layoutSubviews();
  update();
}

void KvEntryCell::setUseSplitsButton(bool use) {
  if (use == useSplitsButton_) return;
  useSplitsButton_ = use;
  updateSplitButton();
}

void KvEntryCell::setDrawInspectorBorder(bool on) {
  if (on == drawInspectorBorder_) return;
  drawInspectorBorder_ = on;
  layoutSubviews();
  update();
}

void KvEntryCell::setColorForBackground(const std::optional<KvColor>& color) {
  colorForBackground_ = color;
  update();
}

void KvEntryCell::setImageMode(int mode) {
  if (mode == imageMode_) return;
  imageMode_ = mode;
  if (mode != 1) transactionImageView_.reset();
  if (mode == 1) makeIcon(transactionImageView_, bounds().size());
  // The refresh comes before the layout because it chooses the partner symbol, which the layout
  // then renders at its final size.
  updateDataFromEntry();
  layoutSubviews();
  update();
}

void KvEntryCell::updateDataFromEntry() {
  ++refreshCount_;
  // Without an entry there is nothing to copy, so only the title changes and the styling is
  // applied.
  if (!entry_) {
    titleTextField_.setText(QStringLiteral("NO DATA"));
    update();
    updateSelectionStyleToIsSelected(backgroundStyle_ == 1);
    return;
  }
  const bool active = entry_->is_active();
  setAmountColor(active ? std::nullopt : std::optional<KvColor>(KvColor::grayColor()));
  // The mark: a flag colour, or the new-import blue.
  const std::optional<KvColor> mark = KvTransactionListDrawing::markColorForEntry(entry_);
  markColor_ = mark;
  // A mark shows either as a tint of the row at 20 percent or as an icon. In tint mode each
  // refresh overwrites the background colour; in icon mode it is left alone, so a colour given
  // through setColorForBackground survives, and cellDisplaySettingsChanged has to remove an old
  // tint.
  if (flagsAsBackgroundColor_) {
    markNewImageView_.reset();
    markName_.clear();
    colorForBackground_ =
        mark ? std::optional<KvColor>(mark->colorWithNewAlpha(0.2)) : std::nullopt;
  } else if (mark) {
    makeIcon(markNewImageView_, QSizeF(26, 26));
    markName_ = entry_->isNewImport() ? QStringLiteral("new_mark.svg") : QStringLiteral("flag.svg");
    setIcon(markNewImageView_, markName_, *mark, KvColor::kavaroTransactionListBackgroundColor());
  } else {
    markNewImageView_.reset();
    markName_.clear();
  }
  // The kind stamp.
  if (!entry_->kind().isEmpty()) {
    if (!kindField_) kindField_ = Stamp();
    kindField_->text = entry_->kind();
  } else {
    kindField_.reset();
  }
  // Main and second text.
  const QString partner = entry_->transfer_partner_description();
  const QString main = mainTextIsContact_ ? partner : entry_->title();
  const QString second = mainTextIsContact_ ? entry_->title() : partner;
  // An empty main text gets a placeholder, and the flag makes the styling draw that at 25 percent
  // opacity. An empty second text removes its line, and the layout centres the rest.
  if (!main.isEmpty()) {
    titleTextField_.setText(entryCellOneLine(main));
    showNoValueColor_ = false;
  } else {
    titleTextField_.setText(KvTransactionListDrawing::core(
        mainTextIsContact_ ? "_TRANSACTION_WITHOUT_CONTACT" : "_NO_TITLE"));
    showNoValueColor_ = true;
  }
  if (!second.isEmpty()) {
    if (!subTextField_) subTextField_ = entryCellLabel(11);
    subTextField_->setText(entryCellOneLine(second));
  } else {
    subTextField_.reset();
  }
  // Amount, spoken in the account's currency.
  const std::optional<kvp::Decimal> amount = entry_->amount();
  amount_.setNumValue(amount);
  KvCDDayBalance* day = entry_->day_balance();
  currencyCode_ = day && day->account() ? day->account()->currency() : QString();
  // A row may be given another entry while it stays the same object, so a listening client has to
  // be told that its name changed. The event is built only when accessibility is in use.
  if (QAccessible::isActive()) {
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
  }
  categoryOpacity_ = active ? 1.0 : 0.3;
  if (imageMode_ == 1) updatePartnerImage();
  if (dateTextField_) {
    dateTextField_->setText(
        KvCDateFormatter::standardDateFormatter()->stringFromDate(entry_->date()));
    dateTextField_->setTextColor(KvColor::kavaroNormalTextColor());
  }
  updateImportStamps();
  if (entry_->recurring_rule()) {
    makeIcon(recurringStamp_, QSizeF(16, 16));
    setIcon(recurringStamp_, QStringLiteral("recurring_symbol.svg"),
            KvColor::kavaroSimpleCheckBoxColor());
  } else {
    recurringStamp_.reset();
  }
  if (entry_->countOfMedia_objects() > 0) {
    makeIcon(attachmentStamp_, QSizeF(16, 16));
    setIcon(attachmentStamp_, QStringLiteral("attachment_symbol.svg"),
            KvColor::kavaroSimpleCheckBoxColor());
  } else {
    attachmentStamp_.reset();
  }
  if (reconcileImageView_) {
    // States other than 1 and 2 count as open, so a corner that is switched on has an image for
    // each state.
    switch (entry_->reconcile_state()) {
      case 1:
        reconcileName_ = QStringLiteral("reconcile_pending_corner.svg");
        setIcon(reconcileImageView_, reconcileName_, KvColor::kavaroWarningColor());
        break;
      case 2:
        reconcileName_ = QStringLiteral("reconcile_reconciled_corner.svg");
        setIcon(reconcileImageView_, reconcileName_, KvColor::kavaroPositiveColor());
        break;
      default:
        reconcileName_ = QStringLiteral("reconcile_open_corner.svg");
        setIcon(reconcileImageView_, reconcileName_, KvColor::kavaroNegativeColor());
    }
  }
  // This also runs the layout, which needs the texts, stamps and icons set above. The styling
  // follows so that it reaches a button made just now.
  updateSplitButton();
  updateSelectionStyleToIsSelected(backgroundStyle_ == 1);
  update();
}

void KvEntryCell::updatePartnerImage() {
  if (!transactionImageView_) return;
  transactionImageView_->alpha = entry_->is_active() ? 1.0 : 0.3;
  // An empty name means that the stored image is shown as it is. A name is only noted here,
  // because rendering it needs the size and selection that layoutSubviews and the styling know.
  partnerSymbol_.clear();
  // A contact comes before the other entry of a transfer; with neither, an outline at 30 percent
  // stands for the missing partner.
  if (KvCDContact* contact = entry_->transfer_contact()) {
    stdTransactionImageColor_ = KvColor::kavaroNormalTextColor();
    const QImage image = contact->image();
    if (!image.isNull()) {
      transactionImageView_->image = image;
    } else {
      partnerSymbol_ = contact->is_person() ? QStringLiteral("contact_person.svg")
                                            : QStringLiteral("contact_company.svg");
    }
  } else if (KvCDBasisEntry* other = entry_->transfer_entry()) {
    stdTransactionImageColor_ = KvColor::kavaroNormalTextColor();
    const QVariant object = other->account() ? other->account()->imageObjectForGui() : QVariant();
    // The account gives either a symbol name or a finished image. With neither, the image is
    // blanked so that a reused row does not go on showing its previous partner.
    if (object.typeId() == QMetaType::QString)
      partnerSymbol_ = object.toString();
    else if (object.canConvert<QImage>() && !object.value<QImage>().isNull())
      transactionImageView_->image = object.value<QImage>();
    else
      transactionImageView_->image = QImage();
  } else {
    stdTransactionImageColor_ = KvColor::kavaroNormalTextColor().colorWithNewAlpha(0.3);
    partnerSymbol_ = QStringLiteral("contact_outline.svg");
  }
}

void KvEntryCell::updateImportStamps() {
  static const struct {
    bool (KvCDBasisEntry::*test)() const;
    const char* text;
  } kSources[] = {{&KvCDBasisEntry::hasHBCIImportData, "HBCI"},
                  {&KvCDBasisEntry::hasKavaro3HBCIImportData, "HBCI Kavaro 3"},
                  {&KvCDBasisEntry::hasOFXImportData, "OFX"},
                  {&KvCDBasisEntry::hasCSVImportData, "CSV"},
                  {&KvCDBasisEntry::hasQIFImportData, "QIF"},
                  {&KvCDBasisEntry::hasMT940ImportData, "MT940"}};
  QStringList texts;
  // Set while the table is walked, so the current banking source must stand before the older one.
  // An entry with data of both and of CSV gets the stamps HBCI and CSV.
  bool hbci = false;
  for (const auto& source : kSources) {
    // The older banking source counts only without data of the current one.
    if (source.test == &KvCDBasisEntry::hasKavaro3HBCIImportData && hbci) continue;
    if ((entry_->*source.test)()) {
      texts << QString::fromLatin1(source.text);
      if (source.test == &KvCDBasisEntry::hasHBCIImportData) hbci = true;
    }
  }
  // Stamps that remain keep their colour and frame until the next layout and styling.
  importStamps_.resize(texts.size());
  for (qsizetype i = 0; i < texts.size(); ++i) importStamps_[i].text = texts[i];
}

void KvEntryCell::updateSplitButton() {
  // The button exists only while the entry has splits and the cell is allowed to show it. Count
  // and opened state are read again on each call, so an existing button is brought up to date too.
  if (entry_ && entry_->countOfSplits() > 0 && useSplitsButton_) {
    if (!showSplitsButton_) {
      showSplitsButton_ = new KvSplitEntryButton(QRectF(0, 0, 50, 16), this);
      showSplitsButton_->setActionForTarget(
          QString::fromLatin1(KvTableSplitButtonCell::kShowOrHideSplitsCommand), this,
          [this](const QVariant&) { showOrHideSplits(); });
      showSplitsButton_->show();
    }
    showSplitsButton_->setCountOfSplits(unsigned(entry_->countOfSplits()));
    showSplitsButton_->setOpened(listCtrl_ && listCtrl_->isSplitsShownForEntry(entry_));
  } else if (showSplitsButton_) {
    // The button may be the one being clicked: it goes when the event loop is back.
    showSplitsButton_->hide();
    showSplitsButton_->deleteLater();
    showSplitsButton_ = nullptr;
  }
  // Needed whether or not the button changed: the refresh relies on this call for its layout, and
  // the button's presence moves the amount and narrows the second text.
  layoutSubviews();
}

void KvEntryCell::setFrame(const QRectF& frame) {
  // A mere move needs no layout, since the frames of the parts are relative to the cell.
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized) layoutSubviews();
}

void KvEntryCell::layoutSubviews() {
  const QRectF b = bounds();
  const double x = b.x(), y = b.y(), W = b.width(), H = b.height();
  // The side of the image: 0 in mode 100, otherwise 26, or with big symbols the height less 17, so
  // 33 in a row 50 high.
  const double s = imageMode_ == 100 ? 0 : (showBigSymbols_ ? H - 17 : 26);
  const double L = (dateTextField_ || kindField_ || !importStamps_.isEmpty()) ? 13 : 0;
  // The image has 7 on either side, so the texts start at 40 for a side of 26, and at 14 without
  // an image.
  const double tx = x + s + 14;
  const double r = x + W - 16;
  const bool icons = showSplitsButton_ || recurringStamp_ || attachmentStamp_;
  const double i = icons ? 18 : 0;
  const double g = icons ? 4 : 0;
  // 38 is the second text's offset of 22 plus its height of 16. In a row 60 high with a date and
  // both texts, T is 53 and t rounds from 3.5 to 4; the title then starts at 19 and the second
  // text at 41.
  double T = subTextField_ ? 38 : 20;
  if (L > 0) T += 2 + L;
  double t = std::round((H - T) / 2 + y);
  const QSizeF amount = amount_.neededSize();
  const double aw = amount.width(), ah = amount.height();
  // The amount and the icon line are centred as one block. For an amount 16 high in a row 60 high,
  // the block is 38 high, so the amount starts at 11 and the icons at 31.
  const double a = std::round((H - (i + ah + g)) / 2 + y);
  amountFrame_ = QRectF(r - aw, a, aw, ah);
  const double yi = a + ah + g;
  // The width used up from the right edge by the icon line. The button takes 52 with its gap and
  // each icon 20, so all three together make 92.
  double o = 0;
  if (showSplitsButton_) {
    showSplitsButton_->setFrame(QRectF(r - 50, yi, 50, i));
    o = 52;
  }
  if (recurringStamp_) {
    recurringStamp_->frame = QRectF(r - i - o, yi, i, i);
    o += i + 2;
  }
  if (attachmentStamp_) {
    attachmentStamp_->frame = QRectF(r - i - o, yi, i, i);
    o += i + 2;
  }
  double c = tx;
  if (dateTextField_) {
    dateTextField_->setFrame(QRectF(c, t, dateFieldWidth_, L));
    c = tx + dateFieldWidth_ + 2;
  }
  // Looked up only for a row with stamps: most rows have none.
  const bool stamps = kindField_ || !importStamps_.isEmpty();
  const QFont stampFont = stamps ? KvTransactionTypeView::defaultFont() : QFont();
  // The stamps stand left of the amount where they share its height: one that would reach into
  // it (a narrow list) is left out whole rather than drawn over the figures.
  const bool besideAmount = t < amountFrame_.bottom() && t + L > amountFrame_.top();
  const double stampsEnd = besideAmount ? amountFrame_.left() - 4 : r;
  const auto place = [&](Stamp& stamp) {
    const double w = std::ceil(KvTransactionTypeView::neededWidthForText(stamp.text, stampFont));
    // A stamp that is left out does not move c on, so a shorter one after it may still find room.
    const bool fits = c + w <= stampsEnd;
    stamp.frame = fits ? QRectF(c, t, w, L) : QRectF();
    if (fits) c += w + 2;
  };
  if (kindField_) place(*kindField_);
  for (Stamp& stamp : importStamps_) place(stamp);
  // In a row 400 wide with an image of 26 and an amount of 60, tw is 276: the title runs from 40
  // to 316 and ends 8 before the amount.
  const double tw = W - (s + 14 + 16) - (aw + 8);
  if (L > 0) t = std::round(L + t + 2);
  titleTextField_.setFrame(QRectF(tx, t, tw, 20));
  if (subTextField_) {
    double width = tw;
    // The second text shares its height with the icons. In the same row with all three of them, r
    // - o is 292, so its width shrinks from 276 to 252.
    if (tx + tw > r - o) width = std::floor(r - o - tx);
    subTextField_->setFrame(QRectF(tx, std::round(t + 22), width, 16));
  }
  const QRectF image(x + 7, std::round((H - s) / 2 + y), s, s);
  if (transactionImageView_) {
    transactionImageView_->frame = image;
    // A symbol is rendered again because its size may have changed, while a real picture just
    // takes the new frame.
    if (!partnerSymbol_.isEmpty() && s > 0)
      setIcon(transactionImageView_, partnerSymbol_,
              selectd_ ? KvColor::kavaroOrganizerSelectedFontColor()
                       : stdTransactionImageColor_.value_or(KvColor::kavaroNormalTextColor()));
  }
  categorySymbolFrame_ = imageMode_ == 0 ? image : QRectF();
  // Moved down by 1 below a separator, which the icon would otherwise cover.
  if (markNewImageView_)
    markNewImageView_->frame = QRectF(x, showSeperatorAbove_ ? y + 1 : y, 26, 26);
  if (reconcileImageView_) {
    const double d = drawInspectorBorder_ ? 1 : 0;
    const QRectF corner(x + W - 19 - d, showSeperatorAbove_ ? y + 1 : y, 19, 19);
    const bool resized = reconcileImageView_->frame.size() != corner.size();
    reconcileImageView_->frame = corner;
    // The new frame is stored before this call, which comes back here through updateSplitButton:
    // the inner pass finds equal sizes and the recursion ends.
    if (resized && !reconcileName_.isEmpty()) updateDataFromEntry();  // recolour at the new size
  }
  update();
}

void KvEntryCell::updateSelectionStyleToIsSelected(bool selected) {
  // Kept because the layout needs it to colour the partner symbol.
  selectd_ = selected;
  const bool active = !entry_ || entry_->is_active();
  if (selected) {
    KvColor q = KvColor::kavaroOrganizerSelectedFontColor();
    if (!active) q = q.colorWithNewAlpha(0.75);
    if (dateTextField_) dateTextField_->setTextColor(q);
    if (subTextField_) subTextField_->setTextColor(q);
    if (kindField_) kindField_->color = q;
    if (showSplitsButton_) showSplitsButton_->setColor(q);
    for (Stamp& stamp : importStamps_) stamp.color = q;
    titleTextField_.setTextColor(showNoValueColor_ ? q.colorWithNewAlpha(0.25) : q);
    if (recurringStamp_) setIcon(recurringStamp_, QStringLiteral("recurring_symbol.svg"), q);
    if (attachmentStamp_) setIcon(attachmentStamp_, QStringLiteral("attachment_symbol.svg"), q);
    // The amount takes the selection colour only while its background is hidden; otherwise it
    // keeps the colour it has. An inactive entry gets 50 percent here, against 75 for its texts.
    if (amount_.hideBackground())
      setAmountColor(active ? q
                            : KvColor::kavaroOrganizerSelectedFontColor().colorWithNewAlpha(0.5));
  } else {
    const KvColor q = active ? KvColor::kavaroNormalTextColor() : KvColor::grayColor();
    if (dateTextField_) dateTextField_->setTextColor(q);
    if (subTextField_) subTextField_->setTextColor(q);
    titleTextField_.setTextColor(showNoValueColor_ ? q.colorWithNewAlpha(0.25) : q);
    // An unset stamp colour means the default, which is looked up during painting and so follows
    // the theme.
    if (kindField_) kindField_->color.reset();
    if (showSplitsButton_) showSplitsButton_->setColor(std::nullopt);
    for (Stamp& stamp : importStamps_) stamp.color.reset();
    if (recurringStamp_)
      setIcon(recurringStamp_, QStringLiteral("recurring_symbol.svg"),
              KvColor::kavaroSimpleCheckBoxColor());
    if (attachmentStamp_)
      setIcon(attachmentStamp_, QStringLiteral("attachment_symbol.svg"),
              KvColor::kavaroSimpleCheckBoxColor());
    setAmountColor(active ? std::nullopt : std::optional<KvColor>(KvColor::grayColor()));
  }
  // An image without a frame is skipped, because setIcon would render it at its fallback size.
  if (transactionImageView_ && !partnerSymbol_.isEmpty() && !transactionImageView_->frame.isEmpty())
    setIcon(transactionImageView_, partnerSymbol_,
            selected ? KvColor::kavaroOrganizerSelectedFontColor()
                     : stdTransactionImageColor_.value_or(KvColor::kavaroNormalTextColor()));
  update();
}

// Only style 1 counts as selected. The value is stored so that each refresh can bring the styling
// back.
void KvEntryCell::setBackgroundStyle(int style) {
  backgroundStyle_ = style;
  updateSelectionStyleToIsSelected(style == 1);
  update();
}

void KvEntryCell::showOrHideSplits() {
  if (!entry_ || !listCtrl_) return;
  listCtrl_->showSplitsForEntry(entry_);
  // The list holds the opened state, so the button reads it again after the list has acted.
  updateSplitButton();
}

// Lets go of the manager, the entry and the list, and leaves the parent widget as it is. Nothing
// is refreshed, so the parts keep their last content; with the entry cleared, setting the same one
// again does refresh the cell.
void KvEntryCell::removeFromSuperview() {
  if (manager_) manager_->removeTransactionsGuiController(this);
  manager_ = nullptr;
  entry_ = nullptr;
  listCtrl_ = nullptr;
}

bool KvEntryCell::event(QEvent* event) {
  // The table parks a row it takes back under the table itself, outside every row view.
  if (event->type() == QEvent::ParentChange && !dynamic_cast<KvTableRowView*>(parentWidget()) &&
      (manager_ || entry_))
    removeFromSuperview();
  return KvView::event(event);
}

void KvEntryCell::setVisible(bool visible) {
  // A hidden cell gives up its data as well, so it needs its entry, manager and list again before
  // it is reused.
  if (!visible && (manager_ || entry_)) removeFromSuperview();
  KvView::setVisible(visible);
}

QImage KvEntryCell::dragImageForCell() {
  // The picture is painted by the cell itself in its selected look, so the state is changed for
  // the moment and put back below. A return in between would leave the row without separator,
  // border or corner. The fields are set directly to avoid a layout.
  const bool border = drawInspectorBorder_, separator = showSeperatorAbove_;
  const int style = backgroundStyle_;
  drawInspectorBorder_ = false;
  showSeperatorAbove_ = false;
  setBackgroundStyle(1);
  hideReconcileCorner_ = true;
  const qreal ratio = devicePixelRatioF();
  // The image is sized in device pixels: a cell of 300 by 50 at a ratio of 2 gives 600 by 100,
  // while the painter goes on in the cell's own units.
  QImage image((QSizeF(width(), height()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  {
    // The painter has its own block so that it is finished with the image before the image is
    // returned.
    QPainter painter(&image);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, width(), height()), 5, 5);
    painter.setClipPath(clip);
    painter.fillRect(QRectF(0, 0, width(), height()),
                     KvColor::colorWithName(QStringLiteral("kavaroOrganizerSelectionShadowColor"))
                         .colorWithNewAlpha(0.5)
                         .systemColor());
    // With only DrawChildren set, Qt leaves out the window background, which would cover the
    // rounded fill.
    render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  }
  hideReconcileCorner_ = false;
  drawInspectorBorder_ = border;
  showSeperatorAbove_ = separator;
  setBackgroundStyle(style);
  return image;
}

void KvEntryCell::drawRect(QPainter& painter, const QRectF&) {
  const QRectF b = bounds();
  // The tint goes first, or it would lie over the separator, the border and the parts.
  if (colorForBackground_) painter.fillRect(b, colorForBackground_->systemColor());
  if (showSeperatorAbove_)
    painter.fillRect(QRectF(b.x(), b.y(), b.width(), 1), QColor::fromRgbF(0.9, 0.9, 0.9, 1.0));
  if (drawInspectorBorder_)
    KvTransactionListDrawing::drawInspectorBorder(painter, b, backgroundStyle_ == 1);
  drawParts(painter);
}

void KvEntryCell::drawParts(QPainter& painter) const {
  const QFont font = this->font();
  painter.save();
  KvTransactionListDrawing::resetPainterForPart(painter, font);
  // The images lie under everything else.
  if (transactionImageView_) transactionImageView_->draw(painter);
  if (imageMode_ == 0 && entry_)
    KvTransactionListDrawing::drawCategorySymbolAt(painter, entry_->category(), categoryOpacity_,
                                                   categorySymbolFrame_);
  if (markNewImageView_) markNewImageView_->draw(painter);
  if (dateTextField_) dateTextField_->draw(painter);
  const bool stamps = kindField_ || !importStamps_.isEmpty();
  const QFont stampFont = stamps ? KvTransactionTypeView::defaultFont() : QFont();
  const auto drawStamp = [&](const Stamp& stamp) {
    const QRect place = KvDrawnLabel::widgetRectForFrame(stamp.frame);
    // An empty frame marks a stamp for which the layout found no room.
    if (place.isEmpty()) return;
    // Each stamp gets its own painter state, so its clip and shifted origin do not carry over to
    // the next part.
    painter.save();
    KvTransactionListDrawing::resetPainterForPart(painter, font);
    painter.setClipRect(place, Qt::IntersectClip);
    painter.translate(place.topLeft());
    KvTransactionTypeView::drawStamp(
        painter, QRectF(QPointF(0, 0), stamp.frame.size()), stamp.text, stampFont,
        stamp.color.value_or(KvColor::kavaroSimpleCheckBoxColor()).systemColor());
    painter.restore();
  };
  if (kindField_) drawStamp(*kindField_);
  for (const Stamp& stamp : importStamps_) drawStamp(stamp);
  titleTextField_.draw(painter);
  if (subTextField_) subTextField_->draw(painter);
  KvTransactionListDrawing::drawAmountAt(painter, amount_, amountFrame_, font);
  if (recurringStamp_) recurringStamp_->draw(painter);
  if (attachmentStamp_) attachmentStamp_->draw(painter);
  // Drawn last, so the corner lies over whatever reaches into it; a drag image leaves it out.
  if (reconcileImageView_ && !hideReconcileCorner_) reconcileImageView_->draw(painter);
  painter.restore();
}

void KvEntryCell::updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries,
                                       const QString& keyPath) {
  if (!entry_) return;
  // A change to the entry itself refreshes the row whatever the key path says; the path matters
  // only for its splits below.
  if (entries.contains(entry_)) {
    updateDataFromEntry();
    return;
  }
  const qsizetype splitCount = entry_->countOfSplits();
  if (splitCount == 0) return;
  // A null path names no property and counts as relevant. A change to a split's title, for
  // example, leaves this row alone.
  if (!keyPath.isNull() && keyPath != QLatin1String("amount") &&
      keyPath != QLatin1String("category"))
    return;
  // Search the smaller side.
  bool hit = false;
  // Both ways give the same answer. With 3 splits and 200 changed entries the outer loop runs at
  // most 3 times; the other way round, the cast sorts out entries that are not splits.
  if (splitCount < entries.size()) {
    for (KvCDSplitEntry* split : entry_->splits())
      if (entries.contains(split)) {
        hit = true;
        break;
      }
  } else {
    const QList<KvCDSplitEntry*> splits = entry_->splits();
    for (KvCDBasisEntry* object : entries)
      if (auto* split = dynamic_cast<KvCDSplitEntry*>(object); split && splits.contains(split)) {
        hit = true;
        break;
      }
  }
  if (hit) updateDataFromEntry();
}

void KvEntryCell::transactionsManagerWillDeallocate(KvCTransactionsManager* manager) {
  // The manager is going away, so there is nothing to unregister from. Clearing the pointer keeps
  // the destructor from calling it later.
  if (manager == manager_) manager_ = nullptr;
}

void KvEntryCell::splitAdded(KvCDSplitEntry* split) {
  if (entry_ && split && split->entry() == entry_) updateDataFromEntry();
}

void KvEntryCell::splitsAdded(const QList<KvCDSplitEntry*>& splits) {
  if (!entry_) return;
  for (KvCDSplitEntry* split : splits)
    if (split->entry() == entry_) {
      // One refresh covers all splits of the entry, so the search ends at the first match.
      updateDataFromEntry();
      return;
    }
}

void KvEntryCell::splitsDeletedFromEntries(const QList<KvCDEntry*>& entries) {
  if (entry_ && entries.contains(entry_)) updateDataFromEntry();
}

void KvEntryCell::colorThemeDidChange() {
  titleTextField_.setTextColor(KvColor::kavaroNormalTextColor());
  if (subTextField_) subTextField_->setTextColor(KvColor::kavaroNormalTextColor());
  // Replaces the colours just set if the row is selected or inactive, and renders the small icons
  // again, since their colours are part of the images.
  updateSelectionStyleToIsSelected(selectd_);
}

void KvEntryCell::cellDisplaySettingsChanged() {
  const int oldMode = imageMode_;
  const bool oldBig = showBigSymbols_, oldMain = mainTextIsContact_,
             oldFlags = flagsAsBackgroundColor_;
  readDefaults();
  const int newMode = imageMode_;
  // The old mode is put back because setImageMode compares against it; with the new one already in
  // place it would see no change and keep the old image part.
  imageMode_ = oldMode;
  setImageMode(newMode);
  if (oldBig != showBigSymbols_) layoutSubviews();
  if (oldFlags != flagsAsBackgroundColor_) {
    // Needed before the refresh, which does not clear the tint once marks are shown as icons.
    if (!flagsAsBackgroundColor_) setColorForBackground(std::nullopt);
    updateDataFromEntry();
    layoutSubviews();
    update();
  }
  if (oldMain != mainTextIsContact_) {
    updateDataFromEntry();
    layoutSubviews();
  }
}

void KvEntryCell::reconcilingEnabledSettingsChanged() {
  const bool on = kvp::UserDefaults::standardUserDefaults().boolForKey(
      KvTransactionListCtrl::reconcilingAvailabilityKey());
  if (on && !reconcileImageView_) {
    makeIcon(reconcileImageView_, QSizeF(40, 40));
  } else if (!on && reconcileImageView_) {
    reconcileImageView_.reset();
    reconcileName_.clear();
  } else {
    return;
  }
  // The layout runs first so that a new corner already has its size of 19 by 19 when the refresh
  // renders its image.
  layoutSubviews();
  updateDataFromEntry();
}
