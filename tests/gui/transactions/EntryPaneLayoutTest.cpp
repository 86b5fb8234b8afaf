// The entry inspector's placement of its rows for each control size, the keyboard order, the
// header's values and cached picture, and the split navigator with the negative-split hint.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>

#include "Bundle.h"
#include "EntryPaneTestSupport.h"
#include "KvAmountEditorView.h"
#include "KvButton.h"
#include "KvCheckbox.h"
#include "KvDateTextView.h"
#include "KvEntryPaneHeaderView.h"
#include "KvEntryPaneSplitInfoViewController.h"
#include "KvEntryPaneTexts.h"
#include "KvLabel.h"
#include "KvPopUpButton.h"
#include "KvSplitAmountDescriptionView.h"
#include "KvTextView.h"
#include "KvTitleLabel.h"
#include "KvTransferPartnerChooser.h"
#include "NotificationCenter.h"

using namespace inspectortest;

namespace {

// Checks the geometry and keyboard order of the inspector's rows, then the header band, the split
// navigator and the hint. The row tests store a control size, inspect a selection and compare
// frames with positions added up from the top, so a wrong height shows in the rows below it.
// Header and navigator are mostly built on their own with a fixed rectangle; the header is drawn
// to images whose pixels are read, and the navigator's steps are read from the entries the window
// was asked to show. Theme, control size and the hidden hint are stored settings, so a view
// follows them only after a notification, a reload or updateGui.
class InspectorLayout : public InspectorFixture {
 protected:
  // The value is stored before the notification goes out, because the notification carries no size
  // and the inspector has to look it up. In the other order it would lay itself out with the old
  // one.
  void setSize(qint64 size) {
    kvp::UserDefaults::standardUserDefaults().setIntegerForKey(
        size, KvEntryInspectorGuiCtrl::controlSizeKey());
    kvp::NotificationCenter::defaultCenter().post(
        KvEntryInspectorGuiCtrl::controlSizeChangedName());
  }
};

}  // namespace

// y runs down the rows as the layout does. For size 0, W is 332 - 46 = 286 and y starts at 64 + 23
// = 87. The date field is at 87 + 20 + 10 = 117, the amount caption at 117 + 26 + 30 = 173, the
// amount field at 203 and the title caption at 259.
TEST_F(InspectorLayout, RowsByControlSize) {
  KvCDEntry* entry = add(giro, 3, "10", QStringLiteral("Title"));
  struct Case {
    qint64 size;
    double margin, labelHeight, labelGap, controlHeight, controlGap;
  };
  // Size 7 is outside the known range 0 to 2. It is laid out with the measures of size 0, although
  // guiSize still reports the stored 7.
  const Case cases[] = {{0, 23, 20, 10, 26, 30},
                        {1, 20, 20, 6, 24, 22},
                        {2, 20, 13, 4, 24, 16},
                        {7, 23, 20, 10, 26, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    setSize(c.size);
    EXPECT_EQ(inspector->guiSize(), c.size);
    // Inspecting the same entry twice refreshes nothing, so the selection is emptied in between to
    // get the entry laid out afresh for the new size.
    inspect({});
    inspect({entry});
    const double W = 332 - 2 * c.margin;
    double y = 64 + c.margin;
    // The flag is a square as high as the caption and ends at the right margin: for size 0, x is
    // 23 + 286 - 20 = 289. The date caption beside it is narrowed by the same 20.
    EXPECT_EQ(inspector->flagButton()->frame(),
              QRectF(c.margin + W - c.labelHeight, y, c.labelHeight, c.labelHeight));
    EXPECT_EQ(inspector->dateLabel()->frame().topLeft(), QPointF(c.margin, y));
    EXPECT_EQ(inspector->dateLabel()->frame().width(), W - c.labelHeight);
    y += c.labelHeight + c.labelGap;
    EXPECT_EQ(inspector->dateField()->frame(), QRectF(c.margin, y, W, c.controlHeight));
    y += c.controlHeight + c.controlGap;
    EXPECT_EQ(inspector->amountLabel()->frame().y(), y);
    y += c.labelHeight + c.labelGap;
    EXPECT_EQ(inspector->activeCheckbox()->frame(),
              QRectF(c.margin + W - c.controlHeight, y, c.controlHeight, c.controlHeight));
    // The field leaves room for the square checkbox and a gap of 8: 286 - 26 - 8 = 252 for size 0.
    EXPECT_EQ(inspector->amountField()->frame(),
              QRectF(c.margin, y, W - c.controlHeight - 8, c.controlHeight));
    y += c.controlHeight + c.controlGap;
    EXPECT_EQ(inspector->titleLabel()->frame().y(), y);
    y += c.labelHeight + c.labelGap;
    EXPECT_EQ(inspector->titleField()->frame().y(), y);
    // Without a category there is no jump button: the pop-up starts at the margin.
    EXPECT_TRUE(inspector->categoryLinkButton()->isHidden());
    EXPECT_EQ(inspector->categoryPopUp()->frame().x(), c.margin);
    EXPECT_EQ(inspector->categoryPopUp()->frame().width(), W - c.controlHeight);
    // The same gap of 8 separates this button from the pop-up. For size 0 the pop-up ends at 283
    // and the button starts at 291.
    EXPECT_EQ(inspector->autoCatButton()->frame().x(), c.margin + W - c.controlHeight + 8);
    // The attachments button stays inside the right margin; its caption makes room for it.
    const QRectF media = inspector->showMediaButton()->frame();
    // The small allowance absorbs rounding in the floating-point coordinates.
    EXPECT_LE(media.right(), 332 - c.margin + 0.001);
    EXPECT_LE(inspector->mediaLabel()->frame().right(), media.x());
    const QRectF recurring = inspector->showLocallRecurringTransactionSettingsButton()->frame();
    // The recurring row is the last one, so the needed height is the top of its caption plus the
    // caption's height, one gap and the bottom margin.
    EXPECT_EQ(inspector->neededInspectorHeight(),
              inspector->localRecurringTransactionsLabel()->frame().y() + c.labelHeight +
                  c.labelGap + c.margin);
    EXPECT_EQ(recurring.x(), c.margin + W - c.controlHeight);
  }
}

TEST_F(InspectorLayout, LongCommentsAndSplitsMoveLaterRows) {
  KvCDEntry* entry = add(giro, 3, "10", QStringLiteral("Title"));
  inspect({entry});
  // The heights before the change are measured, not written as numbers, because the height of
  // wrapped text depends on the font.
  const double tagsBefore = inspector->tagsLabel()->frame().y();
  const double heightBefore = inspector->neededInspectorHeight();
  const double commentBefore = inspector->commentTextView()->frame().height();
  tm->changeCommentForTransaction(
      QString(QStringLiteral("a rather long comment line ")).repeated(12), entry);
  inspector->updateGui();
  const double grown = inspector->commentTextView()->frame().height() - commentBefore;
  // Without growth the two equalities below would hold with a difference of 0 and prove nothing.
  EXPECT_GT(grown, 0);
  // Rows below the comment move by exactly what it gained, and the total height grows by the same
  // amount, so no gap opens and nothing overlaps.
  EXPECT_EQ(inspector->tagsLabel()->frame().y(), tagsBefore + grown);
  EXPECT_EQ(inspector->neededInspectorHeight(), heightBefore + grown);

  // A split skips the date rows: the amount caption follows the navigator.
  KvCDSplitEntry* part = split(entry, "4");
  inspect({part});
  ASSERT_NE(inspector->splitInfoView(), nullptr);
  const QRectF navigator = inspector->splitInfoView()->frame();
  // The navigator takes the place of the date rows, at y = 87 and 66 high. It ends at 153, and
  // with the control gap of 30 the amount caption lies at 183.
  EXPECT_EQ(navigator, QRectF(23, 64 + 23, 332 - 46, 66));
  EXPECT_EQ(inspector->amountLabel()->frame().y(), navigator.bottom() + 30);
  EXPECT_TRUE(inspector->dateField()->isHidden());
  EXPECT_EQ(inspector->amountField()->frame().width(), 332 - 46) << "no active box for splits";
}

TEST_F(InspectorLayout, KeyboardOrderFollowsTheSelection) {
  KvCDEntry* entry = add(giro, 3, "10");
  KvCDEntry* other = add(giro, 4, "10");
  // Some controls are containers whose inner view takes the keyboard. That inner view is what
  // stands in the focus chain, so it is used where there is one, and the control itself otherwise.
  auto key = [](QWidget* view) -> QWidget* {
    auto* kv = dynamic_cast<KvView*>(view);
    return kv && kv->keyView() ? kv->keyView() : view;
  };
  // The next of our key views after `from` in Qt's focus chain.
  auto next = [&](QWidget* from, const QList<QWidget*>& ours) -> QWidget* {
    // Qt's focus chain is a ring that also holds other widgets. The walk skips those and stops on
    // returning to its start, giving null when none of the listed views is met.
    for (QWidget* w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain())
      if (ours.contains(w)) return w;
    return nullptr;
  };
  inspect({entry});
  // The list is both the set of views to look for and their expected order, from the date field to
  // the recurring button.
  const QList<QWidget*> ours = {key(inspector->dateField()),
                                key(inspector->amountField()),
                                inspector->activeCheckbox(),
                                key(inspector->titleField()),
                                key(inspector->transferPartnerChooser()),
                                inspector->categoryPopUp(),
                                inspector->reconcilePopUp(),
                                key(inspector->commentTextView()),
                                key(inspector->tagsTextView()),
                                key(inspector->checkNumberTextView()),
                                inspector->showMediaButton(),
                                inspector->showLocallRecurringTransactionSettingsButton()};
  // The bound is written as i + 1 so that the last view has no partner here. Its step back to the
  // first is checked after the loop and closes the ring.
  for (qsizetype i = 0; i + 1 < ours.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(next(ours.at(i), ours), ours.at(i + 1));
  }
  EXPECT_EQ(next(ours.last(), ours), ours.first()) << "recurring button → date";
  inspect({entry, other});
  // With two entries the attachments and recurring buttons drop out of the order. They are still
  // in the list, so meeting either of them after the check number would fail the comparison.
  EXPECT_EQ(next(key(inspector->checkNumberTextView()), ours), key(inspector->dateField()));
}

// ---- Header ---------------------------------------------------------------------------------

TEST_F(InspectorLayout, HeaderValuesAndColours) {
  KvCDEntry* shopping = add(giro, 3, "-40", QStringLiteral("Shopping"));
  KvCDSplitEntry* part = split(shopping, "-12.50");
  // This entry and the next cancel the shopping entry: -40 + 25 + 15 = 0. That gives a true sum of
  // zero, which is a different case from having no sum at all.
  KvCDEntry* in = add(giro, 4, "25");
  KvCDEntry* out = add(giro, 4, "15");
  KvCDEntry* dollars = add(cash, 4, "3");
  KvCDEntry* imported = add(giro, 5, "1");
  imported->setKind(QStringLiteral("Lastschrift"));
  // Two import sources on one entry show that the header names both after the kind, in the order
  // HBCI, then CSV.
  imported->setImportDataDictionaryForDataSource(QVariantMap{{"a", 1}},
                                                 QStringLiteral("hbci_mt940"));
  imported->setImportDataDictionaryForDataSource(QVariantMap{{"b", 2}},
                                                 QStringLiteral("csv_transaction"));
  KvInspectorHeaderView header(QRectF(0, 0, 332, 64));
  // The expected band colour: the theme's background with a tenth of the amount colour mixed in.
  // It is worked out anew on each call, so it uses the colours loaded at that moment.
  const auto tint = [](const KvColor& c) {
    return KvColor::kavaroBackgroundColor()
        .avgColorWithColorOtherColorFactor(c, 0.1)
        .systemColor()
        .rgb();
  };
  struct Case {
    const char* name;
    QList<KvCDBasisEntry*> items;
    QString main;
    // No value means that there is no second line, which is not the same as an empty one.
    std::optional<QString> sub;
    KvColor color;
  };
  const Case cases[] = {
      // Stored against its -40 expense: it comes back to the account, as its row shows.
      {"negative split",
       {part},
       QStringLiteral("12.50 €"),
       std::nullopt,
       KvColor::kavaroSplitColor()},
      {"zero sum",
       {shopping, in, out},
       QStringLiteral("0.00 €"),
       KvEntryPaneTexts::coreFormat("_COUNT_OF_TRANSACTIONS", {QStringLiteral("3")}),
       KvColor::kavaroNeutralColor()},
      {"two currencies",
       {in, dollars},
       KvEntryPaneTexts::coreFormat("_COUNT_OF_TRANSACTIONS", {QStringLiteral("2")}),
       KvEntryPaneTexts::core("_IN_DIFFERENT_CURRENCIES"),
       KvColor::kavaroNeutralColor()},
      {"imported",
       {imported},
       QStringLiteral("1.00 €"),
       QStringLiteral("Lastschrift - HBCI - CSV"),
       KvColor::kavaroPositiveColor()},
      {"nothing", {}, QStringLiteral("???"), std::nullopt, KvColor::kavaroNeutralColor()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same header takes the cases one after another, so a colour or text left over from the
    // case before would show up here.
    header.setTransactions(c.items);
    EXPECT_EQ(header.mainInfoString(), c.main);
    EXPECT_EQ(header.subInfoString(), c.sub);
    EXPECT_EQ(header.currentAmountColor().systemColor().rgb(), c.color.systemColor().rgb());
    // Without a sum the band is tinted like a zero sum, whatever was shown before.
    EXPECT_EQ(header.currentAmountBackgroundColor().systemColor().rgb(), tint(c.color));
    for (double ratio : {1.0, 2.0}) {
      const QImage image = header.headerImageWithSizeScale(QSizeF(332, 64), ratio);
      // The size asked for is in logical units and the image in pixels: at ratio 2 the 332 by 64
      // band becomes 664 by 128. The sampled point scales along, from pixel 3 to pixel 6, and
      // stays in the corner away from the text.
      EXPECT_EQ(image.size(), QSize(int(332 * ratio), int(64 * ratio)));
      EXPECT_EQ(image.pixelColor(int(3 * ratio), int(3 * ratio)).rgb(), tint(c.color));
    }
  }
}

TEST_F(InspectorLayout, HeaderPictureIsRenderedOncePerSizeAndScale) {
  KvInspectorHeaderView header(QRectF(0, 0, 332, 64));
  header.setTransactions({add(giro, 3, "-5")});
  // Counts are compared with this starting value, so pictures drawn while the transactions were
  // being set do not matter.
  const int start = header.renderCount();
  header.headerImageWithSizeScale(QSizeF(332, 64), 1.0);
  header.headerImageWithSizeScale(QSizeF(332, 64), 2.0);
  EXPECT_EQ(header.renderCount(), start + 2);
  header.headerImageWithSizeScale(QSizeF(332, 64), 2.0);
  EXPECT_EQ(header.renderCount(), start + 2) << "the same scale reuses the picture";
  QImage target(332, 64, QImage::Format_ARGB32_Premultiplied);
  // Drawing on a plain image asks for scale 1 again. The picture made for that scale above has
  // since been replaced by the one for scale 2, so the first draw renders and the second reuses
  // it.
  header.render(&target);
  header.render(&target);
  EXPECT_EQ(header.renderCount(), start + 3) << "two draws at scale 1, one new picture";
  header.updateValues();
  header.headerImageWithSizeScale(QSizeF(332, 64), 2.0);
  EXPECT_EQ(header.renderCount(), start + 4) << "new values drop the picture";
}

// A sum wider than the band, as on an inspector narrowed on a small screen, is drawn smaller,
// whole and on one line: none of it runs into the band's edges nor wraps below its bottom.
TEST_F(InspectorLayout, AWideSumShrinksToTheBandInsteadOfBeingCut) {
  // The first two sums are long for their band. The short -40 in the narrow band shows that an
  // ordinary amount passes the same checks.
  const struct {
    double width;
    const char* amount;
  } cases[] = {{192, "-123456.00"}, {332, "-123456789012345.00"}, {192, "-40"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.amount) + " in " + std::to_string(int(c.width)));
    KvInspectorHeaderView header(QRectF(0, 0, c.width, 64));
    header.setTransactions({add(giro, 3, c.amount)});
    // The search for ink below looks for red. With another amount colour it would find nothing, so
    // the colour has to be certain first.
    ASSERT_EQ(header.currentAmountColor().systemColor().rgb(),
              KvColor::kavaroNegativeColor().systemColor().rgb());
    for (double ratio : {1.0, 2.0}) {
      SCOPED_TRACE(ratio);
      const QImage image = header.headerImageWithSizeScale(QSizeF(c.width, 64), ratio);
      // The negative sum's red against the band's faint tint of it.
      const auto isInk = [](const QColor& pixel) {
        // A pixel counts as ink when red exceeds the stronger of green and blue by more than 50. A
        // text pixel of 200, 40, 40 gives 160 and counts; a band pixel of 250, 235, 235 gives 15
        // and does not.
        return pixel.red() - std::max(pixel.green(), pixel.blue()) > 50;
      };
      const int margin = int(3 * ratio);
      int inked = 0, outside = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
          if (!isInk(image.pixelColor(x, y))) continue;
          ++inked;
          // The condition adds 1 for an inked pixel within three logical units of the left, right
          // or bottom edge. The bottom is included because a wrapped second line would run out
          // there.
          outside += x < margin || x >= image.width() - margin || y >= image.height() - margin;
        }
      // An empty band would pass the edge check below without effort, so some ink must be found
      // first.
      EXPECT_GT(inked, 0) << "the sum is not drawn";
      EXPECT_EQ(outside, 0) << "the sum runs into the band's edges";
    }
  }
}

// Under a dark theme the band is the theme's background tinted by the amount colour, not a white
// box; switching the theme back redraws it light, so the cached picture follows the theme.
TEST_F(InspectorLayout, HeaderBandTakesItsBackgroundFromTheTheme) {
  KvCDEntry* entry = add(giro, 3, "-40");
  QTemporaryDir resources;
  ASSERT_TRUE(QDir(resources.path()).mkpath(QStringLiteral("themes")));
  // The dark theme is a copy of the standard one with a single element replaced. The amount
  // colours stay the same, so a different band can only come from the background.
  QFile standard(kvp::Bundle::pathForResource(QStringLiteral("VerdaniTheme"),
                                              QStringLiteral("theme"), QStringLiteral("themes")));
  ASSERT_TRUE(standard.open(QIODevice::ReadOnly));
  QString theme = QString::fromUtf8(standard.readAll());
  theme.replace(QRegularExpression(QStringLiteral("<kavaroBackgroundColor [^>]*/>")),
                QStringLiteral("<kavaroBackgroundColor Red=\"0.1\" Green=\"0.1\" Blue=\"0.12\" "
                               "Alpha=\"1\"/>"));
  QFile dark(resources.filePath(QStringLiteral("themes/DarkBandTheme.theme")));
  ASSERT_TRUE(dark.open(QIODevice::WriteOnly));
  dark.write(theme.toUtf8());
  // Closing writes out what is still buffered. The file is read again by name when the colours are
  // reloaded.
  dark.close();
  // The temporary folder replaces the whole resources folder, so the other resources are linked
  // into it. The targets are made absolute because a relative one would be looked up from the
  // link's own folder.
  for (const char* folder : {"/svg", "/images", "/localization", "/model"})
    QFile::link(
        QFileInfo(kvp::Bundle::resourcesFolder()).absoluteFilePath() + QLatin1String(folder),
        resources.path() + QLatin1String(folder));
  // Kept before the first switch, since the bundle reports the temporary folder afterwards.
  const QString standardFolder = kvp::Bundle::resourcesFolder();
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  // Reloading comes last: it picks up the theme by the stored name from the folder in force, so
  // both must be in place by then.
  const auto useTheme = [&](const QString& folder, const QString& name) {
    kvp::Bundle::setResourcesFolderForTesting(folder);
    defaults.setObjectForKey(name, QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
  };
  KvInspectorHeaderView header(QRectF(0, 0, 332, 64));
  header.setTransactions({entry});
  const auto band = [&header](double ratio) {
    return header.headerImageWithSizeScale(QSizeF(332, 64), ratio)
        .pixelColor(int(3 * ratio), int(3 * ratio));
  };
  useTheme(resources.path(), QStringLiteral("DarkBandTheme"));
  // Computed after the switch, so it mixes with the dark background. Worked out earlier, it would
  // describe the light band.
  const QRgb darkTint = KvColor::kavaroBackgroundColor()
                            .avgColorWithColorOtherColorFactor(KvColor::kavaroNegativeColor(), 0.1)
                            .systemColor()
                            .rgb();
  for (double ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    EXPECT_EQ(band(ratio).rgb(), darkTint);
    // The background's strongest channel is 0.12, about 31 of 255. A tenth of another colour adds
    // at most 26, so the grey value stays below 60 whichever amount colour is mixed in.
    EXPECT_LT(qGray(band(ratio).rgb()), 60) << "a dark band under a dark theme";
    EXPECT_EQ(header.currentAmountBackgroundColor().systemColor().rgb(), darkTint);
  }
  useTheme(standardFolder, QStringLiteral("VerdaniTheme"));
  for (double ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    // The header has not been given its transactions again, so a light band here means that the
    // dark picture was dropped because of the theme.
    EXPECT_GT(qGray(band(ratio).rgb()), 200) << "light again with the standard theme";
  }
  // Theme name, folder and colours are shared by the whole process. They are put back so that
  // later tests do not start dark or look into the temporary folder, which is deleted when this
  // test ends.
  defaults.removeObjectForKey(QStringLiteral("ThemeKey"));
  kvp::Bundle::setResourcesFolderForTesting(QString());
  KvColor::reloadKavaroColors();
}

// ---- Split navigator and hint ---------------------------------------------------------------

TEST_F(InspectorLayout, SplitNavigatorStepsAroundAndAddsSplits) {
  // The window records the entries the navigator asks to show. The navigator does not move by
  // itself; its position changes only when setSplit is called.
  KvCDEntry* entry = add(giro, 3, "-30");
  KvCDSplitEntry* a = split(entry, "-10");
  KvInspectorSplitInfoViewController navigator(QRectF(0, 0, 200, 66));
  navigator.setSplit(a);
  EXPECT_EQ(navigator.splitInfoLabel()->text(),
            KvEntryPaneTexts::coreFormat("_SPLIT_ENTRY_X_OF_X", {"1", "1"}));
  // A single split has no neighbour to step to, so the arrows give way and the labels take the
  // full 200. With three splits the arrows are back and leave 140.
  EXPECT_TRUE(navigator.prevButton()->isHidden());
  EXPECT_EQ(navigator.dateLabel()->frame().width(), 200) << "labels span the full width";
  KvCDSplitEntry* b = split(entry, "-5");
  KvCDSplitEntry* c = split(entry, "-15");
  // The position and the count are taken from the entry when a split is set, so this call is what
  // turns "1 of 1" into "3 of 3".
  navigator.setSplit(c);
  EXPECT_EQ(navigator.splitInfoLabel()->text(),
            KvEntryPaneTexts::coreFormat("_SPLIT_ENTRY_X_OF_X", {"3", "3"}));
  EXPECT_FALSE(navigator.nextButton()->isHidden());
  EXPECT_EQ(navigator.dateLabel()->frame().width(), 140);
  navigator.next();
  // Steps back from the third split and not from the first, which next has just asked for. That is
  // why the second split is expected below.
  navigator.prev();
  ASSERT_EQ(window->shownEntries.size(), 2);
  EXPECT_EQ(window->shownEntries.at(0), a) << "the last steps to the first";
  EXPECT_EQ(window->shownEntries.at(1), b);
  // Adding also asks the window to show the new split. It is the fourth and stands at the end of
  // the entry's splits.
  navigator.addSplitAction();
  ASSERT_EQ(window->shownEntries.size(), 3);
  EXPECT_EQ(entry->splits().size(), 4);
  EXPECT_EQ(window->shownEntries.last(), entry->splits().last());
  // Null is an accepted value: the date label falls back to a question mark instead of keeping the
  // date of the last split.
  navigator.setSplit(nullptr);
  EXPECT_EQ(navigator.dateLabel()->text(), QStringLiteral("?"));
}

TEST_F(InspectorLayout, HintHeightAndHidingForGood) {
  KvSplitAmountDescriptionView hint(QRectF(0, 0, 200, 44));
  // Widths of 24 and 10 both give 22, a lower limit for widths that leave no useful room for text.
  // At usable widths the height follows the wrapping, so 120 needs more than 400.
  EXPECT_EQ(hint.currentNeededHeightForWidth(24), 22);
  EXPECT_EQ(hint.currentNeededHeightForWidth(10), 22);
  EXPECT_GT(hint.currentNeededHeightForWidth(120), hint.currentNeededHeightForWidth(400));
  KvCDEntry* entry = add(giro, 3, "-30");
  KvCDSplitEntry* negative = split(entry, "-10");
  inspect({negative});
  ASSERT_NE(inspector->splitAmountInfoView(), nullptr);
  // The action stores the choice and removes the view at once, with no new selection or updateGui
  // in between. A pointer to the hint taken before must not be used after it.
  inspector->splitAmountInfoView()->hideAmountInfoAction();
  EXPECT_EQ(inspector->splitAmountInfoView(), nullptr);
  // The detour over the entry makes the inspector build its views again, because inspecting the
  // same split twice in a row would refresh nothing.
  inspect({entry});
  inspect({negative});
  EXPECT_EQ(inspector->splitAmountInfoView(), nullptr) << "hidden for every later selection";
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
      KvSplitAmountDescriptionView::hideKey());
  // Removing the key has an effect at the next refresh. The hint then returns for the split still
  // selected, which shows that nothing but the setting held it back.
  inspector->updateGui();
  EXPECT_NE(inspector->splitAmountInfoView(), nullptr);
}
