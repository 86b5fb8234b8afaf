#pragma once

#include <QtCore/QtGlobal>

// The segment versions the software builds for one job: from `minVersion` to `maxVersion`.
class KvHBCIJobInfo {
 public:
  quint64 minVersion = 0;
  quint64 maxVersion = 0;
};
