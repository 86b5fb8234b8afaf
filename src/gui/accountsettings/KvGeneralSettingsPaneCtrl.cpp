/*
 * Builds and runs a form for editing one account: its picture, title, colour, start balance,
 * currency, widget switches, flags and comment. loadGuiElements makes the controls and connects
 * them to the change methods, updateGui fills them from currentAcc_, and layout places them. A
 * change method reads its control and hands the value to accountsManager_; several call updateGui
 * when the manager refuses, so the screen goes back to the stored value. A watcher on the widget
 * folder keeps the widget switch in step with changes made outside the form. Many methods first
 * test for missing controls, because the pane also exists without its views.
 */
#include "KvGeneralSettingsPaneCtrl.h"

#include <QtCore/QFileSystemWatcher>

#include <algorithm>
#include <cmath>
#include <variant>

#include "KvKeyViewChain.h"
#include "FontTable.h"
#include "KvButton.h"
#include "KvCAccountsManager.h"
#include "KvCCurrency.h"
#include "KvCCurrencyManager.h"
#include "KvCCurrencyManagerGUISupport.h"
#include "KvCMinorUnitText.h"
#include "KvCDAccount.h"
#include "KvCMainAppManager.h"
#include "KvCNumberFormatter.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCWidgetAccountFiles.h"
#include "KvCheckbox.h"
#include "KvColorChooserButton.h"
#include "KvError.h"
#include "KvImageViewEditable.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvScrollView.h"
#include "KvTextField.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

namespace {

// Shown when the account names no symbol of its own, and set as the standard image behind a
// picture when there is none yet.
const QString kBankSymbol = QStringLiteral("svg/bank.svg");

// The account names its symbol by file name; the image view loads it from the SVG folder.
QString symbolPath(const QString& name) {
  // A name that already contains a slash is taken as a path and left alone; a bare "bank.svg"
  // becomes "svg/bank.svg".
  return name.contains(QLatin1Char('/')) ? name : QStringLiteral("svg/") + name;
}

// One number read as every amount field reads it: a start balance is a number, not an
// expression, and what cannot be read is not stored.
// Its currency words are read in the account's currency.
std::optional<kvp::Decimal> readStartBalance(const QString& text, const KvCDAccount* account) {
  // Blank text means zero, so clearing the field stores a start balance of 0 and is not refused as
  // unreadable.
  if (text.trimmed().isEmpty()) return kvp::Decimal(0);
  const KvCNumberFormatter* formatter = KvCNumberFormatter::standardNumberFormatter();
  if (!formatter) return std::nullopt;
  std::optional<kvp::Decimal> value = formatter->plainNumberFromString(
      text,
      KvCCurrencyManager::landingCurrencyForIsoCode(account ? account->currency() : QString()));
  // NaN counts as unreadable, so it never reaches the accounts manager as an amount.
  if (value && value->isNaN()) return std::nullopt;
  return value;
}

}  // namespace

KvGeneralSettingsPaneCtrl::KvGeneralSettingsPaneCtrl() = default;

// The theme registration lasts from the first load until here, across any unloading of the views,
// so it must be removed before the object it calls is gone.
KvGeneralSettingsPaneCtrl::~KvGeneralSettingsPaneCtrl() {
  if (themeToken_) kvp::NotificationCenter::defaultCenter().removeObserver(themeToken_);
  watcher_.reset();
  unloadGuiElements();
}

void KvGeneralSettingsPaneCtrl::setCurrentAcc(KvCDAccount* account) {
  // Setting the same account again must not clear the picture or discard text the user is still
  // correcting. For a new account the other controls keep their contents until updateGui runs.
  if (account == currentAcc_) return;
  currentAcc_ = account;
  // A start balance refused for the previous account is not typed for this one.
  if (startBalanceField_) startBalanceField_->discardRefusedText();
  // A picture of the previous account never shows for the next one.
  if (imageView_) {
    imageView_->setSvgData(nullptr);
    imageView_->setImage(QImage());
    // Resetting this to the empty state matters beyond the display: updateGui puts the bank symbol
    // behind a picture only when it finds no standard image here.
    imageView_->setStandardImageObject(std::monostate());
  }
  // Without views there is no switch to keep current; loadGuiElements starts the watcher once they
  // exist.
  if (imageView_) restartWatcher();
}

QString KvGeneralSettingsPaneCtrl::groupContainerURL() {
  return KvCWidgetAccountFiles::groupContainerURL();
}

// Drops the old watcher first, so at most one is active and none remains when the account, the
// views or the folder is missing. It can therefore be called after any change to one of them.
void KvGeneralSettingsPaneCtrl::restartWatcher() {
  watcher_.reset();
  if (!currentAcc_ || !paneContentView()) return;
  const QString folder = groupContainerURL();
  if (folder.isEmpty()) return;
  watcher_ = std::make_unique<QFileSystemWatcher>(QStringList{folder});
  // The pane is the context object of the connection, so Qt cuts it if the pane is destroyed.
  QObject::connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, this,
                   [this](const QString&) { updateNotificationCenterWidgetCheckbox(); });
}

void KvGeneralSettingsPaneCtrl::loadGuiElements() {
  if (!makeContentView()) return;
  // The token survives unloadGuiElements, so this test keeps a second load from registering twice
  // and handling each theme change twice.
  if (!themeToken_)
    themeToken_ = kvp::NotificationCenter::defaultCenter().addObserver(
        KvColor::themeChangedNotification(), nullptr,
        [this](const kvp::Notification&) { colorThemeDidChange(); }, this);

  auto label = [this](const char* key) {
    return addScrollable(createSettingsLabelWithText(kvp::tr(key)));
  };
  // Takes a pointer to the change method and calls it on this pane when the field fires, so each
  // text field is wired in one line.
  auto field = [this](void (KvGeneralSettingsPaneCtrl::*action)()) {
    KvTextField* f = addScrollable(createSettingsTextField());
    f->setTargetAction(this, [this, action](KvTextField&) { (this->*action)(); });
    return f;
  };
  auto checkbox = [this](const char* key, void (KvGeneralSettingsPaneCtrl::*action)()) {
    auto* box = addScrollable(new KvCheckbox(QRectF(0, 0, 10, 10)));
    box->setTitle(kvp::tr(key));
    box->setTargetAction(this, [this, action](KvCheckbox&) { (this->*action)(); });
    return box;
  };
  auto infoLabel = [this](const char* key) {
    KvLabel* l = addScrollable(createSettingsLabelWithText(kvp::tr(key)));
    l->setFont(kvp::FontTable::systemFont(12));
    l->setTextColor(KvColor::kavaroSubFontColor());
    l->setLineBreakMode(0);
    return l;
  };

  imageView_ = addScrollable(new KvImageViewEditable(QRectF(0, 0, 120, 120)));
  imageView_->setActivateSymbolSelector(true);
  imageView_->setSectionForSymbolSelector(0);
  imageView_->setImageChangingDelegate(this);
  imageView_->setIsEditable(true);
  accountNameLabel_ = label("_ACC_SETTINGS_ACCOUNT_TITLE");
  accountNameField_ = field(&KvGeneralSettingsPaneCtrl::changeTitle);
  accountNameField_->setPlaceholder(kvp::tr("_NO_TITLE"));
  colorLabel_ = label("_ACC_SETTINGS_COLOR");
  colorChooser_ = addScrollable(new KvColorChooserButton(QRectF(0, 0, 100, 22)));
  // Passes the chooser itself as sender, which tells changeColor not to end the editing of the
  // focused control.
  colorChooser_->setActionForTarget(QLatin1String(KvAccountPaneBase::kChangeColorCommand), this,
                                    [this](const QVariant&) { changeColor(colorChooser_); });
  colorMarkedCheckbox_ =
      checkbox("_ACC_SETTINGS_COLOR_MARKED", &KvGeneralSettingsPaneCtrl::changeColorMarked);
  separatorLineView_ = addScrollable(new KvView(QRectF(0, 0, 10, 1)));
  separatorLineView_->setBackgroundColor(KvColor::lightGrayColor());
  startBalanceLabel_ = label("_ACC_SETTINGS_START_BALANCE");
  startBalanceField_ = field(&KvGeneralSettingsPaneCtrl::changeStartBalance);
  // Uses the same reader as changeStartBalance, so the field accepts exactly the text that can be
  // stored. The account is looked up at each call, so the check follows setCurrentAcc without
  // being installed again.
  startBalanceField_->setTextReader(
      [this](const QString& text) { return readStartBalance(text, currentAcc_).has_value(); });
  currencyLabel_ = label("_ACC_SETTINGS_CURRENCY");
  currencyPopUp_ = addScrollable(createSettingsPopUpButton());
  currencyPopUp_->setMenu(
      KvCCurrencyManagerGUISupport::currenciesMenu(KvCCurrencyManager::sharedManager()));
  // Each entry selects itself before changeCurrency runs, because that method takes the currency
  // from the selected item and not from an argument.
  if (KvMenu* menu = currencyPopUp_->menu())
    for (KvMenuItem* item : menu->items())
      item->setActionForTarget(QLatin1String(KvCCurrencyManagerGUISupport::kChangeCurrencyCommand),
                               this, [this](KvMenuItem& chosen) {
                                 if (currencyPopUp_) currencyPopUp_->selectItem(&chosen);
                                 changeCurrency();
                               });
  widgetCheckbox_ = checkbox("_ACC_SETTINGS_SHOW_ACCOUNT_IN_NOTIFICATION_CENTER_TITLE",
                             &KvGeneralSettingsPaneCtrl::showInNotificationCenterChanged);
  balanceCheckbox_ = checkbox("_ACC_SETTINGS_SHOW_ACCOUNT_BALANCE_IN_NOTIFICATION_CENTER_TITLE",
                              &KvGeneralSettingsPaneCtrl::showAccountBalanceInNCChanged);
  // Stays hidden until the account is known to be shown in the widget; the balance option has no
  // meaning without it.
  balanceCheckbox_->hide();
  widgetNoticeLabel_ = infoLabel("_ACC_SETTINGS_WIDGET_NOT_AVAILABLE");
  widgetNoticeLabel_->hide();
  includeInFundsCheckbox_ =
      checkbox("_ACC_SETTINGS_INCLUDE_IN_FUNDS", &KvGeneralSettingsPaneCtrl::changeIncludedInFunds);
  includeInFundsInfoLabel_ = infoLabel("_ACC_SETTINGS_INCLUDE_IN_FUNDS_INFO");
  oldAccountCheckbox_ =
      checkbox("_ACC_SETTINGS_OLD_ACCOUNT", &KvGeneralSettingsPaneCtrl::changeOldAccount);
  deactivatedAccountInfoLabel_ = infoLabel("_ACC_SETTINGS_OLD_ACCOUNT_INFO");
  commentLabel_ = label("_ACC_SETTINGS_COMMENT");
  commentField_ = field(&KvGeneralSettingsPaneCtrl::changeComment);
  resetAllWarningsButton_ = addScrollable(createSettingsButton());
  resetAllWarningsButton_->setText(kvp::tr("_RESET_ALL_WARNINGS"));
  resetAllWarningsButton_->setActionForTarget(QStringLiteral("resetAllWarnings:"), this,
                                              [this](const QVariant&) { resetAllWarnings(); });

  // Every control is reached by Tab (the picture too, which a click alone would focus), in the
  // order they are drawn: row by row from the top, left to right within a row.
  imageView_->setFocusPolicy(Qt::StrongFocus);
  const QList<QWidget*> drawn{imageView_,           accountNameField_,  colorChooser_,
                              colorMarkedCheckbox_, startBalanceField_, currencyPopUp_,
                              widgetCheckbox_,      balanceCheckbox_,   includeInFundsCheckbox_,
                              oldAccountCheckbox_,  commentField_,      resetAllWarningsButton_};
  KvKeyViewChain::chain(drawn);
  // The watcher needs the content view, so it starts only now. updateGui goes before layout
  // because it fills in the state that the controls are then placed with.
  restartWatcher();
  updateGui();
  layout();
}

void KvGeneralSettingsPaneCtrl::unloadGuiElements() {
  // The watcher and the registrations go with the views: nothing calls a pane without them.
  watcher_.reset();
  // Makes a second call harmless, which matters because the destructor also unloads a pane that
  // may never have been loaded or is already unloaded.
  if (!paneContentView()) return;
  // The image view is detached before the views are dropped, so it cannot report a change to the
  // pane while it is being taken down.
  if (imageView_) imageView_->setImageChangingDelegate(nullptr);
  dropContentView();
}

void KvGeneralSettingsPaneCtrl::updateGui() {
  // The controls are made together in loadGuiElements, so this one field stands for all of them,
  // here and in layout.
  if (!accountNameField_) return;
  KvCDAccount* account = currentAcc_;
  if (!account) {
    accountNameField_->setText(QString());
    commentField_->setText(QString());
    startBalanceField_->setText(QString());
    includeInFundsCheckbox_->setIsON(false);
    oldAccountCheckbox_->setIsON(false);
    currencyPopUp_->selectItemAtIndex(0);
    return;
  }
  accountNameField_->setText(account->title());
  commentField_->setText(account->comment());
  includeInFundsCheckbox_->setIsON(account->included_in_funds());

  // The account gives either a picture or the name of a symbol. The exact type is tested too,
  // because canConvert alone also accepts other types that can be turned into a QImage.
  const QVariant image = account->imageObjectForGui();
  if (image.canConvert<QImage>() && !image.value<QImage>().isNull() &&
      image.typeId() == QMetaType::QImage) {
    imageView_->setImage(image.value<QImage>());
    if (std::holds_alternative<std::monostate>(imageView_->standardImageObject()))
      imageView_->setStandardImageObject(kBankSymbol);
  } else {
    // A missing or null picture ends up here as well: it yields an empty string, and so the bank
    // symbol.
    const QString symbol = image.toString();
    imageView_->setStandardImageObject(symbol.isEmpty() ? kBankSymbol : symbolPath(symbol));
    imageView_->useStandardImageObject();
  }

  if (accountsManager_) {
    const bool shown = accountsManager_->accountIsShownInNotificationCenter(account);
    widgetCheckbox_->setIsON(shown);
    // The balance option is visible only while the account is in the widget, the same rule that
    // the switch handler and the folder watcher follow.
    balanceCheckbox_->setVisible(shown);
    balanceCheckbox_->setIsON(
        accountsManager_->balanceOfAccountIsShownInNotificationCenter(account));
  }
  // With the decimals of the account's currency, as the field reads it back.
  startBalanceField_->setText(
      KvCMinorUnitText::numberText(account->start_amount(), account->currency()));
  // The menu items carry the ISO number as their tag, which changeCurrency reads back. A currency
  // the manager does not know leaves the selection as it was.
  if (auto currency = KvCCurrencyManager::sharedManager().currencyForIsoCode(account->currency()))
    currencyPopUp_->selectItemWithTag(qint64(currency->iso_num()));
  oldAccountCheckbox_->setIsON(account->old_account());
  // An account without a colour of its own is shown in red; nothing is stored by this.
  colorChooser_->setColor(account->colorObject().value_or(KvColor::redColor()));
  colorMarkedCheckbox_->setIsON(account->color_marked());
}

void KvGeneralSettingsPaneCtrl::colorThemeDidChange() {
  // The registration outlives the views, so each field may be null here. Repainting is enough, as
  // no contents change with the theme.
  for (KvTextField* field :
       {accountNameField_.data(), commentField_.data(), startBalanceField_.data()})
    if (field) field->update();
}

// ---- Storing -----------------------------------------------------------------------------------

void KvGeneralSettingsPaneCtrl::changeTitle() {
  if (!accountsManager_ || !currentAcc_ || !accountNameField_) return;
  // On refusal the field is filled again from the account, so a title that was not stored does not
  // stay on screen.
  if (!accountsManager_->changeTitleForAccount(accountNameField_->text(), currentAcc_)) updateGui();
}

void KvGeneralSettingsPaneCtrl::changeComment() {
  if (!accountsManager_ || !currentAcc_ || !commentField_) return;
  if (!accountsManager_->changeCommentForAccount(commentField_->text(), currentAcc_)) updateGui();
}

void KvGeneralSettingsPaneCtrl::changeStartBalance() {
  if (!accountsManager_ || !currentAcc_ || !startBalanceField_) return;
  // The field hands on only text it reads (unreadable text stays there, marked).
  const std::optional<kvp::Decimal> amount =
      readStartBalance(startBalanceField_->text(), currentAcc_);
  // Returning without updateGui leaves the unreadable text in place for the user to correct.
  if (!amount) return;
  // What is not stored is not left on screen as if it were.
  if (!accountsManager_->changeStartAmountForAccount(*amount, currentAcc_)) updateGui();
}

void KvGeneralSettingsPaneCtrl::changeCurrency() {
  if (!accountsManager_ || !currentAcc_ || !currencyPopUp_) return;
  // The choice is read before finishFirstResponder: if ending the edit leads to a failed store,
  // updateGui puts the menu back to the stored currency and the choice would be lost.
  KvMenuItem* item = currencyPopUp_->selectedItem();
  auto currency =
      item ? KvCCurrencyManager::sharedManager().currencyForIsoNum(quint64(item->tag())) : nullptr;
  // An edit that cannot be finished stops the change. Finishing first also means that a start
  // balance stored by this step is read in the currency it was typed under, not the new one.
  if (!currency || !finishFirstResponder()) return;
  if (!accountsManager_->changeCurrencyForAccount(currency->iso_code(), currentAcc_)) updateGui();
}

void KvGeneralSettingsPaneCtrl::changeColor(QObject* sender) {
  if (!accountsManager_ || !currentAcc_ || !colorChooser_) return;
  // The colour is taken before the editing ends, as that may refresh the controls.
  const KvColor color = colorChooser_->color();
  // When the chooser itself sent the change, the focused control is left alone. For other senders
  // the edit is ended, but its result does not hold back the colour.
  if (sender != colorChooser_.data()) finishFirstResponder();
  accountsManager_->changeColorForAccount(color, currentAcc_);
}

void KvGeneralSettingsPaneCtrl::changeColorMarked() {
  if (!accountsManager_ || !currentAcc_ || !colorMarkedCheckbox_) return;
  // The new state is read before the pending edit is finished, since a refresh caused by that edit
  // would set the box back to the stored value. The two flag methods below keep the same order.
  const bool on = colorMarkedCheckbox_->isON();
  if (!finishFirstResponder()) return;
  accountsManager_->changeColorMarkedForAccount(on, currentAcc_);
}

void KvGeneralSettingsPaneCtrl::changeIncludedInFunds() {
  if (!accountsManager_ || !currentAcc_ || !includeInFundsCheckbox_) return;
  const bool on = includeInFundsCheckbox_->isON();
  if (!finishFirstResponder()) return;
  accountsManager_->changeIncludedInFundsForAccount(on, currentAcc_);
}

void KvGeneralSettingsPaneCtrl::changeOldAccount() {
  if (!accountsManager_ || !currentAcc_ || !oldAccountCheckbox_) return;
  const bool on = oldAccountCheckbox_->isON();
  if (!finishFirstResponder()) return;
  accountsManager_->changeOldAccountForAccount(on, currentAcc_);
}

void KvGeneralSettingsPaneCtrl::imageViewDidChangeImage(KvImageViewEditable& /*view*/,
                                                        const QImage& image) {
  if (accountsManager_) accountsManager_->changeImageForAccount(image, currentAcc_);
}

void KvGeneralSettingsPaneCtrl::imageViewDidChangeImageToSVGNamed(KvImageViewEditable& /*view*/,
                                                                  const QString& name) {
  // Only a null name is ignored; an empty but non-null one is passed on to the manager.
  if (accountsManager_ && !name.isNull())
    accountsManager_->changeSymbolToFileNameForAccount(name, currentAcc_);
}

void KvGeneralSettingsPaneCtrl::resetAllWarnings() {
  if (!accountsManager_ || !currentAcc_) return;
  // This flag belongs to the user defaults and not to the account, so the hint comes back for all
  // accounts, even when the reset of the account's own warnings below fails.
  kvp::UserDefaults::standardUserDefaults().setBoolForKey(false,
                                                          QStringLiteral("HideSplitAmountInfo"));
  // The confirmation appears only after a successful reset, and only if there is an open database
  // to present it.
  if (!accountsManager_->resetAllWarningsForAccount(currentAcc_)) return;
  const QString title =
      currentAcc_->title().isEmpty() ? kvp::tr("_ACCOUNT_WITHOUT_TITLE") : currentAcc_->title();
  const KvErrorPtr info = KvError::informationWithTitleDescription(
      kvp::tr("_ALL_WARNINGS_RESTORED_FOR_ACCOUNT").arg(title), QString());
  if (KvCOpenDatabaseManager* database = accountsManager_->openDatabaseManager())
    database->presentError(info);
}

// ---- The widget --------------------------------------------------------------------------------

void KvGeneralSettingsPaneCtrl::showWidgetNotice(const QString& text) {
  // Empty text hides the notice. The layout must run each time, because the rows below move down
  // by the height of a visible notice and back up without it.
  if (!widgetNoticeLabel_) return;
  widgetNoticeLabel_->setText(text);
  widgetNoticeLabel_->setVisible(!text.isEmpty());
  layout();
}

void KvGeneralSettingsPaneCtrl::showInNotificationCenterChanged() {
  if (!widgetCheckbox_) return;
  // Kept in a local because the box is set again below from what was stored, while the later steps
  // still need to know what the user asked for.
  const bool on = widgetCheckbox_->isON();
  // Removes the notice of an earlier failed attempt before this one is tried.
  showWidgetNotice(QString());
  if (finishFirstResponder() && accountsManager_) {
    balanceCheckbox_->setVisible(on);
    // The balance option starts switched off each time the account is added to or removed from the
    // widget.
    balanceCheckbox_->setIsON(false);
    if (!on) {
      accountsManager_->removeAccountFromTodayExtensionWidget(currentAcc_);
    } else {
      accountsManager_->addAccountToTodayExtensionWidget(currentAcc_);
    }
    // The switch shows what is stored: without a keychain store no widget file can be written.
    const bool shown =
        currentAcc_ && accountsManager_->accountIsShownInNotificationCenter(currentAcc_);
    // If the user switches on and nothing could be stored, shown is false: the switch falls back
    // to off, the balance option disappears again and the notice gives the reason.
    widgetCheckbox_->setIsON(shown);
    balanceCheckbox_->setVisible(shown);
    if (on && !shown) showWidgetNotice(kvp::tr("_ACC_SETTINGS_WIDGET_NOT_AVAILABLE"));
  }
  if (!on || !currentAcc_) return;
  kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  const QString key = QStringLiteral("WidgetKeychainAccessInfo");
  // The keychain hint concerns accounts with an online relation and appears once: any value under
  // the key, whatever it is, suppresses it.
  if (currentAcc_->online_relation() && !defaults.objectForKey(key).isValid()) {
    if (KvCMainAppManager* app = KvCMainAppManager::defaultManager()) {
      app->presentModalError(KvError::informationWithTitleDescription(
          kvp::tr("_ACC_SETTINGS_WIDGET_NEEDS_ACCESS_TO_KEYCHAIN_TITLE"),
          kvp::tr("_ACC_SETTINGS_WIDGET_NEEDS_ACCESS_TO_KEYCHAIN_DESC")));
      // Marked as seen only when there was an application manager to present it; otherwise the
      // hint is still due the next time.
      defaults.setBoolForKey(true, key);
    }
  }
}

void KvGeneralSettingsPaneCtrl::showAccountBalanceInNCChanged() {
  // The stored setting is flipped, not set from the box, so the two agree only if the box showed
  // the stored state before the click.
  if (accountsManager_) accountsManager_->toggleAccountBalanceForAccount(currentAcc_);
}

// Runs when the content of the widget folder changes. It only brings the switch in line with what
// is stored and writes nothing itself, so it cannot set off another folder change.
void KvGeneralSettingsPaneCtrl::updateNotificationCenterWidgetCheckbox() {
  if (!widgetCheckbox_ || !accountsManager_ || !currentAcc_) return;
  const bool shown = accountsManager_->accountIsShownInNotificationCenter(currentAcc_);
  if (shown == widgetCheckbox_->isON()) return;
  widgetCheckbox_->setIsON(shown);
  balanceCheckbox_->setVisible(shown);
}

// ---- Layout ------------------------------------------------------------------------------------

void KvGeneralSettingsPaneCtrl::layout() {
  if (!accountNameField_) return;
  const QSizeF size = contentSize();
  const double m = paneViewBorderMargin;
  const double n = size.width();
  const double h = size.height();
  const double w = n - 2 * m;
  // Two equal columns with a gap of 8. With a width of 500 and a margin of 20, w is 460 and half
  // is 226: the second column starts at 254 and ends at 480, right at the margin.
  const double half = std::floor(w / 2) - 4;
  // The column beside the picture: 120 for the picture and 32 for the gap.
  const double right = m + 152;
  imageView_->setFrame(QRectF(m, m, 120, 120));
  accountNameLabel_->setFrame(QRectF(right, m, w - 152, 22));
  accountNameField_->setFrame(QRectF(right, m + 24, w - 152, 22));
  colorLabel_->setFrame(QRectF(right, m + 54, w - 152, 22));
  colorChooser_->setFrame(QRectF(right, m + 78, w - 152, 22));
  colorMarkedCheckbox_->setFrame(
      QRectF(right, m + 102, std::ceil(colorMarkedCheckbox_->neededSize().width()), 22));
  separatorLineView_->setFrame(QRectF(m, m + 148, w, 1));
  startBalanceLabel_->setFrame(QRectF(m, m + 164, half, 22));
  startBalanceField_->setFrame(QRectF(m, m + 188, half, 22));
  currencyLabel_->setFrame(QRectF(m + half + 8, m + 164, half, 22));
  currencyPopUp_->setFrame(QRectF(m + half + 8, m + 188, half, 22));
  const QSizeF widget = widgetCheckbox_->neededSizeForWidth(w);
  widgetCheckbox_->setFrame(QRectF(m, m + 218, widget.width(), widget.height()));
  // The balance box gets what the widget box leaves after three margins: left, between the two and
  // right. The lower limit of 0 keeps a narrow pane from asking for a negative width.
  const QSizeF balance =
      balanceCheckbox_->neededSizeForWidth(std::max(0.0, n - widget.width() - 3 * m));
  balanceCheckbox_->setFrame(
      QRectF(widget.width() + 2 * m, m + 218, balance.width(), balance.height()));
  // From here on positions build on measured heights, since the texts wrap with the width. The 226
  // is the top of the row at 218 plus a gap of 8: a margin of 20 and a box height of 22 give 268.
  double y1 = m + 226 + balance.height();
  if (widgetNoticeLabel_->isVisible()) {
    const double hn = std::ceil(widgetNoticeLabel_->currentNeededSizeForWidth(w - 24).height());
    widgetNoticeLabel_->setFrame(QRectF(m + 24, y1, w - 24, hn));
    y1 += hn + 8;
  }
  includeInFundsCheckbox_->setFrame(
      QRectF(m, y1, std::ceil(includeInFundsCheckbox_->neededSize().width()), 22));
  // The info text is indented by 24 and wraps, so its height decides where the next row starts: 24
  // for the box line, the text itself and a gap of 8.
  const double hi = std::ceil(includeInFundsInfoLabel_->currentNeededSizeForWidth(w - 48).height());
  includeInFundsInfoLabel_->setFrame(QRectF(m + 24, y1 + 24, w - 48, hi));
  const double y2 = y1 + 32 + hi;
  oldAccountCheckbox_->setFrame(
      QRectF(m, y2, std::ceil(oldAccountCheckbox_->neededSize().width()), 22));
  const double hd =
      std::ceil(deactivatedAccountInfoLabel_->currentNeededSizeForWidth(w - 48).height());
  deactivatedAccountInfoLabel_->setFrame(QRectF(m + 24, y2 + 24, w - 48, hd));
  const double y3 = y2 + 32 + hd;
  commentLabel_->setFrame(QRectF(m, y3, w, 22));
  commentField_->setFrame(QRectF(m, y3 + 24, w, 66));
  // Keeps the button at the bottom edge when there is room and below the comment otherwise. With h
  // 700 and a margin of 20 the bottom position is 658: a y3 of 500 gives 598, so 658 wins, while a
  // y3 of 600 gives 698 and the content grows past the pane.
  const double yb = std::max(y3 + 98, h - m - 22);
  resetAllWarningsButton_->setFrame(QRectF(n - m - half, yb, half, 22));
  // Hands on the full content height. In the first case above that is 658 + 22 + 20 = 700, exactly
  // the height of the pane.
  finishLayout(yb + 22 + m);
}

// ---- Accessors ---------------------------------------------------------------------------------

KvTextField* KvGeneralSettingsPaneCtrl::accountNameField() const { return accountNameField_; }
// Null until loadGuiElements has made the control, as with the other accessors here, so callers
// must test the result.
KvTextField* KvGeneralSettingsPaneCtrl::startBalanceField() const { return startBalanceField_; }
KvTextField* KvGeneralSettingsPaneCtrl::commentField() const { return commentField_; }
KvPopUpButton* KvGeneralSettingsPaneCtrl::currencyPopUp() const { return currencyPopUp_; }
KvColorChooserButton* KvGeneralSettingsPaneCtrl::colorChooser() const { return colorChooser_; }
KvCheckbox* KvGeneralSettingsPaneCtrl::colorMarkedCheckbox() const { return colorMarkedCheckbox_; }
KvCheckbox* KvGeneralSettingsPaneCtrl::showInNotificationCenterCheckbox() const {
  return widgetCheckbox_;
}
KvCheckbox* KvGeneralSettingsPaneCtrl::showAccountBalanceCheckbox() const {
  return balanceCheckbox_;
}
KvCheckbox* KvGeneralSettingsPaneCtrl::includeInFundsCheckbox() const {
  return includeInFundsCheckbox_;
}
KvCheckbox* KvGeneralSettingsPaneCtrl::oldAccountCheckbox() const { return oldAccountCheckbox_; }
KvImageViewEditable* KvGeneralSettingsPaneCtrl::imageView() const { return imageView_; }
KvLabel* KvGeneralSettingsPaneCtrl::widgetNoticeLabel() const { return widgetNoticeLabel_; }
KvButton* KvGeneralSettingsPaneCtrl::resetAllWarningsButton() const {
  return resetAllWarningsButton_;
}
