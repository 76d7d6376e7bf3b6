// The registry of the core's data-service classes: one record per class (class name, service
// name, factory), the registrar that registers it and the hook type its constructor gives the
// service. RegisterServiceClasses runs in start-up; the bridge runs the other two just before.
//
// A class that is not part of this build has no factory yet: its record is registered all the
// same, and asking for the service fails as for an unknown name. A service class joins by naming
// its factory in its row of ServiceRegistry.cpp.
#pragma once

#include <span>

#include "SessionManager/Core/CoreInterfaces.h"

namespace qor::mobile {

enum class ServiceRegistrar { Core, Framework, Quote };

struct ServiceRegistryRow {
    DataServiceInfo info;
    ServiceRegistrar registrar;
    int hookType;
};

// The table, in registration order.
std::span<const ServiceRegistryRow> ServiceRegistryTable();
// The record of a service name, null when none; concrete services answer GetServiceInfo with it.
const DataServiceInfo* FindServiceInfo(const char* serviceName);

// Gives the row of a service its factory (services built in libraries of their own, which this one
// cannot name). Call before the core starts; false for a name the table does not have.
bool ProvideServiceFactory(const char* serviceName, DataServiceFactory factory);

void RegisterServiceClasses(IAppCore* core);
void RegisterFrameworkServices(IAppCore* core);
void RegisterQuoteServices(IAppCore* core);

}  // namespace qor::mobile
