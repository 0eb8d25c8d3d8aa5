// Shared set-up of the fuzz targets: a scripted device and a clean door state per input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/door_state.h"
#include "support/fake_device.h"

namespace fuzzing {

// Writes the input to a file in a private temporary directory; returns its path.
inline std::string write_input(const std::uint8_t* data, std::size_t size, const char* name) {
    static std::string dir = [] {
        char tmpl[] = "/tmp/zor-fuzz-XXXXXX";
        return std::string(mkdtemp(tmpl));
    }();
    std::string path = dir + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}

// The fatal path ends a real run; here it throws out of the door's code, which leaves its
// files open. Those are closed after every input so that a long run does not run out.
inline void close_leaked_files() {
    DIR* d = opendir("/proc/self/fd");
    if (!d) return;
    std::vector<int> leaked;
    while (dirent* e = readdir(d)) {
        char link[4096];
        std::string path = std::string("/proc/self/fd/") + e->d_name;
        ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
        if (n <= 0) continue;
        link[n] = '\0';
        if (std::strstr(link, "/zor-fuzz-")) leaked.push_back(std::atoi(e->d_name));
    }
    closedir(d);
    for (int fd : leaked) close(fd);
}

}  // namespace fuzzing
