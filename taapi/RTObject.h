// Run-time classes. Clients, identities, jobs, peers and RPC user records are made by class
// record, in pool memory, and go back to their class's pool when destroyed. Each such class has
// one constant RTCLASS record whose five functions convert between the complete object and its
// CRTObject part, which need not lie at the start of the object (a job carries it after its SKEP
// job part).
//
// A class takes part with RT_DECLARE_CLASS(cls) in its body and RT_IMPLEMENT_CLASS(cls, base) in
// its source file; RTCLASS(cls) names its record.
#pragma once

#include <cstddef>
#include <new>
#include <typeinfo>

#include "clib/clibTypes.h"

class CRTObject;
class CTAJob;

struct RTCLASS {
    const char* name;
    UINT64 objectSize;
    CRTObject* (*create)();                // new object on the general heap
    void (*destroy)(CRTObject* object);    // deletes an object made by create; null is ignored
    CRTObject* (*construct)(void* memory); // constructs in memory; null memory gives null
    void* (*destruct)(CRTObject* object);  // runs the destructor, returns the object's memory
    const RTCLASS* (*base)();              // the direct base class's record; null for CRTObject

    // TRUE when this class is cls or derives from it.
    BOOL IsDerivedFrom(const RTCLASS* cls) const;
};

class CRTObject {
public:
    virtual ~CRTObject() = default;
    virtual const RTCLASS* GetRuntimeClass() const;
    // Deletes through the record (for objects made by its create).
    virtual void Delete();
    // Destroys in place through the record and returns the memory (null without a destruct).
    virtual void* Destruct();

    BOOL IsKindOf(const RTCLASS* cls) const;
    // The object's job part, null for an object that is no job. A job is made and found on every
    // call, and a checked cast to it walks the job's whole class tree.
    virtual CTAJob* AsTAJob() { return nullptr; }

    static const RTCLASS* RtClass();
};

namespace taapi_rt {

// The five record functions of a class, written once for all classes.
template <class T>
struct RecordFunctions {
    static CRTObject* Create() { return static_cast<CRTObject*>(new (std::nothrow) T()); }
    static void Destroy(CRTObject* object) {
        if (object) delete static_cast<T*>(object);
    }
    static CRTObject* Construct(void* memory) {
        if (!memory) return nullptr;
        return static_cast<CRTObject*>(::new (memory) T());
    }
    static void* Destruct(CRTObject* object) {
        if (!object) return nullptr;
        T* complete = static_cast<T*>(object);
        complete->~T();
        return static_cast<void*>(complete);
    }
};

// A checked cast (down or across) remembered per thread for the last complete class it met. The
// engine casts the same few classes of job, peer and queue on every call, and a failed branch of a
// checked cast walks the job's whole class tree; within one complete class the cast is always the
// same move of the pointer, so it is worked out once and reused while the class (and the part of it
// the pointer names) stays the same. Null stays null.
template <class To, class From>
To* MemoDynamicCast(From* object) {
    if (!object) return nullptr;
    struct Memo {
        const std::type_info* type = nullptr;
        std::ptrdiff_t fromTop = 0;  // where the source part lies in the complete object
        std::ptrdiff_t move = 0;
        bool none = false;
    };
    thread_local Memo memo;
    const std::type_info* type = &typeid(*object);
    char* self = reinterpret_cast<char*>(object);
    const std::ptrdiff_t fromTop = self - static_cast<char*>(dynamic_cast<void*>(object));
    if (memo.type == type && memo.fromTop == fromTop)
        return memo.none ? nullptr : std::launder(reinterpret_cast<To*>(self + memo.move));
    To* result = dynamic_cast<To*>(object);
    memo.type = type;
    memo.fromTop = fromTop;
    memo.none = result == nullptr;
    memo.move = result ? reinterpret_cast<char*>(result) - self : 0;
    return result;
}

}  // namespace taapi_rt

#define RTCLASS(cls) (cls::RtClass())

#define RT_DECLARE_CLASS(cls)                             \
public:                                                   \
    static const RTCLASS* RtClass();                      \
    const RTCLASS* GetRuntimeClass() const override;

#define RT_IMPLEMENT_CLASS(cls, baseCls)                                                              \
    static const RTCLASS* cls##_RtBase() { return baseCls::RtClass(); }                               \
    const RTCLASS* cls::RtClass() {                                                                   \
        static const RTCLASS record = {#cls,                                                          \
                                       sizeof(cls),                                                   \
                                       &taapi_rt::RecordFunctions<cls>::Create,                       \
                                       &taapi_rt::RecordFunctions<cls>::Destroy,                      \
                                       &taapi_rt::RecordFunctions<cls>::Construct,                    \
                                       &taapi_rt::RecordFunctions<cls>::Destruct,                     \
                                       &cls##_RtBase};                                                \
        return &record;                                                                               \
    }                                                                                                 \
    const RTCLASS* cls::GetRuntimeClass() const { return cls::RtClass(); }

// A class that is never made by record (an abstract base): name and base only.
#define RT_IMPLEMENT_ABSTRACT_CLASS(cls, baseCls)                                                     \
    static const RTCLASS* cls##_RtBase() { return baseCls::RtClass(); }                               \
    const RTCLASS* cls::RtClass() {                                                                   \
        static const RTCLASS record = {#cls, sizeof(cls), nullptr, nullptr, nullptr, nullptr, &cls##_RtBase}; \
        return &record;                                                                               \
    }                                                                                                 \
    const RTCLASS* cls::GetRuntimeClass() const { return cls::RtClass(); }
