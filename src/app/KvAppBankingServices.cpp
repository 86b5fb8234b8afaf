#include "KvAppBankingServices.h"

#include "KavaroHBCIController.h"
#include "KvCDBankDetailServices.h"
#include "KvDTAUSConverter.h"
#include "KvDTAUSDisplayConversion.h"
#include "KvHBCIFormats.h"
#include "KvIBANBankDetailServices.h"

namespace KvAppBankingServices {

void install() {
  KvHBCIFormats::install();
  KvDTAUSDisplayConversion::installConverter(&KvDTAUSConverter::dtausToString);
  KvCDBankDetailServices::install(std::make_shared<KvIBANBankDetailServices>(
      [](const QString& first, const QString& second) {
        return KavaroHBCIController::sameAccountIDID2(first, second);
      }));
}

}  // namespace KvAppBankingServices
