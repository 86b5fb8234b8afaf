/*
 * Builds and runs the popover that edits a chart's value range and its merge switch. The show
 * method hands chart and manager to the base class; loadGui makes the controls and
 * updateFromCurrentAnalyserObject fills them from the chart. An edit by the user runs one of the
 * change methods, which passes the new value to the manager through applyChange; the manager's
 * notice comes back through updateChartKeyPath and refreshes the controls. The control pointers
 * are set only between loadGui and unloadGui, so the methods that use them check first.
 */
#include "KvChartViewSettingsGuiCtrl.h"

#include <cmath>

#include "KvAnalyserDialogGuiSettings.h"
#include "KvCChartsManager.h"
#include "KvCDChart.h"
#include "KvCNumberFormatter.h"
#include "KvCheckbox.h"
#include "KvLabel.h"
#include "KvScrollView.h"
#include "KvTextField.h"
#include "Localization.h"

namespace {

constexpr double kWidth = 300;
constexpr double kStartHeight = 350;
// A label draws its text 2 points in from each side: its needed width leaves them out.
constexpr double kLabelPadding = 4;

const KvAnalyserDialogGuiSettings& settings() {
  return KvAnalyserDialogGuiSettings::defaultSettings();
}

QString text(const char* key) { return kvp::tr(key, "KvCoreLocalizable"); }

// NaN gives an empty field instead of going to the formatter.
QString amountText(const kvp::Decimal& amount) {
  return amount.isNaN() ? QString()
                        : KvCNumberFormatter::standardNumberFormatter()->stringFromNumber(amount);
}

}  // namespace

KvChartViewSettingsGuiCtrl::KvChartViewSettingsGuiCtrl() = default;

// Closes here and not in the base destructor: by then virtual calls no longer reach this class's
// unloadGui and stopObservingManager.
KvChartViewSettingsGuiCtrl::~KvChartViewSettingsGuiCtrl() { closeSettings(); }

void KvChartViewSettingsGuiCtrl::showSettingsForViewForChartWithChartsManager(
    QWidget* anchor, KvCDChart* chart, KvCChartsManager* manager) {
  if (!chart || !manager) return;
  showSettingsForViewForAnalyserObjectWithAnalyserManager(anchor, chart, manager);
}

// Null when there is no current object or it is not a chart; the callers treat both alike.
KvCDChart* KvChartViewSettingsGuiCtrl::currentChart() const {
  return dynamic_cast<KvCDChart*>(currentAnalyserObject());
}

KvCChartsManager* KvChartViewSettingsGuiCtrl::chartsMgr() const {
  return dynamic_cast<KvCChartsManager*>(analyserObjectMgr());
}

std::unique_ptr<KvView> KvChartViewSettingsGuiCtrl::loadGui() {
  const QRectF frame(0, 0, kWidth, kStartHeight);
  auto content = std::make_unique<KvView>(frame);
  scrollView_ = new KvScrollView(frame, content.get());
  scrollView_->setScrollableContentSize(frame.size());
  valueLabel_ = new KvLabel(frame);
  valueLabel_->setText(text("_CHART_RANGE_OF_VALUES_LABEL"));
  valueLabel_->setFont(settings().labelFont());
  scrollView_->addSubviewScrollable(valueLabel_);
  auto makeField = [&](bool lower) {
    auto* field = new KvTextField(frame);
    field->setControlType(0);
    field->setFont(settings().textFieldFont());
    // Empty is no bound; anything else must read as an amount.
    field->setTextReader([](const QString& typed) {
      // Blank text is accepted here, but changeAmount does not store it: it shows the stored
      // amount again.
      if (typed.trimmed().isEmpty()) return true;
      const std::optional<kvp::Decimal> amount =
          KvCNumberFormatter::standardNumberFormatter()->numberFromString(typed);
      return amount && !amount->isNaN();
    });
    field->setTargetAction(this, [this, lower](KvTextField&) {
      if (lower)
        changeMinValue();
      else
        changeMaxValue();
    });
    scrollView_->addSubviewScrollable(field);
    return field;
  };
  minValueTextField_ = makeField(true);
  toLabel_ = new KvLabel(frame);
  toLabel_->setText(text("_NUMBER_RANGE_TO"));
  toLabel_->setFont(settings().textFieldFont());
  toLabel_->setAlignment(Qt::AlignCenter);
  scrollView_->addSubviewScrollable(toLabel_);
  maxValueTextField_ = makeField(false);
  auto makeCheckbox = [&](const char* key, void (KvChartViewSettingsGuiCtrl::*action)()) {
    auto* checkbox = new KvCheckbox(frame);
    checkbox->setTitle(text(key));
    checkbox->setTitleFont(settings().checkboxFont());
    checkbox->setTargetAction(this, [this, action](KvCheckbox&) { (this->*action)(); });
    scrollView_->addSubviewScrollable(checkbox);
    return checkbox;
  };
  autoMinMaxValuesCheckbox_ =
      makeCheckbox("_AUTOMATICALLY", &KvChartViewSettingsGuiCtrl::changeAutoMinMaxValues);
  mergeValuesCheckbox_ =
      makeCheckbox("_CHART_MERGE_VALUES", &KvChartViewSettingsGuiCtrl::changeMergeValues);
  layoutContent(frame);
  return content;
}

// Clears the pointers without deleting anything, so that the null checks in the other methods hold
// once the views are gone.
void KvChartViewSettingsGuiCtrl::unloadGui() {
  scrollView_ = nullptr;
  valueLabel_ = nullptr;
  minValueTextField_ = nullptr;
  toLabel_ = nullptr;
  maxValueTextField_ = nullptr;
  autoMinMaxValuesCheckbox_ = nullptr;
  mergeValuesCheckbox_ = nullptr;
}

void KvChartViewSettingsGuiCtrl::startObservingManager() {
  // The manager is remembered so that stopObservingManager leaves the very one joined here, even
  // if analyserObjectMgr() has changed meanwhile.
  observedManager_ = chartsMgr();
  if (observedManager_) observedManager_->addChartsGuiController(this);
}

void KvChartViewSettingsGuiCtrl::stopObservingManager() {
  if (observedManager_) observedManager_->removeChartsGuiController(this);
  observedManager_ = nullptr;
}

// Stacks the rows from top to bottom, y being the top edge of the next one, and ends with the
// height the content needs. The widths come from the scroll view's visible rect, so its frame has
// to be set first.
void KvChartViewSettingsGuiCtrl::layoutContent(const QRectF& bounds) {
  if (!scrollView_) return;
  scrollView_->setFrame(bounds);
  const double b = settings().borderDistance(), s = settings().sectionDistance();
  const double d = settings().labelDistance(), hl = settings().labelHeight();
  const double ht = settings().textFieldHeight();
  const double W = scrollView_->documentVisibleRect().width() - 2 * b;
  valueLabel_->setFrame(QRectF(b, b, W, hl));
  double y = b + hl + d;
  // The label between the fields is as wide as its text; the fields share the rest, 4 points
  // from it on either side.
  const double m = std::ceil(toLabel_->currentNeededSizeForWidth(W).width()) + kLabelPadding;
  // The 8 is the two gaps of 4. With W = 270 and m = 31 each field gets floor(231 * 0.5) = 115
  // points; the label starts at b + 119, the second field at b + 154, and it ends at b + 269, one
  // point short of the full width.
  const double f = std::floor((W - m - 8) * 0.5);
  minValueTextField_->setFrame(QRectF(b, y, f, ht));
  toLabel_->setFrame(QRectF(b + f + 4, y, m, ht));
  maxValueTextField_->setFrame(QRectF(b + f + m + 8, y, f, ht));
  y += ht + d;
  const QSizeF autoSize = autoMinMaxValuesCheckbox_->neededSizeForWidth(W);
  const double aw = std::ceil(autoSize.width()), ah = std::ceil(autoSize.height());
  // Centred in the row: with W = 270 and aw = 101 the left edge is round(84.5) = 85 points from
  // the border.
  autoMinMaxValuesCheckbox_->setFrame(QRectF(std::round((W - aw) * 0.5) + b, y, aw, ah));
  y += ah + s;
  const QSizeF mergeSize = mergeValuesCheckbox_->neededSizeForWidth(W);
  const double mh = std::ceil(mergeSize.height());
  mergeValuesCheckbox_->setFrame(QRectF(b, y, std::ceil(mergeSize.width()), mh));
  neededHeight_ = y + mh + b;
}

void KvChartViewSettingsGuiCtrl::updateFromCurrentAnalyserObject() {
  KvCDChart* chart = currentChart();
  KvView* content = contentView();
  // loadGui makes the controls together, so one field stands for them all in this check.
  if (!chart || !content || !minValueTextField_) return;
  const bool automatic = chart->chart_auto_scale();
  autoMinMaxValuesCheckbox_->setIsON(automatic);
  minValueTextField_->setText(amountText(chart->chart_min_amount()));
  maxValueTextField_->setText(amountText(chart->chart_max_amount()));
  minValueTextField_->setEnabled(!automatic);
  maxValueTextField_->setEnabled(!automatic);
  mergeValuesCheckbox_->setIsON(chart->chart_merge_values());
  // Laid out before the height is compared, since layoutContent is what updates neededHeight_.
  layoutContent(content->bounds());
  if (content->frame().height() == neededHeight_) return;
  scrollView_->setScrollableContentSize(
      QSizeF(scrollView_->contentSizeOfScrollableContent().width(), neededHeight_));
  fitContentToHeight(neededHeight_);
}

void KvChartViewSettingsGuiCtrl::changeAutoMinMaxValues() {
  if (!chartsMgr() || !currentChart() || !autoMinMaxValuesCheckbox_) return;
  // Read before finishEditing: ending a field's edit can run changeAmount, and a refill that
  // follows sets the checkbox back to the stored value.
  const bool on = autoMinMaxValuesCheckbox_->isON();
  finishEditing();
  applyChange([on](KvCAnalyserObjectManagerProtocol& manager, KvCDAnalyserObject* object) {
    // The static casts lean on the guard above, where the dynamic casts of chartsMgr and
    // currentChart have succeeded.
    return static_cast<KvCChartsManager&>(manager).changeAutoScaleForChart(
        on, static_cast<KvCDChart*>(object));
  });
}

void KvChartViewSettingsGuiCtrl::changeMergeValues() {
  if (!chartsMgr() || !currentChart() || !mergeValuesCheckbox_) return;
  const bool on = mergeValuesCheckbox_->isON();
  finishEditing();
  applyChange([on](KvCAnalyserObjectManagerProtocol& manager, KvCDAnalyserObject* object) {
    return static_cast<KvCChartsManager&>(manager).changeMergeValuesForChart(
        on, static_cast<KvCDChart*>(object));
  });
}

void KvChartViewSettingsGuiCtrl::changeAmount(KvTextField* field, bool lower) {
  if (!chartsMgr() || !currentChart() || !field) return;
  // The field's own editing is ending: that is what sent this.
  const QString typed = field->text();
  const std::optional<kvp::Decimal> amount =
      typed.trimmed().isEmpty()
          ? std::nullopt
          : KvCNumberFormatter::standardNumberFormatter()->numberFromString(typed);
  if (!amount || amount->isNaN()) {
    // Not an amount: the field shows the stored one again.
    refresh();
    return;
  }
  // amount is captured by reference, so the function has to run before this method returns.
  applyChange(
      [&amount, lower](KvCAnalyserObjectManagerProtocol& manager, KvCDAnalyserObject* object) {
        auto& charts = static_cast<KvCChartsManager&>(manager);
        auto* chart = static_cast<KvCDChart*>(object);
        return lower ? charts.changeMinAmountForChart(amount, chart)
                     : charts.changeMaxAmountForChart(amount, chart);
      },
      false);
}

void KvChartViewSettingsGuiCtrl::changeMinValue() { changeAmount(minValueTextField_, true); }

void KvChartViewSettingsGuiCtrl::changeMaxValue() { changeAmount(maxValueTextField_, false); }

void KvChartViewSettingsGuiCtrl::updateChartKeyPath(KvCDChart* chart, const QString& /*keyPath*/) {
  // Notices about other charts are ignored; the key path is not looked at because a refresh fills
  // in all the controls.
  if (chart && chart == currentChart()) refresh();
}

void KvChartViewSettingsGuiCtrl::chartManagerWillDeallocate(KvCChartsManager* manager) {
  if (!manager || manager != observedManager_) return;
  // Cleared before forgetManager, so that a stopObservingManager call from there cannot reach the
  // manager that is going away.
  observedManager_ = nullptr;
  forgetManager();
}
