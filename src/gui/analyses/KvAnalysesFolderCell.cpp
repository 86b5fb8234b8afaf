/*
 * Shows an analyses folder as a list row with an icon, an open/close indicator and a text counting
 * its charts and reports. A newly set folder and the charts manager's messages lead to
 * updateFromAnalysesList, which reads the folder afresh. A click on the indicator does not change
 * the folder here but asks the charts manager of the folder's own database, and the row is then
 * read again. The manager holds a pointer to the cell while it listens, so the cell signs off
 * before it changes managers or is destroyed.
 */
#include "KvAnalysesFolderCell.h"

#include "KvCChartsManager.h"
#include "KvCDAnalysesList.h"
#include "KvCManagedObjectContext.h"
#include "KvCOpenDatabaseManager.h"
#include "KvImageView.h"
#include "KvOpenCloseIndicatorButton.h"
#include "Localization.h"
#include "SVGData.h"

namespace {

const KvAnalysesListCell::Kind kFolderKind{"AnalysesFolderCellView", "_FOLDER_WITHOUT_TITLE", 42,
                                           42};
constexpr unsigned kIndicatorCentred = 2;

}  // namespace

KvAnalysesFolderCell::KvAnalysesFolderCell(const QRectF& frame, QWidget* parent)
    : KvAnalysesListCell(kFolderKind, frame, parent) {
  imageView()->setSvgData(SVGData::svgNamed(QStringLiteral("svg/folder.svg")));
  openCloseButton_ = new KvOpenCloseIndicatorButton(bounds(), this);
  openCloseButton_->setIndicatorPosition(kIndicatorCentred);
  openCloseButton_->setIndicatorWidth(16);
  openCloseButton_->setActionForTarget(QStringLiteral("openCloseFolderAction:"), openCloseButton_,
                                       [this](const QVariant&) { openCloseFolderAction(); });
  // The base colours the icon and the indicator the folder's way only from now on.
  setBackgroundStyleDark(true);
  // Of two opposite calls at least one changes the value; the cell ends in the light style.
  setBackgroundStyleDark(false);
  layoutSubviews();
}

// Has to happen here, because once the base destructor runs, the overrides of this class are no
// longer reached.
KvAnalysesFolderCell::~KvAnalysesFolderCell() { stopListening(); }

// A count of zero leaves its part out: 1 and 3 give both parts joined by " & ", 0 and 2 only the
// reports, 0 and 0 the text for an empty folder.
QString KvAnalysesFolderCell::countsText(qint64 charts, qint64 reports) {
  if (charts == 0 && reports == 0) return kvp::tr("_EMPTY");
  QString chartPart, reportPart;
  if (charts == 1)
    chartPart = kvp::tr("_ANALYSES_FOLDER_COUNT_ONE_CHART");
  else if (charts > 1)
    chartPart = kvp::tr("_ANALYSES_FOLDER_COUNT_X_CHARTS").arg(charts);
  if (reports == 1)
    reportPart = kvp::tr("_ANALYSES_FOLDER_COUNT_ONE_REPORT");
  else if (reports > 1)
    reportPart = kvp::tr("_ANALYSES_FOLDER_COUNT_X_REPORTS").arg(reports);
  if (!chartPart.isEmpty() && !reportPart.isEmpty())
    return chartPart + QStringLiteral(" & ") + reportPart;
  return chartPart.isEmpty() ? reportPart : chartPart;
}

void KvAnalysesFolderCell::setAnalysesList(KvCDAnalysesList* list) {
  // Setting the same folder again does not refresh; changes inside it arrive through the manager's
  // messages.
  if (list == analysesList_) return;
  analysesList_ = list;
  updateFromAnalysesList();
}

void KvAnalysesFolderCell::setChartsManager(KvCChartsManager* manager) {
  if (manager == chartsManager_) return;
  // Comes before the new pointer is stored, since listenToManager signs off from the manager in
  // chartsManager_.
  stopListening();
  chartsManager_ = manager;
  updateRegistration();
}

KvCDAnalyserListObject* KvAnalysesFolderCell::representedObject() const { return analysesList_; }

void KvAnalysesFolderCell::listenToManager(bool on) {
  if (!chartsManager_) return;
  if (on)
    chartsManager_->addChartsGuiController(this);
  else
    chartsManager_->removeChartsGuiController(this);
}

void KvAnalysesFolderCell::updateFromAnalysesList() {
  // A deleted folder, or one without a context, counts as none: the row is shown closed and
  // without counts, and no further property is read from it.
  KvCDAnalysesList* list =
      analysesList_ && !analysesList_->isDeleted() && analysesList_->managedObjectContext()
          ? analysesList_
          : nullptr;
  if (!list) {
    openCloseButton_->setIsOpen(false);
    showObject(nullptr, QString());
    return;
  }
  openCloseButton_->setIsOpen(list->is_open());
  showObject(list, countsText(list->countOfIncludedCharts(), list->countOfIncludedReports()));
}

// Finds the manager by way of the folder's context and database, not through chartsManager_, so it
// works without a manager set on the cell. If a link in that chain is missing, nothing changes.
void KvAnalysesFolderCell::openCloseFolderAction() {
  KvCDAnalysesList* list = analysesList_;
  if (!list || list->isDeleted()) return;
  auto* context = dynamic_cast<KvCManagedObjectContext*>(list->managedObjectContext());
  if (!context) return;
  auto* database = dynamic_cast<KvCOpenDatabaseManager*>(context->openDatabaseManager());
  auto* manager = database ? dynamic_cast<KvCChartsManager*>(database->chartsManager()) : nullptr;
  if (!manager) return;
  manager->changeIsOpenForAnalysesList(!list->is_open(), list);
  // The list may have rebuilt and handed this cell another folder meanwhile.
  updateFromAnalysesList();
}

void KvAnalysesFolderCell::analysesListsUpdated() { updateFromAnalysesList(); }

void KvAnalysesFolderCell::updateAnalysesListKeyPath(KvCDAnalysesList* list,
                                                     const QString& /*keyPath*/) {
  // Messages about other folders are ignored.
  if (list && list == analysesList_) updateFromAnalysesList();
}

void KvAnalysesFolderCell::chartManagerWillDeallocate(KvCChartsManager* manager) {
  // Only the manager in use counts. Its pointer is cleared before updateRegistration, so no call
  // goes to a manager that is ending.
  if (!manager || manager != chartsManager_) return;
  chartsManager_ = nullptr;
  updateRegistration();
}

void KvAnalysesFolderCell::applyIconColor(const KvColor& color) {
  if (const std::shared_ptr<SVGData> svg = imageView()->svgData()) {
    // The area is filled at half opacity and the outline drawn in the full colour.
    svg->setMainColor(color.colorWithNewAlpha(0.5).systemColor());
    svg->setBorderColor(color.systemColor());
  }
  imageView()->update();
}

void KvAnalysesFolderCell::layoutExtras(const QRectF& indented) {
  if (openCloseButton_)
    openCloseButton_->setFrame(
        QRectF(indented.x() + 8, indented.y() + 6, 42, indented.height() - 6));
}

void KvAnalysesFolderCell::applyExtraColor(const KvColor& color) {
  if (openCloseButton_) openCloseButton_->setIndicatorColor(color);
}
