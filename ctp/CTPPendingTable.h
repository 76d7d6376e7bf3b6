// CTPPendingTable: the futures client's requests that wait for their answer, by request number.
//
// Each entry holds one reference to its job, the answer pieces gathered so far, and for the four
// order operations the order reference that was sent. The reference is kept apart from the pieces,
// so an order answer gathers like any other and an order report still finds its request after
// pieces arrived. Every operation takes the table's own lock and nothing else; jobs handed out
// carry the table's reference, which the caller drops after completing them.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CTAOriginJob;

class CTPPendingTable {
public:
    // The number given back when a request number is pending already.
    static constexpr int kNumberInUse = 9999;

    struct Taken {
        CTAOriginJob* job = nullptr;  // with the table's reference
        std::string pieces;
    };

    CTPPendingTable() = default;
    ~CTPPendingTable();
    CTPPendingTable(const CTPPendingTable&) = delete;
    CTPPendingTable& operator=(const CTPPendingTable&) = delete;

    // Registers the job under the number, taking a reference: 0, or kNumberInUse (and nothing
    // changes) when the number is pending. orderRef is empty for requests that are not orders.
    int Add(int32_t number, CTAOriginJob* job, std::string orderRef = {});
    // Adds text to the pieces of the request pending under the number; nothing when none is.
    void Append(int32_t number, std::string_view text);
    // Removes the request pending under the number.
    std::optional<Taken> Take(int32_t number);
    // Removes the oldest order request whose order reference equals ref byte for byte. An empty
    // reference matches nothing, and requests that are not orders are never matched.
    CTAOriginJob* TakeByRef(std::string_view ref);
    // Removes every request (oldest first).
    std::vector<CTAOriginJob*> TakeAll();
    size_t Count();

private:
    struct Entry {
        CTAOriginJob* job;
        std::string pieces;
        std::string orderRef;
    };
    std::mutex m_lock;
    std::map<int32_t, Entry> m_entries;  // request numbers rise, so this is also the age order
};
