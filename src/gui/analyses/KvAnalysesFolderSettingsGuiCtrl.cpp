#include "KvAnalysesFolderSettingsGuiCtrl.h"

#include <cmath>

#include "KvAnalyserDialogGuiSettings.h"
#include "KvAnalyserObjectGuiDelegateProtocol.h"
#include "KvCChartsManager.h"
#include "KvCDAnalysesList.h"
#include "KvCheckbox.h"
#include "KvColorChooserButton.h"
#include "KvLabel.h"
#include "KvPopover.h"
#include "KvTextField.h"
#include "Localization.h"

namespace {

constexpr double kWidth = 300;
// The popover's code for the anchor's minimum-y edge.
constexpr int kArrowBelowAnchor = 3;

const KvAnalyserDialogGuiSettings& settings() {
  return KvAnalyserDialogGuiSettings::defaultSettings();
}

bool isLive(const KvCDAnalysesList* list) {
  return list && !list->isDeleted() && list->managedObjectContext();
}

}  // namespace

KvAnalysesFolderSettingsGuiCtrl::KvAnalysesFolderSettingsGuiCtrl() = default;

KvAnalysesFolderSettingsGuiCtrl::~KvAnalysesFolderSettingsGuiCtrl() {
  // The delegate may be going itself; it is told nothing from here.
  delegate_ = nullptr;
  closeSettings();
}

void KvAnalysesFolderSettingsGuiCtrl::showSettingsForViewForAnalysesListWithChartsManager(
    QWidget* anchor, KvCDAnalysesList* list, KvCChartsManager* manager) {
  showSettingsForViewForAnalysesListWithChartsManagerArrowDirection(anchor, list, manager,
                                                                    kArrowBelowAnchor);
}

void KvAnalysesFolderSettingsGuiCtrl::
    showSettingsForViewForAnalysesListWithChartsManagerArrowDirection(QWidget* anchor,
                                                                      KvCDAnalysesList* list,
                                                                      KvCChartsManager* manager,
                                                                      int arrowDirection) {
  if (!anchor || !isLive(list) || !manager) return;
  closeSettings();
  chartsMgr_ = manager;
  chartsMgr_->addChartsGuiController(this);
  currentList_ = list;
  pendingContent_ = loadGui();
  contentView_ = pendingContent_.get();
  contentView_->setViewDelegate(this);
  contentView_->setPalette(settings().contentPalette());
  contentView_->setAutoFillBackground(true);
  popover_ = std::make_shared<KvPopover>(pendingContent_.release());
  popover_->setDelegate(this);
  popover_->showAtPositionOfViewWithArrowDirectionAnimated(QRectF(anchor->rect()), anchor,
                                                           arrowDirection, true);
  isShowing_ = true;
  updateFromList();
}

void KvAnalysesFolderSettingsGuiCtrl::closeSettings() {
  if (closing_) return;
  closing_ = true;
  // Qt drops a focused field without its end-of-editing action: store a typed name first.
  if (contentView_ && chartsMgr_ && isLive(currentList_)) finishFirstResponder();
  if (const std::shared_ptr<KvPopover> popover = std::move(popover_)) {
    popover->setDelegate(nullptr);
    popover->close();
  }
  if (chartsMgr_) chartsMgr_->removeChartsGuiController(this);
  chartsMgr_ = nullptr;
  currentList_ = nullptr;
  unloadGui();
  if (contentView_) contentView_->setViewDelegate(nullptr);
  pendingContent_.reset();
  contentView_ = nullptr;
  isShowing_ = false;
  closing_ = false;
  if (delegate_) delegate_->analyserObjectGuiDidClose(*this);
}

std::unique_ptr<KvView> KvAnalysesFolderSettingsGuiCtrl::loadGui() {
  const QRectF frame(0, 0, kWidth, neededHeight_);
  auto content = std::make_unique<KvView>(frame);
  auto makeLabel = [&](const char* key) {
    auto* label = new KvLabel(frame, content.get());
    label->setText(kvp::tr(key));
    label->setFont(settings().labelFont());
    label->setTextColor(settings().labelColor());
    return label;
  };
  titleLabel_ = makeLabel("_ANALYSES_FOLDER_TITLE_LABEL");
  titleTextField_ = new KvTextField(frame, content.get());
  titleTextField_->setFont(settings().textFieldFont());
  titleTextField_->setTargetAction(this, [this](KvTextField&) { nameChangeAction(); });
  colorLabel_ = makeLabel("_COLOR");
  colorChooser_ = new KvColorChooserButton(frame, content.get());
  colorChooser_->setActionForTarget(QStringLiteral("changeChartColor:"), this,
                                    [this](const QVariant&) { changeChartColor(); });
  markColoredCheckbox_ = new KvCheckbox(frame, content.get());
  markColoredCheckbox_->setTitle(kvp::tr("_ANALYSES_FOLDER_COLOR_MARKED"));
  markColoredCheckbox_->setTitleFont(settings().checkboxFont());
  markColoredCheckbox_->setTitleColor(settings().checkBoxFontColor());
  markColoredCheckbox_->setTargetAction(this, [this](KvCheckbox&) { changeColorMarked(); });
  layoutContent(frame);
  return content;
}

void KvAnalysesFolderSettingsGuiCtrl::unloadGui() {
  titleLabel_ = nullptr;
  titleTextField_ = nullptr;
  colorLabel_ = nullptr;
  colorChooser_ = nullptr;
  markColoredCheckbox_ = nullptr;
}

void KvAnalysesFolderSettingsGuiCtrl::layoutContent(const QRectF& bounds) {
  if (!titleLabel_) return;
  const double b = settings().borderDistance(), s = settings().sectionDistance();
  const double l = settings().labelDistance(), lh = settings().labelHeight();
  const double th = settings().textFieldHeight();
  const double x = bounds.x() + b, w = bounds.width() - 2 * b;
  double y = bounds.y() + b;
  titleLabel_->setFrame(QRectF(x, y, w, settings().fittedLabelHeight(*titleLabel_, w)));
  y += lh + l;
  titleTextField_->setFrame(QRectF(x, y, w, th));
  y += th + s;
  colorLabel_->setFrame(QRectF(x, y, w, settings().fittedLabelHeight(*colorLabel_, w)));
  y += lh + l;
  colorChooser_->setFrame(QRectF(x, y, w, th));
  y += th + l;
  const double checkbox = std::ceil(markColoredCheckbox_->neededSizeForWidth(w).height());
  markColoredCheckbox_->setFrame(QRectF(x, y, w, checkbox));
  neededHeight_ = y + checkbox + s;
}

bool KvAnalysesFolderSettingsGuiCtrl::dropGoneFolder() {
  if (!currentList_ || isLive(currentList_)) return false;
  closeSettings();
  return true;
}

void KvAnalysesFolderSettingsGuiCtrl::updateFromList() {
  if (dropGoneFolder()) return;
  KvView* content = contentView();
  if (!currentList_ || !content) return;
  // A name being typed stays as typed: the field stores it when its editing ends.
  if (!titleTextField_->isEditing()) {
    titleTextField_->setText(currentList_->name());
    titleTextField_->setPlaceholder(kvp::tr("_FOLDER_WITHOUT_TITLE"));
  }
  if (const std::optional<KvColor> color = currentList_->colorObject())
    colorChooser_->setColor(*color);
  markColoredCheckbox_->setIsON(currentList_->color_marked());
  layoutContent(content->bounds());
  if (content->frame().height() == neededHeight_) return;
  if (KvPopover* shown = popover())
    shown->setContentSizeAnimated(QSizeF(content->frame().width(), neededHeight_), true);
  else
    content->setFrameSize(QSizeF(content->frame().width(), neededHeight_));
}

template <typename Change>
void KvAnalysesFolderSettingsGuiCtrl::apply(Change change) {
  if (!chartsMgr_ || !currentList_ || dropGoneFolder()) return;
  // A refused change shows the stored values again at once.
  if (!change(*chartsMgr_, currentList_)) updateFromList();
}

void KvAnalysesFolderSettingsGuiCtrl::finishFirstResponder() {
  // The field is ended itself: a popup the platform has closed already no longer names it as
  // its window's first responder.
  if (titleTextField_ && titleTextField_->isEditing()) titleTextField_->resignFirstResponder();
  if (contentView_) KvView::finishFirstResponderOfView(contentView_.data());
}

void KvAnalysesFolderSettingsGuiCtrl::nameChangeAction() {
  if (!titleTextField_) return;
  const QString name = titleTextField_->text();
  apply([&name](KvCChartsManager& manager, KvCDAnalysesList* list) {
    return manager.changeNameForAnalyserListObject(name, list);
  });
}

void KvAnalysesFolderSettingsGuiCtrl::changeChartColor() {
  // The colour panel reports every colour it passes: the name field keeps its editing.
  if (!colorChooser_) return;
  const KvColor color = colorChooser_->color();
  apply([&color](KvCChartsManager& manager, KvCDAnalysesList* list) {
    return manager.changeColorForAnalyserListObject(color, list);
  });
}

void KvAnalysesFolderSettingsGuiCtrl::changeColorMarked() {
  if (!markColoredCheckbox_) return;
  const bool marked = markColoredCheckbox_->isON();
  finishFirstResponder();
  apply([marked](KvCChartsManager& manager, KvCDAnalysesList* list) {
    return manager.changeColorMarkedForAnalyserListObject(marked, list);
  });
}

void KvAnalysesFolderSettingsGuiCtrl::popoverDidClose(KvPopover& popover) {
  if (&popover == popover_.get()) closeSettings();
}

void KvAnalysesFolderSettingsGuiCtrl::viewFrameDidChangeFrame(KvView& view, const QRectF& frame) {
  if (&view == contentView_.data()) layoutContent(QRectF(QPointF(), frame.size()));
}

void KvAnalysesFolderSettingsGuiCtrl::analysesListsUpdated() { dropGoneFolder(); }

void KvAnalysesFolderSettingsGuiCtrl::updateAnalysesListKeyPath(KvCDAnalysesList* list,
                                                                const QString& /*keyPath*/) {
  if (list && list == currentList_)
    updateFromList();
  else
    dropGoneFolder();
}

void KvAnalysesFolderSettingsGuiCtrl::chartManagerWillDeallocate(KvCChartsManager* manager) {
  if (manager && manager == chartsMgr_) chartsMgr_ = nullptr;
}
