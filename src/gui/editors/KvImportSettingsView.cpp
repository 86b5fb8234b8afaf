/*
 * Shows and edits the import settings of an account, of an online provider's standard set, or of a
 * bare dictionary, in a scrolling form. updateOnlineProviderRelations copies the source into dict_
 * and from there into the controls. The change handlers ask mode() where to write, hand the new
 * value to the online manager or put it into dict_, and then run that same update, so the controls
 * show what was stored, not what was typed. layoutForWidth both places the controls and measures
 * the form. The constructor has to build the controls before its first update, which fills them.
 */
#include "KvImportSettingsView.h"

#include "FontTable.h"
#include "KvCDAccount.h"
#include "KvCDOnlineProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCDateFormatter.h"
#include "KvCMocUndoManager.h"
#include "KvCOnlineManagerInterface.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCheckbox.h"
#include "KvDateTextView.h"
#include "KvHelper.h"
#include "KvHelperGui.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvScrollView.h"
#include "KvTextField.h"
#include "Localization.h"
#include "NotificationCenter.h"

#include <QtCore/QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// A localised format with one placeholder ("%@", "%lu", "%ld", "%d", …) filled with `argument`.
QString importSettingsFormat(const QString& format, const QString& argument) {
  // Only the first placeholder is filled, and a format without one comes back unchanged: "Last %lu
  // days" with "30" gives "Last 30 days".
  static const QRegularExpression placeholder(QStringLiteral("%(@|lu|ld|li|d|i|u)"));
  QString text = format;
  const QRegularExpressionMatch match = placeholder.match(text);
  if (!match.hasMatch()) return text;
  return text.replace(match.capturedStart(), match.capturedLength(), argument);
}

bool importSettingsFlag(const QVariantMap& dictionary, const QString& key) {
  return dictionary.value(key).toBool();
}

}  // namespace

// These strings are the keys of the settings dictionaries read from accounts and providers, so
// renaming one would make its stored value read as off. A value outside the listed switches gives
// an empty key.
QString KvImportSettingsView::keyForSwitch(Switch which) {
  switch (which) {
    case FormatWords:
      return QStringLiteral("format_words");
    case AutoAssignCategories:
      return QStringLiteral("auto_assign_categories");
    case KillSpaces:
      return QStringLiteral("kill_spaces");
    case AutoAssignContacts:
      return QStringLiteral("auto_assign_contacts");
    case AutoCreateContacts:
      return QStringLiteral("auto_create_contacts");
    case MarkWithFlag:
      return QStringLiteral("mark_with_flag");
    case PushToUserNotificationCenter:
      return QStringLiteral("push_to_user_notification_center");
    default:
      return QString();
  }
}

KvImportSettingsView::KvImportSettingsView(const QRectF& frame, KvCDAccount* account,
                                           QWidget* parent)
    : KvView(frame, parent), currentAcc_(account) {
  auto& center = kvp::NotificationCenter::defaultCenter();
  center.addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { colorThemeDidChange(); }, this);
  center.addObserver(
      KvCMocUndoManager::DidUpdateGuiNotification, nullptr,
      [this](const kvp::Notification&) { updateOnlineProviderRelations(); }, this);
  scrollView_ = new KvScrollView(QRectF(0, 0, 320, 640));
  addSubview(scrollView_);
  contentView_ = new KvView(QRectF(0, 0, 320, 640));
  scrollView_->addSubviewScrollable(contentView_);
  const double margin = KvHelperGui::kvViewBorderMargin();
  edgeInsets_ = QMarginsF(margin, margin, margin, margin);

  // These frames only last until the first layoutSubviews, run by the update at the constructor's
  // end.
  const QRectF start(0, 0, 100, 20);
  const auto label = [&](const QString& text) {
    auto* l = new KvLabel(start);
    l->setText(text);
    contentView_->addSubview(l);
    return l;
  };
  titleText_ = kvp::tr("_ACC_SETTINGS_IMPORT_SETTINGS_LABEL");
  titleLabel_ = label(titleText_);
  // In the order of the Switch values: index i picks the title here, the box in checkboxes_ and,
  // cast to Switch, the dictionary key.
  static constexpr const char* titles[SwitchCount] = {
      "_ACC_SETTINGS_IMPORT_FORMAT_WORDS",
      "_IMPORT_SETTINGS_AUTO_ASSIGN_CATEGORY_TITLE",
      "_ACC_SETTINGS_IMPORT_KILL_SPACES",
      "_ACC_SETTINGS_AUTO_ASSIGN_CONTACTS",
      "_ACC_SETTINGS_AUTO_CREATE_CONTACTS",
      "_ACC_SETTINGS_IMPORT_MARK_WITH_RED_FLAG",
      "_ACC_SETTINGS_PUSH_TO_USER_NOTIFICATION_CENTER"};
  for (int i = 0; i < SwitchCount; ++i) {
    auto* box = new KvCheckbox(start);
    box->setTitle(kvp::tr(titles[i]));
    box->setTargetAction(this, [this, i](KvCheckbox&) { changeSwitch(Switch(i)); });
    contentView_->addSubview(box);
    checkboxes_[size_t(i)] = box;
  }
  const auto separator = [&] {
    auto* line = new KvView(start);
    line->setBackgroundColor(KvColor::blackColor().colorWithNewAlpha(0.2));
    contentView_->addSubview(line);
    return line;
  };
  topSeparator_ = separator();
  bottomSeparator_ = separator();
  periodLabel_ = label(kvp::tr("_ACC_SETTINGS_IMPORT_PERIOD"));
  maxDaysField_ = new KvTextField(start);
  maxDaysField_->cell().setAlignment(Qt::AlignRight);
  maxDaysField_->setTargetAction(this, [this](KvTextField&) { changeMaxDaysToLoad(); });
  contentView_->addSubview(maxDaysField_);
  maxDaysLabel_ = label(kvp::tr("_ACC_SETTINGS_IMPORT_MAX_DAYS"));
  maxDaysDescription_ = label(kvp::tr("_ACC_SETTINGS_IMPORT_MAX_DAYS_NONE_DESC"));
  maxDaysDescription_->setFont(kvp::FontTable::systemFont(11));
  minDateView_ = new KvDateTextView(start);
  minDateView_->setPlaceholder(kvp::tr("_ACC_SETTINGS_NONE_IMPORTDATE_PLACEHOLDER"));
  minDateView_->setDelegate(this);
  // An emptied field means no earliest date, which dateViewDidChangeDateWithStringValue stores as
  // an invalid date.
  minDateView_->setNoDateAllowed(true);
  contentView_->addSubview(minDateView_);
  minDateDescription_ = label(kvp::tr("_ACC_SETTINGS_NONE_IMPORTDATE_DESC"));
  minDateDescription_->setFont(kvp::FontTable::systemFont(11));
  intervalLabel_ = label(kvp::tr("_ACC_SETTINGS_INTERVAL_LABEL"));
  intervalPopUp_ = new KvPopUpButton(start);
  auto* menu = new KvMenu();
  // A null key stands for a separator line, whose tag is not used. The other tags are stored as
  // the interval: the positive ones are seconds, such as 900 = 15 * 60 for the title ending in 15,
  // while 0 and the negative ones are named choices instead of a length of time.
  const struct {
    qint64 tag;
    const char* key;
  } items[] = {{-1, "_ACC_SETTINGS_INTERVAL_START_UP"},
               {-128, nullptr},
               {0, "_ACC_SETTINGS_INTERVAL_MANUALLY"},
               {-129, nullptr},
               {-2, "_ACC_SETTINGS_INTERVAL_APPLICATION_SETTINGS"},
               {-130, nullptr},
               {900, "_ACC_SETTINGS_INTERVAL_15"},
               {1800, "_ACC_SETTINGS_INTERVAL_30"},
               {3600, "_ACC_SETTINGS_INTERVAL_60"},
               {7200, "_ACC_SETTINGS_INTERVAL_120"}};
  for (const auto& entry : items) {
    if (!entry.key) {
      menu->addSeparator();
      continue;
    }
    auto* item = new KvMenuItem(kvp::tr(entry.key));
    item->setTag(entry.tag);
    item->setActionForTarget(QStringLiteral("changeLoadInterval:"), this,
                             [this](KvMenuItem& chosen) { changeLoadInterval(&chosen); });
    menu->addItem(item);
  }
  intervalPopUp_->setMenu(menu);
  intervalPopUp_->selectItemWithTag(0);
  contentView_->addSubview(intervalPopUp_);

  // Links the controls pairwise in reading order. A null key view is skipped without touching
  // `previous`, so the chain closes over the gap.
  QWidget* previous = nullptr;
  for (QWidget* key : std::initializer_list<QWidget*>{
           checkboxes_[0], checkboxes_[1], checkboxes_[2], checkboxes_[3], checkboxes_[4],
           checkboxes_[5], checkboxes_[6], maxDaysField_.data(), minDateView_->keyView(),
           intervalPopUp_.data()}) {
    if (previous && key) QWidget::setTabOrder(previous, key);
    if (key) previous = key;
  }
  updateOnlineProviderRelations();
}

KvImportSettingsView::~KvImportSettingsView() {
  // The date view is a child widget, destroyed by the QWidget base only after this object's own
  // part is gone; without the reset a late message would reach a dead delegate.
  if (minDateView_) minDateView_->setDelegate(nullptr);
}

// ---- Modes ------------------------------------------------------------------------------------

KvImportSettingsView::Mode KvImportSettingsView::mode() const {
  // The provider wins when an account is set too. Both need a manager to write through: an account
  // with neither manager set leaves the mode at Dictionary.
  if (onlineProvider_ && (openDBManager_ || onlineManager_)) return Mode::Provider;
  if (currentAcc_ && (openDBManager_ || onlineManager_)) return Mode::Account;
  return Mode::Dictionary;
}

KvCOnlineManagerInterface* KvImportSettingsView::onlineManager() const {
  if (onlineManager_) return onlineManager_;
  return openDBManager_ ? openDBManager_->onlineManager() : nullptr;
}

void KvImportSettingsView::setCurrentAcc(KvCDAccount* account) {
  currentAcc_ = account;
  updateOnlineProviderRelations();
}

// A provider without standard settings counts as an empty dictionary, not as a missing one.
// Clearing the provider returns the view to the account's relation, if there is one.
void KvImportSettingsView::setOnlineProvider(KvCDOnlineProvider* provider) {
  onlineProvider_ = provider;
  if (provider) {
    dict_ = provider->standardImportSettingsDictionary().value_or(QVariantMap());
    hasDict_ = true;
  }
  updateOnlineProviderRelations();
}

// No dictionary means the defaults: four switches on; the update adds the others as off, except
// format_words, which stays absent and reads as off. With a provider or an account relation set,
// the update replaces this dictionary with theirs.
void KvImportSettingsView::setImport_settings_dict(const std::optional<QVariantMap>& dictionary) {
  if (dictionary) {
    dict_ = *dictionary;
  } else {
    dict_.clear();
    for (const char* key :
         {"auto_assign_categories", "auto_assign_contacts", "auto_create_contacts", "kill_spaces"})
      dict_.insert(QString::fromLatin1(key), true);
  }
  hasDict_ = true;
  updateOnlineProviderRelations();
}

// ---- Reading and showing ----------------------------------------------------------------------

void KvImportSettingsView::updateOnlineProviderRelations() {
  // Source order: the provider, then the account's relation; with neither, dict_ stays as it is
  // and is itself the source.
  KvCDOnlineProviderRelation* relation = currentAcc_ ? currentAcc_->online_relation() : nullptr;
  if (onlineProvider_) {
    dict_ = onlineProvider_->standardImportSettingsDictionary().value_or(QVariantMap());
    hasDict_ = true;
  } else if (relation) {
    dict_ = relation->importSettingsDictionary().value_or(QVariantMap());
    hasDict_ = true;
  }
  const QString maxDaysKey = QStringLiteral("max_days_to_import");
  const QString minDateKey = QStringLiteral("min_import_date");
  if (hasDict_) {
    for (int i = 0; i < SwitchCount; ++i) {
      const QString key = keyForSwitch(Switch(i));
      // Missing switches are written into dict_ as off; format_words is left absent, though its
      // box shows off just the same.
      if (i != FormatWords && !dict_.contains(key)) dict_.insert(key, false);
      checkboxes_[size_t(i)]->setIsON(importSettingsFlag(dict_, key));
    }
    // An absent key means no limit and shows as an empty field. With 30 stored, the field reads 30
    // and the same number goes into the description's placeholder.
    if (dict_.contains(maxDaysKey)) {
      const QString number = QString::number(dict_.value(maxDaysKey).toULongLong());
      maxDaysField_->setText(number);
      maxDaysDescription_->setText(
          importSettingsFormat(kvp::tr("_ACC_SETTINGS_IMPORT_MAX_DAYS_DESC"), number));
    } else {
      maxDaysField_->setText(QString());
      maxDaysDescription_->setText(kvp::tr("_ACC_SETTINGS_IMPORT_MAX_DAYS_NONE_DESC"));
    }
    const QDateTime minDate = dict_.value(minDateKey).toDateTime();
    if (minDate.isValid()) {
      // setDate does not tell the delegate, so filling the field here does not come back as a
      // change and start another update.
      minDateView_->setDate(minDate);
      minDateDescription_->setText(
          importSettingsFormat(kvp::tr("_ACC_SETTINGS_IMPORTDATE_DESC"),
                               KvCDateFormatter::standardDateFormatter()->stringFromDate(minDate)));
    } else {
      minDateView_->setDate(QDateTime());
      minDateDescription_->setText(kvp::tr("_ACC_SETTINGS_NONE_IMPORTDATE_DESC"));
    }
  } else {
    for (const auto& box : checkboxes_) box->setIsON(false);
    maxDaysField_->setText(QString());
    minDateView_->setDate(QDateTime());
    maxDaysDescription_->setText(kvp::tr("_ACC_SETTINGS_IMPORT_MAX_DAYS_NONE_DESC"));
    minDateDescription_->setText(kvp::tr("_ACC_SETTINGS_NONE_IMPORTDATE_DESC"));
    dict_.clear();
    for (const char* key :
         {"format_words", "kill_spaces", "auto_assign_categories", "auto_assign_contacts",
          "auto_create_contacts", "push_to_user_notification_center"})
      dict_.insert(QString::fromLatin1(key), false);
    // From now on dict_ counts as a source, so later updates take the branch above, which also
    // adds mark_with_flag, absent from this list.
    hasDict_ = true;
  }
  const QString intervalKey = QStringLiteral("auto_load_time_interval");
  // The first source that has an interval wins: the relation's own value, then dict_, then
  // reloadInterval_. If the relation has none and dict_ holds 1800, the item tagged 1800 is
  // selected.
  qint64 tag = reloadInterval_;
  const QVariant stored = relation ? relation->valueForKey(intervalKey) : QVariant();
  if (stored.isValid())
    tag = stored.toLongLong();
  else if (dict_.contains(intervalKey))
    tag = dict_.value(intervalKey).toLongLong();
  intervalPopUp_->selectItemWithTag(tag);
  layoutSubviews();
}

// ---- Changes ----------------------------------------------------------------------------------

void KvImportSettingsView::changeSwitch(Switch which) {
  const bool value = checkboxes_[size_t(which)]->isON();
  KvCOnlineManagerInterface* manager = onlineManager();
  switch (mode()) {
    case Mode::Account: {
      // The calls mirror those of Provider mode, whose Std variants take the provider instead of a
      // relation; a new switch needs a case in both.
      KvCDOnlineProviderRelation* r = currentAcc_->online_relation();
      switch (which) {
        case FormatWords:
          manager->changeFormatWordsFor(value, r);
          break;
        case AutoAssignCategories:
          manager->changeAutoAssignCategoriesFor(value, r);
          break;
        case KillSpaces:
          manager->changeKillSpacesFor(value, r);
          break;
        case AutoAssignContacts:
          manager->changeAutoAssignContactsFor(value, r);
          break;
        case AutoCreateContacts:
          manager->changeAutoCreateContactsFor(value, r);
          break;
        case MarkWithFlag:
          manager->changeMarkWithFlagFor(value, r);
          break;
        case PushToUserNotificationCenter:
          manager->changePushToUserNotificationCenterFor(value, r);
          break;
        default:
          break;
      }
      break;
    }
    case Mode::Provider: {
      KvCDOnlineProvider* p = onlineProvider_;
      switch (which) {
        case FormatWords:
          manager->changeStdFormatWordsFor(value, p);
          break;
        case AutoAssignCategories:
          manager->changeStdAutoAssignCategoriesFor(value, p);
          break;
        case KillSpaces:
          manager->changeStdKillSpacesFor(value, p);
          break;
        case AutoAssignContacts:
          manager->changeStdAutoAssignContactsFor(value, p);
          break;
        case AutoCreateContacts:
          manager->changeStdAutoCreateContactsFor(value, p);
          break;
        case MarkWithFlag:
          manager->changeStdMarkWithFlagFor(value, p);
          break;
        case PushToUserNotificationCenter:
          manager->changeStdPushToUserNotificationCenterFor(value, p);
          break;
        default:
          break;
      }
      break;
    }
    case Mode::Dictionary:
      dict_.insert(keyForSwitch(which), value);
      break;
  }
  // Read back from the source, so a box returns to its old state when the manager did not take the
  // change.
  updateOnlineProviderRelations();
}

void KvImportSettingsView::changeMaxDaysToLoad() {
  // Digits beyond the limit clamp instead of wrapping round to a small or negative number.
  const QString text = maxDaysField_->text().trimmed();
  bool ok = false;
  // toLongLong takes the whole text or nothing: it fails for "30 days" as well as for a number too
  // big for 64 bits, and both go on to the leading digits.
  qint64 days = text.toLongLong(&ok);
  if (!ok) {
    static const QRegularExpression leadingNumber(QStringLiteral("^[+-]?\\d+"));
    const QRegularExpressionMatch match = leadingNumber.match(text);
    if (match.hasMatch()) {
      const QString digits = match.captured();
      // Up to 17 characters fit in 64 bits and are parsed: "30 days" gives 30. Longer numbers are
      // not parsed: with a minus they count as 0, otherwise as the limit. Text without a leading
      // number, or an empty field, gives 0.
      days = digits.startsWith(QLatin1Char('-')) ? 0 : kMaxDaysLimit;
      if (digits.size() < 18) days = digits.toLongLong();
    } else {
      days = 0;
    }
  }
  // Must precede the casts below: -5 becomes 0 here, while quint64(-5) would be a huge number.
  days = std::clamp<qint64>(days, 0, kMaxDaysLimit);
  KvCOnlineManagerInterface* manager = onlineManager();
  switch (mode()) {
    case Mode::Account:
      manager->changeMaxDaysToImportFor(quint64(days), currentAcc_->online_relation());
      break;
    case Mode::Provider:
      manager->changeStdMaxDaysToImportFor(quint64(days), onlineProvider_);
      break;
    case Mode::Dictionary:
      // No limit is kept as a missing key, which the update shows as an empty field.
      if (days < 1)
        dict_.remove(QStringLiteral("max_days_to_import"));
      else
        dict_.insert(QStringLiteral("max_days_to_import"), quint64(days));
      break;
  }
  updateOnlineProviderRelations();
}

// Three cases: a valid date is stored, at most as late as now; an invalid one with empty text
// removes the limit; an invalid one with text left in the field could not be read, so nothing is
// stored and the update puts the last stored date back.
void KvImportSettingsView::dateViewDidChangeDateWithStringValue(KvDateTextView& /*view*/,
                                                                const QDateTime& date,
                                                                const QString& text) {
  KvCOnlineManagerInterface* manager = onlineManager();
  QDateTime stored;
  if (date.isValid()) {
    const QDateTime now = KvHelper::actual_Kv_date();
    stored = date > now ? now : date;
  } else if (!text.isEmpty()) {
    updateOnlineProviderRelations();
    return;
  }
  switch (mode()) {
    case Mode::Account:
      manager->changeMinImportDateFor(stored, currentAcc_->online_relation());
      break;
    case Mode::Provider:
      manager->changeStdMinImportDateFor(stored, onlineProvider_);
      break;
    case Mode::Dictionary:
      if (stored.isValid())
        dict_.insert(QStringLiteral("min_import_date"), stored);
      else
        dict_.remove(QStringLiteral("min_import_date"));
      break;
  }
  updateOnlineProviderRelations();
}

void KvImportSettingsView::changeLoadInterval(const KvMenuItem* sender) {
  if (!sender) return;
  const qint64 tag = sender->tag();
  KvCOnlineManagerInterface* manager = onlineManager();
  switch (mode()) {
    case Mode::Account:
      manager->changeAutoLoadTimeIntervalFor(tag, currentAcc_->online_relation());
      break;
    case Mode::Provider:
      manager->changeStdAutoLoadTimeIntervalFor(tag, onlineProvider_);
      break;
    case Mode::Dictionary:
      // Kept beside the dictionary entry as the fallback the update uses when a later dictionary
      // has no interval; the menu's tags, up to 7200, fit in 32 bits.
      reloadInterval_ = qint32(tag);
      dict_.insert(QStringLiteral("auto_load_time_interval"), tag);
      break;
  }
  updateOnlineProviderRelations();
}

void KvImportSettingsView::colorThemeDidChange() {
  if (maxDaysField_) maxDaysField_->cell().setTextColor(KvColor::kavaroTextFieldFontColor());
  update();
}

// ---- Title, separators, keys ------------------------------------------------------------------

QString KvImportSettingsView::titleText() const {
  // Without a label the remembered text answers, so the title survives being hidden.
  return titleLabel_ ? titleLabel_->text() : titleText_;
}

void KvImportSettingsView::setTitleText(const QString& text) {
  titleText_ = text;
  if (titleLabel_) titleLabel_->setText(text);
  layoutSubviews();
}

bool KvImportSettingsView::showImportSettingsLabel() const { return titleLabel_ != nullptr; }

// Hiding deletes the label rather than making it invisible, which is what lets layoutForWidth skip
// its space; titleText_ keeps the wording for the next label.
void KvImportSettingsView::setShowImportSettingsLabel(bool show) {
  if (show && !titleLabel_) {
    titleLabel_ = new KvLabel(QRectF(0, 0, 100, 20));
    titleLabel_->setText(titleText_.isEmpty() ? kvp::tr("_ACC_SETTINGS_IMPORT_SETTINGS_LABEL")
                                              : titleText_);
    contentView_->addSubview(titleLabel_);
    // Qt leaves a child added to a visible parent hidden until it is shown.
    titleLabel_->show();
  } else if (!show && titleLabel_) {
    const std::unique_ptr<KvLabel> owned(titleLabel_.data());
    titleLabel_ = nullptr;
  }
  layoutSubviews();
}

bool KvImportSettingsView::drawSeperatorLines() const { return separatorsShown_; }

void KvImportSettingsView::setDrawSeperatorLines(bool draw) {
  separatorsShown_ = draw;
  topSeparator_->setVisible(draw);
  bottomSeparator_->setVisible(draw);
  layoutSubviews();
}

void KvImportSettingsView::setEdgeInsets(const QMarginsF& insets) {
  edgeInsets_ = insets;
  // Without a parent the insets are only stored and count from the next layout on.
  if (parentWidget()) layoutSubviews();
}

// The two ends of the tab chain made in the constructor, for linking the form with controls around
// it.
QWidget* KvImportSettingsView::firstKeyView() const { return checkboxes_[0]; }
QWidget* KvImportSettingsView::lastKeyView() const { return intervalPopUp_; }

// ---- Layout -----------------------------------------------------------------------------------

double KvImportSettingsView::layoutForWidth(double width, bool apply) const {
  // Walks down the form with y as the top of the next control. With `apply` false the same steps
  // run without moving anything, so the measured height and the placed layout agree. C is the
  // width left between the side insets: 320 wide with insets of 20 gives 280.
  const double T = edgeInsets_.top(), L = edgeInsets_.left(), B = edgeInsets_.bottom(),
               R = edgeInsets_.right();
  const double C = width - L - R;
  double y = T;
  // Views with fractional frames get theirs directly; for plain widgets toAlignedRect rounds
  // outwards to whole pixels, so nothing is cut off.
  const auto place = [apply](QWidget* view, const QRectF& frame) {
    if (!apply || !view) return;
    if (auto* v = dynamic_cast<kvp::ViewInterface*>(view))
      v->setFrame(frame);
    else
      view->setGeometry(frame.toAlignedRect());
  };
  if (titleLabel_) {
    const QSizeF size = titleLabel_->currentNeededSizeForWidth(C);
    place(titleLabel_, QRectF(L, y, C, size.height()));
    y += size.height() + 8;
  }
  for (int i = 0; i < SwitchCount; ++i) {
    KvCheckbox* box = checkboxes_[size_t(i)];
    // Set in below the box for assigning contacts; the wrapping width shrinks by the same inset,
    // so the text still ends at the right margin.
    const double inset = i == AutoCreateContacts ? KvCheckbox::textInset() : 0;
    const QSizeF size = box->neededSizeForWidth(C - inset);
    place(box, QRectF(L + inset, y, size.width(), size.height()));
    y += size.height() + 8;
  }
  if (separatorsShown_) {
    place(topSeparator_, QRectF(L, y, C, 1));
    y += 9;
  }
  const QSizeF period = periodLabel_->currentNeededSizeForWidth(C);
  place(periodLabel_, QRectF(L, y, C, period.height()));
  const double rowTop = y + period.height() + 4;
  place(maxDaysField_, QRectF(L, rowTop, 80, 22));
  const double D = maxDaysLabel_->currentNeededSizeForWidth(C - 88).height();
  double rowHeight = 26;
  // A label taller than the field starts level with it and stretches the row: D = 30 gives 34. A
  // lower one is centred on the field's middle: D = 15 puts it at rowTop + 11 - 8 = rowTop + 3,
  // and the row stays at 22 + 4 = 26.
  if (D > 22) {
    place(maxDaysLabel_, QRectF(L + 88, rowTop, C - 88, D));
    rowHeight = D + 4;
  } else {
    place(maxDaysLabel_, QRectF(L + 88, rowTop + 11 - std::ceil(D / 2), C - 88, D));
  }
  const QSizeF maxDesc = maxDaysDescription_->currentNeededSizeForWidth(C - 16);
  place(maxDaysDescription_, QRectF(L, rowTop + rowHeight, C - 16, maxDesc.height()));
  y = rowTop + rowHeight + maxDesc.height() + 8;
  place(minDateView_, QRectF(L, y, C, 22));
  y += 26;
  const QSizeF minDesc = minDateDescription_->currentNeededSizeForWidth(C);
  place(minDateDescription_, QRectF(L, y, C, minDesc.height()));
  y += minDesc.height() + 8;
  if (separatorsShown_) {
    place(bottomSeparator_, QRectF(L, y, C, 1));
    y += 9;
  }
  const QSizeF interval = intervalLabel_->currentNeededSizeForWidth(C);
  place(intervalLabel_, QRectF(L, y, C, interval.height()));
  y += interval.height() + 4;
  place(intervalPopUp_, QRectF(L, y, C, 22));
  return y + 22 + B;
}

void KvImportSettingsView::layoutSubviews() {
  if (!scrollView_ || !contentView_) return;
  const QRectF b = bounds();
  // Comes first, because the total height it returns sizes both the scrollable area and the
  // content view.
  const double total = layoutForWidth(b.width(), true);
  scrollView_->setFrame(b);
  const double C = b.width() - edgeInsets_.left() - edgeInsets_.right();
  scrollView_->setScrollableContentSize(QSizeF(C, total));
  contentView_->setFrame(QRectF(0, 0, b.width(), total));
}

void KvImportSettingsView::setFrame(const QRectF& frame) {
  const QRectF old = this->frame();
  KvView::setFrame(frame);
  // An unchanged frame is not laid out again; a mere move is, since whole rectangles are compared.
  if (frame != old) layoutSubviews();
}

std::optional<double> KvImportSettingsView::neededHeightForWidth(double width) const {
  // Measures only: no control moves, so a width can be tried before it is set.
  return layoutForWidth(width, false);
}

std::optional<double> KvImportSettingsView::neededHeight() const {
  return neededHeightForWidth(bounds().width());
}

// ---- Accessors ----

KvCheckbox* KvImportSettingsView::checkbox(Switch which) const {
  return checkboxes_[size_t(which)];
}
KvTextField* KvImportSettingsView::maxDaysField() const { return maxDaysField_; }
KvLabel* KvImportSettingsView::maxDaysLabel() const { return maxDaysLabel_; }
KvLabel* KvImportSettingsView::maxDaysDescription() const { return maxDaysDescription_; }
KvDateTextView* KvImportSettingsView::minDateView() const { return minDateView_; }
KvLabel* KvImportSettingsView::minDateDescription() const { return minDateDescription_; }
KvPopUpButton* KvImportSettingsView::intervalPopUp() const { return intervalPopUp_; }
KvLabel* KvImportSettingsView::titleLabel() const { return titleLabel_; }
