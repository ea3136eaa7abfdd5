/*
 * Turns slots of a thread's LocalRefs table into tagged handles and tells later what a handle
 * still names. addLocal takes a slot and raises its serial, and lookups decode a handle and
 * compare its serial with the entry's. Deleting and popping both end in release, which keeps the
 * serial, so an old handle can be told apart until and after its slot is reused. A caller is
 * expected to look a handle up before deleting it.
 */
#include "local_refs.h"

namespace artcheck {
namespace {

constexpr uint64_t mask(unsigned bits) {
    return (uint64_t{1} << bits) - 1;
}
// 3 + 16 + 24 + 21 is exactly 64, so widening one field means narrowing another.
static_assert(3 + kThreadBits + kSlotBits + kSerialBits <= 64, "a handle fits a pointer");

// From the low end: tag, thread, slot, serial. Thread 1, slot 2, serial 3 gives 0x18000010000C.
jobject encode(uint32_t thread, uint32_t slot, uint32_t serial) {
    const uint64_t payload = (uint64_t{serial} & mask(kSerialBits)) << (kThreadBits + kSlotBits) |
                             uint64_t{slot} << kThreadBits | (thread & mask(kThreadBits));
    return reinterpret_cast<jobject>(static_cast<uintptr_t>(payload << 3 | kHandleTag));
}

struct Decoded {
    uint32_t thread;
    uint32_t slot;
    uint32_t serial;
};

Decoded decode(jobject handle) {
    const uint64_t payload = reinterpret_cast<uintptr_t>(handle) >> 3;
    return Decoded{static_cast<uint32_t>(payload & mask(kThreadBits)),
                   static_cast<uint32_t>(payload >> kThreadBits & mask(kSlotBits)),
                   static_cast<uint32_t>(payload >> (kThreadBits + kSlotBits))};
}

// Ids are not positions in the vector, as popped ids are not handed out again, hence the search,
// innermost first.
LocalFrame* frameWithId(LocalRefs& refs, uint32_t id) {
    for (size_t i = refs.frames.size(); i-- > 0;) {
        if (refs.frames[i].id == id) return &refs.frames[i];
    }
    return nullptr;
}

// |slot| is live no more: it goes to the front of the free list. A slot
// deleted right after it was made leaves its frame's list too, so that a
// loop that makes and deletes one local does not grow it.
void release(LocalRefs& refs, uint32_t slot, LocalState state) {
    LocalEntry& e = refs.entries[slot];
    if (LocalFrame* f = frameWithId(refs, e.frame)) {
        --f->live;
        // Only a deletion shortens the list: popFrame and resetLocals are iterating over it when
        // they release with Popped.
        if (state == LocalState::Deleted && !f->slots.empty() && f->slots.back() == slot) {
            f->slots.pop_back();
        }
    }
    e.state = state;
    e.real = nullptr;
    refs.freeSlots.push_back(slot);
    --refs.live;
}

}  // namespace

jobject addLocal(LocalRefs& refs, jobject real, bool argument) {
    uint32_t slot;
    if (!refs.freeSlots.empty()) {
        slot = refs.freeSlots.back();
        refs.freeSlots.pop_back();
    } else if (refs.entries.size() < kMaxLocals) {
        slot = static_cast<uint32_t>(refs.entries.size());
        // Growing may move the entries, so the reference to the entry is taken only after this.
        refs.entries.emplace_back();
    } else {
        return nullptr;
    }
    LocalFrame& frame = refs.frames.back();
    LocalEntry& e = refs.entries[slot];
    e.real = real;
    // A fresh entry starts at 0, so its first handle carries serial 1.
    e.serial = static_cast<uint32_t>((e.serial + 1) & mask(kSerialBits));
    e.frame = frame.id;
    e.state = LocalState::Live;
    e.argument = argument;
    frame.slots.push_back(slot);
    ++frame.live;
    ++refs.live;
    return encode(refs.thread, slot, e.serial);
}

Lookup findLocal(const LocalRefs& refs, jobject handle, jobject* real) {
    const Decoded d = decode(handle);
    // A slot number means something only in its own thread's table, so this comes before any
    // indexing.
    if (d.thread != refs.thread) return Lookup::OtherThread;
    if (d.slot >= refs.entries.size()) return Lookup::Unknown;
    const LocalEntry& e = refs.entries[d.slot];
    if (e.serial != d.serial) {
        // With the slot at serial 5, a handle with 3 is Reused and one with 7 is Unknown.
        return e.serial > d.serial ? Lookup::Reused : Lookup::Unknown;
    }
    switch (e.state) {
        case LocalState::Live: *real = e.real; return Lookup::Live;
        case LocalState::Deleted: return Lookup::Deleted;
        case LocalState::Popped: return Lookup::Popped;
        case LocalState::Free: break;
    }
    return Lookup::Unknown;
}

bool deletesHere(const LocalRefs& refs, jobject handle) {
    const Decoded d = decode(handle);
    if (d.thread != refs.thread || d.slot >= refs.entries.size()) return false;
    const LocalEntry& e = refs.entries[d.slot];
    return e.serial == d.serial && e.state == LocalState::Live && !e.argument &&
           e.frame == refs.frames.back().id;
}

LocalIndex localIndex(const LocalRefs& refs, jobject handle) {
    const Decoded d = decode(handle);
    // 0 stands in when the slot lies outside the table; the thread is not compared here.
    const uint32_t current = d.slot < refs.entries.size() ? refs.entries[d.slot].serial : 0;
    return LocalIndex{d.slot, d.serial, current};
}

bool isArgument(const LocalRefs& refs, jobject handle) {
    const Decoded d = decode(handle);
    if (d.thread != refs.thread || d.slot >= refs.entries.size()) return false;
    const LocalEntry& e = refs.entries[d.slot];
    return e.serial == d.serial && e.state == LocalState::Live && e.argument;
}

// The handle must be live in this table: a second release would list the slot as free twice and
// lower the counts again.
void deleteLocal(LocalRefs& refs, jobject handle) {
    release(refs, decode(handle).slot, LocalState::Deleted);
}

void pushFrame(LocalRefs& refs, bool native) {
    LocalFrame frame;
    frame.id = refs.nextFrameId++;
    frame.native = native;
    refs.frames.push_back(std::move(frame));
}

void popFrame(LocalRefs& refs) {
    // Frame 0 stays, since addLocal needs an innermost frame.
    if (refs.frames.size() <= 1) return;
    const uint32_t id = refs.frames.back().id;
    for (uint32_t slot : refs.frames.back().slots) {
        const LocalEntry& e = refs.entries[slot];
        // Making A and B, deleting A and making another lists A twice; the first visit releases it
        // and the state check skips the second.
        if (e.state == LocalState::Live && e.frame == id) release(refs, slot, LocalState::Popped);
    }
    refs.frames.pop_back();
}

bool innermostIsNative(const LocalRefs& refs) {
    return refs.frames.back().native;
}

void resetLocals(LocalRefs& refs) {
    while (refs.frames.size() > 1) popFrame(refs);
    // Entries and their serials are kept, so handles from before the reset still read as stale.
    for (uint32_t slot : refs.frames[0].slots) {
        if (refs.entries[slot].state == LocalState::Live) release(refs, slot, LocalState::Popped);
    }
    refs.frames[0].slots.clear();
}

// The slot must be inside the table, as it is not checked here.
jobject currentHandle(const LocalRefs& refs, jobject handle) {
    const Decoded d = decode(handle);
    return encode(refs.thread, d.slot, refs.entries[d.slot].serial);
}

}  // namespace artcheck
