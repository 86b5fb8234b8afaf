/*
 * Builds, measures and draws the centred texts that head a report: name, period and filter
 * sections. updateViewData reads the report and the manager into cached strings, and measuring and
 * drawing then work from these strings alone. neededReportViewHeightForWidth and drawRect walk the
 * same sequence with the same gaps, so a change to spacing in one must be made in the other, or
 * page breaks would cut through lines. The filter sections need the manager, so updateViewData has
 * to run again once the manager is set.
 */
#include "KvReportHeaderSubview.h"

#include "KvCDAccount.h"
#include "KvCDCategory.h"
#include "KvCDContact.h"
#include "KvCDReport.h"
#include "KvCReportsManager.h"
#include "FontTable.h"
#include "KvHelper.h"
#include "Localization.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The text without diacritics, case-folded: "Änne" sorts with "anne".
QString sortKey(const QString& text) {
  // Compatibility decomposition splits "Ä" into "A" and a combining mark, which the loop then
  // drops.
  const QString decomposed = text.normalized(QString::NormalizationForm_KD);
  QString key;
  key.reserve(decomposed.size());
  for (const QChar c : decomposed) {
    if (c.category() != QChar::Mark_NonSpacing) key.append(c);
  }
  return key.toCaseFolded();
}

bool lessByName(const QString& a, const QString& b) {
  const int order = QString::compare(sortKey(a), sortKey(b));
  // Names with equal keys fall back to the raw text, so "Anne" and "Änne" get a fixed order
  // whatever order they arrive in.
  return order != 0 ? order < 0 : a < b;
}

QString joined(const QStringList& names) { return names.join(QStringLiteral(", ")); }

QString formattedWithCount(const char* key, qint64 count) { return kvp::tr(key).arg(count); }

}  // namespace

KvReportHeaderSubview::KvReportHeaderSubview(const QRectF& frame, KvCDReport* report,
                                             bool displayFilterRules)
    : KvReportGeneralSubview(frame, report), displayFilterRules_(displayFilterRules) {
  // Only the two filter styles wrap; name and period stay on one line.
  auto systemStyle = [](double size, Qt::Alignment alignment, bool wraps) {
    KvReportTextStyle style;
    style.font = kvp::FontTable::systemFont(size);
    style.alignment = alignment;
    style.wraps = wraps;
    return style;
  };
  headerAttributes = systemStyle(24, Qt::AlignLeft, false);
  normalAttributes = systemStyle(12, Qt::AlignLeft, false);
  filterDescAttributes = systemStyle(10, Qt::AlignHCenter, true);
  filterAttributes = systemStyle(9, Qt::AlignHCenter, true);
  // No manager or page is set yet, so this call fills just the name and the period. Being made in
  // the constructor, it runs this class's version even for a derived object.
  updateViewData();
}

KvReportHeaderSubview::~KvReportHeaderSubview() = default;

void KvReportHeaderSubview::updateViewData() {
  if (!report_) return;
  name_ = report_->name();
  const QDateTime start = report_->start_date();
  const QDateTime end = report_->end_date();
  timeFilterDescription_.reset();
  // The period needs both dates; with one missing there is no period text.
  if (start.isValid() && end.isValid())
    timeFilterDescription_ = KvHelper::helper()->periodDescriptionForDate1Date2(start, end);
  // Figures that leave out amounts without a rate say so under the report's name.
  if (hasReportData()) {
    const QStringList missing =
        reportInfoDict().value(QStringLiteral("missingRateCurrencies")).toStringList();
    if (!missing.isEmpty()) {
      const QString mark =
          kvp::tr("_ANALYSIS_INCOMPLETE_NO_RATE").arg(missing.join(QStringLiteral(", ")));
      // Without a period the note about missing rates stands alone in the period's line, so that
      // line can exist for a report without dates.
      timeFilterDescription_ =
          timeFilterDescription_ ? *timeFilterDescription_ + QStringLiteral(" · ") + mark : mark;
    }
  }
  if (displayFilterRules_ && reportsMgr()) {
    KvCReportsManager* mgr = reportsMgr();
    // Clearing first makes a section disappear when its filter was removed since the last call.
    // Without a manager this branch is skipped and the earlier sections stay.
    accounts_.reset();
    positiveTags_.reset();
    negativeTags_.reset();
    categories_.reset();
    contacts_.reset();
    const int type = report_->report_type();
    if (const auto accounts = mgr->accountsOfReport(report_); accounts && !accounts->isEmpty()) {
      QStringList names;
      for (KvCDAccount* a : *accounts) names << a->title_for_gui();
      std::sort(names.begin(), names.end(), lessByName);
      // The list is not empty here, so n < 2 means exactly one account and takes the singular
      // sentence.
      const qint64 n = names.size();
      accounts_ = Section{n < 2 ? kvp::tr("_REPORT_HEADER_ACCOUNT_DESC_ONE")
                                : formattedWithCount("_REPORT_HEADER_ACCOUNT_DESC", n),
                          joined(names), n};
    }
    // Type 6 skips tags, categories and contacts alike, which leaves the accounts as its only
    // possible section.
    if (report_->use_tags() && type != 6) {
      if (auto tags = KvCReportsManager::positiveTagsOfReport(report_); tags && !tags->isEmpty()) {
        std::sort(tags->begin(), tags->end(), lessByName);
        const qint64 n = tags->size();
        // With a single tag AND and OR mean the same, so the choice between them matters from two
        // tags on.
        positiveTags_ = Section{
            n == 1 ? kvp::tr("_REPORT_HEADER_ONE_TAG_DESC")
                   : formattedWithCount(report_->use_AND_tags() ? "_REPORT_HEADER_AND_TAGS_DESC"
                                                                : "_REPORT_HEADER_OR_TAGS_DESC",
                                        n),
            joined(*tags), n};
      }
      if (auto tags = KvCReportsManager::negativeTagsOfReport(report_); tags && !tags->isEmpty()) {
        std::sort(tags->begin(), tags->end(), lessByName);
        const qint64 n = tags->size();
        negativeTags_ =
            Section{n == 1 ? kvp::tr("_REPORT_HEADER_ONE_NEGATIVE_TAG_DESC")
                           : formattedWithCount("_REPORT_HEADER_AND_NEGATIVE_TAGS_DESC", n),
                    joined(*tags), n};
      }
    }
    if (report_->use_categories() && type != 6) {
      if (const auto cats = mgr->categoriesOfReport(report_); cats && !cats->isEmpty()) {
        QStringList names;
        for (KvCDCategory* c : *cats) names << c->name_for_gui();
        std::sort(names.begin(), names.end(), lessByName);
        const qint64 n = names.size();
        // The sentence says whether subcategories are merged in; the listed names are the same
        // either way.
        const bool merge = report_->is_merge_subcategories();
        const char* one =
            merge ? "_REPORT_HEADER_CAT_DESC_WITH_SUBCATS_ONE" : "_REPORT_HEADER_CAT_DESC_ONE";
        const char* many =
            merge ? "_REPORT_HEADER_CAT_DESC_WITH_SUBCATS" : "_REPORT_HEADER_CAT_DESC";
        categories_ = Section{n < 2 ? kvp::tr(one) : formattedWithCount(many, n), joined(names), n};
      }
    }
    if (report_->use_contacts() && type != 6) {
      if (const auto contacts = mgr->contactsOfReport(report_); contacts && !contacts->isEmpty()) {
        QStringList named;
        qint64 unnamed = 0;
        for (KvCDContact* c : *contacts) {
          const QString n = c->representation_name_with_other_names();
          if (n.isEmpty())
            ++unnamed;
          else
            named << n;
        }
        std::sort(named.begin(), named.end(), lessByName);
        // Unnamed contacts are added after sorting, so their placeholders stand at the end. Two
        // named and one unnamed contact give three entries, which agrees with n taken from the
        // full contact list.
        for (qint64 i = 0; i < unnamed; ++i) named << kvp::tr("_CONTACT_WITHOUT_NAME");
        const qint64 n = contacts->size();
        const bool none = report_->is_using_no_contact_objects();
        const char* one =
            none ? "_REPORT_HEADER_CONTACT_OR_NONE_DESC_ONE" : "_REPORT_HEADER_CONTACT_DESC_ONE";
        const char* many =
            none ? "_REPORT_HEADER_CONTACT_OR_NONE_DESC" : "_REPORT_HEADER_CONTACT_DESC";
        contacts_ = Section{n < 2 ? kvp::tr(one) : formattedWithCount(many, n), joined(named), n};
      }
    }
  }
  update();
}

QList<KvReportHeaderSubview::Section> KvReportHeaderSubview::sections() const {
  QList<Section> list;
  if (!displayFilterRules_) return list;
  // Measuring and drawing both take their order from this list, so reordering it here keeps them
  // in step.
  for (const auto* s : {&accounts_, &positiveTags_, &negativeTags_, &categories_, &contacts_})
    if (*s) list << **s;
  return list;
}

double KvReportHeaderSubview::neededReportViewHeightForWidth(double width) {
  resetBreakLinePositions();
  // Height of one line of the name list, used below to turn a wrapped height into a number of
  // lines.
  const float line = float(filterAttributes.heightOf(QStringLiteral("Wj,")));
  float y = 0;
  if (!name_.isEmpty()) y += std::ceil(float(headerAttributes.heightOf(name_)));
  if (timeFilterDescription_) {
    // The period moves up 2 points towards the name: a name 29 high and a period 15 high end at 29
    // - 2 + 15 = 42.
    y = (name_.isEmpty() ? y : y - 2) +
        std::ceil(float(normalAttributes.heightOf(*timeFilterDescription_)));
  }
  // Leaves 5 points free on either side; drawRect wraps at the same width, otherwise the line
  // counts would differ.
  const double d = width - 10;
  for (const Section& s : sections()) {
    if (y > 0) y += 10;
    // Recorded after the gap, so a page can end just before the section's sentence. Nothing is
    // recorded inside the sentence or between it and the first line of names.
    appendBreakLinePosition(y);
    const float hd =
        float(neededStringSizeForWidth(d, s.description, filterDescAttributes).height());
    const float hl = float(neededStringSizeForWidth(d, s.list, filterAttributes).height());
    const float t = y + hd + 2;
    const int n = line > 0 ? int(std::lround(hl / line)) : 0;
    for (int i = 1; i < n; ++i) appendBreakLinePosition(t + float(i) * line);
    y = t + hl;
  }
  return double(y);
}

void KvReportHeaderSubview::drawRect(QPainter& painter, const QRectF& dirty) {
  const QRectF b = reportBounds();
  const float m = float(b.width() - 10);
  double y = b.y();
  // Only the texts in the area are drawn: a printed page holds no text it does not show.
  auto inArea = [&](double height) {
    // Reads y by reference, so each call tests the current position and y may only advance after
    // the text is drawn.
    return QRectF(b.x(), y, b.width(), height).intersects(dirty);
  };
  auto centred = [&](const KvReportTextStyle& style, const QSizeF& size, const QString& text) {
    if (!inArea(size.height())) return;
    style.draw(painter,
               QRectF(b.x() + b.width() / 2 - size.width() / 2, y, size.width(), size.height()),
               text);
  };
  if (!name_.isEmpty()) {
    const QSizeF raw = headerAttributes.sizeOf(name_);
    const QSizeF s(std::ceil(raw.width()), std::ceil(raw.height()));
    // A name wider than the block less its margins gets a rectangle of exactly that width, because
    // centring its full width would start it left of the margin.
    if (s.width() > m) {
      if (inArea(s.height())) headerAttributes.draw(painter, QRectF(5, y, m, s.height()), name_);
    } else {
      centred(headerAttributes, s, name_);
    }
    // The height counts even if the name was outside the area, so the following texts keep their
    // places.
    y += s.height();
  }
  if (timeFilterDescription_) {
    if (!name_.isEmpty()) y -= 2;
    const QSizeF raw = normalAttributes.sizeOf(*timeFilterDescription_);
    const QSizeF s(std::ceil(raw.width()), std::ceil(raw.height()));
    centred(normalAttributes, s, *timeFilterDescription_);
    y += s.height();
  }
  for (const Section& section : sections()) {
    // Matches the y > 0 test of the measurement: the first text of the block gets no gap above it.
    if (y > b.y()) y += 10;
    const QSizeF sd = neededStringSizeForWidth(m, section.description, filterDescAttributes);
    centred(filterDescAttributes, sd, section.description);
    y += sd.height() + 2;
    const QSizeF sl = neededStringSizeForWidth(m, section.list, filterAttributes);
    centred(filterAttributes, sl, section.list);
    y += sl.height();
  }
}
