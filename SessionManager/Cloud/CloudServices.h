// Hands the factories of "SelfStockDS" and "CloudSvc" to the core's service registry. Call once
// before the core starts (the program does it before the bridge's Init); until then asking for
// either service fails as for an unknown name.
#pragma once

namespace qor::mobile {

void ProvideCloudServices();

}  // namespace qor::mobile
