#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <memory>

// One offered bank account that is not a stored contact account: an account a bank reported for
// one of the user's online logins. Made anew on every search; a plain value.
class KvDummyAccountRelationObject {
 public:
  QString accountName;  // the title of the database account connected to it, or empty
  QString accountID;
  QString bankID;
  QString bic;
  QString iban;
  QString accountHolderName;
  QString bankName;
  QImage image;
};

Q_DECLARE_METATYPE(std::shared_ptr<KvDummyAccountRelationObject>)
