/*
 * Runs the popover that edits one budget. loadGui creates the controls, layoutContent places them
 * and adds up the needed height, and updateFromBudget fills them from the budget. In the other
 * direction the control actions check for a manager and a budget and hand the edit over through
 * applyChange or one of its sibling helpers, and updateBudgetKeyPath refills the fields a notice
 * concerns. The control pointers are set together in loadGui and nulled together in unloadGui, so
 * a test of one, or of the content view, stands for the whole set.
 */
#include "KvBudgetSettingsGuiCtrl.h"

#include <algorithm>
#include <cmath>

#include "KvAmountEditorView.h"
#include "KvAnalyserDialogGuiSettings.h"
#include "KvCBudgetManager.h"
#include "KvCDBudget.h"
#include "KvCNumberFormatter.h"
#include "KvCheckbox.h"
#include "KvColorChooserButton.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvScrollView.h"
#include "KvSlider.h"
#include "KvTextField.h"
#include "Localization.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

namespace {

constexpr double kWidth = 300;
// Only the height to begin with: fitHeight replaces it with the sum that layoutContent works out.
constexpr double kStartHeight = 350;

const KvAnalyserDialogGuiSettings& settings() {
  return KvAnalyserDialogGuiSettings::defaultSettings();
}

QString text(const char* key) { return kvp::tr(key, "KvCoreLocalizable"); }

// The sentence of a rule, with the amount as its one argument; none for an unknown rule.
const char* descriptionKeyOfType(qint64 type) {
  // These numbers are also the tags in buildRulePopUpMenu and the range accepted by
  // changeBudgetRule, so a further rule has to be added in all three places.
  switch (type) {
    case 0:
      return "_BUDGET_TYPE_EXPENSES_DESC";
    case 1:
      return "_BUDGET_TYPE_LOSS_DESC";
    case 2:
      return "_BUDGET_TYPE_INCOME_DESC";
    case 3:
      return "_BUDGET_TYPE_PROFIT_DESC";
    default:
      return nullptr;
  }
}

}  // namespace

KvBudgetSettingsGuiCtrl::KvBudgetSettingsGuiCtrl() = default;

// Once the base destructor runs, virtual calls no longer reach the overrides of this class, so the
// closing has to happen here.
KvBudgetSettingsGuiCtrl::~KvBudgetSettingsGuiCtrl() { closeSettings(); }

// Budget and manager are kept by the base class under their general types; currentBudget and
// budgetManager cast them back.
void KvBudgetSettingsGuiCtrl::showSettingsForViewForBudgetWithBudgetManager(
    QWidget* anchor, KvCDBudget* budget, KvCBudgetManager* manager) {
  showSettingsForViewForAnalyserObjectWithAnalyserManager(anchor, budget, manager);
}

// Null when nothing is shown or when the object is not a budget, so callers test the result before
// using it.
KvCDBudget* KvBudgetSettingsGuiCtrl::currentBudget() const {
  return dynamic_cast<KvCDBudget*>(currentAnalyserObject());
}

KvCBudgetManager* KvBudgetSettingsGuiCtrl::budgetManager() const {
  return dynamic_cast<KvCBudgetManager*>(analyserObjectMgr());
}

KvMenu* KvBudgetSettingsGuiCtrl::buildRulePopUpMenu() {
  auto* menu = new KvMenu();
  // Position and tag differ: the second entry has tag 2 and the third tag 1. A rule must therefore
  // be selected by tag, as updateFromBudget does, and not by index.
  const std::pair<qint64, const char*> rules[] = {{0, "_BUDGET_TYPE_EXPENSES"},
                                                  {2, "_BUDGET_TYPE_INCOME"},
                                                  {1, "_BUDGET_TYPE_LOSS"},
                                                  {3, "_BUDGET_TYPE_PROFIT"}};
  for (const auto& [tag, key] : rules) {
    auto* item = new KvMenuItem(text(key), menu);
    item->setTag(tag);
    menu->addItem(item);
  }
  return menu;
}

// Every control starts with the whole frame as a placeholder and gets its real place from
// layoutContent at the end. The order of the add calls follows the order on screen.
std::unique_ptr<KvView> KvBudgetSettingsGuiCtrl::loadGui() {
  const QRectF frame(0, 0, kWidth, kStartHeight);
  auto content = std::make_unique<KvView>(frame);
  scrollView_ = new KvScrollView(frame, content.get());
  scrollView_->setScrollableContentSize(frame.size());
  auto add = [this](QWidget* control) {
    scrollView_->addSubviewScrollable(control);
    return control;
  };
  // A null key gives an empty label; the description uses this, because its text depends on the
  // budget and is set by updateDescriptionFromBudget.
  auto makeLabel = [&](const char* key, bool small) {
    auto* label = new KvLabel(frame);
    label->setText(key ? text(key) : QString());
    label->setFont(small ? settings().smallLabelFont() : settings().labelFont());
    label->setTextColor(settings().labelColor());
    add(label);
    return label;
  };
  titleLabel_ = makeLabel("_BUDGET_NAME_LABEL", false);
  titleTextField_ = new KvTextField(frame);
  titleTextField_->setFont(settings().textFieldFont());
  titleTextField_->setTargetAction(this, [this](KvTextField&) { nameChangeAction(); });
  add(titleTextField_);
  ruleLabel_ = makeLabel("_BUDGET_RULE", false);
  rulePopUp_ = new KvPopUpButton(frame);
  KvMenu* rules = buildRulePopUpMenu();
  // Each item first selects itself in the pop-up and then passes on its tag, so changeBudgetRule
  // receives the stored type and needs no lookup from the position.
  for (KvMenuItem* item : rules->items())
    item->setActionForTarget(QStringLiteral("changeBudgetRule:"), this, [this](KvMenuItem& chosen) {
      rulePopUp_->selectItem(&chosen);
      changeBudgetRule(chosen.tag());
    });
  rulePopUp_->setMenu(rules);
  add(rulePopUp_);
  amountLabel_ = makeLabel("_BUDGET_AMOUNT", false);
  amountView_ = new KvAmountEditorView(frame);
  amountView_->setAmountEditorDelegate(this);
  amountView_->setAlwaysUseNeutralColor(true);
  amountView_->setZeroAmountIsPositive(true);
  add(amountView_);
  warningLabel_ = makeLabel("_BUDGET_WARNING", false);
  warningSlider_ = new KvSlider(frame);
  // The range matches the stored factor, so changeWarningFactor and updateFromBudget pass the
  // value through without scaling.
  warningSlider_->setMinimumValue(0.0f);
  warningSlider_->setMaximumValue(1.0f);
  warningSlider_->setActionForTarget(QStringLiteral("changeWarningFactor:"), this,
                                     [this](KvSlider&) { changeWarningFactor(); });
  add(warningSlider_);
  earlyLabel_ = makeLabel("_BUDGET_EARLY", true);
  lateLabel_ = makeLabel("_BUDGET_LATE", true);
  colorLabel_ = makeLabel("_COLOR", false);
  colorChooser_ = new KvColorChooserButton(frame);
  colorChooser_->setActionForTarget(QStringLiteral("changeBudgetColor:"), this,
                                    [this](const QVariant&) { changeBudgetColor(colorChooser_); });
  add(colorChooser_);
  markColoredCheckbox_ = new KvCheckbox(frame);
  markColoredCheckbox_->setTitle(text("_BUDGET_COLOR_MARKED"));
  markColoredCheckbox_->setTitleFont(settings().checkboxFont());
  markColoredCheckbox_->setTitleColor(settings().checkBoxFontColor());
  markColoredCheckbox_->setTargetAction(this, [this](KvCheckbox&) { changeColorMarked(); });
  add(markColoredCheckbox_);
  descLabel_ = makeLabel(nullptr, true);
  // Replaces the label colour that makeLabel has just set.
  descLabel_->setTextColor(settings().textFieldColor());
  descLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  descLabel_->setLineBreakMode(0);  // wraps at words
  // Has to come last: layoutContent tests only the scroll view and then uses every other control
  // unchecked.
  layoutContent(frame);
  return content;
}

// Deletes nothing and only forgets the pointers. The amount view loses its delegate first, while
// it can still be reached, so that it does not call back into this object afterwards.
void KvBudgetSettingsGuiCtrl::unloadGui() {
  // The controls go with the content view.
  if (amountView_) amountView_->setAmountEditorDelegate(nullptr);
  scrollView_ = nullptr;
  titleLabel_ = nullptr;
  titleTextField_ = nullptr;
  ruleLabel_ = nullptr;
  rulePopUp_ = nullptr;
  amountLabel_ = nullptr;
  amountView_ = nullptr;
  warningLabel_ = nullptr;
  warningSlider_ = nullptr;
  earlyLabel_ = nullptr;
  lateLabel_ = nullptr;
  colorLabel_ = nullptr;
  colorChooser_ = nullptr;
  markColoredCheckbox_ = nullptr;
  descLabel_ = nullptr;
  // If this stayed set, updateFromBudget would leave the slider of the next popover unfilled.
  disableSliderUpdates_ = false;
}

// Stacks the controls from top to bottom with a running y and leaves the total in neededHeight_,
// which fitHeight then compares with the real height.
void KvBudgetSettingsGuiCtrl::layoutContent(const QRectF& bounds) {
  if (!scrollView_) return;
  scrollView_->setFrame(bounds);
  // The width comes from the scrollable content and not from the bounds; fitHeight keeps that
  // width when it changes the height.
  const double cw = scrollView_->contentSizeOfScrollableContent().width();
  const double b = settings().borderDistance(), s = settings().sectionDistance();
  const double l = settings().labelDistance(), lh = settings().labelHeight();
  const double w = cw - 2 * b;
  double y = b;
  // Places a label and the control below it. The control's position depends on the standard label
  // height, not on the fitted one: with y 10, label distance 4 and label height 16 the control
  // starts at 30, whatever height the label was given.
  auto labelThen = [&](KvLabel* label, QWidget* control, double height, double after) {
    label->setFrame(QRectF(b, y, w, settings().fittedLabelHeight(*label, w)));
    y += l + lh;
    // Views of the ViewInterface kind take the fractional frame; a plain widget has integer
    // geometry and gets the rounded rectangle. The running y stays unrounded either way, so
    // rounding does not add up down the column.
    if (auto* view = dynamic_cast<kvp::ViewInterface*>(control))
      view->setFrame(QRectF(b, y, w, height));
    else
      control->setGeometry(QRectF(b, y, w, height).toRect());
    y += height + after;
  };
  labelThen(titleLabel_, titleTextField_, settings().textFieldHeight(), s);
  labelThen(ruleLabel_, rulePopUp_, settings().popUpHeight(), s);
  labelThen(amountLabel_, amountView_, settings().amountViewHeight(), s);
  // No gap after the slider, because the early and late labels belong directly under its two ends.
  labelThen(warningLabel_, warningSlider_, settings().sliderHeight(), 0);
  const QSizeF early = earlyLabel_->currentNeededSizeForWidth(w);
  const QSizeF late = lateLabel_->currentNeededSizeForWidth(w);
  // Both labels share one row, as high as the taller one and rounded up so that no text is cut.
  const double line = std::ceil(std::max(early.height(), late.height()));
  // Each label draws its text 2 pt in from each side.
  earlyLabel_->setFrame(QRectF(b, y, early.width() + 4, line));
  // Ends at the right edge of the column: with b 10, w 280 and a text width of 40 it starts at
  // 246, is 44 wide and ends at 290, which is b + w.
  lateLabel_->setFrame(QRectF(b + w - late.width() - 4, y, late.width() + 4, line));
  y += line + s;
  // Followed by the label distance instead of the section distance, since the checkbox below
  // belongs to the colour.
  labelThen(colorLabel_, colorChooser_, settings().textFieldHeight(), l);
  const double checkbox = std::ceil(markColoredCheckbox_->neededSizeForWidth(w).height());
  markColoredCheckbox_->setFrame(QRectF(b, y, w, checkbox));
  y += checkbox + s;
  // The height follows the current sentence, so a new text can change the total. The text is
  // centred vertically, which splits the extra 16 into about 8 above and 8 below.
  const double desc = std::ceil(descLabel_->currentNeededSizeForWidth(w).height()) + 16;
  descLabel_->setFrame(QRectF(b, y, w, desc));
  neededHeight_ = y + desc + b;
}

void KvBudgetSettingsGuiCtrl::updateNameFromBudget() {
  if (KvCDBudget* budget = currentBudget(); budget && titleTextField_)
    titleTextField_->setText(budget->name());
}

void KvBudgetSettingsGuiCtrl::updateAmountFromBudget() {
  KvCDBudget* budget = currentBudget();
  if (!budget || !amountView_) return;
  // Asks for the raw value first, so that a budget without a stored amount shows zero and
  // budget_amount() is not consulted.
  const bool stored = budget->valueForKey(QStringLiteral("budget_amount")).isValid();
  amountView_->setDecimalValue(stored ? budget->budget_amount() : kvp::Decimal::zero());
}

void KvBudgetSettingsGuiCtrl::updateDescriptionFromBudget() {
  KvCDBudget* budget = currentBudget();
  if (!budget || !descLabel_) return;
  const char* key = descriptionKeyOfType(budget->budget_type());
  // The amount is read from the amount view, not from the budget, so updateAmountFromBudget must
  // run before this method. A field without a readable amount counts as zero.
  const kvp::Decimal amount = amountView_->decimalValue().value_or(kvp::Decimal::zero());
  descLabel_->setText(
      key ? text(key).arg(KvCNumberFormatter::standardNumberFormatter()->stringFromNumber(amount))
          : QString());
}

// Refills every field and then fits the height, in that order, because the layout measures the new
// description text.
void KvBudgetSettingsGuiCtrl::updateFromBudget() {
  KvCDBudget* budget = currentBudget();
  if (budget && contentView()) {
    updateNameFromBudget();
    rulePopUp_->selectItemWithTag(budget->budget_type());
    updateAmountFromBudget();
    if (const std::optional<KvColor> color = budget->colorObject()) colorChooser_->setColor(*color);
    markColoredCheckbox_->setIsON(budget->color_marked());
    // Skipped while changeWarningFactor is waiting for the manager. A budget without a stored
    // factor shows 1, the right end of the slider.
    if (!disableSliderUpdates_) {
      const bool stored = budget->valueForKey(QStringLiteral("budget_warning_factor")).isValid();
      warningSlider_->setValue(stored ? float(budget->budget_warning_factor()) : 1.0f);
    }
    updateDescriptionFromBudget();
  }
  fitHeight();
}

// Lays out first, since only that yields neededHeight_. If the content is 350 high and the layout
// adds up to 412, the scrollable content and the popover both go to 412; a further call finds the
// heights equal and stops after the layout.
void KvBudgetSettingsGuiCtrl::fitHeight() {
  KvView* content = contentView();
  if (!content) return;
  layoutContent(content->bounds());
  if (content->frame().height() == neededHeight_) return;
  scrollView_->setScrollableContentSize(
      QSizeF(scrollView_->contentSizeOfScrollableContent().width(), neededHeight_));
  fitContentToHeight(neededHeight_);
}

void KvBudgetSettingsGuiCtrl::nameChangeAction() {
  if (titleTextField_) applyNameChange(titleTextField_->text());
}

// Ends any other running edit before the rule is changed, so that edit is delivered first.
void KvBudgetSettingsGuiCtrl::changeBudgetRule(qint64 tag) {
  if (!budgetManager() || !currentBudget()) return;
  finishEditing();
  // Must stand before the cast to quint64, which would turn -1 into a huge type number.
  if (tag < 0 || tag > 3) return;
  applyChange(
      [tag](KvCAnalyserObjectManagerProtocol& manager, KvCDAnalyserObject* object) {
        // The static casts rest on the manager and object being those that the dynamic casts at
        // the top of the method accepted; the other changes below rely on the same check.
        return static_cast<KvCBudgetManager&>(manager).changeTypeForBudget(
            quint64(tag), static_cast<KvCDBudget*>(object));
      },
      false);
}

void KvBudgetSettingsGuiCtrl::changeWarningFactor() {
  if (!budgetManager() || !currentBudget() || !warningSlider_) return;
  finishEditing();
  const float factor = warningSlider_->value();
  // The manager answers inside the call: its notice must not move the slider under the hand.
  disableSliderUpdates_ = true;
  applyChange(
      [factor](KvCAnalyserObjectManagerProtocol& manager, KvCDAnalyserObject* object) {
        return static_cast<KvCBudgetManager&>(manager).changeWarningFactorForBudget(
            factor, static_cast<KvCDBudget*>(object));
      },
      false);
  // Cleared as soon as the call returns, so later notices move the slider again.
  disableSliderUpdates_ = false;
}

void KvBudgetSettingsGuiCtrl::changeBudgetColor(QObject* sender) {
  applyColorChange(sender, colorChooser_);
}

void KvBudgetSettingsGuiCtrl::changeColorMarked() { applyColorMarkedChange(markColoredCheckbox_); }

// Takes the amount from the editor, ends the edit if it is still running, then stores the amount.
void KvBudgetSettingsGuiCtrl::amountChangedAction(KvAmountEditorView& editor) {
  if (&editor != amountView_ || !budgetManager() || !currentBudget()) return;
  // Read before finishEditing, so the typed amount is the one sent, whatever ending the edit does
  // to the field.
  const std::optional<kvp::Decimal> value = editor.decimalValue();
  // Only an edit still typing is finished: one ended by Tab or Shift+Tab has handed the focus on
  // (through the field itself for Shift+Tab), and finishing then took it from every field.
  QWidget* focus = QApplication::focusWidget();
  // Typing means that the focus is on a line edit inside the amount view. With no focus at all the
  // cast gives null and nothing is finished.
  if (qobject_cast<QLineEdit*>(focus) && amountView_->isAncestorOf(focus)) finishEditing();
  // Without a readable amount nothing is sent and the budget keeps its old one.
  if (!value) return;
  applyChange(
      [&value](KvCAnalyserObjectManagerProtocol& manager, KvCDAnalyserObject* object) {
        return static_cast<KvCBudgetManager&>(manager).changeAmountForBudget(
            *value, static_cast<KvCDBudget*>(object));
      },
      false);
}

// The new sign is not passed to the manager; refilling from the budget puts the stored amount
// back.
void KvBudgetSettingsGuiCtrl::amountSignChangeAction(KvAmountEditorView& editor) {
  if (&editor == amountView_) updateFromBudget();
}

void KvBudgetSettingsGuiCtrl::updateBudgetKeyPath(KvCDBudget* budget, const QString& keyPath) {
  if (!budget || budget != currentBudget()) return;
  // Checked before any attribute is read. The test above only compares pointers and so needs
  // nothing from the budget.
  if (budget->isDeleted() || !budget->managedObjectContext()) {
    refresh();  // closes for a gone budget
    return;
  }
  if (keyPath == QLatin1String("name")) {
    updateNameFromBudget();
  } else if (keyPath == QLatin1String("budget_amount")) {
    // The amount goes first, because the sentence takes its number from the amount view.
    updateAmountFromBudget();
    updateDescriptionFromBudget();
  } else {
    updateFromBudget();
  }
}
