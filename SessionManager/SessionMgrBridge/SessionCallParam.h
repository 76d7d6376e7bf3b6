// The small value classes the bridge and its callers exchange: a selector (an operation a target
// may answer), the callback record of one request, and the page parameters of a quote-cache
// request.
//
// A callback record holds its target strongly until the answer has been delivered and the record
// dropped; the caller's value comes back unchanged as the last argument. Everything here is used
// on the main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

// An operation by name that a target may answer. `responds` is respondsToSelector:; `call` runs
// the operation and answers false (doing nothing) when the target lacks it.
struct Selector {
    std::string name;
    std::function<bool(ns::Object& target)> responds;
    std::function<bool(ns::Object& target, const ns::Value& first, const ns::Value& second)> call;

    explicit operator bool() const { return static_cast<bool>(call); }
    bool respondsTo(ns::Object* target) const { return target && responds && responds(*target); }

    // A two-argument operation (answer, value) of class T.
    template <class T>
    static Selector of(std::string name, void (T::*m)(const ns::Value&, const ns::Value&)) {
        return Selector{std::move(name), [](ns::Object& target) { return dynamic_cast<T*>(&target) != nullptr; },
                        [m](ns::Object& target, const ns::Value& a, const ns::Value& b) {
                            auto* t = dynamic_cast<T*>(&target);
                            if (t) (t->*m)(a, b);
                            return t != nullptr;
                        }};
    }
    // A one-argument operation (outcome) of class T; a second argument is ignored.
    template <class T>
    static Selector of(std::string name, void (T::*m)(const ns::Value&)) {
        return Selector{std::move(name), [](ns::Object& target) { return dynamic_cast<T*>(&target) != nullptr; },
                        [m](ns::Object& target, const ns::Value& a, const ns::Value&) {
                            auto* t = dynamic_cast<T*>(&target);
                            if (t) (t->*m)(a);
                            return t != nullptr;
                        }};
    }
};

// The callback record of one request (or connect call).
class SessionCallParam : public ns::Object {
public:
    std::string className() const override { return "SessionCallParam"; }

    const ns::ObjectRef& CallBackObj() const { return m_callBackObj; }
    void setCallBackObj(ns::ObjectRef obj) { m_callBackObj = std::move(obj); }
    const Selector& Sel() const { return m_sel; }
    void setSel(Selector sel) { m_sel = std::move(sel); }
    const ns::Value& Param() const { return m_param; }
    void setParam(ns::Value param) { m_param = std::move(param); }

    // A record for target's operation m with value param.
    template <class T, class M>
    static std::shared_ptr<SessionCallParam> make(const std::shared_ptr<T>& target, std::string name, M m,
                                                  ns::Value param = {}) {
        auto record = std::make_shared<SessionCallParam>();
        record->setCallBackObj(target);
        record->setSel(Selector::of<T>(std::move(name), m));
        record->setParam(std::move(param));
        return record;
    }

    // A record whose target is held weakly: the bridge's records for itself, which its own job
    // dictionary must not keep alive.
    template <class T, class M>
    static std::shared_ptr<SessionCallParam> makeWeak(const std::shared_ptr<T>& target, std::string name, M m,
                                                      ns::Value param = {}) {
        auto record = make(target, std::move(name), m, std::move(param));
        record->m_weakObj = record->m_callBackObj;
        record->m_callBackObj.reset();
        return record;
    }

    // performSelector:withObject:withObject: with the answer and the record's value; false when
    // there is no target or it does not answer the selector.
    bool perform(const ns::Value& answer) const { return performWith(answer, m_param); }
    // performSelector:withObject:withObject: with two arguments of the caller's choice.
    bool performWith(const ns::Value& first, const ns::Value& second) const {
        const ns::ObjectRef target = m_callBackObj ? m_callBackObj : m_weakObj.lock();
        return target && m_sel && m_sel.call(*target, first, second);
    }
    bool responds() const {
        const ns::ObjectRef target = m_callBackObj ? m_callBackObj : m_weakObj.lock();
        return m_sel.respondsTo(target.get());
    }

private:
    ns::ObjectRef m_callBackObj;
    ns::WeakObject m_weakObj;
    Selector m_sel;
    ns::Value m_param;
};
using SessionCallParamRef = std::shared_ptr<SessionCallParam>;

// The page parameters of a quote-cache request or view refresh.
class HQCacheReqParam : public ns::Object {
public:
    std::string className() const override { return "HQCacheReqParam"; }
    uint64_t pageID = 0;
    uint64_t viewID = 0;
    uint64_t batchID = 0;
};
