/*
 * Turns a Document into JSON or TSV, and string rows into an aligned text table. toJson and toTsv
 * walk the same structure, meta pairs first and then the tables in order, and both take number
 * text from Cell::format, so a figure reads the same in either. toText works apart from Document:
 * it takes strings that are already formatted and measures all of them before it writes the first
 * line.
 */
#include "Report.h"

#include <cmath>
#include <cstdio>

namespace velmora::bench
{
juce::String Cell::format() const
{
    if (! isNumber)
        return text;

    // JSON has no NaN or infinity, so a figure that could not be computed is written as null, in
    // the TSV too.
    if (! std::isfinite (number))
        return "null";

    if (isInteger)
        return juce::String ((juce::int64) number);

    // Four significant digits, without an exponent for large values (rates, real-time factors).
    char buffer[48];
    // 123.456 gives 123.5 and 0.0123456 gives 0.01235; 48000 takes the first form, since %.4g
    // would write 4.8e+04.
    std::snprintf (buffer, sizeof (buffer), std::abs (number) >= 1000.0 ? "%.0f" : "%.4g", number);
    return buffer;
}

void Table::add (std::vector<Cell> row)
{
    // toJson indexes each row by column number, so a row needs one cell for every column.
    jassert ((int) row.size() == columns.size());
    rows.push_back (std::move (row));
}

namespace
{
juce::String quoted (const juce::String& s)
{
    juce::String out ("\"");

    for (auto c : s)
    {
        if (c == '"' || c == '\\')
            out << '\\' << juce::String::charToString (c);
        else if (c == '\n')
            out << "\\n";
        else if (c == '\t')
            out << "\\t";
        else if (c < 0x20)
            out << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
        else
            out << juce::String::charToString (c);
    }

    return out + "\"";
}

juce::String tsvSafe (const juce::String& s)
{
    // A tab or line break inside a value would shift the columns or split the row.
    return s.replaceCharacters ("\t\n\r", "   ");
}
} // namespace

juce::String toJson (const Document& doc)
{
    juce::String out ("{\n  \"meta\": {\n");

    // JSON allows no comma after the last element, hence the look ahead to i + 1 here and in the
    // loops below.
    for (size_t i = 0; i < doc.meta.size(); ++i)
        out << "    " << quoted (doc.meta[i].first) << ": " << quoted (doc.meta[i].second)
            << (i + 1 < doc.meta.size() ? ",\n" : "\n");

    out << "  },\n  \"tables\": {\n";

    for (size_t t = 0; t < doc.tables.size(); ++t)
    {
        const auto& table = doc.tables[t];
        out << "    " << quoted (table.name) << ": [\n";

        for (size_t r = 0; r < table.rows.size(); ++r)
        {
            out << "      {";

            for (int c = 0; c < table.columns.size(); ++c)
            {
                const auto& cell = table.rows[r][(size_t) c];
                out << (c > 0 ? ", " : "") << quoted (table.columns[c]) << ": "
                    << (cell.isNumber ? cell.format() : quoted (cell.text));
            }

            out << (r + 1 < table.rows.size() ? "},\n" : "}\n");
        }

        out << "    ]" << (t + 1 < doc.tables.size() ? ",\n" : "\n");
    }

    return out + "  }\n}\n";
}

juce::String toTsv (const Document& doc)
{
    juce::String out;

    for (auto& [key, value] : doc.meta)
        out << "# " << key << "\t" << tsvSafe (value) << "\n";

    for (auto& table : doc.tables)
    {
        out << "\n[" << table.name << "]\n" << table.columns.joinIntoString ("\t") << "\n";

        for (auto& row : table.rows)
        {
            juce::StringArray cells;

            for (auto& cell : row)
                cells.add (tsvSafe (cell.format()));

            out << cells.joinIntoString ("\t") << "\n";
        }
    }

    return out;
}

juce::String toText (const juce::StringArray& header, const std::vector<juce::StringArray>& rows)
{
    std::vector<int> widths ((size_t) header.size());
    // A column stays numeric until a non-empty cell starts with something other than a digit, a
    // minus or a point, so a lone "-" for a missing figure does not change its alignment.
    std::vector<bool> numeric ((size_t) header.size(), true);

    for (int c = 0; c < header.size(); ++c)
        widths[(size_t) c] = header[c].length();

    for (auto& row : rows)
        for (int c = 0; c < header.size(); ++c)
        {
            widths[(size_t) c] = std::max (widths[(size_t) c], row[c].length());

            const auto first = row[c][0];
            if (row[c].isNotEmpty() && ! (juce::CharacterFunctions::isDigit (first) || first == '-' || first == '.'))
                numeric[(size_t) c] = false;
        }

    auto line = [&] (const juce::StringArray& cells) {
        juce::String s;

        for (int c = 0; c < header.size(); ++c)
        {
            // The first column is left-aligned even when it holds numbers.
            const auto w = widths[(size_t) c];
            s << (c > 0 ? "  " : "")
              << (numeric[(size_t) c] && c > 0 ? cells[c].paddedLeft (' ', w) : cells[c].paddedRight (' ', w));
        }

        return s.trimEnd() + "\n";
    };

    juce::String out = line (header);
    juce::StringArray rule;

    for (auto w : widths)
        rule.add (juce::String::repeatedString ("-", w));

    out << line (rule);

    for (auto& row : rows)
        out << line (row);

    return out;
}

} // namespace velmora::bench
