// The engine's format failure in an answer dictionary of the bridge, for answers the engine called
// a success but whose data the bridge cannot read.
#pragma once

#include <string>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Value.h"

// Sets "ERR_TYPE" 7, "ERR_CODE" 10014 and "ERR_INFO" "数据包格式错。" and removes "KEY_DATA".
void SetFormatFailure(const ns::DictRef& answer);

// The answer a login ends on: when the engine reports a success but its data is no record set of
// the struct, a copy with the format failure, so no caller takes the failed login for a success; a
// refusal inside a readable record set, an engine failure or anything else stays as it came.
ns::Value FailedLoginAnswer(const ns::Value& answer, const std::string& structName);
