#include "KvAppBankingServices.h"

#include "KavaroHBCIController.h"
#include "KvCDBankDetailServices.h"
#include "KvHBCIFormats.h"
#include "KvIBANBankDetailServices.h"

namespace KvAppBankingServices {

void install() {
  KvHBCIFormats::install();
  KvCDBankDetailServices::install(
      std::make_shared<KvIBANBankDetailServices>([](const QString& first, const QString& second) {
        return KavaroHBCIController::sameAccountIDID2(first, second);
      }));
}

}  // namespace KvAppBankingServices
