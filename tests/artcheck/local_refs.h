// The local references a thread has handed to the code under test, each
// behind a handle of the agent's own that carries its slot and serial, as
// ART's do. HotSpot hands the same handle value out again as soon as a slot
// is free, so a local kept past its native call, or past its deletion,
// would name whatever object took the slot; the agent's handle names the
// slot and the serial of the one use it was made for, so a stale one is
// told from a live one in the same slot.
#pragma once

#include <jni.h>
#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace artcheck {

// A handle of the agent's: (serial, slot, thread) shifted left 3, with 4 in
// the low bits. HotSpot's handles are 8-byte aligned with a tag of 0 to 3 in
// those bits, so no handle of the VM's ever looks like one of these.
constexpr uintptr_t kHandleTag = 4;
constexpr unsigned kThreadBits = 16;
constexpr unsigned kSlotBits = 24;
constexpr unsigned kSerialBits = 21;
constexpr size_t kMaxLocals = (size_t{1} << kSlotBits) - 1;

inline bool isAgentHandle(const void* ref) {
    return (reinterpret_cast<uintptr_t>(ref) & 7) == kHandleTag;
}

enum class LocalState : uint8_t { Free, Live, Deleted, Popped };

struct LocalEntry {
    jobject real = nullptr;
    uint32_t serial = 0;
    uint32_t frame = 0;  // the id of the frame it was made in
    LocalState state = LocalState::Free;
    bool argument = false;  // a native's argument: ART's JNI transition reference
};

// A native call of the code under test, or a PushLocalFrame inside one.
// Frame 0 holds what is made outside any (an attached thread, JNI_OnLoad).
struct LocalFrame {
    uint32_t id = 0;
    bool native = false;
    size_t live = 0;
    size_t ensured = 16;          // the VM's planned capacity, as far as asked
    std::vector<uint32_t> slots;  // made here (a slot may repeat)
};

struct LocalRefs {
    uint32_t thread = 0;  // this thread's number in its handles
    std::vector<LocalEntry> entries;
    std::vector<uint32_t> freeSlots;  // last freed first: reuse is soon
    std::vector<LocalFrame> frames{LocalFrame{}};
    uint32_t nextFrameId = 1;
    size_t live = 0;
};

// What a handle of the agent's names on this thread.
enum class Lookup {
    Live,
    Deleted,      // deleted, its slot not used since
    Popped,       // its native call or local frame has returned
    Reused,       // its slot now holds another reference
    OtherThread,  // made on another thread
    Unknown,      // never handed out
};

// A new handle in the innermost frame for |real| (not null); |argument|
// for a native's argument. Null when the table is full.
jobject addLocal(LocalRefs& refs, jobject real, bool argument = false);

// What |handle| (one of the agent's) names; the VM's reference in |real|
// when it is live.
Lookup findLocal(const LocalRefs& refs, jobject handle, jobject* real);

// Whether DeleteLocalRef deletes the live reference behind |handle|, as
// ART's table removes it: not a native's argument (a JNI transition
// reference, which stays), and made in the innermost frame (one made
// before the current local frame stays too).
bool deletesHere(const LocalRefs& refs, jobject handle);

// Where |handle| points in the table, for ART's words: its slot, its
// serial, and the serial the slot has now.
struct LocalIndex {
    uint32_t slot;
    uint32_t serial;
    uint32_t current;
};
LocalIndex localIndex(const LocalRefs& refs, jobject handle);

// Whether |handle| is a live native's argument (ART's JNI transition
// reference, of no table).
bool isArgument(const LocalRefs& refs, jobject handle);

// The live reference behind |handle| is deleted.
void deleteLocal(LocalRefs& refs, jobject handle);

void pushFrame(LocalRefs& refs, bool native);
// The innermost frame returns: what it made is stale.
void popFrame(LocalRefs& refs);
bool innermostIsNative(const LocalRefs& refs);

// The thread was attached anew: nothing from before is live.
void resetLocals(LocalRefs& refs);

// The handle a live slot has now (for messages).
jobject currentHandle(const LocalRefs& refs, jobject handle);

}  // namespace artcheck
