/*
 * Registers the static Create functions under fixed names, so code asking for a service needs
 * neither class's header.
 */
#include "SessionManager/Cloud/CloudServices.h"

#include "SessionManager/Cloud/CCloudSvc.h"
#include "SessionManager/Cloud/CSelfStockDS.h"
#include "SessionManager/Core/ServiceRegistry.h"

namespace qor::mobile {

void ProvideCloudServices() {
    ProvideServiceFactory("SelfStockDS", &CSelfStockDS::Create);
    ProvideServiceFactory("CloudSvc", &CCloudSvc::Create);
}

}  // namespace qor::mobile
