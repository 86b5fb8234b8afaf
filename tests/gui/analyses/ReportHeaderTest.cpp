/*
 * Checks the header block of a report: the filter sections it builds, the height it asks for, the
 * breaks in a wrapped list, the drawing of unusual names and the line below the name. Every test
 * sets up the fixture's shared report first and then calls header(), which builds a block from
 * that state on the fixture's page. Tests that need another block clear the page and call header()
 * again rather than reuse the old one. Expected heights and texts are worked out from the same
 * fonts and translations, so they do not depend on the platform's font or on one language.
 */
#include <gtest/gtest.h>

#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cmath>

#include "FontTable.h"
#include "KvCDAccount.h"
#include "KvCDContact.h"
#include "KvCReportsManager.h"
#include "KvHelper.h"
#include "KvReportMainView.h"
#include "KvReportHeaderSubview.h"
#include "Localization.h"
#include "ReportTestSupport.h"

class ReportHeaderTest : public reporttest::ReportFixture {
 protected:
  // Set the report up fully before calling this, because updateViewData() runs here. The page gets
  // the reports manager and the block before that update. The caller only borrows the returned
  // pointer and does not delete it.
  KvReportHeaderSubview* header(bool filters) {
    auto* block = new KvReportHeaderSubview(QRectF(0, 0, 500, 100), report, filters);
    page->setReportsMgr(reports);
    page->addReportSubview(block);
    block->updateViewData();
    return block;
  }
};

TEST_F(ReportHeaderTest, SectionsByTypeAndContactOrder) {
  report->setName(QStringLiteral("Household"));
  report->setStart_date(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
  report->setEnd_date(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)));
  report->setUse_tags(true);
  report->setTags(QStringLiteral("holiday"));
  report->setUse_AND_tags(true);
  report->setUse_contacts(true);
  report->setIs_all_contacts(false);
  report->setIs_using_no_contact_objects(false);
  KvCDContact* unnamed = contact(QString());
  // The order given is bert, unnamed, Änne and the expected list is Änne, bert, unnamed, so
  // neither insertion order nor plain code point order passes: Ä (U+00C4) comes after b (U+0062).
  report->setContacts({contact(QStringLiteral("bert")), unnamed, contact(QStringLiteral("Änne"))});
  ASSERT_TRUE(unnamed->representation_name_with_other_names().isEmpty());

  KvReportHeaderSubview* block = header(true);
  const auto sections = block->sections();
  // One tag section and one contact section are the least these settings give; the check also
  // keeps last() off an empty list.
  ASSERT_GE(sections.size(), 2);
  QStringList descriptions;
  for (const auto& s : sections) descriptions << s.description;
  // One required tag: the one-tag sentence whatever the AND switch says.
  EXPECT_TRUE(descriptions.contains(kvp::tr("_REPORT_HEADER_ONE_TAG_DESC")));
  const auto contacts = sections.last();
  EXPECT_EQ(contacts.count, 3);
  EXPECT_EQ(contacts.description, kvp::tr("_REPORT_HEADER_CONTACT_DESC").arg(3));
  EXPECT_EQ(contacts.list, QStringLiteral("Änne, bert, ") + kvp::tr("_CONTACT_WITHOUT_NAME"));

  // A balance report shows none of the tag, category and contact sections.
  page->removeAllReportSubviews();
  // The tag and contact filters stay set on the report, so only the change of type can make their
  // sections go away.
  report->setReport_type(6);
  for (const auto& s : header(true)->sections()) {
    EXPECT_NE(s.description, kvp::tr("_REPORT_HEADER_ONE_TAG_DESC"));
    // Three contacts are still set, so a count of 3 would give the contact section away even under
    // another description.
    EXPECT_NE(s.count, 3);
  }
}

TEST_F(ReportHeaderTest, HeightsAndWrappedListBoundaries) {
  const QFontMetricsF big(kvp::FontTable::systemFont(24));
  const QFontMetricsF normal(kvp::FontTable::systemFont(12));
  const QFontMetricsF list(kvp::FontTable::systemFont(9));
  // Neither name nor period nor filters: nothing.
  report->setName(QString());
  // A null start date is enough to drop the period; the end date is not touched here.
  report->setStart_date(QDateTime());
  EXPECT_EQ(header(false)->neededReportViewHeightForWidth(500), 0.0);
  page->removeAllReportSubviews();

  report->setName(QStringLiteral("Household"));
  report->setStart_date(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
  report->setEnd_date(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)));
  KvReportHeaderSubview* plain = header(false);
  const float nameHeight = std::ceil(float(big.height()));
  const float periodHeight = std::ceil(float(normal.height()));
  // Each line height is rounded up before the sum. With heights 28.3 and 14.2 that is 29 - 2 + 15
  // = 42, while rounding the sum would give 41.
  EXPECT_FLOAT_EQ(float(plain->neededReportViewHeightForWidth(500)), nameHeight - 2 + periodHeight);
  page->removeAllReportSubviews();

  // A tag list wrapping over three lines records two boundaries inside it.
  report->setUse_tags(true);
  report->setTags(QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa"));
  KvReportHeaderSubview* block = header(true);
  // The width at which the tags take three lines depends on the font, so the loop narrows the
  // block by 2 until four positions are recorded. Each height call refreshes breakLinePositions().
  // If no width fits, the size check below fails before anything is indexed.
  double width = 400;
  for (; width > 40; width -= 2) {
    block->neededReportViewHeightForWidth(width);
    const auto& b = *block->breakLinePositions();
    if (b.size() >= 4) break;  // 0, the section, two line breaks
  }
  const auto& b = *block->breakLinePositions();
  ASSERT_GE(b.size(), 4);
  const float line = float(list.height());
  // Counted from the end, with four entries: b[1] is the section, b[2] and b[3] are the breaks
  // inside the list, exactly one text line apart.
  const float tags = b[b.size() - 3];
  EXPECT_NEAR(b[b.size() - 1] - b[b.size() - 2], line, 0.01);
  EXPECT_GT(b[b.size() - 2], tags);
}

TEST_F(ReportHeaderTest, HostileNamesAreDrawnLiterallyAndCut) {
  // The names are one far wider than the block, one with markup and format placeholders, one
  // written right to left, and one with stacked combining marks and characters outside the basic
  // plane. Only the first is longer than 100 and takes the branch for cut text.
  for (const QString& name : {QString(10000, QChar(u'M')), QStringLiteral("<b>%@ %1</b>"),
                              QStringLiteral("مرحبا بالعالم"),
                              QStringLiteral("a\u0301\u0302\u0303 \U0001F4B8\U0001F3E0")}) {
    report->setName(name);
    KvReportHeaderSubview* block = header(false);
    page->layoutSubviews();
    // toSize() rounds and may lose a fraction, hence the extra pixel each way. Positions are
    // recorded at twice the scale, so an x of 10 stands for 5 in the block.
    reporttest::RecordingDevice device(block->reportBounds().size().toSize() + QSize(1, 1), 2);
    QPainter painter(&device);
    block->drawReport(painter, block->reportBounds());
    painter.end();
    ASSERT_FALSE(device.engine.texts.isEmpty())
        << block->name().size() << " " << block->reportBounds().width() << "x"
        << block->reportBounds().height();
    const QString drawn = device.engine.texts.first().text;
    if (name.size() > 100) {
      EXPECT_TRUE(drawn.endsWith(QChar(0x2026)));                         // cut at the tail
      EXPECT_NEAR(device.engine.texts.first().position.x() / 2, 5, 0.5);  // device pixels
    } else {
      EXPECT_EQ(drawn, name);
    }
    page->removeAllReportSubviews();
  }
}

// A report whose figures leave out a balance without a rate says so under its name, in the words
// the charts use; a whole report shows its period alone.
TEST_F(ReportHeaderTest, AReportWithoutARateSaysItIsIncomplete) {
  KvCDAccount* euros = newAccount("Euros", "EUR", "1000");
  entry(euros, QDateTime(QDate(2026, 2, 3), QTime(12, 0)), "-250");
  KvCDAccount* pounds = newAccount("Pounds", "GBP", "700");
  entry(pounds, QDateTime(QDate(2026, 3, 4), QTime(12, 0)), "300");
  report->setReport_type(6);
  report->setStart_date(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
  report->setEnd_date(QDateTime(QDate(2026, 6, 30), QTime(23, 59, 59)));
  report->setAccounts({euros, pounds});
  // The info dictionary is computed only after the report is updated and the bookings are saved.
  // The same update is repeated below once a rate exists.
  reports->updateReport(report);
  save();
  info = reports->reportInfoDictForReport(report);
  const QString mark = kvp::tr("_ANALYSIS_INCOMPLETE_NO_RATE").arg(QStringLiteral("GBP"));
  const QString period =
      KvHelper::helper()->periodDescriptionForDate1Date2(report->start_date(), report->end_date());
  EXPECT_EQ(header(false)->timeFilterDescription(), period + QStringLiteral(" · ") + mark);

  // The whole page, as printed: the mark under the name, the figures without the pounds.
  const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR");
  // Pictures are written only when the environment variable names a folder; a plain test run skips
  // this block. The two ratios give images 620 and 1240 pixels wide.
  if (!folder.isEmpty()) {
    KvReportMainView whole(QRectF(0, 0, 620, 400));
    whole.setReportInfoDictSourceForTesting([this](KvCDReport*) { return info; });
    reporttest::composeSample(whole, report, 6);
    whole.layoutSubviews();
    // The height is asked for after the layout, so the image is as tall as the composed content.
    whole.resize(620, int(whole.neededReportViewHeight()));
    for (double ratio : {1.0, 2.0}) {
      QImage image((QSizeF(whole.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(ratio);
      image.fill(Qt::white);
      whole.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
      EXPECT_TRUE(
          image.save(folder + QStringLiteral("/report_incomplete_%1x.png").arg(int(ratio))));
    }
  }

  page->removeAllReportSubviews();
  // With a rate from GBP to EUR the same report is complete. The dictionary in info dates from
  // before the rate, so it is computed again before the mark and the missing currencies are
  // expected to be gone.
  services->currentRates[{QStringLiteral("GBP"), QStringLiteral("EUR")}] = reporttest::dec(1.2);
  reports->updateReport(report);
  info = reports->reportInfoDictForReport(report);
  EXPECT_EQ(header(false)->timeFilterDescription(), period);
  EXPECT_FALSE(info.contains(QStringLiteral("missingRateCurrencies")));
}
