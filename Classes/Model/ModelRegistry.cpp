// The archivable model classes, made known to the archive reader by name.
#include <mutex>

#include "Classes/Model/BankInfo.h"
#include "Classes/Model/FuturesInfo.h"
#include "Classes/Model/GdInfo.h"
#include "Classes/Model/JjInfo.h"
#include "Classes/Model/LoginInfo.h"
#include "Classes/Model/ModelArchive.h"
#include "Classes/Model/Params.h"
#include "Classes/Model/SavedInfos.h"
#include "Classes/Model/Tables/ScInfo.h"
#include "Classes/Model/Tables/Timecfg.h"
#include "Classes/Model/TradeSite.h"
#include "Classes/Model/Tables/ZbxxInfo.h"
#include "Classes/Model/Tables/ZxLinkInfo.h"
#include "platform/foundation/KeyedArchive.h"

namespace model {

namespace {
// The comma fold registers the types from left to right, each under its own kClassName, so a class
// without that constant cannot go in the list.
template <class... T>
void registerAll() {
    (ns::registerCodable<T>(T::kClassName), ...);
}
}  // namespace

// May be called repeatedly and from several threads: the first call registers, and concurrent
// callers wait until it is done. If registration throws, the flag stays unset and the next call
// tries again.
void registerArchivableModels() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The list is kept by hand; a new archivable class is registered here only once its name
        // is added.
        registerAll<HqParamInfo, JyParamInfo, SysParamInfo, VersionParam, TradeSite, TradeSiteInfo, ZxLinks,
                    ZxLinkInfo, GdmxInfo, GdInfo, xyglkhmx, xyglkhInfo, Yhxxmx, YhxxInfo, MultiYhxxInfo, Qhxxmx,
                    QhxxInfo, Scxxmx, ScxxInfo, ScStrucInfo, ScInfo, Zbxxmx, ZbxxInfo, Timecfgmx, timecfgInfo,
                    JjZhInfo, JjgsInfo, JjdmInfo, JjInfo, LoginInfo, MultizhLogininfo, Md5Info, RealGgInfo,
                    DataLitj, MainInfo>();
    });
}

}  // namespace model
