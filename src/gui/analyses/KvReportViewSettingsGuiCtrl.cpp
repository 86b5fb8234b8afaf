/*
 * Builds the popover that chooses what a report page shows: checkboxes for its parts and number
 * fields for the length of its lists. Each control carries the key of one entry in the report's
 * settings dictionary, so two handlers, changeCheckbox and changeCount, serve them all and store
 * through the manager. When the manager announces a change to the shown report, the controls are
 * refilled from the dictionary. The report type decides which controls are visible, and
 * layoutContent then closes the gaps, so visibility has to be settled before layout and layout
 * before the popover is fitted to neededHeight_.
 */
#include "KvReportViewSettingsGuiCtrl.h"

#include <algorithm>
#include <cmath>

#include "KvAnalyserDialogGuiSettings.h"
#include "KvCDReport.h"
#include "KvCReportsManager.h"
#include "KvCheckbox.h"
#include "KvLabel.h"
#include "KvScrollView.h"
#include "KvTextField.h"
#include "Localization.h"

namespace {

constexpr double kWidth = 300;
constexpr double kStartHeight = 350;
// The two report types that change which controls appear. Type 6 swaps the top lists for the days
// and optimized checkboxes; type 2 hides the whole period section.
constexpr qint64 kBalanceReport = 6;
constexpr qint64 kIncomeAndExpensesReport = 2;

const KvAnalyserDialogGuiSettings& settings() {
  return KvAnalyserDialogGuiSettings::defaultSettings();
}

QString text(const char* key) { return kvp::tr(key, "KvCoreLocalizable"); }
QString tooltip(const char* key) { return kvp::tr(key, "KvTooltipsLocalizable"); }

// A missing key yields an invalid QVariant, which reads as false, so a setting never stored shows
// as off.
bool isOn(const QVariantMap& settings, const char* key) {
  return settings.value(QLatin1String(key)).toBool();
}

// A missing key shows as "0". The number is written as plain digits without grouping, which
// countOfText can read back whole.
QString countText(const QVariantMap& settings, const char* key) {
  return QString::asprintf("%llu", settings.value(QLatin1String(key)).toULongLong());
}

QSizeF ceilSize(const QSizeF& size) {
  return QSizeF(std::ceil(size.width()), std::ceil(size.height()));
}

}  // namespace

KvReportViewSettingsGuiCtrl::KvReportViewSettingsGuiCtrl() = default;

// Closing from this destructor lets virtual calls made on the way still reach this class's
// overrides.
KvReportViewSettingsGuiCtrl::~KvReportViewSettingsGuiCtrl() { closeSettings(); }

// Reads a leading whole number and ignores what follows it: " 12 rows" gives 12, "1.5" gives 1,
// "+5" gives 5 and "-3" gives 0. Text with no digit after the optional sign, such as "", "-" or
// "abc", gives no value.
std::optional<quint64> KvReportViewSettingsGuiCtrl::countOfText(const QString& typed) {
  qsizetype i = 0;
  while (i < typed.size() && typed[i].isSpace()) ++i;
  bool negative = false;
  // U+2212 is the typographic minus sign, accepted beside the ASCII hyphen.
  if (i < typed.size() &&
      (typed[i] == QLatin1Char('-') || typed[i] == QChar(0x2212) || typed[i] == QLatin1Char('+'))) {
    negative = typed[i] != QLatin1Char('+');
    ++i;
  }
  quint64 value = 0;
  bool digits = false;
  for (; i < typed.size() && typed[i] >= QLatin1Char('0') && typed[i] <= QLatin1Char('9'); ++i) {
    digits = true;
    // The limit is tested before multiplying, since the product itself could wrap. With value
    // 1844674407370955161, a next digit 5 gives exactly UINT64_MAX, while 6 exceeds the limit and
    // is held there; further digits leave it unchanged.
    const quint64 digit = quint64(typed[i].unicode() - '0');
    // A count beyond the integer range stands at its end rather than wrapping.
    value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
  }
  // The flag tells a typed "0", which is a valid count, from text without a number, as value is 0
  // in both cases.
  if (!digits) return std::nullopt;
  return negative ? 0 : value;
}

void KvReportViewSettingsGuiCtrl::showSettingsForViewForReportWithChartsManager(
    QWidget* anchor, KvCDReport* report, KvCReportsManager* manager) {
  if (!report || !manager) return;
  showSettingsForViewForAnalyserObjectWithAnalyserManager(anchor, report, manager);
}

KvCDReport* KvReportViewSettingsGuiCtrl::currentReport() const {
  return dynamic_cast<KvCDReport*>(currentAnalyserObject());
}

KvCReportsManager* KvReportViewSettingsGuiCtrl::reportsMgr() const {
  return dynamic_cast<KvCReportsManager*>(analyserObjectMgr());
}

std::unique_ptr<KvView> KvReportViewSettingsGuiCtrl::loadGui() {
  const QRectF frame(0, 0, kWidth, kStartHeight);
  auto content = std::make_unique<KvView>(frame);
  scrollView_ = new KvScrollView(frame, content.get());
  scrollView_->setScrollableContentSize(frame.size());
  // The tip may be null: the three top-list checkboxes have none, and the count fields beside them
  // carry the tooltip instead.
  auto checkbox = [&](const char* key, const char* title, const char* tip) {
    auto* box = new KvCheckbox(frame);
    box->setTitle(text(title));
    box->setTitleFont(settings().checkboxFont());
    if (tip) box->setToolTip(tooltip(tip));
    // Captured by value, because the handler runs long after this helper has returned.
    const QString name = QString::fromLatin1(key);
    box->setTargetAction(this, [this, name](KvCheckbox& sender) { changeCheckbox(&sender, name); });
    scrollView_->addSubviewScrollable(box);
    return box;
  };
  auto label = [&](const char* key, bool heading) {
    auto* made = new KvLabel(frame);
    made->setText(text(key));
    made->setFont(heading ? settings().labelFont() : settings().textFieldFont());
    scrollView_->addSubviewScrollable(made);
    return made;
  };
  auto field = [&](const char* key, const char* tip) {
    auto* made = new KvTextField(frame);
    made->setControlType(0);
    made->setFont(settings().textFieldFont());
    made->setToolTip(tooltip(tip));
    const QString name = QString::fromLatin1(key);
    made->setTargetAction(this, [this, name](KvTextField& sender) { changeCount(&sender, name); });
    scrollView_->addSubviewScrollable(made);
    return made;
  };
  // The keys given here must match those read in updateFromCurrentAnalyserObject; otherwise a
  // control would store one setting and display another.
  filterRulesCheckbox_ =
      checkbox("show_filter", "_REPORT_VIEW_SETTING_FILTER", "_REPORT_VIEW_SHOW_FILTER_RULES_CB");
  overviewCheckbox_ =
      checkbox("show_overview", "_REPORT_VIEW_SETTING_OVERVIEW", "_REPORT_VIEW_SHOW_OVERVIEW_CB");
  showCategoryCheckbox_ = checkbox("show_cats", "_REPORT_VIEW_SETTING_TOP_CATS", nullptr);
  categoryCountTextField_ = field("top_cats_count", "_REPORT_VIEW_TOP_NUM_CATEGORIES_TF");
  categoryLabel_ = label("_CATEGORIES", false);
  showTagsCheckbox_ = checkbox("show_tags", "_REPORT_VIEW_SETTING_TOP_TAGS", nullptr);
  tagsCountTextField_ = field("top_tags_count", "_REPORT_VIEW_TOP_NUM_TAGS_TF");
  tagsLabel_ = label("_TAGS", false);
  showContactsCheckbox_ = checkbox("show_contacts", "_REPORT_VIEW_SETTING_TOP_CONTACTS", nullptr);
  contactsCountTextField_ = field("top_contacts_count", "_REPORT_VIEW_TOP_NUM_CONTACTS_TF");
  contactsLabel_ = label("_CONTACTS", false);
  periodAnalysesLabel_ = label("_REPORT_VIEW_SETTING_PERIOD_ANALYSE", true);
  marksTextField_ = field("marked_time_objects", "_REPORT_VIEW_NUM_OF_MARKS_TF");
  marksDescLabel_ = label("_REPORT_MARKS", false);
  showDaysCheckbox_ = checkbox("show_days", "_DAYS", "_REPORT_VIEW_SHOW_DAYS_CB");
  showWeeksCheckbox_ = checkbox("show_weeks", "_WEEKS", "_REPORT_VIEW_SHOW_WEEKS_CB");
  showMonthsCheckbox_ = checkbox("show_months", "_MONTHS", "_REPORT_VIEW_SHOW_MONTHS_CB");
  showQuartersCheckbox_ = checkbox("show_quarters", "_QUARTERS", "_REPORT_VIEW_SHOW_QUARTERS_CB");
  showYearsCheckbox_ = checkbox("show_years", "_YEARS", "_REPORT_VIEW_SHOW_YEARS_CB");
  optimizedCheckbox_ =
      checkbox("optimized_display", "_REPORT_OPTIMIZED_DISPLAY", "_REPORT_VIEW_OPTIMIZED_CB");
  // Needs every control in place, since layoutContent checks scrollView_ alone before using the
  // rest.
  layoutContent(frame);
  return content;
}

void KvReportViewSettingsGuiCtrl::unloadGui() {
  // The null pointers make a late layoutContent or updateFromCurrentAnalyserObject return early;
  // they test scrollView_ and filterRulesCheckbox_ respectively.
  scrollView_ = nullptr;
  filterRulesCheckbox_ = overviewCheckbox_ = showCategoryCheckbox_ = showTagsCheckbox_ =
      showContactsCheckbox_ = showDaysCheckbox_ = showWeeksCheckbox_ = showMonthsCheckbox_ =
          showQuartersCheckbox_ = showYearsCheckbox_ = optimizedCheckbox_ = nullptr;
  categoryCountTextField_ = tagsCountTextField_ = contactsCountTextField_ = marksTextField_ =
      nullptr;
  categoryLabel_ = tagsLabel_ = contactsLabel_ = periodAnalysesLabel_ = marksDescLabel_ = nullptr;
}

void KvReportViewSettingsGuiCtrl::startObservingManager() {
  // Kept apart from reportsMgr() so that signing off goes to the manager that was signed on with.
  observedManager_ = reportsMgr();
  if (observedManager_) observedManager_->addReportGuiController(this);
}

void KvReportViewSettingsGuiCtrl::stopObservingManager() {
  if (observedManager_) observedManager_->removeReportGuiController(this);
  observedManager_ = nullptr;
}

// Stacks the controls from the top with a running y, in which each block adds its own height and
// the gap after it. A control that is hidden must leave y untouched, or an empty strip would
// remain.
void KvReportViewSettingsGuiCtrl::layoutContent(const QRectF& bounds) {
  if (!scrollView_) return;
  scrollView_->setFrame(bounds);
  const double b = settings().borderDistance(), s = settings().sectionDistance();
  const double d = settings().labelDistance(), hl = settings().labelHeight();
  const double ht = settings().textFieldHeight();
  const double W = bounds.width() - 2 * b;
  // The height of the filter checkbox serves as the row height for the overview, top-list,
  // single-column period and optimized checkboxes. Days and the two-column rows use their own
  // measured heights.
  const double h1 = std::ceil(filterRulesCheckbox_->neededSizeForWidth(W).height());
  double y = b;
  filterRulesCheckbox_->setFrame(QRectF(b, y, W, h1));
  y += h1 + d;
  overviewCheckbox_->setFrame(QRectF(b, y, W, h1));
  y += h1 + s;
  // Hidden controls take no space.
  const std::tuple<KvCheckbox*, KvTextField*, KvLabel*> topLists[] = {
      {showCategoryCheckbox_, categoryCountTextField_, categoryLabel_},
      {showTagsCheckbox_, tagsCountTextField_, tagsLabel_},
      {showContactsCheckbox_, contactsCountTextField_, contactsLabel_}};
  for (const auto& [box, count, label] : topLists) {
    if (box->isHidden()) continue;
    box->setFrame(QRectF(b, y, W, h1));
    y += h1 + d;
    // The field takes 32 from an indent of 20 and the label starts at 60, which leaves a gap of 8.
    // The label's width of W - 60 brings it out at the right border.
    count->setFrame(QRectF(b + 20, y, 32, ht));
    label->setFrame(QRectF(b + 60, y, W - 60, ht));
    y += ht + s;
  }
  if (!periodAnalysesLabel_->isHidden()) {
    periodAnalysesLabel_->setFrame(QRectF(b, y, W, hl));
    y += hl + d;
  }
  // Period controls are indented by 20. The marks label therefore starts at x0 + 40, which is b +
  // 60, in line with the top-list labels above.
  const double x0 = b + 20, W1 = W - 20;
  if (!marksTextField_->isHidden()) {
    marksTextField_->setFrame(QRectF(x0, y, 32, ht));
    marksDescLabel_->setFrame(QRectF(x0 + 40, y, W1 - 40, ht));
    y += ht + s;
  }
  if (!showDaysCheckbox_->isHidden()) {
    showDaysCheckbox_->setFrame(
        QRectF(QPointF(x0, y), ceilSize(showDaysCheckbox_->neededSizeForWidth(W1))));
    y += std::ceil(showDaysCheckbox_->neededSizeForWidth(W1).height()) + d;
  }
  const QSizeF weeks = ceilSize(showWeeksCheckbox_->neededSizeForWidth(W1));
  const QSizeF months = ceilSize(showMonthsCheckbox_->neededSizeForWidth(W1));
  const QSizeF quarters = ceilSize(showQuartersCheckbox_->neededSizeForWidth(W1));
  const QSizeF years = ceilSize(showYearsCheckbox_->neededSizeForWidth(W1));
  // Each column is as wide as the wider of its two boxes, so that both rows line up.
  const double c1 = std::max(weeks.width(), quarters.width());
  const double c2 = std::max(months.width(), years.width());
  // The 24 is the gap between the columns. If W1 were 260, columns of 110 and 120 would need 254
  // and fit side by side, while 120 and 120 would need 264 and fall back to one column.
  if (W1 >= c1 + c2 + 24) {
    // Two columns: weeks and months, then quarters and years.
    const std::tuple<KvCheckbox*, QSizeF, KvCheckbox*, QSizeF, double> rows[] = {
        {showWeeksCheckbox_, weeks, showMonthsCheckbox_, months, d},
        {showQuartersCheckbox_, quarters, showYearsCheckbox_, years, s}};
    for (const auto& [left, leftSize, right, rightSize, after] : rows) {
      // A row is dropped only when both its boxes are hidden; updateFromCurrentAnalyserObject
      // hides or shows all four together.
      if (left->isHidden() && right->isHidden()) continue;
      const double h = std::max(leftSize.height(), rightSize.height());
      left->setFrame(QRectF(x0, y, c1, h));
      right->setFrame(QRectF(x0 + c1 + 24, y, c2, h));
      y += h + after;
    }
  } else {
    for (KvCheckbox* box :
         {showWeeksCheckbox_, showMonthsCheckbox_, showQuartersCheckbox_, showYearsCheckbox_}) {
      if (box->isHidden()) continue;
      box->setFrame(QRectF(x0, y, W1, h1));
      // Years is the last of the group, so a section gap follows it instead of the small one.
      y += h1 + (box == showYearsCheckbox_ ? s : d);
    }
  }
  if (!optimizedCheckbox_->isHidden()) {
    optimizedCheckbox_->setFrame(QRectF(x0, y, W1, h1));
    y += h1 + s;
  }
  // Already includes the gap after the last visible block, which serves as the bottom margin.
  neededHeight_ = y;
  scrollView_->setScrollableContentSize(QSizeF(bounds.width(), neededHeight_));
}

void KvReportViewSettingsGuiCtrl::updateFromCurrentAnalyserObject() {
  KvCDReport* report = currentReport();
  KvView* content = contentView();
  if (!report || !content || !filterRulesCheckbox_) return;
  // A report without stored settings is treated as an empty dictionary: the boxes are off and the
  // counts read 0.
  const QVariantMap S = report->gui_settings_dict().value_or(QVariantMap());
  const qint64 type = report->report_type();
  const std::pair<KvCheckbox*, const char*> boxes[] = {
      {filterRulesCheckbox_, "show_filter"}, {overviewCheckbox_, "show_overview"},
      {showDaysCheckbox_, "show_days"},      {showWeeksCheckbox_, "show_weeks"},
      {showMonthsCheckbox_, "show_months"},  {showQuartersCheckbox_, "show_quarters"},
      {showYearsCheckbox_, "show_years"},    {optimizedCheckbox_, "optimized_display"}};
  for (const auto& [box, key] : boxes) box->setIsON(isOn(S, key));
  const bool balance = type == kBalanceReport;
  const std::tuple<KvCheckbox*, KvTextField*, KvLabel*, const char*, const char*> topLists[] = {
      {showCategoryCheckbox_, categoryCountTextField_, categoryLabel_, "show_cats",
       "top_cats_count"},
      {showTagsCheckbox_, tagsCountTextField_, tagsLabel_, "show_tags", "top_tags_count"},
      {showContactsCheckbox_, contactsCountTextField_, contactsLabel_, "show_contacts",
       "top_contacts_count"}};
  // For type 6 the top lists are hidden and their values left as they were; they are filled again
  // once a report of another type is shown.
  for (const auto& [box, count, label, showKey, countKey] : topLists) {
    box->setHidden(balance);
    count->setHidden(balance);
    label->setHidden(balance);
    if (balance) continue;
    box->setIsON(isOn(S, showKey));
    count->setText(countText(S, countKey));
  }
  showDaysCheckbox_->setHidden(!balance);
  optimizedCheckbox_->setHidden(!balance);
  // Type 2 loses the heading, the marks and the four period boxes. Days is hidden for it as well,
  // by the test for type 6 above.
  const bool noPeriods = type == kIncomeAndExpensesReport;
  for (QWidget* view : std::initializer_list<QWidget*>{
           showWeeksCheckbox_, showMonthsCheckbox_, showQuartersCheckbox_, showYearsCheckbox_,
           periodAnalysesLabel_, marksTextField_, marksDescLabel_})
    view->setHidden(noPeriods);
  marksTextField_->setText(countText(S, "marked_time_objects"));
  // Comes after the last setHidden call because layoutContent skips hidden controls, and before
  // the fit because it sets neededHeight_.
  layoutContent(content->bounds());
  fitContentToHeight(neededHeight_);
}

void KvReportViewSettingsGuiCtrl::changeCheckbox(KvCheckbox* checkbox, const QString& key) {
  if (!reportsMgr() || !currentReport() || !checkbox) return;
  // Read before finishEditing(), because ending the edit of a count field may store that count,
  // and the refill that follows would set this box back to its stored state.
  const bool on = checkbox->isON();
  finishEditing();
  applyChange(
      [&key, on](KvCAnalyserObjectManagerProtocol& manager, KvCDAnalyserObject* object) {
        return static_cast<KvCReportsManager&>(manager)
            .changeReportGuiViewSettingForKeyToValueForReport(key, QVariant(on),
                                                              static_cast<KvCDReport*>(object));
      },
      false);
}

void KvReportViewSettingsGuiCtrl::changeCount(KvTextField* field, const QString& key) {
  if (!reportsMgr() || !currentReport() || !field) return;
  // The field's own editing is ending: that is what sent this.
  const std::optional<quint64> count = countOfText(field->text());
  // Something like "abc" ends here and is replaced by the stored count, while "-3" passes as 0 and
  // is stored.
  if (!count) {
    // Not a number: the stored count shows again (0 would mean every row).
    refresh();
    return;
  }
  applyChange(
      [&key, count](KvCAnalyserObjectManagerProtocol& manager, KvCDAnalyserObject* object) {
        // Stored as an unsigned 64-bit value, the type countText reads back, so even a count held
        // at the upper limit survives the round trip.
        return static_cast<KvCReportsManager&>(manager)
            .changeReportGuiViewSettingForKeyToValueForReport(
                key, QVariant::fromValue<qulonglong>(*count), static_cast<KvCDReport*>(object));
      },
      true);
}

void KvReportViewSettingsGuiCtrl::updateReportKeyPath(KvCDReport* report,
                                                      const QString& /*keyPath*/) {
  // Other reports of the same manager are announced here too and are skipped. Whichever key
  // changed, all controls are refilled, since a change of type also alters which of them are
  // visible.
  if (report && report == currentReport()) refresh();
}

void KvReportViewSettingsGuiCtrl::reportManagerWillDeallocate(KvCReportsManager* manager) {
  if (!manager || manager != observedManager_) return;
  // Forgotten first, so that no later stopObservingManager() tries to sign off from a manager that
  // is being destroyed.
  observedManager_ = nullptr;
  forgetManager();
}
