// Shared set-up of the fuzz targets: a scripted device and a clean door state per input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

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

}  // namespace fuzzing
