// The entry and split rows draw their texts, stamps, icons and amounts themselves. Their
// pictures must equal the look they had as rows of one view per part: the same parts as label,
// stamp, image and amount views at the frames the row reports, drawn over the same background.
#include <QtCore/QDir>
#include <QtGui/QAccessible>
#include <QtGui/QImage>

#include "KvAmountView.h"
#include "KvCTransactionsManager.h"
#include "KvColor.h"
#include "KvEntryCell.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvCDSplitEntry.h"
#include "KvSplitCell.h"
#include "KvTransactionListCtrl.h"
#include "KvTransactionTypeView.h"
#include "TransactionListTestSupport.h"
#include <gtest/gtest.h>

namespace {

// The tests write these two defaults for the whole process; removing them keeps one test's image
// mode or reconciling switch out of the next.
class EntryRowLook : public txlisttest::ListFixture {
 protected:
  void TearDown() override {
    auto& defaults = kvp::UserDefaults::standardUserDefaults();
    for (const char* key : {"TransactionListCellShownImageKey", "ReconcilingAvailabilityKey"})
      defaults.removeObjectForKey(QString::fromLatin1(key));
    txlisttest::ListFixture::TearDown();
  }
};

// A 420 × 64 row at ratio 2 gives an image of 840 × 128 pixels, painted in the row's own
// coordinates. Without the window background flag Qt does not paint the palette's background, so
// the white fill is the common ground under both pictures.
QImage rendered(QWidget& view, double ratio) {
  QImage image((QSizeF(view.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::white);
  view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// Counts exactly, with no tolerance for near colours. The loops run over the first picture's size,
// so both widgets must have the same size.
int differingPixels(QWidget& drawn, QWidget& views, double ratio, const QString& name) {
  const QImage a = rendered(drawn, ratio);
  const QImage b = rendered(views, ratio);
  int differing = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) ++differing;
  if (differing) {
    // Both pictures beside each other for a look at the difference.
    const QString file = QStringLiteral("row-%1-%2-%3.png");
    // The first call fills %1 and %2 together and the second puts the ratio into %3, as in
    // "row-drawn-split plain-2.png".
    a.save(QDir::temp().filePath(file.arg(QStringLiteral("drawn"), name).arg(ratio)));
    b.save(QDir::temp().filePath(file.arg(QStringLiteral("views"), name).arg(ratio)));
  }
  return differing;
}

// A null text means the row does not show this part, so no view is made. The parent widget owns
// the new view and deletes it.
void addLabel(KvView& parent, const KvDrawnLabel* text) {
  if (!text) return;
  auto* view = new KvLabel(text->frame(), &parent);
  view->setFont(text->font());
  view->setLineBreakMode(text->lineBreakMode());
  view->setTextColor(text->textColor());
  view->setText(text->text());
  view->show();
}

void addImage(KvView& parent, const KvRowIcon* icon) {
  if (!icon) return;
  auto* view = new KvImageView(icon->frame, &parent);
  view->setImage(icon->image);
  // The row keeps the opacity beside the image, so it has to be handed over separately or a faded
  // icon would come out at full strength.
  view->setAlpha_image(icon->alpha);
  view->show();
}

void addAmount(KvView& parent, const KvAmountDrawingObject& drawing, const QRectF& frame) {
  auto* amount = new KvAmountView(QRectF(), &parent);
  amount->setNumValue(drawing.numValue());
  amount->setColor(drawing.color());
  // The frame is set after value and colour, so the row's rectangle has the last word on where the
  // amount is drawn.
  amount->setFrame(frame);
  amount->show();
}

// The row's parts as the views they were, in a plain view of the row's size.
std::unique_ptr<KvView> viewsOf(const KvEntryCell& cell) {
  // The parent starts at (0, 0) whatever the row's position, because the part frames are relative
  // to the row. Later children lie above earlier ones, so the order of the calls below decides
  // what is on top where parts overlap.
  auto parent = std::make_unique<KvView>(QRectF(QPointF(0, 0), cell.frame().size()));
  const auto stamp = [&](const KvEntryCell::Stamp& part) {
    auto* view = new KvTransactionTypeView(part.frame, parent.get());
    view->setKindString(part.text);
    view->setColor(part.color);
    view->show();
  };
  addImage(*parent, cell.transactionImageView());
  addImage(*parent, cell.markNewImageView());
  addLabel(*parent, cell.dateTextField());
  // Unlike the label and image helpers, `stamp` takes a reference, so a row without a kind has to
  // be caught here.
  if (cell.kindField()) stamp(*cell.kindField());
  for (const KvEntryCell::Stamp& part : cell.importTagStampViews()) stamp(part);
  addLabel(*parent, cell.titleTextField());
  addLabel(*parent, cell.subTextField());
  addAmount(*parent, cell.amountDrawing(), cell.amountFrame());
  addImage(*parent, cell.recurringStamp());
  addImage(*parent, cell.attachmentStamp());
  addImage(*parent, cell.reconcileImageView());
  return parent;
}

}  // namespace

// Each case builds an entry, lets the cell lay itself out, rebuilds its parts as views and demands
// pixel equality at both ratios. The expected picture takes texts, colours and frames from the
// cell itself, so this proves how the parts are drawn, not that the cell chose the right ones.
TEST_F(EntryRowLook, DrawnPartsLookAsTheirViews) {
  struct Case {
    const char* name;
    int imageMode;
    bool reconciling, dateField, selected, active;
    qint64 flag;
    const char* title;
    const char* partner;
    const char* kind;
    bool imported;
  };
  const Case cases[] = {
      {"plain", 100, false, false, false, true, 0, "Rent", "", "", false},
      {"every stamp, date and corner", 100, true, true, false, true, 13, "Groceries", "Market",
       "Lastschrift", true},
      {"selected", 100, true, true, true, true, 3, "Groceries", "Market", "Lastschrift", true},
      {"inactive and selected", 100, false, false, true, false, 0, "Old", "Someone", "", false},
      {"placeholder title", 100, false, true, false, true, 0, "", "", "", false},
      {"long texts cut at the tail", 100, false, false, false, true, 1,
       "A very long title that cannot fit beside the amount of this row at all",
       "A partner with a name longer than the second line", "", false},
      {"partner symbol", 1, false, false, false, true, 0, "Shop", "Market", "", false},
      {"partner symbol selected", 1, false, false, true, false, 0, "Shop", "Market", "", false},
  };
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both defaults are written in each round, also when false, so no case inherits them from the
    // one before. They are in place before the cell is built.
    defaults.setObjectForKey(c.imageMode, QStringLiteral("TransactionListCellShownImageKey"));
    defaults.setBoolForKey(c.reconciling, QStringLiteral("ReconcilingAvailabilityKey"));
    KvCDEntry* entry = add(giro, 2026, 3, 5, "-1234.5", QString::fromUtf8(c.title));
    entry->setFlag(c.flag);
    // Tests the first character: an empty text in the table leaves the field unset instead of
    // storing an empty string. The kind below works the same way.
    if (*c.partner) entry->setTransfer_text(QString::fromUtf8(c.partner));
    if (*c.kind) entry->setKind(QString::fromUtf8(c.kind));
    // Data from two different sources, so the row has to carry two import stamps, which is checked
    // after the layout.
    if (c.imported) {
      entry->setImportDataDictionaryForDataSource(QVariantMap{{"a", 1}},
                                                  QStringLiteral("hbci_mt940"));
      entry->setImportDataDictionaryForDataSource(QVariantMap{{"b", 2}},
                                                  QStringLiteral("csv_transaction"));
    }
    if (!c.active) tm->changeActiveStateToForTransaction(false, entry);
    KvEntryCell cell(QRectF(0, 0, 420, 64));
    cell.setShowSeperatorAbove(false);
    cell.setShowDateField(c.dateField);
    cell.setEntry(entry);
    cell.setBackgroundStyle(c.selected ? 1 : 0);
    // Lays out at once, since the cell is not shown here and its part frames are copied right
    // afterwards.
    cell.layoutSubviews();
    // A part missing from the row would be missing from the rebuilt views too, and the pictures
    // would still match. Hence the separate checks that the reconcile image and the import stamps
    // exist.
    if (c.reconciling) {
      ASSERT_NE(cell.reconcileImageView(), nullptr);
    }
    if (c.imported) {
      EXPECT_EQ(cell.importTagStampViews().size(), 2);
    }
    // Built once per case and drawn at both ratios, as the frames are in logical units.
    const std::unique_ptr<KvView> views = viewsOf(cell);
    for (const double ratio : {1.0, 2.0}) {
      SCOPED_TRACE(ratio);
      const QImage drawn = rendered(cell, ratio);
      const QImage expected = rendered(*views, ratio);
      int differing = 0;
      for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
          if (drawn.pixel(x, y) != expected.pixel(x, y)) ++differing;
      EXPECT_EQ(differing, 0);
      if (differing) {
        // Both pictures beside each other for a look at the difference.
        const QString name = QStringLiteral("entryrow-%1-%2-%3.png");
        drawn.save(QDir::temp().filePath(name.arg(QStringLiteral("drawn"), c.name).arg(ratio)));
        expected.save(QDir::temp().filePath(name.arg(QStringLiteral("views"), c.name).arg(ratio)));
      }
    }
  }
}

// Assistive technologies read the drawn parts as the row's children, the amount spoken in the
// account's currency.
TEST_F(EntryRowLook, DrawnPartsAreReadAsChildren) {
  // With date, kind, title and partner set, the row has five children, read in this order: date,
  // kind, title, partner, amount.
  KvCDEntry* entry = add(giro, 2026, 3, 5, "-12.5", QStringLiteral("Rent"));
  entry->setTransfer_text(QStringLiteral("Landlord"));
  entry->setKind(QStringLiteral("Lastschrift"));
  KvEntryCell cell(QRectF(0, 0, 420, 64));
  cell.setShowDateField(true);
  cell.setEntry(entry);
  // Qt keeps the interface in its own cache, so it is not deleted here. It stays in use after the
  // cell gets another entry.
  QAccessibleInterface* row = QAccessible::queryAccessibleInterface(&cell);
  ASSERT_NE(row, nullptr);
  QStringList names;
  for (int i = 0; i < row->childCount(); ++i) {
    QAccessibleInterface* child = row->child(i);
    ASSERT_NE(child, nullptr);
    // Goes both ways: the child found at index i must report i again and name the row as its
    // parent, or a screen reader could not step between the parts.
    EXPECT_EQ(row->indexOfChild(child), i);
    EXPECT_EQ(child->parent(), row);
    names << child->text(QAccessible::Name);
  }
  ASSERT_EQ(names.size(), 5);
  EXPECT_EQ(names[0], cell.dateTextField()->text());
  EXPECT_EQ(names[1], QStringLiteral("Lastschrift"));
  EXPECT_EQ(names[2], QStringLiteral("Rent"));
  EXPECT_EQ(names[3], QStringLiteral("Landlord"));
  EXPECT_EQ(names[4], cell.amountAccessibilityString());
  EXPECT_FALSE(names[4].isEmpty());
  // A reused row reads its new entry; a part it no longer shows is gone.
  cell.setEntry(add(giro, 2026, 3, 6, "1", QStringLiteral("Salary")));
  // The second entry has neither kind nor partner, which leaves date, title and amount. The title
  // therefore moves from index 2 to index 1.
  EXPECT_EQ(row->childCount(), 3);
  EXPECT_EQ(row->child(1)->text(QAccessible::Name), QStringLiteral("Salary"));
}

// The entry and split rows speak their drawn amounts as an amount view of the same value in the
// account's currency speaks its own.
TEST_F(EntryRowLook, DrawnAmountsAreSpokenAsAmountViewsSpeakThem) {
  // A negative amount with a fraction, a whole thousand and a single cent, so sign, grouping and
  // small fractions are each spoken once.
  for (const char* amount : {"-12.5", "1000", "0.01"}) {
    SCOPED_TRACE(amount);
    KvCDEntry* entry = add(giro, 2026, 3, 5, amount, QStringLiteral("Rent"));
    // The split's parent is an expense of -100; its sign is what turns the spoken direction of the
    // part below.
    KvCDEntry* parent = add(giro, 2026, 3, 6, "-100", QStringLiteral("Shop"));
    KvCDSplitEntry* split = tm->addNewSplitToTransaction(parent);
    split->setAmount(ledgertest::dec(amount));
    KvEntryCell entryCell(QRectF(0, 0, 420, 64));
    entryCell.setEntry(entry);
    KvSplitCell splitCell(QRectF(0, 0, 420, 38));
    splitCell.setSplit(split);
    KvAmountView view(QRectF(0, 0, 100, 20));
    view.setNumValue(ledgertest::dec(amount));
    // Must be the account's currency, as the expected text is built from it.
    view.setCurrencyCode(QStringLiteral("EUR"));
    EXPECT_EQ(entryCell.amountAccessibilityString(), view.accessibilityString());
    // A part of an expense speaks in the account's direction, as it is drawn.
    KvAmountView part(QRectF(0, 0, 100, 20));
    // In the expense of -100 a part stored as -12.5 is spoken as 12.5, and one stored as 1000 as
    // -1000.
    part.setNumValue(ledgertest::dec(amount).negated());
    part.setCurrencyCode(QStringLiteral("EUR"));
    EXPECT_EQ(splitCell.amountAccessibilityString(), part.accessibilityString());
  }
}

// Does for split rows what the entry row test does, and also checks what is read aloud, once per
// case on the same cell.
TEST_F(EntryRowLook, DrawnSplitPartsLookAsTheirViews) {
  struct Case {
    const char* name;
    int imageMode;
    bool selected, active;
    const char* title;
    const char* partner;
  };
  const Case cases[] = {
      {"split plain", 100, false, true, "Food", ""},
      {"split with partner", 100, false, true, "Drugstore", "Pharmacy"},
      {"split selected", 100, true, true, "Drugstore", "Pharmacy"},
      {"split inactive selected", 100, true, false, "", "Pharmacy"},
      {"split partner symbol", 1, false, true, "Food", "Market"},
  };
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    defaults.setObjectForKey(c.imageMode, QStringLiteral("TransactionListCellShownImageKey"));
    KvCDEntry* entry = add(giro, 2026, 3, 5, "-100", QStringLiteral("Shop"));
    KvCDSplitEntry* split = tm->addNewSplitToTransaction(entry);
    split->setTitle(QString::fromUtf8(c.title));
    split->setAmount(ledgertest::dec("-40.25"));
    if (*c.partner) split->setTransfer_text(QString::fromUtf8(c.partner));
    // The state is changed on the whole transaction; the split is given none of its own.
    if (!c.active) tm->changeActiveStateToForTransaction(false, entry);
    KvSplitCell cell(QRectF(0, 0, 420, 38));
    cell.setSplit(split);
    cell.setBackgroundStyle(c.selected ? 1 : 0);
    // The views are stacked in another order than for an entry row: title, amount, the two images
    // and then the second line.
    KvView views(QRectF(QPointF(0, 0), cell.frame().size()));
    addLabel(views, cell.titleTextField());
    addAmount(views, cell.amountDrawing(), cell.amountFrame());
    addImage(views, cell.transactionImageView());
    addImage(views, cell.attachmentStamp());
    addLabel(views, cell.subTextField());
    for (const double ratio : {1.0, 2.0}) {
      SCOPED_TRACE(ratio);
      EXPECT_EQ(differingPixels(cell, views, ratio, QString::fromUtf8(c.name)), 0);
    }
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(&cell);
    ASSERT_NE(row, nullptr);
    // Title and amount make two children, a partner makes three. The amount is last in both cases,
    // so it is looked up at index 1 or 2. An empty title still counts as a child.
    ASSERT_EQ(row->childCount(), *c.partner ? 3 : 2);
    EXPECT_EQ(row->child(0)->text(QAccessible::Name), cell.titleTextField()->text());
    EXPECT_EQ(row->child(row->childCount() - 1)->text(QAccessible::Name),
              cell.amountAccessibilityString());
  }
}
