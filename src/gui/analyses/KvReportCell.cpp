/*
 * Shows one report in a list: an icon chosen by report type and the period between its two dates.
 * A new report or a manager's notice about the shown one leads to updateFromReport, while a change
 * of manager goes through updateRegistration of the base class. Neither the report nor the manager
 * is owned.
 */
#include "KvReportCell.h"

#include "KvCReportsManager.h"
#include "KvCDReport.h"
#include "KvHelper.h"

#include <iterator>

namespace {

const KvAnalysesListCell::Kind kReportKind{"ReportCellView", "_REPORT_WITHOUT_NAME", 40,
                                           std::nullopt};

}  // namespace

KvReportCell::KvReportCell(const QRectF& frame, QWidget* parent)
    : KvAnalysesListCell(kReportKind, frame, parent) {}

// Has to happen here: in the base destructor a virtual call would no longer reach this class's
// listenToManager.
KvReportCell::~KvReportCell() { stopListening(); }

QString KvReportCell::svgNameForReportType(qint64 type) {
  static const char* const names[] = {
      "expenses_report.svg", "income_report.svg", "income_and_expenses_report.svg",
      "profit_report.svg",   "loss_report.svg",   "profit_and_loss_report.svg"};
  // Types 0 to 5 index the table, so 2 gives income_and_expenses_report.svg; 6 or -1 falls through
  // to accounts_report.svg.
  if (type >= 0 && type < qint64(std::size(names))) return QString::fromLatin1(names[type]);
  return QStringLiteral("accounts_report.svg");
}

void KvReportCell::setReport(KvCDReport* report) {
  if (report == report_) return;
  report_ = report;
  updateFromReport();
}

void KvReportCell::setReportsManager(KvCReportsManager* manager) {
  if (manager == reportsMgr_) return;
  // Comes before the switch, since listenToManager unregisters from whatever reportsMgr_ holds.
  stopListening();
  reportsMgr_ = manager;
  updateRegistration();
}

KvCDAnalyserListObject* KvReportCell::representedObject() const { return report_; }

void KvReportCell::listenToManager(bool on) {
  if (!reportsMgr_) return;
  if (on)
    reportsMgr_->addReportGuiController(this);
  else
    reportsMgr_->removeReportGuiController(this);
}

void KvReportCell::updateFromReport() {
  // A deleted report, or one without a context, is shown as no report; report_ itself stays set.
  KvCDReport* report =
      report_ && !report_->isDeleted() && report_->managedObjectContext() ? report_ : nullptr;
  if (!report) {
    clearIcon();
    showObject(nullptr, QString());
    return;
  }
  showIconNamed(svgNameForReportType(report->report_type()));
  const QDateTime start = report->start_date(), end = report->end_date();
  const QString period = start.isValid() && end.isValid()
                             ? KvHelper::helper()->periodDescriptionForDate1Date2(start, end)
                             : QString();
  showObject(report, period);
}

void KvReportCell::updateReportKeyPath(KvCDReport* report, const QString& /*keyPath*/) {
  if (report && report == report_) updateFromReport();
}

void KvReportCell::reportManagerWillDeallocate(KvCReportsManager* manager) {
  if (!manager || manager != reportsMgr_) return;
  // The manager empties its registry itself as it goes.
  reportsMgr_ = nullptr;
  updateRegistration();
}
