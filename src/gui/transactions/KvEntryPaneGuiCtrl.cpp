#include "KvEntryPaneGuiCtrl.h"

#include "KvRefusedInputHold.h"

#include <QtWidgets/QApplication>

#include <QtCore/QScopedValueRollback>
#include <QtCore/QTimer>
#include <QtGui/QFontMetricsF>
#include <QtGui/QTextDocument>

#include <algorithm>
#include <cmath>

#include "BreloraStats.h"
#include "FontTable.h"
#include "KvAmountEditorTextField.h"
#include "KvAmountEditorView.h"
#include "KvButton.h"
#include "KvCAccountsManager.h"
#include "KvCCategoryManager.h"
#include "KvCCurrencyManager.h"
#include "KvCDAccount.h"
#include "KvCDCategory.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCDRecurringRule.h"
#include "KvCDSplitEntry.h"
#include "KvCDateFormatter.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvCategorySymbolView.h"
#include "KvCheckbox.h"
#include "KvDateTextView.h"
#include "KvDeferredRelease.h"
#include "KvHelper.h"
#include "KvEntryPaneHeaderView.h"
#include "KvEntryPaneSplitInfoViewController.h"
#include "KvEntryPaneTexts.h"
#include "KvEntryTakeIn.h"
#include "KvLabel.h"
#include "KvLocalRecurringTransactionGuiCtrl.h"
#include "KvMenu.h"
#include "KvMediaObjectsGuiCtrl.h"
#include "KvMenuItem.h"
#include "KvOsxTextView.h"
#include "KvPopUpButton.h"
#include "KvPopover.h"
#include "KvScrollView.h"
#include "KvSplitAmountDescriptionView.h"
#include "KvTableEntryFlagCell.h"
#include "KvTextView.h"
#include "KvTransactionListDrawing.h"
#include "KvTransactionListCtrl.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvTransferPartnerChooser.h"
#include "ManagedObjectContext.h"
#include "NotificationCenter.h"
#include "ObjectID.h"
#include "UserDefaults.h"

namespace {

using Texts = KvEntryPaneTexts;

bool inspectorObjectGone(const kvp::ManagedObject* object) {
  return !object || object->isDeleted() || !object->managedObjectContext();
}

void countInspectorUse(const char* key) {
  BreloraStats::sharedStats().incrementCounterForStatsKey(QString::fromLatin1(key));
}

bool inspectorHasValue(const KvCDBasisEntry* item, const char* key) {
  return item->valueForKey(QString::fromLatin1(key)).isValid();
}

bool inspectorSplitShownNegated(const KvCDBasisEntry* item) {
  return KvCTransactionsManager::splitCountsAgainstItsStoredSign(item);
}

// An item's amount as the list shows it (for a split: in the account's direction).
kvp::Decimal inspectorShownAmount(const KvCDBasisEntry* item) {
  return inspectorSplitShownNegated(item) ? item->amount().negated() : item->amount();
}

QString inspectorCurrencyOf(const KvCDBasisEntry* item) {
  const KvCDAccount* account = item->account();
  return account ? account->currency() : QString();
}

QList<KvCDBasisEntry*> inspectorItemsOf(const QList<KvCDEntry*>& entries,
                                        const QList<KvCDSplitEntry*>& splits) {
  QList<KvCDBasisEntry*> items;
  items.reserve(entries.size() + splits.size());
  for (KvCDEntry* entry : entries) items << entry;
  for (KvCDSplitEntry* split : splits) items << split;
  return items;
}

// The height a text view needs for its text at its current width. The view's own answer follows
// its text layout, which a hidden view lays out only once shown; the inspector places rows before
// that, so the text is also laid out here at the editor's width.
double inspectorTextHeight(const KvTextView* view) {
  const KvOsxTextView* editor = view->textView();
  if (!editor) return view->heightNeeded();
  const std::unique_ptr<QTextDocument> document(editor->document()->clone());
  const QMargins margins = editor->contentsMargins();
  const double width =
      editor->width() - margins.left() - margins.right() - 2 * editor->frameWidth();
  if (width <= 0) return view->heightNeeded();
  document->setTextWidth(width);
  const double laidOut = std::ceil(document->size().height()) + (view->height() - editor->height());
  return std::max(view->heightNeeded(), laidOut);
}

KvColor inspectorFlagTint(qint64 colour) {
  // The list's flag colours; without a flag the button keeps the field's text colour.
  return colour >= 1 && colour <= 9 ? KvTableEntryFlagCell::colorForFlagValue(colour)
                                    : KvColor::kavaroTextFieldFontColor();
}

const char* inspectorFlagName(qint64 colour) {
  static const char* const names[] = {"_FLAG_NONE",    "_FLAG_RED",    "_FLAG_GREEN",  "_FLAG_BLUE",
                                      "_FLAG_ORANGE",  "_FLAG_YELLOW", "_FLAG_PURPLE", "_FLAG_CYAN",
                                      "_FLAG_MAGENTA", "_FLAG_SILVER"};
  return colour >= 1 && colour <= 9 ? names[colour] : names[0];
}

}  // namespace

// ---- Set-up ---------------------------------------------------------------------------------

KvEntryInspectorGuiCtrl::Metrics KvEntryInspectorGuiCtrl::metricsForControlSize(qint64 size) {
  switch (size) {
    case 1:
      return {20, 20, 18, 6, 24, 22, 5};
    case 2:
      return {20, 13, 12, 4, 24, 16, 4};
    default:
      return {23, 20, 18, 10, 26, 30, 5};
  }
}

const QString& KvEntryInspectorGuiCtrl::controlSizeKey() {
  static const QString key = QStringLiteral("KvAppSettingsInspectorControlSizeKey");
  return key;
}

const QString& KvEntryInspectorGuiCtrl::controlSizeChangedName() {
  static const QString name = QStringLiteral("InspectorControlSizeChanged");
  return name;
}

const QString& KvEntryInspectorGuiCtrl::entryIsNewKey() {
  static const QString key = QStringLiteral("EntryIsNew");
  return key;
}

const QString& KvEntryInspectorGuiCtrl::lastSelectedKey() {
  static const QString key = QStringLiteral("lastSelectedTransactions");
  return key;
}

KvEntryInspectorGuiCtrl::KvEntryInspectorGuiCtrl(const QRectF& frame, QWidget* parent)
    : KvInspectorContainerView(frame, parent) {
  setAutoresizingMask(kvp::ViewWidthSizable);
  readControlSize();
  auto& center = kvp::NotificationCenter::defaultCenter();
  sizeObserver_ = center.addObserver(
      controlSizeChangedName(), nullptr, [this](const auto&) { inspectorControlSizeChanged(); },
      this);
  reconcileObserver_ = center.addObserver(
      KvTransactionListCtrl::reconcilingAvailabilityChangedNotification(), nullptr,
      [this](const auto&) { updateGui(); }, this);
  quitDiscardObserver_ = center.addObserver(
      KvRefusedInputHold::discardedNotification(), nullptr,
      [this](const kvp::Notification& note) {
        // Discarded in this window, or for a quit. Once the key or the answer is done with, and
        // only while the new entry is still the one shown.
        if (note.sender && note.sender != static_cast<const QWidget*>(window())) return;
        QTimer::singleShot(0, this, [this, entry = newEntry_] {
          if (entry && entry == newEntry_) dropNewEntryLeftEmpty();
        });
      },
      this);
  mediaGuiCtrl_ = std::make_unique<KvMediaObjectsGuiCtrl>(nullptr);
  loadGuiElements();
  if (KvScrollView* scroll = scrollView()) {
    if (KvView* document = scroll->documentView())
      document->setBackgroundColor(KvColor::kavaroInspectorBackgroundColor());
  }
  setBackgroundColor(KvColor::kavaroInspectorBackgroundColor());
  minCountToAssignImages_ = 10;
  updateGui();
}

KvEntryInspectorGuiCtrl::~KvEntryInspectorGuiCtrl() {
  auto& center = kvp::NotificationCenter::defaultCenter();
  for (quint64 token : {sizeObserver_, reconcileObserver_, popUpObserver_, splitInfoObserver_,
                        quitDiscardObserver_})
    if (token) center.removeObserver(token);
  closePopovers();
  detachMediaGuiCtrl();
  unloadGuiElements();
  entries_.clear();
  splits_.clear();
  if (categoryManager_) categoryManager_->removeCategoryGuiController(this);
  if (manager_) manager_->removeTransactionsGuiController(this);
  if (categoryImageLoadingTimer_) categoryImageLoadingTimer_->stop();
  categoryImagesToLoad_.clear();
  categoryImagesLoaded_.clear();
}

KvCOpenDatabaseManager* KvEntryInspectorGuiCtrl::openDatabaseManager() const {
  KvCAccountsManager* accounts = manager_ ? manager_->accountsManager() : nullptr;
  return accounts ? accounts->openDatabaseManager() : nullptr;
}

KvCCategoryManager* KvEntryInspectorGuiCtrl::databaseCategoryManager() const {
  KvCOpenDatabaseManager* database = openDatabaseManager();
  return database ? dynamic_cast<KvCCategoryManager*>(database->categoryManager()) : nullptr;
}

void KvEntryInspectorGuiCtrl::setTransactionsManager(KvCTransactionsManager* manager) {
  if (manager == manager_) return;
  closePopovers();
  if (categoryManager_) {
    categoryManager_->removeCategoryGuiController(this);
    categoryManager_ = nullptr;
  }
  if (manager_) manager_->removeTransactionsGuiController(this);
  // The objects belong to the old manager's database, which may go away with it.
  entries_.clear();
  splits_.clear();
  selectionURIs_.clear();  // a later store may reuse the old one's address
  manager_ = manager;
  attachMediaObjectsManager();
  if (transferPartnerChooser_) transferPartnerChooser_->setTransactionsManager(manager);
  if (manager_) {
    manager_->addTransactionsGuiController(this);
    if (categoryPopUp_) setCategoryPopUpMenu(false);
    categoryManager_ = databaseCategoryManager();
    if (categoryManager_) categoryManager_->addCategoryGuiController(this);
  }
  updateGui();
}

QList<KvCDBasisEntry*> KvEntryInspectorGuiCtrl::transactions() const {
  return inspectorItemsOf(entries_, splits_);
}

KvCDBasisEntry* KvEntryInspectorGuiCtrl::firstItem() const {
  if (!entries_.isEmpty()) return entries_.first();
  if (!splits_.isEmpty()) return splits_.first();
  return nullptr;
}

// ---- Selection ------------------------------------------------------------------------------

void KvEntryInspectorGuiCtrl::setTransactions(const QList<KvCDBasisEntry*>& objects) {
  if (objects.size() == 1 && entries_.size() == 1 && splits_.isEmpty() &&
      objects.first() == entries_.first())
    return;
  closePopovers();
  // An amount refused for the entries shown so far is not typed for the ones shown now.
  if (objects != transactions()) {
    if (amountField_) amountField_->discardRefusedText();
    if (dateField_ && dateField_->dateField()) dateField_->dateField()->discardRefusedText();
    newEntry_ = nullptr;
  }
  entries_.clear();
  splits_.clear();
  for (KvCDBasisEntry* object : objects) {
    if (inspectorObjectGone(object)) continue;
    if (auto* entry = dynamic_cast<KvCDEntry*>(object))
      entries_ << entry;
    else if (auto* split = dynamic_cast<KvCDSplitEntry*>(object))
      splits_ << split;
  }
  if (std::exchange(newEntryAwaited_, false) && entries_.size() == 1 && splits_.isEmpty())
    newEntry_ = entries_.first();
  storeLastSelection(objects);
  updateGui();
}

void KvEntryInspectorGuiCtrl::storeLastSelection(const QList<KvCDBasisEntry*>& objects) {
  const quint64 generation = ++selectionGeneration_;
  KvCOpenDatabaseManager* database = openDatabaseManager();
  if (!database) return;
  QVariantList uris;
  bool temporary = false;
  for (KvCDBasisEntry* object : objects) {
    if (inspectorObjectGone(object)) continue;
    if (object->objectID().isTemporaryID()) {
      temporary = true;
      continue;
    }
    uris << selectionURI(object->objectID());
  }
  if (uris.isEmpty())
    database->cacheDictionary().remove(lastSelectedKey());
  else
    database->cacheDictionary().insert(lastSelectedKey(), uris);
  if (!temporary) return;
  // Unsaved objects get their lasting identifiers on the next turn, not while the list that
  // handed them over is still arranging its rows.
  QTimer::singleShot(0, this, [this, generation] {
    if (generation != selectionGeneration_) return;
    const QList<KvCDBasisEntry*> current = transactions();
    for (KvCDBasisEntry* object : current)
      if (!inspectorObjectGone(object) && object->objectID().isTemporaryID())
        object->managedObjectContext()->obtainPermanentIDsForObjects({object}, nullptr);
    storeLastSelection(current);
  });
}

QVariant KvEntryInspectorGuiCtrl::selectionURI(const kvp::ObjectID& id) {
  // A lasting identifier's URL never changes; large selections moved back and forth would
  // otherwise spell out the same thousand URLs on every step. The bound keeps a long session's
  // table small.
  constexpr qsizetype kMaxKeptURIs = 20000;
  const auto known = selectionURIs_.constFind(id);
  if (known != selectionURIs_.constEnd()) return known.value();
  if (selectionURIs_.size() >= kMaxKeptURIs) selectionURIs_.clear();
  const QVariant uri(id.URIRepresentation());
  selectionURIs_.insert(id, uri);
  return uri;
}

bool KvEntryInspectorGuiCtrl::dropGoneObjects() {
  const qsizetype before = entries_.size() + splits_.size();
  entries_.removeIf([](const KvCDEntry* entry) { return inspectorObjectGone(entry); });
  splits_.removeIf([](const KvCDSplitEntry* split) {
    return inspectorObjectGone(split) || inspectorObjectGone(split->entry());
  });
  if (entries_.size() + splits_.size() == before) return false;
  closePopovers();
  return true;
}

void KvEntryInspectorGuiCtrl::closePopovers() {
  // A popover may be closed from inside one of its own controls' actions: both go on the next
  // turn.
  closeMediaPopover();
  if (recEntriesPopOver_) {
    std::shared_ptr<KvPopover> popover = std::move(recEntriesPopOver_);
    popover->setDelegate(nullptr);
    popover->close();
    KvDeferredRelease::afterThisTurn(std::move(popover));
  }
  if (recTransGuiCtrl_) {
    recTransGuiCtrl_->setPopover(nullptr);
    KvDeferredRelease::afterThisTurn(
        std::shared_ptr<KvLocalRecurringTransactionGuiCtrl>(std::move(recTransGuiCtrl_)));
  }
}

// ---- Differing values and refresh -----------------------------------------------------------

KvEntryInspectorGuiCtrl::Differs KvEntryInspectorGuiCtrl::findDifferingValues() const {
  Differs d;
  const KvCDBasisEntry* first = firstItem();
  if (!first || entries_.size() + splits_.size() < 2) return d;
  const auto* firstEntry = dynamic_cast<const KvCDEntry*>(first);
  auto all = [&d] {
    return d.flag && d.active && d.date && d.currency && d.amount && d.title && d.comment &&
           d.tags && d.checkNumber && d.category && d.reconcile;
  };
  // Two optional values differ only when both are present and unequal. The first item's values
  // are read once; a selection of thousands compares each other item
  // with them, and most fields agree all the way through.
  static const QString amountKey = QStringLiteral("amount"),
                       activeKey = QStringLiteral("is_active");
  static const QString textKeys[] = {QStringLiteral("title"), QStringLiteral("comment"),
                                     QStringLiteral("tags"), QStringLiteral("check_number")};
  bool* const textDiffers[] = {&d.title, &d.comment, &d.tags, &d.checkNumber};
  QVariant firstTexts[4];
  for (int k = 0; k < 4; ++k) firstTexts[k] = first->valueForKey(textKeys[k]);
  const bool firstHasAmount = first->valueForKey(amountKey).isValid();
  const kvp::Decimal firstAmount = firstHasAmount ? inspectorShownAmount(first) : kvp::Decimal();
  const KvCDCategory* firstCategory = first->category();
  const qint64 firstReconcile = first->reconcile_state();
  auto compareBasis = [&](const KvCDBasisEntry* b) {
    if (!d.amount && firstHasAmount && b->valueForKey(amountKey).isValid() &&
        firstAmount != inspectorShownAmount(b))
      d.amount = true;
    for (int k = 0; k < 4; ++k) {
      if (*textDiffers[k]) continue;
      const QVariant value = b->valueForKey(textKeys[k]);
      // Comment, tags and check number are written to every selected item at once: one item's
      // text shown for items without any would be taken for theirs, so none and a text differ.
      if (k == 0 && (!firstTexts[k].isValid() || !value.isValid())) continue;
      if (value.toString() != firstTexts[k].toString()) *textDiffers[k] = true;
    }
    if (!d.category && firstCategory != b->category()) d.category = true;
    if (!d.reconcile && firstReconcile != b->reconcile_state()) d.reconcile = true;
  };
  if (entries_.size() >= 2) {
    const qint64 firstFlag = firstEntry->flagColor();
    const bool firstHasActive = firstEntry->valueForKey(activeKey).isValid();
    const bool firstActive = firstEntry->is_active();
    const QDateTime firstDate = firstEntry->date();
    const KvCDAccount* firstAccount = firstEntry->account();
    const QString firstCurrency = inspectorCurrencyOf(firstEntry);
    for (qsizetype i = 1; i < entries_.size() && !all(); ++i) {
      const KvCDEntry* b = entries_.at(i);
      if (!d.flag && firstFlag != b->flagColor()) d.flag = true;
      if (!d.active && firstHasActive && b->valueForKey(activeKey).isValid() &&
          firstActive != b->is_active())
        d.active = true;
      if (!d.date) {
        const QDateTime date = b->date();
        if (firstDate.isValid() && date.isValid() && date != firstDate &&
            !KvHelper::helper()->sameDateDate2(firstDate, date))
          d.date = true;
      }
      if (!d.currency) {
        const KvCDAccount* account = b->account();
        if (account != firstAccount) {
          const QString currency = account ? account->currency() : QString();
          if (!firstCurrency.isEmpty() && !currency.isEmpty() && currency != firstCurrency)
            d.currency = true;
        }
      }
      compareBasis(b);
    }
  }
  for (const KvCDSplitEntry* split : splits_) {
    if (all()) break;
    if (split != first) compareBasis(split);
  }
  return d;
}

void KvEntryInspectorGuiCtrl::updateGui() {
  if (!guiLoaded_) return;
  // The text views report new heights while they are filled; the layout at the end places
  // every row once.
  const QScopedValueRollback<bool> refreshing(refreshing_, true);
  dropGoneObjects();
  const Differs differs = findDifferingValues();
  const KvCDBasisEntry* first = firstItem();
  const KvCDEntry* firstEntry = entries_.isEmpty() ? nullptr : entries_.first();
  const QList<KvCDBasisEntry*> items = transactions();

  // 1. Split navigator.
  if (entries_.isEmpty() && splits_.size() == 1) {
    if (!splitInfoView_) {
      splitInfoView_ = new KvInspectorSplitInfoViewController(QRectF(0, 0, 200, 44));
      addSubview(splitInfoView_);
      splitInfoView_->show();
    }
    splitInfoView_->setSplit(splits_.first());
  } else if (splitInfoView_) {
    splitInfoView_->hide();
    splitInfoView_->deleteLater();  // its own button may be what led here
    splitInfoView_ = nullptr;
  }

  // 2. Header.
  QList<KvCDBasisEntry*> headerItems;
  if (!entries_.isEmpty())
    for (KvCDEntry* entry : entries_) headerItems << entry;
  else
    for (KvCDSplitEntry* split : splits_) headerItems << split;
  inspectorHeaderView_->setTransactions(headerItems);
  headerColoredBounceView_->setBackgroundColor(
      inspectorHeaderView_->currentAmountBackgroundColor());

  // 3. Flag, active, date.
  const bool anySplit = !splits_.isEmpty();
  flagButton_->setVisible(!anySplit);
  activeCheckbox_->setVisible(!anySplit);
  dateField_->setVisible(!anySplit);
  dateLabel_->setVisible(!anySplit);
  if (!anySplit) {
    updateFlagButton(differs);
    activeCheckbox_->setCheckboxState(differs.active ? -1
                                                     : (firstEntry && firstEntry->is_active()));
    if (differs.date) {
      dateField_->setDate(QDateTime());
      dateField_->setText(QString());
      dateField_->setPlaceholder(Texts::core("_ENTRY_MULTIPLE_VALUES"));
    } else {
      dateField_->setPlaceholder(QString());
      const QDateTime date = firstEntry ? firstEntry->date() : QDateTime();
      dateField_->setDate(date);
      if (!date.isValid()) dateField_->setText(QString());
      dateField_->setAccessibleName(
          date.isValid() ? KvCDateFormatter::standardDateFormatter()->stringFromDate(date)
                         : QString());
    }
  }

  // 4. Title.
  auto showText = [first](KvTextView* view, bool differ, const char* key) {
    if (differ) {
      view->setText(QString());
      view->setPlaceholderString(Texts::core("_ENTRY_MULTIPLE_VALUES"));
    } else {
      view->setPlaceholderString(QString());
      view->setText(first ? first->valueForKey(QString::fromLatin1(key)).toString() : QString());
    }
  };
  showText(titleField_, differs.title, "title");

  // 5. Amount.
  if (differs.amount) {
    amountField_->setShowMultiValueHint(true);
  } else {
    amountField_->setShowMultiValueHint(false);
    // A new split's amount goes the way of its entry: typed into a part of an expense, it is an
    // expense too, as the row will show it.
    amountField_->setZeroAmountIsPositive(anySplit &&
                                          !(first && inspectorSplitShownNegated(first)));
    amountField_->setDecimalValue(first && inspectorHasValue(first, "amount")
                                      ? inspectorShownAmount(first)
                                      : kvp::Decimal::zero());
  }
  if (anySplit && entries_.isEmpty())
    amountField_->setColor(KvColor::kavaroSplitColor());
  else if (differs.active || !firstEntry || !firstEntry->is_active())
    amountField_->setColor(KvColor::grayColor());
  else
    amountField_->setColor(std::nullopt);
  amountField_->setCurrency(
      differs.currency || !first
          ? nullptr
          : KvCCurrencyManager::sharedCurrencyForIsoCode(inspectorCurrencyOf(first)));

  // 6. Negative split hint.
  const bool hint = anySplit && entries_.isEmpty() &&
                    splits_.first()->amount() < kvp::Decimal::zero() &&
                    !kvp::UserDefaults::standardUserDefaults().boolForKey(
                        KvSplitAmountDescriptionView::hideKey());
  if (hint && !splitAmountInfoView_) {
    splitAmountInfoView_ = new KvSplitAmountDescriptionView(QRectF(0, 0, 200, 44));
    addSubview(splitAmountInfoView_);
    splitAmountInfoView_->show();
  } else if (!hint && splitAmountInfoView_) {
    splitAmountInfoView_->hide();
    splitAmountInfoView_->deleteLater();  // its own hide button may be what led here
    splitAmountInfoView_ = nullptr;
  }

  // 7. Transfer partner.
  transferPartnerChooser_->setCurrentEntries(items);

  // 8.–9. Category and reconcile state.
  updateCategoryControls(differs);
  updateReconcileControls(differs);

  // 10. Comment, tags, check number.
  showText(commentTextView_, differs.comment, "comment");
  showText(tagsTextView_, differs.tags, "tags");
  showText(checkNumberTextView_, differs.checkNumber, "check_number");

  // 11.–12. Attachments and recurring rule.
  updateMediaRow();
  updateRecurringRow();

  // 13.–15.
  updateNextKeyViews();
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  if (defaults.boolForKey(entryIsNewKey()) && amountField_->window() != amountField_) {
    if (entries_.size() == 1 && splits_.isEmpty()) newEntry_ = entries_.first();
    // Nothing shown yet (the list told of the new entry before it selected it): the entry shown
    // next is the new one.
    newEntryAwaited_ = entries_.isEmpty() && splits_.isEmpty();
    makeAmountFieldFirstResponderIfNewEntry();
    defaults.removeObjectForKey(entryIsNewKey());
  }
  layoutSubviews();
}

void KvEntryInspectorGuiCtrl::updateFlagButton(const Differs& differs) {
  const qint64 colour = entries_.isEmpty() ? 0 : entries_.first()->flagColor();
  KvColor tint = KvColor::kavaroTextFieldFontColor();
  if (differs.flag) {
    flagIconName_ = QStringLiteral("flag_single_mixed.svg");
    flagAccessibilityTitle_ = Texts::core("_FLAG_MULTIPLE");
  } else {
    flagIconName_ = colour >= 1 && colour <= 9 ? QStringLiteral("flag_single.svg")
                                               : QStringLiteral("flag_single_outline.svg");
    tint = inspectorFlagTint(colour);
    flagAccessibilityTitle_ = Texts::format(
        QStringLiteral("%@ %@"), {Texts::accessibility("_INSPECTOR_ENTRYVIEW_FLAGBUTTON_TITLE"),
                                  Texts::core(inspectorFlagName(colour))});
  }
  // Drawing the icon is the costly part: only a new icon or tint draws it again.
  if (flagIconName_ != shownFlagIconName_ || tint != shownFlagTint_) {
    flagButton_->setImage(KvTransactionListDrawing::symbolImage(
        QStringLiteral("svg/") + flagIconName_, tint, QSizeF(16, 16), 2.0, tint));
    shownFlagIconName_ = flagIconName_;
    shownFlagTint_ = tint;
  }
  flagButton_->setAccessibleName(flagAccessibilityTitle_);
}

void KvEntryInspectorGuiCtrl::updateCategoryControls(const Differs& differs) {
  KvMenu* menu = categoryPopUp_->menu();
  const KvCDBasisEntry* first = firstItem();
  bool showSymbol = false;
  if (differs.category) {
    if (!menu || !menu->itemWithTag(-100)) {
      setCategoryPopUpMenu(true);
      loadCategoryImages();
    }
    categoryPopUp_->selectItemWithTag(-100);
    categoryLinkSymbolView_->setTransaction(nullptr);
  } else {
    if (!menu || menu->itemWithTag(-100)) {
      setCategoryPopUpMenu(false);
      loadCategoryImages();
    }
    menu = categoryPopUp_->menu();
    KvCDCategory* category = first ? first->category() : nullptr;
    if (!category) {
      categoryPopUp_->selectItemWithTag(-10);
    } else {
      KvMenuItem* item = menu ? menu->itemWithRepresentedObject(category) : nullptr;
      if (item)
        categoryPopUp_->selectItem(item);
      else
        categoryPopUp_->selectItemWithTag(-10);
      categoryLinkSymbolView_->setCategory(category);
      showSymbol = true;
    }
    if (!showSymbol) categoryLinkSymbolView_->setCategory(nullptr);
  }
  categoryLinkSymbolView_->setVisible(showSymbol);
  categoryLinkButton_->setVisible(showSymbol);
}

void KvEntryInspectorGuiCtrl::updateReconcileControls(const Differs& differs) {
  const bool available = kvp::UserDefaults::standardUserDefaults().boolForKey(
      KvTransactionListCtrl::reconcilingAvailabilityKey());
  const bool shown = available && splits_.isEmpty() && !entries_.isEmpty();
  reconcileLabel_->setVisible(shown);
  reconcilePopUp_->setVisible(shown);
  if (!shown) return;
  KvMenu* menu = reconcilePopUp_->menu();
  if (differs.reconcile) {
    if (!menu || !menu->itemWithTag(-1000))
      reconcilePopUp_->setMenu(createReconcileMenuWithDifferentValues(true).release());
    reconcilePopUp_->selectItemWithTag(-1000);
  } else {
    if (!menu || menu->itemWithTag(-1000))
      reconcilePopUp_->setMenu(createReconcileMenuWithDifferentValues(false).release());
    if (!reconcilePopUp_->selectItemWithTag(entries_.first()->reconcile_state()))
      reconcilePopUp_->selectItemWithTag(-1);
  }
}

void KvEntryInspectorGuiCtrl::updateRecurringRow() {
  const bool single = entries_.size() == 1 && splits_.isEmpty();
  localRecurringTransactionsLabel_->setVisible(single);
  recurringButton_->setVisible(single);
  if (!single) return;
  const KvCDRecurringRule* rule = entries_.first()->recurring_rule();
  const char* key = "_LOCAL_REC_ENTRIES_REPEAT_NEVER";
  bool factor = false;
  if (rule) {
    switch (rule->repeat_modus()) {
      case 1:
        key = "_LOCAL_REC_ENTRIES_REPEAT_DAILY";
        break;
      case 2:
        key = "_LOCAL_REC_ENTRIES_REPEAT_WEEKLY";
        break;
      case 3:
        key = "_LOCAL_REC_ENTRIES_REPEAT_MONTHLY";
        break;
      case 4:
        key = "_LOCAL_REC_ENTRIES_REPEAT_YEARLY";
        break;
      case 101:
        key = "_LOCAL_REC_ENTRIES_REPEAT_EVERY_X_DAYS";
        factor = true;
        break;
      case 102:
        key = "_LOCAL_REC_ENTRIES_REPEAT_EVERY_X_WEEKS";
        factor = true;
        break;
      case 103:
        key = "_LOCAL_REC_ENTRIES_REPEAT_EVERY_X_MONTHS";
        factor = true;
        break;
      case 104:
        key = "_LOCAL_REC_ENTRIES_REPEAT_EVERY_X_YEARS";
        factor = true;
        break;
      default:
        key = "_LOCAL_REC_ENTRIES_REPEAT_UNKNOWN";
        break;
    }
  }
  const QString description =
      factor ? Texts::coreFormat(
                   key, {QString::number(quint64(std::max<qint64>(0, rule->repeat_factor())))})
             : Texts::core(key);
  localRecurringTransactionsLabel_->setText(Texts::format(
      QStringLiteral("%@: %@"), {Texts::core("_LOCAL_REC_ENTRIES_REPEAT"), description}));
}

void KvEntryInspectorGuiCtrl::makeAmountFieldFirstResponderIfNewEntry() {
  if (entries_.size() + splits_.size() != 1 || !amountField_) return;
  const std::optional<kvp::Decimal>& value = amountField_->decimalValue();
  if (value && value->isZero()) amountField_->becomeFirstResponder();
}

void KvEntryInspectorGuiCtrl::dropNewEntryLeftEmpty() {
  KvCDEntry* entry = newEntry_;
  if (!entry || !manager_ || entries_.size() != 1 || entries_.first() != entry ||
      !splits_.isEmpty() || inspectorObjectGone(entry))
    return;
  const auto keys = entry->availableImportDataKeys();
  const bool empty = entry->amount().isZero() && entry->title().isEmpty() &&
                     entry->comment().isEmpty() && entry->check_number().isEmpty() &&
                     entry->tags().isEmpty() && entry->transfer_text().isEmpty() &&
                     !entry->category() && !entry->transfer_entry() && !entry->transfer_contact() &&
                     !entry->transfer_account_relation() && entry->countOfMedia_objects() == 0 &&
                     entry->countOfTag_objects() == 0 && entry->countOfSplits() == 0 &&
                     !entry->recurring_rule() && entry->import_data_identifier().isEmpty() &&
                     (!keys || keys->isEmpty());
  if (!empty) return;
  newEntry_ = nullptr;
  manager_->deleteTransactionDeleteTransferPartner(entry, 0);
}

void KvEntryInspectorGuiCtrl::finishFirstResponderAction() { finishFirstResponder(); }

// ---- Controls -------------------------------------------------------------------------------

void KvEntryInspectorGuiCtrl::readControlSize() {
  const QVariant stored = kvp::UserDefaults::standardUserDefaults().objectForKey(controlSizeKey());
  if (stored.isValid()) guiSize_ = stored.toLongLong();
}

void KvEntryInspectorGuiCtrl::inspectorControlSizeChanged() {
  readControlSize();
  unloadGuiElements();
  loadGuiElements();
  updateGui();
}

KvLabel* KvEntryInspectorGuiCtrl::makeCaption(const char* key) {
  const Metrics m = metricsForControlSize(guiSize_);
  auto* label = new KvLabel(QRectF(0, 0, 300, 60));
  label->setTextColor(KvColor::kavaroEntryInspectorLabelColor());
  label->setFont(
      kvp::FontTable::fontWithNameOrSystem(QStringLiteral("Helvetica-Light"), m.labelFontSize));
  label->setAccessibilityIsIgnored(true);
  label->setText(Texts::core(key));
  addSubview(label);
  label->show();
  return label;
}

KvTextView* KvEntryInspectorGuiCtrl::makeTextView(void (KvEntryInspectorGuiCtrl::*action)()) {
  const Metrics m = metricsForControlSize(guiSize_);
  auto* view = new KvTextView(QRectF(0, 0, 300, 60));
  view->setDisplayMode(3);
  view->setFont(kvp::FontTable::fontWithNameOrSystem(QStringLiteral("HelveticaNeue-Medium"), 14));
  view->setScrollViewInset(QMarginsF(0, m.textInset, 0, 2));
  view->setInterpretEventsLikeTextFields(true);
  view->setHasVerticalScroller(false);  // the row grows with the text instead
  view->setDelegateForNeededHeightChanges(this);
  view->setTargetAction(this, [this, action](KvTextView& sender) {
    // A save on its own stores nothing the recurring rule's question has to settle first.
    if (sender.isTakingInPendingEdit() && changeAsksAboutARule()) {
      sender.keepPendingEdit();
      return;
    }
    (this->*action)();
  });
  addSubview(view);
  view->show();
  return view;
}

void KvEntryInspectorGuiCtrl::loadGuiElements() {
  if (guiLoaded_) return;
  const QFont valueFont =
      kvp::FontTable::fontWithNameOrSystem(QStringLiteral("HelveticaNeue-Medium"), 14);
  const QRectF standard(0, 0, 300, 60);
  if (!headerColoredBounceView_) {
    headerColoredBounceView_ = new KvView(standard);
    headerColoredBounceView_->setBackgroundColor(KvColor::orangeColor());
    addSubview(headerColoredBounceView_);
    headerColoredBounceView_->show();
  }
  if (!inspectorHeaderView_) {
    inspectorHeaderView_ = new KvInspectorHeaderView(standard);
    addSubview(inspectorHeaderView_);
    inspectorHeaderView_->show();
  }
  if (!dateLabel_) dateLabel_ = makeCaption("_ENTRY_DATE");
  if (!dateField_) {
    dateField_ = new KvDateTextView(standard);
    dateField_->setNoDateAllowed(true);
    dateField_->setFont(valueFont);
    dateField_->setScrollViewToObserve(scrollView());
    dateField_->setNotifyDelegateOnlyOnResignFirstResponder(true);
    dateField_->setDelegate(this);
    dateField_->setAccessibleDescription(Texts::accessibility("_DATE"));
    addSubview(dateField_);
    dateField_->show();
  }
  if (!flagButton_) {
    flagButton_ = new KvButton(standard);
    flagButton_->setButtonStyle(5);
    flagButton_->setSvgMaxSize(QSizeF(16, 16));
    flagButton_->setIsPopup(true);
    flagButton_->setDrawsBackground(false);
    flagButton_->setText(QString());
    flagButton_->setActionForTarget(QStringLiteral("flagButtonAction:"), this,
                                    [this](const QVariant&) { flagButtonAction(); });
    flagButton_->setAccessibleDescription(
        Texts::accessibility("_INSPECTOR_ENTRYVIEW_FLAGBUTTON_DESCRIPTION"));
    flagButton_->setToolTip(Texts::tooltip("TRANSACTION_FLAG"));
    addSubview(flagButton_);
    flagButton_->show();
  }
  if (!amountLabel_) amountLabel_ = makeCaption("_ENTRY_AMOUNT");
  if (!amountField_) {
    amountField_ = new KvAmountEditorView(standard);
    amountField_->setFont(valueFont);
    amountField_->setEditable(true);
    amountField_->setAmountEditorDelegate(this);
    addSubview(amountField_);
    amountField_->show();
  }
  if (!activeCheckbox_) {
    activeCheckbox_ = new KvCheckbox(standard);
    activeCheckbox_->setTitle(QString());
    activeCheckbox_->setCheckboxStyle(2);
    activeCheckbox_->setAllowsMixedState(false);
    activeCheckbox_->setTargetAction(this, [this](KvCheckbox&) { changeActiveState(); });
    activeCheckbox_->setToolTip(Texts::tooltip("TRANSACTION_ACTIVE_INACTIVE"));
    addSubview(activeCheckbox_);
    activeCheckbox_->show();
  }
  if (!titleLabel_) titleLabel_ = makeCaption("_ENTRY_TITLE");
  if (!titleField_) {
    titleField_ = makeTextView(&KvEntryInspectorGuiCtrl::changeTitle);
    titleField_->setAccessibleDescription(
        Texts::accessibility("_INSPECTOR_ENTRYVIEW_TRANSACTION_TITLE"));
  }
  if (!transferLabel_) transferLabel_ = makeCaption("_BENEFICIARY_OR_ACCOUNT_OF");
  if (!transferPartnerChooser_) {
    transferPartnerChooser_ = new KvTransferPartnerChooser(standard);
    transferPartnerChooser_->setFont(valueFont);
    transferPartnerChooser_->setTransactionsManager(manager_);
    transferPartnerChooser_->setEntryInspectorCtrl(this);
    addSubview(transferPartnerChooser_);
    transferPartnerChooser_->show();
  }
  if (!categoryLabel_) categoryLabel_ = makeCaption("_CATEGORY");
  if (!categoryPopUp_) {
    categoryPopUp_ = new KvPopUpButton(standard);
    categoryPopUp_->setShowImage(false);
    categoryPopUp_->setControlType(3);
    setCategoryPopUpMenu(false);
    categoryPopUp_->setFontKavaro(valueFont);
    categoryPopUp_->setPostNotificationForMouseDown(true);
    popUpObserver_ = kvp::NotificationCenter::defaultCenter().addObserver(
        KvPopUpButton::mouseDownNotification(), categoryPopUp_,
        [this](const auto&) { loadCategoryImages(); }, this);
    addSubview(categoryPopUp_);
    categoryPopUp_->show();
  }
  if (!categoryLinkSymbolView_) {
    categoryLinkSymbolView_ = new KvCategorySymbolView();
    addSubview(categoryLinkSymbolView_);
    categoryLinkSymbolView_->show();
  }
  if (!categoryLinkButton_) {
    categoryLinkButton_ = new KvButton(standard);
    categoryLinkButton_->setButtonStyle(1);
    categoryLinkButton_->setActionForTarget(
        QStringLiteral("openCategoryPaneForSelectedTransaction:"), this,
        [this](const QVariant&) { openCategoryPaneForSelectedTransaction(); });
    categoryLinkButton_->setToolTip(Texts::tooltip("JUMP_TO_CATEGORY"));
    addSubview(categoryLinkButton_);
    categoryLinkButton_->show();
    categoryLinkSymbolView_->raise();
    categoryLinkSymbolView_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  if (!autoCatButton_) {
    autoCatButton_ = new KvButton(standard);
    autoCatButton_->setButtonStyle(1);
    autoCatButton_->setImage(KvTransactionListDrawing::symbolImage(
        QStringLiteral("svg/auto_category.svg"), KvColor::kavaroButtonFontColor(), QSizeF(16, 16),
        2.0));
    autoCatButton_->setActionForTarget(QStringLiteral("autoCategoryAction:"), this,
                                       [this](const QVariant&) { autoCategoryAction(); });
    autoCatButton_->setToolTip(Texts::tooltip("ASSIGN_CATEGORY_AUTOMATICALLY"));
    addSubview(autoCatButton_);
    autoCatButton_->show();
  }
  if (!reconcileLabel_) reconcileLabel_ = makeCaption("_RECONCILE_STATE");
  if (!reconcilePopUp_) {
    reconcilePopUp_ = new KvPopUpButton(standard);
    reconcilePopUp_->setControlType(3);
    reconcilePopUp_->setShowImage(true);
    reconcilePopUp_->setMenu(createReconcileMenuWithDifferentValues(false).release());
    reconcilePopUp_->setFontKavaro(valueFont);
    addSubview(reconcilePopUp_);
    reconcilePopUp_->show();
  }
  if (!commentLabel_) commentLabel_ = makeCaption("_COMMENT");
  if (!commentTextView_) {
    commentTextView_ = makeTextView(&KvEntryInspectorGuiCtrl::changeComment);
    commentTextView_->setAccessibleName(
        Texts::accessibility("_INSPECTOR_ENTRYVIEW_TRANSACTION_COMMENTS"));
  }
  if (!tagsLabel_) tagsLabel_ = makeCaption("_TAGS");
  if (!tagsTextView_) {
    tagsTextView_ = makeTextView(&KvEntryInspectorGuiCtrl::changeTags);
    // Return commits the tags typed so far and the next one is added to them.
    tagsTextView_->textView()->setHoldsWords(true);
    tagsTextView_->setAccessibleName(Texts::accessibility("_INSPECTOR_ENTRYVIEW_TRANSACTION_TAGS"));
  }
  if (!checkNumberLabel_) checkNumberLabel_ = makeCaption("_CHECK_NUMBER");
  if (!checkNumberTextView_)
    checkNumberTextView_ = makeTextView(&KvEntryInspectorGuiCtrl::changeCheckNumber);
  if (!mediaLabel_) mediaLabel_ = makeCaption("_MEDIA_TITLE");
  if (!showMediaButton_) {
    showMediaButton_ = new KvButton();
    showMediaButton_->setButtonStyle(1);
    showMediaButton_->setFont(valueFont);
    showMediaButton_->setText(Texts::core("_MEDIA_NO_OBJECTS_ASSIGNED_TITLE"));
    showMediaButton_->setActionForTarget(QStringLiteral("showMedia:"), this,
                                         [this](const QVariant&) { showMedia(); });
    showMediaButton_->setToolTip(Texts::tooltip("SHOW_MEDIA_FILES"));
    addSubview(showMediaButton_);
    showMediaButton_->show();
  }
  if (!localRecurringTransactionsLabel_)
    localRecurringTransactionsLabel_ = makeCaption("_LOCAL_REC_ENTRIES_REPEAT");
  if (!recurringButton_) {
    recurringButton_ = new KvButton();
    recurringButton_->setButtonStyle(5);
    recurringButton_->setFont(valueFont);
    recurringButton_->setImage(KvTransactionListDrawing::symbolImage(
        QStringLiteral("svg/edit.svg"), KvColor::kavaroButtonFontColor(), QSizeF(16, 16), 2.0));
    recurringButton_->setActionForTarget(
        QStringLiteral("showLocalRecTransactionSettings:"), this,
        [this](const QVariant&) { showLocalRecTransactionSettings(); });
    recurringButton_->setToolTip(Texts::tooltip("EDIT_LOCAL_RECURRING_TRANSACTIONS"));
    addSubview(recurringButton_);
    recurringButton_->show();
  }
  splitInfoObserver_ = kvp::NotificationCenter::defaultCenter().addObserver(
      KvSplitAmountDescriptionView::changedName(), nullptr, [this](const auto&) { updateGui(); },
      this);
  guiLoaded_ = true;
  updateNextKeyViews();
}

void KvEntryInspectorGuiCtrl::unloadGuiElements() {
  if (!guiLoaded_) return;
  if (splitInfoObserver_)
    kvp::NotificationCenter::defaultCenter().removeObserver(splitInfoObserver_);
  splitInfoObserver_ = 0;
  if (popUpObserver_) kvp::NotificationCenter::defaultCenter().removeObserver(popUpObserver_);
  popUpObserver_ = 0;
  if (transferPartnerChooser_) {
    transferPartnerChooser_->setTransactionsManager(nullptr);
    transferPartnerChooser_->setEntryInspectorCtrl(nullptr);
  }
  closePopovers();
  // Queued icons belong to menus that go with the pop-ups.
  categoryImagesToLoad_.clear();
  categoryImagesLoaded_.clear();
  if (categoryImageLoadingTimer_) categoryImageLoadingTimer_->stop();
  auto drop = [](auto& pointer) {
    if (pointer) {
      pointer->hide();
      pointer->deleteLater();
    }
    pointer = nullptr;
  };
  drop(headerColoredBounceView_);
  drop(inspectorHeaderView_);
  drop(dateLabel_);
  drop(amountLabel_);
  drop(titleLabel_);
  drop(transferLabel_);
  drop(categoryLabel_);
  drop(reconcileLabel_);
  drop(commentLabel_);
  drop(tagsLabel_);
  drop(checkNumberLabel_);
  drop(mediaLabel_);
  drop(localRecurringTransactionsLabel_);
  drop(dateField_);
  drop(flagButton_);
  drop(amountField_);
  drop(activeCheckbox_);
  drop(titleField_);
  drop(commentTextView_);
  drop(tagsTextView_);
  drop(checkNumberTextView_);
  drop(transferPartnerChooser_);
  drop(categoryLinkSymbolView_);
  drop(categoryLinkButton_);
  drop(autoCatButton_);
  drop(showMediaButton_);
  drop(recurringButton_);
  drop(categoryPopUp_);
  drop(reconcilePopUp_);
  drop(splitInfoView_);
  drop(splitAmountInfoView_);
  shownFlagIconName_.clear();
  guiLoaded_ = false;
}

// ---- Layout ---------------------------------------------------------------------------------

void KvEntryInspectorGuiCtrl::layoutSubviews() {
  KvInspectorContainerView::layoutSubviews();
  if (!guiLoaded_) return;
  const Metrics m = metricsForControlSize(guiSize_);
  const double LH = m.labelHeight, G2 = m.labelGap, CH = m.controlHeight, G1 = m.controlGap;
  // As wide as the scrolled document: a scroller that takes room leaves the rows beside it.
  const QRectF B(bounds().x(), bounds().y(), contentWidth(), bounds().height());
  // On a narrow pane the side margins give way (down to 8 points) before the category pop-up,
  // the narrowest control beside its two buttons, gets narrower than 60 points.
  const double M = std::max(std::min(m.margin, std::floor((B.width() - 60 - 2 * CH) / 2)),
                            std::min(8.0, m.margin));
  const double W = B.width() - 2 * M;
  // A caption keeps its place in the rows; its frame is as tall as its font's line, so
  // descenders of a large font are not cut off at the row height.
  const auto caption = [LH](KvLabel* label, const QRectF& frame) {
    const double line = std::ceil(QFontMetricsF(label->font()).height());
    label->setFrame(QRectF(frame.x(), frame.y(), frame.width(), std::max(LH, line)));
  };
  double y = B.y();
  headerColoredBounceView_->setFrame(QRectF(B.x(), B.y() - B.height(), B.width(), B.height()));
  inspectorHeaderView_->setFrame(QRectF(B.x(), B.y(), B.width(), 64));
  y = B.y() + 64 + M;
  if (flagButton_ && !flagButton_->isHidden()) flagButton_->setFrame(QRectF(M + W - LH, y, LH, LH));
  if (!dateLabel_->isHidden()) {
    caption(dateLabel_, QRectF(M, y, W - LH, LH));
    y += LH + G2;
  }
  if (!dateField_->isHidden()) {
    dateField_->setFrame(QRectF(M, y, W, CH));
    y += CH + G1;
  }
  if (splitInfoView_) {
    const double h = KvInspectorSplitInfoViewController::neededHeightValue();
    splitInfoView_->setFrame(QRectF(M, y, W, h));
    y += h + G1;
  }
  caption(amountLabel_, QRectF(M, y, W, LH));
  y += LH + G2;
  if (!activeCheckbox_->isHidden()) {
    activeCheckbox_->setFrame(QRectF(M + W - CH, y, CH, CH));
    amountField_->setFrame(QRectF(M, y, W - CH - 8, CH));
  } else {
    amountField_->setFrame(QRectF(M, y, W, CH));
  }
  y += CH;
  if (splitAmountInfoView_) {
    const double top = y + G2;
    const double height = splitAmountInfoView_->currentNeededHeightForWidth(W - 32);
    splitAmountInfoView_->setFrame(QRectF(M + 16, top, W - 32, height));
    y = top + height;
  }
  y += G1;
  auto textRow = [&](KvLabel* label, KvTextView* view) {
    caption(label, QRectF(M, y, W, LH));
    y += LH + G2;
    // The needed height depends on the width: give the width first.
    view->setFrame(QRectF(M, y, W, std::max(CH, view->frame().height())));
    const double h = std::max(CH, inspectorTextHeight(view));
    view->setFrame(QRectF(M, y, W, h));
    y += h + G1;
  };
  textRow(titleLabel_, titleField_);
  caption(transferLabel_, QRectF(M, y, W, LH));
  y += LH + G2;
  transferPartnerChooser_->setFrame(QRectF(M, y, W, CH));
  y += CH + G1;
  caption(categoryLabel_, QRectF(M, y, W, LH));
  y += LH + G2;
  double L = 0;
  if (!categoryLinkButton_->isHidden()) {
    categoryLinkButton_->setFrame(QRectF(M, y, CH, CH));
    categoryLinkSymbolView_->setFrame(QRectF(M + 4, y + 4, CH - 8, CH - 8));
    L = CH;
  }
  categoryPopUp_->setFrame(QRectF(M + L, y, W - CH - L, CH));
  autoCatButton_->setFrame(QRectF(M + W - CH + 8, y, CH, CH));
  y += CH + G1;
  if (kvp::UserDefaults::standardUserDefaults().boolForKey(
          KvTransactionListCtrl::reconcilingAvailabilityKey()) &&
      !entries_.isEmpty() && splits_.isEmpty()) {
    caption(reconcileLabel_, QRectF(M, y, W, LH));
    y += LH + G2;
    reconcilePopUp_->setFrame(QRectF(M, y, W, CH));
    y += CH + G1;
  }
  textRow(commentLabel_, commentTextView_);
  textRow(tagsLabel_, tagsTextView_);
  textRow(checkNumberLabel_, checkNumberTextView_);
  const double c = std::round((CH - LH) / 2);  // halves away from zero
  if (!mediaLabel_->isHidden()) {
    const double bw = showMediaButton_ ? std::ceil(showMediaButton_->neededWidth()) : 120;
    caption(mediaLabel_, QRectF(M, y, B.width() - bw - 2 * M - 8, LH));
    showMediaButton_->setFrame(QRectF(B.x() + B.width() - M - bw, y - c - 1, bw, CH));
    y += LH + G1;
  }
  if (!localRecurringTransactionsLabel_->isHidden()) {
    caption(localRecurringTransactionsLabel_, QRectF(M, y, W - CH - 8, LH));
    recurringButton_->setFrame(QRectF(M + W - CH, y - c, CH, CH));
    y += LH + G2;
  }
  setNeededInspectorHeight(y + M);
}

void KvEntryInspectorGuiCtrl::updateNextKeyViews() {
  if (!guiLoaded_) return;
  auto link = [](QWidget* a, QWidget* b) {
    if (a && b && a != b) QWidget::setTabOrder(a, b);
  };
  auto key = [](QWidget* view) -> QWidget* {
    auto* kv = dynamic_cast<KvView*>(view);
    QWidget* k = kv ? kv->keyView() : nullptr;
    return k ? k : view;
  };
  QWidget* const active = activeCheckbox_;
  QWidget* const title = key(titleField_);
  QWidget* const chooser = key(transferPartnerChooser_);
  QWidget* const category = categoryPopUp_;
  QWidget* const reconcile = reconcilePopUp_;
  QWidget* const comment = key(commentTextView_);
  QWidget* const tags = key(tagsTextView_);
  QWidget* const check = key(checkNumberTextView_);
  QWidget* const amount = key(amountField_);
  QWidget* const date = key(dateField_);
  QWidget* const media = showMediaButton_;
  QWidget* const recurring = recurringButton_;
  const qsizetype e = entries_.size(), s = splits_.size();
  if (e == 0 && s == 0) return;
  // Qt keeps one chain: build it in the order the selection walks through it.
  QList<QWidget*> chain;
  if (e == 1 && s == 0)
    chain = {date,      amount,  active, title, chooser, category,
             reconcile, comment, tags,   check, media,   recurring};
  else if (e > 1 && s == 0)
    chain = {date, amount, active, title, chooser, category, reconcile, comment, tags, check};
  else if (e == 0 && s == 1)
    chain = {amount, title, chooser, category, comment, tags, check, media};
  else
    chain = {amount, title, chooser, category, comment, tags, check};
  for (qsizetype i = 0; i + 1 < chain.size(); ++i) link(chain.at(i), chain.at(i + 1));
  link(chain.last(), chain.first());
  // Qt's one chain per window cannot close a loop inside the inspector nor lead two fields to
  // the title: Tab and Shift+Tab walk this loop instead (focusNextPrevChild).
  chain.removeAll(active);
  keyLoop_.clear();
  for (QWidget* view : chain) keyLoop_ << view;
}

bool KvEntryInspectorGuiCtrl::focusNextPrevChild(bool next) {
  QWidget* const focus = QApplication::focusWidget();
  const auto holds = [focus](const QWidget* view) {
    return view && focus && (view == focus || view->isAncestorOf(focus));
  };
  const qsizetype count = keyLoop_.size();
  qsizetype at = -1;
  for (qsizetype i = 0; i < count && at < 0; ++i)
    if (holds(keyLoop_.at(i))) at = i;
  if (at < 0 && count > 0 && holds(activeCheckbox_)) {
    // The active box leads to the title, as the amount does.
    for (qsizetype i = 0; i < count && at < 0; ++i)
      if (titleField_ && keyLoop_.at(i) == titleField_->keyView()) at = next ? i - 1 : i;
    if (at < 0) at = next ? count - 1 : 0;  // the title came first
  }
  if (at < 0) return KvInspectorContainerView::focusNextPrevChild(next);
  for (qsizetype step = 1; step <= count; ++step) {
    QWidget* view = keyLoop_.at(((at + (next ? step : -step)) % count + count) % count);
    if (!view || !view->isVisibleTo(this) || !view->isEnabled() ||
        !(view->focusPolicy() & Qt::TabFocus))
      continue;
    view->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
  return KvInspectorContainerView::focusNextPrevChild(next);
}

// ---- Edits ----------------------------------------------------------------------------------

void KvEntryInspectorGuiCtrl::changeTitle() {
  if (!manager_ || !titleField_) return;
  const QString text = titleField_->text();
  const QList<KvCDBasisEntry*> items = transactions();
  if (items.isEmpty()) return;
  countInspectorUse("change_title");
  if (items.size() == 1 && entries_.size() == 1)
    manager_->setTitleRespectingRecurringRuleForTransaction(text, entries_.first());
  else if (items.size() == 1)
    manager_->setTitleRespectingRecurringRuleForSplit(text, splits_.first());
  else
    manager_->setTitleForTransactionsAndSplits(text, items);
  updateGui();
}

void KvEntryInspectorGuiCtrl::changeComment() {
  if (!manager_ || !commentTextView_) return;
  const QString text = commentTextView_->text();
  const QList<KvCDBasisEntry*> items = transactions();
  if (items.isEmpty()) return;
  countInspectorUse("change_entry_comment_inspector");
  if (items.size() == 1 && entries_.size() == 1)
    manager_->changeCommentRespectingRecurringRuleForTransaction(text, entries_.first());
  else if (items.size() == 1)
    manager_->changeCommentRespectingRecurringRuleForSplit(text, splits_.first());
  else
    manager_->changeCommentForTransactionsAndSplits(text, items);
  updateGui();
}

void KvEntryInspectorGuiCtrl::changeTags() {
  if (!manager_ || !tagsTextView_) return;
  const QString text = tagsTextView_->text();
  const QList<KvCDBasisEntry*> items = transactions();
  if (items.isEmpty()) return;
  if (items.size() == 1 && entries_.size() == 1)
    manager_->changeTagsRespectingRecurringRuleForTransaction(text, entries_.first());
  else if (items.size() == 1)
    manager_->changeTagsRespectingRecurringRuleForSplit(text, splits_.first());
  else
    manager_->changeTagsForTransactionsAndSplits(text, items);
  updateGui();
}

void KvEntryInspectorGuiCtrl::changeCheckNumber() {
  if (!manager_ || !checkNumberTextView_) return;
  const QList<KvCDBasisEntry*> items = transactions();
  if (items.isEmpty()) return;
  countInspectorUse("check_number_change_inspector");
  manager_->changeCheckNumberForTransactionsAndSplits(checkNumberTextView_->text(), items);
  updateGui();
}

void KvEntryInspectorGuiCtrl::flagButtonAction() {
  if (!flagButton_) return;
  std::unique_ptr<KvMenu> menu = KvTransactionListGuiCtrl::flagsMenuWithTargetAndAction(
      this, [this](int tag) { changeColorFlag(tag); });
  const qint64 selected = entries_.isEmpty() ? 0 : entries_.first()->flagColor();
  if (!entries_.isEmpty()) menu->selectItemWithTag(selected);
  KvMenuItem* at = menu->itemWithTag(selected);
  QPointer<KvButton> button = flagButton_;
  menu->exec(button->mapToGlobal(QPoint(0, 0)), at);
}

void KvEntryInspectorGuiCtrl::changeColorFlag(qint64 tag) {
  finishFirstResponder();
  if (!manager_ || entries_.isEmpty()) return;
  countInspectorUse(tag != 0 ? "flag_action_set_inspector" : "flag_action_delete_inspector");
  QList<KvCDBasisEntry*> objects;
  for (KvCDEntry* entry : entries_) objects << entry;
  manager_->setFlagColorToForTransactions(tag, objects);
  updateGui();
}

bool KvEntryInspectorGuiCtrl::changeAsksAboutARule() const {
  return std::any_of(entries_.begin(), entries_.end(), KvEntryTakeIn::belongsToRecurringRule) ||
         std::any_of(splits_.begin(), splits_.end(), KvEntryTakeIn::belongsToRecurringRule);
}

void KvEntryInspectorGuiCtrl::amountChangedAction(KvAmountEditorView& editor) {
  if (!editor.decimalValue()) return;
  // A save on its own leaves an amount the rule's question has to settle for the end of the
  // edit, which hands it on again.
  if (editor.amountTextField() && editor.amountTextField()->isTakingInPendingEdit() &&
      changeAsksAboutARule())
    return;
  changeAmountTo(editor.decimalValue());
}

void KvEntryInspectorGuiCtrl::changeAmountTo(const std::optional<kvp::Decimal>& amount) {
  if (!manager_) return;
  if (!amount) {
    updateGui();
    return;
  }
  const qsizetype count = entries_.size() + splits_.size();
  if (count == 0) return;
  if (count == 1) {
    KvCDBasisEntry* item = firstItem();
    if (inspectorHasValue(item, "amount") && inspectorShownAmount(item) == *amount) return;
    if (!entries_.isEmpty()) {
      countInspectorUse("change_amount");
      manager_->changeAmountToRespectingRecurringRuleForTransaction(*amount, entries_.first());
    } else {
      countInspectorUse("change_amount_split");
      // Typed as shown: a part of an expense is stored with the opposite sign.
      manager_->changeAmountToRespectingRecurringRuleForSplit(
          inspectorSplitShownNegated(item) ? amount->negated() : *amount, splits_.first());
    }
  } else {
    // Copies: the first call may refresh the inspector through the manager's callbacks.
    const QList<KvCDEntry*> entries = entries_;
    const QList<KvCDSplitEntry*> splits = splits_;
    if (!entries.isEmpty()) {
      countInspectorUse("change_amounts");
      manager_->changeAmountToForTransactions(*amount, entries);
    }
    if (!splits.isEmpty() && manager_) {
      countInspectorUse("change_amounts_splits");
      // Typed as shown: the parts of expenses are stored with the opposite sign.
      QList<KvCDSplitEntry*> asTyped, negated;
      for (KvCDSplitEntry* split : splits)
        (inspectorSplitShownNegated(split) ? negated : asTyped).append(split);
      if (!asTyped.isEmpty()) manager_->changeAmountToForSplits(*amount, asTyped);
      if (!negated.isEmpty() && manager_)
        manager_->changeAmountToForSplits(amount->negated(), negated);
    }
  }
  updateGui();
}

void KvEntryInspectorGuiCtrl::amountSignChangeAction(KvAmountEditorView&) {
  if (!finishFirstResponder() || !manager_) return;
  const qsizetype count = entries_.size() + splits_.size();
  if (count == 0) return;
  countInspectorUse("change_amount_sign_btn_inspector");
  if (count == 1 && !entries_.isEmpty()) {
    manager_->changeAmountSignRespectingRecurringRuleForTransaction(entries_.first());
  } else if (count == 1) {
    manager_->changeAmountSignRespectingRecurringRuleForSplit(splits_.first());
  } else {
    const QList<KvCDEntry*> entries = entries_;
    const QList<KvCDSplitEntry*> splits = splits_;
    if (!entries.isEmpty()) manager_->changeAmountSignForTransactions(entries);
    if (!splits.isEmpty() && manager_) manager_->changeAmountSignForSplits(splits);
  }
  updateGui();
}

void KvEntryInspectorGuiCtrl::dateViewDidChangeDateWithStringValue(KvDateTextView&,
                                                                   const QDateTime&,
                                                                   const QString& text) {
  if (!manager_ || entries_.isEmpty()) return;
  // The date view hands on only text the one date reader reads (see KvDateTextView).
  if (!KvCDateFormatter::dateFromTypedText(text).isValid()) {
    updateGui();
    return;
  }
  countInspectorUse("change_date_inspector");
  const QList<KvCDEntry*> entries = entries_;
  manager_->changeDateToStringValueForTransactions(text, entries);
  if (KvCOpenDatabaseManager* database = openDatabaseManager()) {
    QList<kvp::ManagedObject*> shown;
    for (KvCDEntry* entry : entries)
      if (!inspectorObjectGone(entry)) shown << entry;
    database->showEntriesInGui(shown);
  }
  updateGui();
}

void KvEntryInspectorGuiCtrl::changeActiveState() {
  if (!activeCheckbox_) return;
  const bool on = activeCheckbox_->checkboxState() == 1;
  finishFirstResponder();
  if (!manager_ || entries_.isEmpty()) return;
  countInspectorUse("change_active_state");
  manager_->changeActiveStateToForTransactions(on, entries_);
  updateGui();
}

void KvEntryInspectorGuiCtrl::reconcileStateChanged(KvMenuItem* item) {
  if (!item) return;
  finishFirstResponder();
  if (!manager_ || entries_.isEmpty()) return;
  const qint64 state = item->tag();
  if (entries_.size() == 1) {
    if (state == entries_.first()->reconcile_state()) return;
    countInspectorUse("reconcile_state_change_inspector");
    manager_->changeReconcileStateToForTransaction(state, entries_.first());
  } else {
    QList<KvCDBasisEntry*> objects;
    for (KvCDEntry* entry : entries_) objects << entry;
    countInspectorUse("reconcile_state_change_inspector");
    manager_->changeReconcileStateToForTransactions(state, objects);
  }
  updateGui();
}

void KvEntryInspectorGuiCtrl::changeCategoryFromMenu(KvMenuItem* item) {
  auto* category = item && item->representedObject()
                       ? const_cast<KvCDCategory*>(
                             static_cast<const KvCDCategory*>(item->representedObject().get()))
                       : nullptr;
  if (!category) return;
  finishFirstResponder();
  if (!manager_) return;
  const QList<KvCDBasisEntry*> items = transactions();
  if (items.isEmpty()) return;
  countInspectorUse("change_or_add_cat_to_entry");
  if (items.size() == 1 && !entries_.isEmpty())
    manager_->changeCategoryToRespectingRecurringRuleForTransaction(category, entries_.first());
  else if (items.size() == 1)
    manager_->changeCategoryToRespectingRecurringRuleForSplit(category, splits_.first());
  else
    manager_->changeCategoryToForTransactionsAndSplits(category, items);
  updateGui();
}

void KvEntryInspectorGuiCtrl::removeCategory() {
  finishFirstResponder();
  if (!manager_) return;
  const QList<KvCDBasisEntry*> items = transactions();
  if (items.isEmpty()) return;
  countInspectorUse("remove_cat_from_entry");
  if (items.size() == 1 && !entries_.isEmpty())
    manager_->changeCategoryToRespectingRecurringRuleForTransaction(nullptr, entries_.first());
  else if (items.size() == 1)
    manager_->changeCategoryToRespectingRecurringRuleForSplit(nullptr, splits_.first());
  else
    manager_->changeCategoryToForTransactionsAndSplits(nullptr, items);
  updateGui();
}

void KvEntryInspectorGuiCtrl::changeToNewCategory() {
  finishFirstResponder();
  KvCCategoryManager* categories = databaseCategoryManager();
  if (!manager_ || !categories) return;
  countInspectorUse("create_cat_from_inspector");
  KvCDCategory* category = categories->addNewCategoryWithNameSuperCategory(QString(), nullptr);
  if (!category) return;
  const QList<KvCDBasisEntry*> items = transactions();
  if (items.size() == 1 && !entries_.isEmpty())
    manager_->changeCategoryToRespectingRecurringRuleForTransaction(category, entries_.first());
  else if (items.size() == 1)
    manager_->changeCategoryToRespectingRecurringRuleForSplit(category, splits_.first());
  else if (!items.isEmpty())
    manager_->changeCategoryToForTransactionsAndSplits(category, items);
  if (KvCOpenDatabaseManager* database = openDatabaseManager())
    database->showCategoryInGui(category);
  updateGui();
}

void KvEntryInspectorGuiCtrl::autoCategoryAction() {
  finishFirstResponder();
  KvCCategoryManager* categories = databaseCategoryManager();
  if (!manager_ || !categories) return;
  const QList<KvCDBasisEntry*> items = transactions();
  if (items.isEmpty()) return;
  countInspectorUse("auto_cat");
  KvErrorPtr error;
  categories->autoCategoryForTransactionsError(items, &error);
  if (error) {
    if (KvCOpenDatabaseManager* database = openDatabaseManager()) database->presentError(error);
  }
  updateGui();
}

void KvEntryInspectorGuiCtrl::openCategoryPaneForSelectedTransaction() {
  if (!finishFirstResponder()) return;
  KvCDCategory* category = nullptr;
  for (KvCDEntry* entry : entries_)
    if ((category = entry->category())) break;
  if (!category)
    for (KvCDSplitEntry* split : splits_)
      if ((category = split->category())) break;
  if (!category) return;
  countInspectorUse("open_cat_pane_from_inspector");
  if (KvCOpenDatabaseManager* database = openDatabaseManager())
    database->showCategoryInGui(category);
}

void KvEntryInspectorGuiCtrl::showLocalRecTransactionSettings() {
  if (!finishFirstResponder()) return;
  if (recEntriesPopOver_) {
    closePopovers();
    return;
  }
  recTransGuiCtrl_.reset();
  if (entries_.size() != 1 || !splits_.isEmpty() || !recurringButton_) return;
  recTransGuiCtrl_ = std::make_unique<KvLocalRecurringTransactionGuiCtrl>(entries_.first());
  if (!recTransGuiCtrl_->contentView()) {
    recTransGuiCtrl_.reset();
    return;
  }
  recEntriesPopOver_ = std::make_shared<KvPopover>(recTransGuiCtrl_->contentView());
  recEntriesPopOver_->setDelegate(this);
  recTransGuiCtrl_->setPopover(recEntriesPopOver_.get());
  recEntriesPopOver_->showAtPositionOfViewWithArrowDirectionAnimated(recurringButton_->rect(),
                                                                     recurringButton_, 3, true);
}

void KvEntryInspectorGuiCtrl::popoverDidClose(KvPopover& popover) {
  if (mediaPopoverDidClose(popover)) return;
  if (recEntriesPopOver_.get() != &popover) return;
  std::shared_ptr<KvPopover> keep = std::move(recEntriesPopOver_);
  if (recTransGuiCtrl_) recTransGuiCtrl_->setPopover(nullptr);
  // The controller's content view is inside the closing popover: release it on the next turn.
  if (recTransGuiCtrl_)
    KvDeferredRelease::afterThisTurn(
        std::shared_ptr<KvLocalRecurringTransactionGuiCtrl>(std::move(recTransGuiCtrl_)));
  KvDeferredRelease::afterThisTurn(std::move(keep));
}

// ---- Callbacks ------------------------------------------------------------------------------

void KvEntryInspectorGuiCtrl::entriesDeleted(const QList<KvCDAccount*>&) {
  if (dropGoneObjects()) updateGui();
}

void KvEntryInspectorGuiCtrl::splitsDeletedFromEntries(const QList<KvCDEntry*>&) {
  if (dropGoneObjects()) updateGui();
}

void KvEntryInspectorGuiCtrl::updateEntriesKeyPath(const QList<KvCDBasisEntry*>& objects,
                                                   const QString&) {
  const bool gone = dropGoneObjects();
  bool mine = gone;
  for (const KvCDBasisEntry* object : objects) {
    if (mine) break;
    mine = entries_.contains(object) || splits_.contains(object);
  }
  if (mine) updateGui();
}

void KvEntryInspectorGuiCtrl::updateTransactionList() {
  dropGoneObjects();
  updateGui();
}

void KvEntryInspectorGuiCtrl::transactionsManagerWillDeallocate(KvCTransactionsManager* manager) {
  if (manager != manager_) return;
  closePopovers();
  if (categoryManager_) categoryManager_->removeCategoryGuiController(this);
  categoryManager_ = nullptr;
  entries_.clear();
  splits_.clear();
  manager_ = nullptr;
  attachMediaObjectsManager();
  if (transferPartnerChooser_) transferPartnerChooser_->setTransactionsManager(nullptr);
  updateGui();
}

void KvEntryInspectorGuiCtrl::categoryManagerWillDeallocate(KvCCategoryManager* manager) {
  if (manager == categoryManager_) categoryManager_ = nullptr;
}

void KvEntryInspectorGuiCtrl::neededHeightChangesFor(KvTextView&) {
  if (!refreshing_) layoutSubviews();
}
