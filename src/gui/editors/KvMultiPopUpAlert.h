#pragma once

#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include "KvAlert.h"

// An alert that asks for several choices at once, each from its own labelled pop-up. Each
// dictionary gives one pop-up: its keys are the item titles (shown sorted), its values the
// items' represented objects. OK answers the represented object of every selected item, in
// pop-up order (a null entry for a pop-up without items).
class KvMultiPopUpAlert : public KvAlert {
 public:
  KvMultiPopUpAlert(const QString& title, const QString& description,
                    const QList<QVariantMap>& popUpData, const QStringList& labelStrings,
                    KvAlertProtocol* delegate, const QVariant& contextInfo);
  ~KvMultiPopUpAlert() override;

  // Null out of range.
  KvPopUpButton* popUpButtonAtIndex(int index) const;
  // Selects the last item carrying an equal object; an unknown object or index changes nothing.
  void popUpButtonAtIndexShouldSelectItemWithRepresentedObject(int index, const QVariant& object);
  QVariant createAlertResultData() const override;
  const QList<QPointer<KvLabel>>& labels() const { return labels_; }

 protected:
  void layoutAlert() override;

 private:
  QList<QVariantMap> popUpData_;
  QList<QPointer<KvPopUpButton>> popUps_;
  QList<QPointer<KvLabel>> labels_;
};
