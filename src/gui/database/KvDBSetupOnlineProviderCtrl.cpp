/*
 * Builds the pane with the three choices and runs the one picked, ending the step through the
 * set-up controller. File import adds its accounts at once and finishes; the two online-banking
 * choices create a wizard, which reports back through showWizardView, wizardDidFinishWithObject
 * and wizardWasCanceled. While wizard pages are on show, the background view with the tiles is
 * taken out of the pane but kept, and it returns when the wizard ends. A created provider is
 * handed to the controller before the step is closed, while cancelling leaves the tiles ready for
 * another choice.
 */
#include "KvDBSetupOnlineProviderCtrl.h"

#include <algorithm>
#include <cmath>

#include "BreloraStats.h"
#include "FontTable.h"
#include "KvButton.h"
#include "KvCDAccountList.h"
#include "KvCOpenDatabaseManager.h"
#include "KvDBSetupCtrl.h"
#include "KvCEntityManagerFactory.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvScrollView.h"
#include "KvVisualEffectView.h"
#include "KvWizardServices.h"
#include "Localization.h"
#include "ManagedObjectContext.h"
#include "SVGData.h"

namespace {

QString setupPaneText(const char* key) { return kvp::tr(key, "KvDBSetupLocalizable"); }

void setObjectColor(kvp::ManagedObject* object, const KvColor& color) {
  object->setValueForKey(color.data(), QStringLiteral("color"));
}

}  // namespace

KvDBSetupOnlineProviderCtrl::KvDBSetupOnlineProviderCtrl() { loadGui(); }

KvDBSetupOnlineProviderCtrl::~KvDBSetupOnlineProviderCtrl() {
  // The wizard goes first: it was given this object to call back, and the views still exist at
  // this point.
  wizard_.reset();
  delete wizardView_.data();
  delete paneView_.data();
}

KvVisualEffectView* KvDBSetupOnlineProviderCtrl::backgroundView() const { return backgroundView_; }

KvScrollView* KvDBSetupOnlineProviderCtrl::scrollView() const { return scrollView_; }

KvView* KvDBSetupOnlineProviderCtrl::setupView() { return paneView_; }

QWidget* KvDBSetupOnlineProviderCtrl::firstResponderObject() const { return tiles_[0].button; }

void KvDBSetupOnlineProviderCtrl::loadGui() {
  if (paneView_) return;
  auto* pane = new KvView(QRectF(0, 0, 300, 300));
  pane->setViewDelegate(this);
  paneView_ = pane;
  auto* background = new KvVisualEffectView(pane->bounds());
  pane->addSubview(background);
  backgroundView_ = background;
  // The choices scroll in a pane lower than they are (a window at ratio 2 or on a small screen):
  // none is out of reach and the first title is not under the window's top bar.
  auto* scroll = new KvScrollView(pane->bounds());
  background->addSubview(scroll);
  scrollView_ = scroll;
  // Asked once, while the tiles are built: a wizard installed later does not enable them.
  const bool wizard = KvWizardServices::installed()->hasWizard();
  // The order fixes the tile index: 0 is file import, 1 HBCI and 2 OFX, as the header's accessors
  // and firstResponderObject expect. The US description takes the file-import title as its
  // argument.
  const struct {
    const char* svg;
    const char* title;
    QString description;
    void (KvDBSetupOnlineProviderCtrl::*action)();
    bool enabled;
  } choices[] = {
      {"setup_file_import_mode.svg", "_USE_FILE_IMPORT_LABEL",
       setupPaneText("_USE_FILE_IMPORT_DESC"), &KvDBSetupOnlineProviderCtrl::useFileImportAction,
       true},
      {"setup_online_provider_gemany.svg", "_USE_GERMAN_ONLINE_PROVIDER_LABEL",
       setupPaneText("_USE_GERMAN_ONLINE_PROVIDER_DESC"),
       &KvDBSetupOnlineProviderCtrl::useHBCIImportAction, wizard},
      {"setup_online_provider_us.svg", "_USE_US_ONLINE_PROVIDER_LABEL",
       setupPaneText("_USE_US_ONLINE_PROVIDER_DESC").arg(setupPaneText("_USE_FILE_IMPORT_LABEL")),
       &KvDBSetupOnlineProviderCtrl::useOFXImportAction, wizard},
  };
  for (int i = 0; i < 3; ++i) {
    Tile& tile = tiles_[i];
    auto* image = new KvImageView(QRectF(0, 0, 96, 96));
    if (std::shared_ptr<SVGData> svg =
            SVGData::svgNamed(QStringLiteral("svg/") + QString::fromLatin1(choices[i].svg))) {
      svg->setMainColor(KvColor::kavaroNormalTextColor().systemColor());
      image->setSvgData(svg);
    }
    auto* label = new KvLabel(QRectF(0, 0, 300, 22));
    label->setFont(kvp::FontTable::fontWithNameOrSystem(QStringLiteral("HelveticaNeue-Thin"), 16));
    label->setTextColor(KvColor::kavaroNormalTextColor());
    label->setText(setupPaneText(choices[i].title));
    auto* desc = new KvLabel(QRectF(0, 0, 300, 40));
    desc->setFont(kvp::FontTable::systemFont(11));
    desc->setTextColor(KvColor::kavaroSubTextColor());
    desc->setLineBreakMode(0);
    desc->setText(choices[i].description);
    if (!choices[i].enabled) {
      // A choice that cannot start is drawn faded.
      label->setTextColor(KvColor::kavaroNormalTextColor().colorWithNewAlpha(0.4));
      desc->setTextColor(KvColor::kavaroSubTextColor().colorWithNewAlpha(0.4));
    }
    auto* button = new KvButton(QRectF(0, 0, 500, 104));
    button->setButtonStyle(1);
    button->setText(QString());
    button->setHighlightColor(KvColor(0, 0, 0, 0.2));
    button->setDrawsBackground(false);
    // Copied out because choices is a local array, gone by the time the button is clicked.
    const auto action = choices[i].action;
    button->setActionForTarget(QStringLiteral("useChoice:"), this,
                               [this, action](const QVariant&) { (this->*action)(); });
    // Without a wizard the online-banking choices cannot start.
    button->setEnabled(choices[i].enabled);
    for (QWidget* part : {static_cast<QWidget*>(image), static_cast<QWidget*>(label),
                          static_cast<QWidget*>(desc)}) {
      scroll->addSubviewScrollable(part);
      part->setEnabled(choices[i].enabled);
    }
    // Added after the picture and texts so that it lies over them and takes clicks anywhere on the
    // tile.
    scroll->addSubviewScrollable(button);
    tile = Tile{image, label, desc, button};
  }
  // Key-view loop: file import → German → US → file import.
  QWidget::setTabOrder(tiles_[0].button, tiles_[1].button);
  QWidget::setTabOrder(tiles_[1].button, tiles_[2].button);
  layoutSubviews();
}

// Places the picture on the left and the texts beside it, 116 being the picture's 96 and a gap of
// 20, then centres the whole where there is height to spare. For a 500 × 120 frame, r is 492 × 112
// and the texts are 376 wide; a title height of 20 and a description height of 30 give v = 104 and
// a = 4, so the picture starts 8 below the frame's top and the description 48.
void KvDBSetupOnlineProviderCtrl::layoutTileInFrame(const Tile& tile, const QRectF& frame) {
  if (!tile.image || !tile.label || !tile.descLabel || !tile.button) return;
  const QRectF r = frame.adjusted(4, 4, -4, -4);
  const double textX = r.x() + 116, textWidth = r.width() - 116;
  const double t = std::ceil(tile.label->currentNeededSizeForWidth(textWidth).height());
  // A description taller than the room under the title is cut to it. With a title of 20 in a 120
  // high frame that is 72, and v becomes 20 + 28 + 72 = 120, so the button covers exactly the
  // frame.
  const double d =
      std::min(r.height() - (t + 20),
               std::ceil(tile.descLabel->currentNeededSizeForWidth(textWidth).height()));
  const double v = std::max(t + 28 + d, 104.0);
  const double a = r.height() > v ? std::floor((r.height() - v) / 2) : 0;
  tile.image->setFrame(QRectF(r.x(), r.y() + a, 96, 96));
  tile.label->setFrame(QRectF(textX, r.y() + a, textWidth, t));
  tile.descLabel->setFrame(QRectF(textX, r.y() + a + t + 20, textWidth, d));
  tile.button->setFrame(QRectF(frame.x(), frame.y() + a, frame.width(), v));
}

void KvDBSetupOnlineProviderCtrl::layoutSubviews() {
  if (!paneView_) return;
  const QRectF pane = paneView_->bounds();
  if (backgroundView_) backgroundView_->setFrame(pane);
  if (auto* view = dynamic_cast<kvp::ViewInterface*>(wizardView_.data())) view->setFrame(pane);
  // The tiles are laid out in the scrolled document: as high as the pane, or as the tiles with
  // a margin above and below where the pane is lower.
  double width = pane.width(), height = pane.height();
  if (scrollView_) {
    scrollView_->setFrame(QRectF(QPointF(0, 0), pane.size()));
    height = std::max(pane.height(), kTilesHeight + 2 * kTilesMargin);
    scrollView_->setScrollableContentSize(QSizeF(pane.width(), height));
    width = scrollView_->contentSizeOfScrollableContent().width();
  }
  // A pane 360 high gets a document of 440, so y is 20 and the tiles start at 20, 160 and 300, the
  // last ending at 420. In a pane 700 high y is 150. The step of 140 is a tile's 120 and a gap of
  // 20.
  const double x = std::round((width - 500) / 2);
  const double y = std::round((height - kTilesHeight) / 2);
  for (int i = 0; i < 3; ++i) layoutTileInFrame(tiles_[i], QRectF(x, y + 140 * i, 500, 120));
}

void KvDBSetupOnlineProviderCtrl::viewFrameDidChangeFrame(KvView& view, const QRectF& /*frame*/) {
  if (&view == paneView_.data()) layoutSubviews();
}

void KvDBSetupOnlineProviderCtrl::useFileImportAction() {
  // The result is not looked at: the step is finished even when no accounts were created, for
  // instance because the main list does not hold exactly one.
  if (setupCtrl_ && setupCtrl_->openDatabaseManager()) createStandardBankAccounts();
  if (setupCtrl_) setupCtrl_->finishCurrentSetupAndLoadNextSetupPane();
}

bool KvDBSetupOnlineProviderCtrl::createStandardBankAccounts() {
  KvCOpenDatabaseManager* manager = setupCtrl_ ? setupCtrl_->openDatabaseManager() : nullptr;
  kvp::ManagedObject* user = manager ? manager->currentUser() : nullptr;
  kvp::ManagedObjectContext* context = manager ? manager->managedObjectContext() : nullptr;
  auto* mainList =
      user ? dynamic_cast<KvCDAccountList*>(user->relatedObject(QStringLiteral("mainAccountList")))
           : nullptr;
  // The conditions are checked before the first insert, so false means that nothing was added.
  if (!context || !mainList || mainList->countOfIncludedAccounts() != 1) return false;
  const QString currency = user->valueForKey(QStringLiteral("main_currency")).toString();
  const QString holder = KvCEntityManagerFactory::installed()->nameOfLoggedInPerson();

  kvp::ManagedObject* folder =
      context->insertNewObjectForEntityForName(QStringLiteral("AccountList"));
  folder->setValueForKey(kvp::tr("_ACCOUNTS"), QStringLiteral("title"));
  folder->setValueForKey(currency, QStringLiteral("currency"));
  setObjectColor(folder, KvColor::randomColorWithAlpha(1.0));
  // The list relation builds the tree: the folder hangs under the main list and both accounts
  // under the folder.
  folder->setRelatedObject(QStringLiteral("list"), mainList);

  const struct {
    const char* title;
    const char* image;
    KvColor color;
  } rows[] = {{"_BANK_ACCOUNT", nullptr, KvColor(0.94, 0.5, 0.55, 1)},
              {"_CREDIT_CARD", "#creditcard", KvColor(0.23, 0.7, 0.85, 1)}};
  for (const auto& row : rows) {
    kvp::ManagedObject* account =
        context->insertNewObjectForEntityForName(QStringLiteral("Account"));
    account->setValueForKey(kvp::tr(row.title), QStringLiteral("title"));
    account->setValueForKey(currency, QStringLiteral("currency"));
    account->setRelatedObject(QStringLiteral("list"), folder);
    account->setValueForKey(holder, QStringLiteral("holder_name"));
    if (row.image)
      account->setValueForKey(QString::fromLatin1(row.image), QStringLiteral("image_name"));
    setObjectColor(account, row.color);
  }
  return true;
}

void KvDBSetupOnlineProviderCtrl::startWizradForOFX(bool ofx) {
  KvCOpenDatabaseManager* manager = setupCtrl_ ? setupCtrl_->openDatabaseManager() : nullptr;
  // A click while a wizard is running starts no second one and is not counted.
  if (wizard_ || !manager) return;
  BreloraStats::sharedStats().incrementCounterForStatsKey(
      ofx ? QStringLiteral("wizard_prov_setup_ofx_start")
          : QStringLiteral("wizard_prov_setup_hbci_start"));
  // The wizard gets this object for its callbacks. If none is created, wizard_ stays empty and the
  // tiles stay on show, so another click can try again.
  wizard_ = KvWizardServices::installed()->newWizard(manager->onlineManager(), ofx ? 2 : 1, this);
}

void KvDBSetupOnlineProviderCtrl::showWizardView(QWidget* view) {
  if (!view || !paneView_) return;
  // The same view may be shown again, so only a different page is retired, and with deleteLater
  // because it may still be in the call that brings the next one.
  if (wizardView_ && wizardView_.data() != view) {
    wizardView_->hide();
    wizardView_->deleteLater();
  }
  if (backgroundView_) {
    backgroundView_->hide();
    backgroundView_->setParent(nullptr);
  }
  if (auto* platformView = dynamic_cast<kvp::ViewInterface*>(view))
    platformView->setFrame(paneView_->bounds());
  paneView_->addSubview(view);
  view->show();
  wizardView_ = view;
}

void KvDBSetupOnlineProviderCtrl::putBackgroundBack() {
  // The parent tells whether the tiles were taken out at all. The pane may have been resized
  // meanwhile, hence the new frame.
  if (backgroundView_ && paneView_ && backgroundView_->parentWidget() != paneView_) {
    backgroundView_->setFrame(paneView_->bounds());
    paneView_->addSubview(backgroundView_);
    backgroundView_->show();
  }
  // The page may be in use by its caller: it goes on the next turn.
  if (wizardView_) {
    wizardView_->hide();
    wizardView_->deleteLater();
    wizardView_ = nullptr;
  }
}

void KvDBSetupOnlineProviderCtrl::wizardDidFinishWithObject(kvp::ManagedObject* provider) {
  putBackgroundBack();
  // Stored before the step is finished below, since finishing can end the set-up, and the
  // controller then shows the accounts of this provider. A null provider is stored too, but leaves
  // the step open with the tiles.
  if (setupCtrl_) setupCtrl_->setCreatedProvider(provider);
  // The wizard may be the caller: it goes once its call has returned.
  if (QObject* old = wizard_.release()) old->deleteLater();
  if (provider && setupCtrl_) setupCtrl_->finishCurrentSetupAndLoadNextSetupPane();
}

// Does not finish the step: the stored version stays as it is, and with wizard_ empty a new wizard
// can be started from the tiles.
void KvDBSetupOnlineProviderCtrl::wizardWasCanceled() {
  putBackgroundBack();
  if (QObject* old = wizard_.release()) old->deleteLater();
}
