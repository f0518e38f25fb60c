// The figures as named tables of rows, written as JSON (one row per line) or TSV (one section
// per table), both in a fixed order and with fixed number formatting so runs diff cleanly.
#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace velmora::bench
{
/** A cell: text, or a number written with a fixed count of significant digits. */
struct Cell
{
    Cell (const juce::String& t) : text (t) {}
    Cell (const char* t) : text (t) {}
    Cell (double v) : isNumber (true), number (v) {}
    Cell (int v) : isNumber (true), isInteger (true), number (v) {}
    Cell (int64_t v) : isNumber (true), isInteger (true), number ((double) v) {}

    bool isNumber = false;
    bool isInteger = false;
    double number = 0.0;
    juce::String text;

    juce::String format() const;
};

struct Table
{
    juce::String name;
    juce::StringArray columns;
    std::vector<std::vector<Cell>> rows;

    void add (std::vector<Cell> row);
};

struct Document
{
    std::vector<std::pair<juce::String, juce::String>> meta;
    std::vector<Table> tables;
};

juce::String toJson (const Document&);
juce::String toTsv (const Document&);

/** Columns padded to their widest cell, numbers right-aligned, for a terminal. */
juce::String toText (const juce::StringArray& header, const std::vector<juce::StringArray>& rows);

} // namespace velmora::bench
