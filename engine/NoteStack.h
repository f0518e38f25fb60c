#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

/** The held notes of one tab in pressing order, so that its monophonic voice can fall back
    to the previously held note when the newest is released. Fixed size, one slot per MIDI
    note linked into a doubly linked list; never allocates. */
class NoteStack
{
public:
    struct Entry
    {
        bool held = false;
        float velocity = 0.0f;   // the unscaled MIDI velocity; kept after the note is released
        std::int8_t next = -1;
        std::int8_t previous = -1;
    };

    NoteStack() = default;

    /** Pushes a note on top. A note that is already held is moved to the top, so that every
        held note is on the stack exactly once. Notes outside 0..127 are ignored. */
    void addNote (int note, float velocity) noexcept;

    /** Removes a held note; returns the note pushed before it, or -1 when there is none or
        the note was not held. */
    int removeNote (int note) noexcept;

    /** Empties the stack; the velocities and the changed flag are kept. */
    void clear() noexcept;

    int getCurrentNote() const noexcept { return currentNote; }
    float getCurrentVelocity() const noexcept;

    /** Set when a note became current by a push, or an older held note by a removal. */
    bool hasChanged() const noexcept { return changed; }
    void clearChanged() noexcept { changed = false; }

    const Entry& getEntry (int note) const noexcept { return entries[(std::size_t) note]; }

    /** The number of notes held (walks the stack from the top). */

private:
    void unlink (int note) noexcept;

    std::array<Entry, 128> entries {};
    std::int8_t currentNote = -1;
    bool changed = false;
};
