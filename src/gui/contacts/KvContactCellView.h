#pragma once

#include <QtCore/QPointer>
#include <QtGui/QImage>

#include <memory>
#include <optional>

#include "KvColor.h"
#include "KvView.h"
#include "KvImageView.h"
#include "KvLabel.h"

class SVGData;

// A row of the contacts list: the contact's picture or symbol, its name in bold and a second
// line (bank, company or e-mail) below; a small address-book badge marks a person found in the
// address book. A missing name shows the placeholder text in the placeholder colour. `Plain`
// is the twin without SVG symbol whose selected look keeps the text colour. Flipped; main
// thread only.
class KvContactCellView : public KvView {
 public:
  enum class Kind { Cell, Plain };
  explicit KvContactCellView(const QRectF& frame = QRectF(0, 0, 200, 40), QWidget* parent = nullptr,
                             Kind kind = Kind::Cell);

  // A null text shows the localised placeholder and keeps the placeholder colour.
  void setContactName(const QString& name);
  QString contactName() const;
  bool isPlaceholderName() const { return isPlaceholderName_; }
  void setAdditionalText(const QString& text);  // null shows an empty text
  QString additionalText() const;
  void setContactImage(const QImage& image);
  QImage contactImage() const;
  void setContactSVG(std::shared_ptr<SVGData> svg);
  std::shared_ptr<SVGData> contactSVG() const;
  void setBgColor(const std::optional<KvColor>& color);
  const std::optional<KvColor>& bgColor() const { return bgColor_; }
  void setIsAddressbookContact(bool on);
  bool isAddressbookContact() const { return bool(addressBookImageView_); }
  // 1: the row is selected (dark); anything else: light.
  void setBackgroundStyle(int style);

  KvImageView* contactImageView() const { return contactImageView_; }
  KvLabel* nameTextField() const { return nameTextField_; }
  KvLabel* additionalTextField() const { return additionalTextField_; }
  KvImageView* addressBookImageView() const { return addressBookImageView_; }

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  void initializeWithFrame(const QRectF& frame);

  Kind kind_;
  QPointer<KvImageView> contactImageView_, addressBookImageView_;
  QPointer<KvLabel> nameTextField_, additionalTextField_;
  std::optional<KvColor> bgColor_;
  bool isPlaceholderName_ = true;
  int backgroundStyle_ = 0;
};
