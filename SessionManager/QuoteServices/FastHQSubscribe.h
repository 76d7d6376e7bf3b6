// The IX request of the server function "FastHQ.Subscribe": one row per stock subscribed or
// cancelled ("CODE", "SC", "LX", "PkgType" 0, "OperType", "PushType"). Written by the per-stock
// subscription and by both multi-stock subscriptions. A field that cannot be written is logged
// as a failed consistency check and the request goes on, as a server reads what arrived.
#pragma once

#include <memory>
#include <string>

class CIXCommon;

namespace qor::mobile {

class FastHQSubscribe {
public:
    static constexpr const char* kFunction = "FastHQ.Subscribe";

    FastHQSubscribe();
    ~FastHQSubscribe();
    FastHQSubscribe(const FastHQSubscribe&) = delete;
    FastHQSubscribe& operator=(const FastHQSubscribe&) = delete;

    void AddRow(const std::string& code, const std::string& market, int serverType, int operType, int pushType);
    int Rows() const { return m_rows; }
    // The request text with its terminating zero, as it goes in the job's "Body"; empty when the
    // record set could not be made.
    std::string Finish();

private:
    std::unique_ptr<char[]> m_buffer;
    std::unique_ptr<CIXCommon> m_set;
    bool m_ok = false;
    int m_rows = 0;
};

}  // namespace qor::mobile
