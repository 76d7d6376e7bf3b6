/*
 * Takes the operations an EGetData hub sends out, records each as a request and lets the test
 * complete it with a chosen result. Answered requests stay in the list, so an index keeps its
 * meaning; takeNew only moves its own mark and does not affect what is pending.
 */
#include "tests/support/QuoteHubDouble.h"

#include <gtest/gtest.h>


namespace screentest {

QuoteHubDouble::QuoteHubDouble(std::shared_ptr<EGetData> hub) : hub_(std::move(hub)) {
    hub_->setOperationSink([this](std::shared_ptr<GetDataOperation> op) {
        QuoteRequest r;
        r.reqID = op->myID();
        r.reqNo = op->nReqNo();
        r.target = op->btTarget();
        r.port = op->nPortNo();
        r.body = op->reqData();
        r.entries = op->reqEntries();
        if (r.entries.empty()) r.entries.assign(op->reqString().begin(), op->reqString().end());
        r.code = op->gpcode() ? *op->gpcode() : std::string();
        r.setcode = op->setcode();
        r.action = op->action().name;
        // Moved last, because the lines above still read through op.
        r.operation = std::move(op);
        requests_.push_back(std::move(r));
    });
}

// The sink holds this object's address, and the hub may live on, so it is removed here.
QuoteHubDouble::~QuoteHubDouble() { hub_->setOperationSink(nullptr); }

size_t QuoteHubDouble::pending() const {
    size_t n = 0;
    for (const auto& r : requests_) n += r.answered ? 0 : 1;
    return n;
}

std::vector<QuoteRequest> QuoteHubDouble::takeNew() {
    std::vector<QuoteRequest> out(requests_.begin() + static_cast<long>(taken_), requests_.end());
    taken_ = requests_.size();
    return out;
}

void QuoteHubDouble::answer(size_t index, ns::Value result) {
    if (index >= requests_.size()) {
        ADD_FAILURE() << "no quote request " << index << " (" << requests_.size() << " recorded)";
        return;
    }
    QuoteRequest& r = requests_[index];
    if (r.answered) {
        ADD_FAILURE() << "quote request " << index << " (id " << r.reqID << ") was answered already";
        return;
    }
    // Set before complete(): if that leads to a new request, the sink appends to requests_ and r
    // may no longer be valid.
    r.answered = true;
    r.operation->complete(std::move(result));
}

void QuoteHubDouble::answerNext(ns::Value result) {
    for (size_t i = 0; i < requests_.size(); ++i)
        if (!requests_[i].answered) return answer(i, std::move(result));
    ADD_FAILURE() << "no quote request waits for an answer";
}

// A failure is an ordinary completion whose result holds just the status as text.
void QuoteHubDouble::failNext(int status) { answerNext({{"RESULTSTAT", std::to_string(status)}}); }

}  // namespace screentest
