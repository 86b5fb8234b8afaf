/*
 * Offers two ways to a new online access, each reachable by a picture and a button: a wizard, or a
 * menu that creates an empty provider straight away. While the wizard runs, its view takes the
 * place of the choices, which are detached but kept; on cancel or finish they return before the
 * wizard is let go. The menu is held only weakly and is closed before the wizard's view appears.
 * New objects are then displayed through the open database manager, reached by way of the online
 * manager, so without one nothing is displayed.
 */
#include "KvOnlineProviderPrefPaneView.h"

#include <cmath>

#include "BreloraStats.h"
#include "FontTable.h"
#include "KvButton.h"
#include "KvCDAccount.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOFXProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCOnlineManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvDeferredRelease.h"
#include "KvLabel.h"
#include "KvQuickSelectionMenuCtrl.h"
#include "KvWizardServices.h"
#include "Localization.h"
#include "SVGData.h"

namespace {

// Halves go up.
double nearest(double value) { return std::floor(value + 0.5); }

// If the SVG can't be found, the button stays without a picture but still reacts to presses.
KvButton* newPictureButton(const char* svgName) {
  auto* button = new KvButton(QRectF(0, 0, 100, 100));
  button->setButtonStyle(1);
  button->setText(QString());
  if (std::shared_ptr<SVGData> svg =
          SVGData::svgNamed(QStringLiteral("svg/") + QString::fromLatin1(svgName))) {
    svg->setMainColor(KvColor::darkGrayColor().systemColor());
    button->setSvgData(svg);
  }
  button->setSvgMaxSize(QSizeF(256, 256));
  button->setDrawsBackground(false);
  return button;
}

// The height of 44 is the one layoutSubviews gives these buttons in both arrangements; the width
// is only a placeholder until then.
KvButton* newChoiceButton(const char* titleKey, const char* shortKey) {
  auto* button = new KvButton(QRectF(0, 0, 100, 44));
  button->setControlType(0);
  button->setText(kvp::tr(titleKey));
  button->setTitle_short(kvp::tr(shortKey));
  return button;
}

KvLabel* newDescriptionLabel(const char* key) {
  auto* label = new KvLabel(QRectF(0, 0, 100, 88));
  label->setFont(kvp::FontTable::systemFont(13));
  label->setTextColor(KvColor::kavaroMainFontColor());
  label->setLineBreakMode(0);
  label->setText(kvp::tr(key));
  return label;
}

}  // namespace

KvOnlineProviderPrefPaneView::KvOnlineProviderPrefPaneView(const QRectF& frame) : KvView(frame) {
  auto* content = new KvView(bounds());
  contentView_ = content;
  wizardButton_ = newChoiceButton("_START_WIZARD", "_START_WIZARD_SHORT");
  wizardButton_->setActionForTarget(QStringLiteral("showNewWizard:"), this,
                                    [this](const QVariant&) { showNewWizard(); });
  addNewAccessManuallyButton_ = newChoiceButton("_USE_MANUAL_MODE", "_USE_MANUAL_MODE_SHORT");
  // The button passes itself along because the menu points at its sender and a second press is
  // recognised by comparing senders.
  addNewAccessManuallyButton_->setActionForTarget(
      QStringLiteral("showQuickSelectionMenuForManuallyMode:"), this, [this](const QVariant&) {
        showQuickSelectionMenuForManuallyMode(addNewAccessManuallyButton_);
      });
  wizardLabel_ = newDescriptionLabel("_NEW_ONLINE_PROVIDER_WIZARD_DESC");
  manualLabel_ = newDescriptionLabel("_NEW_ONLINE_PROVIDER_MANUALLY_DESC");
  wizardImageView_ = newPictureButton("wizard.svg");
  wizardImageView_->setActionForTarget(QStringLiteral("showNewWizard:"), this,
                                       [this](const QVariant&) { showNewWizard(); });
  manualImageView_ = newPictureButton("sprocket.svg");
  manualImageView_->setActionForTarget(
      QStringLiteral("showQuickSelectionMenuForManuallyMode:"), this,
      [this](const QVariant&) { showQuickSelectionMenuForManuallyMode(manualImageView_); });
  addSubview(content);
  // Added in reading order, which Tab follows: the pictures side by side, then the buttons.
  for (QWidget* part :
       std::initializer_list<QWidget*>{wizardImageView_, manualImageView_, wizardLabel_,
                                       manualLabel_, wizardButton_, addNewAccessManuallyButton_})
    content->addSubview(part);
  setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  content->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  // setFrame lays out only when the frame changes, so the first layout has to be asked for here,
  // once all the parts exist.
  layoutSubviews();
}

KvOnlineProviderPrefPaneView::~KvOnlineProviderPrefPaneView() {
  if (const std::shared_ptr<KvQuickSelectionMenuCtrl> menu = menuCtrl_.lock()) {
    // The delegate goes first, so that closing can't call menuDidClose on a view that is being
    // destroyed.
    menu->setMenuDelegate(nullptr);
    menu->removeAllObservingContexts();
    menu->close();
  }
  // Releasing the wizard takes its view away.
  wizardCtrl_.reset();
  // While the wizard showed, the choices stood outside this view: they go with it.
  if (contentView_ && contentView_->parentWidget() != this) delete contentView_.data();
}

void KvOnlineProviderPrefPaneView::setFrame(const QRectF& frame) {
  // Compared before the base call, after which frame() would already return the new value and no
  // change would show.
  const bool changed = frame != this->frame();
  KvView::setFrame(frame);
  if (changed) layoutSubviews();
}

// Stacks only in a narrow and clearly upright area: 400 wide needs a height of at least 520, while
// at 401 the choices stand side by side whatever the height.
bool KvOnlineProviderPrefPaneView::isStackedForSize(const QSizeF& size) {
  return size.width() <= 400 && size.height() >= 1.3 * size.width();
}

// Places the six parts either in two columns or in one stack. Positions are counted from the
// bottom edge, so the buttons and labels keep their fixed heights and the pictures take up
// whatever height remains.
void KvOnlineProviderPrefPaneView::layoutSubviews() {
  const QRectF b = bounds();
  // While the wizard shows, the choices have no parent and keep their frame; putChoicesBack calls
  // this method again to fit them to the current size.
  if (contentView_ && contentView_->parentWidget() == this) contentView_->setFrame(b);
  // The constructor creates wizardButton_ first and manualImageView_ last, so with both present
  // the other four exist as well.
  if (!wizardButton_ || !manualImageView_) return;
  const double w = b.width(), h = b.height(), x0 = b.x(), bottom = b.y() + h;
  if (!isStackedForSize(b.size())) {
    // The 60 are two outer margins and the gap between the columns, 20 each. A width of 660 gives
    // columns of 300 at x 20 and 340, ending at 640.
    const double c = nearest((w - 60) / 2);
    const double xs[2] = {x0 + 20, x0 + 20 + c + 20};
    KvButton* pictures[2] = {wizardImageView_, manualImageView_};
    KvButton* buttons[2] = {wizardButton_, addNewAccessManuallyButton_};
    KvLabel* labels[2] = {wizardLabel_, manualLabel_};
    for (int i = 0; i < 2; ++i) {
      // From y 20 this height ends exactly at bottom - 172, where the button begins. The label
      // follows 20 below the button and ends 20 above the bottom.
      pictures[i]->setFrame(QRectF(xs[i], 20, c, bottom - 192));
      buttons[i]->setFrame(QRectF(xs[i], bottom - 172, c, 44));
      labels[i]->setFrame(QRectF(xs[i], bottom - 108, c, 88));
    }
    return;
  }
  const double c = nearest(w - 16);
  // The 320 are what the pictures don't get: two buttons of 44, two labels of 88 and seven gaps of
  // 8. At a height of 720 each picture is 200 high: the wizard's group then has its picture at 8,
  // button at 216 and label at 268, the manual group at 364, 572 and 624, ending at 712.
  const double i = nearest((h - 320) / 2);
  const double x = x0 + 8;
  manualImageView_->setFrame(QRectF(x, bottom - 156 - i, c, i));
  wizardImageView_->setFrame(QRectF(x, bottom - 312 - 2 * i, c, i));
  addNewAccessManuallyButton_->setFrame(QRectF(x, bottom - 148, c, 44));
  wizardButton_->setFrame(QRectF(x, bottom - 304 - i, c, 44));
  manualLabel_->setFrame(QRectF(x, bottom - 96, c, 88));
  wizardLabel_->setFrame(QRectF(x, bottom - 252 - i, c, 88));
}

// ---- The wizard ------------------------------------------------------------------------------

void KvOnlineProviderPrefPaneView::showNewWizard() {
  // One wizard at a time: a further press neither replaces the running one nor counts as another
  // start. The pointer is emptied again in releaseWizardAfterThisTurn.
  if (wizardCtrl_) return;
  BreloraStats::sharedStats().incrementCounterForStatsKey(QStringLiteral("wizard_prov_start"));
  wizardCtrl_ = KvWizardServices::installed()->newWizard(onlineManager_, 0, this);
}

// Without its delegate the menu can't report back through menuDidClose, so the reference is
// cleared here by hand.
void KvOnlineProviderPrefPaneView::closeMenuSilently() {
  if (const std::shared_ptr<KvQuickSelectionMenuCtrl> menu = menuCtrl_.lock()) {
    menu->setMenuDelegate(nullptr);
    menu->close();
  }
  menuCtrl_.reset();
}

// Swaps the choices for the given view, which takes over their frame and resizing behaviour. A
// null view closes the menu but leaves the choices in place.
void KvOnlineProviderPrefPaneView::showWizardView(QWidget* view) {
  closeMenuSilently();
  if (!view) return;
  if (contentView_) {
    wizardViewFrame_ = contentView_->frame();
    contentView_->hide();
    // Detached rather than deleted, so the same controls can return. From here on Qt no longer
    // deletes them along with this view, which is why the destructor looks after them.
    contentView_->setParent(nullptr);
  } else {
    wizardViewFrame_ = bounds();
  }
  if (auto* platformView = dynamic_cast<kvp::ViewInterface*>(view)) {
    platformView->setFrame(wizardViewFrame_);
    platformView->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  }
  addSubview(view);
  // Qt hides a widget when its parent changes, so it has to be shown explicitly.
  view->show();
  wizardView_ = view;
}

// Must run before releaseWizardAfterThisTurn, which clears wizardView_: its geometry is the
// fallback when no valid frame was saved. The closing layout then fits the choices to the present
// bounds, which may have changed while they were detached.
void KvOnlineProviderPrefPaneView::putChoicesBack() {
  if (!contentView_) return;
  const QRectF frame = wizardView_ ? wizardView_->geometry() : wizardViewFrame_;
  contentView_->setFrame(wizardViewFrame_.isValid() ? wizardViewFrame_ : frame);
  if (contentView_->parentWidget() != this) addSubview(contentView_);
  contentView_->show();
  layoutSubviews();
}

// Empties wizardCtrl_ immediately, so a new wizard can be started even though the old object lives
// on until the current turn is over.
void KvOnlineProviderPrefPaneView::releaseWizardAfterThisTurn() {
  // The wizard's view is the wizard's: it leaves this view, which may go first.
  if (wizardView_ && wizardView_->parentWidget() == this) {
    wizardView_->hide();
    wizardView_->setParent(nullptr);
  }
  // The wizard is the caller: it goes once its call has returned.
  if (QObject* wizard = wizardCtrl_.release())
    KvDeferredRelease::afterThisTurn(std::shared_ptr<QObject>(wizard));
  wizardView_ = nullptr;
}

void KvOnlineProviderPrefPaneView::wizardWasCanceled() {
  putChoicesBack();
  releaseWizardAfterThisTurn();
}

void KvOnlineProviderPrefPaneView::wizardDidFinishWithObject(kvp::ManagedObject* provider) {
  putChoicesBack();
  showAccountsForOnlineProvider(provider);
  releaseWizardAfterThisTurn();
}

// Shows the accounts linked to the provider, skipping relations without an account. If none are
// left, or the object isn't an online provider, the account display opens without a selection.
void KvOnlineProviderPrefPaneView::showAccountsForOnlineProvider(kvp::ManagedObject* object) {
  KvCOpenDatabaseManager* database =
      onlineManager_ ? onlineManager_->openDatabaseManager() : nullptr;
  if (!database) return;
  QList<kvp::ManagedObject*> accounts;
  if (auto* provider = dynamic_cast<KvCDOnlineProvider*>(object))
    for (KvCDOnlineProviderRelation* relation : provider->account_relations())
      if (KvCDAccount* account = relation ? relation->account() : nullptr) accounts << account;
  if (accounts.isEmpty())
    database->showAccounts();
  else
    database->showAccounts(accounts);
}

// ---- Manual creation -------------------------------------------------------------------------

void KvOnlineProviderPrefPaneView::showQuickSelectionMenuForManuallyMode(KvButton* sender) {
  if (!sender) return;
  if (const std::shared_ptr<KvQuickSelectionMenuCtrl> open = menuCtrl_.lock()) {
    // Read before closing, to tell a repeated press from a press on the other control, which
    // closes this menu and opens a new one there.
    QWidget* pointedAt = open->viewToPointAt();
    closeMenuSilently();
    // A second press on the same control closes the menu.
    if (pointedAt == sender) return;
  }
  QRectF anchor = sender->bounds();
  // On the large picture the menu points at a strip one unit high across the middle instead of at
  // the whole area: with a height of 201 the strip lies at y 100.
  if (sender == manualImageView_.data())
    anchor = QRectF(0, std::floor(anchor.y() + anchor.height() / 2), anchor.width(), 1);
  std::shared_ptr<KvQuickSelectionMenuCtrl> menu =
      KvQuickSelectionMenuCtrl::quickSelectionMenuForViewToPointAtAndFrameInView(sender, anchor);
  if (!menu) return;
  menuCtrl_ = menu;
  menu->setMenuDelegate(this);
  // The guarded pointer turns null when this view is destroyed, so a menu entry chosen after that
  // does nothing.
  QPointer<KvOnlineProviderPrefPaneView> self(this);
  menu->addButtonWithTitleWithTargetAndSelector(QStringLiteral("HBCI/FinTS"), this,
                                                QStringLiteral("addNewHBCISettings:"),
                                                [self](const QVariant&) {
                                                  if (self) self->addNewHBCISettings();
                                                });
  menu->addButtonWithTitleWithTargetAndSelector(
      QStringLiteral("OFX"), this, QStringLiteral("addNewOFXSettings:"), [self](const QVariant&) {
        if (self) self->addNewOFXSettings();
      });
  menu->show();
}

// Reached when the menu closes while its delegate is still set; the next press then opens a fresh
// menu instead of taking this one for open.
void KvOnlineProviderPrefPaneView::menuDidClose(KvQuickSelectionMenuCtrl& /*controller*/) {
  menuCtrl_.reset();
}

// The attempt is counted even if no manager is set or no provider is created. The settings open
// only for a provider that was really returned.
void KvOnlineProviderPrefPaneView::addNewHBCISettings() {
  BreloraStats::sharedStats().incrementCounterForStatsKey(
      QStringLiteral("provider_add_manual_hbci"));
  if (!onlineManager_) return;
  // The list rebuilds inside this call; it frees this view only after the call.
  if (KvCDHBCIProvider* provider = onlineManager_->addNewHBCIProvider())
    showOnlineProvider(provider);
}

void KvOnlineProviderPrefPaneView::addNewOFXSettings() {
  BreloraStats::sharedStats().incrementCounterForStatsKey(
      QStringLiteral("provider_add_manual_ofx"));
  if (!onlineManager_) return;
  if (KvCDOFXProvider* provider = onlineManager_->addNewOFXProvider()) showOnlineProvider(provider);
}

void KvOnlineProviderPrefPaneView::showOnlineProvider(KvCDOnlineProvider* provider) {
  KvCOpenDatabaseManager* database =
      onlineManager_ ? onlineManager_->openDatabaseManager() : nullptr;
  if (provider && database) database->showOnlineProviderSettingsInGui(provider);
}
