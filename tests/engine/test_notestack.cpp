/*
 * Drives a stack of held notes through presses and releases and checks its order, its links, the
 * velocity of its top note and its changed flag. Entries are looked up by note number and form a
 * doubly linked list: previous leads to the older note, next to the newer one, and a negative
 * number ends the chain. heldFromTop flattens that list, newest first, so whole stacks can be
 * compared with literal ones. The changed flag stays up until clearChanged, so a test that watches
 * a single operation lowers it beforehand.
 */
#include "NoteStack.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // The held notes from the top down, following the previous links, and checks that every
    // link is mirrored by its neighbour's.
    std::vector<int> heldFromTop (const NoteStack& stack)
    {
        std::vector<int> notes;
        int next = -1;

        // The size limit stops the walk after 129 notes, more than the 128 valid ones, so links
        // that form a loop give a wrong list instead of a hang.
        for (int n = stack.getCurrentNote(); n >= 0 && notes.size() <= 128; n = stack.getEntry (n).previous)
        {
            EXPECT_TRUE (stack.getEntry (n).held) << n;
            // Here next is the note visited one step earlier, or -1 at the top. For 67 over 64
            // over 60, entry 67 must hold -1 and entry 64 must hold 67.
            EXPECT_EQ (stack.getEntry (n).next, next) << n;
            notes.push_back (n);
            next = n;
        }

        return notes;
    }

    using Notes = std::vector<int>;
}

TEST (NoteStack, PushLinksInPressingOrder)
{
    NoteStack stack;
    stack.addNote (60, 100.0f);
    stack.addNote (64, 90.0f);

    EXPECT_EQ (stack.getCurrentNote(), 64);
    EXPECT_EQ (stack.getEntry (64).previous, 60);
    EXPECT_EQ (stack.getEntry (60).next, 64);
    EXPECT_TRUE (stack.hasChanged());
    EXPECT_EQ (stack.getCurrentVelocity(), 90.0f);
}

TEST (NoteStack, RemovalsFromMiddleAndTop)
{
    NoteStack stack;
    stack.addNote (60, 1.0f);
    stack.addNote (64, 2.0f);
    stack.addNote (67, 3.0f);
    stack.clearChanged();

    // The result is the note below the removed one, not the new top: taking 64 out from between 60
    // and 67 gives 60 while 67 stays current, so the flag stays down.
    EXPECT_EQ (stack.removeNote (64), 60);
    EXPECT_EQ (stack.getCurrentNote(), 67);
    EXPECT_EQ (stack.getEntry (67).previous, 60);
    EXPECT_EQ (stack.getEntry (60).next, 67);
    EXPECT_FALSE (stack.hasChanged());

    EXPECT_EQ (stack.removeNote (67), 60);
    EXPECT_EQ (stack.getCurrentNote(), 60);
    EXPECT_TRUE (stack.hasChanged());
    EXPECT_EQ (stack.getCurrentVelocity(), 1.0f);

    stack.clearChanged();
    // Removing the last note leaves the flag down, although the current note goes from 60 to -1.
    // Code that waits for the flag must test for an empty stack separately.
    EXPECT_EQ (stack.removeNote (60), -1);
    EXPECT_EQ (stack.getCurrentNote(), -1);
    EXPECT_FALSE (stack.hasChanged());
    EXPECT_EQ (stack.getCurrentVelocity(), 0.0f);
}

TEST (NoteStack, InvalidNotesChangeNothing)
{
    NoteStack stack;
    stack.addNote (60, 1.0f);
    stack.clearChanged();

    // 61 is a valid note that is not held; the other three lie outside 0 to 127.
    for (int n : { 61, 128, -1, 200 })
        EXPECT_EQ (stack.removeNote (n), -1) << n;

    stack.addNote (200, 5.0f);
    stack.addNote (-1, 5.0f);
    stack.addNote (128, 5.0f);

    EXPECT_EQ (heldFromTop (stack), Notes ({ 60 }));
    EXPECT_FALSE (stack.hasChanged());
}

TEST (NoteStack, ClearKeepsChangedFlagAndVelocities)
{
    NoteStack stack;
    stack.addNote (60, 42.0f);
    stack.addNote (62, 43.0f);
    stack.clear();

    EXPECT_EQ (stack.getCurrentNote(), -1);
    EXPECT_TRUE (stack.hasChanged());
    EXPECT_FALSE (stack.getEntry (60).held);
    // The entry keeps the velocity of its last press after it is dropped, so held, not velocity,
    // tells whether a note is down.
    EXPECT_EQ (stack.getEntry (60).velocity, 42.0f);
    EXPECT_EQ (stack.removeNote (62), -1);
}

// A note pressed again while held moves to the top and is on the stack once, so releasing
// every held note always empties it.
TEST (NoteStack, RepeatedPressesKeepEachNoteOnce)
{
    struct Step { bool press; int note; Notes expected; };
    struct Sequence { const char* name; std::vector<Step> steps; };

    const Sequence sequences[] = {
        { "same note twice", { { true, 60, { 60 } }, { true, 60, { 60 } }, { false, 60, {} } } },
        { "current note again over an older one",
          { { true, 60, { 60 } }, { true, 64, { 64, 60 } }, { true, 64, { 64, 60 } },
            { false, 64, { 60 } }, { false, 60, {} } } },
        { "bottom note again",
          { { true, 60, { 60 } }, { true, 64, { 64, 60 } }, { true, 60, { 60, 64 } },
            { false, 60, { 64 } }, { false, 64, {} } } },
        { "middle note again",
          { { true, 60, { 60 } }, { true, 64, { 64, 60 } }, { true, 67, { 67, 64, 60 } },
            { true, 64, { 64, 67, 60 } }, { false, 67, { 64, 60 } }, { false, 64, { 60 } }, { false, 60, {} } } },
    };

    for (const auto& sequence : sequences)
    {
        NoteStack stack;
        float velocity = 1.0f;

        for (const auto& step : sequence.steps)
        {
            if (step.press)
                stack.addNote (step.note, velocity++);
            else
                stack.removeNote (step.note);

            EXPECT_EQ (heldFromTop (stack), step.expected) << sequence.name;
        }

        EXPECT_EQ (stack.getCurrentNote(), -1) << sequence.name;
    }
}

TEST (NoteStack, RepeatedPressTakesTheNewVelocity)
{
    NoteStack stack;
    stack.addNote (60, 10.0f);
    stack.addNote (64, 20.0f);
    stack.addNote (60, 30.0f);
    stack.clearChanged();

    // The third press put 60 above 64. Releasing it brings back 64 with the velocity of its own
    // press, 20, not the 30 of the note that left.
    EXPECT_EQ (stack.removeNote (60), 64);
    EXPECT_TRUE (stack.hasChanged());
    EXPECT_EQ (stack.getCurrentVelocity(), 20.0f);

    // 64 is already on top here, so this press changes its velocity and not the order.
    stack.addNote (64, 50.0f);
    EXPECT_EQ (stack.getCurrentVelocity(), 50.0f);
}
