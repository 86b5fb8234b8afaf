#pragma once

#include "KvReportGeneralSubview.h"
#include "KvReportTextStyle.h"

#include <optional>

// The first block of a report page: the report's name, its period and, when asked, one section
// per filter (accounts, required and excluded tags, categories, contacts) with a sentence and the
// names it lists. Balance reports show only the accounts section.
class KvReportHeaderSubview : public KvReportGeneralSubview {
 public:
  KvReportHeaderSubview(const QRectF& frame, KvCDReport* report, bool displayFilterRules);
  ~KvReportHeaderSubview() override;

  void updateViewData() override;
  double neededReportViewHeightForWidth(double width) override;

  struct Section {
    QString description;
    QString list;
    qint64 count = 0;
  };
  // The existing sections in drawing order.
  QList<Section> sections() const;
  const QString& name() const { return name_; }
  bool displayFilterRules() const { return displayFilterRules_; }
  const std::optional<QString>& timeFilterDescription() const { return timeFilterDescription_; }

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  bool displayFilterRules_ = false;
  QString name_;
  std::optional<QString> timeFilterDescription_;
  std::optional<Section> accounts_, positiveTags_, negativeTags_, categories_, contacts_;
  KvReportTextStyle headerAttributes, normalAttributes, filterDescAttributes, filterAttributes;
};
