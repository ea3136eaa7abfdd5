// The agent's local reference handles, without a VM: the references are
// stand-in pointers, never dereferenced.
#include "local_refs.h"

#include <gtest/gtest.h>

namespace artcheck {
namespace {

// object(1) is 8 and object(2) is 16: the low three bits are 0, so neither carries the agent's
// tag.
jobject object(uintptr_t n) {
    return reinterpret_cast<jobject>(n * 8);  // aligned, as the VM's are
}

// |r| starts as null, so a lookup that finds nothing live yields null and not a leftover value.
Lookup lookup(const LocalRefs& refs, jobject handle, jobject* real = nullptr) {
    jobject r = nullptr;
    const Lookup l = findLocal(refs, handle, &r);
    if (real != nullptr) *real = r;
    return l;
}

TEST(LocalRefs, AHandleNamesItsReferenceUntilDeleted) {
    LocalRefs refs;
    refs.thread = 7;
    jobject h = addLocal(refs, object(1));
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(isAgentHandle(h));
    EXPECT_FALSE(isAgentHandle(object(1)));
    jobject real = nullptr;
    EXPECT_EQ(lookup(refs, h, &real), Lookup::Live);
    EXPECT_EQ(real, object(1));
    deleteLocal(refs, h);
    // Still Deleted and not Reused, because no later addLocal has raised the slot's serial.
    EXPECT_EQ(lookup(refs, h), Lookup::Deleted);
    EXPECT_EQ(refs.live, 0u);
}

TEST(LocalRefs, AStaleHandleIsToldFromTheLiveOneInItsSlot) {
    LocalRefs refs;
    jobject old = addLocal(refs, object(1));
    deleteLocal(refs, old);
    jobject now = addLocal(refs, object(2));  // the freed slot, taken again
    EXPECT_NE(now, old);
    // Both handles name slot 0; the old one carries serial 1 while the entry is at 2.
    EXPECT_EQ(lookup(refs, old), Lookup::Reused);
    // Only the slot of |old| is used, so a stale handle leads to the live one.
    EXPECT_EQ(currentHandle(refs, old), now);
    jobject real = nullptr;
    EXPECT_EQ(lookup(refs, now, &real), Lookup::Live);
    EXPECT_EQ(real, object(2));
}

TEST(LocalRefs, WhatAFrameMadeIsStaleOnceItReturns) {
    LocalRefs refs;
    jobject outer = addLocal(refs, object(1));
    pushFrame(refs, true);
    jobject inner = addLocal(refs, object(2));
    pushFrame(refs, false);  // a local frame inside the native
    jobject innermost = addLocal(refs, object(3));
    EXPECT_FALSE(innermostIsNative(refs));
    popFrame(refs);
    EXPECT_EQ(lookup(refs, innermost), Lookup::Popped);
    EXPECT_EQ(lookup(refs, inner), Lookup::Live);
    EXPECT_TRUE(innermostIsNative(refs));
    popFrame(refs);
    EXPECT_EQ(lookup(refs, inner), Lookup::Popped);
    EXPECT_EQ(lookup(refs, outer), Lookup::Live);
    EXPECT_EQ(refs.live, 1u);
    // Without popFrame's guard, the table would have no frame left for addLocal to use.
    popFrame(refs);  // frame 0 stays
    EXPECT_EQ(lookup(refs, outer), Lookup::Live);
}

// Deleting |a| while it is last in its frame's list removes it there, so slot 0 is then listed
// only by the inner frame that made |b|.
TEST(LocalRefs, ALocalDeletedInAnInnerFrameIsNotFreedTwice) {
    LocalRefs refs;
    pushFrame(refs, true);
    jobject a = addLocal(refs, object(1));
    deleteLocal(refs, a);
    pushFrame(refs, false);
    jobject b = addLocal(refs, object(2));  // a's slot
    popFrame(refs);
    popFrame(refs);
    EXPECT_EQ(lookup(refs, b), Lookup::Popped);
    EXPECT_EQ(refs.live, 0u);
    // Both sizes are 1 here; a double release would make the free list 2 long, and two references
    // could then share a slot.
    EXPECT_EQ(refs.freeSlots.size(), refs.entries.size());
}

// Each round reuses slot 0 with the next serial, up to 100000, which still fits in 21 bits. If
// release did not drop the slot from the frame's list, that list would grow to 100000 entries.
TEST(LocalRefs, MakingAndDeletingOneLocalInALoopKeepsTheTableSmall) {
    LocalRefs refs;
    pushFrame(refs, true);
    for (int i = 0; i < 100000; ++i) deleteLocal(refs, addLocal(refs, object(1)));
    EXPECT_EQ(refs.entries.size(), 1u);
    EXPECT_EQ(refs.frames.back().slots.size(), 0u);
    EXPECT_EQ(refs.frames.back().live, 0u);
}

TEST(LocalRefs, HandlesOfOtherThreadsAndForgedOnesAreNotLive) {
    LocalRefs mine;
    mine.thread = 1;
    LocalRefs theirs;
    theirs.thread = 2;
    jobject h = addLocal(theirs, object(1));
    // |mine| is still empty, yet the answer is not Unknown: the thread is compared before the
    // slot.
    EXPECT_EQ(lookup(mine, h), Lookup::OtherThread);
    addLocal(mine, object(2));
    // Adding 8 << 16 sets bit 19, the lowest slot bit, so slot 0 becomes slot 1, beyond a table of
    // one entry.
    const jobject forged = reinterpret_cast<jobject>(reinterpret_cast<uintptr_t>(h) + (8u << 16));
    EXPECT_EQ(lookup(theirs, forged), Lookup::Unknown);
}

// |a| lies in frame 0 and |b| in a pushed frame, so both parts of resetLocals are exercised.
TEST(LocalRefs, ANewAttachmentLeavesNothingLive) {
    LocalRefs refs;
    jobject a = addLocal(refs, object(1));
    pushFrame(refs, true);
    jobject b = addLocal(refs, object(2));
    resetLocals(refs);
    EXPECT_EQ(lookup(refs, a), Lookup::Popped);
    EXPECT_EQ(lookup(refs, b), Lookup::Popped);
    EXPECT_EQ(refs.live, 0u);
    EXPECT_EQ(refs.frames.size(), 1u);
}

TEST(LocalRefs, ANativesArgumentIsNotDeletedByDeleteLocalRef) {
    LocalRefs refs;
    pushFrame(refs, true);
    jobject argument = addLocal(refs, object(1), true);
    jobject made = addLocal(refs, object(2));
    EXPECT_FALSE(deletesHere(refs, argument));
    EXPECT_TRUE(deletesHere(refs, made));
    deleteLocal(refs, made);
    // The serial still matches, as the slot was not reused; the state alone refuses it.
    EXPECT_FALSE(deletesHere(refs, made));  // deleted already
    EXPECT_EQ(lookup(refs, argument), Lookup::Live);
}

TEST(LocalRefs, OnlyALocalOfTheInnermostFrameIsDeleted) {
    LocalRefs refs;
    pushFrame(refs, true);
    jobject outer = addLocal(refs, object(1));
    pushFrame(refs, false);
    jobject inner = addLocal(refs, object(2));
    EXPECT_FALSE(deletesHere(refs, outer));
    EXPECT_TRUE(deletesHere(refs, inner));
    popFrame(refs);
    // The same handle becomes deletable once its own frame is innermost again.
    EXPECT_TRUE(deletesHere(refs, outer));
    LocalRefs other;
    other.thread = refs.thread + 1;
    // The handle carries thread 0 and |other| is thread 1, with an empty table.
    EXPECT_FALSE(deletesHere(other, outer));
}

TEST(LocalRefs, AHandleOfAnotherThreadOrBeyondTheTableIsNotDeleted) {
    LocalRefs mine;
    mine.thread = 1;
    LocalRefs theirs;
    theirs.thread = 2;
    addLocal(mine, object(1));
    // Slot, serial and frame id equal those of the live entry in |mine|, so only the thread number
    // tells them apart.
    jobject theirsInTheSameSlot = addLocal(theirs, object(2));
    EXPECT_FALSE(deletesHere(mine, theirsInTheSameSlot));
    jobject h = addLocal(theirs, object(3));
    // |h| is in slot 1, so this names slot 2, the first index past the two entries.
    const jobject beyond = reinterpret_cast<jobject>(reinterpret_cast<uintptr_t>(h) + (8u << 16));
    EXPECT_FALSE(deletesHere(theirs, beyond));
}

}  // namespace
}  // namespace artcheck
