/*
 * Keeps one table of service classes and hands its records to the core's data model in three
 * batches, chosen by each row's registrar. Lookups and factory changes work on the same rows by
 * service name, so a factory set before registration is part of the record the model is given. The
 * table has static storage, which keeps the record addresses handed out here valid for the life of
 * the process.
 */
#include "SessionManager/Core/ServiceRegistry.h"

#include <cstring>

#include "SessionManager/Behavior/CBehaviorAnalysisSvc.h"
#include "SessionManager/DataCache/CDataCache.h"
#include "SessionManager/QuoteServices/CExchangeRateSvc.h"
#include "SessionManager/QuoteServices/CHQDataMaintainSvr.h"
#include "SessionManager/QuoteServices/CHQDataService.h"
#include "SessionManager/QuoteServices/CHQFileSvc.h"
#include "SessionManager/QuoteServices/CMoreLinkSvc.h"
#include "SessionManager/QuoteServices/CPageReqPartitionSvc.h"
#include "SessionManager/QuoteServices/CProtocolSZSDK2QORSrc.h"
#include "SessionManager/Services/CCacheUserInfo.h"
#include "SessionManager/Services/CCfgService.h"
#include "SessionManager/Services/CCryptoService.h"
#include "SessionManager/Services/CErrorService.h"
#include "SessionManager/Services/CHQRightCtrl.h"
#include "SessionManager/Services/CPushMsgBackSvc.h"
#include "SessionManager/Services/CTPConTestSvc.h"
#include "SessionManager/Services/CTPMSvc.h"
#include "SessionManager/Upgrade/CFileSecurityMagSvc.h"
#include "SessionManager/Upgrade/CUpgradeService.h"

namespace qor::mobile {

namespace {

using R = ServiceRegistrar;

// Not const: libraries built on this one provide their factories before the core starts.
ServiceRegistryRow kServiceRows[] = {
    {{"CCfgService", "CfgService", &CCfgService::Create}, R::Core, 0},
    {{"CUpgradeService", "UpgradeService", &CUpgradeService::Create}, R::Core, 0},
    {{"CCryptoService", "CryptoSvr", &CCryptoService::Create}, R::Core, 0},
    {{"CErrorService", "ErrorSvc", &CErrorService::Create}, R::Core, 0},
    {{"CTPConTestSvc", "TPConTestSvc", &CTPConTestSvc::Create}, R::Core, 0},
    {{"CFileSecurityMagSvc", "FileSecurityMagSvc", &CFileSecurityMagSvc::Create}, R::Core, 0},
    {{"CDataCache", "DataCache", &CDataCache::Create}, R::Core, 2},
    {{"CPushMsgBackSvc", "PushMsgBackSvc", &CPushMsgBackSvc::Create}, R::Core, 1},
    {{"CCacheUserInfo", "CacheUserInfo", &CCacheUserInfo::Create}, R::Core, 0},
    {{"CHQRightCtrl", "HQRightCtrl", &CHQRightCtrl::Create}, R::Core, 1},
    {{"CMoreLinkSvc", "MoreLinkSvc", &CMoreLinkSvc::Create}, R::Core, 2},
    {{"CSelfStockDS", "SelfStockDS", nullptr}, R::Framework, 0},
    {{"CBehaviorAnalysisSvc", "BehaviorAnalysisSvc", &CBehaviorAnalysisSvc::Create}, R::Framework, 0},
    {{"CCloudSvc", "CloudSvc", nullptr}, R::Framework, 0},
    {{"CTPMSvc", "TPMSvc", &CTPMSvc::Create}, R::Framework, 0},
    {{"CHQDataService", "HQDataService", &CHQDataService::Create}, R::Quote, 0},
    {{"CHQDataMaintainSvr", "HQDataMaintainSvr", &CHQDataMaintainSvr::Create}, R::Quote, 1},
    {{"CExchangeRateSvc", "ExchangeRateSvc", &CExchangeRateSvc::Create}, R::Quote, 1},
    {{"CHQFileSvc", "HQFileSvc", &CHQFileSvc::Create}, R::Quote, 0},
    {{"CProtocolSZSDK2QORSrc", "ProtocolSZSDK2QORSrc", &CProtocolSZSDK2QORSrc::Create}, R::Quote, 1},
    {{"CPageReqPartitionSvc", "PageReqPartitionSvc", &CPageReqPartitionSvc::Create}, R::Quote, 2},
};

// Walks the whole table and registers the rows of one registrar in table order. Without a core or
// a data model it returns silently with nothing registered.
void RegisterBy(IAppCore* core, ServiceRegistrar registrar) {
    IDataModel* model = core ? core->GetDataModel() : nullptr;
    if (!model) return;
    // The model is given the address of the record inside the table, not of a temporary. A null
    // factory does not hold a row back, and the hook type is not passed on.
    for (const ServiceRegistryRow& row : kServiceRows)
        if (row.registrar == registrar) model->RegisterServiceClass(&row.info);
}

}  // namespace

std::span<const ServiceRegistryRow> ServiceRegistryTable() { return kServiceRows; }

const DataServiceInfo* FindServiceInfo(const char* serviceName) {
    if (!serviceName) return nullptr;
    // The match is exact and on the service name, not the class name: "DataCache" finds its row,
    // while "CDataCache" gives null.
    for (const ServiceRegistryRow& row : kServiceRows)
        if (std::strcmp(row.info.serviceName, serviceName) == 0) return &row.info;
    return nullptr;
}

// Changes the table row itself, so pointers already obtained from FindServiceInfo show the new
// factory too. No lock is taken, which is why the call belongs before the start of the core.
bool ProvideServiceFactory(const char* serviceName, DataServiceFactory factory) {
    for (ServiceRegistryRow& row : kServiceRows)
        if (serviceName && std::strcmp(row.info.serviceName, serviceName) == 0) {
            // Replaces whatever factory the row had; passing null leaves the service without one.
            row.info.factory = factory;
            return true;
        }
    return false;
}

// The three batches do not overlap, since a row has exactly one registrar.
void RegisterServiceClasses(IAppCore* core) { RegisterBy(core, R::Core); }
void RegisterFrameworkServices(IAppCore* core) { RegisterBy(core, R::Framework); }
void RegisterQuoteServices(IAppCore* core) { RegisterBy(core, R::Quote); }

}  // namespace qor::mobile
