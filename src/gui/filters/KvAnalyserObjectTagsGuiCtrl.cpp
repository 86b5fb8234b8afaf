/*
 * Lets one analyser object's tags filter be switched on, combined and typed. loadGui creates the
 * controls, and updateFromCurrentAnalyserObject copies the object's flags and texts into them and
 * chooses between a collapsed height for the first checkbox alone and an open one. The handlers go
 * the other way: each reads its control and hands the value to the manager through applyChange.
 * The control pointers are null while no GUI is loaded, so code tests them at its start and again
 * after ending an edit, which can close the popover.
 */
#include "KvAnalyserObjectTagsGuiCtrl.h"

#include <QtWidgets/QApplication>

#include <algorithm>
#include <cmath>

#include "KvAnalyserDialogGuiSettings.h"
#include "KvCAnalyserObjectManagerProtocol.h"
#include "KvCDAnalyserObject.h"
#include "KvCheckbox.h"
#include "KvLabel.h"
#include "KvOsxTextView.h"
#include "KvPopover.h"
#include "KvScrollView.h"
#include "KvTextView.h"
#include "Localization.h"

namespace {

constexpr double kWidth = 300;
constexpr double kOpenHeight = 300;

const KvAnalyserDialogGuiSettings& settings() {
  return KvAnalyserDialogGuiSettings::defaultSettings();
}

QString text(const char* key) { return kvp::tr(key, "KvCoreLocalizable"); }

}  // namespace

KvAnalyserObjectTagsGuiCtrl::KvAnalyserObjectTagsGuiCtrl() = default;

KvAnalyserObjectTagsGuiCtrl::~KvAnalyserObjectTagsGuiCtrl() { closeSettings(); }

double KvAnalyserObjectTagsGuiCtrl::checkboxHeight() const {
  return useTagsCheckbox_ ? std::ceil(useTagsCheckbox_->neededSizeForWidth(kWidth).height()) : 0;
}

// Room for the first checkbox between an upper and a lower border: a border of 10 and a checkbox
// of 22 give 42.
double KvAnalyserObjectTagsGuiCtrl::collapsedHeight() const {
  return 2 * settings().borderDistance() + checkboxHeight();
}

std::unique_ptr<KvView> KvAnalyserObjectTagsGuiCtrl::loadGui() {
  auto makeCheckbox = [](const char* key) {
    auto* checkbox = new KvCheckbox(QRectF(0, 0, kWidth, 22));
    checkbox->setTitle(text(key));
    checkbox->setTitleFont(settings().checkboxFont());
    checkbox->setTitleColor(settings().checkBoxFontColor());
    return checkbox;
  };
  auto makeLabel = [](const char* key) {
    auto* label = new KvLabel();
    label->setText(text(key));
    label->setFont(settings().labelFont());
    label->setTextColor(settings().labelColor());
    return label;
  };
  auto makeTextView = [this](void (KvAnalyserObjectTagsGuiCtrl::*handler)(QObject*)) {
    auto* view = new KvTextView();
    view->setFont(settings().textFieldFont());
    view->textView()->setHoldsWords(true);  // tags: a word typed after them is one more
    // The handler is captured by value because the action runs long after this helper has
    // returned.
    view->setTargetAction(this, [this, handler](KvTextView& sender) { (this->*handler)(&sender); });
    return view;
  };
  // Created before the frame is computed, since collapsedHeight() measures it; with the pointer
  // still null the frame would be just the two borders high.
  useTagsCheckbox_ = makeCheckbox("_ANALYSER_USE_TAGS");
  useTagsCheckbox_->setTargetAction(this, [this](KvCheckbox& sender) { changeUseTags(&sender); });
  const QRectF frame(0, 0, kWidth, collapsedHeight());
  auto content = std::make_unique<KvView>(frame);
  scrollView_ = new KvScrollView(frame, content.get());
  scrollView_->setScrollableContentSize(frame.size());
  useANDTagsCheckbox_ = makeCheckbox("_ANALYSER_USE_AND_TAGS");
  useANDTagsCheckbox_->setTargetAction(this,
                                       [this](KvCheckbox& sender) { changeANDUseTags(&sender); });
  positiveTagsLabel_ = makeLabel("_ANALYSER_USE_POSITIVE_TAGS");
  tagsTextView_ = makeTextView(&KvAnalyserObjectTagsGuiCtrl::tagsDidChange);
  negativeTagsLabel_ = makeLabel("_ANALYSER_USE_NEGATIVE_TAGS");
  negativeTextView_ = makeTextView(&KvAnalyserObjectTagsGuiCtrl::tagsNegativeDidChange);
  // The casts give the braced list one element type; it cannot be deduced from pointers to
  // different classes.
  for (QWidget* control :
       {static_cast<QWidget*>(useTagsCheckbox_), static_cast<QWidget*>(useANDTagsCheckbox_),
        static_cast<QWidget*>(positiveTagsLabel_), static_cast<QWidget*>(tagsTextView_),
        static_cast<QWidget*>(negativeTagsLabel_), static_cast<QWidget*>(negativeTextView_)})
    scrollView_->addSubviewScrollable(control);
  // Laid out by hand: the base becomes the content's view delegate after this method has returned,
  // so no frame notice reaches layoutContent yet.
  layoutContent(frame);
  return content;
}

// Clears every pointer, because null is how the handlers, the update and the layout recognise that
// there is nothing to work on.
void KvAnalyserObjectTagsGuiCtrl::unloadGui() {
  scrollView_ = nullptr;
  useTagsCheckbox_ = nullptr;
  useANDTagsCheckbox_ = nullptr;
  positiveTagsLabel_ = nullptr;
  tagsTextView_ = nullptr;
  negativeTagsLabel_ = nullptr;
  negativeTextView_ = nullptr;
}

// Stacks the controls from the top and shares the remaining height between the two text views.
// With b 10, d 4, e 12, h 18, c 22 and a height of 300, p is 70, the first text starts at 92 and
// each text is floor(164 / 2) = 82 high; n is 186, and the second text runs from 208 to 290, one
// border above the bottom.
void KvAnalyserObjectTagsGuiCtrl::layoutContent(const QRectF& bounds) {
  if (!scrollView_) return;
  const double b = settings().borderDistance(), d = settings().labelDistance();
  const double e = settings().sectionDistance(), h = settings().labelHeight();
  const double w = bounds.width() - 2 * b;
  const double c = checkboxHeight();
  scrollView_->setFrame(bounds);
  // The scroll view has no horizontal scroller and no frame: its visible height is its own,
  // known now (its viewport follows only at the next resize event of a hidden popup).
  const double visible = bounds.height();
  useTagsCheckbox_->setFrame(QRectF(b, b, w, c));
  useANDTagsCheckbox_->setFrame(QRectF(b, b + c + d, w, c));
  const double p = b + 2 * c + d + e;
  positiveTagsLabel_->setFrame(
      QRectF(b, p, w, settings().fittedLabelHeight(*positiveTagsLabel_, w)));
  // At the collapsed height the remainder is negative, so the minimum of 22 keeps the frames
  // valid; the text views are hidden then anyway.
  const double t = std::max(22.0, std::floor((visible - (p + h + d) - b - h - d - e) / 2));
  tagsTextView_->setFrame(QRectF(b, p + h + d, w, t));
  const double n = p + h + d + t + e;
  negativeTagsLabel_->setFrame(
      QRectF(b, n, w, settings().fittedLabelHeight(*negativeTagsLabel_, w)));
  negativeTextView_->setFrame(QRectF(b, n + h + d, w, t));
}

void KvAnalyserObjectTagsGuiCtrl::updateFromCurrentAnalyserObject() {
  KvCDAnalyserObject* object = currentAnalyserObject();
  if (!object || !useTagsCheckbox_) return;
  const bool useTags = object->use_tags();
  useTagsCheckbox_->setIsON(useTags);
  useANDTagsCheckbox_->setIsON(object->use_AND_tags());
  // The use checkbox is not in this list: it must stay visible as the control that brings the
  // others back.
  for (QWidget* control :
       {static_cast<QWidget*>(useANDTagsCheckbox_), static_cast<QWidget*>(positiveTagsLabel_),
        static_cast<QWidget*>(tagsTextView_), static_cast<QWidget*>(negativeTagsLabel_),
        static_cast<QWidget*>(negativeTextView_)})
    control->setVisible(useTags);
  // A notice while a tag text is being typed (a recomputation, another setting) keeps the typing.
  for (const auto& [view, stored] : {std::pair{tagsTextView_, object->tags()},
                                     std::pair{negativeTextView_, object->tags_negative()}})
    if (!(view->isFirstResponder() && view->textIsChanged())) view->setText(stored);
  scrollView_->setScrollEnabled(useTags);
  const double wanted = useTags ? kOpenHeight : collapsedHeight();
  KvView* content = contentView();
  // Without this return each refresh would start the resize again, even when the height is already
  // right.
  if (!content || content->frame().height() == wanted) return;
  scrollView_->setScrollableContentSize(
      QSizeF(scrollView_->contentSizeOfScrollableContent().width(), wanted));
  // The base fills the controls once before the popover exists; the content itself is resized
  // then, so the popover is built around the final height. Later changes go through the popover
  // and are animated.
  if (KvPopover* shown = popover())
    shown->setContentSizeAnimated(QSizeF(shown->contentSize().width(), wanted), true);
  else
    content->setFrameSize(QSizeF(content->frame().width(), wanted));
}

// Stops after the first focused view, as one widget at most has the focus. The return also matters
// for safety of the loop: ending the edit can store the text and close the popover for a gone
// object, after which the second pointer in this list may dangle.
void KvAnalyserObjectTagsGuiCtrl::resignAllFirstRespondersFromTextFields() {
  for (KvTextView* view : {tagsTextView_, negativeTextView_}) {
    if (view && view->isFirstResponder()) {
      view->resignFirstResponder();
      return;
    }
  }
}

void KvAnalyserObjectTagsGuiCtrl::changeUseTags(QObject* sender) {
  if (!useTagsCheckbox_ || sender != useTagsCheckbox_ || !analyserObjectMgr() ||
      !currentAnalyserObject())
    return;
  // Read before the typed tags are stored: their notice refreshes the boxes from the object,
  // which does not hold the click yet.
  const bool on = useTagsCheckbox_->isON();
  resignAllFirstRespondersFromTextFields();
  if (!useTagsCheckbox_) return;  // the stored text may have closed a popover of a gone object
  // Puts the click back. If the object holds false and the click gave true, a notice for the
  // stored tags has set the box to false again, and this line makes it true.
  useTagsCheckbox_->setIsON(on);
  // The refresh after storing is what shows or hides the other controls and changes the height.
  applyChange([on](KvCAnalyserObjectManagerProtocol& manager, KvCDAnalyserObject* object) {
    return manager.changeUseTagsForAnalyserObject(on, object);
  });
}

// Keeps the order of changeUseTags: read the click, end the typing, look whether the popover is
// still loaded, restore the click, then store it.
void KvAnalyserObjectTagsGuiCtrl::changeANDUseTags(QObject* sender) {
  if (!useANDTagsCheckbox_ || sender != useANDTagsCheckbox_ || !analyserObjectMgr() ||
      !currentAnalyserObject())
    return;
  const bool on = useANDTagsCheckbox_->isON();  // before the stored tags' notice refreshes it
  resignAllFirstRespondersFromTextFields();
  if (!useANDTagsCheckbox_) return;
  useANDTagsCheckbox_->setIsON(on);
  applyChange([on](KvCAnalyserObjectManagerProtocol& manager, KvCDAnalyserObject* object) {
    return manager.changeUseANDTagsForAnalyserObject(on, object);
  });
}

// An accepted text stays in its field untouched, while a refused one leads to a refresh. The
// lambda may refer to the local text because applyChange calls it before returning.
void KvAnalyserObjectTagsGuiCtrl::tagsDidChange(QObject* sender) {
  if (!tagsTextView_ || sender != tagsTextView_) return;
  const QString tags = tagsTextView_->text();
  applyChange(
      [&tags](KvCAnalyserObjectManagerProtocol& manager, KvCDAnalyserObject* object) {
        return manager.changeTagsForAnalyserObject(tags, object);
      },
      false);
}

void KvAnalyserObjectTagsGuiCtrl::tagsNegativeDidChange(QObject* sender) {
  // Keeps the two texts apart: the other text view as sender, or a call after unloadGui, stores
  // nothing.
  if (!negativeTextView_ || sender != negativeTextView_) return;
  const QString tags = negativeTextView_->text();
  applyChange(
      [&tags](KvCAnalyserObjectManagerProtocol& manager, KvCDAnalyserObject* object) {
        return manager.changeTagsNegativeForAnalyserObject(tags, object);
      },
      false);
}
