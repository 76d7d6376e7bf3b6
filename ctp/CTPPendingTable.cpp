/*
 * Keeps waiting jobs under their request number behind one lock. A job enters through Add,
 * collects text through Append and leaves through one of the take methods; since removal and
 * lookup share the lock, only one caller gets it.
 */
#include "ctp/CTPPendingTable.h"

#include "taapi/TAOriginJob.h"

CTPPendingTable::~CTPPendingTable() {
    for (CTAOriginJob* job : TakeAll()) job->CSkepJob::Release(nullptr, 0);
}

int CTPPendingTable::Add(int32_t number, CTAOriginJob* job, std::string orderRef) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto [it, added] = m_entries.try_emplace(number, Entry{job, {}, std::move(orderRef)});
    if (!added) return kNumberInUse;
    // Still under the lock, so no other thread can take the job and drop the table's reference
    // before it exists.
    job->CSkepJob::AddRef(nullptr, 0);
    return 0;
}

void CTPPendingTable::Append(int32_t number, std::string_view text) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_entries.find(number);
    if (it != m_entries.end()) it->second.pieces.append(text);
}

std::optional<CTPPendingTable::Taken> CTPPendingTable::Take(int32_t number) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_entries.find(number);
    if (it == m_entries.end()) return std::nullopt;
    Taken taken{it->second.job, std::move(it->second.pieces)};
    m_entries.erase(it);
    return taken;
}

// Only the job is handed back; pieces gathered for it are discarded with the entry.
CTAOriginJob* CTPPendingTable::TakeByRef(std::string_view ref) {
    if (ref.empty()) return nullptr;
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->second.orderRef != ref) continue;
        CTAOriginJob* job = it->second.job;
        m_entries.erase(it);
        return job;
    }
    return nullptr;
}

// Returns the jobs instead of ending them here, so callers complete them without holding the
// table's lock.
std::vector<CTAOriginJob*> CTPPendingTable::TakeAll() {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<CTAOriginJob*> jobs;
    jobs.reserve(m_entries.size());
    for (auto& [number, entry] : m_entries) jobs.push_back(entry.job);
    m_entries.clear();
    return jobs;
}

size_t CTPPendingTable::Count() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_entries.size();
}
