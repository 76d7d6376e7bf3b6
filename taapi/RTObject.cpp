/*
 * Answers class questions and destroys objects through the constant record that the virtual
 * GetRuntimeClass returns.
 */
#include "taapi/RTObject.h"

BOOL RTCLASS::IsDerivedFrom(const RTCLASS* cls) const {
    // Records are compared by address, which works because each class has a single static one. A
    // null cls matches nothing and gives FALSE.
    for (const RTCLASS* record = this; record; record = record->base ? record->base() : nullptr) {
        if (record == cls) return TRUE;
    }
    return FALSE;
}

const RTCLASS* CRTObject::RtClass() {
    static const RTCLASS record = {"CRTObject", sizeof(CRTObject), nullptr, nullptr, nullptr, nullptr,
                                   [] () -> const RTCLASS* { return nullptr; }};
    return &record;
}

const RTCLASS* CRTObject::GetRuntimeClass() const { return CRTObject::RtClass(); }

void CRTObject::Delete() {
    const RTCLASS* record = GetRuntimeClass();
    // A class whose record has no destroy function, such as CRTObject itself, is left undeleted.
    if (record && record->destroy) record->destroy(this);
}

void* CRTObject::Destruct() {
    const RTCLASS* record = GetRuntimeClass();
    return record && record->destruct ? record->destruct(this) : nullptr;
}

BOOL CRTObject::IsKindOf(const RTCLASS* cls) const {
    const RTCLASS* own = GetRuntimeClass();
    return own && cls ? own->IsDerivedFrom(cls) : FALSE;
}
