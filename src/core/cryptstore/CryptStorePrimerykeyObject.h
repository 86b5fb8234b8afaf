#pragma once

#include <QtCore/QString>

// One row of the store's entity-ID table: the entity's ID, the ID of its super-entity (0 for a
// root entity) and its name as the model spells it.
class CryptStorePrimerykeyObject {
 public:
  int entityID = 0;
  int superEntityID = 0;
  QString name;

  QString description() const {
    return QStringLiteral("pKeyObj: id=%1 name=%2 super=%3")
        .arg(entityID)
        .arg(name)
        .arg(superEntityID);
  }
};
