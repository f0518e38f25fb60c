// Process figures read from /proc: live threads by name, resident memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <unistd.h>

namespace rtprobe::stats
{
/** Threads of this process whose name starts with the prefix. */
inline int countThreadsNamed (const char* prefix)
{
    int n = 0;
    const size_t prefixLength = std::strlen (prefix);

    if (auto* dir = opendir ("/proc/self/task"))
    {
        while (auto* entry = readdir (dir))
        {
            if (entry->d_name[0] == '.')
                continue;

            char path[300];
            std::snprintf (path, sizeof (path), "/proc/self/task/%s/comm", entry->d_name);

            if (auto* f = std::fopen (path, "r"))
            {
                char name[64] = {};

                if (std::fgets (name, sizeof (name), f) != nullptr && std::strncmp (name, prefix, prefixLength) == 0)
                    ++n;

                std::fclose (f);
            }
        }

        closedir (dir);
    }

    return n;
}

/** Resident set size in bytes. */
inline std::int64_t residentBytes()
{
    long pages = 0, resident = 0;

    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;

        std::fclose (f);
    }

    return (std::int64_t) resident * (std::int64_t) sysconf (_SC_PAGESIZE);
}
} // namespace rtprobe::stats
