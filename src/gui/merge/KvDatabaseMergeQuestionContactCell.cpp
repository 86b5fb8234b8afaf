/*
 * Shows a contact with its picture and name at the top, a thin line, and under it the sections the
 * current question needs. setContact fills the rows, decides from the property and the context
 * flag which of them are in the scroll content, notes the one to outline and runs layoutSubviews.
 * bodyInOrder gives the order of the rows under the line, which cleaning, measuring and placing
 * share. Embedded cells make just a small picture and the name, and the code returns early for
 * them before it would touch the other rows.
 */
#include "KvDatabaseMergeQuestionContactCell.h"

#include <cmath>

#include "KvImageView.h"
#include "KvLabel.h"
#include "KvMergeContactAccountRelationshipsCell.h"
#include "KvMergeContactAddressesCell.h"
#include "KvMergeContactNamesMailsPhonesCell.h"
#include "KvMergeObjectReader.h"
#include "KvScrollView.h"
#include "Localization.h"
#include "SVGData.h"

namespace R = KvMergeObjectReader;

namespace {

QString mergeText(const char* key) { return kvp::tr(key, "KvCDatabaseMerge"); }

// Properties shown in the single name label, with the text for an empty value.
constexpr struct {
  const char* property;
  const char* emptyKey;
} kNameProperties[] = {
    {"first_name", "_CONTACT_NO_FIRST_NAME"},   {"last_name", "_CONTACT_NO_LAST_NAME"},
    {"nick_name", "_CONTACT_NO_NICKNAME"},      {"name_prefix", "_CONTACT_NO_NAME_PREFIX"},
    {"name_suffix", "_CONTACT_NO_NAME_SUFFIX"}, {"company_name", "_CONTACT_NO_COMPANY_NAME"},
};

// A relation the reader does not deliver becomes an empty list, so callers need only test
// isEmpty() to decide on a row.
QList<QVariantMap> recordsOf(const QVariant& contact, const char* key) {
  return R::relations(contact, QLatin1String(key)).value_or(QList<QVariantMap>());
}

}  // namespace

KvDatabaseMergeQuestionContactCell::KvDatabaseMergeQuestionContactCell(const QRectF& frame,
                                                                       int presentationStyle,
                                                                       QWidget* parent)
    : KvDatabaseMergeQuestionCell(frame, presentationStyle, parent) {
  KvScrollView* scroll = makeScrollView();
  imageView_ = makeRow<KvImageView>(QRectF(0, 0, 10, 10));
  nameLabel_ = presentationStyle == 0 ? labelWithCenterAlignmentAndBigSize(this)
                                      : labelWithCenterAlignmentAndMediumSize(this);
  adoptRow(nameLabel_);
  showRow(imageView_);
  showRow(nameLabel_);
  // An embedded cell ends here and none of the rows below is made for it, so code that uses them
  // has to stay behind a check of the style.
  if (presentationStyle != 0) {
    scroll->setScrollEnabled(false);
    return;
  }
  nickNameLabel_ = labelWithRightAlignmentAndSmallSize(this);
  nickNameLabel_->setAlignment(Qt::AlignHCenter);
  adoptRow(nickNameLabel_);
  personCompanyLabel_ = labelWithCenterAlignmentAndBigSize(this);
  adoptRow(personCompanyLabel_);
  borderView_ = makeRow<KvView>(QRectF(0, 0, 10, 10));
  borderView_->setBackgroundColor(KvColor::lightGrayColor());
  showRow(borderView_);
  relationshipsCell_ = makeRow<KvMergeContactAccountRelationshipsCell>(QRectF(0, 0, 10, 10));
  addressesCell_ = makeRow<KvMergeContactAddressesCell>(QRectF(0, 0, 10, 10));
  // These two are cells with mouse handlers of their own but get no question view here; letting
  // clicks fall through leaves the answer to the contact cell.
  for (KvDatabaseMergeQuestionCell* sub :
       {static_cast<KvDatabaseMergeQuestionCell*>(relationshipsCell_),
        static_cast<KvDatabaseMergeQuestionCell*>(addressesCell_)})
    sub->setAttribute(Qt::WA_TransparentForMouseEvents);
  otherNamesCell_ = makeRow<KvMergeContactNamesMailsPhonesCell>(QRectF(0, 0, 10, 10), 1);
  emailsCell_ = makeRow<KvMergeContactNamesMailsPhonesCell>(QRectF(0, 0, 10, 10), 2);
  phonesCell_ = makeRow<KvMergeContactNamesMailsPhonesCell>(QRectF(0, 0, 10, 10), 3);
  keywordsLabel_ = makeRow<KvLabel>(QRectF(0, 0, 10, 10));
  commentLabel_ = makeRow<KvLabel>(QRectF(0, 0, 10, 10));
  for (KvLabel* label : {keywordsLabel_, commentLabel_}) {
    label->setTextColor(KvColor::grayColor());
    label->setLineBreakMode(0);
  }
  colorView_ = colorView(this);
  adoptRow(colorView_);
  singleNameLabel_ = labelWithCenterAlignmentAndBigSize(this);
  adoptRow(singleNameLabel_);
  extraImageView_ = makeRow<KvImageView>(QRectF(0, 0, 10, 10));
}

// A row added here is also removed on reuse, measured and placed, with a gap of 5 unless the two
// loops treat it specially. The nickname and the line are not listed because they sit above these
// rows and are handled by name.
QList<QWidget*> KvDatabaseMergeQuestionContactCell::bodyInOrder() const {
  return {personCompanyLabel_, singleNameLabel_, extraImageView_, relationshipsCell_,
          addressesCell_,      otherNamesCell_,  emailsCell_,     phonesCell_,
          keywordsLabel_,      commentLabel_,    colorView_};
}

void KvDatabaseMergeQuestionContactCell::setContact(const QVariant& contact,
                                                    const QString& property,
                                                    const std::optional<QVariantMap>& userInfo,
                                                    bool asContextCell) {
  setRepresentingObject(contact);
  setIsContextCell(asContextCell);
  // Without a contact nothing is filled: texts and rows stay as the last cleanUpForReuse or fill
  // left them.
  if (!R::dictionary(contact)) {
    layoutSubviews();
    return;
  }
  const bool isPerson = R::boolean(contact, QStringLiteral("is_person")).value_or(false);
  const QString imageName = R::text(contact, QStringLiteral("image_name")).value_or(QString());
  const std::optional<KvColor> color = R::color(contact, QStringLiteral("color"));
  const std::optional<QImage> stored =
      userInfo ? R::image(QVariant(*userInfo), QStringLiteral("contactImage")) : std::nullopt;
  // A contact that names a picture gets the stored one, or an empty image when userInfo has none.
  // The built-in drawing is for contacts without an image name and takes the contact's colour if
  // there is one.
  if (!imageName.isEmpty()) {
    imageView_->setImage(stored.value_or(QImage()));
  } else {
    std::shared_ptr<SVGData> svg = KvDatabaseMergeQuestionCell::svgNamed(
        isPerson ? QStringLiteral("contact_person.svg") : QStringLiteral("contact_company.svg"));
    if (svg && color) {
      svg = svg->copyWithZone();
      svg->setMainColor(color->cgColor());
    }
    imageView_->setSvgData(svg);
  }
  const QString name =
      R::text(contact, QStringLiteral("representation_name_no_nickname")).value_or(QString());
  nameLabel_->setText(name.isEmpty() ? kvp::tr("_CONTACT_WITHOUT_NAME") : name);
  if (presentationStyle() != 0) {
    layoutSubviews();
    return;
  }
  const auto nickName = R::text(contact, QStringLiteral("nick_name"));
  nickNameLabel_->setText(nickName.value_or(QString()));
  setRowShown(nickNameLabel_, nickName.has_value());

  // What shows: without a property every section; an A or B cell only the element asked
  // about; a context cell every section but that one.
  const bool noProperty = property.isEmpty();
  // The row the property stands for. It drives both which rows show and what is outlined, and
  // stays null for no property or an unknown one.
  QWidget* chosen = nullptr;
  QString singleName;
  bool personLabel = false, extraPicture = false;
  if (property == QLatin1String("is_person")) {
    chosen = personCompanyLabel_;
    personLabel = true;
  } else if (property == QLatin1String("image_name")) {
    chosen = extraImageView_;
    extraPicture = true;
  } else {
    // The six name properties share one label. For nick_name without a value the label gets the
    // text of _CONTACT_NO_NICKNAME, so there is still something to read and outline.
    for (const auto& row : kNameProperties)
      if (property == QLatin1String(row.property)) {
        chosen = singleNameLabel_;
        singleName = R::text(contact, property).value_or(QString());
        if (singleName.isEmpty()) singleName = mergeText(row.emptyKey);
      }
  }
  struct Section {
    const char* property;
    QWidget* view;
  };
  const Section sections[] = {{"account_relationship", relationshipsCell_},
                              {"addresses", addressesCell_},
                              {"other_names", otherNamesCell_},
                              {"emails", emailsCell_},
                              {"phone_numbers", phonesCell_},
                              {"keywords", keywordsLabel_},
                              {"comment", commentLabel_},
                              {"color", colorView_}};
  for (const Section& section : sections)
    if (property == QLatin1String(section.property)) chosen = section.view;
  // For the property emails, a cell for side A or B shows emailsCell_ alone of these sections, and
  // a context cell shows the others. An unknown property leaves chosen null: a side cell then
  // shows no section, a context cell each one that has data.
  auto enabled = [&](QWidget* view) {
    if (noProperty) return true;
    return asContextCell ? view != chosen : view == chosen;
  };

  personCompanyLabel_->setText(isPerson ? kvp::tr("_CONTACT_PERSON") : kvp::tr("_CONTACT_COMPANY"));
  // This row, the single name and the extra picture serve just the property asked about, so they
  // stay out of context cells and of cells without a property.
  setRowShown(personCompanyLabel_, !asContextCell && personLabel);
  singleNameLabel_->setText(singleName);
  setRowShown(singleNameLabel_, !asContextCell && chosen == singleNameLabel_);
  extraImageView_->setImage(stored.value_or(QImage()));
  setRowShown(extraImageView_, !asContextCell && extraPicture);

  const QList<QVariantMap> relationships = recordsOf(contact, "account_relationship");
  // Sections are filled even when they stay out, which replaces the values of an earlier contact.
  // Being enabled is not enough to show an empty one.
  relationshipsCell_->setAccountRelationships(relationships);
  setRowShown(relationshipsCell_, enabled(relationshipsCell_) && !relationships.isEmpty());
  const QList<QVariantMap> addresses = recordsOf(contact, "addresses");
  addressesCell_->setAddresses(addresses);
  setRowShown(addressesCell_, enabled(addressesCell_) && !addresses.isEmpty());
  const struct {
    KvMergeContactNamesMailsPhonesCell* cell;
    const char* key;
  } lists[] = {
      {otherNamesCell_, "other_names"}, {emailsCell_, "emails"}, {phonesCell_, "phone_numbers"}};
  for (const auto& list : lists) {
    const QList<QVariantMap> records = recordsOf(contact, list.key);
    list.cell->setObjects(records);
    setRowShown(list.cell, enabled(list.cell) && !records.isEmpty());
  }
  const QString keywords = R::text(contact, QStringLiteral("keywords")).value_or(QString());
  keywordsLabel_->setText(keywords);
  setRowShown(keywordsLabel_, enabled(keywordsLabel_) && !keywords.isEmpty());
  const QString comment = R::text(contact, QStringLiteral("comment")).value_or(QString());
  commentLabel_->setText(comment);
  setRowShown(commentLabel_, enabled(commentLabel_) && !comment.isEmpty());
  colorView_->setBackgroundColor(color);
  setRowShown(colorView_, enabled(colorView_) && color.has_value());
  setObjectForBackgroundLayer(asContextCell || noProperty ? nullptr : chosen);
  layoutSubviews();
}

void KvDatabaseMergeQuestionContactCell::cleanUpForReuse() {
  KvDatabaseMergeQuestionCell::cleanUpForReuse();
  imageView_->setImage(QImage());
  imageView_->setSvgData(nullptr);
  nameLabel_->setText(QString());
  if (presentationStyle() != 0) return;
  extraImageView_->setImage(QImage());
  for (KvLabel* label :
       {personCompanyLabel_, keywordsLabel_, commentLabel_, singleNameLabel_, nickNameLabel_})
    label->setText(QString());
  relationshipsCell_->setAccountRelationships({});
  addressesCell_->setAddresses({});
  for (KvMergeContactNamesMailsPhonesCell* cell : {otherNamesCell_, emailsCell_, phonesCell_})
    cell->setObjects({});
  colorView_->setBackgroundColor(std::nullopt);
  // Picture, name and line stay in the content, because setContact does not show them again.
  for (QWidget* view : bodyInOrder()) removeRow(view);
  removeRow(nickNameLabel_);
}

std::optional<double> KvDatabaseMergeQuestionContactCell::neededHeight() const {
  return neededHeightForWidth(bounds().width());
}

std::optional<double> KvDatabaseMergeQuestionContactCell::neededHeightForWidth(double x) const {
  if (presentationStyle() != 0)
    return std::max(20.0, nameLabel_->currentNeededSizeForWidth(x - 30).height());
  const double w = x - 40;
  // 94 is the top margin of 20, the picture's 64 and a gap of 10.
  double h = 94 + nameLabel_->currentNeededSizeForWidth(w).height();
  if (isRowShown(nickNameLabel_)) h += nickNameLabel_->currentNeededSizeForWidth(w).height();
  h += 1.0 / scale() + 5;
  if (objectForBackgroundLayer()) h += 5;
  for (QWidget* view : bodyInOrder()) {
    if (!isRowShown(view)) continue;
    // The extra picture counts 64 plus the gap of 5; the swatch is last in the order and has no
    // gap after it.
    if (view == extraImageView_)
      h += 69;
    else if (view == colorView_)
      h += 40;
    else
      h += rowHeight(view, w) + 5;
  }
  return h;
}

void KvDatabaseMergeQuestionContactCell::layoutSubviews() {
  const double W = bounds().width(), H = bounds().height();
  scrollView()->setFrame(bounds());
  if (presentationStyle() != 0) {
    const double h = nameLabel_->currentNeededSizeForWidth(W - 30).height();
    nameLabel_->setFrame(QRectF(30, 0, W - 30, h));
    // Centres the small picture on the cell's height: H = 44 gives y = 12.
    imageView_->setFrame(QRectF(0, std::ceil((H - 20) / 2), 20, 20));
    scrollView()->setScrollableContentSize(bounds().size());
    return;
  }
  const double w = W - 40;
  // Centres the picture: W = 320 gives w = 280 and x = 20 + 108 = 128, with 128 left on the right.
  imageView_->setFrame(QRectF(20 + std::ceil((w - 64) / 2), 20, 64, 64));
  double y = 94 + placeRow(nameLabel_, 20, 94, w);
  if (isRowShown(nickNameLabel_)) y += placeRow(nickNameLabel_, 20, y, w);
  y += 10;
  // One device pixel, so 0.5 at a ratio of 2. The lower limit of 1 keeps the line from exceeding
  // one point.
  const double pixel = 1.0 / std::max(1.0, devicePixelRatioF());
  borderView_->setFrame(QRectF(20, y, w, pixel));
  y += pixel + 5;
  // The outline reaches 4 points plus 2 of glow above its row, more than the 5 under the line, so
  // a chosen row gets 5 more. The space is added even if that row was taken out for lack of data.
  if (objectForBackgroundLayer()) y += 5;
  for (QWidget* view : bodyInOrder()) {
    if (!isRowShown(view)) continue;
    if (view == extraImageView_) {
      extraImageView_->setFrame(QRectF(20, y, w, 64));
      y += 69;
    } else if (view == colorView_) {
      colorView_->setFrame(QRectF(20 + std::ceil((w - 40) / 2), y, 40, 40));
      y += 40;
    } else {
      y += placeRow(view, 20, y, w) + 5;
    }
  }
  scrollView()->setScrollableContentSize(QSizeF(W, y));
  // Has to follow the loop, as the outline is set from the row's final frame. A chosen section
  // without data is not in the content, so the outline is hidden.
  showHighlightLayerForObject(isRowShown(objectForBackgroundLayer()) ? objectForBackgroundLayer()
                                                                     : nullptr);
}
