/*
 * Rewrites a success answer with unreadable data into a format failure, using SetFormatFailure on
 * a copy.
 */
#include "SessionManager/SessionMgrBridge/AnswerFailures.h"

#include "SessionManager/SessionMgrBridge/IXCommon.h"
#include "taapi/TAOriginJob.h"

void SetFormatFailure(const ns::DictRef& answer) {
    answer->setObject(ns::Value(7), "ERR_TYPE");
    answer->setObject(ns::Value(static_cast<int>(TAERR_FORMAT)), "ERR_CODE");
    answer->setObject(ns::Value("数据包格式错。"), "ERR_INFO");
    answer->removeObject("KEY_DATA");
}

ns::Value FailedLoginAnswer(const ns::Value& answer, const std::string& structName) {
    const ns::DictRef result = answer.dictionary();
    // Answers already carrying an error pass through, so applying this twice changes nothing more.
    if (!result || result->objectForKey("ERR_CODE").intValue() != 0 || result->objectForKey("ERR_TYPE").intValue() != 0)
        return answer;
    IXCommon ix;
    if (ix.ReadInit(structName, result->objectForKey("KEY_DATA").stringValue())) return answer;
    // SetFormatFailure edits in place, so the copy keeps the caller's own answer unchanged.
    const ns::DictRef failure = answer.copy().dictionary();
    SetFormatFailure(failure);
    return ns::Value(failure);
}
