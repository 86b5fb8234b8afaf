#pragma once

#include "KvAnalyserObjectCell.h"

class KvCDContact;
class KvImageView;

// A contact row of the contacts filter, and its special row (entries without contact, drawn
// with the contact outline): checkbox where shown, picture or symbol, and name. Without a
// checkbox the picture starts at the left margin.
class KvAnalyserObjectContactCell : public KvAnalyserObjectCell {
 public:
  explicit KvAnalyserObjectContactCell(const QRectF& frame = QRectF(0, 0, 300, 22),
                                       QWidget* parent = nullptr);

  KvCDContact* contact() const { return contact_; }
  void setContact(KvCDContact* contact);
  void setContactToNilAndTitleTo(const QString& title);
  KvImageView* imgView() const { return imgView_; }

  void updateFromContact();
  void setCellColor(const std::optional<KvColor>& color) override;
  void layoutSubviews() override;

 private:
  KvCDContact* contact_ = nullptr;
  KvImageView* imgView_;
};
