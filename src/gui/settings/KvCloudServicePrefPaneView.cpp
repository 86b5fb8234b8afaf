/*
 * Turns the cloud state of one database into a lamp, a text, buttons and a progress bar, and
 * carries out what the buttons ask for. updateGUI reads the state afresh, picks the main button's
 * action and ends with a layout; performMainAction later runs that stored choice. The refresh
 * happens when a database is set, on two notifications and after an action. Deleting the cloud
 * copy or the connection first goes through a question whose button handlers do the work. Errors
 * and questions leave through present.
 */
#include "KvCloudServicePrefPaneView.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QProgressBar>

#include <cmath>

#include "CommandChain.h"
#include "FontTable.h"
#include "KvButton.h"
#include "KvCDatabaseManagerInterface.h"
#include "KvCMainAppManagerInterface.h"
#include "KvCOpenDatabaseManager.h"
#include "KvErrorButtonDefinition.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvPreferencePane.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "SVGData.h"

namespace {

// The lamp as a round light of its colour.
QImage lampImage(KvCloudServicePrefPaneView::Lamp lamp) {
  QColor colour;
  switch (lamp) {
    case KvCloudServicePrefPaneView::Lamp::Red:
      colour = QColor(214, 40, 40);
      break;
    case KvCloudServicePrefPaneView::Lamp::Yellow:
      colour = QColor(235, 180, 20);
      break;
    case KvCloudServicePrefPaneView::Lamp::Green:
      colour = QColor(40, 170, 60);
      break;
    case KvCloudServicePrefPaneView::Lamp::Off:
      colour = QColor(170, 170, 170);
      break;
  }
  // A new image has undefined pixels, so it is cleared to transparent before painting. The
  // circle's outline runs from 4 to 60 and the pen is 3 wide, so the ink reaches from 2.5 to 61.5
  // and the 64 pixel image cuts nothing off.
  QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colour.darker(140), 3));
  painter.setBrush(colour);
  painter.drawEllipse(QRectF(4, 4, 56, 56));
  return image;
}

std::shared_ptr<SVGData> cloudSymbol() {
  std::shared_ptr<SVGData> svg = SVGData::svgNamed(QStringLiteral("svg/cloud.svg"));
  if (svg) svg->setMainColor(KvColor::kavaroMainFontColor().systemColor());
  return svg;
}

KvCDatabaseManagerInterface* databaseManager() {
  KvCMainAppManagerInterface* main = KvCMainAppManagerInterface::defaultManager();
  return main ? main->databaseManager() : nullptr;
}

}  // namespace

// Creates the fixed children before the first updateGUI, which writes to them without null checks.
// The progress bar comes last because layoutSubviews takes its pointer as the sign that the others
// exist.
KvCloudServicePrefPaneView::KvCloudServicePrefPaneView(const QRectF& frame) : KvView(frame) {
  addOrDeleteButton_ = KvPreferencePane::createSettingsButton();
  addOrDeleteButton_->setActionForTarget(QStringLiteral("addOrDeleteiCloudDB:"), this,
                                         [this](const QVariant&) { performMainAction(); });
  addSubview(addOrDeleteButton_);
  removeConnectionButton_ = KvPreferencePane::createSettingsButton();
  removeConnectionButton_->setText(kvp::tr("_REMOVE_CONNECTION_TO_ICLOUD_DB"));
  removeConnectionButton_->setTitle_short(kvp::tr("_REMOVE_CONNECTION_TO_ICLOUD_DB_SHORT"));
  removeConnectionButton_->setActionForTarget(
      QStringLiteral("removeConnectionToDatabaseOniCloud:"), this,
      [this](const QVariant&) { removeConnectionToDatabaseOniCloud(); });
  addSubview(removeConnectionButton_);
  descriptionLabel_ = KvPreferencePane::createSettingsLabelWithText(QString());
  descriptionLabel_->setFont(kvp::FontTable::systemFont(14));
  descriptionLabel_->setLineBreakMode(0);
  addSubview(descriptionLabel_);
  imageView_ = new KvImageView(QRectF(0, 0, 32, 32));
  imageView_->setSvgData(cloudSymbol());
  addSubview(imageView_);
  statusImageView_ = new KvImageView(QRectF(0, 0, 16, 16));
  addSubview(statusImageView_);
  decorationImageView_ = new KvImageView(QRectF(0, 0, 256, 256));
  decorationImageView_->setSvgData(cloudSymbol());
  addSubview(decorationImageView_);
  progressLabel_ = KvPreferencePane::createSettingsLabelWithText(QString());
  progressLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  addSubview(progressLabel_);
  progressbar_ = new QProgressBar(this);
  // Ten steps for each unit of progress: updateGUI multiplies by 10, so a progress of 42.5 is set
  // as 425 and 100 fills the bar.
  progressbar_->setRange(0, 1000);
  progressbar_->setTextVisible(false);
  setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  updateGUI();
  kvp::NotificationCenter& center = kvp::NotificationCenter::defaultCenter();
  for (const QString& name :
       {KvCOpenDatabaseManager::iCloudMetadataUpdatedNotification(),
        QStringLiteral("KvCOpenDatabaseManager_iCloudAvailabilityChangedNotificationName")})
    center.addObserver(
        name, nullptr, [this](const kvp::Notification&) { updateGUI(); }, this);
}

KvCloudServicePrefPaneView::~KvCloudServicePrefPaneView() = default;

void KvCloudServicePrefPaneView::setErrorPresenter(
    std::function<void(const KvErrorPtr&)> presenter) {
  errorPresenter_ = std::move(presenter);
}

// The way out for errors and questions. A null error is ignored, so callers can pass the result of
// an operation without testing it. The presenter wins over the database; with neither, nothing is
// shown and a question's buttons cannot run.
void KvCloudServicePrefPaneView::present(const KvErrorPtr& error) {
  if (!error) return;
  if (errorPresenter_)
    errorPresenter_(error);
  else if (openDatabaseManager_)
    openDatabaseManager_->presentError(error);
}

void KvCloudServicePrefPaneView::setOpenDatabaseManager(KvCOpenDatabaseManager* manager) {
  openDatabaseManager_ = manager;
  updateGUI();
}

void KvCloudServicePrefPaneView::setLamp(Lamp lamp) {
  lamp_ = lamp;
  statusImageView_->setImage(lampImage(lamp));
}

// Can be called on each refresh: an existing button is kept, and removing a missing one does
// nothing. The layout is left to the caller.
void KvCloudServicePrefPaneView::showSystemPrefButton(bool show) {
  if (!show) {
    // deleteLater lets a click handler still on the stack finish. The pointer is cleared at once,
    // because the button lives on until the event loop runs and layoutSubviews would otherwise
    // still make room for it.
    if (showSystemiCloudPrefButton_) showSystemiCloudPrefButton_->deleteLater();
    showSystemiCloudPrefButton_ = nullptr;
    return;
  }
  if (showSystemiCloudPrefButton_) return;
  showSystemiCloudPrefButton_ = KvPreferencePane::createSettingsButton();
  showSystemiCloudPrefButton_->setFrame(QRectF(0, 0, 200, 22));
  showSystemiCloudPrefButton_->setText(kvp::tr("_OPEN_ICLOUD_SYSTEM_PREFERENCES"));
  showSystemiCloudPrefButton_->setActionForTarget(showiCloudPrefsCommand(), this,
                                                  [this](const QVariant&) { showiCloudPrefs(); });
  addSubview(showSystemiCloudPrefButton_);
  // In Qt a child added to a parent that is already visible stays hidden until it is shown.
  showSystemiCloudPrefButton_->show();
}

KvButton* KvCloudServicePrefPaneView::showSystemiCloudPrefButton() const {
  return showSystemiCloudPrefButton_;
}

void KvCloudServicePrefPaneView::showiCloudPrefs() {
  kvp::CommandChain::sendCommand(showiCloudPrefsCommand(), this, this);
}

// Switches visibility without a layout; the caller must lay out afterwards, since layoutSubviews
// reserves rows according to what is hidden.
void KvCloudServicePrefPaneView::showLoadingGui(bool show) {
  progressLabel_->setHidden(!show);
  progressbar_->setHidden(!show);
  imageView_->setHidden(!show);
}

// Decides in a fixed order: no database, sync over wifi, cloud not available, then the normal
// case; each step relies on the earlier ones being ruled out. In the normal case a missing
// password comes before the cloud's answer, so the main button then leads to the hint even if the
// first query has not succeeded.
void KvCloudServicePrefPaneView::updateGUI() {
  const auto titles = [this](bool remove) {
    addOrDeleteButton_->setText(kvp::tr(remove ? "_DELETE_DB_FROM_ICLOUD" : "_ADD_DB_TO_ICLOUD"));
    addOrDeleteButton_->setTitle_short(
        kvp::tr(remove ? "_DELETE_DB_FROM_ICLOUD_SHORT" : "_ADD_DB_TO_ICLOUD_SHORT"));
  };
  const auto action = [this](MainAction chosen) {
    mainAction_ = chosen;
    addOrDeleteButton_->setEnabled(chosen != MainAction::None);
  };
  if (!openDatabaseManager_) {
    titles(false);
    action(MainAction::None);
    addOrDeleteButton_->setHidden(false);
    removeConnectionButton_->setHidden(true);
    descriptionLabel_->setText(QString());
    setLamp(Lamp::Off);
    showLoadingGui(false);
    layoutSubviews();
    return;
  }
  KvCDatabaseManagerInterface* databases = databaseManager();
  const bool marked = openDatabaseManager_->isDatabaseMarkedToSyncWithiCloud();
  const bool connected = openDatabaseManager_->isDatabaseConnectedToiCloud();
  const bool available = databases && databases->iCloudAvailable();
  // The connection can be dropped whenever the database is marked, also while the cloud is not
  // available.
  removeConnectionButton_->setHidden(!marked);
  if (openDatabaseManager_->isDatabaseSyncedOverWifi()) {
    setLamp(Lamp::Red);
    descriptionLabel_->setText(kvp::tr("_ICLOUD_AND_WLAN_SYNC_CONFICT_STATUS") + QLatin1Char('\n') +
                               kvp::tr("_ICLOUD_AND_WLAN_SYNC_CONFICT_STATUS_SOLUTION_ICLOUD")
                                   .arg(kvp::tr("_WLAN_SYNC_TITLE")));
    addOrDeleteButton_->setHidden(true);
    action(MainAction::None);
  } else if (!available) {
    showSystemPrefButton(true);
    descriptionLabel_->setText(kvp::tr("_ICLOUD_NOT_AVAILABLE") + QLatin1Char('\n') +
                               kvp::tr("_ICLOUD_NOT_AVAILABLE_DESC"));
    setLamp(Lamp::Red);
    addOrDeleteButton_->setHidden(false);
    titles(marked);
    action(MainAction::None);
    showLoadingGui(false);
  } else {
    showSystemPrefButton(false);
    addOrDeleteButton_->setHidden(false);
    titles(connected || marked);
    // databases cannot be null here, because available is true only with a manager.
    const bool answered = databases->firstiCloudQuerySucceeded();
    const QString availableText = kvp::tr("_ICLOUD_AVAILABLE") + QLatin1Char('\n');
    if (!openDatabaseManager_->isPasswordProtected()) {
      descriptionLabel_->setText(kvp::tr("_DEFINE_DB_PASSWORD_TO_USE_ICLOUD"));
      setLamp(Lamp::Off);
      action(MainAction::ShowPasswordHint);
    } else if (answered && marked && connected) {
      descriptionLabel_->setText(availableText + kvp::tr("_ICLOUD_FOUND_AND_SYNCED_WITH_ICLOUD"));
      setLamp(Lamp::Green);
      action(MainAction::Delete);
    } else if (answered && marked) {
      // Marked but not connected: the cloud copy is missing. The main button has no action, but
      // the one that drops the connection stays visible because marked is true.
      descriptionLabel_->setText(availableText + kvp::tr("_ICLOUD_FOUND_BUT_DB_MISSING_ON_ICLOUD"));
      setLamp(Lamp::Green);
      action(MainAction::None);
    } else if (answered) {
      descriptionLabel_->setText(availableText + kvp::tr("_ICLOUD_NOT_SYNCED_WITH_ICLOUD"));
      setLamp(Lamp::Green);
      // A database that is not marked may still be connected. With marked false and connected
      // true, title and action both say delete; with both false, both say add.
      action(connected ? MainAction::Delete : MainAction::Add);
    } else {
      // Until the first query succeeds, a missing cloud copy cannot be told from one not seen yet,
      // so no action is offered.
      descriptionLabel_->setText(kvp::tr("_DETECT_ICLOUD_STATUS"));
      setLamp(Lamp::Yellow);
      action(MainAction::None);
    }
    // The transfer calls fill in progress. A download is asked about first and takes precedence
    // over an upload.
    double progress = 0;
    if (openDatabaseManager_->isDownloadingFromiCloud(&progress)) {
      progressbar_->setValue(int(std::lround(progress * 10)));
      progressLabel_->setText(kvp::tr("_ICLOUD_HINT_DATABASE_DOWNLOADING"));
      showLoadingGui(true);
    } else if (openDatabaseManager_->isUploadingToiCloud(&progress)) {
      progressbar_->setValue(int(std::lround(progress * 10)));
      progressLabel_->setText(kvp::tr("_ICLOUD_HINT_DATABASE_UPLOADING"));
      showLoadingGui(true);
    } else {
      showLoadingGui(false);
    }
  }
  layoutSubviews();
}

// ---- Actions ----------------------------------------------------------------------------------

void KvCloudServicePrefPaneView::performMainAction() {
  switch (mainAction_) {
    case MainAction::ShowPasswordHint:
      showPasswordHint();
      break;
    case MainAction::Add:
      addDatabaseToiCloud();
      break;
    case MainAction::Delete:
      deleteDatabaseFromiCloud();
      break;
    case MainAction::None:
      break;
  }
}

void KvCloudServicePrefPaneView::showPasswordHint() {
  present(KvError::errorWithTitleDescription(kvp::tr("_DB_PASSWORD_MISSING"),
                                             kvp::tr("_DEFINE_DB_PASSWORD_TO_USE_ICLOUD")));
  updateGUI();
}

void KvCloudServicePrefPaneView::addDatabaseToiCloud() {
  if (!openDatabaseManager_) return;
  if (!openDatabaseManager_->isPasswordProtected()) {
    showPasswordHint();
    return;
  }
  KvErrorPtr error;
  // Saving follows only when the first step succeeds. Both calls report into the same error, and
  // present skips it if it is still null.
  if (openDatabaseManager_->makeDatabaseAvailableOniCloud(&error))
    openDatabaseManager_->saveChanges(&error);
  present(error);
  updateGUI();
}

void KvCloudServicePrefPaneView::deleteDatabaseFromiCloud() {
  KvErrorPtr question = KvError::questionWithInfoText(kvp::tr("_ICLOUD_REMOVE_DB_QUESTION"),
                                                      kvp::tr("_ICLOUD_DELETE_DB_QUESTION_DESC"));
  // The handlers belong to the question and may run after this view is gone; the guarded pointer
  // is null then and they do nothing.
  const QPointer<KvCloudServicePrefPaneView> self(this);
  question->addButtonWithNameTargetActionParameterObject(
      kvp::tr("_CANCEL"), this,
      [self](QObject*, const QVariant&) {
        if (self) self->updateGUI();
      },
      QVariant());
  question->addButtonWithNameTargetActionParameterObject(
      kvp::tr("_DELETE"), this,
      [self](QObject*, const QVariant&) {
        if (self) self->removeDatabaseFromiCloud();
      },
      QVariant(), KvErrorButtonDefinition::Destructive);
  present(question);
}

void KvCloudServicePrefPaneView::removeDatabaseFromiCloud() {
  if (!openDatabaseManager_) return;
  KvErrorPtr error;
  openDatabaseManager_->disconnectDatabaseFromiCloud(&error);
  // The question is still closing: the error follows it.
  if (error) {
    const QPointer<KvCloudServicePrefPaneView> self(this);
    // The lambda holds its own copy of the error pointer, as the local one is gone when the timer
    // fires. With this as context, Qt drops the call if the view is destroyed first.
    QTimer::singleShot(10, this, [self, error] {
      if (self) self->present(error);
    });
  }
  updateGUI();
}

void KvCloudServicePrefPaneView::removeConnectionToDatabaseOniCloud() {
  KvErrorPtr question =
      KvError::questionWithInfoText(kvp::tr("_ICLOUD_DELETE_ICLOUD_DB_CONNECTION_QUESTION"),
                                    kvp::tr("_ICLOUD_DELETE_ICLOUD_DB_CONNECTION_QUESTION_DESC"));
  const QPointer<KvCloudServicePrefPaneView> self(this);
  question->addButtonWithNameTargetActionParameterObject(
      kvp::tr("_CANCEL"), this,
      [self](QObject*, const QVariant&) {
        if (self) self->updateGUI();
      },
      QVariant());
  question->addButtonWithNameTargetActionParameterObject(
      kvp::tr("_DELETE"), this,
      [self](QObject*, const QVariant&) {
        if (self) self->deleteConnectionToiCloudDatabase();
      },
      QVariant(), KvErrorButtonDefinition::Destructive);
  present(question);
}

void KvCloudServicePrefPaneView::deleteConnectionToiCloudDatabase() {
  if (openDatabaseManager_) openDatabaseManager_->deleteOnlyConnectionToiCloudDatabase();
  updateGUI();
}

// ---- Layout -----------------------------------------------------------------------------------

void KvCloudServicePrefPaneView::setFrame(const QRectF& frame) {
  // Compared before the base class takes the new frame. Children are placed relative to this view,
  // so a mere move needs no new layout.
  const bool changed = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (changed) layoutSubviews();
}

void KvCloudServicePrefPaneView::layoutSubviews() {
  if (!progressbar_) return;
  constexpr double M = KvPreferencePane::paneViewBorderMargin;
  const QRectF b = bounds();
  const double W = b.width(), H = b.height();
  // Takes off three margins and the lamp's width of 16: left edge, gap between lamp and text,
  // right edge. The lower bound keeps a very narrow view from producing a negative width.
  const double textWidth = std::max(0.0, W - 3 * M - 16);
  const double h = descriptionLabel_->currentNeededSizeForWidth(textWidth).height();
  statusImageView_->setFrame(QRectF(M, M, 16, std::max(16.0, h)));
  descriptionLabel_->setFrame(QRectF(2 * M + 16, M, textWidth, h));
  double y = M + h + 10;
  if (showSystemiCloudPrefButton_) {
    const double width = std::ceil(showSystemiCloudPrefButton_->neededWidth());
    const double height = std::ceil(showSystemiCloudPrefButton_->neededSize().height());
    showSystemiCloudPrefButton_->setFrame(QRectF(2 * M + 16, y, width, height));
    y += height + M;
  }
  const double a = addOrDeleteButton_->neededWidth();
  const double r = removeConnectionButton_->neededWidth();
  const bool mainShown = !addOrDeleteButton_->isHidden();
  const bool removeShown = !removeConnectionButton_->isHidden();
  // Side by side if both fit with a gap of 8. With needed widths of 120 and 150 and 300 usable,
  // the total of 278 fits; with 260 usable they are stacked, both 150 wide. Hidden buttons count
  // too, so the choice does not flip merely because one appears.
  if (a + 8 + r <= W - 2 * M) {
    addOrDeleteButton_->setFrame(QRectF(M, y, a, 22));
    removeConnectionButton_->setFrame(QRectF(mainShown ? M + a + 8 : M, y, r, 22));
  } else {
    const double width = std::min(std::max(a, r), std::max(0.0, W - 2 * M));
    addOrDeleteButton_->setFrame(QRectF(M, y, width, 22));
    removeConnectionButton_->setFrame(QRectF(M, y + 32, width, 22));
    if (removeShown) y += 32;
  }
  y += 32;
  if (!imageView_->isHidden() || !progressbar_->isHidden()) {
    imageView_->setFrame(QRectF(M, y, 32, 32));
    // The symbol's row is 32 high; the bar is 20 high and moved down by 6 to sit in its middle.
    progressbar_->setGeometry(QRectF(M + 42, y + 6, std::max(0.0, W - 2 * M - 42), 20).toRect());
    y += 34;
  }
  if (!progressLabel_->isHidden()) {
    progressLabel_->setFrame(QRectF(M, y, std::max(0.0, W - 2 * M), 22));
    y += 22 + M;
  }
  // The space left above the bottom margin goes to the large cloud, which is hidden below 64
  // instead of squeezed. With 300 usable it is 256 wide and starts 22 to the right of the margin.
  const double rest = H - y - M;
  decorationImageView_->setHidden(rest < 64);
  if (rest >= 64) {
    const double width = std::min(256.0, std::max(0.0, W - 2 * M));
    decorationImageView_->setFrame(QRectF(M + (W - 2 * M - width) / 2, y, width, rest));
  }
}
