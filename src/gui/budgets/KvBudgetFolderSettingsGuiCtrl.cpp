#include "KvBudgetFolderSettingsGuiCtrl.h"

#include <cmath>

#include "KvAnalyserDialogGuiSettings.h"
#include "KvAnalyserObjectGuiDelegateProtocol.h"
#include "KvCBudgetManager.h"
#include "KvCDBudgetList.h"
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

QString text(const char* key) { return kvp::tr(key, "KvCoreLocalizable"); }

bool isLive(const KvCDBudgetList* list) {
  return list && !list->isDeleted() && list->managedObjectContext();
}

}  // namespace

KvBudgetFolderSettingsGuiCtrl::KvBudgetFolderSettingsGuiCtrl() = default;

KvBudgetFolderSettingsGuiCtrl::~KvBudgetFolderSettingsGuiCtrl() { closeSettings(); }

void KvBudgetFolderSettingsGuiCtrl::showSettingsForViewForBudgetListWithBudgetManager(
    QWidget* anchor, KvCDBudgetList* list, KvCBudgetManager* manager) {
  if (!anchor || !isLive(list) || !manager) return;
  closeSettings();
  budgetMgr_ = manager;
  budgetMgr_->addBudgetGuiController(this);
  currentBudgetList_ = list;
  pendingContent_ = loadGui();
  contentView_ = pendingContent_.get();
  contentView_->setViewDelegate(this);
  contentView_->setPalette(settings().contentPalette());
  contentView_->setAutoFillBackground(true);
  popover_ = std::make_shared<KvPopover>(pendingContent_.release());
  popover_->setDelegate(this);
  popover_->showAtPositionOfViewWithArrowDirectionAnimated(QRectF(anchor->rect()), anchor,
                                                           kArrowBelowAnchor, true);
  isShowing_ = true;
  updateFromBudgetList();
}

void KvBudgetFolderSettingsGuiCtrl::closeSettings() {
  if (closing_) return;
  closing_ = true;
  // Qt drops a focused field without its end-of-editing action: store a typed name first.
  if (contentView_ && budgetMgr_ && isLive(currentBudgetList_))
    KvView::finishFirstResponderOfView(contentView_.data());
  if (const std::shared_ptr<KvPopover> popover = std::move(popover_)) {
    popover->setDelegate(nullptr);
    popover->close();
  }
  if (budgetMgr_) budgetMgr_->removeBudgetGuiController(this);
  budgetMgr_ = nullptr;
  currentBudgetList_ = nullptr;
  unloadGui();
  if (contentView_) contentView_->setViewDelegate(nullptr);
  pendingContent_.reset();
  contentView_ = nullptr;
  isShowing_ = false;
  closing_ = false;
  if (delegate_) delegate_->analyserObjectGuiDidClose(*this);
}

std::unique_ptr<KvView> KvBudgetFolderSettingsGuiCtrl::loadGui() {
  const QRectF frame(0, 0, kWidth, neededHeight_);
  auto content = std::make_unique<KvView>(frame);
  auto makeLabel = [&](const char* key) {
    auto* label = new KvLabel(frame, content.get());
    label->setText(text(key));
    label->setFont(settings().labelFont());
    label->setTextColor(settings().labelColor());
    return label;
  };
  titleLabel_ = makeLabel("_BUDGET_FOLDER_NAME_LABEL");
  titleTextField_ = new KvTextField(frame, content.get());
  titleTextField_->setFont(settings().textFieldFont());
  titleTextField_->setTargetAction(this, [this](KvTextField&) { nameChangeAction(); });
  colorLabel_ = makeLabel("_COLOR");
  colorChooser_ = new KvColorChooserButton(frame, content.get());
  colorChooser_->setActionForTarget(QStringLiteral("changeBudgetListColor:"), this,
                                    [this](const QVariant&) { changeBudgetListColor(); });
  markColoredCheckbox_ = new KvCheckbox(frame, content.get());
  markColoredCheckbox_->setTitle(text("_BUDGET_FOLDER_COLOR_MARKED"));
  markColoredCheckbox_->setTitleFont(settings().checkboxFont());
  markColoredCheckbox_->setTitleColor(settings().checkBoxFontColor());
  markColoredCheckbox_->setTargetAction(this, [this](KvCheckbox&) { changeColorMarked(); });
  layoutContent(frame);
  return content;
}

void KvBudgetFolderSettingsGuiCtrl::unloadGui() {
  titleLabel_ = nullptr;
  titleTextField_ = nullptr;
  colorLabel_ = nullptr;
  colorChooser_ = nullptr;
  markColoredCheckbox_ = nullptr;
}

void KvBudgetFolderSettingsGuiCtrl::layoutContent(const QRectF& bounds) {
  if (!titleLabel_) return;
  const double b = settings().borderDistance(), s = settings().sectionDistance();
  const double l = settings().labelDistance(), lh = settings().labelHeight();
  const double th = settings().textFieldHeight();
  const double x = bounds.x() + b, w = bounds.width() - 2 * b;
  double y = bounds.y() + b;
  titleLabel_->setFrame(QRectF(x, y, w, settings().fittedLabelHeight(*titleLabel_, w)));
  y += l + lh;
  titleTextField_->setFrame(QRectF(x, y, w, th));
  y += th + s;
  colorLabel_->setFrame(QRectF(x, y, w, settings().fittedLabelHeight(*colorLabel_, w)));
  y += l + lh;
  colorChooser_->setFrame(QRectF(x, y, w, th));
  y += th + l;
  const double checkbox = std::ceil(markColoredCheckbox_->neededSizeForWidth(w).height());
  markColoredCheckbox_->setFrame(QRectF(x, y, w, checkbox));
  neededHeight_ = y + checkbox + b;
}

bool KvBudgetFolderSettingsGuiCtrl::dropGoneFolder() {
  if (!currentBudgetList_ || isLive(currentBudgetList_)) return false;
  closeSettings();
  return true;
}

void KvBudgetFolderSettingsGuiCtrl::updateFromBudgetList() {
  if (dropGoneFolder()) return;
  KvView* content = contentView();
  if (currentBudgetList_ && content) {
    titleTextField_->setText(currentBudgetList_->name());
    if (const std::optional<KvColor> color = currentBudgetList_->colorObject())
      colorChooser_->setColor(*color);
    markColoredCheckbox_->setIsON(currentBudgetList_->color_marked());
  }
  if (!content || content->frame().height() == neededHeight_) return;
  if (KvPopover* shown = popover())
    shown->setContentSizeAnimated(QSizeF(content->frame().width(), neededHeight_), true);
  else
    content->setFrameSize(QSizeF(content->frame().width(), neededHeight_));
}

template <typename Change>
void KvBudgetFolderSettingsGuiCtrl::apply(Change change) {
  if (!budgetMgr_ || !currentBudgetList_ || dropGoneFolder()) return;
  // A refused change shows the stored values again at once.
  if (!change(*budgetMgr_, currentBudgetList_)) updateFromBudgetList();
}

void KvBudgetFolderSettingsGuiCtrl::nameChangeAction() {
  if (!titleTextField_) return;
  const QString name = titleTextField_->text();
  apply([&name](KvCBudgetManager& manager, KvCDBudgetList* list) {
    return manager.changeNameForAnalyserListObject(name, list);
  });
}

void KvBudgetFolderSettingsGuiCtrl::changeBudgetListColor() {
  if (!colorChooser_) return;
  const KvColor color = colorChooser_->color();
  apply([&color](KvCBudgetManager& manager, KvCDBudgetList* list) {
    return manager.changeColorForAnalyserListObject(color, list);
  });
}

void KvBudgetFolderSettingsGuiCtrl::changeColorMarked() {
  if (!markColoredCheckbox_) return;
  const bool marked = markColoredCheckbox_->isON();
  apply([marked](KvCBudgetManager& manager, KvCDBudgetList* list) {
    return manager.changeColorMarkedForAnalyserListObject(marked, list);
  });
}

void KvBudgetFolderSettingsGuiCtrl::popoverDidClose(KvPopover& popover) {
  if (&popover == popover_.get()) closeSettings();
}

void KvBudgetFolderSettingsGuiCtrl::viewFrameDidChangeFrame(KvView& view, const QRectF& frame) {
  if (&view == contentView_.data()) layoutContent(QRectF(QPointF(), frame.size()));
}

void KvBudgetFolderSettingsGuiCtrl::budgetListsUpdated() { dropGoneFolder(); }

void KvBudgetFolderSettingsGuiCtrl::updateBudgetKeyPath(KvCDBudget* /*budget*/,
                                                        const QString& /*keyPath*/) {}

void KvBudgetFolderSettingsGuiCtrl::updateBudgetListKeyPath(KvCDBudgetList* list,
                                                            const QString& /*keyPath*/) {
  if (list && list == currentBudgetList_)
    updateFromBudgetList();
  else
    dropGoneFolder();
}

void KvBudgetFolderSettingsGuiCtrl::budgetManagerWillDeallocate(KvCBudgetManager* manager) {
  if (manager && manager == budgetMgr_) budgetMgr_ = nullptr;
}
