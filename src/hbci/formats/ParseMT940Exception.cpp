/*
 * Passes the reason to the base class for what(), keeping the QString.
 */
#include "ParseMT940Exception.h"

ParseMT940Exception::ParseMT940Exception(const QString& reason)
    : std::runtime_error(reason.toStdString()), reason_(reason) {}
