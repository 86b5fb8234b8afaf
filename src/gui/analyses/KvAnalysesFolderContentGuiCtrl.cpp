/*
 * Builds the view tree of one folder's pane and keeps its text current. loadGui makes the tree
 * once; addToContainerView and removeFromSuperView only move it in and out of a container, and
 * unloadGui destroys it. Folder changes arrive through setList or the managers' callbacks and end
 * in updateFromList, while size changes arrive through the view delegate and end in
 * layoutContentView; both refit the font. Folder and managers may be set before loadGui, because
 * updateFromList returns early without a label and loadGui calls it itself. The settings popover
 * is created on first use and reports its closing back here.
 */
#include "KvAnalysesFolderContentGuiCtrl.h"

#include <cmath>

#include "FontTable.h"
#include "KvAnalysesFolderSettingsGuiCtrl.h"
#include "KvCChartsManager.h"
#include "KvCDAnalysesList.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCReportsManager.h"
#include "KvFunctionBar.h"
#include "KvFunctionBarButton.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "SVGData.h"

namespace {

// Side of the square picture. The label's fixed offsets in layoutContentView assume this value, so
// change them together.
constexpr double kPicture = 300;
constexpr double kBarHeight = 44;
// The size the fitting starts from, and so the largest the text can get.
constexpr double kFontSize = 36;

// A folder counts as live only while it is not marked deleted and still belongs to a context; a
// non-null pointer alone is not enough.
bool isLive(const KvCDAnalysesList* list) {
  return list && !list->isDeleted() && list->managedObjectContext();
}

}  // namespace

KvAnalysesFolderContentGuiCtrl::KvAnalysesFolderContentGuiCtrl() = default;

KvAnalysesFolderContentGuiCtrl::~KvAnalysesFolderContentGuiCtrl() {
  // The delegate is cleared first, so that closing the popover does not call
  // analyserObjectGuiDidClose on an object being destroyed.
  if (folderSettingsCtrl_) {
    folderSettingsCtrl_->setDelegate(nullptr);
    folderSettingsCtrl_->closeSettings();
  }
  setChartMgr(nullptr);
  unloadGui();
}

QString KvAnalysesFolderContentGuiCtrl::descriptionForList(KvCDAnalysesList* list) {
  if (!isLive(list)) return QString();
  const QString name = list->name().isEmpty() ? kvp::tr("_FOLDER_WITHOUT_TITLE") : list->name();
  const qint64 charts = list->countOfIncludedCharts(), reports = list->countOfIncludedReports();
  // Only exactly 1 takes the singular text. With 1 chart and 0 reports the lines are the one-chart
  // text and the plural report text with 0 filled in. The name is joined on afterwards and never
  // goes through arg(), so a "%1" typed in a name stays as it is.
  const QString chartText = charts == 1 ? kvp::tr("_ANALYSES_FOLDER_COUNT_ONE_CHART")
                                        : kvp::tr("_ANALYSES_FOLDER_COUNT_X_CHARTS").arg(charts);
  const QString reportText = reports == 1
                                 ? kvp::tr("_ANALYSES_FOLDER_COUNT_ONE_REPORT")
                                 : kvp::tr("_ANALYSES_FOLDER_COUNT_X_REPORTS").arg(reports);
  return name + QStringLiteral("\n\n") + chartText + QLatin1Char('\n') + reportText;
}

void KvAnalysesFolderContentGuiCtrl::loadGui() {
  if (contentView_) return;
  auto* content = new KvView(QRectF(0, 0, kPicture, kPicture));
  content->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  contentView_ = content;
  imageView_ = new KvImageView(QRectF(0, 0, kPicture, kPicture), content);
  imageView_->setSvgData(SVGData::svgNamed(QStringLiteral("svg/folder.svg")));
  descriptionLabel_ = new KvLabel(QRectF(0, 0, kPicture, kPicture), content);
  descriptionLabel_->setLineBreakMode(0);
  descriptionLabel_->setAlignment(Qt::AlignHCenter);
  descriptionLabel_->setFont(
      kvp::FontTable::fontWithNameOrSystem(QStringLiteral("HelveticaNeue"), kFontSize));
  functionBar_ = new KvFunctionBar(QRectF(0, 0, 320, kBarHeight), content);
  functionBar_->setBarStyle(20);
  functionBar_->setAutoHideBar(true);
  std::shared_ptr<SVGData> icon = SVGData::svgNamed(QStringLiteral("svg/analyser_settings.svg"));
  if (icon) {
    icon->setMainColor(KvColor::whiteColor().systemColor());
    icon->setBorderColor(KvColor::grayColor().systemColor());
  }
  // The handler reads folderSettingsBtn_ when it is clicked, not when it is created, so it sees
  // the button that this very assignment stores.
  folderSettingsBtn_ = functionBar_->addRightBarButtonWithSVGData(
      std::move(icon), this, QStringLiteral("showFolderSettings:"),
      [this](const QVariant&) { showFolderSettings(folderSettingsBtn_); });
  applyThemeColors();
  // Attached only after all the children exist: a frame change leads to layoutContentView, which
  // checks contentView_ but uses the picture, label and bar unchecked.
  content->setViewDelegate(this);
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { applyThemeColors(); }, content);
  updateFromList();
  layoutContentView();
}

void KvAnalysesFolderContentGuiCtrl::applyThemeColors() {
  if (!contentView_) return;
  const KvColor label = KvColor::colorWithName(QStringLiteral("kavaroAnalysesLabelFontColor"));
  contentView_->setBackgroundColor(
      KvColor::colorWithName(QStringLiteral("kavaroAnalysesHintBackgroundColor")));
  // The picture's data is recoloured in place, with the fill at half opacity under a full-strength
  // outline. The image view is not given new data by this, hence the explicit update() below.
  if (const std::shared_ptr<SVGData> svg = imageView_->svgData()) {
    svg->setMainColor(label.colorWithNewAlpha(0.5).systemColor());
    svg->setBorderColor(label.systemColor());
  }
  imageView_->update();
  descriptionLabel_->setTextColor(label);
}

void KvAnalysesFolderContentGuiCtrl::addToContainerView(QWidget* container) {
  if (!container || !contentView_) return;
  // The view takes the container's size at its origin. Qt leaves a widget hidden after setParent,
  // so show() is needed each time, and the closing layout does not rely on a frame callback having
  // come. Does nothing before loadGui.
  contentView_->setFrame(QRectF(QPointF(), QSizeF(container->size())));
  contentView_->setParent(container);
  contentView_->show();
  layoutContentView();
}

void KvAnalysesFolderContentGuiCtrl::removeFromSuperView() {
  if (!contentView_) return;
  // A widget without a parent is a top-level window, so it is left hidden. It stays allocated and
  // can be added to a container again until unloadGui.
  contentView_->hide();
  contentView_->setParent(nullptr);
}

void KvAnalysesFolderContentGuiCtrl::unloadGui() {
  if (!contentView_) return;
  // The delegate goes first, so the view cannot call back while it is being deleted. The children
  // die with their parent, and their plain pointers are reset because updateFromList and
  // analyserObjectGuiDidClose test them to see whether the views exist.
  contentView_->setViewDelegate(nullptr);
  delete contentView_.data();
  contentView_ = nullptr;
  imageView_ = nullptr;
  descriptionLabel_ = nullptr;
  functionBar_ = nullptr;
  folderSettingsBtn_ = nullptr;
}

QString KvAnalysesFolderContentGuiCtrl::titleOfPane() const { return kvp::tr("_FOLDER"); }

void KvAnalysesFolderContentGuiCtrl::setList(KvCDAnalysesList* list) {
  // The same pointer is no change here; edits to the folder already shown arrive through
  // updateAnalysesListKeyPath and analysesListsUpdated.
  if (list == list_) return;
  list_ = list;
  updateFromList();
}

void KvAnalysesFolderContentGuiCtrl::setChartMgr(KvCChartsManager* manager) {
  if (manager == chartMgr_) return;
  // Both old managers are left before either pointer is replaced, since the reports manager is
  // derived from the charts manager and changes with it. Without a database, or when its reports
  // manager is of another type, reportsMgr_ is null and only chart notices arrive.
  if (chartMgr_) chartMgr_->removeChartsGuiController(this);
  if (reportsMgr_) reportsMgr_->removeReportGuiController(this);
  chartMgr_ = manager;
  KvCOpenDatabaseManager* database = manager ? manager->openDatabaseManager() : nullptr;
  reportsMgr_ = database ? dynamic_cast<KvCReportsManager*>(database->reportsManager()) : nullptr;
  if (chartMgr_) chartMgr_->addChartsGuiController(this);
  if (reportsMgr_) reportsMgr_->addReportGuiController(this);
}

void KvAnalysesFolderContentGuiCtrl::updateFromList() {
  if (!descriptionLabel_) return;
  descriptionLabel_->setText(descriptionForList(list_));
  fitDescriptionFont();
}

void KvAnalysesFolderContentGuiCtrl::fitDescriptionFont() {
  // The font shrinks until the text fits the label.
  const QRectF frame = descriptionLabel_->frame();
  // Each fit starts again from the full size, so a shorter name or a larger frame lets the text
  // grow back. Sizes run from 36 down to 9 in steps of 1; text that does not fit even at 9 stays
  // at 9.
  QFont font = kvp::FontTable::fontWithNameOrSystem(QStringLiteral("HelveticaNeue"), kFontSize);
  for (double size = kFontSize; size > 8; size -= 1) {
    font = kvp::FontTable::fontWithSize(font, size);
    descriptionLabel_->setFont(font);
    // The label measures with its own font, so the font is set before asking. The huge width rules
    // out wrapping: the result is the width of the longest line and the height of the explicit
    // lines.
    const QSizeF needed = descriptionLabel_->currentNeededSizeForWidth(99999999.9);
    if (needed.width() <= frame.width() && needed.height() <= frame.height()) break;
  }
  descriptionLabel_->update();
}

void KvAnalysesFolderContentGuiCtrl::layoutContentView() {
  if (!contentView_) return;
  const QRectF b = contentView_->bounds();
  // In bounds of 800 by 600 the picture starts at 250, 150 and the label covers 290 to 510 across
  // and 275 to 395 down. In a pane narrower than 300 the left edge turns negative, so the picture
  // stays centred and is cut off on both sides.
  const double left = std::round(b.x() + (b.width() - kPicture) / 2);
  const double top = std::round(b.y() + (b.height() - kPicture) / 2);
  imageView_->setFrame(QRectF(left, top, kPicture, kPicture));
  // The text sits in the folder's body below its tab (the picture's 32-point grid: the body
  // runs from 3 to 29 across and from 12.5 to 27 down), the font shrinking until it fits.
  descriptionLabel_->setFrame(QRectF(left + 40, top + 125, 220, 120));
  fitDescriptionFont();
  functionBar_->setFrame(QRectF(b.x(), b.bottom() - kBarHeight, b.width(), kBarHeight));
}

void KvAnalysesFolderContentGuiCtrl::showFolderSettings(QObject* sender) {
  openSettings(sender, std::nullopt);
}

void KvAnalysesFolderContentGuiCtrl::showFolderSettingsWithArrowDirection(QObject* sender,
                                                                          int arrowDirection) {
  openSettings(sender, arrowDirection);
}

void KvAnalysesFolderContentGuiCtrl::openSettings(QObject* sender,
                                                  std::optional<int> arrowDirection) {
  // Also covers a folder deleted while the pane still points to it.
  if (!isLive(list_) || !chartMgr_) return;
  if (!folderSettingsCtrl_) {
    folderSettingsCtrl_ = std::make_unique<KvAnalysesFolderSettingsGuiCtrl>();
    folderSettingsCtrl_->setDelegate(this);
  }
  // The button toggles the popover of its own folder.
  if (folderSettingsCtrl_->isShowing() && folderSettingsCtrl_->currentList() == list_) {
    folderSettingsCtrl_->closeSettings();
    return;
  }
  auto* view = qobject_cast<QWidget*>(sender);
  // A sender that is not a widget falls back to the bar's button, and a requested arrow direction
  // is then ignored, as it was meant for the sender's own place.
  QWidget* anchor = view ? view : static_cast<QWidget*>(folderSettingsBtn_);
  if (!anchor) return;
  if (view && arrowDirection)
    folderSettingsCtrl_->showSettingsForViewForAnalysesListWithChartsManagerArrowDirection(
        anchor, list_, chartMgr_, *arrowDirection);
  else
    folderSettingsCtrl_->showSettingsForViewForAnalysesListWithChartsManager(anchor, list_,
                                                                             chartMgr_);
  // The bar stays out while the popover shows, as the popover may be anchored to its button. This
  // comes after showing, because opening for another folder first closes the old popover, and that
  // notice turns auto-hiding on again.
  if (folderSettingsCtrl_->isShowing() && functionBar_) functionBar_->setAutoHideBar(false);
}

void KvAnalysesFolderContentGuiCtrl::analyserObjectGuiDidClose(QObject& /*controller*/) {
  // If a popover is showing when the notice comes, the bar must stay pinned.
  if (folderSettingsCtrl_ && folderSettingsCtrl_->isShowing()) return;
  if (functionBar_) functionBar_->setAutoHideBar(true);
}

void KvAnalysesFolderContentGuiCtrl::viewFrameDidChangeFrame(KvView& view, const QRectF&) {
  if (&view == contentView_.data()) layoutContentView();
}

// A tree change may have deleted the folder or altered its counts; a folder no longer live gives
// an empty text.
void KvAnalysesFolderContentGuiCtrl::analysesListsUpdated() { updateFromList(); }

void KvAnalysesFolderContentGuiCtrl::updateAnalysesListKeyPath(KvCDAnalysesList* list,
                                                               const QString& /*keyPath*/) {
  if (list && list == list_) updateFromList();
}

void KvAnalysesFolderContentGuiCtrl::chartManagerWillDeallocate(KvCChartsManager* manager) {
  // Only the pointer is dropped, with no call into the dying manager. openSettings does nothing
  // while it is null.
  if (manager && manager == chartMgr_) chartMgr_ = nullptr;
}

void KvAnalysesFolderContentGuiCtrl::reportManagerWillDeallocate(KvCReportsManager* manager) {
  if (manager && manager == reportsMgr_) reportsMgr_ = nullptr;
}
