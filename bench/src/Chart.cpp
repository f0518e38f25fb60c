/*
 * Renders benchmark ratios as grouped horizontal bars into an in-memory image, then encodes that
 * image as a PNG. One logarithmic mapping places the grid lines, the bars and the target marks, so
 * they agree on where a ratio lies. The vertical layout is worked out from the number of rows and
 * notes before the image is created. Non-finite values stand for absent figures and are left out
 * of the drawing. The file system is touched after the drawing is complete.
 */
#include "Chart.h"

#include <cmath>

namespace velmora::bench
{
namespace
{
constexpr int width = 1100;
constexpr int rowHeight = 58;
constexpr int top = 70;
constexpr int labelWidth = 300;
constexpr int right = 40;
constexpr double lowest = 0.1, highest = 100.0; // the ratio scale, logarithmic

const juce::Colour background { 0xffffffff }, ink { 0xff202020 }, grid { 0xffdddddd };
const juce::Colour medianColour { 0xff3b6fb6 }, p99Colour { 0xffe08a2c }, cpuColour { 0xff4f9d4f };
const juce::Colour targetColour { 0xffc62828 };

// Clamps the ratio to the scale, then places it by its share of the three decades. With a left
// edge of 300 and a width of 760, 1x has log10(10) / log10(1000) = 1/3 and lands near 553.
float xOf (double ratio, float left, float plotWidth)
{
    const double r = juce::jlimit (lowest, highest, ratio);
    return left + plotWidth * (float) (std::log10 (r / lowest) / std::log10 (highest / lowest));
}

// Two decimals below 10 and one from there on: 0.5 gives "0.50x", 20 gives "20.0x".
juce::String timesText (double r) { return std::isfinite (r) ? juce::String (r, r < 10.0 ? 2 : 1) + "x" : juce::String ("-"); }
} // namespace

bool drawRatioChart (const std::vector<ChartRow>& rows, const juce::StringArray& notes, const juce::String& title,
                     const juce::File& file)
{
    // Three rows and two notes give 70 + 174 + 60 + 40 + 20 = 364 pixels. The 60 holds the scale's
    // numbers and its caption; the notes start 50 below the plot.
    const int height = top + (int) rows.size() * rowHeight + 60 + notes.size() * 20 + 20;
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);

    const float left = (float) labelWidth;
    const float plotWidth = (float) (width - labelWidth - right);
    const float plotBottom = (float) (top + (int) rows.size() * rowHeight);

    g.setColour (ink);
    g.setFont (juce::Font (20.0f, juce::Font::bold));
    g.drawText (title, 20, 12, width - 40, 26, juce::Justification::centredLeft);

    // Legend.
    g.setFont (juce::Font (14.0f));
    const std::pair<juce::Colour, const char*> legend[] { { medianColour, "audio-thread median" }, { p99Colour, "audio-thread p99" },
                                                          { cpuColour, "process CPU per second" }, { targetColour, "target" } };
    int lx = 20;

    for (auto& [colour, text] : legend)
    {
        g.setColour (colour);
        g.fillRect (lx, 46, 14, 14);
        g.setColour (ink);
        g.drawText (text, lx + 20, 44, 200, 18, juce::Justification::centredLeft);
        lx += 230;
    }

    // The scale: 0.1x to 100x, with 1x drawn heavier.
    for (const double r : { 0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0 })
    {
        const float x = xOf (r, left, plotWidth);
        g.setColour (r == 1.0 ? ink.withAlpha (0.6f) : grid);
        g.drawLine (x, (float) top - 4.0f, x, plotBottom, r == 1.0 ? 1.5f : 1.0f);
        g.setColour (ink);
        g.drawText (timesText (r), (int) x - 30, (int) plotBottom + 4, 60, 16, juce::Justification::centred);
    }

    g.drawText ("Velmora / other (logarithmic)", (int) left, (int) plotBottom + 22, (int) plotWidth, 18, juce::Justification::centred);

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        const float y = (float) top + (float) i * (float) rowHeight;

        g.setColour (ink);
        g.setFont (juce::Font (14.0f));
        g.drawFittedText (row.label, 16, (int) y, labelWidth - 24, rowHeight - 8, juce::Justification::centredRight, 2);

        // The order matters: a bar's index sets its vertical slot, and the target marks below
        // refer to slots 0 and 2.
        const std::pair<double, juce::Colour> bars[] { { row.median, medianColour }, { row.p99, p99Colour }, { row.cpu, cpuColour } };

        for (int b = 0; b < 3; ++b)
        {
            const auto [value, colour] = bars[b];

            // A missing figure leaves its slot empty, so the other bars keep their places.
            if (! std::isfinite (value))
                continue;

            const float barY = y + 4.0f + (float) b * 16.0f;
            // Only the bar's length is clamped; the text beside it prints the real value. A ratio
            // of 250 ends at the 100x line but reads "250.0x", and one at or below 0.1 still gets
            // a bar one pixel wide.
            const float x0 = xOf (lowest, left, plotWidth), x1 = xOf (value, left, plotWidth);
            g.setColour (colour);
            g.fillRect (x0, barY, juce::jmax (1.0f, x1 - x0), 13.0f);
            g.setColour (ink);
            g.setFont (juce::Font (12.0f));
            g.drawText (timesText (value), (int) x1 + 4, (int) barY - 1, 60, 15, juce::Justification::centredLeft);
        }

        // Targets: on the median (its bar) and on the CPU (its bar).
        auto mark = [&] (double target, int bar)
        {
            if (! std::isfinite (target))
                return;

            const float x = xOf (target, left, plotWidth);
            // Two pixels above the bar's top and 17 high against its 13, so the mark sticks out on
            // both sides.
            const float barY = y + 2.0f + (float) bar * 16.0f;
            g.setColour (targetColour);
            g.fillRect (x - 1.5f, barY, 3.0f, 17.0f);
        };

        mark (row.medianTarget, 0);
        mark (row.cpuTarget, 2);
    }

    g.setColour (ink);
    g.setFont (juce::Font (14.0f));

    for (int n = 0; n < notes.size(); ++n)
        g.drawText (notes[n], 20, (int) plotBottom + 50 + n * 20, width - 40, 18, juce::Justification::centredLeft);

    if (! file.getParentDirectory().createDirectory())
        return false;

    // JUCE's file stream continues at the end of an existing file, so an old image has to go
    // first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}
} // namespace velmora::bench
