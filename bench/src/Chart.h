// The ratios against the targets as a bar chart, drawn by the benchmark into a PNG image.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace velmora::bench
{
/** One figure: Velmora's cost over another instrument's, three ways; the targets where the
    figure has them (NaN where not). */
struct ChartRow
{
    juce::String label;
    double median, p99, cpu;
    double medianTarget, cpuTarget;
};

/** Horizontal bars on a logarithmic scale of the ratio, with 1x and the targets marked; the
    notes are printed under the bars. False when the file cannot be written. */
bool drawRatioChart (const std::vector<ChartRow>& rows, const juce::StringArray& notes, const juce::String& title,
                     const juce::File& file);
} // namespace velmora::bench
