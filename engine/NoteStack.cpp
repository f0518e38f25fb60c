/*
 * Keeps the held notes in press order as a doubly linked list threaded through a table indexed by
 * note number, so a press or release needs no search. The newest held note is currentNote, or -1
 * when none is held; releasing it falls back to the note pressed before it.
 */
#include "NoteStack.h"

namespace
{
    bool isNoteNumber (int note) noexcept { return note >= 0 && note < 128; }
}

// Joins the neighbours to each other but leaves the note's own links intact, because both callers
// still read e.previous afterwards.
void NoteStack::unlink (int note) noexcept
{
    auto& e = entries[(std::size_t) note];

    if (e.next >= 0)
        entries[(std::size_t) e.next].previous = e.previous;

    if (e.previous >= 0)
        entries[(std::size_t) e.previous].next = e.next;
}

void NoteStack::addNote (int note, float velocity) noexcept
{
    if (! isNoteNumber (note))
        return;

    auto& e = entries[(std::size_t) note];

    // A repeated press must not leave the note linked twice (or to itself): its release would
    // then leave the stack pointing at a note that is no longer held.
    if (e.held)
    {
        unlink (note);

        if (note == currentNote)
            currentNote = e.previous;

        e.held = false;
        e.next = -1;
        e.previous = -1;
    }

    if (currentNote >= 0 && entries[(std::size_t) currentNote].held)
        entries[(std::size_t) currentNote].next = (std::int8_t) note;

    e.previous = currentNote;
    e.velocity = velocity;
    e.next = -1;
    e.held = true;

    currentNote = (std::int8_t) note;
    changed = true;
}

int NoteStack::removeNote (int note) noexcept
{
    if (! isNoteNumber (note) || ! entries[(std::size_t) note].held)
        return -1;

    auto& e = entries[(std::size_t) note];
    unlink (note);

    if (note == currentNote)
    {
        currentNote = e.previous;

        // Releasing the last held note leaves the flag as it was.
        if (currentNote != -1)
            changed = true;
    }

    // With 60, 64 and 67 held, releasing 64 returns 60 although 67 stays current.
    const int result = e.previous;
    e.held = false;
    e.next = -1;
    e.previous = -1;
    return result;
}

// Stored velocities and the changed flag are left alone.
void NoteStack::clear() noexcept
{
    for (auto& e : entries)
    {
        e.held = false;
        e.next = -1;
        e.previous = -1;
    }

    currentNote = -1;
}

float NoteStack::getCurrentVelocity() const noexcept
{
    return currentNote < 0 ? 0.0f : entries[(std::size_t) currentNote].velocity;
}

