/*
 * Stores the three parts and joins name and reason once, so what() returns a pointer that stays
 * valid.
 */
#include "KvOFXException.h"

KvOFXException::KvOFXException(const QString& name, const QString& reason,
                               const QVariantMap& userInfo)
    : name_(name),
      reason_(reason),
      userInfo_(userInfo),
      what_((name + QStringLiteral(": ") + reason).toStdString()) {}
