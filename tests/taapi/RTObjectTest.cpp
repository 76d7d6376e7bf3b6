/*
 * Checks the run-time class records, creation and destruction through them, options passed as
 * variable arguments, and a dynamic cast that remembers its results. The test classes put the
 * run-time part behind another base, so a conversion that forgets to move the pointer shows up. A
 * static counter of destroyed objects lets the tests see a destructor run after the object itself
 * is gone.
 */
#include "taapi/RTObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "taapi/TAObject.h"

namespace {

// The run-time part lies behind another base, as it does in jobs.
struct Payload {
    // The virtual destructor and the 40 bytes give this base a size of its own, which pushes
    // CRTObject away from the start of RtBase.
    virtual ~Payload() = default;
    char bytes[40] = {};
};

class RtBase : public Payload, public CRTObject {
    RT_DECLARE_CLASS(RtBase)
public:
    ~RtBase() override { ++destroyed; }
    int value = 5;
    // Static because it is read after the object has ended. Tests compare it with a value taken
    // just before, so their order does not matter.
    static int destroyed;
};
int RtBase::destroyed = 0;

class RtLeaf : public RtBase {
    RT_DECLARE_CLASS(RtLeaf)
public:
    int extra = 9;
};

class RtOther : public CRTObject {
    RT_DECLARE_CLASS(RtOther)
};

}  // namespace

RT_IMPLEMENT_CLASS(RtBase, CRTObject)
RT_IMPLEMENT_CLASS(RtLeaf, RtBase)
RT_IMPLEMENT_CLASS(RtOther, CRTObject)

namespace {

TEST(RTObject, RecordsNameSizeAndBase) {
    EXPECT_STREQ(RTCLASS(RtLeaf)->name, "RtLeaf");
    EXPECT_EQ(RTCLASS(RtLeaf)->objectSize, sizeof(RtLeaf));
    EXPECT_EQ(RTCLASS(RtLeaf)->base(), RTCLASS(RtBase));
    // The root ends the base chain with null, which is where a walk up the bases stops. It also
    // has no create function, so it cannot be made by name alone.
    EXPECT_EQ(RTCLASS(CRTObject)->base(), nullptr);
    EXPECT_STREQ(RTCLASS(CRTObject)->name, "CRTObject");
    EXPECT_EQ(RTCLASS(CRTObject)->create, nullptr);
}

TEST(RTObject, IsKindOfFollowsTheBaseChain) {
    RtLeaf leaf;
    EXPECT_TRUE(leaf.IsKindOf(RTCLASS(RtLeaf)));
    EXPECT_TRUE(leaf.IsKindOf(RTCLASS(RtBase)));
    EXPECT_TRUE(leaf.IsKindOf(RTCLASS(CRTObject)));
    EXPECT_FALSE(leaf.IsKindOf(RTCLASS(RtOther)));
    // A null class is answered with false rather than followed.
    EXPECT_FALSE(leaf.IsKindOf(nullptr));
    EXPECT_TRUE(RTCLASS(RtLeaf)->IsDerivedFrom(RTCLASS(RtBase)));
    EXPECT_FALSE(RTCLASS(RtBase)->IsDerivedFrom(RTCLASS(RtLeaf)));
}

TEST(RTObject, ConstructAndDestructInPlaceConvertBetweenObjectAndRunTimePart) {
    const RTCLASS* cls = RTCLASS(RtLeaf);
    // The record's objectSize must cover the complete RtLeaf, including the part before CRTObject,
    // since construct builds the whole object in this memory.
    std::vector<unsigned char> memory(cls->objectSize);
    EXPECT_EQ(cls->construct(nullptr), nullptr);
    CRTObject* object = cls->construct(memory.data());
    ASSERT_NE(object, nullptr);
    EXPECT_NE(static_cast<void*>(object), static_cast<void*>(memory.data()));  // not at the start
    EXPECT_EQ(object->GetRuntimeClass(), cls);
    EXPECT_EQ(static_cast<RtLeaf*>(object)->extra, 9);
    int before = RtBase::destroyed;
    // Destruct runs the destructor but frees nothing. It returns the start of the whole object,
    // not the CRTObject address, so the caller can hand back the block it supplied.
    EXPECT_EQ(object->Destruct(), static_cast<void*>(memory.data()));
    EXPECT_EQ(RtBase::destroyed, before + 1);
}

TEST(RTObject, CreateAndDeleteOnTheHeap) {
    CRTObject* object = RTCLASS(RtBase)->create();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(static_cast<RtBase*>(object)->value, 5);
    int before = RtBase::destroyed;
    // Delete goes through the CRTObject pointer and must still run the destructor of RtBase
    // exactly once.
    object->Delete();
    EXPECT_EQ(RtBase::destroyed, before + 1);
    // Null is accepted here; the test passes by getting past this call.
    RTCLASS(RtBase)->destroy(nullptr);
}

// An object whose options record what the varargs carried.
class Recorder : public qor::IObject {
public:
    void _release() override { released = true; }
    int _set(const char* name, va_list args) override {
        // Variable arguments carry no types, so the order and types read here must match the call:
        // port, text, flag.
        if (std::strcmp(name, "Pair") == 0) {
            port = static_cast<uint16_t>(va_arg(args, int));  // 16-bit arguments arrive as int
            text = va_arg(args, const char*);
            flag = va_arg(args, int);
            return 0;
        }
        return -1;
    }
    void _get(const char* name, va_list args) override {
        // Results travel back through a pointer argument. An unknown name writes nothing.
        if (std::strcmp(name, "Port") == 0) *va_arg(args, int*) = port;
    }
    bool released = false;
    uint16_t port = 0;
    const char* text = nullptr;
    int flag = 0;
};

TEST(IObject, SetAndGetPassTheirVariableArgumentsThrough) {
    Recorder recorder;
    qor::IObject& object = recorder;
    uint16_t port = 7709;
    BOOL on = TRUE;
    EXPECT_EQ(object.Set("Pair", port, "host", on), 0);
    EXPECT_EQ(recorder.port, 7709);
    EXPECT_STREQ(recorder.text, "host");
    EXPECT_EQ(recorder.flag, TRUE);
    EXPECT_EQ(object.Set("Unknown", 1), -1);
    int out = 0;
    object.Get("Port", &out);
    EXPECT_EQ(out, 7709);
    object.Release();
    EXPECT_TRUE(recorder.released);
}

// Casts remembered per thread must follow the object's own class, whichever class came before:
// the same source type at another place in its object, a cast that fails, and null.
struct CastSource {
    // The cast needs a polymorphic source, which this virtual destructor provides.
    virtual ~CastSource() = default;
    int source = 1;
};
struct CastTarget {
    virtual ~CastTarget() = default;
    int target = 2;
};
// These two hold the same parts in opposite order, so one remembered distance cannot serve both.
struct SourceFirst : CastSource, CastTarget {};
struct TargetFirst : CastTarget, CastSource {
    char padding[24] = {};
};
struct SourceOnly : CastSource {};
// Payload in front moves both parts, though the distance between them can stay as in SourceFirst.
struct Wide : Payload, SourceFirst {};
// Two source parts in one object: the same class, the cast made from either part.
struct Twice : SourceFirst, SourceOnly {};

TEST(RTObject, RememberedCastsFollowEachObjectsOwnClass) {
    SourceFirst sourceFirst;
    TargetFirst targetFirst;
    SourceOnly sourceOnly;
    Wide wide;
    Twice twice;
    // Twice has two CastSource parts, so each is named through its own base. Both casts lead to
    // the one CastTarget, but from different addresses, so the class alone does not settle the
    // distance.
    CastSource* const firstPart = static_cast<SourceFirst*>(&twice);
    CastSource* const secondPart = static_cast<SourceOnly*>(&twice);
    // The order alternates between classes, repeats some and mixes in failures and null, so a
    // result kept from the object before would be noticed.
    CastSource* const objects[] = {&sourceFirst, &targetFirst, &targetFirst, &sourceOnly, &sourceFirst, &wide,
                                   &sourceOnly,  &wide,        nullptr,      firstPart,   secondPart,   firstPart,
                                   &targetFirst};
    for (CastSource* object : objects) {
        CastTarget* expected = object ? dynamic_cast<CastTarget*>(object) : nullptr;
        EXPECT_EQ(taapi_rt::MemoDynamicCast<CastTarget>(object), expected);
        EXPECT_EQ(taapi_rt::MemoDynamicCast<CastTarget>(object), expected);  // from the memo
    }
    // A second object of a remembered class is moved by the same amount, not to the first one.
    TargetFirst another;
    EXPECT_EQ(taapi_rt::MemoDynamicCast<CastTarget>(static_cast<CastSource*>(&another)),
              static_cast<CastTarget*>(&another));
}

}  // namespace
