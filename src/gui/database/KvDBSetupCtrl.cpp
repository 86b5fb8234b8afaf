#include "KvDBSetupCtrl.h"

#include "KvStandInSectionView.h"
#include "Localization.h"

KvDBSetupCtrl::KvDBSetupCtrl()
    : paneContainer_(new KvStandInSectionView(QRectF(0, 0, 300, 300),
                                              kvp::tr("_SETUP_DATABASE", "KvDBSetupLocalizable"),
                                              KvColor::kavaroBackgroundColor())) {}

KvDBSetupCtrl::~KvDBSetupCtrl() { delete paneContainer_.data(); }
