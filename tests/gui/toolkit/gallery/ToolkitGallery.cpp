// Pictures of each toolkit class in two themes at ratio 1 and 2, for a reviewer.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "Bundle.h"
#include "FontTable.h"
#include "GalleryBarScenes.h"
#include "GalleryCalendarScenes.h"
#include "GalleryThemes.h"
#include "KvAccountRepresentationButton.h"
#include "KvAdvancedView.h"
#include "KvButton.h"
#include "KvCheckbox.h"
#include "KvColorChooserButton.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvOFXAccount.h"
#include "KvOFXAccountInfo.h"
#include "KvSegmentedControl.h"
#include "KvSortButton.h"
#include "KvColorMarkView.h"
#include "KvColorableBar.h"
#include "KvContentSelectionBottomBar.h"
#include "KvOsxAutoResponderScrollView.h"
#include "KvOsxFieldEditor.h"
#include "KvOsxSplitViewDividerSimulationView.h"
#include "KvPopover.h"
#include "KvSearchField.h"
#include "KvSectionView.h"
#include "KvShadowView.h"
#include "KvGradientView.h"
#include "KvImageView.h"
#include "KvDetailPaneBackgroundView.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvSlider.h"
#include "KvOsxScroller.h"
#include "KvPrintableView.h"
#include "KvScrollView.h"
#include "KvSeperatorView.h"
#include "KvTitleLabel.h"
#include "KvImageViewEditable.h"
#include "KvOsxStdSelectionRowView.h"
#include "KvOsxTableView.h"
#include "KvOsxTableViewDelegateProtocol.h"
#include "KvChartView.h"
#include "KvOsxTableHeaderView.h"
#include "KvSimpleTableViewCellView.h"
#include "KvTableColumn.h"
#include "KvTableView.h"
#include "KvTextFieldCellView.h"
#include "KvTextLayer.h"
#include "BRChartDataSource.h"
#include "Layer.h"
#include "LayerHostWidget.h"
#include "KvView.h"
#include "KvViewBorderedContainerView.h"
#include "SVGData.h"
#include "UserDefaults.h"

namespace {

// An account list entry as the OFX account list gives it: a description and an account number.
std::shared_ptr<KvOFXAccount> ofxAccountNamed(const QString& description, const QString& number) {
  return KvOFXAccount::make(std::make_shared<KvOFXAccountInfo>(
      QVariantMap{{QStringLiteral("DESC"), description},
                  {QStringLiteral("BANKACCTINFO"),
                   QVariantMap{{QStringLiteral("BANKACCTFROM"),
                                QVariantMap{{QStringLiteral("ACCTID"), number}}}}}}));
}

using Builder = std::function<void(KvView&)>;

void buildViews(KvView& root) {
  auto* gradient = new KvView(QRectF(10, 10, 100, 80));
  gradient->setBackgroundGradient(KvGradient(KvColor::kavaroOrganizerSelectionColor(),
                                             KvColor::kavaroOrganizerSelectionShadowColor()));
  root.addSubview(gradient);
  auto* unflipped = new KvPrintableView(QRectF(120, 10, 100, 80));
  unflipped->setBackgroundGradient(KvGradient(KvColor::redColor(), KvColor::blueColor()));
  root.addSubview(unflipped);
  auto* advanced = new KvAdvancedView(QRectF(230, 10, 100, 80));
  advanced->setBackgroundColor(KvColor::kavaroInspectorBackgroundColor());
  advanced->setCornerRadius(12);
  advanced->setBorderWidth(2);
  advanced->setBorderColor(KvColor::kavaroOrganizerBorderColor());
  root.addSubview(advanced);
  auto* bordered = new KvViewBorderedContainerView(QRectF(340, 10, 100, 80));
  bordered->setBorderWidth(1.5);
  bordered->setBorderColor(KvColor::kavaroOrganizerBorderColor());
  auto* content = new KvDetailPaneBackgroundView(QRectF(0, 0, 10, 10));
  bordered->setContentView(content);
  root.addSubview(bordered);
  auto* strip = new KvGradientView(QRectF(10, 100, 210, 30));
  root.addSubview(strip);
  auto* separator = new KvSeperatorView(QRectF(230, 100, 210, 30));
  root.addSubview(separator);
}

void buildLabelsAndImages(KvView& root) {
  auto* label = new KvLabel(QRectF(10, 10, 200, 24));
  label->setText(QStringLiteral("KvLabel: normal text colour"));
  root.addSubview(label);
  auto* wrapped = new KvLabel(QRectF(10, 40, 200, 60));
  wrapped->setLineBreakMode(0);
  wrapped->setFont(kvp::FontTable::fontWithNameOrSystem(QStringLiteral("HelveticaNeue"), 12));
  wrapped->setText(QStringLiteral("A wrapping label in Helvetica Neue that needs more lines"));
  root.addSubview(wrapped);
  auto* coloured = new KvLabel(QRectF(10, 100, 200, 24));
  coloured->setTextColor(KvColor(0.75, 0.2, 0.45, 1));
  coloured->setFont(kvp::FontTable::boldSystemFont(14));
  coloured->setText(QStringLiteral("Explicit colour, truncated at the tail of the line"));
  root.addSubview(coloured);
  QImage picture(400, 200, QImage::Format_ARGB32_Premultiplied);
  picture.fill(QColor(40, 90, 200));
  {
    QPainter painter(&picture);
    painter.fillRect(QRect(0, 0, 400, 100), QColor(230, 120, 30));
    painter.setPen(Qt::white);
    painter.setFont(kvp::FontTable::systemFont(60));
    painter.drawText(QRect(0, 0, 400, 100), Qt::AlignCenter, QStringLiteral("TOP"));
  }
  auto* image = new KvImageView(QRectF(230, 10, 100, 100));
  image->setImage(picture);
  root.addSubview(image);
  // A view draws inside its bounds only: the turned picture is small enough to keep its corners.
  auto* rotated = new KvImageView(QRectF(340, 10, 100, 100));
  rotated->setImage(picture.scaled(76, 38, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  rotated->setAngle(30);
  rotated->setAlpha_image(0.6);
  root.addSubview(rotated);
  auto* icon = new KvImageView(QRectF(230, 115, 60, 30));
  auto svg = SVGData::svgNamed(QStringLiteral("svg/device_phone.svg"));
  if (svg) svg->setMainColor(KvColor::kavaroMainFontColor().systemColor());
  icon->setSvgData(svg);
  icon->setSvgMaxSize(QSizeF(24, 24));
  root.addSubview(icon);
}

void buildScrolling(KvView& root) {
  auto* scroll = new KvScrollView(QRectF(10, 10, 200, 130));
  for (int i = 0; i < 12; ++i) {
    auto* row = new KvLabel(QRectF(0, i * 22, 180, 22));
    row->setText(QStringLiteral("Scrollable row %1").arg(i + 1));
    scroll->addSubviewScrollable(row);
  }
  scroll->setScrollableContentSize(QSizeF(200, 12 * 22));
  root.addSubview(scroll);
  auto* scroller = new KvOsxScroller(Qt::Vertical);
  scroller->setParent(&root);
  scroller->setGeometry(230, 10, 15, 130);
  scroller->setRange(0, 100);
  scroller->setPageStep(30);
  scroller->setBackgroundColor(KvColor::kavaroOrganizerBackgroundColor());
  scroller->setBorderColor(KvColor::kavaroOrganizerBorderColor());
  scroller->setDrawsLeftBorder(true);
  scroller->show();
  auto* title = new KvTitleLabel(QRectF(260, 10, 180, 40));
  title->setText(QStringLiteral("Title label"));
  title->setTextColor(KvColor::kavaroMainFontColor());
  root.addSubview(title);
  auto* shrunk = new KvTitleLabel(QRectF(260, 60, 180, 30));
  shrunk->setAdjustsFontSizeToFitWidth(true);
  shrunk->setText(QStringLiteral("A shrinking title that is long"));
  shrunk->setTextColor(KvColor::kavaroMainFontColor());
  root.addSubview(shrunk);
  auto* bottom = new KvTitleLabel(QRectF(260, 100, 180, 40));
  bottom->setTextAlignmentVertical(2);
  bottom->setTextAlignment(Qt::AlignLeft);
  bottom->setDrawShadow(false);
  bottom->setText(QStringLiteral("Bottom, left"));
  bottom->setTextColor(KvColor::kavaroMainFontColor());
  root.addSubview(bottom);
}

void buildDecoration(KvView& root) {
  auto* section = new KvSectionView(QRectF(10, 10, 260, 30));
  section->setDetailText(QStringLiteral("Section with an icon"));
  section->setCountText(QStringLiteral("12"));
  auto svg = SVGData::svgNamed(QStringLiteral("svg/device_phone.svg"));
  if (svg) svg->setMainColor(KvColor::kavaroOrganizerFontColor().systemColor());
  section->setSvgData(svg);
  root.addSubview(section);
  auto* shortened = new KvSectionView(QRectF(10, 45, 160, 30));
  shortened->setDetailText(QStringLiteral("A title too long for this row"));
  shortened->setShortDetailText(QStringLiteral("Short title"));
  shortened->setCountText(QStringLiteral("3"));
  root.addSubview(shortened);
  const KvColor markColors[] = {KvColor::redColor(), KvColor(0.2, 0.5, 0.9, 1),
                                KvColor(0.3, 0.7, 0.3, 1)};
  for (int i = 0; i < 3; ++i) {
    auto* mark = new KvColorMarkView(QRectF(180 + i * 16, 45, 12, 48));
    mark->setColor(markColors[i]);
    root.addSubview(mark);
  }
  auto* shadowHost = new KvView(QRectF(10, 85, 120, 55));
  shadowHost->setBackgroundColor(KvColor::kavaroInspectorBackgroundColor());
  auto* topShadow = new KvShadowView(QRectF(0, 0, 120, 12));
  shadowHost->addSubview(topShadow);
  auto* leftShadow = new KvShadowView(QRectF(0, 0, 12, 55));
  leftShadow->setIsLeftShadow(true);
  shadowHost->addSubview(leftShadow);
  root.addSubview(shadowHost);
  auto* divider = new KvOsxSplitViewDividerSimulationView(QRectF(140, 85, 30, 55));
  root.addSubview(divider);
  auto* scroll = new KvOsxAutoResponderScrollView(QRectF(280, 10, 160, 130));
  auto* document = new KvView(QRectF(0, 0, 140, 200));
  document->setBackgroundColor(KvColor::kavaroInspectorBackgroundColor());
  for (int i = 0; i < 5; ++i) {
    QLineEdit* field = i % 2 ? static_cast<QLineEdit*>(new KvSearchField(document))
                             : static_cast<QLineEdit*>(new KvOsxFieldEditor(document));
    field->setGeometry(8, 8 + i * 38, 124, 26);
    field->setText(i % 2 ? QString() : QStringLiteral("Field %1").arg(i + 1));
    field->setPlaceholderText(QStringLiteral("Search"));
  }
  scroll->setDocumentView(document);
  root.addSubview(scroll);
}

struct GalleryRows : KvTableViewDataSource {
  int numberOfRowsInTableView(KvTableView&) override { return 40; }
  std::optional<double> heightOfRow(KvTableView&, int row) override { return row % 3 ? 34 : 44; }
  QWidget* viewForRow(KvTableView&, int row) override {
    auto* cell = new KvSimpleTableViewCellView(QRectF(0, 0, 200, 40));
    cell->setTitle(QStringLiteral("Account %1").arg(row + 1));
    if (row % 3 == 0) cell->setSubTitle(QStringLiteral("DE89 3704 0044 0532 0130 00"));
    if (row % 2 == 0) cell->setSvgData(SVGData::svgNamed(QStringLiteral("svg/device_book.svg")));
    cell->setIsSelected(row == 1);
    return cell;
  }
  QWidget* rowViewForRow(KvTableView&, int) override { return new KvOsxStdSelectionRowView(); }
};

void buildTable(KvView& root) {
  static GalleryRows rows;
  // Wide enough for an IBAN subtitle on one line beside the icon and the scroller (the labels
  // wrap at words and show what fits of the next line).
  auto* table = new KvTableView(QRectF(10, 10, 280, 130));
  table->setDataSource(&rows);
  root.addSubview(table);
  table->reloadData();
  table->osxTableView()->selectRowIndexes({1}, false);
  auto* editable = new KvImageViewEditable(QRectF(310, 10, 80, 80));
  editable->setStandardImageObject(QStringLiteral("svg/device_phone.svg"));
  editable->setIsEditable(true);
  root.addSubview(editable);
}

struct GalleryColumns : KvTableViewDataSource {
  int numberOfRowsInTableView(KvTableView&) override { return 30; }
  std::optional<double> heightOfRow(KvTableView&, int) override { return 18; }
  QVariant objectValueForTableColumnRow(KvTableView&, KvTableColumn& column, int row) override {
    if (column.identifier() == QLatin1String("date"))
      return QStringLiteral("2026-12-%1").arg(row + 1, 2, 10, QChar(u'0'));
    if (column.identifier() == QLatin1String("payee"))
      return QStringLiteral("Payee with a long name %1").arg(row + 1);
    return QStringLiteral("%1.00").arg((row + 1) * 17);
  }
  QWidget* rowViewForRow(KvTableView&, int) override { return new KvOsxStdSelectionRowView(); }
};

void buildTableColumns(KvView& root) {
  static GalleryColumns columns;
  auto* table = new KvTableView(KvTableView::MultiColumn{}, QRectF(10, 10, 250, 130));
  table->setDataSource(&columns);
  // Narrow enough for the table's visible width beside its vertical scroller.
  const std::pair<const char*, double> specs[] = {{"date", 92}, {"payee", 74}, {"amount", 62}};
  for (const auto& [identifier, width] : specs) {
    auto column = std::make_unique<KvTableColumn>(QString::fromLatin1(identifier), width);
    column->setTitle(QString::fromLatin1(identifier)
                         .replace(0, 1, QString::fromLatin1(identifier).left(1).toUpper()));
    if (QLatin1String(identifier) == QLatin1String("amount"))
      column->headerCell().setAlignment(Qt::AlignRight);
    table->addTableColumn(std::move(column));
  }
  root.addSubview(table);
  table->reloadData();
  table->osxTableView()->selectRowIndexes({2}, false);
  const std::pair<int, const char*> fields[] = {
      {0, "System look"}, {1, "Input background"}, {2, "Text only"}};
  double y = 10;
  for (const auto& [type, text] : fields) {
    auto* field = new KvTextFieldCellView(QRectF(275, y, 165, 24));
    field->cell().setControlType(type);
    field->cell().setTextInsets(QMarginsF(3, 2, 3, 2));
    field->cell().setVerticalTextAlignment(1);
    field->setText(QString::fromLatin1(text));
    root.addSubview(field);
    y += 30;
  }
  auto* editing = new KvTextFieldCellView(QRectF(275, y, 165, 24));
  editing->cell().setControlType(1);
  editing->cell().setTextInsets(QMarginsF(3, 2, 3, 2));
  editing->setEditable(true);
  editing->setText(QStringLiteral("Being edited"));
  root.addSubview(editing);
  editing->beginEditing(false);
}

void buildLayers(KvView& root) {
  auto* host = new kvp::LayerHostWidget(&root);
  host->setGeometry(10, 10, 200, 130);
  auto layers = std::make_shared<kvp::Layer>();
  host->setRootLayer(layers);
  const char* names[] = {"wrap words", "wrap chars", "clip", "head", "tail", "middle"};
  for (int mode = 0; mode < 6; ++mode) {
    auto text = std::make_shared<KvTextLayer>();
    text->setFrame(QRectF(0, 130 - 21 * (mode + 1), 200, 20));
    text->setBackgroundColor(
        mode % 2
            ? KvColor::kavaroOrganizerBackgroundColor().systemColor()
            : KvColor::colorWithName(QStringLiteral("kavaroCategoryOrganizerColor")).systemColor());
    text->setFont(kvp::FontTable::fontWithNameOrSystem(QStringLiteral("Helvetica"), 13));
    text->setAlignment(0);
    text->setHorizontalTextOffset(4);
    text->setLineBreakMode(mode);
    text->setText(QStringLiteral("%1: a line far too long for the narrow layer")
                      .arg(QString::fromLatin1(names[mode])));
    layers->addSublayer(text);
  }
  host->show();
  auto* chart = new KvChartView(&root);
  chart->setGeometry(220, 10, 220, 130);
  auto data = std::make_shared<BRChartDataSource>(1, 3, 1);
  data->setDoubleValueForRowColumn(80, 0, 0);
  data->setDoubleValueForRowColumn(40, 0, 1);
  data->setDoubleValueForRowColumn(65, 0, 2);
  data->setMinValueToDisplay(0);
  data->setMaxValueToDisplay(100);
  data->setRowLabelStringAtIndex(QStringLiteral("Income"), 0);
  // The panes give a chart the theme's colours; the chart library's own are fixed.
  data->setMainBackgroundCGColor(KvColor::kavaroBackgroundColor().systemColor());
  data->setChartBackgroundCGColor(KvColor::kavaroInspectorBackgroundColor().systemColor());
  data->setGridColorCG(KvColor::kavaroSubFontColor().systemColor());
  data->setGridLineColorCG(KvColor::kavaroBorderColor().systemColor());
  data->setTitleColorCG(KvColor::kavaroMainFontColor().systemColor());
  chart->setChartType(3);
  chart->setDataSource(data);
  chart->setClockTime(100.0);  // past every animation
  chart->show();
}

// Every button style in each state: normal, pressed, selected, disabled and default.
void buildButtons(KvView& root) {
  const char* columns[] = {"normal", "pressed", "selected", "disabled", "default"};
  for (int c = 0; c < 5; ++c) {
    auto* head = new KvLabel(QRectF(80 + c * 74, 2, 72, 16));
    head->setFont(kvp::FontTable::systemFont(10));
    head->setText(QString::fromLatin1(columns[c]));
    root.addSubview(head);
  }
  struct Row {
    const char* name;
    int controlType;
    int style;
    double height;
    bool picture;
  };
  const Row rows[] = {{"system", 0, 0, 24, false}, {"standard", 1, 0, 24, false},
                      {"normal", 1, 1, 24, false}, {"segment", 1, 2, 24, false},
                      {"camera", 1, 3, 28, false}, {"image", 1, 5, 28, true},
                      {"wizard", 1, 4, 64, true},  {"content bar", 1, 6, 64, true}};
  double y = 20;
  for (const Row& row : rows) {
    auto* label = new KvLabel(QRectF(4, y + row.height / 2 - 8, 74, 16));
    label->setFont(kvp::FontTable::systemFont(10));
    label->setText(QString::fromLatin1(row.name));
    root.addSubview(label);
    for (int c = 0; c < 5; ++c) {
      auto* button = new KvButton(QRectF(80 + c * 74, y, 70, row.height));
      button->setControlType(row.controlType);
      button->setButtonStyle(row.style);
      button->setText(row.style == 5 ? QString() : QStringLiteral("Save"));
      if (row.picture) {
        auto svg = SVGData::svgNamed(QStringLiteral("svg/device_phone.svg"));
        button->setSvgData(svg);
      }
      if (row.style == 3) button->setBackgroundButtonColor(KvColor::kavaroButtonBackgroundColor());
      if (c == 1) button->setDown(true);
      if (c == 2) button->setIsSelected(true);
      if (c == 3) button->setEnabled(false);
      if (c == 4) button->setKeyEquivalent(QStringLiteral("\r"));
      root.addSubview(button);
    }
    y += row.height + 6;
  }
}

// Check box styles in each state, the segmented styles and the sort button.
void buildCheckboxesAndSegments(KvView& root) {
  const char* names[] = {"standard", "box only", "flat"};
  for (int style = 0; style < 3; ++style) {
    const qint64 states[] = {0, 1, -1, 1};
    for (int i = 0; i < 4; ++i) {
      auto* box = new KvCheckbox(QRectF(10 + i * 106, 8 + style * 24, 100, 20));
      box->setCheckboxStyle(style);
      box->setTitle(
          i == 3 ? QStringLiteral("disabled")
                 : QStringLiteral("%1 %2").arg(QString::fromLatin1(names[style])).arg(states[i]));
      box->setCheckboxState(states[i]);
      if (i == 3) box->setEnabled(false);
      root.addSubview(box);
    }
  }
  for (int style = 0; style < 3; ++style) {
    auto* control = new KvSegmentedControl(QRectF(10 + style * 146, 84, 140, 24));
    control->setSegmentedStyle(style);
    for (const char* title : {"Day", "Week", "Month"}) {
      control->addButtonWithTitleSvg(QString::fromLatin1(title), nullptr, QString(), nullptr,
                                     nullptr);
    }
    control->setSelectedIndex(1);
    root.addSubview(control);
  }
  auto* up = new KvSortButton(QRectF(10, 118, 200, 24));
  up->setSortName(QStringLiteral("Date"));
  up->setSortAscending(true);
  root.addSubview(up);
  auto* down = new KvSortButton(QRectF(230, 118, 140, 24));
  down->setSortName(QStringLiteral("Amount with a long name"));
  root.addSubview(down);
}

// Colour choosers on light and dark colours and account cards of both kinds.
void buildChoosers(KvView& root) {
  const KvColor colors[] = {KvColor::redColor(), KvColor::blackColor(), KvColor::whiteColor(),
                            KvColor(0.55, 0.75, 0.95, 1)};
  for (int i = 0; i < 4; ++i) {
    auto* chooser = new KvColorChooserButton(QRectF(10 + i * 108, 8, 100, 30));
    chooser->setButtonText(QStringLiteral("Change colour"));
    chooser->setColor(colors[i]);
    root.addSubview(chooser);
  }
  auto fints = std::make_shared<KvHBCIUPDAccountObject>();
  fints->account_name = QStringLiteral("Giro account");
  fints->accountID = QStringLiteral("1234567");
  fints->iban = QStringLiteral("DE89370400440532013000");
  auto* active = new KvAccountRepresentationButton(QRectF(10, 48, 210, 46));
  active->setAccountObj(fints);
  root.addSubview(active);
  auto* chosenNot = new KvAccountRepresentationButton(QRectF(230, 48, 210, 46));
  chosenNot->setAccountObj(fints);
  chosenNot->setActive(false);
  root.addSubview(chosenNot);
  auto* ofx = new KvAccountRepresentationButton(QRectF(10, 100, 210, 40));
  ofx->setOfxAccountObj(ofxAccountNamed(QStringLiteral("Checking"), QStringLiteral("000123456")));
  root.addSubview(ofx);
  auto* disabled = new KvAccountRepresentationButton(QRectF(230, 100, 210, 40));
  disabled->setOfxAccountObj(ofxAccountNamed(QStringLiteral("Savings"), QStringLiteral("000987")));
  disabled->setEnabled(false);
  root.addSubview(disabled);
}

// A menu of items with a picture, a submenu and a selection deep inside it.
KvMenu* buildGalleryMenu(QWidget* parent) {
  auto* menu = new KvMenu(parent);
  auto phone = SVGData::svgNamed(QStringLiteral("svg/device_phone.svg"));
  auto* first = new KvMenuItem(QStringLiteral("Current account"));
  first->setImageFromSVGData(phone);
  first->setTag(1);
  menu->addItem(first);
  auto* sub = new KvMenu;
  auto* parentItem = new KvMenuItem(QStringLiteral("Savings"));
  parentItem->setSubmenu(sub);
  menu->addItem(parentItem);
  for (int i = 0; i < 3; ++i) {
    auto* item = new KvMenuItem(QStringLiteral("Savings plan %1").arg(i + 1));
    item->setTag(10 + i);
    sub->addItem(item);
  }
  menu->addSeparator();
  auto* last = new KvMenuItem(QStringLiteral("Credit card"));
  last->setTag(3);
  menu->addItem(last);
  return menu;
}

// Pop-up buttons of each control type, with a picture and a deep selection, and sliders.
void buildPopUpsAndSliders(KvView& root) {
  for (int type = 0; type < 3; ++type) {
    auto* button = new KvPopUpButton(QRectF(10 + type * 146, 10, 138, 24));
    button->setControlType(type);
    button->setMenu(buildGalleryMenu(button));
    button->setShowImage(true);
    button->selectItemWithTag(type == 1 ? 1 : 11);
    root.addSubview(button);
  }
  auto* disabled = new KvPopUpButton(QRectF(10, 44, 138, 24));
  disabled->setControlType(1);
  disabled->setMenu(buildGalleryMenu(disabled));
  disabled->selectItemWithTag(3);
  disabled->setEnabled(false);
  root.addSubview(disabled);
  auto* slider = new KvSlider(QRectF(10, 80, 200, 24));
  slider->setMinimumValue(0);
  slider->setMaximumValue(10);
  slider->setNumberOfTickMarks(11);
  slider->setValue(3.5f);
  root.addSubview(slider);
  auto* above = new KvSlider(QRectF(230, 80, 200, 24));
  above->setTickMarkPosition(1);
  above->setNumberOfTickMarks(5);
  above->setValue(0.8f);
  root.addSubview(above);
}

// Colourable bars (gradient, rounded top, lines, inactive, title) and content bars that fit and
// that overflow into the more button.
void buildBars(KvView& root) {
  auto* gradient = new KvColorableBar(QRectF(10, 8, 210, 26));
  gradient->setBarBackgroundGradient(KvGradient(KvColor::kavaroDBWinBootomBarBackgroundColor1(),
                                                KvColor::kavaroDBWinBootomBarBackgroundColor2()));
  gradient->setRoundCornersAtTop(true);
  gradient->setLineAtBottom(true);
  gradient->setAdjustTitlePosition(true);
  gradient->barTitleField()->setFont(kvp::FontTable::systemFont(11));
  gradient->setTitle(QStringLiteral("Gradient, rounded top"));
  gradient->setTitelColor(KvColor::kavaroMainFontColor());
  root.addSubview(gradient);
  auto* inactive = new KvColorableBar(QRectF(230, 8, 210, 26));
  inactive->setBarBackgroundColor(KvColor::kavaroInspectorBackgroundColor());
  inactive->setLineAtTop(true);
  inactive->setLineAtLeftSide(true);
  inactive->setLineAtRightSide(true);
  inactive->setDrawCornerMask(4 | 8);
  inactive->setWindowIsFocused(false);
  inactive->setAdjustTitlePosition(true);
  inactive->barTitleField()->setFont(kvp::FontTable::systemFont(11));
  inactive->setTitle(QStringLiteral("Inactive window"));
  inactive->setTitelColor(KvColor::kavaroMainFontColor());
  root.addSubview(inactive);
  const auto phone = [] { return SVGData::svgNamed(QStringLiteral("svg/device_phone.svg")); };
  auto* fits = new KvContentSelectionBottomBar(QRectF(0, 42, 450, 62));
  for (const char* title : {"Overview", "Finances", "Contacts"}) {
    KvButton* button = fits->addButtonWithTitleSvg(QString::fromLatin1(title), phone(), QString(),
                                                   nullptr, nullptr);
    if (QLatin1String(title) == QLatin1String("Finances")) button->setIsSelected(true);
  }
  root.addSubview(fits);
  auto* overflow = new KvContentSelectionBottomBar(QRectF(0, 108, 450, 62));
  overflow->setMoreButtonOnColor(KvColor::kavaroPositiveColor());
  overflow->setMoreButtonOffColor(KvColor::kavaroDBWinBootomBarFontColor());
  for (const char* title : {"Overview", "Finances", "Contacts", "Categories", "Analyses"}) {
    KvButton* button = overflow->addButtonWithTitleSvg(QString::fromLatin1(title), phone(),
                                                       QString(), nullptr, nullptr);
    if (QLatin1String(title) == QLatin1String("Analyses")) button->setTag(1);
  }
  overflow->updateMoreButtonStatus();
  root.addSubview(overflow);
}

QString themeFile(const QString& name) {
  return kvp::Bundle::pathForResource(name, QStringLiteral("theme"), QStringLiteral("themes"));
}

// Where the scene's pictures and icons lie, in device pixels: their artwork keeps its colours.
QList<QRect> picturesIn(QWidget& root, double ratio) {
  QList<QRect> rects;
  // By dynamic_cast: without a meta-object of its own, findChildren<KvImageView*> would take
  // every widget for one and leave the whole scene unchecked. Check boxes and colour swatches
  // keep their own colours under every theme too.
  for (QWidget* view : root.findChildren<QWidget*>()) {
    if (!dynamic_cast<KvImageView*>(view) && !dynamic_cast<KvCheckbox*>(view) &&
        !dynamic_cast<KvColorChooserButton*>(view))
      continue;
    const QRect r(view->mapTo(&root, QPoint(0, 0)), view->size());
    rects.append(QRect(int(r.x() * ratio), int(r.y() * ratio), int(std::ceil(r.width() * ratio)),
                       int(std::ceil(r.height() * ratio))));
  }
  return rects;
}

// Fails the test when the picture shows an area (a square of `side` pixels: more than an icon's
// outline or a glyph) in a colour only the other theme has.
void expectNoForeignArea(const QImage& picture, const QList<QColor>& foreign, int side,
                         const QString& what, const QList<QRect>& pictures) {
  if (const auto leak = gallery::findArea(picture, foreign, side, pictures)) {
    ADD_FAILURE() << what.toStdString() << ": the other theme's colour "
                  << leak->color.name().toStdString() << " at " << leak->at.x() << ","
                  << leak->at.y();
  }
}

TEST(ToolkitGallery, WritesAPictureOfEachClass) {
  QTemporaryDir temporary;
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  QTemporaryDir themeFolder;
  ASSERT_TRUE(
      gallery::writeNightTheme(themeFile(QStringLiteral("VerdaniTheme")), themeFolder.path()));
  const QList<QColor> dayColors =
      gallery::opaqueThemeColors(themeFile(QStringLiteral("VerdaniTheme")));
  const QList<QColor> nightColors =
      gallery::opaqueThemeColors(themeFolder.path() + QStringLiteral("/themes/NightTheme.theme"));
  // A theme's area colours: a colour of the other theme shown as an area gives a leak away even
  // when this theme writes texts in it.
  const QList<QColor> dayAreaColors =
      gallery::opaqueThemeColors(themeFile(QStringLiteral("VerdaniTheme")), false);
  const QList<QColor> nightAreaColors = gallery::opaqueThemeColors(
      themeFolder.path() + QStringLiteral("/themes/NightTheme.theme"), false);
  ASSERT_FALSE(dayColors.isEmpty());
  ASSERT_FALSE(nightColors.isEmpty());
  for (QString theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    if (theme == QStringLiteral("NightTheme")) {
      // The dark theme and every resource: copy the icons' folder reference by symlink.
      for (const QString& folder : {QStringLiteral("/svg"), QStringLiteral("/images")}) {
        QFile::link(kvp::Bundle::resourcesFolder() + folder, themeFolder.path() + folder);
      }
      kvp::Bundle::setResourcesFolderForTesting(themeFolder.path());
    }
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(theme, QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
    const bool night = theme == QStringLiteral("NightTheme");
    QList<QColor> foreign = night ? gallery::colorsOnlyIn(dayColors, nightAreaColors)
                                  : gallery::colorsOnlyIn(nightColors, dayAreaColors);
    if (night) {
      // Qt's own light palette is as foreign to the night theme as the standard theme: a widget
      // left unthemed shows it.
      const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
      ASSERT_TRUE(fusion);
      const QPalette system = fusion->standardPalette();
      for (const auto role :
           {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::AlternateBase}) {
        const QColor color = system.color(QPalette::Active, role);
        if (!foreign.contains(color)) foreign.append(color);
      }
    }
    ASSERT_FALSE(foreign.isEmpty());
    struct Scene {
      const char* name;
      Builder build;
      double height;
    };
    const Scene scenes[] = {{"views", buildViews, 150},
                            {"labels_images", buildLabelsAndImages, 150},
                            {"scrolling", buildScrolling, 150},
                            {"table", buildTable, 150},
                            {"table_columns", buildTableColumns, 150},
                            {"layers", buildLayers, 150},
                            {"decoration", buildDecoration, 150},
                            {"buttons", buildButtons, 360},
                            {"checkboxes_segments", buildCheckboxesAndSegments, 150},
                            {"choosers", buildChoosers, 150},
                            {"popups_sliders", buildPopUpsAndSliders, 120},
                            {"bars", buildBars, 172},
                            {"function_bars", gallery::buildFunctionBars, 232},
                            {"ticker", gallery::buildTicker, 122},
                            {"quick_menus", gallery::buildQuickMenus, 162},
                            {"calendar", gallery::buildCalendars, 155}};
    for (const auto& [name, build, height] : scenes) {
      KvView root(QRectF(0, 0, 450, height));
      root.setBackgroundColor(KvColor::kavaroBackgroundColor());
      build(root);
      root.show();
      QApplication::processEvents();
      for (double ratio : {1.0, 2.0}) {
        QImage image(QSize(int(450 * ratio), int(height * ratio)),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        root.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QString file = QStringLiteral("%1/%2_%3_%4x.png")
                                 .arg(out, QString::fromLatin1(name), theme)
                                 .arg(int(ratio));
        ASSERT_TRUE(image.save(file)) << file.toStdString();
        EXPECT_TRUE(QFile::exists(file));
        expectNoForeignArea(image, foreign, int(6 * ratio), file, picturesIn(root, ratio));
      }
      const QString grabbed =
          QStringLiteral("%1/%2_%3_grab.png").arg(out, QString::fromLatin1(name), theme);
      ASSERT_TRUE(root.grab().save(grabbed));
    }
    // A menu with a picture, a submenu path marked mixed and the chosen item on.
    {
      std::unique_ptr<KvMenu> menu(buildGalleryMenu(nullptr));
      menu->selectItemWithTag(11);
      menu->adjustSize();
      const QString menuFile = QStringLiteral("%1/menu_%2_grab.png").arg(out, theme);
      const QImage menuPicture = menu->grab().toImage();
      ASSERT_TRUE(menuPicture.save(menuFile));
      expectNoForeignArea(menuPicture, foreign, int(6 * menuPicture.devicePixelRatio()), menuFile,
                          {});
    }
    // A popover beside a button-sized anchor: its popup window on its own.
    KvView anchor(QRectF(0, 0, 120, 30));
    anchor.show();
    auto* content = new KvView(QRectF(0, 0, 180, 90));
    content->setBackgroundColor(KvColor::kavaroInspectorBackgroundColor());
    auto* label = new KvLabel(QRectF(10, 10, 160, 24));
    label->setText(QStringLiteral("Popover content"));
    content->addSubview(label);
    auto* field = new KvOsxFieldEditor(content);
    field->setGeometry(10, 44, 160, 26);
    field->setText(QStringLiteral("Themed field"));
    auto popover = std::make_shared<KvPopover>(content);
    popover->showAtPositionOfViewWithArrowDirectionAnimated(QRectF(0, 0, 120, 30), &anchor, 1,
                                                            false);
    QApplication::processEvents();
    const QString popoverFile = QStringLiteral("%1/popover_%2_grab.png").arg(out, theme);
    const QImage popoverPicture = popover->popupWindow()->grab().toImage();
    ASSERT_TRUE(popoverPicture.save(popoverFile));
    expectNoForeignArea(popoverPicture, foreign, int(6 * popoverPicture.devicePixelRatio()),
                        popoverFile, {});
    popover->close();
  }
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ThemeKey"));
  kvp::Bundle::setResourcesFolderForTesting(QString());
  KvColor::reloadKavaroColors();
}

}  // namespace
