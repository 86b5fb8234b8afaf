#pragma once

#include "KvDatabaseMergeQuestionCell.h"

class KvDescriptionTitleView;
class KvTransactionTypeView;

// Shows one online provider of a merge question: its title, a protocol stamp ("HBCI" or "OFX")
// and its connection values (server, country, version, user; bank code, customer and access
// method for HBCI/FinTS; FID, ORG and application identity for OFX). A context cell leaves the
// named property's row out; nothing is outlined. Main thread only.
class KvDatabaseMergeQuestionOnlineProviderCell : public KvDatabaseMergeQuestionCell {
 public:
  explicit KvDatabaseMergeQuestionOnlineProviderCell(const QRectF& frame = QRectF(),
                                                     int presentationStyle = 0,
                                                     QWidget* parent = nullptr);

  // 0 not yet known, 1 HBCI/FinTS, 2 OFX.
  quint64 providerType() const { return providerType_; }
  void setProviderType(quint64 type);
  void setOnlineProviderObject(const QVariant& provider, const QString& property,
                               const std::optional<QVariantMap>& userInfo,
                               bool asContextCell = false);

  KvLabel* titleLabel() const { return titleLabel_; }
  KvTransactionTypeView* typeView() const { return typeView_; }

  void cleanUpForReuse() override;
  std::optional<double> neededHeightForWidth(double width) const override;
  void layoutSubviews() override;

 private:
  double layOut(bool place) const;

  quint64 providerType_ = 0;
  KvTransactionTypeView* typeView_ = nullptr;
  KvLabel* titleLabel_ = nullptr;
  // Rows in layout order: server, country, version, user, bank code, customer, access method,
  // FID, ORG, application identity.
  KvDescriptionTitleView* rows_[10] = {};
};
