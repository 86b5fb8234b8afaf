/*
 * Runs the settings popover of one folder from opening to closing. Opening stores the manager and
 * folder, registers for notices, builds the controls, hands them to a popover and fills them. An
 * edit goes from its control action through one common step to the manager; a notice about the
 * folder, or a refused change, fills the controls again. Closing takes all this down in a fixed
 * order and can be reached from several of these paths, so a flag stops it from entering itself.
 */
#include "KvAnalyserFolderSettingsPopoverCtrl.h"

#include <cmath>

#include "KvAnalyserDialogGuiSettings.h"
#include "KvAnalyserObjectGuiDelegateProtocol.h"
#include "KvCAnalyserObjectManagerProtocol.h"
#include "KvCDAnalyserListObject.h"
#include "KvCheckbox.h"
#include "KvColorChooserButton.h"
#include "KvLabel.h"
#include "KvPopover.h"
#include "KvTextField.h"
#include "Localization.h"

namespace {

constexpr double kFolderSettingsWidth = 300;

const KvAnalyserDialogGuiSettings& folderSettingsLook() {
  return KvAnalyserDialogGuiSettings::defaultSettings();
}

// A null folder counts as not live. The pointer must still point to an object, as the folder
// itself is asked for its state.
bool isLiveFolder(const KvCDAnalyserListObject* folder) {
  return folder && !folder->isDeleted() && folder->managedObjectContext();
}

}  // namespace

// The form's height serves only until the first layout; after that neededHeight_ holds the
// measured value, which the next opening starts from.
KvAnalyserFolderSettingsPopoverCtrl::KvAnalyserFolderSettingsPopoverCtrl(const Form& form)
    : form_(form), neededHeight_(form.initialHeight) {}

KvAnalyserFolderSettingsPopoverCtrl::~KvAnalyserFolderSettingsPopoverCtrl() = default;

void KvAnalyserFolderSettingsPopoverCtrl::showSettingsForFolder(
    QWidget* anchor, KvCDAnalyserListObject* folder, KvCAnalyserObjectManagerProtocol* manager,
    int arrowDirection) {
  // All conditions are tested before anything closes, so a refused call leaves an open popover as
  // it is.
  if (!anchor || !isLiveFolder(folder) || !manager) return;
  // Has to run before the new values are stored, because it clears the manager and the folder.
  closeSettings();
  folderManager_ = manager;
  startObservingManager();
  currentFolder_ = folder;
  pendingContent_ = loadGui();
  // A guarded pointer: it turns null by itself when the view is destroyed, which matters once
  // ownership has passed to the popover below.
  contentView_ = pendingContent_.get();
  contentView_->setViewDelegate(this);
  // No ground of its own: the popover's themed bubble shows through, and the labels and the
  // check box take the theme's text colours, as in the window's other popovers.
  popover_ = std::make_shared<KvPopover>(pendingContent_.release());
  popover_->setDelegate(this);
  popover_->showAtPositionOfViewWithArrowDirectionAnimated(QRectF(anchor->rect()), anchor,
                                                           arrowDirection, true);
  isShowing_ = true;
  // Comes last because the refill may resize the content, and it does so through popover_ when
  // there is one.
  updateFromFolder();
}

void KvAnalyserFolderSettingsPopoverCtrl::closeSettings() {
  // Ending the edit below can run the name action, whose apply may find the folder gone and call
  // this method again; that inner call returns here.
  if (closing_) return;
  closing_ = true;
  // Qt drops a focused field without its end-of-editing action: store a typed name first.
  if (contentView_ && folderManager_ && isLiveFolder(currentFolder_)) finishFirstResponder();
  // The move empties popover_ before the close, so a popoverDidClose arriving meanwhile matches
  // nothing.
  if (const std::shared_ptr<KvPopover> popover = std::move(popover_)) {
    popover->setDelegate(nullptr);
    popover->close();
  }
  // After managerWillDeallocate the manager is null, and nothing is unregistered from it.
  if (folderManager_) stopObservingManager();
  folderManager_ = nullptr;
  currentFolder_ = nullptr;
  // Only forgets the control pointers; the content owns the controls.
  unloadGui();
  if (contentView_) contentView_->setViewDelegate(nullptr);
  // A shown popover destroys its content when it lets go; one never shown still sits here.
  pendingContent_.reset();
  contentView_ = nullptr;
  isShowing_ = false;
  closing_ = false;
  // Told last, when the folder and controls are forgotten and closing_ is false again, so the
  // delegate sees the finished closed state.
  if (delegate_) delegate_->analyserObjectGuiDidClose(*this);
}

std::unique_ptr<KvView> KvAnalyserFolderSettingsPopoverCtrl::loadGui() {
  const KvAnalyserDialogGuiSettings& look = folderSettingsLook();
  const QRectF frame(0, 0, kFolderSettingsWidth, neededHeight_);
  auto content = std::make_unique<KvView>(frame);
  auto makeLabel = [&](const char* key) {
    auto* label = new KvLabel(frame, content.get());  // owned by the content
    label->setText(kvp::tr(key));
    // The theme's text colour (the label follows a theme change itself).
    label->setFont(look.labelFont());
    return label;
  };
  titleLabel_ = makeLabel(form_.titleLabelKey);
  titleTextField_ = new KvTextField(frame, content.get());  // owned by the content
  titleTextField_->setFont(look.textFieldFont());
  titleTextField_->setTargetAction(this, [this](KvTextField&) { nameChangeAction(); });
  colorLabel_ = makeLabel("_COLOR");
  colorChooser_ = new KvColorChooserButton(frame, content.get());  // owned by the content
  colorChooser_->setActionForTarget(QString::fromLatin1(form_.colorAction), this,
                                    [this](const QVariant&) { changeFolderColor(); });
  markColoredCheckbox_ = new KvCheckbox(frame, content.get());  // owned by the content
  markColoredCheckbox_->setTitle(kvp::tr(form_.colorMarkedKey));
  markColoredCheckbox_->setTitleFont(look.checkboxFont());
  // No fixed title colour: the check box draws its title in the theme's button text colour.
  markColoredCheckbox_->setTargetAction(this, [this](KvCheckbox&) { changeColorMarked(); });
  layoutContent(frame);
  return content;
}

void KvAnalyserFolderSettingsPopoverCtrl::unloadGui() {
  titleLabel_ = nullptr;
  titleTextField_ = nullptr;
  colorLabel_ = nullptr;
  colorChooser_ = nullptr;
  markColoredCheckbox_ = nullptr;
}

// Stacks the controls from the top and measures neededHeight_. At a width of 300 each control is
// 260 wide; the title label starts at 20, the name field at 40, the colour label at 78, the
// chooser at 98 and the check box at 124. A check box 18 high with a bottom inset of 20 then gives
// 162. A label advances by the standard height even when its fitted height is larger, so the extra
// goes into the gap and the fields keep their places.
void KvAnalyserFolderSettingsPopoverCtrl::layoutContent(const QRectF& bounds) {
  // The control pointers are set and cleared together, so this one stands for them all.
  if (!titleLabel_) return;
  const KvAnalyserDialogGuiSettings& look = folderSettingsLook();
  const double b = look.borderDistance(), s = look.sectionDistance();
  const double l = look.labelDistance(), lh = look.labelHeight();
  const double th = look.textFieldHeight();
  const double x = bounds.x() + b, w = bounds.width() - 2 * b;
  double y = bounds.y() + b;
  titleLabel_->setFrame(QRectF(x, y, w, look.fittedLabelHeight(*titleLabel_, w)));
  y += lh + l;
  titleTextField_->setFrame(QRectF(x, y, w, th));
  y += th + s;
  colorLabel_->setFrame(QRectF(x, y, w, look.fittedLabelHeight(*colorLabel_, w)));
  y += lh + l;
  colorChooser_->setFrame(QRectF(x, y, w, th));
  y += th + l;
  const double checkbox = std::ceil(markColoredCheckbox_->neededSizeForWidth(w).height());
  markColoredCheckbox_->setFrame(QRectF(x, y, w, checkbox));
  neededHeight_ = y + checkbox + form_.bottomInset;
}

// True means that closeSettings has already run and cleared the folder and controls, so a caller
// must stop at once. No folder at all answers false.
bool KvAnalyserFolderSettingsPopoverCtrl::dropGoneFolder() {
  if (!currentFolder_ || isLiveFolder(currentFolder_)) return false;
  closeSettings();
  return true;
}

void KvAnalyserFolderSettingsPopoverCtrl::updateFromFolder() {
  if (dropGoneFolder()) return;
  KvView* content = contentView();
  if (!currentFolder_ || !content) return;
  // A name being typed stays as typed where the form says so: the field stores it when its
  // editing ends.
  if (!form_.keepsTypedName || !titleTextField_->isEditing()) {
    titleTextField_->setText(currentFolder_->name());
    if (form_.untitledPlaceholderKey)
      titleTextField_->setPlaceholder(kvp::tr(form_.untitledPlaceholderKey));
  }
  // A folder without a colour leaves the chooser showing what it had.
  if (const std::optional<KvColor> color = currentFolder_->colorObject())
    colorChooser_->setColor(*color);
  markColoredCheckbox_->setIsON(currentFolder_->color_marked());
  layoutContent(content->bounds());
  // The needed height depends on the width and not on the height, so the layout that follows a
  // resize gives the same value and the sizes settle.
  if (content->frame().height() == neededHeight_) return;
  if (KvPopover* shown = popover())
    shown->setContentSizeAnimated(QSizeF(content->frame().width(), neededHeight_), true);
  else
    content->setFrameSize(QSizeF(content->frame().width(), neededHeight_));
}

// Runs one change on the manager, which answers whether it accepted it. An accepted change is not
// refilled here; that is left to the notice in folderDidChange.
template <typename Change>
void KvAnalyserFolderSettingsPopoverCtrl::apply(Change change) {
  if (!folderManager_ || !currentFolder_ || dropGoneFolder()) return;
  // A refused change shows the stored values again at once.
  if (!change(*folderManager_, currentFolder_)) updateFromFolder();
}

void KvAnalyserFolderSettingsPopoverCtrl::finishFirstResponder() {
  if (form_.keepsTypedName && titleTextField_ && titleTextField_->isEditing())
    titleTextField_->resignFirstResponder();
  if (contentView_) KvView::finishFirstResponderOfView(contentView_.data());
}

void KvAnalyserFolderSettingsPopoverCtrl::nameChangeAction() {
  if (!titleTextField_) return;
  // Copied first, because apply may close the popover or refill the field.
  const QString name = titleTextField_->text();
  apply([&name](KvCAnalyserObjectManagerProtocol& manager, KvCDAnalyserListObject* folder) {
    return manager.changeNameForAnalyserListObject(name, folder);
  });
}

void KvAnalyserFolderSettingsPopoverCtrl::changeFolderColor() {
  // The colour panel reports every colour it passes: the name field keeps its editing.
  if (!colorChooser_) return;
  const KvColor color = colorChooser_->color();
  apply([&color](KvCAnalyserObjectManagerProtocol& manager, KvCDAnalyserListObject* folder) {
    return manager.changeColorForAnalyserListObject(color, folder);
  });
}

void KvAnalyserFolderSettingsPopoverCtrl::changeColorMarked() {
  if (!markColoredCheckbox_) return;
  // Read before the name edit ends, as storing the name can refill the controls with the old mark.
  // Example: the stored mark is off and the user ticks the box; a refill unticks it, but `marked`
  // is still true and gets stored.
  const bool marked = markColoredCheckbox_->isON();
  if (form_.keepsTypedName) finishFirstResponder();
  apply([marked](KvCAnalyserObjectManagerProtocol& manager, KvCDAnalyserListObject* folder) {
    return manager.changeColorMarkedForAnalyserListObject(marked, folder);
  });
}

void KvAnalyserFolderSettingsPopoverCtrl::popoverDidClose(KvPopover& popover) {
  if (&popover == popover_.get()) closeSettings();
}

void KvAnalyserFolderSettingsPopoverCtrl::viewFrameDidChangeFrame(KvView& view,
                                                                  const QRectF& frame) {
  // The controls are placed in the content's own coordinates, so the origin is zero and only the
  // size of the frame counts.
  if (&view == contentView_.data()) layoutContent(QRectF(QPointF(), frame.size()));
}

void KvAnalyserFolderSettingsPopoverCtrl::folderDidChange(const KvCDAnalyserListObject* folder) {
  if (folder && folder == currentFolder_)
    updateFromFolder();
  else
    dropGoneFolder();
}

void KvAnalyserFolderSettingsPopoverCtrl::managerWillDeallocate(
    const KvCAnalyserObjectManagerProtocol* manager) {
  // The popover stays open, but apply now does nothing, and closing skips both the pending name
  // and the unregistration.
  if (manager && manager == folderManager_) folderManager_ = nullptr;
}
