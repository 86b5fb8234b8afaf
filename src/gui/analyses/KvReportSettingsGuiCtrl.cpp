/*
 * Builds the popover that edits one report and keeps its controls in step with what the manager
 * holds. loadGui makes the controls and ties each to an action; name, type, colour and mark go out
 * as changes to the report, and updateReportKeyPath refills the controls when a change to the
 * shown report is announced. The zoom slider leaves that path and talks straight to the report
 * pane, so it has no effect until setReportContentGuiCtrl has named one. The control pointers also
 * tell whether the content is loaded: unloadGui sets them to null and several methods test them
 * before working.
 */
#include "KvReportSettingsGuiCtrl.h"

#include <cmath>

#include "KvAnalyserDialogGuiSettings.h"
#include "KvCDReport.h"
#include "KvCReportsManager.h"
#include "KvCheckbox.h"
#include "KvColorChooserButton.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvReportContentGuiCtrl.h"
#include "KvScrollView.h"
#include "KvSlider.h"
#include "KvTextField.h"
#include "Localization.h"

namespace {

constexpr double kWidth = 300;
constexpr double kStartHeight = 350;

const KvAnalyserDialogGuiSettings& settings() {
  return KvAnalyserDialogGuiSettings::defaultSettings();
}

QString text(const char* key) { return kvp::tr(key, "KvCoreLocalizable"); }

}  // namespace

KvReportSettingsGuiCtrl::KvReportSettingsGuiCtrl() = default;

// Closes here and not in the base destructor, because virtual calls made while closing can still
// reach this class's unloadGui and stopObservingManager; once this destructor has ended they would
// not.
KvReportSettingsGuiCtrl::~KvReportSettingsGuiCtrl() {
  closeSettings();
  reportContentGuiCtrl_ = nullptr;
}

// The scale runs backwards: slider 0 gives zoom 2.0, 0.5 gives 1.15 and 1 gives 0.3.
float KvReportSettingsGuiCtrl::zoomOfSliderValue(float value) {
  return (1.0f - value) * 1.7f + 0.3f;
}

// Does not clamp. Zoom 2.0 gives 0 and 0.3 gives 1, but a zoom outside that span falls outside the
// slider's range, as 2.5 gives about −0.29.
float KvReportSettingsGuiCtrl::sliderValueOfZoom(float zoom) {
  return (zoom - 0.3f) / -1.7f + 1.0f;
}

KvMenu* KvReportSettingsGuiCtrl::buildReportTypeMenu() {
  auto* menu = new KvMenu();
  // The tags are the report_type values themselves, since updateFromCurrentAnalyserObject selects
  // by them and changeReportType stores them. A null key marks a separator, and the -1 beside it
  // is not read.
  const std::pair<qint64, const char*> rows[] = {{6, "_REPORT_TYPE_ACCOUNTS"},
                                                 {-1, nullptr},
                                                 {1, "_REPORT_TYPE_INCOME"},
                                                 {0, "_REPORT_TYPE_EXPENSES"},
                                                 {2, "_REPORT_TYPE_INCOME_AND_EXPENSES"},
                                                 {-1, nullptr},
                                                 {3, "_REPORT_TYPE_PROFIT"},
                                                 {4, "_REPORT_TYPE_LOSS"},
                                                 {5, "_REPORT_TYPE_PROFIT_AND_LOSS"}};
  for (const auto& [tag, key] : rows) {
    if (!key) {
      menu->addSeparator();
      continue;
    }
    auto* item = new KvMenuItem(text(key), menu);
    item->setTag(tag);
    menu->addItem(item);
  }
  return menu;
}

void KvReportSettingsGuiCtrl::showSettingsForViewForReportWithChartsManager(
    QWidget* anchor, KvCDReport* report, KvCReportsManager* manager) {
  showSettingsForViewForReportWithChartsManagerArrowDirection(anchor, report, manager, 3);
}

void KvReportSettingsGuiCtrl::showSettingsForViewForReportWithChartsManagerArrowDirection(
    QWidget* anchor, KvCDReport* report, KvCReportsManager* manager, int arrowDirection) {
  if (!report || !manager) return;
  showSettingsForViewForAnalyserObjectWithAnalyserManagerArrowDirection(anchor, report, manager,
                                                                        arrowDirection);
}

KvCDReport* KvReportSettingsGuiCtrl::currentReport() const {
  // Null when nothing is shown or the object is not a report; callers use that as their guard.
  return dynamic_cast<KvCDReport*>(currentAnalyserObject());
}

KvCReportsManager* KvReportSettingsGuiCtrl::reportsMgr() const {
  return dynamic_cast<KvCReportsManager*>(analyserObjectMgr());
}

void KvReportSettingsGuiCtrl::setReportContentGuiCtrl(KvReportContentGuiCtrl* pane) {
  // A new pane needs a refresh because the slider position is worked out from that pane's zoom. As
  // unloadGui drops the pane, it has to be set again for each opening.
  if (pane == reportContentGuiCtrl_) return;
  reportContentGuiCtrl_ = pane;
  updateFromCurrentAnalyserObject();
}

std::unique_ptr<KvView> KvReportSettingsGuiCtrl::loadGui() {
  const QRectF frame(0, 0, kWidth, kStartHeight);
  auto content = std::make_unique<KvView>(frame);
  scrollView_ = new KvScrollView(frame, content.get());
  scrollView_->setScrollableContentSize(frame.size());
  auto makeLabel = [&](const char* key) {
    auto* label = new KvLabel(frame);
    label->setText(text(key));
    label->setFont(settings().labelFont());
    scrollView_->addSubviewScrollable(label);
    return label;
  };
  titleLabel_ = makeLabel("_REPORT_NAME_LABEL");
  titleTextField_ = new KvTextField(frame);
  titleTextField_->setFont(settings().textFieldFont());
  titleTextField_->setTargetAction(this, [this](KvTextField&) { nameChangeAction(); });
  scrollView_->addSubviewScrollable(titleTextField_);
  datasourceLabel_ = makeLabel("_REPORT_TYPE");
  datasourcePopUp_ = new KvPopUpButton(frame);
  KvMenu* types = buildReportTypeMenu();
  // The actions are attached here, not in buildReportTypeMenu, which is static and has no
  // controller to call. Each one shows the choice first and then passes on the tag of the chosen
  // item.
  for (KvMenuItem* item : types->items())
    item->setActionForTarget(QStringLiteral("changeReportType:"), this, [this](KvMenuItem& chosen) {
      datasourcePopUp_->selectItem(&chosen);
      changeReportType(chosen.tag());
    });
  datasourcePopUp_->setMenu(types);
  scrollView_->addSubviewScrollable(datasourcePopUp_);
  zoomLabel_ = makeLabel("_ZOOM");
  zoomSlider_ = new KvSlider(frame);
  zoomSlider_->setMinimumValue(0.0f);
  zoomSlider_->setMaximumValue(1.0f);
  zoomSlider_->setActionForTarget(QStringLiteral("changeZoomFactor:"), this,
                                  [this](KvSlider&) { changeZoomFactor(); });
  scrollView_->addSubviewScrollable(zoomSlider_);
  colorLabel_ = makeLabel("_COLOR");
  colorChooser_ = new KvColorChooserButton(frame);
  colorChooser_->setActionForTarget(QStringLiteral("changeReportColor:"), this,
                                    [this](const QVariant&) { changeReportColor(colorChooser_); });
  scrollView_->addSubviewScrollable(colorChooser_);
  markColoredCheckbox_ = new KvCheckbox(frame);
  markColoredCheckbox_->setTitle(text("_REPORT_COLOR_MARKED"));
  markColoredCheckbox_->setTitleFont(settings().checkboxFont());
  markColoredCheckbox_->setTargetAction(this, [this](KvCheckbox&) { changeColorMarked(); });
  scrollView_->addSubviewScrollable(markColoredCheckbox_);
  // Must come after the last control is made: layoutContent tests only scrollView_ and then uses
  // the other pointers unchecked. Until then the controls all have the full starting frame.
  layoutContent(frame);
  return content;
}

void KvReportSettingsGuiCtrl::unloadGui() {
  // Every close forgets the pane; the controls go with the content view.
  reportContentGuiCtrl_ = nullptr;
  scrollView_ = nullptr;
  titleLabel_ = nullptr;
  titleTextField_ = nullptr;
  datasourceLabel_ = nullptr;
  datasourcePopUp_ = nullptr;
  zoomLabel_ = nullptr;
  zoomSlider_ = nullptr;
  colorLabel_ = nullptr;
  colorChooser_ = nullptr;
  markColoredCheckbox_ = nullptr;
}

void KvReportSettingsGuiCtrl::startObservingManager() {
  // The manager is remembered separately so that stopObservingManager signs off from the very one
  // that was registered with, even if reportsMgr() answers differently by then.
  observedManager_ = reportsMgr();
  if (observedManager_) observedManager_->addReportGuiController(this);
}

void KvReportSettingsGuiCtrl::stopObservingManager() {
  if (observedManager_) observedManager_->removeReportGuiController(this);
  observedManager_ = nullptr;
}

void KvReportSettingsGuiCtrl::layoutContent(const QRectF& bounds) {
  if (!scrollView_) return;
  scrollView_->setFrame(bounds);
  const double b = settings().borderDistance(), s = settings().sectionDistance();
  const double d = settings().labelDistance(), hl = settings().labelHeight();
  const double w = bounds.width() - 2 * b;
  double y = b;
  // Places a label with its control below it and moves y on. The control comes in as a plain
  // QWidget, so its frame is set through kvp::ViewInterface; the cast is not tested, so whatever
  // is passed must implement that interface.
  auto labelThen = [&](KvLabel* label, QWidget* control, double height, double after) {
    label->setFrame(QRectF(b, y, w, hl));
    y += hl + d;
    dynamic_cast<kvp::ViewInterface*>(control)->setFrame(QRectF(b, y, w, height));
    y += height + after;
  };
  labelThen(titleLabel_, titleTextField_, settings().textFieldHeight(), s);
  labelThen(datasourceLabel_, datasourcePopUp_, settings().popUpHeight(), s);
  labelThen(zoomLabel_, zoomSlider_, settings().sliderHeight(), s);
  // The colour row ends with the small label distance instead of a section gap, which keeps the
  // mark checkbox visually with the colour it belongs to.
  labelThen(colorLabel_, colorChooser_, settings().textFieldHeight(), d);
  const double checkbox = std::ceil(markColoredCheckbox_->neededSizeForWidth(w).height());
  markColoredCheckbox_->setFrame(QRectF(b, y, w, checkbox));
  neededHeight_ = y + checkbox + s;
  scrollView_->setScrollableContentSize(QSizeF(bounds.width(), neededHeight_));
}

void KvReportSettingsGuiCtrl::updateFromCurrentAnalyserObject() {
  KvView* content = contentView();
  if (!content || !titleTextField_) return;
  if (KvCDReport* report = currentReport()) {
    // A name being typed stays as typed: the field stores it when its editing ends.
    if (!titleTextField_->isEditing()) {
      titleTextField_->setText(report->name());
      titleTextField_->setPlaceholder(report->name().isEmpty() ? text("_REPORT_WITHOUT_NAME")
                                                               : QString());
    }
    // A report without a colour leaves the chooser showing what it had before.
    if (const std::optional<KvColor> color = report->colorObject()) colorChooser_->setColor(*color);
    markColoredCheckbox_->setIsON(report->color_marked());
    datasourcePopUp_->selectItemWithTag(report->report_type());
    // Layout comes first because it computes neededHeight_, which the popover is then fitted to.
    layoutContent(content->bounds());
    fitContentToHeight(neededHeight_);
  }
  // Stands outside the report branch, as the zoom belongs to the pane: a pane at zoom 2.0 puts the
  // slider at 0, and no pane puts it where zoom is 1.
  zoomSlider_->setValue(reportContentGuiCtrl_
                            ? sliderValueOfZoom(float(reportContentGuiCtrl_->mainViewZoomFactor()))
                            : kSliderValueOfZoomOne);
}

void KvReportSettingsGuiCtrl::nameChangeAction() {
  if (titleTextField_) applyNameChange(titleTextField_->text());
}

void KvReportSettingsGuiCtrl::changeReportType(qint64 tag) {
  if (!reportsMgr() || !currentReport()) return;
  // Ends a name edit in progress before the type changes, so that the typed name is handed over
  // first and not overwritten by the refill.
  finishEditing();
  // Checked while the tag is still signed: cast to quint64, -1 would become 18446744073709551615.
  if (tag < 0 || tag > 6) return;
  applyChange(
      [tag](KvCAnalyserObjectManagerProtocol& manager, KvCDAnalyserObject* object) {
        // The unchecked casts rely on the guard at the top, where reportsMgr() and currentReport()
        // have already proved both types with dynamic_cast.
        return static_cast<KvCReportsManager&>(manager).changeReportTypeForReport(
            quint64(tag), static_cast<KvCDReport*>(object));
      },
      false);
}

void KvReportSettingsGuiCtrl::changeZoomFactor() {
  // Without a pane, moving the slider changes nothing.
  if (!zoomSlider_ || !reportContentGuiCtrl_) return;
  reportContentGuiCtrl_->setMainViewZoomFactor(zoomOfSliderValue(zoomSlider_->value()));
}

void KvReportSettingsGuiCtrl::changeReportColor(QObject* sender) {
  applyColorChange(sender, colorChooser_);
}

void KvReportSettingsGuiCtrl::changeColorMarked() { applyColorMarkedChange(markColoredCheckbox_); }

void KvReportSettingsGuiCtrl::updateReportKeyPath(KvCDReport* report, const QString& /*keyPath*/) {
  // The key path is ignored and everything is refilled. The null test matters because
  // currentReport() may be null too, and two nulls would compare equal.
  if (report && report == currentReport()) refresh();
}

void KvReportSettingsGuiCtrl::reportManagerWillDeallocate(KvCReportsManager* manager) {
  if (!manager || manager != observedManager_) return;
  // Cleared before forgetManager() so that a later stopObservingManager() does not call into a
  // manager that is going away.
  observedManager_ = nullptr;
  forgetManager();
}
