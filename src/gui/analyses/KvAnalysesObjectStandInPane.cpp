/*
 * Shows a kind and an object's name over a fixed hint, and logs calls made on it by name. The
 * chart and report setters write the same object_, so the last one set is shown, while the kind
 * given at construction decides the wording. Object and labels may come in either order:
 * showObject does nothing before loadGui, which calls it again once the labels exist. The settings
 * calls are logged and have no other effect.
 */
#include "KvAnalysesObjectStandInPane.h"

#include "FontTable.h"
#include "KvCDChart.h"
#include "KvCDReport.h"
#include "KvLabel.h"
#include "Localization.h"

KvAnalysesObjectStandInPane::KvAnalysesObjectStandInPane(Kind kind) : kind_(kind) {}

KvAnalysesObjectStandInPane::~KvAnalysesObjectStandInPane() { unloadGui(); }

void KvAnalysesObjectStandInPane::loadGui() {
  // Logged before the check, so a repeated load is recorded too, unlike unloadGui, which logs only
  // when there is a view to destroy.
  calls_ << QStringLiteral("loadGui");
  if (contentView_) return;
  auto* content = new KvView(QRectF(0, 0, 300, 300));
  content->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  content->setBackgroundColor(
      KvColor::colorWithName(QStringLiteral("kavaroAnalysesHintBackgroundColor")));
  contentView_ = content;
  titleLabel_ = new KvLabel(QRectF(0, 0, 300, 40), content);
  titleLabel_->setFont(kvp::FontTable::fontWithNameOrSystem(QStringLiteral("HelveticaNeue"), 28));
  titleLabel_->setAlignment(Qt::AlignHCenter);
  titleLabel_->setLineBreakMode(4);
  hintLabel_ = new KvLabel(QRectF(0, 40, 300, 40), content);
  hintLabel_->setFont(kvp::FontTable::systemFont(14));
  hintLabel_->setAlignment(Qt::AlignHCenter);
  hintLabel_->setLineBreakMode(0);
  hintLabel_->setText(kvp::tr("_ANALYSES_PANE_NOT_YET_SHOWN"));
  const KvColor color = KvColor::colorWithName(QStringLiteral("kavaroAnalysesLabelFontColor"));
  titleLabel_->setTextColor(color);
  hintLabel_->setTextColor(color);
  // The delegate comes after the labels because layoutContent uses them without checking them.
  content->setViewDelegate(this);
  showObject();
  layoutContent();
}

void KvAnalysesObjectStandInPane::addToContainerView(QWidget* container) {
  // Recorded even when there is no container or no loaded view and nothing gets placed.
  calls_ << QStringLiteral("addToContainerView:");
  if (!container || !contentView_) return;
  contentView_->setFrame(QRectF(QPointF(), QSizeF(container->size())));
  contentView_->setParent(container);
  contentView_->show();
  layoutContent();
}

void KvAnalysesObjectStandInPane::removeFromSuperView() {
  calls_ << QStringLiteral("removeFromSuperView");
  if (!contentView_) return;
  contentView_->hide();
  contentView_->setParent(nullptr);
}

void KvAnalysesObjectStandInPane::unloadGui() {
  if (!contentView_) return;
  calls_ << QStringLiteral("unloadGui");
  contentView_->setViewDelegate(nullptr);
  delete contentView_.data();
  contentView_ = nullptr;
  titleLabel_ = hintLabel_ = nullptr;
}

QString KvAnalysesObjectStandInPane::titleOfPane() const {
  // The deleted state is asked before the name, so a deleted object gives an empty title just as
  // no object does.
  if (!object_ || object_->isDeleted()) return QString();
  return object_->name_for_gui();
}

void KvAnalysesObjectStandInPane::setChartMgr(KvCChartsManager* manager) {
  calls_ << QStringLiteral("setChartMgr:");
  chartMgr_ = manager;
}

void KvAnalysesObjectStandInPane::setChart(KvCDChart* chart) {
  calls_ << QStringLiteral("setChart:");
  // The chart may be null: the title then falls back to the kind alone.
  object_ = chart;
  showObject();
}

void KvAnalysesObjectStandInPane::showChartSettings(QObject*) {
  calls_ << QStringLiteral("showChartSettings:");
}

void KvAnalysesObjectStandInPane::showChartSettingsWithArrowDirection(QObject*, int) {
  calls_ << QStringLiteral("showChartSettings:withArrowDirection:");
}

void KvAnalysesObjectStandInPane::setReportMgr(KvCReportsManager* manager) {
  calls_ << QStringLiteral("setReportMgr:");
  reportMgr_ = manager;
}

void KvAnalysesObjectStandInPane::setReport(KvCDReport* report) {
  calls_ << QStringLiteral("setReport:");
  object_ = report;
  showObject();
}

void KvAnalysesObjectStandInPane::showReportSettings(QObject*) {
  calls_ << QStringLiteral("showReportSettings:");
}

void KvAnalysesObjectStandInPane::showReportSettingsWithArrowDirection(QObject*, int) {
  calls_ << QStringLiteral("showReportSettings:withArrowDirection:");
}

void KvAnalysesObjectStandInPane::showObject() {
  if (!titleLabel_) return;
  const QString kind = kvp::tr(kind_ == Kind::Chart ? "_CHART" : "_REPORT");
  // An object's name counts only while it is not deleted and still belongs to a context; otherwise
  // the name stays empty.
  const bool live = object_ && !object_->isDeleted() && object_->managedObjectContext();
  QString name;
  if (live)
    name = object_->name().isEmpty()
               ? kvp::tr(kind_ == Kind::Chart ? "_CHART_WITHOUT_NAME" : "_REPORT_WITHOUT_NAME")
               : object_->name();
  // If the kind text is "Chart", an object named "Sales" gives "Chart: Sales". A live object with
  // an empty name has the without-name text after the colon, so the kind stands alone only when
  // there is no live object.
  titleLabel_->setText(name.isEmpty() ? kind : kind + QStringLiteral(": ") + name);
}

void KvAnalysesObjectStandInPane::viewFrameDidChangeFrame(KvView& view, const QRectF&) {
  if (&view == contentView_.data()) layoutContent();
}

void KvAnalysesObjectStandInPane::layoutContent() {
  if (!contentView_) return;
  const QRectF b = contentView_->bounds();
  // Title and hint keep 4 points from the middle on either side: in a height of 300 the title runs
  // from 106 to 146 and the hint from 154 to 214.
  const double middle = b.y() + b.height() / 2;
  titleLabel_->setFrame(QRectF(b.x() + 20, middle - 44, b.width() - 40, 40));
  hintLabel_->setFrame(QRectF(b.x() + 20, middle + 4, b.width() - 40, 60));
}
