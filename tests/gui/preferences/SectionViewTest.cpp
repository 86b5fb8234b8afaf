// The settings section: the height it asks for (its own measuring widths), the order and places
// of its rows, and laying out only when its size changes.
#include <gtest/gtest.h>

#include <cmath>

#include "KvAppSettingsSectionView.h"
#include "KvCheckbox.h"
#include "KvLabel.h"
#include "KvPopUpButton.h"
#include "KvPreferencePane.h"
#include "KvView.h"

namespace {

constexpr double kWidth = 300;

KvLabel* label(const QString& text) { return KvPreferencePane::createSettingsLabelWithText(text); }

double textHeight(const KvLabel* label, double width) {
  return label->currentNeededSizeForWidth(width).height();
}

TEST(SettingsSectionView, NeededHeightsOfEmptyLabelAndControlRows) {
  KvAppSettingsSectionView section(QRectF(0, 0, kWidth, 10));
  section.setSectionTitle(QStringLiteral("Organizer"));
  const double title = textHeight(section.sectionTitleLabel(), kWidth);
  ASSERT_GT(title, 0);
  EXPECT_DOUBLE_EQ(*section.neededHeightForWidth(kWidth), title + 8);

  // A heading row adds its text height (measured 8 distances narrower) plus 16.
  KvLabel* heading = label(QStringLiteral("Shown elements"));
  section.addViewWithDescriptionView(nullptr, heading);
  const double headingHeight = textHeight(heading, kWidth - 64);
  EXPECT_DOUBLE_EQ(*section.neededHeightForWidth(kWidth), title + headingHeight + 16 + 8);

  // A control row adds its own height plus 8.
  KvPopUpButton* popUp = KvPreferencePane::createSettingsPopUpButton();
  popUp->setFrame(QRectF(0, 0, 100, 22));
  section.addViewWithDescriptionView(popUp, nullptr);
  EXPECT_DOUBLE_EQ(*section.neededHeightForWidth(kWidth),
                   title + headingHeight + 16 + popUp->frame().height() + 8 + 8);

  // A check box is measured 12 distances narrower than the width.
  auto* checkbox = new KvCheckbox();
  checkbox->setTitle(QStringLiteral("Show the date of the organizer at its top"));
  section.addViewWithDescriptionView(checkbox, nullptr);
  EXPECT_DOUBLE_EQ(*section.neededHeightForWidth(kWidth),
                   title + headingHeight + 16 + popUp->frame().height() + 8 +
                       checkbox->neededSizeForWidth(kWidth - 96).height() + 8 + 8);
  // A long text wraps into more lines at a narrow width: the section asks for more.
  KvLabel* longText = label(QStringLiteral(
      "A long description that takes more than one line when the section is narrow enough."));
  section.addViewWithDescriptionView(nullptr, longText);
  EXPECT_GT(*section.neededHeightForWidth(150), *section.neededHeightForWidth(600));
}

TEST(SettingsSectionView, RowsKeepTheirOrderLabelsAtTwentyControlsIndented) {
  KvAppSettingsSectionView section(QRectF(0, 0, kWidth, 10));
  section.setSectionTitle(QStringLiteral("Transactions"));
  KvLabel* first = label(QStringLiteral("Rows"));
  auto* control = new KvView(QRectF(0, 0, 100, 22));  // a plain control, placed exactly
  KvLabel* description = label(QStringLiteral("Inspector"));
  KvPopUpButton* second = KvPreferencePane::createSettingsPopUpButton();
  second->setFrame(QRectF(0, 0, 100, 22));
  section.addViewWithDescriptionView(nullptr, first);       // a heading alone
  section.addViewWithDescriptionView(control, nullptr);     // a control alone
  section.addViewWithDescriptionView(second, description);  // both: description first
  section.addViewWithDescriptionView(nullptr, nullptr);     // nothing
  ASSERT_EQ(section.allViews().size(), 4u);
  EXPECT_EQ(section.allViews()[0].data(), first);
  EXPECT_EQ(section.allViews()[1].data(), control);
  EXPECT_EQ(section.allViews()[2].data(), description);
  EXPECT_EQ(section.allViews()[3].data(), second);
  section.setFrameSize(QSizeF(kWidth, *section.neededHeight()));
  const double firstHeight = textHeight(first, kWidth - 40);
  EXPECT_EQ(first->frame(), QRectF(20, 8, kWidth - 40, firstHeight));
  EXPECT_EQ(control->frame().topLeft(), QPointF(40, 8 + firstHeight + 8));
  EXPECT_EQ(control->parentWidget(), section.innerContentView());
  const double descriptionTop = 8 + firstHeight + 8 + control->frame().height() + 8 + 8;
  EXPECT_EQ(description->frame().topLeft(), QPointF(20, descriptionTop));
  // The title sits above the box, the box takes the rest.
  EXPECT_EQ(section.sectionTitleLabel()->frame().topLeft(), QPointF(4, 0));
  EXPECT_EQ(section.innerContentView()->frame().top(),
            section.sectionTitleLabel()->frame().height());
  EXPECT_EQ(section.innerContentView()->frame().bottom(), section.frame().height());
}

TEST(SettingsSectionView, LaysOutOnlyWhenItsSizeChanges) {
  KvAppSettingsSectionView section(QRectF(0, 0, kWidth, 100));
  KvLabel* row = label(QStringLiteral("Row"));
  section.addViewWithDescriptionView(nullptr, row);
  section.layoutSubviews();
  const QRectF laidOut = row->frame();
  row->setFrame(QRectF(1, 2, 3, 4));
  section.setFrameSize(QSizeF(kWidth, 100));    // the same size: no layout
  section.setFrame(QRectF(5, 5, kWidth, 100));  // moved only: no layout
  EXPECT_EQ(row->frame(), QRectF(1, 2, 3, 4));
  section.setFrameSize(QSizeF(kWidth + 50, 100));
  EXPECT_EQ(row->frame().width(), kWidth + 50 - 40);
  EXPECT_EQ(row->frame().topLeft(), laidOut.topLeft());
}

}  // namespace
